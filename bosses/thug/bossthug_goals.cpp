/*
 * Layers a small state machine over the commando's fighting, and adds a second goal that tries out
 * the pistol shot on a timer. The damage callback and the grenade scan do not act themselves: they
 * leave damage_taken and dodge_requested behind, which compute_priority turns into urgency and
 * think into a dodge or a spell of hiding. think settles the state for the frame before it hands
 * over to the commando's think, and fight picks its attack by that state. An empty action list is
 * the common signal that a move is over and the next may be chosen.
 */
#include "bosses/thug/bossthug_goals.h"

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "bosses/thug/bossthug_actions.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "script/script_calls.h"

namespace zv {

namespace {

constexpr uint32_t reaction_bits = ai_component::START_BIT | ai_component::EXPLOSION_REACTS;
constexpr uint32_t F2_HELD_DOWN = 0x80;
constexpr uint32_t F2_REACTS_ALWAYS = 0x20;
constexpr uint32_t message_colour = 0xffffffffu;

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

void post(const char* text, float seconds) {
  if (auto f = get_frontend_services().post_message) f(text, seconds, message_colour);
}

const pooled_string& pistol_id() {
  static const pooled_string id(bossthug_pistol_id);
  return id;
}

// --- The six keys and named values ---------------------------------------------------------------------

struct thug_setting {
  const char* key;
  const char* name;
  float bossthug_combat_goal::*field;
};

// The one list of tunable values: reading from file, cloning, set_num and get_num walk it, so a
// row's key, name and field must belong together.
const thug_setting settings[] = {
    {"melee_threshhold", "MELEE_THRESHHOLD", &bossthug_combat_goal::melee_threshhold},
    {"hide_time", "HIDE_TIME", &bossthug_combat_goal::hide_time},
    {"hide_time_var", "HIDE_TIME_VAR", &bossthug_combat_goal::hide_time_var},
    {"berserk_chance", "BERSERK_CHANCE", &bossthug_combat_goal::berserk_chance},
    {"explosive_dodge_chance", "EXPLOSIVE_DODGE_CHANCE", &bossthug_combat_goal::explosive_dodge_chance},
    {"melee_dodge_chance", "MELEE_DODGE_CHANCE", &bossthug_combat_goal::melee_dodge_chance},
};

// The named values, packed on first use.
const packed_name& setting_name(size_t i) {
  // Written out by hand, one entry for each row of settings. set_num and get_num index it by the
  // row count of settings, so a new row needs a new entry here or they would read past the end.
  static const packed_name names[] = {packed_name(settings[0].name), packed_name(settings[1].name),
                                      packed_name(settings[2].name), packed_name(settings[3].name),
                                      packed_name(settings[4].name), packed_name(settings[5].name)};
  return names[i];
}

// A null target or an AI without an eye counts as unseen, so callers may pass the target
// unchecked.
bool sees(ai_component& ai, entity* target) {
  return target != nullptr && ai.eye != nullptr && ai.eye->can_sense_entity(target, 0.0f);
}

}  // namespace

// --- bossthug_combat_goal --------------------------------------------------------------------------------

bossthug_combat_goal::bossthug_combat_goal(ai_component* owning_ai) : commando_goal(owning_ai) {
  type_name = packed_name("BOSSTHUG_COMBAT");
  gun_pref = 1.0f;
  melee_pref = grenade_pref = rocket_pref = 0.0f;
  redraw_taunt_timer();
  entity* e = get_entity();
  relation.self = e;
  damage_callback.attach(e, &bossthug_combat_goal::on_damaged, this);
}

bossthug_combat_goal::~bossthug_combat_goal() = default;

void bossthug_combat_goal::redraw_taunt_timer() { taunt_timer = taunt_interval + 2.0f * zv_rand_signed(); }

ai_goal* bossthug_combat_goal::clone(ai_component* new_owner) {
  auto* c = new bossthug_combat_goal(new_owner);
  // Carries over the tunable values of the table; damage_taken, the timers and the state are not
  // among them, and the constructor has drawn the clone its own taunt timer.
  c->copy_settings(*this);
  return c;
}

void bossthug_combat_goal::copy_settings(const bossthug_combat_goal& from) {
  for (const thug_setting& s : settings) this->*s.field = from.*s.field;
}

void bossthug_combat_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  for (const thug_setting& s : settings) {
    if (key == s.key) {
      file.read_float(this->*s.field);
      return;
    }
  }
  commando_goal::handle_chunk(file, key);
}

