/*
 * Drives two alert behaviours by reading the AI component's flags and giving it places to go and
 * look at. The investigating goal fixes one point when it is activated, walks there, may search,
 * and then sets INVESTIGATED. That flag, a fresh stimulus or a target lets the alarm goal score,
 * and its instances compete for two shared claims. For both goals activate has to come before
 * think, because it sets the point or the switch that think works towards.
 */
#include "ai/goals/alert_goals.h"

#include <limits>

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/goals/search_action.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/kinds/switch_obj.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

using namespace goal_bits;

namespace {

constexpr uint32_t stimuli = ai_component::THREAT_ACQUIRED | ai_component::THREAT_LOST;
constexpr uint32_t investigating = 0x800;  // flags2: on the way to a disturbance
constexpr float target_sight_range = 10000.0f;

}  // namespace

// --- INVESTIGATE ------------------------------------------------------------------------------------

investigate_goal::investigate_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("INVESTIGATE");
}

ai_goal* investigate_goal::clone(ai_component* new_owner) {
  auto* copy = new investigate_goal(new_owner);
  copy->priority_mod = priority_mod;
  return copy;
}

int32_t investigate_goal::waking_call() const {
  const radio_receiver* r = owner->receiver;
  if (r == nullptr || !r->enabled || !r->held.pending) return 0;
  const radio_message& m = r->held;
  if (m.type == 12) return 12;
  const uint32_t team_id = owner->team & 0xffu;
  // The team id is the low byte and 0 means no team, so two AIs with id 0 do not answer each
  // other's calls.
  if ((m.type == 1 || m.type == 4) && team_id != 0 && m.sender != nullptr && (m.sender->team & 0xffu) == team_id) {
    return m.type;
  }
  return 0;
}

float investigate_goal::compute_priority(float) {
  const uint32_t woken = HOLDS_NOISE | stimuli | ai_component::THREAT_CHANGED;
  if (owner->disable_count > 0) {
    priority = 0.0f;
  } else if (!done || (owner->flags & woken) != 0 || waking_call() != 0) {
    // done stays false for the whole trip, so the goal keeps its score after the flags that woke
    // it are cleared.
    priority = score_while_curious;
  } else {
    priority = 0.0f;
  }
  return priority;
}

void investigate_goal::settle_point() {
  level_world* w = level_world::instance;
  entity* e = get_entity();
  if (w == nullptr || e == nullptr) return;
  vector3d hit, normal;
  const int kind = owner->get_locomotion_kind();
  if (kind == locomotion::WALK) {
    // Searches 50 units down and puts the point one normal off the surface it hits. With no floor
    // in that range the point stays as it was.
    if (w->world_segment_query(point, point - vector3d(0.0f, 50.0f, 0.0f), e->get_primary_region(), 0x2003, hit, normal,
                               nullptr, nullptr)) {
      point = hit + normal;
    }
  } else if (kind == locomotion::HELICOPTER) {
    // Aims 5 units up, or 2.5 normals off whatever is in the way. Under a ceiling 4 units above,
    // with a unit normal facing down, the point ends 4 - 2.5 = 1.5 units up.
    if (w->world_segment_query(point, point + vector3d(0.0f, 5.0f, 0.0f), e->get_primary_region(), 0x2003, hit, normal,
                               nullptr, nullptr)) {
      point = hit + normal * 2.5f;
    } else {
      point = point + vector3d(0.0f, 5.0f, 0.0f);
    }
  }
}

void investigate_goal::activate() {
  ai_component& ai = *owner;
  active = true;
  done = false;
  searching = false;
  fresh = true;
  reason = NO_REASON;
  // The first source that applies wins: a radio call, then the remembered position, then a noise,
  // then the target.
  if (const int32_t call = waking_call(); call != 0) {
    const radio_message& m = ai.receiver->held;
    point = m.position_a;
    // Only a type 1 call whose subject is its own sender skips the search; types 4 and 12 ask for
    // one in any case.
    search_on_arrival = call != 1 || m.subject.get() != m.sender_entity();
    reason = call == 12 ? SCRIPT_CALL : call == 4 ? TEAM_REPORT : TEAM_CALL;
  } else if ((ai.flags & ai_component::THREAT_LOST) != 0) {
    point = ai.last_target_pos;
    search_on_arrival = true;
    reason = REMEMBERED;
  } else if ((ai.flags & HOLDS_NOISE) != 0) {
    // The noise is used up here. Left set, the flag would make think restart the goal once fresh
    // is false.
    ai.flags &= ~HOLDS_NOISE;
    const uint8_t kind = ai.own_cue.flags;
    if (ai.speech != nullptr) {
      if ((kind & 0x10) != 0) ai.speech->say_event(voice::NEW_CUE_VIS, 1.0f, 1.0f, -1.0f);
      if ((kind & 0x20) != 0) ai.speech->say_event(voice::NEW_CUE_AUD, 1.0f, 1.0f, -1.0f);
    }
    point = ai.own_cue.position;
    search_on_arrival = (kind & 0x4) != 0;
    reason = NOISE;
  } else if (entity* target = ai.get_target(); target != nullptr) {
    point = target->get_abs_position();
    search_on_arrival = true;
    reason = TARGET;
  } else {
    done = true;
  }
  settle_point();
  ai.goto_point(point, goto_radius, true, true, false);
  ai.look_at_point(point, false);
  ai.flags2 |= investigating;
}

