/*
 * Starts a convex box with inverted corners, so growing it by minimum and maximum takes in the
 * first point exactly, and copies planes and corners between boxes.
 */
#include "entity/base/entity_interface.h"

#include <limits>

namespace zv {

convex_box_interface::convex_box_interface(entity* owner_entity) : owned_interface(owner_entity) {
  constexpr float big = std::numeric_limits<float>::max();
  bbox_min = vector3d(big, big, big);
  bbox_max = vector3d(-big, -big, -big);
}

void convex_box_interface::copy_from(const convex_box_interface& other) {
  for (int i = 0; i < 6; ++i) planes[i] = other.planes[i];
  bbox_min = other.bbox_min;
  bbox_max = other.bbox_max;
}

}  // namespace zv
