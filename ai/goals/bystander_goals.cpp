/*
 * Runs two goals through the same cycle: compute_priority scores, activate starts the behaviour,
 * deactivate undoes it. The coward decides once, in activate, between a run to cover and cowering,
 * and its flags then feed back into its score. The threatener picks its victim while scoring, and
 * think works on that victim each frame, so without a scoring pass first it has nobody to
 * approach. Both serve their float settings from tables that file reading and named access share.
 */
#include "ai/goals/bystander_goals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/actions/anim_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"

namespace zv {

using namespace goal_bits;

namespace {

// With the default attack times 4 and 1 this gives 3 to 5. A variation larger than the base can
// give a negative time, which think clamps to 0, so the action is due at once.
float random_time(float base, float var) { return base + var * zv_rand_signed(); }

// Touches this one bit and keeps the other physical flags. Callers pass get_entity() unchecked, so
// a missing entity or physical interface is accepted here.
void set_immovable(entity* e, bool on) {
  if (e == nullptr || e->physical == nullptr) return;
  physical_interface& p = *e->physical.get();
  p.flags = on ? p.flags | physical_interface::IMMOVABLE : p.flags & ~physical_interface::IMMOVABLE;
}

// An entity that carries KEEP_SLOT0 lets its slot 0 animation outlast the goal.
void stop_slot0_unless_kept(entity* e) {
  if (e != nullptr && (e->flag_word1 & KEEP_SLOT0) == 0) e->kill_anim(0);
}

// One row serves both the lower-case file key and the upper-case named value. A new setting needs
// its row here and its line in copy_settings, or clones keep the default.
const float_setting<coward_goal> coward_settings[] = {
    {"min_fear_cower", "MIN_FEAR_COWER", &coward_goal::min_fear_cower},
    {"min_fear_run", "MIN_FEAR_RUN", &coward_goal::min_fear_run},
};

const float_setting<threaten_goal> threaten_settings[] = {
    {"attack_time", "ATTACK_TIME", &threaten_goal::attack_time},
    {"attack_time_var", "ATTACK_TIME_VAR", &threaten_goal::attack_time_var},
    {"threaten_time", "THREATEN_TIME", &threaten_goal::threaten_time},
    {"threaten_time_var", "THREATEN_TIME_VAR", &threaten_goal::threaten_time_var},
};

}  // namespace

// --- COWARD -----------------------------------------------------------------------------------------

coward_goal::coward_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("COWARD"); }

void coward_goal::copy_settings(const coward_goal& from) {
  min_fear_cower = from.min_fear_cower;
  min_fear_run = from.min_fear_run;
}

ai_goal* coward_goal::clone(ai_component* new_owner) {
  auto* copy = new coward_goal(new_owner);
  copy->copy_settings(*this);
  // The modifier belongs to the base goal and copy_settings leaves it out, so it is carried over
  // separately.
  copy->priority_mod = priority_mod;
  return copy;
}

