// The modes of later items: swing, zip, vehicle and hang keep the hero where
// he is until their own items fill these exit checks and updates; the anchor search finds nothing
// (the fit of a probed anchor is in web_anchor.cpp).

#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

void zelvan_locomotion::transition_from_swing(float) {}
void zelvan_locomotion::transition_from_zip(float) {}
void zelvan_locomotion::transition_from_hang(float) {}
void zelvan_locomotion::update_swing(float) {}
void zelvan_locomotion::update_zip(float) {}
void zelvan_locomotion::update_hang(float) {}
bool zelvan_locomotion::check_bounds_swing() { return false; }
bool zelvan_locomotion::find_web_anchor(bool) { return false; }

}  // namespace zv
