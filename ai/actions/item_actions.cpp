/*
 * Lets an AI use, throw or fire a held item in step with an animation. An init call stores the
 * item and how to aim it, start plays the animation and drops old action events, and update waits
 * for an event before it triggers the item. Throw, launch and fan share one gate, acts_now, which
 * tells update whether this frame acts and whether the action is over. They borrow the item's aim
 * within a single update, so no early return may come between saving and restoring it.
 */
#include "ai/actions/item_actions.h"

#include <string>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/math/po.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "items/item_queries.h"
#include "items/weapon_queries.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr uint32_t aim_query_flags = 0x5;  // terrain and beamable entities

// Snapshot of an item's aim. It has to be taken before the first set_aim of an update, or the
// restore would write the shot's own aim back.
struct saved_aim {
  vector3d direction;
  float speed = 0.0f;
};

saved_aim save_aim(const entity& it) {
  saved_aim s;
  weapon::get_aim(it, s.direction, s.speed);
  return s;
}

// A saved direction of (0, 0, 2) goes back as (0, 0, 1), while the speed goes back unchanged.
void restore_aim(entity& it, const saved_aim& s) { weapon::set_aim(it, loco_math::unit(s.direction), s.speed); }

vector3d turned(const vector3d& d, const vector3d& axis, float angle) {
  po turn;
  turn.make_rotate_axis(axis, angle);
  return turn.xform_vector(d);
}

}  // namespace

// --- item_anim_action -------------------------------------------------------------------------------

void item_anim_action::init(const pooled_string& anim, entity* use_item, int32_t param, int32_t anim_slot,
                            bool at_target, bool flag9, bool flag25) {
  // The two flag arguments are the values START_BIT and EXPLOSION_REACTS take while the action
  // runs; start writes them whatever the bits were before.
  anim_name = anim;
  item = use_item;
  launch_param = param;
  slot = anim_slot;
  launch_at_target = at_target;
  set_flag9 = flag9;
  set_flag25 = flag25;
  used = false;
}

// Without an AI or an entity the action is only marked as running, and no flag is saved or
// changed.
void item_anim_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (ai == nullptr || e == nullptr) return;
  // Each bit is read before it is overwritten, because stop puts these saved values back.
  saved_flag9 = (ai->flags & ai_component::START_BIT) != 0;
  ai->set_flags(ai_component::START_BIT, set_flag9);
  saved_flag25 = (ai->flags & ai_component::EXPLOSION_REACTS) != 0;
  ai->set_flags(ai_component::EXPLOSION_REACTS, set_flag25);
  ai->set_flags(ai_component::HEAD_OFF, true);
  ai->stop_moving(true);
  if (!anim_name.empty()) {
    ai->play_anim(packed_name(anim_name.c_str()), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
  } else {
    e->kill_anim(slot);
  }
  // An event left raised by an earlier animation would otherwise trigger the item at the first
  // update.
  e->clear_raised(entity::ANIM_ACTION);
  used = false;
}

// Triggers the item in one of two ways: plainly, or, for a gun with a target, with hit entity,
// point and direction set beforehand from a traced shot.
void item_anim_action::use(entity& e, entity& it) {
  ai_component* ai = get_ai();
  entity* target = ai != nullptr ? ai->get_target() : nullptr;
  // Without a target there is nothing to launch at: the item is triggered plainly.
  if (!it.is_a_gun() || !launch_at_target || target == nullptr) {
    weapon::activate(it, &e);
    return;
  }
  entity* hit = nullptr;
  vector3d point = target->get_abs_position(), normal;
  // When the trace reports nothing, the launch is treated as hitting the target itself at its
  // position. The point is written again because the failed call received it as an output.
  if (!ai->trace_shot(target->get_abs_position(), hit, point, normal, &it, static_cast<float>(launch_param))) {
    point = target->get_abs_position();
    hit = target;
  }
  weapon::set_launch(it, hit, point, loco_math::unit(point - e.get_abs_position()));
  const uint32_t f = weapon::handheld_flags(it);
  // Only the self_targeting bit is dropped, so flags of 0x4001 become 0x1. Both activate and
  // use_item run with it cleared, and the full old value returns after them.
  weapon::set_handheld_flags(it, f & ~self_targeting);
  weapon::activate(it, &e);
  e.use_item(&it);
  weapon::set_handheld_flags(it, f);
}

