// The modes of later items: zip and vehicle keep the hero where he is
// until their own items fill these exit checks and updates.

#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

void zelvan_locomotion::transition_from_zip(float) {}
void zelvan_locomotion::update_zip(float) {}

}  // namespace zv
