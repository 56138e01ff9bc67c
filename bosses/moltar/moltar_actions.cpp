/*
 * Runs the moltar's attacks as start, update and stop: start plays a clip and changes AI flags,
 * update waits for signal marks, the ground or the clip's end and answers true when the action is
 * done, and stop puts the flags back. The lunge and the long jump share helpers that swap the
 * body's gravity and the AI's 0x200 bit; the old values rest in the action in between, so stop
 * must follow its own start. Blows go through moltar::strike against the melee partner, except the
 * spin's, which reach what a radius search finds.
 */
#include "bosses/moltar/moltar_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/goal/level_hook.h"
#include "items/carried_item.h"
#include "items/item/handheld_item.h"
#include "world/collision/world_queries.h"

namespace zv {

namespace {

constexpr uint32_t flag_0x200 = 0x200;

bool play(ai_component* ai, const char* set, int slot, uint32_t play_flags) {
  return ai != nullptr && ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

void set_ai_flags(ai_component* ai, uint32_t mask, bool on) {
  if (ai != nullptr) ai->set_flags(mask, on);
}

void play_on(entity* e, const char* group) {
  if (e != nullptr && e->sound != nullptr) e->sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

entity* machete_of(entity* e) {
  // Built on the first call and kept, so later look-ups reuse the same id.
  static const pooled_string id(moltar::machete_id);
  return e != nullptr ? e->find_handheld_by_id(id) : nullptr;
}

// The launch velocity as a unit direction and a speed; no launch (the point straight above or at
// the moltar) leaves along its facing at speed 0.
void split_launch(entity* e, const vector3d& v, vector3d& direction, float& speed) {
  // Example: v = (0, 3, 4) has a squared length of 25, so speed is 5 and direction (0, 0.6, 0.8).
  // The 1e-6 test keeps the division away from zero.
  speed = std::sqrt(v.length2());
  if (speed < 1e-6f) {
    direction = e != nullptr ? e->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
    speed = 0.0f;
  } else {
    direction = v * (1.0f / speed);
  }
}

// Casts a segment straight down from the entity's position. Only whether it hits counts; the point
// and the normal are dropped.
bool ground_within(entity& e, float depth, uint32_t query_flags) {
  const vector3d from = e.get_abs_position();
  vector3d hit, normal;
  return world_segment_query(from, from - vector3d(0.0f, depth, 0.0f), e.get_primary_region(), query_flags, hit, normal,
                             nullptr, nullptr);
}

// The start of a leap (the lunge, the long jump): the body's gravity multiplier swapped for the
// leap's; answers the one it had.
float take_leap_gravity(entity* e) {
  physical_interface* body = e != nullptr ? get_physical_interface(*e) : nullptr;
  // Must be read before the leap's gravity overwrites it, because end_leap writes this value back.
  // Without a body the answer is 1.
  const float saved = body != nullptr ? body->gravity_multiplier : 1.0f;
  if (body != nullptr) body->gravity_multiplier = moltar_lunge_action::gravity;
  return saved;
}

// The launch clip of a leap played, the AI busy attacking and its 0x200 bit off until the leap
// ends; answers whether the bit was on.
bool play_leap_launch(entity* e, ai_component* ai, const char* launch_set, int32_t channel) {
  play(ai, launch_set, channel, 0xA01);
  // A mark left over from an earlier clip would make step 0 of the leap launch at once, ahead of
  // this clip's own cue.
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  set_ai_flags(ai, moltar::busy_in_attack, true);
  // Sampled before the bit is cleared. A berserk moltar already has 0x200 off, and giving back the
  // sampled value keeps a leap from turning it on.
  const bool saved = ai != nullptr && (ai->flags & flag_0x200) != 0;
  set_ai_flags(ai, flag_0x200, false);
  return saved;
}

// The end of a leap (the lunge, the long jump): its clip stopped, the AI's attack and 0x200 bits and
// the body's gravity given back.
void end_leap(entity* e, ai_component* ai, int32_t channel, bool saved_flag_0x200, float saved_gravity_multiplier) {
  if (e != nullptr) e->kill_anim(channel);
  set_ai_flags(ai, moltar::busy_in_attack, false);
  set_ai_flags(ai, flag_0x200, saved_flag_0x200);
  if (physical_interface* body = e != nullptr ? get_physical_interface(*e) : nullptr) {
    body->gravity_multiplier = saved_gravity_multiplier;
  }
}

}  // namespace

namespace moltar {

// The potion action sets the bit at its second cue and the melee goal's end_berserk clears it, so
// a moltar still lifting the potion is not berserk yet.
bool is_berserk(const ai_component& ai) { return (ai.goal_flags & berserk_bit) != 0; }

entity* hand_entity_of(entity* item) {
  if (item == nullptr) return nullptr;
  if (auto* h = dynamic_cast<handheld_item*>(item)) {
    if (entity* hand = h->get_hand_entity()) return hand;
  }
  return item;
}

bool strike(ai_component& ai, int32_t amount, int32_t kind) {
  entity* me = ai.owner;
  entity* victim = ai.melee_partner.get();
  if (me == nullptr || victim == nullptr) return false;
  const vector3d d = victim->get_abs_position() - me->get_abs_position();
  const float len = std::sqrt(d.length2());
  const vector3d ahead = me->get_abs_po()->get_z_facing();
  // Two positions on the same spot give no direction to normalise, so the blow then goes along the
  // facing.
  const vector3d direction = len < 1e-6f ? ahead : d * (1.0f / len);
  // The distance runs between the two positions, height included. With radii of 0.5 each the reach
  // is 2: a partner 1.9 away can be struck, one 2.1 away cannot.
  if (len > victim->get_radius() + me->get_radius() + 1.0f) return false;
  const float lengths = len * std::sqrt(ahead.length2());
  float angle = 0.0f;
  // Rounding can push the cosine just past 1, where acos gives NaN, and NaN would slip through the
  // angle test below; hence the clamp. A length of 0 leaves the angle at 0, which counts as
  // straight ahead.
  if (lengths > 0.0f) angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(ahead, d) / lengths)));
  if (angle > 1.570795f) return false;
  damage_interface* hurt = victim->damage != nullptr ? victim->damage.base()->as_registered() : nullptr;
  if (hurt == nullptr) return false;
  hurt->apply_damage(me, amount, kind, me->get_abs_position(), direction, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  play_on(victim, "IMPACT");
  return true;
}

}  // namespace moltar

// --- 360 machete spin --------------------------------------------------------------------------------

void moltar_360_machete_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  play(ai, "360MACHETTE", channel, 0xA01);
  set_ai_flags(ai, moltar::busy_in_attack, true);
  set_ai_flags(ai, moltar::wound_bits, false);
  // Kept in the action so that the end hook in stop names the same item as the begin hook here.
  machete_ = machete_of(e);
  call_level_hook("moltar_360machette_begin(entity,entity)", {e, moltar::hand_entity_of(machete_.get())});
  play_on(e, "MACHETTE_WHOOSH");
}