// The table gets the key first; the base reader sees just the keys the table does not hold.
void coward_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!read_setting(*this, coward_settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool coward_goal::set_num(const packed_name& name, float value) {
  return set_setting(*this, coward_settings, name, value) || ai_goal::set_num(name, value);
}

bool coward_goal::get_num(const packed_name& name, float& out) {
  return get_setting(*this, coward_settings, name, out) || ai_goal::get_num(name, out);
}

float coward_goal::fear() const { return owner->group_fear + owner->damage_fear; }

// Either threshold is enough, and a flight keeps the score up after the fear has faded. For
// example, fear 60 starts a run; if it drops to 20 on the way, the goal still scores until REACHED
// is set, so the AI does not stop halfway to cover.
float coward_goal::compute_priority(float) {
  const float f = fear();
  const bool fleeing = running && (owner->flags & REACHED) == 0;
  priority = f >= min_fear_cower || f >= min_fear_run || fleeing ? score_while_afraid : 0.0f;
  return priority;
}

void coward_goal::activate() {
  ai_component& ai = *owner;
  entity* e = get_entity();
  active = true;
  running = cowering = false;
  const float f = fear();
  vector3d destination;
  // The lower bound is inclusive and the upper one is not: with the defaults, fear 50 or 99 runs
  // and fear 100 cowers.
  if (e != nullptr && f >= min_fear_run && f < min_fear_cower) {
    // Away from whoever hit it, else from where the hit landed, else from where it stands.
    const damage_info& hit = ai.last_damage;
    // The damage record is used only while HIT_RECEIVED marks it as new; otherwise an old hit
    // would choose the direction of the flight. The source can still read null, and then the hit
    // position takes over.
    const bool fresh_hit = (ai.flags & HIT_RECEIVED) != 0;
    entity* source = fresh_hit ? hit.source.get() : nullptr;
    if (source != nullptr) running = ai.find_cover_point(source->get_abs_position(), destination);
    if (!running && fresh_hit) running = ai.find_cover_point(hit.hit_pos, destination);
    if (!running) running = ai.find_cover_point(e->get_abs_position(), destination);
  }
  if (running) {
    // The bit is cleared before the move is ordered, so that an immovable body does not hold back
    // the run.
    set_immovable(e, false);
    ai.goto_point(destination, 1.5f, true, true, false);
    if (ai.speech != nullptr) ai.speech->say_event(voice::RUN, 1.0f, 1.0f, -1.0f);
    return;
  }
  if (f >= min_fear_cower) {
    play(*this, "COWER", 0, 0x805);
    if (ai.speech != nullptr) ai.speech->say_event(voice::COWER, 1.0f, 1.0f, -1.0f);
    // Stays set for as long as the goal cowers; deactivate takes it off again.
    set_immovable(e, true);
    cowering = true;
  }
}

// Undoes both outcomes without asking which one was chosen. Resetting running also matters for
// scoring: left true, it would keep compute_priority at the afraid score until REACHED is set,
// even with no fear left.
void coward_goal::deactivate() {
  entity* e = get_entity();
  stop_slot0_unless_kept(e);
  set_immovable(e, false);
  running = cowering = false;
  active = false;
  release_all_actions();
}

// --- THREATEN ---------------------------------------------------------------------------------------

threaten_goal::threaten_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("THREATEN"); }

// The two timers are not copied, because activate draws them anew.
void threaten_goal::copy_settings(const threaten_goal& from) {
  attack_time = from.attack_time;
  attack_time_var = from.attack_time_var;
  threaten_time = from.threaten_time;
  threaten_time_var = from.threaten_time_var;
}

