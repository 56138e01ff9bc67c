#include "ai/locomotion/locomotion.h"

#include "ai/component/ai_component.h"
#include "entity/base/entity.h"

namespace zv {

locomotion::locomotion(ai_component* owning_ai) : owner(owning_ai) {}

entity* locomotion::get_entity() const { return owner != nullptr ? owner->owner : nullptr; }

locomotion* locomotion::clone(ai_component* new_owner) const {
  auto* copy = new locomotion(new_owner);
  copy->kind = kind;
  copy->copy_settings(*this);
  return copy;
}

bool locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool, bool force) {
  move_target = point;
  move_radius = radius;
  run = run_to;
  forced = force;
  return true;
}

void locomotion::release_move_anims(bool force) {
  if (move_anims_released && !force) return;
  if (entity* body = get_entity()) {
    for (int channel : {2, 3, 6}) {
      if (!body->anim_finished(channel)) body->kill_anim(channel);
    }
  }
  move_anims_released = true;
}

void locomotion::copy_settings(const locomotion& from) {
  patrol_radius = from.patrol_radius;
  patrol_id = from.patrol_id;
  xz_movement = from.xz_movement;
  walk_speed = from.walk_speed;
  run_speed = from.run_speed;
  turn_rate = from.turn_rate;
  run_stuck_distance = from.run_stuck_distance;
  walk_stuck_distance = from.walk_stuck_distance;
  repulsion_radius = from.repulsion_radius;
  use_poly_paths = from.use_poly_paths;
  path_cache = from.path_cache;
  path_limited = from.path_limited;
}

}  // namespace zv