bool moltar_360_machete_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  // The search repeats at each update until one of them deals a blow. After that the spin strikes
  // no more, so nobody is hit twice, and someone who walks in later is not hit at all.
  if (!hit) {
    const vector3d at = e->get_abs_position();
    find_entities_in_radius(find_mask, at, reach, e->get_primary_region());
    // The result list is the query's own: copy the victims before the blows raise their signals.
    node_vector<entity_handle> victims;
    for (entity* other : entity_query_results()) {
      // The search is centred on the moltar, so it can find the moltar itself.
      if (other != e) victims.emplace_back(other);
    }
    for (const entity_handle& h : victims) {
      // The signals of one blow can do away with a later victim, so each handle is looked up again
      // just before its own blow.
      entity* other = h.get();
      damage_interface* hurt = other != nullptr && other->damage != nullptr ? other->damage.base()->as_registered() : nullptr;
      if (hurt == nullptr) continue;
      vector3d dir = other->get_abs_position() - at;
      // A victim on the moltar's own spot keeps the near-zero vector instead of a division by
      // zero.
      if (dir.length2() > 1e-10f) dir = dir * (1.0f / std::sqrt(dir.length2()));
      hurt->apply_damage(e, damage, 6, at, dir, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
      hit = true;
    }
    if (hit) play_on(e, "MACHETTE_HIT");
  }
  return e->anim_finished(channel);
}