ai_goal* threaten_goal::clone(ai_component* new_owner) {
  auto* copy = new threaten_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void threaten_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!read_setting(*this, threaten_settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool threaten_goal::set_num(const packed_name& name, float value) {
  return set_setting(*this, threaten_settings, name, value) || ai_goal::set_num(name, value);
}

bool threaten_goal::get_num(const packed_name& name, float& out) {
  return get_setting(*this, threaten_settings, name, out) || ai_goal::get_num(name, out);
}

// A dead victim can still be reached through the handle, so the life test is needed as well.
// Scoring and think both ask here and so agree on when a victim is lost.
entity* threaten_goal::living_victim() const {
  entity* v = victim.get();
  return v != nullptr && v->is_alive() ? v : nullptr;
}

// Scoring has a side effect: it chooses the victim. A living victim is kept without a new search,
// even if someone else comes nearer, and a disabled AI drops its victim and scores 0.
float threaten_goal::compute_priority(float) {
  if (owner->disable_count > 0) {
    victim = nullptr;
  } else if (living_victim() == nullptr) {
    // The team search lists every AI of the mask, this one too: a thug of a neutral team is never
    // its own victim.
    const uint32_t own_team = owner->team;
    // A team of 0 shares no bit with the mask. The real team has to be put back straight after the
    // search, so no early return may come between the two assignments.
    owner->team = 0;
    ai_component* found = owner->find_team_ai(victim_teams, victim_search, victim_range);
    owner->team = own_team;
    victim = found != nullptr ? found->owner : nullptr;
  }
  // Asks again instead of trusting the search, which may have found nobody or someone already
  // dead.
  priority = living_victim() != nullptr ? 0.6f : 0.0f;
  return priority;
}

void threaten_goal::activate() {
  active = true;
  const packed_name combat_idle("COMBAT_IDLE");
  if (!owner->play_anim(combat_idle, 0, 0x805, nullptr, nullptr, nullptr, nullptr, false)) play(*this, "IDLE", 0, 0x805);
  // Both timers start with a full wait, so with the defaults the first punch is due after 3 to 5
  // seconds and the first threat after 1.5 to 4.5.
  attack_timer = random_time(attack_time, attack_time_var);
  threaten_timer = random_time(threaten_time, threaten_time_var);
}

float threaten_goal::think(float dt) {
  ai_component& ai = *owner;
  // A timer that has run out rests at 0, so the blow stays due until distance and running actions
  // allow it.
  attack_timer = std::max(0.0f, attack_timer - dt);
  threaten_timer = std::max(0.0f, threaten_timer - dt);
  entity* v = living_victim();
  entity* e = get_entity();
  if (v != nullptr && e != nullptr) {
    ai.look_at_entity(v, true);
    const vector3d at = v->get_abs_position();
    // Distances are compared squared: 4.0 means 2 units and 9.0 means 3. At 2.5 units (6.25) the
    // AI keeps walking and may threaten, but does not punch.
    const float d2 = (at - e->get_abs_position()).length2();
    if (d2 > 4.0f) {
      ai.goto_point(at, 1.5f, true, true, false);
    } else if (attack_timer <= 0.0f && actions.empty()) {
      ai.melee_partner = v;
      attack_timer = random_time(attack_time, attack_time_var);
      auto* punch = melee_strike_action::cache::acquire(this);
      // The strike's (animation, sound group, slot, damage kind, reach, time scale): the punch's
      // damage of 3 is the animation entry's, its kind a melee blow.
      punch->init(pooled_string("PUNCH"), pooled_string(), 7, DAMAGE_MELEE, 1.0f, 1.0f);
      start_action(punch);
    }
    // Tested after the punch on purpose: when both timers are due at close range, the punch starts
    // first and its action makes this test fail until it is over.
    if (d2 <= 9.0f && threaten_timer <= 0.0f && actions.empty()) {
      ai.melee_partner = v;
      threaten_timer = random_time(threaten_time, threaten_time_var);
      auto* threat = anim_action::cache::acquire(this);
      // The follow-up "THREATEN" is the action's sound group; then loop, reverse, option_200, tween.
      threat->init(pooled_string("THREATEN"), 7, pooled_string("THREATEN"), false, false, false, true, false, 1.0f);
      start_action(threat);
      // A victim without an AI is still threatened by the animation; only the message is skipped.
      if (ai_component* victim_ai = ai_component::ai_of_entity(v); victim_ai != nullptr) {
        radio_message m(&ai, threatened_message, 1.0f);
        ai.send_radio_message(victim_ai, m);
      }
    }
    // Turns only when the victim is more than about 30 degrees off (0.5236 radians), at up to 180
    // degrees a second. At a dt of 1/30 that is at most 6 degrees a frame. The clamp needs a dt
    // that is not negative.
    if (!ai.within_yaw_of_point(at, 0.5236f)) {
      const float turn = std::numbers::pi_v<float> * dt;
      ai.rotate_yaw(std::clamp(ai.yaw_to_point(at), -turn, turn), false);
    }
  } else {
    victim = nullptr;
    ai.stop_look_at();
  }
  return ai_goal::think(dt);
}

// Forgetting the victim makes the next scoring search afresh, so the goal may return with a
// different one.
void threaten_goal::deactivate() {
  stop_slot0_unless_kept(get_entity());
  victim = nullptr;
  owner->stop_look_at();
  active = false;
  release_all_actions();
}

}  // namespace zv