float investigate_goal::think(float dt) {
  ai_component& ai = *owner;
  // A new stimulus on the way restarts the goal with a new point. fresh skips this on the first
  // think after activation, when the flag that woke the goal may still be set. A type 1 call does
  // not restart it.
  if (!fresh && ((ai.flags & (HOLDS_NOISE | stimuli)) != 0 || waking_call() == 12 || waking_call() == 4)) {
    deactivate();
    activate();
  }
  fresh = false;
  if ((ai.flags & REACHED) != 0) {
    ai.stop_look_at();
    if (reason == TARGET && ai.eye != nullptr && ai.get_target() != nullptr &&
        ai.eye->can_sense_entity(ai.get_target(), target_sight_range)) {
      search_on_arrival = false;
    }
    if (search_on_arrival) {
      search_on_arrival = false;
      auto* search = search_action::cache::acquire(this);
      search->set_duration(6.0f + 2.0f * zv_rand_signed());
      start_action(search);
      searching = true;
    }
    // A running search keeps the list filled, so done waits until the base think has unlisted it.
    // Without a search the goal is done in this same call.
    if (actions.empty()) {
      ai.flags |= INVESTIGATED;
      done = true;
    }
  }
  return ai_goal::think(dt);
}

void investigate_goal::deactivate() {
  ai_component& ai = *owner;
  done = true;
  fresh = false;
  ai.stop_look_at();
  // An order to go where the AI already stands takes the place of the walk to the disturbance.
  if (entity* e = get_entity(); e != nullptr) ai.goto_point(e->get_abs_position(), 3.0f, true, true, false);
  ai.flags2 &= ~investigating;
  active = false;
  release_all_actions();
}

// --- ALARM_PUSHER -----------------------------------------------------------------------------------

alarm_pusher_goal::alarm_pusher_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("ALARM_PUSHER");
  // Clones are built through here too, so the destructor can tell when the last goal goes.
  ++living;
}

alarm_pusher_goal::~alarm_pusher_goal() {
  give_up_claim();
  if (--living == 0) {
    claims[0] = claims[1] = nullptr;
    delete switch_list;
    switch_list = nullptr;
  }
}

ai_goal* alarm_pusher_goal::clone(ai_component* new_owner) {
  auto* copy = new alarm_pusher_goal(new_owner);
  copy->alarm_switch = alarm_switch;
  copy->choose_nearest = choose_nearest;
  copy->priority_mod = priority_mod;
  return copy;
}

void alarm_pusher_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key != "switch") {
    ai_goal::handle_chunk(file, key);
    return;
  }
  pooled_string name;
  file.read_string(name);
  name.to_upper();
  entity* found =
      world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->find_entity(name) : nullptr;
  if (found == nullptr || !found->is_a_switch()) fatal_errorf("'%s' is not a valid switch object", name.c_str());
  alarm_switch = found;
  // Keeps the named switch from being swapped for a nearer one; find_switch replaces it only once
  // its handle reads null.
  choose_nearest = false;
}

switch_obj* alarm_pusher_goal::get_switch() const { return static_cast<switch_obj*>(alarm_switch.get()); }

bool alarm_pusher_goal::switch_is_off() const {
  const switch_obj* s = get_switch();
  return s != nullptr && s->state == 0;
}