bool bossthug_combat_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < sizeof(settings) / sizeof(settings[0]); ++i) {
    if (setting_name(i) == name) {
      this->*settings[i].field = value;
      return true;
    }
  }
  return commando_goal::set_num(name, value);
}

bool bossthug_combat_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < sizeof(settings) / sizeof(settings[0]); ++i) {
    if (setting_name(i) == name) {
      out = this->*settings[i].field;
      return true;
    }
  }
  return commando_goal::get_num(name, out);
}

void bossthug_combat_goal::update_timers(float dt) {
  count_down(taunt_timer, dt);
  commando_goal::update_timers(dt);
}

float bossthug_combat_goal::compute_priority(float dt) {
  // The timers are aged here, before the test for a target, so they also run down while there is
  // nobody to fight.
  update_timers(dt);
  entity* target = owner->get_target();
  entity* e = get_entity();
  if (target == nullptr) return priority = 0.0f;
  const bool alive = e != nullptr && e->is_alive();
  // Urgent lasts until think has dealt with its cause: dodge clears dodge_requested, and the
  // flashbang sets damage_taken back to zero.
  priority = alive && (damage_taken >= melee_threshhold || dodge_requested) ? urgent : 1.0f;
  return priority;
}

void bossthug_combat_goal::activate() {
  // Checked on the first activation and not again, so a pistol lost later in the fight does not
  // end the program here.
  if (!equipment_checked_) {
    equipment_checked_ = true;
    require_bossthug_pistol(get_entity(), "bossthug_combat");
  }
  // damage_taken and dodge_requested are not reset here: they may be what made the goal urgent,
  // and think has yet to act on them.
  thug_state = COMMANDO;
  ready = true;
  commando_goal::activate();
}

void bossthug_combat_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  ready = false;
  commando_goal::deactivate();
}

bool bossthug_combat_goal::can_react() const {
  if (!ready) return false;
  if (active) return true;
  const ai_goal* current = owner->current_goal;
  if (current == nullptr) return false;
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED"), prone("PRONE");
  return current->type_name == exploded || current->type_name == wounded || current->type_name == prone;
}

void bossthug_combat_goal::on_damaged(signaller* source, void* data) {
  auto* g = static_cast<bossthug_combat_goal*>(data);
  auto* e = static_cast<entity*>(source);
  if (g == nullptr || e == nullptr || e != g->get_entity()) return;
  ai_component& ai = *g->owner;
  const physical_interface* p = get_physical_interface(*e);
  const bool on_floor = p != nullptr && p->on_floor;
  const bool held = (ai.flags & (ai_component::LYING_FRONT | ai_component::LYING_BACK)) != 0 ||
                    (ai.flags2 & F2_HELD_DOWN) != 0;
  // A thug who cannot react is still let through when a flag says he reacts regardless, or when he
  // is held down or lying and touches the floor.
  if (!g->can_react() && (ai.flags2 & F2_REACTS_ALWAYS) == 0 && !(held && on_floor)) return;
  if (!e->is_alive()) return;
  if ((ai.flags & ai_interface::DESTINATION_REACHED) == 0 && !ai.is_jockeying()) return;
  // A hit that lands while an action runs is neither dodged nor counted towards hiding.
  if (!g->actions.empty()) return;
  damage_interface* d = e->damage ? e->damage.base()->as_registered() : nullptr;
  if (d == nullptr) return;
  // Copied before the dodge below zeroes the damage in the interface's own record.
  const damage_info hit = d->last_hit;
  float chance;
  if (hit.kind == DAMAGE_MELEE) {
    chance = g->melee_dodge_chance;
  } else if (hit.kind == DAMAGE_HEAVY) {
    chance = g->explosive_dodge_chance;
  } else {
    // Other kinds of damage leave the goal untouched: no dodge roll and nothing added to
    // damage_taken.
    return;
  }
  if (zv_rand_unit() <= chance) {
    d->last_hit.damage = 0;
    ai.flags2 |= F2_DODGE_BITS;
    // Adds up the hits that were not dodged until the goal turns urgent. With a threshold of 50
    // and hits of 20, the third brings 60; once compute_priority has seen that, further hits leave
    // the sum at 60.
    g->dodge_requested = true;
  } else if (g->priority != urgent) {
    g->damage_taken += static_cast<float>(hit.damage);
  }
}