// Every raised event uses the item again. Without an event the item is used once, when the
// animation has finished and used is still false; after that the method only waits for the end.
bool item_anim_action::update(float) {
  entity* e = get_entity();
  entity* it = item.get();
  if (e == nullptr || it == nullptr) return true;
  if (!e->test_raised(entity::ANIM_ACTION)) {
    if (used) return e->anim_finished(slot);
    if (!e->anim_finished(slot)) return false;
  }
  used = true;
  use(*e, *it);
  // The bit is cleared by hand, or the same event would use the item again at the next update.
  e->clear_raised(entity::ANIM_ACTION);
  return e->anim_finished(slot);
}

// Undoes start: the two saved bits return to their old values, while HEAD_OFF is simply switched
// off whatever it was before.
void item_anim_action::stop() {
  item = nullptr;
  anim_name = pooled_string();
  if (entity* e = get_entity()) e->kill_anim(slot);
  if (ai_component* ai = get_ai()) {
    ai->set_flags(ai_component::HEAD_OFF, false);
    ai->set_flags(ai_component::START_BIT, saved_flag9);
    ai->set_flags(ai_component::EXPLOSION_REACTS, saved_flag25);
  }
  ai_action::stop();
}

// --- item_trigger_action ----------------------------------------------------------------------------

void item_trigger_action::reset(entity* it) {
  item = it;
  anim_prefix = pooled_string();
  skip_events = 0;
}

void item_trigger_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  entity* it = item.get();
  const anim_name_text base = anim_name_text(anim_prefix.c_str()) + stem;
  // Two names are handed over, the first with a trailing underscore. A prefix of "A_" and the stem
  // "THROW" give "A_THROW_" and "A_THROW".
  if (ai != nullptr && it != nullptr) play_weapon_anim(*ai, *it, base + "_", base, weapon_play_flags);
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  used = false;
  events = 0;
}

// Counts events and lets through those after the first skip_events. With skip_events at 1 the
// first event tests 1 > 1 and is held back, the second tests 2 > 1 and acts. done reports whether
// the animation has finished, which the caller returns when the frame does not act.
bool item_trigger_action::acts_now(entity& e, bool& done) {
  const bool played = e.anim_finished(weapon_anim_slot);
  done = played;
  // The end of the animation stands in for an event as long as the item was not used. Once it was,
  // a finished animation returns false with done true, and that ends the action.
  if (!e.test_raised(entity::ANIM_ACTION) && (!played || used)) return false;
  e.clear_raised(entity::ANIM_ACTION);
  return ++events > skip_events;
}

// --- item_throw_action ------------------------------------------------------------------------------

void item_throw_action::init(entity* t) {
  reset(t);
  if (t != nullptr) weapon::get_aim(*t, direction, speed);
  // The item's own aim is already relative to its holder, so update must not convert it from world
  // space.
  world_direction = false;
}

void item_throw_action::init_at_point(entity* t, const vector3d& point) {
  reset(t);
  entity* e = get_entity();
  // The velocity is split into a unit direction and a speed: (0, 3, 4) becomes (0, 0.6, 0.8) at
  // speed 5. Without an item or an entity both come from a zero vector.
  const vector3d v = t != nullptr && e != nullptr ? weapon::throw_velocity(*t, point, e->get_abs_position())
                                                  : vector3d(0.0f, 0.0f, 0.0f);
  direction = loco_math::unit(v);
  speed = v.length();
  world_direction = true;
}

void item_throw_action::init_with_direction(entity* t, const vector3d& dir, float throw_speed) {
  reset(t);
  // The length of dir has no effect on the throw, since update normalises it and the speed is
  // passed separately.
  direction = dir;
  speed = throw_speed;
  world_direction = true;
}