bool alarm_pusher_goal::find_switch() {
  // Built once from the entities present at that moment, so a switch that joins the world later is
  // not listed.
  if (switch_list == nullptr) {
    switch_list = new node_vector<entity_handle>();
    if (world_dynamics_system* w = world_dynamics_system::instance; w != nullptr) {
      for (entity* e : w->entities) {
        if (e != nullptr && e->is_a_switch() && static_cast<switch_obj*>(e)->alarm) switch_list->emplace_back(e);
      }
    }
  }
  if (get_switch() == nullptr || choose_nearest) {
    float best = std::numeric_limits<float>::max();
    for (const entity_handle& h : *switch_list) {
      entity* s = h.get();
      if (s == nullptr || static_cast<switch_obj*>(s)->state != 0) continue;
      const float length = owner->path_length(s->get_abs_position());
      if (length < best) {
        best = length;
        alarm_switch = s;
      }
    }
  }
  // True means that a switch is set, not that it is off. When no listed switch is off,
  // alarm_switch keeps its old value, so callers test switch_is_off as well.
  return get_switch() != nullptr;
}

float alarm_pusher_goal::compute_priority(float) {
  ai_component& ai = *owner;
  entity* e = get_entity();
  priority = 0.0f;
  bool wanted = ai.disable_count <= 0 && priority_mod > 0.0f && e != nullptr && e->is_alive();
  if (wanted && !pushing) {
    if ((ai.flags & (INVESTIGATED | stimuli)) != 0) {
      wanted = true;
    } else if (ai.get_target() != nullptr) {
      wanted = (get_switch() != nullptr || find_switch()) && switch_is_off();
    } else {
      wanted = false;
    }
  }
  if (wanted) {
    // A slot counts as taken only when another goal holds it, so a holder is not shut out by its
    // own claim.
    const bool first_taken = claims[0] != nullptr && claims[0] != this;
    const bool second_taken = claims[1] != nullptr && claims[1] != this;
    if (!(first_taken && second_taken)) {
      const bool worth = pushing || ((get_switch() != nullptr || find_switch()) && switch_is_off());
      if (worth) priority = first_taken ? second_claim_score : first_claim_score;
    }
  }
  if (priority <= 0.0f) {
    pushing = false;
    // Forgetting the choice makes the next alert pick the nearest switch from where the AI is
    // then.
    if (choose_nearest) alarm_switch.reset();
  }
  return priority;
}

void alarm_pusher_goal::take_claim() {
  if (claims[0] == this || claims[1] == this) return;
  if (claims[0] == nullptr) {
    claims[0] = this;
  } else if (claims[1] == nullptr) {
    claims[1] = this;
  }
}

void alarm_pusher_goal::give_up_claim() {
  if (claims[0] == this) {
    // The second holder moves up, so the next time it scores it gets 1.7 instead of 0.16.
    claims[0] = claims[1];
    claims[1] = nullptr;
  } else if (claims[1] == this) {
    claims[1] = nullptr;
  }
}

void alarm_pusher_goal::activate() {
  ai_component& ai = *owner;
  active = true;
  pushing = true;
  // With a free choice the search runs again, measured from where the AI stands now.
  const bool found = choose_nearest ? find_switch() : get_switch() != nullptr;
  take_claim();
  if (found && switch_is_off()) {
    const vector3d at = get_switch()->get_abs_position();
    ai.goto_point(at, goto_radius, true, true, false);
    ai.look_at_point(at, true);
  } else {
    ai.stop_moving(true);
    pushing = false;
  }
}

float alarm_pusher_goal::think(float dt) {
  ai_component& ai = *owner;
  switch_obj* s = get_switch();
  entity* e = get_entity();
  if (pushing && (s == nullptr || s->state != 0)) {
    // Gone, or thrown by someone else meanwhile.
    ai.stop_moving(true);
    pushing = false;
  } else if (pushing && (ai.flags & REACHED) != 0 && e != nullptr) {
    // Arrival alone is not enough to throw the switch. From more than 2.5 units away the goal
    // restarts itself, giving up its claim and taking one again, and walks once more.
    if ((s->get_abs_position() - e->get_abs_position()).length() <= throw_reach) {
      s->toggle(e);
      pushing = false;
    } else {
      deactivate();
      activate();
    }
  }
  return ai_goal::think(dt);
}

void alarm_pusher_goal::deactivate() {
  ai_component& ai = *owner;
  active = false;
  release_all_actions();
  // A switch that has been thrown is forgotten, while one that is still off is kept for the next
  // activation.
  if (choose_nearest && get_switch() != nullptr && !switch_is_off()) alarm_switch.reset();
  give_up_claim();
  ai.stop_moving(false);
  ai.stop_look_at();
}

}  // namespace zv