void moltar_360_machete_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr) e->kill_anim(channel);
  set_ai_flags(ai, moltar::busy_in_attack, false);
  set_ai_flags(ai, moltar::wound_bits, true);
  call_level_hook("moltar_360machette_end(entity,entity)", {e, moltar::hand_entity_of(machete_.get())});
  machete_ = entity_handle();
  // start does not touch this mark, so a leftover true would keep the next spin of this object
  // from striking.
  hit = false;
  flags &= ~RUNNING;
}

// --- Impact strike -----------------------------------------------------------------------------------

void moltar_impact_action::init(const pooled_string& name, int32_t slot, const pooled_string& follow_up) {
  anim_action::init(name, slot, follow_up, false, false, false, true, false, 1.0f);
  strike_counter = 0;
}

void moltar_impact_action::start() {
  anim_action::start();
  if (entity* e = get_entity()) {
    // Paired with ATTACK_END in stop. The ATTACK mark is cleared afterwards, so that a hit point
    // from an earlier attack cannot count as the first blow of this one.
    e->raise_signal(entity::ATTACK_BEGIN);
    e->clear_raised(entity::ATTACK);
  }
}

bool moltar_impact_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr && e->test_raised(entity::ATTACK)) {
    e->clear_raised(entity::ATTACK);
    ++strike_counter;
    // The blows run 15, 15, 30 and then start over, the third with kind 6 instead of 3. The
    // counter rises at each hit point whether or not the strike lands, so two misses are still
    // followed by a heavy blow.
    const bool third = strike_counter >= 3;
    if (ai != nullptr) moltar::strike(*ai, third ? heavy_damage : light_damage, third ? 6 : 3);
    if (third) strike_counter = 0;
  }
  return anim_action::update(dt);
}

void moltar_impact_action::stop() {
  if (entity* e = get_entity()) e->raise_signal(entity::ATTACK_END);
  anim_action::stop();
}

// --- Lunging machete ---------------------------------------------------------------------------------

void moltar_lunge_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  saved_gravity_multiplier = take_leap_gravity(e);
  // point comes in as the landing place and leaves as a unit direction, so set_point has to be
  // called again before each start.
  const vector3d v = ai != nullptr ? ai->compute_launch_velocity(point, horizontal_speed) : vector3d(0.0f, 0.0f, 0.0f);
  split_launch(e, v, point, speed);
  step = 0;
  saved_flag_0x200 = play_leap_launch(e, ai, "LUNGING_MACHETTE_LAUNCH", channel);
}

