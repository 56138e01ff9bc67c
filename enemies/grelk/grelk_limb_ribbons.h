#pragma once
// grelk_limb_ribbons: the coloured ribbons behind the grelk's striking hands and feet while a combo
// runs. Four pairs of marker entities ("items\entities\marker") ride his bones, a hand or foot with
// its forearm or calf; a pair's ribbon runs between its two markers while the combo's current move
// strikes with that limb (strike flags 0x20 right hand, 0x40 left hand, 0x80 right foot, 0x100 left
// foot).
//
// Rules of the room:
// - The markers are made only when the game has an entity maker and the grelk is a conglomerate
//   with those bones; they stay in the world when the owner goes, and are held by handle.
// - Main thread only.

#include <cstdint>

#include "core/math/color32.h"
#include "entity/base/entity_handle.h"

namespace zv {

class melee_attack_action;

class grelk_limb_ribbons {
public:
  // Hand, forearm; hand, forearm; foot, calf; foot, calf.
  static const char* const bones[8];
  static const uint32_t strike_flags[4];

  grelk_limb_ribbons();
  void make_markers(entity* grelk);
  // A ribbon on each limb the running combo strikes with, none on the others; all off without one.
  void update(const melee_attack_action* running_combo);
  void off();

  entity_handle markers[8];
  color32 colours[8];
  float alpha = 255.0f;
  uint8_t trail_flag = 0;
};

}  // namespace zv
