/*
 * Fades one cue per time step; a negative lifetime skips the age check.
 */
#include "ai/cues/cue.h"

namespace zv {

void cue::advance(float dt) {
  age += dt;
  strength -= dt * decay;
  if (strength < 0.0f) strength = 0.0f;
  if (strength <= 0.0f) {
    kill();
  } else if (lifetime >= 0.0f && age > lifetime) {
    kill();
  }
}

}  // namespace zv
