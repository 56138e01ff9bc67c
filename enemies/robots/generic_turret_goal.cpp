/*
 * Opens a turret when its AI has a target, aims and fires on a reload timer, and closes it after a
 * spell without one. The open state is a flag on the owner, and opening marks the stretch before
 * the aim animation starts. close_timer grows while the goal is inactive and the turret open; at
 * wait_to_close_time the goal asks to run at closing_priority, and activate then shuts the turret.
 * Scripts are started as actions, and think waits on idle() before moving to the next step.
 */
#include "enemies/robots/generic_turret_goal.h"

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"

namespace zv {

using goal_bits::float_setting;

namespace {

// attack_span is missing here because it is stored as a cosine and needs converting both ways.
const float_setting<generic_turret_goal> settings[] = {
    {"wait_to_close_time", "WAIT_TO_CLOSE_TIME", &generic_turret_goal::wait_to_close_time},
    {"distance_to_threat", "DISTANCE_TO_THREAT", &generic_turret_goal::distance_to_threat},
    {"reload_time", "RELOAD_TIME", &generic_turret_goal::reload_time},
    {"reload_var", "RELOAD_VAR", &generic_turret_goal::reload_var},
    {"max_dist", "MAX_DIST", &generic_turret_goal::max_dist},
};

struct script_key {
  const char* key;
  const char* name;
  pooled_string generic_turret_goal::*field;
};
const script_key script_keys[] = {
    {"activate_script", "ACTIVATE_SCRIPT", &generic_turret_goal::activate_script},
    {"deactivate_script", "DEACTIVATE_SCRIPT", &generic_turret_goal::deactivate_script},
    {"fire_script", "FIRE_SCRIPT", &generic_turret_goal::fire_script},
};

// Packed once, in the order of the two tables above, so an index into settings or script_keys also
// fits the matching vector here.
struct packed_names {
  node_vector<packed_name> settings;
  node_vector<packed_name> scripts;
  packed_name attack_span{"ATTACK_SPAN"};
  packed_name aimer{"TURRET"};
};
const packed_names& names() {
  static const packed_names n = [] {
    packed_names p;
    for (const auto& s : settings) p.settings.emplace_back(s.name);
    for (const auto& s : script_keys) p.scripts.emplace_back(s.name);
    return p;
  }();
  return n;
}

// The arc cosine of a stored cosine, held to -1..1 first.
float span_of(float cosine) { return std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))); }

}  // namespace

// The default span is a quarter turn, whose cosine is about 0. Constructing the goal also changes
// its entity: one with physics gets the pinned_physics flags at once.
generic_turret_goal::generic_turret_goal(ai_component* owning_ai)
    : ai_goal(owning_ai), attack_span_cos(std::cos(1.5707964f)) {
  type_name = packed_name("GENERIC_TURRET");
  entity* e = get_entity();
  target_relation.self = e;
  if (e != nullptr && e->physical != nullptr) e->physical.base()->flags |= pinned_physics;
}

ai_goal* generic_turret_goal::clone(ai_component* new_owner) {
  auto* g = new generic_turret_goal(new_owner);
  g->wait_to_close_time = wait_to_close_time;
  g->distance_to_threat = distance_to_threat;
  g->reload_time = reload_time;
  g->reload_var = reload_var;
  g->attack_span_cos = attack_span_cos;
  g->max_dist = max_dist;
  g->activate_script = activate_script;
  g->deactivate_script = deactivate_script;
  g->fire_script = fire_script;
  return g;
}

void generic_turret_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (goal_bits::read_setting(*this, settings, file, key)) return;
  if (key == "attack_span") {
    float angle = 0.0f;
    file.read_float(angle);
    set_attack_span(angle);
    return;
  }
  for (size_t i = 0; i < std::size(script_keys); ++i) {
    if (key == script_keys[i].key) {
      pooled_string value;
      file.read_string(value);
      // Goes through the same setter as access by name, so both routes write the same field.
      set_script_name(names().scripts[i], value);
      return;
    }
  }
  ai_goal::handle_chunk(file, key);
}

// The angle is in radians. About 1.047 (60 degrees) stores 0.5, so a shot needs an alignment of
// 0.5 or more; a smaller angle stores a larger cosine and is stricter.
void generic_turret_goal::set_attack_span(float angle) { attack_span_cos = std::cos(angle); }

bool generic_turret_goal::set_script_name(const packed_name& name, const pooled_string& value) {
  for (size_t i = 0; i < std::size(script_keys); ++i) {
    if (names().scripts[i] == name) {
      this->*script_keys[i].field = value;
      return true;
    }
  }
  return false;
}

bool generic_turret_goal::get_script_name(const packed_name& name, pooled_string& out) {
  for (size_t i = 0; i < std::size(script_keys); ++i) {
    if (names().scripts[i] == name) {
      out = this->*script_keys[i].field;
      return true;
    }
  }
  return false;
}

bool generic_turret_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < std::size(settings); ++i) {
    if (names().settings[i] == name) {
      this->*settings[i].field = value;
      return true;
    }
  }
  if (name == names().attack_span) {
    set_attack_span(value);
    return true;
  }
  return ai_goal::set_num(name, value);
}

