/*
 * Turns the camera's view or an entity's facing into a world point to aim at; both are queries
 * that change nothing but the caller's out parameter.
 */
#include "hero/goal/player_aim.h"

#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/collision/line_query.h"

namespace zv {

namespace {

constexpr uint32_t probe_flags = 0x2003;

}  // namespace

bool free_look_aim_point(const zelvan_locomotion* loco, vector3d& out) {
  if (loco == nullptr) return false;
  chase_camera* cam = as_chase_camera(loco->camera_entity());
  if (cam == nullptr) cam = world_chase_camera();
  // On a false return out is left unwritten, so the caller needs its own fallback point.
  if (cam == nullptr || cam->effective_mode() != chase_camera_mode::FREE_LOOK) return false;
  line_query probe;
  probe.start = cam->get_abs_position();
  probe.end = probe.start + cam->get_abs_po()->get_z_facing() * loco->zip_length;
  out = probe.check(probe_flags, false) ? probe.hit_point : probe.end;
  return true;
}

vector3d point_ahead(entity& e, float distance) {
  return e.get_abs_position() + e.get_abs_po()->get_z_facing() * distance;
}

}  // namespace zv