bool item_throw_action::update(float) {
  entity* e = get_entity();
  entity* it = item.get();
  if (e == nullptr || it == nullptr) return true;
  bool done = false;
  if (!acts_now(*e, done)) return done;
  const saved_aim own = save_aim(*it);
  // A world direction is converted at the moment of the throw and not at init, so turns the holder
  // makes during the animation are taken into account.
  const vector3d d = world_direction ? weapon::world_to_holder(*it, direction) : direction;
  weapon::set_aim(*it, loco_math::unit(d), speed);
  // A throw has no target, so the shared launch globals are emptied; values from an earlier launch
  // would otherwise still be there when the item activates.
  weapon::set_launch_globals(nullptr, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
  weapon::activate(*it, e);
  restore_aim(*it, own);
  // Holstering follows the restore, so the item is put away with its own aim.
  if (carried_item* c = as_carried_item(it)) c->holster(true);
  used = true;
  return e->anim_finished(weapon_anim_slot);
}

// --- item_launch_action -----------------------------------------------------------------------------

void item_launch_action::reset(entity* launcher, bool keep_aim) {
  item_trigger_action::reset(launcher);
  keep_item_aim = keep_aim;
  // update recomputes target_point from this handle whenever it resolves, so a target left from an
  // earlier init would override a point or direction given now.
  target_entity = nullptr;
}

// dir is expected at unit length, because it is multiplied by the range as it is: a length of 2
// would search 2000 ahead.
vector3d item_launch_action::aim_point_along(entity& e, const vector3d& dir) const {
  const vector3d from = e.get_abs_position();
  const vector3d to = from + dir * launch_aim_range;
  if (level_world::instance == nullptr) return to;
  vector3d hit, normal;
  // The AI's own collisions are off for the query, which starts inside the AI at its position and
  // could otherwise end on it.
  const collisions_off off(&e);
  if (level_world::instance->world_segment_query(from, to, e.get_primary_region(), aim_query_flags, hit, normal,
                                                 nullptr, nullptr)) {
    return hit - normal;
  }
  return to;
}

void item_launch_action::init_own_aim(entity* launcher, bool keep_aim) {
  reset(launcher, keep_aim);
  if (launcher != nullptr) weapon::get_aim(*launcher, direction, speed);
  direction_given = true;
  // The direction is in the holder's frame here. The same flag makes guide pick a new target point
  // from the projectile's facing.
  world_target = false;
  entity* e = get_entity();
  target_point = e != nullptr ? e->get_abs_position() + e->get_abs_po()->get_z_facing() * launch_aim_range
                              : vector3d(0.0f, 0.0f, 0.0f);
}

void item_launch_action::init_at_entity(entity* launcher, entity* target, bool keep_aim) {
  reset(launcher, keep_aim);
  vector3d ignored;
  // Only the speed of the item's aim is wanted; the direction is worked out in update, once the
  // item fires.
  if (launcher != nullptr) weapon::get_aim(*launcher, ignored, speed);
  target_entity = target;
  // This first point also serves as the fallback: if the target is gone when the item fires,
  // update keeps the last point stored.
  target_point = ai_entity_aim_point(target, true);
  world_target = true;
  direction_given = false;
}

void item_launch_action::init_at_point(entity* launcher, const vector3d& point, bool keep_aim) {
  reset(launcher, keep_aim);
  vector3d ignored;
  if (launcher != nullptr) weapon::get_aim(*launcher, ignored, speed);
  target_point = point;
  world_target = true;
  direction_given = false;
}

void item_launch_action::init_with_direction(entity* launcher, const vector3d& dir, float launch_speed,
                                             bool keep_aim) {
  reset(launcher, keep_aim);
  direction = dir;
  speed = launch_speed;
  direction_given = true;
  world_target = true;
  entity* e = get_entity();
  // The point feeds only the launch globals and the guidance; the shot itself follows dir.
  target_point = e != nullptr ? aim_point_along(*e, dir) : vector3d(0.0f, 0.0f, 0.0f);
}

void item_launch_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(weapon_anim_slot);
  ai_action::stop();
}

// Must run after activate, since it steers the projectile the item has just launched. Either of
// the two guided bits is enough, and an item without a projectile is left alone.
void item_launch_action::guide(entity& e, entity& it) {
  if ((weapon::handheld_flags(it) & guided_bits) == 0) return;
  entity* projectile = weapon::guided_projectile(it);
  if (projectile == nullptr) return;
  if (!world_target) target_point = aim_point_along(e, projectile->get_abs_po()->get_z_facing());
  weapon::set_guidance_target(*projectile, target_point);
}