void bossthug_combat_goal::dodge_projectiles(float) {
  if (!can_react()) return;
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d at = e->get_abs_position();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = static_cast<grenade*>(h.get());
    if (g == nullptr || g->inactive) continue;
    const thrown_item* from = g->get_item();
    // The blast radius plus a margin of 20 units. A grenade without an item counts as radius 5, so
    // it matters within 25 units, compared as 625 against the squared distance.
    const float reach = (from != nullptr ? from->radius : 5.0f) + 20.0f;
    const vector3d to_thug = at - g->get_abs_position();
    if (to_thug.length2() > reach * reach) continue;
    const physical_interface* p = get_physical_interface(*g);
    // Skips a grenade that flies away or lies still, as the product is then negative or zero. One
    // without a physical interface is treated as approaching.
    if (p != nullptr && !(vector3d_dot(p->velocity, to_thug) > 0.0f)) continue;
    // Rolled for each approaching grenade on every call, so explosive_dodge_chance is a chance per
    // call and not per grenade.
    if (zv_rand_unit() < explosive_dodge_chance) {
      owner->flags2 |= F2_DODGE_BITS;
      dodge_requested = true;
    }
  }
}

void bossthug_combat_goal::reset_attack_timers() {
  attack_timer = soldier_random_time(reload_time, reload_time_var);
  for (int arm = 0; arm < arms; ++arm) {
    arm_attack_timer[arm] = soldier_random_time(arm_reload_time[arm], arm_reload_time_var[arm]);
  }
}

void bossthug_combat_goal::pistol_shot(const char* anim, bool turn_first) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  if (e == nullptr) return;
  // Without a target the angle is 0, so the turning branch, which reads the target's position, is
  // taken only when there is one.
  const float angle = target != nullptr ? relation.angle_to_target() : 0.0f;
  if (turn_first && angle > face_angle) {
    owner->face_point(target->get_abs_position(), 0.5f);
    // Turning replaces the shot: no action is started and special_action keeps its old value. The
    // callers in fight redraw the attack timers all the same, so the next try waits for a reload.
    return;
  }
  item_anim_action* shot = item_anim_action::cache::acquire(this);
  shot->init(pooled_string(anim), e->find_handheld_by_id(pistol_id()), 1, 7, angle <= aimed_angle, false, false);
  start_action(shot);
  special_action = PISTOL_SHOT;
}

void bossthug_combat_goal::throw_flashbang() {
  entity* e = get_entity();
  if (e == nullptr) return;
  post("Throwing flashbang!", 2.0f);
  static const pooled_string flashbang("r_flashbang");
  item_anim_action* t = item_anim_action::cache::acquire(this);
  t->init(pooled_string("THROW_GRENADE"), e->find_handheld_by_id(flashbang), 1, 7, false, false, false);
  start_action(t);
  // The thug is invulnerable and his reaction bits are off for the length of the throw; think
  // undoes both in the first frame that finds no action left.
  e->flag_word2 |= F2_INVULNERABLE;
  owner->flags &= ~reaction_bits;
  special_action = FLASHBANG;
  if (global_script_object == nullptr) return;
  const int f = find_global_script_function("bossthug_throw_flashbang(entity)");
  // The script function is optional: when it is not found or the call cannot begin, the throw goes
  // on without it.
  if (f >= 0 && begin_global_script_call(f) != nullptr) {
    push_script_arg_ptr(e->script_handle());
    end_global_script_call(false);
  }
}

void bossthug_combat_goal::dodge() {
  entity* e = get_entity();
  owner->flags2 |= F2_DODGE_BITS;
  // Taken back before the early return below, so one request leads to one dodge at most.
  dodge_requested = false;
  owner->stop_moving(true);
  if (entity* target = owner->get_target()) owner->face_point(target->get_abs_position(), 3.0f);
  // Makes can_react answer false until think finds no action left, so a grenade cannot ask for
  // another dodge during this one.
  ready = false;
  if (e == nullptr) return;
  const vector3d at = e->get_abs_position();
  dodge_probe.clear_result();
  dodge_probe.start = at;
  dodge_probe.end = at + e->get_abs_po()->get_x_facing() * 3.0f;
  // About one dodge in four is a backward shot and ignores the probe: a draw of 0.8 shoots, a draw
  // of 0.5 goes on to the roll.
  if (zv_rand_unit() > 0.75f) {
    pistol_shot("FALL_BACK_SHOOT", false);
    return;
  }
  // Only the right is probed: a blocked right rolls left whatever lies there.
  const bool blocked = dodge_probe.check(probe_filter, false);
  anim_action* roll = anim_action::cache::acquire(this);
  roll->init(pooled_string(blocked ? "ROLL_L" : "ROLL_R"), 9, pooled_string("ATTACK"), false, false, false, true,
             false, 1.0f);
  roll->hold = true;
  start_action(roll);
}