bool moltar_lunge_action::update(float) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  // Step 0 waits for the launch cue, 1 for the end of the launch clip, 2 for the ground, 3 for the
  // end of the landing clip, and 4 means done.
  switch (step) {
    case 0:
      // The end of the clip counts as well, so a launch clip without a cue cannot hold the lunge
      // in step 0.
      if (e->test_raised(entity::ANIM_ACTION) || e->anim_finished(channel)) {
        e->clear_raised(entity::ANIM_ACTION);
        if (physical_interface* body = get_physical_interface(*e)) {
          e->set_stationary(false);
          body->flags = (body->flags | 0x1u) & ~0x10u;
          body->apply_force(point * speed, true);
        }
        // The step moves on even without a body, so the action can still run to its end.
        step = 1;
      }
      break;
    case 1:
      if (e->anim_finished(channel)) {
        play(ai, "LUNGING_MACHETTE_FLY", channel, 0x201);
        step = 2;
      }
      break;
    case 2: {
      physical_interface* body = get_physical_interface(*e);
      bool landed;
      // While the body rises, the floor it has just left is still close below, so no ground is
      // looked for. Only leaving the world's regions or standing quite still counts as landed
      // here.
      if (body != nullptr && body->velocity.y >= 0.0f) {
        landed = e->get_primary_region() == nullptr || body->velocity.length2() == 0.0f;
      } else {
        landed = ground_within(*e, 1.5f, 3);
      }
      if (landed) {
        if (body != nullptr) body->flags |= 0x10u;
        play(ai, "LUNGING_MACHETTE_LAUNCH_LAND", channel, 0xA01);
        // The 50 points go through strike, so the partner must be in reach and in front: one that
        // the lunge flew past is spared.
        if (ai != nullptr) moltar::strike(*ai, landing_damage, 6);
        step = 3;
      }
      break;
    }
    case 3:
      if (e->anim_finished(channel)) step = 4;
      break;
    default:
      break;
  }
  return step > 3;
}

void moltar_lunge_action::stop() {
  end_leap(get_entity(), get_ai(), channel, saved_flag_0x200, saved_gravity_multiplier);
  flags &= ~RUNNING;
}

// --- Long jump ---------------------------------------------------------------------------------------

void moltar_long_jump_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  saved_gravity_multiplier = take_leap_gravity(e);
  if (mode == FORWARD) {
    // The facing is flattened and an equal share of up is added, which gives a 45 degree jump: (0,
    // 0, 1) becomes (0, 1, 1) and then about (0, 0.71, 0.71). A facing straight up or down
    // flattens to nothing and leaves a jump straight up.
    vector3d ahead = e != nullptr ? e->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
    ahead.y = 0.0f;
    const float flat = std::sqrt(ahead.length2());
    ahead = flat > 1e-6f ? ahead * (1.0f / flat) : vector3d(0.0f, 0.0f, 0.0f);
    vector3d leap = ahead + vector3d(0.0f, 1.0f, 0.0f);
    point = leap * (1.0f / std::sqrt(leap.length2()));
  } else if (mode == TO_POINT) {
    // As in the lunge, point changes from a place into a direction. GIVEN takes neither branch and
    // keeps the direction and speed from set_launch as they are.
    const vector3d v = ai != nullptr ? ai->compute_launch_velocity(point, moltar_lunge_action::horizontal_speed)
                                     : vector3d(0.0f, 0.0f, 0.0f);
    split_launch(e, v, point, speed);
  }
  step = 0;
  saved_flag_0x200 = play_leap_launch(e, ai, "LONG_JUMP_LAUNCH", channel);
}

bool moltar_long_jump_action::update(float) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  switch (step) {
    case 0:
      if (e->test_raised(entity::ANIM_ACTION) || e->anim_finished(channel)) {
        e->clear_raised(entity::ANIM_ACTION);
        if (physical_interface* body = get_physical_interface(*e)) {
          e->set_stationary(false);
          // The jump starts from rest: old velocity and pending changes would otherwise add to the
          // launch and move the landing point.
          body->velocity = vector3d(0.0f, 0.0f, 0.0f);
          body->pending_change = vector3d(0.0f, 0.0f, 0.0f);
          body->pending_half = vector3d(0.0f, 0.0f, 0.0f);
          body->flags = (body->flags | 0x1u) & ~0x10u;
          body->apply_force(point * speed, true);
        }
        step = 1;
      }
      break;
    case 1:
      if (e->anim_finished(channel)) {
        play(ai, "LONG_JUMP_FLY", channel, 0x201);
        step = 2;
      }
      break;
    case 2: {
      physical_interface* body = get_physical_interface(*e);
      // A missing body or region counts as landed, so the jump can end; it also means that the
      // body is not null when the next line reads it.
      bool landed = e->get_primary_region() == nullptr || body == nullptr || body->on_floor;
      // The ground is looked for only once the climb is over, otherwise the take-off floor would
      // end the jump.
      if (!landed && body->velocity.y <= 0.0f) landed = ground_within(*e, 1.5f, 0x2003);
      if (landed) {
        if (body != nullptr) body->flags = (body->flags | 0x10u) & ~0x800u;
        play(ai, "LONG_JUMP_LAND", channel, 0xA01);
        step = 3;
      }
      break;
    }
    case 3:
      if (e->anim_finished(channel)) step = 4;
      break;
    default:
      break;
  }
  return step > 3;
}

