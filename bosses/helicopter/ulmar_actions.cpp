/*
 * Turns a goal's order to fire into timed triggers of an item the helicopter carries. Each start
 * looks the item up by name and resets the clock; each update then counts the clock down, triggers
 * the item when it falls below 0 and answers true once the action is over. The two rocket actions
 * share start, clock and launch, and differ in the point they aim at and the guidance bits they
 * leave on the new rocket.
 */
#include "bosses/helicopter/ulmar_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"

namespace zv {

namespace {

// The helicopter's carried item of that name, drawn and hidden; fatal when it carries none.
entity* take_weapon(entity* heli, const pooled_string& name) {
  // Without a helicopter the caller's handle stays empty, and its first update ends the action.
  if (heli == nullptr) return nullptr;
  entity* it = heli->get_item_by_name(name);
  if (it == nullptr) {
    fatal_errorf("%s item was not added as a brain weapon to %s", name.c_str(), heli->id.get_name().c_str());
  }
  if (carried_item* c = as_carried_item(it)) {
    c->draw(true);
    c->hide();
  }
  return it;
}

const pooled_string& gun_name() {
  static const pooled_string name(ulmar_machine_gun_item);
  return name;
}

const pooled_string& pod_name() {
  static const pooled_string name(ulmar_rocket_item);
  return name;
}

const pooled_string& barrel_name(int32_t barrel) {
  static const pooled_string right("BARRELBASER");
  static const pooled_string left("BARRELBASEL");
  return barrel == 0 ? right : left;
}

// The guidance of a rocket just launched: its behaviour's mode bits changed, and its cone factor
// when one is given (below 0: kept).
void guide(entity* rocket, uint32_t clear_bits, uint32_t set_bits, float factor) {
  // A null rocket is normal here: it means the launch made nothing new, and no behaviour is
  // touched.
  physical_interface* p = rocket != nullptr ? get_physical_interface(*rocket) : nullptr;
  physical_behaviour* b = p != nullptr ? p->behaviour.get() : nullptr;
  if (b == nullptr) return;
  if (factor >= 0.0f) {
    if (auto* h = dynamic_cast<homing_behaviour*>(b)) h->accuracy = factor;
  }
  // Clearing comes before setting, so a bit named in both masks ends up set. A homing launch
  // relies on this: it clears GUIDED and POINT_GUIDED, then sets GUIDED.
  b->mode_flags = (b->mode_flags & ~clear_bits) | set_bits;
}

}  // namespace

// --- ulmar_machine_gun_action ----------------------------------------------------------------------

void ulmar_machine_gun_action::start() {
  ai_action::start();
  gun = take_weapon(get_entity(), gun_name());
  elapsed = 0.0f;
  barrel = 0;
  shot_timer = 0.0f;
}

bool ulmar_machine_gun_action::update(float dt) {
  entity* heli = get_entity();
  entity* g = gun.get();
  if (heli == nullptr || g == nullptr) return true;
  elapsed += dt;
  shot_timer -= dt;
  // The timer starts at 0, so any positive dt fires at once. Time overshot is not carried over:
  // with dt 0.05 the timer goes from 0.1 to 0.05, then 0, which does not fire yet, then below 0.
  if (shot_timer < 0.0f) {
    weapon::set_barrel_name(*g, barrel_name(barrel));
    if (carried_item* c = as_carried_item(g)) c->draw(true);
    weapon::activate(*g, heli);
    barrel = 1 - barrel;
    shot_timer = shot_interval;
  }
  // Tested after the shot, so a duration of 0 still fires once before the action ends.
  return duration >= 0.0f && elapsed >= duration;
}

void ulmar_machine_gun_action::stop() {
  gun = nullptr;
  ai_action::stop();
}

// --- The rockets -----------------------------------------------------------------------------------

void ulmar_rocket_base::start() {
  ai_action::start();
  entity* pod = take_weapon(get_entity(), pod_name());
  gun = pod;
  if (carried_item* c = as_carried_item(pod)) c->set_count(-1);
  fired = 0;
  shot_timer = 0.0f;
}

bool ulmar_rocket_base::launch_due(float dt, bool& done) {
  shot_timer -= dt;
  if (shot_timer >= 0.0f) {
    // The count is read only while waiting; when a launch is due, done stays as the caller set it
    // and the caller tests the count after launching.
    done = fired >= count;
    return false;
  }
  return true;
}

entity* ulmar_rocket_base::launch(entity& heli, entity& pod, entity* target, const vector3d& point) {
  // Kept only to compare addresses after the trigger; it is never followed.
  entity* before = weapon::guided_projectile(pod);
  weapon::set_launch_globals(target, point, vector3d(0.0f, 0.0f, 0.0f));
  weapon::activate(pod, &heli);
  entity* after = weapon::guided_projectile(pod);
  ++fired;
  shot_timer = launch_interval;
  return after != before ? after : nullptr;
}

bool ulmar_strafe_rocket_action::update(float dt) {
  ai_component* ai = get_ai();
  entity* heli = get_entity();
  entity* target = ai != nullptr ? ai->get_target() : nullptr;
  entity* pod = gun.get();
  if (target == nullptr || heli == nullptr || pod == nullptr) return true;
  bool done = false;
  if (!launch_due(dt, done)) return done;
  // The position is read again at each launch, so the rockets of one salvo can aim at different
  // points when the target moves. No target entity is passed, only the point.
  entity* rocket = launch(*heli, *pod, nullptr, target->get_abs_position());
  guide(rocket, physical_behaviour::GUIDED, physical_behaviour::POINT_GUIDED, cone_factor);
  return fired >= count;
}

bool ulmar_rocket_action::update(float dt) {
  ai_component* ai = get_ai();
  entity* heli = get_entity();
  entity* target = ai != nullptr ? ai->get_target() : nullptr;
  entity* pod = gun.get();
  // Only a homing salvo needs a target; an unguided one goes on without it.
  if (heli == nullptr || pod == nullptr || (homing && target == nullptr)) return true;
  bool done = false;
  if (!launch_due(dt, done)) return done;
  const vector3d from = heli->get_abs_position();
  vector3d direction;
  entity* aimed_at = nullptr;
  if (homing) {
    direction = target->get_abs_position() - from;
    // A target at the helicopter's own spot leaves the line as it is.
    const float l2 = direction.length2();
    // The guard avoids dividing by zero. For an offset of (30, 0, 40) the length is 50 and the
    // direction (0.6, 0, 0.8), which puts the aim point (2400, 0, 3200) from the helicopter.
    if (l2 > 1e-10f) direction = direction * (1.0f / std::sqrt(l2));
    aimed_at = target;
  } else {
    direction = heli->get_abs_po()->get_z_facing();
  }
  entity* rocket = launch(*heli, *pod, aimed_at, from + direction * aim_reach);
  // An unguided rocket loses both guidance bits and gains none; the factor of -1 keeps the
  // accuracy its behaviour came with.
  guide(rocket, physical_behaviour::GUIDED | physical_behaviour::POINT_GUIDED, homing ? physical_behaviour::GUIDED : 0u,
        -1.0f);
  return fired >= count;
}

}  // namespace zv
