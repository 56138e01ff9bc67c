/*
 * Holds a victim in webbing that builds up through add_web, either as web_amount measured against
 * trap_time or, with does_damage, as lost hit points. Web that arrives raises the goal's priority;
 * once active, think lets the web decay and starts the breakout, and deactivate clears the state.
 * webbed_this_frame ties these together: add_web sets it, compute_priority and think read it, and
 * think clears it, so web has to keep coming. The engaged flag holds the priority up until the
 * breakout animation is over.
 */
#include "hero/goal/web_trap_goal.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/zelvan_ai_goal.h"

namespace zv {

namespace {

// Built on first use, so it doesn't depend on the order of static initialisation. The constructor
// and of() share it, which lets find_goal match the type.
const packed_name& trap_type() {
  static const packed_name t("web_trap");
  return t;
}

// The member named name of a conglomerate victim; the victim itself otherwise.
entity* attach_point_of(entity* victim, pooled_string& name) {
  if (victim == nullptr || name.empty()) return victim;
  auto* c = dynamic_cast<conglomerate*>(victim);
  if (c == nullptr) return victim;
  if (entity* m = c->get_member(name)) return m;
  // The caller's attach_node is passed by reference, so a member that isn't found is forgotten and
  // later calls return the victim without searching.
  name = pooled_string();
  return victim;
}

}  // namespace

web_trap_goal::web_trap_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = trap_type(); }

ai_goal* make_web_trap_goal(ai_component* owner) { return new web_trap_goal(owner); }

web_trap_goal* web_trap_goal::of(entity* victim) {
  ai_component* ai = victim != nullptr ? ai_component::ai_of_entity(victim) : nullptr;
  return ai != nullptr ? dynamic_cast<web_trap_goal*>(ai->find_goal(trap_type())) : nullptr;
}

// Copies settings only. Web, carried damage, the webber and the progress flags belong to one
// victim and aren't taken over.
ai_goal* web_trap_goal::clone(ai_component* new_owner) {
  auto* g = new web_trap_goal(new_owner);
  g->trap_time = trap_time;
  g->decay_factor = decay_factor;
  g->fatal = fatal;
  g->min_hp_percent = min_hp_percent;
  g->hp_based = hp_based;
  g->attach_node = attach_node;
  g->web_script = web_script;
  g->breakout_script = breakout_script;
  g->does_damage = does_damage;
  g->priority_mod = priority_mod;
  return g;
}

// trap_time is a divisor in get_num and add_web, so zero, negative, infinite and NaN values are
// refused and the old value stays.
void web_trap_goal::take_trap_time(float value, const char* where) {
  if (value > 0.0f && std::isfinite(value)) {
    trap_time = value;
    return;
  }
  entity* e = get_entity();
  warningf("Bad trap_time %g in %s for entity %s: kept %g", static_cast<double>(value), where,
           e != nullptr ? e->id.get_name().c_str() : "", static_cast<double>(trap_time));
}