bool generic_turret_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < std::size(settings); ++i) {
    if (names().settings[i] == name) {
      out = this->*settings[i].field;
      return true;
    }
  }
  if (name == names().attack_span) {
    // The angle is rebuilt from the cosine, so it comes back within 0 to pi: a span set as -1
    // reads as 1.
    out = span_of(attack_span_cos);
    return true;
  }
  return ai_goal::get_num(name, out);
}

bool generic_turret_goal::is_open() const { return (owner->flags & OPEN) != 0; }

void generic_turret_goal::set_open(bool on) { owner->set_flags(OPEN, on); }

aimer* generic_turret_goal::turret_aimer() const { return owner->find_aimer(names().aimer); }

void generic_turret_goal::disable_aimer() {
  if (aimer* a = turret_aimer()) a->set_enabled(false);
}

// An empty name means no script, and nothing is started. The argument list is appended to the
// name, so "open" with "(entity)" gives "open(entity)"; args must agree with whether second is
// passed.
void generic_turret_goal::call(const pooled_string& name, const char* args, entity* second) {
  if (name.empty()) return;
  pooled_string signature = name;
  signature += args;
  script_call_action* c = script_call_action::cache::acquire(this);
  if (second != nullptr) {
    c->init(signature, get_entity(), second);
  } else {
    c->init(signature, get_entity());
  }
  start_action(c);
}

void generic_turret_goal::update_timers(float dt) {
  // An active goal adds nothing, so only time spent open and not running counts towards closing.
  if (!active && is_open()) close_timer += dt;
}

float generic_turret_goal::compute_priority(float dt) {
  generic_turret_goal::update_timers(dt);
  entity* e = get_entity();
  if (e != nullptr && !e->is_alive()) {
    // Its closing would take over from DEATH, and DEATH's start would come again after it.
    priority = 0.0f;
  } else if (owner->get_target() != nullptr) {
    priority = 1.0f;
  } else {
    // Without a target the goal bids only to close the turret, once the wait is over.
    priority = close_timer >= wait_to_close_time ? closing_priority : 0.0f;
  }
  return priority;
}

void generic_turret_goal::activate() {
  ai_goal::activate();
  // The first shot after activation waits for no reload.
  reload_timer = 0.0f;
  if (owner->get_target() != nullptr) {
    close_timer = 0.0f;
    // A turret still open from an earlier run does not repeat its activate script. opening is set
    // below either way, because deactivate switched the aimer off and think must start it again.
    if (!is_open()) {
      set_open(true);
      call(activate_script, "(entity)", nullptr);
    }
    opening = true;
  } else {
    // close_timer is left as it is, so think takes its closing branch while the deactivate script
    // runs.
    set_open(false);
    if (entity* e = get_entity()) e->kill_anim(aim_slot);
    call(deactivate_script, "(entity)", nullptr);
  }
}

void generic_turret_goal::deactivate() {
  // The next wait to close starts from zero.
  close_timer = 0.0f;
  disable_aimer();
  ai_goal::deactivate();
}

float generic_turret_goal::think(float dt) {
  entity* target = owner->get_target();
  target_relation.self = get_entity();
  target_relation.set_other(target);
  if (close_timer >= wait_to_close_time) {
    disable_aimer();
    // Once closing has finished, clearing the timer brings the priority back to 0 if there is
    // still no target.
    if (idle()) close_timer = 0.0f;
  } else if (!is_open()) {
    // A target gained during closing gets the turret opened again here, since activate does not
    // run a second time for a goal that is already active.
    if (idle()) {
      disable_aimer();
      set_open(true);
      call(activate_script, "(entity)", nullptr);
      opening = true;
      close_timer = 0.0f;
    }
  } else {
    // Holds the aim animation and the aimer back until the goal is idle; clearing opening makes
    // this happen once per opening.
    if (idle() && opening) {
      goal_bits::play(*this, "TURRET_AIM", aim_slot, aim_play_flags);
      if (aimer* a = turret_aimer()) a->set_enabled(true);
      opening = false;
    }
    if (!opening) {
      aimer* a = turret_aimer();
      // Refreshed even while an action is running, so the aim keeps following the target between
      // shots.
      if (a != nullptr && target != nullptr) a->set_aim_point(target->get_abs_position());
      if (idle()) {
        // The reload counts down only while the goal is idle, so time spent in an action does not
        // shorten it.
        reload_timer = std::fmax(0.0f, reload_timer - dt);
        // A negative max_dist means no limit, a positive one is inclusive, and exactly 0 keeps
        // every target out of range.
        const bool in_range = max_dist < 0.0f || (max_dist > 0.0f && target_relation.dist() <= max_dist);
        if (reload_timer <= 0.0f && target != nullptr && target_relation.line_of_sight(false, entity_relation::sight_blockers) &&
            in_range) {
          // Redrawn before the alignment test, so a turret not yet lined up waits another reload
          // before trying again. With a reload_time of 2 and a reload_var of 0.5, a draw of 0.5
          // gives 2.25.
          reload_timer = reload_time + zv_rand_signed() * reload_var;
          if (!fire_script.empty() && a != nullptr && a->aim_alignment >= attack_span_cos) {
            call(fire_script, "(entity,entity)", target);
          }
        }
      }
    }
  }
  return ai_goal::think(dt);
}

}  // namespace zv
