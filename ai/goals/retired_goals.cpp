/*
 * Runs four simple combat goals that still play, move and turn but warn on construction that their
 * type is no longer valid. Each scores itself by its target. While one is active, its think steers
 * the owner relative to that target and then returns the result of the base think. Activation
 * starts an idle animation, and deactivation goes through the shared end_goal, which drops the
 * running actions. The warning flags are shared by the whole program, so a type warns once however
 * many goals are built.
 */
#include "ai/goals/retired_goals.h"

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"

namespace zv {

using namespace goal_bits;

namespace {

constexpr float pi = 3.1415927f;
constexpr float hold_radius = 3.0f;

// These values index noticed, so RETIRED_COUNT has to stay last.
enum retired : int { SLUGGER, MOVING_SHOOTER, MOVING_SHOOTER2, CAMPER, RETIRED_COUNT };
bool noticed[RETIRED_COUNT] = {};

void notice(retired which, const char* type) {
  if (noticed[which]) return;
  noticed[which] = true;
  warningf("%s ai goal is no longer valid, use COMMANDO or ask for new AI", type);
}

// A missing target and a dead one both come back as null, so callers need a single check.
entity* living_target(const ai_component* ai) {
  entity* t = ai->get_target();
  return t != nullptr && t->is_alive() ? t : nullptr;
}

// The score of the three that fight: a fresh threat, else a living target.
float fighter_priority(const ai_component* ai) {
  // This scores 1 even with no living target, so a goal can be running without one and each think
  // has to test for null.
  if ((ai->flags & ai_component::THREAT_ACQUIRED) != 0) return 1.0f;
  return living_target(ai) != nullptr ? 0.75f : 0.0f;
}

// IDLE is tried only when COMBAT_IDLE could not be played.
void combat_idle(ai_goal& g) {
  if (!play(g, "COMBAT_IDLE", 0, 0x805)) play(g, "IDLE", 0, 0x805);
}

// Clears active itself and does not call the base deactivate. With KEEP_SLOT0 set on the entity,
// animation 0 is left running.
void end_goal(ai_goal& g) {
  g.active = false;
  g.release_all_actions();
  entity* e = g.get_entity();
  if (e != nullptr && (e->flag_word1 & KEEP_SLOT0) == 0) e->kill_anim(0);
}

// The destination is the entity's own position, which replaces a walk that think may have left
// under way.
void stand_still(ai_goal& g) {
  if (entity* e = g.get_entity()) g.owner->goto_point(e->get_abs_position(), hold_radius, true, true, false);
}

// Stops at zero: 0.1 left with a dt of 0.25 gives 0, not -0.15.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

float random_sign() { return zv_rand_signed() < 0.0f ? -1.0f : 1.0f; }

void read_accuracy(ai_goal& g, chunk_file& file, const pooled_string& key, float& accuracy) {
  if (key == "accuracy") {
    file.read_float(accuracy);
  } else {
    // The qualified call matters: a plain virtual call would re-enter the derived handle_chunk,
    // which calls this function again without end.
    g.ai_goal::handle_chunk(file, key);
  }
}

}  // namespace

// After this, the next goal built of each type warns again.
void forget_retired_goal_notices() {
  for (bool& n : noticed) n = false;
}

// --- SLUGGER ----------------------------------------------------------------------------------------

slugger_goal::slugger_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("slugger");
  notice(SLUGGER, "SLUGGER");
}

float slugger_goal::compute_priority(float) {
  priority = fighter_priority(owner);
  return priority;
}

void slugger_goal::activate() {
  active = true;
  combat_idle(*this);
}

void slugger_goal::deactivate() { end_goal(*this); }

float slugger_goal::think(float dt) {
  count_down(punch_timer, dt);
  entity* e = get_entity();
  entity* target = living_target(owner);
  if (e != nullptr && target != nullptr) {
    const vector3d at = target->get_abs_position();
    // Both sides are squared distances, which saves the root. Out of range it only walks, even
    // with the punch ready.
    if ((at - e->get_abs_position()).length2() > punch_range2) {
      owner->goto_point(at, 1.5f, true, true, false);
    } else if (punch_timer <= 0.0f) {
      owner->melee_partner = target;
      // The wait is shortest for draws near the middle: 0.5 gives 1 second, 0.75 gives 1 + 2 * 0.5
      // = 2.
      punch_timer = 1.0f + 2.0f * std::fabs(2.0f * zv_rand_unit() - 1.0f);
      melee_strike_action* punch = melee_strike_action::cache::acquire(this);
      punch->init(pooled_string("PUNCH"), pooled_string(), 7, DAMAGE_MELEE, 1.0f, 1.0f);
      start_action(punch);
    }
    if (!owner->within_yaw_of_point(at, facing_arc)) {
      // Caps the turn by elapsed time, so its speed does not depend on frame rate: a dt of 0.1
      // allows about 0.314 either way.
      const float limit = dt * pi;
      owner->rotate_yaw(std::fmax(-limit, std::fmin(limit, owner->yaw_to_point(at))), false);
    }
  }
  return ai_goal::think(dt);
}

// --- MOVING_SHOOTER ---------------------------------------------------------------------------------

moving_shooter_goal::moving_shooter_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("MOVING_SHOOTER");
  notice(MOVING_SHOOTER, "MOVING_SHOOTER");
}

float moving_shooter_goal::compute_priority(float) {
  priority = fighter_priority(owner);
  return priority;
}