bool item_launch_action::update(float) {
  entity* e = get_entity();
  entity* it = item.get();
  if (e == nullptr || it == nullptr) return true;
  bool done = false;
  if (!acts_now(*e, done)) return done;
  const saved_aim own = save_aim(*it);
  if (entity* t = target_entity.get()) target_point = ai_entity_aim_point(t, true);
  if (!direction_given) {
    // The direction is measured from whoever holds the item, and from the AI only when no holder
    // can be found.
    entity* holder = get_item_queries().get_holder != nullptr ? get_item_queries().get_holder(*it) : nullptr;
    if (holder == nullptr) holder = e;
    direction = loco_math::unit(target_point - holder->get_abs_position());
  }
  const vector3d d = world_target ? weapon::world_to_holder(*it, direction) : direction;
  // With keep_item_aim the item fires along its own aim, but the launch globals and the guidance
  // still carry the target point.
  if (!keep_item_aim) weapon::set_aim(*it, loco_math::unit(d), speed);
  weapon::set_launch_globals(target_entity.get(), target_point, vector3d(0.0f, 0.0f, 0.0f));
  weapon::activate(*it, e);
  guide(*e, *it);
  restore_aim(*it, own);
  used = true;
  return e->anim_finished(weapon_anim_slot);
}

// --- item_fan_launch_action -------------------------------------------------------------------------

void item_fan_launch_action::set_fan(int32_t n, const vector3d& fan_axis, float fan_spread) {
  count = n;
  axis = loco_math::unit(fan_axis);
  // A single projectile gets no spread; otherwise the half turn in update would push it off its
  // direction.
  spread = n < 2 ? 0.0f : fan_spread;
}

void item_fan_launch_action::init_own_aim(entity* launcher, int32_t n, const vector3d& fan_axis, float fan_spread) {
  item_launch_action::init_own_aim(launcher, false);
  set_fan(n, fan_axis, fan_spread);
}

void item_fan_launch_action::init_at_entity(entity* launcher, entity* target, int32_t n, const vector3d& fan_axis,
                                            float fan_spread) {
  item_launch_action::init_at_entity(launcher, target, false);
  set_fan(n, fan_axis, fan_spread);
}

void item_fan_launch_action::init_at_point(entity* launcher, const vector3d& point, int32_t n,
                                           const vector3d& fan_axis, float fan_spread) {
  item_launch_action::init_at_point(launcher, point, false);
  set_fan(n, fan_axis, fan_spread);
}

void item_fan_launch_action::init_with_direction(entity* launcher, const vector3d& dir, float launch_speed, int32_t n,
                                                 const vector3d& fan_axis, float fan_spread) {
  item_launch_action::init_with_direction(launcher, dir, launch_speed, false);
  set_fan(n, fan_axis, fan_spread);
}

bool item_fan_launch_action::update(float) {
  entity* e = get_entity();
  entity* it = item.get();
  if (e == nullptr || it == nullptr) return true;
  bool done = false;
  if (!acts_now(*e, done)) return done;
  const saved_aim own = save_aim(*it);
  // The fan keeps the target point of its init.
  if (!direction_given) direction = loco_math::unit(target_point - e->get_abs_position());
  // The fan is turned in world space, so a direction in the holder's frame is converted first and
  // each shot is converted back.
  vector3d d = world_target ? direction : weapon::holder_to_world(*it, direction);
  // Three projectiles over a spread of 1.0 give a step of 0.5 and leave at -0.5, 0 and 0.5 around
  // the aim. The test on count also avoids a division by zero for one projectile.
  const float step = count < 2 ? spread : spread / static_cast<float>(count - 1);
  d = turned(d, axis, -spread / 2.0f);
  for (int32_t i = 0; i < count; ++i) {
    weapon::set_aim(*it, loco_math::unit(weapon::world_to_holder(*it, d)), speed);
    // Aim and launch globals are written anew for every projectile, so none depends on what the
    // previous activation left in them.
    weapon::set_launch_globals(target_entity.get(), target_point, vector3d(0.0f, 0.0f, 0.0f));
    weapon::activate(*it, e);
    guide(*e, *it);
    d = turned(d, axis, step);
  }
  restore_aim(*it, own);
  used = true;
  return e->anim_finished(weapon_anim_slot);
}

}  // namespace zv