void bossthug_combat_goal::taunt() {
  entity* target = owner->get_target();
  entity* e = get_entity();
  voice* v = owner->speech;
  if (target == nullptr || e == nullptr || v == nullptr) return;
  const damage_interface* d = target->damage ? target->damage.base()->as_registered() : nullptr;
  // Tells whether the target was hit, by whomever. The line is then chosen by the last special
  // action, which stays set after the action has ended.
  const bool was_hit = d != nullptr && (d->flags & damage_interface::HIT_LAST_FRAME) != 0;
  auto say = [&](const char* line) { v->say(pooled_string(line), 1.0f, 1.0f); };
  auto event = [&] { v->say_event(11, 1.0f, 1.0f, -1.0f); };
  if (was_hit) {
    switch (special_action) {
      case PUNCH: zv_rand_unit() < 0.5f ? say("gun_empty") : event(); break;
      case PISTOL_SHOT: zv_rand_unit() < 0.4f ? say("gun_shoot") : event(); break;
      case FLASHBANG: say("flashbang"); break;
      default: event(); break;
    }
  } else if (std::fabs(target->get_abs_position().y - e->get_abs_position().y) >= 8.0f) {
    // Said again whenever the voice is free: the timer stays out.
    say("terrified");
    return;
  } else if (special_action == FLASHBANG) {
    say("flashbang");
    return;
  }
  // Reached after a line about a hit, and also when there was nothing to say; either way the next
  // try waits for a new interval.
  redraw_taunt_timer();
}

float bossthug_combat_goal::think(float dt) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  // Refreshed first, because the distance and angle tests below and in fight read this relation.
  relation.self = e;
  relation.set_other(target);
  count_down(hide_timer, dt);
  // Comes before the test for an empty list: the action a dodge starts keeps that block from
  // setting ready again in the same frame.
  if (dodge_requested) dodge();
  if (actions.empty()) {
    ready = true;
    if (e != nullptr) e->flag_word2 &= ~F2_INVULNERABLE;
    owner->flags |= reaction_bits;
  }
  if (taunt_timer <= 0.0f && target != nullptr && target->is_hero() && owner->speech != nullptr &&
      !owner->speech->is_speaking()) {
    taunt();
  }
  // The distance is judged anew in each frame without an action. While an action runs the state
  // holds, so a punch begun in CLOSE is not cut over to FAR.
  if (actions.empty() && thug_state != HIDE_STATE) thug_state = DECIDE;
  if (thug_state == HIDE_STATE && hide_timer <= 0.0f) {
    // Entered while an action ran, the hiding has saved nothing yet: nothing to give back.
    if (nerve_saved) {
      boldness = saved_boldness;
      hiding_time = saved_hiding_time;
      nerve_saved = false;
    }
    thug_state = COMMANDO;
  }
  dodge_projectiles(dt);
  if (damage_taken >= melee_threshhold) {
    // Set even while an action still runs, but the flashbang waits for the list to empty and for
    // an earlier hiding to run out. Until then damage_taken stays over the threshold and brings
    // the thug back here each frame.
    thug_state = HIDE_STATE;
    if (actions.empty() && hide_timer <= 0.0f) {
      damage_taken = 0.0f;
      throw_flashbang();
      // A boldness of zero may be left from a hiding that was broken off before it was given back;
      // saving it would overwrite the real value.
      if (boldness != 0.0f) {
        saved_boldness = boldness;
        saved_hiding_time = hiding_time;
        nerve_saved = true;
      }
      boldness = 0.0f;
      boldness_timer = 0.0f;
      hide_timer = hide_time;
      hiding_time = soldier_random_time(hide_time, hide_time_var);
    }
  } else if (thug_state == DECIDE) {
    if (target != nullptr && e != nullptr && sees(*owner, target)) {
      const float d = relation.dist();
      // Exactly far_range or exactly close_range still counts as the middle ground, which is left
      // to the commando's own fighting.
      thug_state = d > far_range ? FAR : d < close_range ? CLOSE : COMMANDO;
    } else {
      thug_state = COMMANDO;
    }
  }
  // Runs last, so that it works with the state and boldness settled above for this frame.
  return commando_goal::think(dt);
}

