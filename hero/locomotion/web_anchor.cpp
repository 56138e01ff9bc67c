// The fit of a probed hit into a web anchor: room for the web's end around it on the surface.

#include <cmath>

#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physics_world.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

namespace {

constexpr uint32_t clearance_flags = 0x2003;

// The segment from `from` toward `from + offset`: the distance to its hit, or -1 without one.
float hit_distance(const vector3d& from, const vector3d& offset, level_region_entry* region) {
  vector3d hit, normal;
  if (!physics_detail::segment_query(from, from + offset, region, clearance_flags, hit, normal)) return -1.0f;
  return (hit - from).length();
}

}  // namespace

bool zelvan_locomotion::clear_along_axis(const vector3d& point, const vector3d& axis, float r,
                                         level_region_entry* region, vector3d& displacement) {
  displacement = vector3d(0.0f, 0.0f, 0.0f);
  vector3d from_plus = point, from_minus = point;
  level_region_entry* region_plus = region;
  level_region_entry* region_minus = region;
  if (physics_detail::region_at(point) == nullptr) {
    // A point on the boundary of its region: each side starts a little inside, when that is in one.
    from_plus = point + axis * 0.15f;
    from_minus = point - axis * 0.15f;
    region_plus = physics_detail::region_at(from_plus);
    region_minus = physics_detail::region_at(from_minus);
  }
  const float plus = region_plus != nullptr ? hit_distance(from_plus, axis * r, region_plus) : -1.0f;
  const float minus = region_minus != nullptr ? hit_distance(from_minus, axis * -r, region_minus) : -1.0f;
  if (plus >= 0.0f && minus >= 0.0f) return false;
  if (plus >= 0.0f) {
    const vector3d hit = from_plus + axis * plus;
    displacement = hit - axis * r - point;
  } else if (minus >= 0.0f) {
    const vector3d hit = from_minus - axis * minus;
    displacement = hit + axis * r - point;
  }
  return true;
}

bool zelvan_locomotion::fit_web_anchor(line_query& probe) {
  if (!probe.hit || probe.hit_point.y < min_height) return false;
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d n = probe.hit_normal;
  const vector3d facing = std::fabs(vector3d_dot(n, up)) > 0.99f ? vector3d(1.0f, 0.0f, 0.0f) : up;
  const po frame = build_po(facing, n, probe.hit_point);
  const vector3d p = probe.hit_point + n * 0.025f;
  level_region_entry* region = physics_detail::region_at(p);
  if (region == nullptr) return false;
  vector3d dx, dz;
  if (!clear_along_axis(p, frame.get_x_facing(), 0.5f, region, dx)) return false;
  if (!clear_along_axis(p, frame.get_z_facing(), 0.5f, region, dz)) return false;
  const vector3d shift = dx + dz;
  if (shift.length2() == 0.0f) return true;
  // Still on the surface after the move.
  const vector3d moved = p + shift;
  vector3d hit, normal;
  if (!physics_detail::segment_query(moved, moved - n * 0.1f, physics_detail::region_at(moved), clearance_flags, hit,
                                     normal)) {
    return false;
  }
  probe.hit_point = probe.hit_point + shift;
  probe.local_hit_point = probe.hit_entity != nullptr ? probe.hit_entity->get_abs_po()->inverse_xform_point(probe.hit_point)
                                                      : probe.hit_point;
  return true;
}

}  // namespace zv