void web_trap_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "trap_time") {
    // Starting from 0 means a read that leaves v untouched is refused by take_trap_time as well.
    float v = 0.0f;
    file.read_float(v);
    take_trap_time(v, file.get_name().c_str());
  } else if (key == "decay_factor") {
    file.read_float(decay_factor);
  } else if (key == "fatal") {
    fatal = true;
  } else if (key == "non_fatal") {
    fatal = false;
  } else if (key == "hp_based") {
    hp_based = true;
  } else if (key == "non_hp_based") {
    hp_based = false;
  } else if (key == "min_hp_percent") {
    file.read_float(min_hp_percent);
  } else if (key == "attach_node") {
    file.read_string(attach_node);
  } else if (key == "web_script") {
    file.read_string(web_script);
  } else if (key == "breakout_script") {
    file.read_string(breakout_script);
  } else if (key == "does_damage") {
    does_damage = true;
  } else if (key == "non_damage") {
    does_damage = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

bool web_trap_goal::set_num(const packed_name& name, float value) {
  static const packed_name trap("TRAP_TIME"), decay("DECAY_FACTOR"), min_hp("MIN_HP_PERCENT"), fat("FATAL"),
      hp("HP_BASED"), dmg("DOES_DAMAGE");
  // Switches ignore the fraction: 0.9 truncates to 0 and is off, while 1 and -1 are on.
  const bool on = std::trunc(value) != 0.0f;
  if (name == trap) {
    take_trap_time(value, "TRAP_TIME");
  } else if (name == decay) {
    decay_factor = value;
  } else if (name == min_hp) {
    min_hp_percent = value;
  } else if (name == fat) {
    fatal = on;
  } else if (name == hp) {
    hp_based = on;
  } else if (name == dmg) {
    does_damage = on;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool web_trap_goal::get_num(const packed_name& name, float& out) {
  static const packed_name percent("TRAP_PERCENT"), trap("TRAP_TIME"), decay("DECAY_FACTOR"), fat("FATAL"),
      hp("HP_BASED"), webbed("BEING_WEBBED"), dmg("DOES_DAMAGE"), min_hp("MIN_HP_PERCENT");
  if (name == percent) {
    // A fraction rather than a percentage: 1 of web against a trap_time of 4 gives 0.25.
    out = web_amount / trap_time;
  } else if (name == trap) {
    out = trap_time;
  } else if (name == decay) {
    out = decay_factor;
  } else if (name == fat) {
    out = fatal ? 1.0f : 0.0f;
  } else if (name == hp) {
    out = hp_based ? 1.0f : 0.0f;
  } else if (name == webbed) {
    out = being_webbed ? 1.0f : 0.0f;
  } else if (name == dmg) {
    out = does_damage ? 1.0f : 0.0f;
  } else if (name == min_hp) {
    out = min_hp_percent;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

float web_trap_goal::compute_priority(float) {
  // Web added before activation isn't kept; it only raises the priority through webbed_this_frame,
  // and activate then sets its own starting amount.
  if (!active) web_amount = 0.0f;
  priority = webbed_this_frame || engaged ? trap_priority : 0.0f;
  return priority;
}

void web_trap_goal::play(const char* name, uint32_t flags) {
  ai_component* ai = owner;
  if (ai == nullptr) return;
  pooled_string set((ai->flags & ai_component::CROUCHED) != 0 ? "CROUCH_" : "");
  set += name;
  ai->play_anim(packed_name(set.c_str()), channel, flags, nullptr, nullptr, nullptr, nullptr, true);
}

// Scripts are configured by bare name and looked up by signature, so a name such as "caught"
// becomes "caught(entity)" and receives the victim.
void web_trap_goal::run_script(const pooled_string& name) {
  if (name.empty()) return;
  pooled_string signature = name;
  signature += "(entity)";
  call_level_hook(signature.c_str(), {get_entity()});
}

void web_trap_goal::activate() {
  ai_goal::activate();
  owner->flags &= ~lying_bits;
  being_webbed = engaged = true;
  full = broken = false;
  entity* e = get_entity();
  if (e != nullptr) e->raise_signal(entity::BEING_WEBBED);
  play("WEB_TRAP", 0xa05);
  owner->stop_moving(false);
  // think decays only above 0 and breaks out only below 0, so a start at exactly 0 would hold the
  // victim until more web came. One percent avoids that: 0.05 for a trap_time of 5.
  web_amount = trap_time * 0.01f;
  run_script(web_script);
}

// Returns true while the victim can take more web, and false when it is dead, hidden, breaking out
// or full. The webber is recorded before the broken test, so refused web still updates it.
bool web_trap_goal::add_web(float amount, entity* from) {
  entity* e = get_entity();
  if (e == nullptr || !e->is_alive() || !e->is_visible()) return false;
  if (from != nullptr) {
    owner->flags2 |= webber_bit;
    web_source = from->get_abs_position();
    webber = entity_handle(from);
  }
  owner->flags2 |= webbed_bit;
  if (broken) return false;
  if (does_damage) {
    const float max_hp = static_cast<float>(e->damage != nullptr ? e->damage->hit_points.max : 0);
    // Web worth trap_time costs the full hit points. Damage is applied in whole points, so the
    // fraction is carried: 100 points, a trap_time of 4 and 0.1 of web give 2.5, of which 2 is
    // applied and 0.5 waits.
    damage_carry += max_hp / trap_time * amount;
    if (damage_carry >= 1.0f) {
      const float whole = std::floor(damage_carry);
      damage_carry -= whole;
      if (damage_interface* d = e->damage.get()) {
        d->apply_damage(from, static_cast<int>(whole), DAMAGE_PLAIN, e->get_abs_position(), vector3d(0.0f, 1.0f, 0.0f),
                        0, packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
      }
    }
    webbed_this_frame = true;
    return e->is_alive();
  }
  web_amount += amount;
  if (web_amount < trap_time) {
    webbed_this_frame = true;
    return true;
  }
  // A full trap doesn't count as webbed this frame, so think can start the decay even if web keeps
  // coming. The full flag stops the animation restarting with each further call.
  being_webbed = webbed_this_frame = false;
  web_amount = trap_time;
  if (!full) {
    full = true;
    play("WEB_TRAP_FULL", 0xa05);
  }
  if (fatal) {
    // At exactly 0 think neither decays nor breaks out, so a killed victim doesn't play the
    // breakout.
    if (decay_factor > 0.0f) web_amount = 0.0f;
    if (e->damage != nullptr) {
      e->damage->hit_points.set(0);
      e->raise_signal(entity::DESTROYED);
    }
  }
  return false;
}

// The modifier comes from the webber's goal, not the victim's; without such a goal decay runs at
// normal speed.
float web_trap_goal::breakout_speed_mod() const {
  const zelvan_ai_goal* g = zelvan_ai_goal::of(webber.get());
  return g != nullptr ? g->tie_breakout_speed_mod : 1.0f;
}

void web_trap_goal::break_out() {
  // Back to 0 so that think's test for less than 0 doesn't fire again on the next frame.
  web_amount = 0.0f;
  broken = true;
  play("WEB_TRAP_BREAK", 0xa01);
  run_script(breakout_script);
}

float web_trap_goal::think(float dt) {
  ai_component& ai = *owner;
  entity* e = get_entity();
  if (does_damage) {
    // In the damage variant a single frame without web is enough to break out.
    if (!webbed_this_frame && !broken) {
      being_webbed = false;
      break_out();
    }
  } else {
    const bool pending = (ai.flags & ai_interface::HIT_RECEIVED) != 0;
    if ((!webbed_this_frame || pending) && web_amount > 0.0f && decay_factor > 0.0f) {
      being_webbed = false;
      if (pending) {
        // A hit replaces this frame's decay and counts even while web arrives. 30 damage with a
        // trap_time of 5 removes 30 * 0.01 * 5 = 1.5, so 100 damage undoes a full trap.
        web_amount -= static_cast<float>(ai.last_damage.damage) * 0.01f * trap_time;
      } else {
        web_amount -= decay_factor * dt * breakout_speed_mod();
      }
    }
    if (web_amount < 0.0f) break_out();
  }
  if (broken && (e == nullptr || e->anim_finished(channel))) engaged = false;
  webbed_this_frame = false;
  ai.flags2 |= thinking_bit;
  return ai_goal::think(dt);
}

void web_trap_goal::deactivate() {
  ai_goal::deactivate();
  webbed_this_frame = being_webbed = false;
  web_amount = 0.0f;
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(channel);
  // break_out has already run this script when broken is set, so it runs here only if the goal
  // ended some other way.
  if (!broken) run_script(breakout_script);
  if (does_damage && damage_carry > 0.0f) {
    // add_web leaves less than 1 in the carry, so any remainder costs one point: 0.2 rounds to 0
    // and is raised to 1.
    float w = std::floor(damage_carry + 0.5f);
    if (w < 1.0f) w = 1.0f;
    if (damage_interface* d = e != nullptr ? e->damage.get() : nullptr) {
      d->apply_damage(e, static_cast<int>(w), DAMAGE_PLAIN, e->get_abs_position(), vector3d(0.0f, 1.0f, 0.0f), 0,
                      packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    }
    damage_carry = 0.0f;
  }
  // Reset last, because broken is still needed above to decide on the script.
  engaged = full = broken = false;
}

entity* web_trap_goal::get_attach_point() { return attach_point_of(get_entity(), attach_node); }

}  // namespace zv