void moltar_long_jump_action::stop() {
  end_leap(get_entity(), get_ai(), channel, saved_flag_0x200, saved_gravity_multiplier);
  flags &= ~RUNNING;
}

// --- Berserk potion ----------------------------------------------------------------------------------

void moltar_berserk_action::start() {
  // Set up here and not in an init of its own, so the goal has only to acquire and start this
  // action.
  anim_action::init(pooled_string("DRINK_POTION"), 9, pooled_string(), false, false, false, true, false, 1.0f);
  anim_action::start();
  ai_component* ai = get_ai();
  set_ai_flags(ai, moltar::busy_in_attack, true);
  set_ai_flags(ai, moltar::wound_bits, false);
  if (entity* e = get_entity()) e->clear_raised(entity::ANIM_ACTION);
  signal_count = 0;
}

bool moltar_berserk_action::update(float dt) {
  const bool done = anim_action::update(dt);
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr && e->test_raised(entity::ANIM_ACTION)) {
    e->clear_raised(entity::ANIM_ACTION);
    // The first cue is only counted and the rage begins at the second, so a drink cut short before
    // it leaves the moltar calm. Testing for exactly 2 calls the hook once per drink even if more
    // cues follow.
    if (++signal_count == 2 && ai != nullptr) {
      ai->goal_flags |= moltar::berserk_bit;
      call_level_hook("moltar_begin_berserk(entity)", {e});
    }
  }
  return done;
}

void moltar_berserk_action::stop() {
  ai_component* ai = get_ai();
  set_ai_flags(ai, moltar::busy_in_attack, false);
  // Turned on even when the rage has begun; the melee goal's update_timers clears them again as
  // long as it lasts.
  set_ai_flags(ai, moltar::wound_bits, true);
  anim_action::stop();
}

// --- Breaking the rifle ------------------------------------------------------------------------------

void moltar_break_rifle_action::init(entity* rifle_item) {
  // Held as a handle because the cue and stop look the rifle up in later updates.
  rifle = entity_handle(rifle_item);
  anim_action::init(pooled_string("BREAK_RIFLE"), 9, pooled_string(), false, false, false, true, false, 1.0f);
}

void moltar_break_rifle_action::start() {
  anim_action::start();
  ai_component* ai = get_ai();
  set_ai_flags(ai, moltar::busy_in_attack, true);
  set_ai_flags(ai, moltar::wound_bits, false);
  if (entity* e = get_entity()) e->clear_raised(entity::ANIM_ACTION);
}

bool moltar_break_rifle_action::update(float dt) {
  const bool done = anim_action::update(dt);
  entity* e = get_entity();
  if (e != nullptr && e->test_raised(entity::ANIM_ACTION)) {
    e->clear_raised(entity::ANIM_ACTION);
    if (carried_item* r = as_carried_item(rifle.get())) {
      call_level_hook("moltar_break_rifle(entity,entity)", {e, moltar::hand_entity_of(r)});
      r->holster(true);
      r->hide();
    }
  }
  return done;
}

void moltar_break_rifle_action::stop() {
  ai_component* ai = get_ai();
  set_ai_flags(ai, moltar::busy_in_attack, false);
  set_ai_flags(ai, moltar::wound_bits, true);
  // Repeats what the cue does, so the rifle is put away even when the action is stopped before its
  // cue.
  if (carried_item* r = as_carried_item(rifle.get())) {
    r->holster(true);
    r->hide();
  }
  anim_action::stop();
}

}  // namespace zv