void moving_shooter_goal::activate() {
  active = true;
  combat_idle(*this);
  fire_timer = 0.0f;
  entity* e = get_entity();
  entity* target = owner->get_target();
  // The offset from the target fixes the circle's radius and height for think. Without a target
  // the previous offset stays.
  if (e != nullptr && target != nullptr) offset = e->get_abs_position() - target->get_abs_position();
  turn_timer = 2.0f + zv_rand_signed();
  turn_sign = random_sign();
}

void moving_shooter_goal::deactivate() {
  end_goal(*this);
  stand_still(*this);
}

void moving_shooter_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  read_accuracy(*this, file, key, accuracy);
}

float moving_shooter_goal::think(float dt) {
  count_down(fire_timer, dt);
  entity* e = get_entity();
  entity* target = living_target(owner);
  if (e != nullptr && target != nullptr) {
    turn_timer -= dt;
    if (turn_timer <= 0.0f) {
      // The sign is drawn afresh, so it may come out the same and the circling simply goes on.
      turn_timer = 4.0f + zv_rand_signed();
      turn_sign = random_sign();
    }
    // Turns the offset about the vertical axis, keeping its height and horizontal length. With
    // offset (2, 0, 0) and an angle of pi/2, p is (0, 0, -2).
    const float c = std::cos(angle), s = std::sin(angle);
    const vector3d p{offset.x * c + offset.z * s, offset.y, -offset.x * s + offset.z * c};
    // A quarter turn per second, so a full circle takes 4 seconds if the sign holds.
    angle += dt * (pi * 0.5f) * turn_sign;
    const vector3d q = target->get_abs_position() + p;
    vector3d d = q - e->get_abs_position();
    d.normalize();
    // Past the circle's point, so the walk keeps going round.
    owner->goto_point(q + d * 4.0f, 1.5f, true, true, false);
  }
  return ai_goal::think(dt);
}

// --- MOVING_SHOOTER2 --------------------------------------------------------------------------------

moving_shooter2_goal::moving_shooter2_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("moving_shooter2");
  notice(MOVING_SHOOTER2, "MOVING_SHOOTER2");
}

float moving_shooter2_goal::compute_priority(float) {
  priority = fighter_priority(owner);
  return priority;
}

void moving_shooter2_goal::activate() {
  active = true;
  combat_idle(*this);
}

void moving_shooter2_goal::deactivate() {
  end_goal(*this);
  stand_still(*this);
}

void moving_shooter2_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  read_accuracy(*this, file, key, accuracy);
}

float moving_shooter2_goal::think(float dt) {
  count_down(fire_timer, dt);
  count_down(move_timer, dt);
  entity* e = get_entity();
  entity* target = living_target(owner);
  if (e != nullptr && target != nullptr) {
    const vector3d at = target->get_abs_position();
    const float dist2 = (e->get_abs_position() - at).length2();
    if (move_timer <= 0.0f) {
      // The weights sum to 1 and share the step between sideways and backwards along the target's
      // own axes. A draw of 0.75 gives w = a = 0.5, so the step is 0.75 to one side and 0.75
      // against the target's z facing. The low random bit picks the side.
      const float w = std::fabs(2.0f * zv_rand_unit() - 1.0f);
      const float a = 1.0f - w;
      const po& frame = *target->get_abs_po();
      const vector3d x = frame.get_x_facing(), z = frame.get_z_facing();
      const vector3d step = (zv_rand() & 1) != 0 ? (x * w - z * a) * 1.5f : (x * -w - z * a) * 1.5f;
      owner->jockey_to_point(e->get_abs_position() + step);
      move_timer = 2.0f + zv_rand_signed();
    }
    // A new approach waits for REACHED, even when the target is far. Until then the owner only
    // turns to face it.
    if ((owner->flags & REACHED) != 0 && dist2 > far_away2) {
      owner->goto_point(at, 10.0f, true, true, false);
    } else {
      owner->face_point(at, 0.5f);
    }
  }
  return ai_goal::think(dt);
}

// --- CAMPER -----------------------------------------------------------------------------------------

camper_goal::camper_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("camper");
  notice(CAMPER, "CAMPER");
}

// Unlike the other three, a fresh threat alone scores nothing here; a living target is required.
float camper_goal::compute_priority(float) {
  priority = living_target(owner) != nullptr ? 1.0f : 0.0f;
  return priority;
}

void camper_goal::activate() {
  active = true;
  combat_idle(*this);
  // think gives no walk order, so the owner holds this spot and only turns.
  stand_still(*this);
}

void camper_goal::deactivate() { end_goal(*this); }

void camper_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  read_accuracy(*this, file, key, accuracy);
}

// ACCURACY is the same value the chunk key sets; other names go to the base goal.
bool camper_goal::set_num(const packed_name& name, float value) {
  if (name != packed_name("ACCURACY")) return ai_goal::set_num(name, value);
  accuracy = value;
  return true;
}

bool camper_goal::get_num(const packed_name& name, float& out) {
  if (name != packed_name("ACCURACY")) return ai_goal::get_num(name, out);
  out = accuracy;
  return true;
}

float camper_goal::think(float dt) {
  fire_timer -= dt;
  // Kept going by the goal choice without a target, it has nothing to face.
  entity* target = owner->get_target();
  // Turning waits until no action is running. The target is not checked for life, so a dead one is
  // still faced while the goal stays active.
  if (target != nullptr && actions.empty()) {
    const vector3d at = target->get_abs_position();
    if (!owner->within_yaw_of_point(at, facing_arc)) owner->face_point(at, 1.0f);
  }
  return ai_goal::think(dt);
}

}  // namespace zv