void bossthug_combat_goal::fight(float dt, float yaw, float distance) {
  entity* target = owner->get_target();
  entity* e = get_entity();
  if (e == nullptr) return;
  switch (thug_state) {
    case FAR:
      if (actions.empty() && attack_timer <= 0.0f && target != nullptr &&
          std::fabs(target->get_abs_position().y - e->get_abs_position().y) <= 2.0f &&
          std::fabs(relation.angle_to_target()) <= cap_angle && sees(*owner, target)) {
        pistol_shot("CAP_YO_ASS", true);
        reset_attack_timers();
      }
      break;
    case HIDE_STATE:
      // He has reached his hiding place and still sees the target, so hiding is pointless. The
      // zeroed timer lets the next think leave the state and restore hiding_time; boldness is
      // given back at once.
      if ((owner->flags & ai_interface::DESTINATION_REACHED) != 0 && actions.empty() && sees(*owner, target)) {
        hide_timer = 0.0f;
        combat_mode = FIGHT;
        if (nerve_saved) boldness = saved_boldness;
      }
      // Redrawn in every frame of hiding, so a reload starts afresh when the hiding ends.
      reset_attack_timers();
      break;
    case CLOSE: {
      post("Close range combat!", 2.0f);
      if (target == nullptr) break;
      const float angle = relation.angle_to_target();
      // Turns towards the target even while an action runs; the attacks below need an empty list
      // and an angle under strike_angle.
      if (angle > face_angle) owner->face_point(target->get_abs_position(), 1.0f);
      if (!actions.empty() || !(angle < strike_angle)) break;
      // With a berserk_chance of 0.3 a draw of 0.7 punches and a draw of 0.2 goes berserk. Both
      // branches test the timer, so a draw made before the reload is over has no effect.
      if (zv_rand_unit() > berserk_chance && attack_timer <= 0.0f) {
        melee_strike_action* punch = melee_strike_action::cache::acquire(this);
        punch->init(pooled_string("PUNCH"), pooled_string("ATTACK"), 7, 3, 0.0f, 1.0f);
        punch->damage_mod = 1.0f;
        start_action(punch);
        special_action = PUNCH;
        reset_attack_timers();
      } else if (attack_timer <= 0.0f) {
        pistol_shot("BERSERK", true);
        reset_attack_timers();
      }
      break;
    }
    default:
      // An unseen or missing target gets no attack at all, not even the commando's.
      if (sees(*owner, target)) commando_goal::fight(dt, yaw, distance);
      break;
  }
}

// --- bossthug_test_goal ------------------------------------------------------------------------------------

bossthug_test_goal::bossthug_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("BOSSTHUG_TEST");
}

void bossthug_test_goal::update_timers(float dt) { count_down(shot_timer, dt); }

float bossthug_test_goal::compute_priority(float dt) {
  update_timers(dt);
  return priority = owner->get_target() != nullptr ? 1.0f : 0.0f;
}

void bossthug_test_goal::activate() {
  if (!equipment_checked_) {
    equipment_checked_ = true;
    require_bossthug_pistol(get_entity(), "bossthug_test");
  }
  ai_goal::activate();
  // Starts with a full period, so the first shot comes shot_period after activation and not at
  // once.
  shot_timer = shot_period;
}

void bossthug_test_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  ai_goal::deactivate();
}

// Checks the probe as its caller has set it; think clears it and fills in both ends first.
void bossthug_test_goal::run_side_probe() {
  post("Checking collisions now...", 1.0f);
  if (!side_probe.check(bossthug_combat_goal::probe_filter, false)) post("You're okay on the right", 2.0f);
}

float bossthug_test_goal::think(float dt) {
  if (entity* e = get_entity()) {
    const vector3d at = e->get_abs_position();
    const vector3d side = e->get_abs_po()->get_x_facing();
    // The left is probed while more than 2 s remain and the timer has begun to run, the right in
    // the last 2 s and while the timer is still full. With 1.5 s left the probe ends 3 units along
    // the thug's x axis, on the other side it ends at -3.
    const bool left = shot_timer > 2.0f && shot_timer < shot_period;
    side_probe.clear_result();
    side_probe.start = at;
    side_probe.end = at + side * (left ? -3.0f : 3.0f);
    run_side_probe();
    if (shot_timer <= 0.0f) {
      post("Boss thug test shot", 2.0f);
      run_side_probe();
      start_action(bossthug_pistol_action::cache::acquire(this));
      // Refilled as soon as the shot is started, so the period is counted from one shot's start to
      // the next.
      shot_timer = shot_period;
    }
  }
  return ai_goal::think(dt);
}

}  // namespace zv
