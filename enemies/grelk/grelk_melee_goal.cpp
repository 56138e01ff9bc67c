/*
 * Runs the grelk's fight on foot as a small state machine on top of commando_goal.
 * compute_priority brings the timers up to date and ranks the goal, think picks melee_state from
 * sight, height, distance and the damage banked so far, and fight and maneuver act on that state
 * by starting pooled actions or watching for the end of a move. A damage callback runs beside this
 * path and can cancel a hit, start a counter or dodge, or add to the bank that forces a ground
 * zero or blur rush. The empty action list is the signal that a step is over, and activate and
 * deactivate must stay paired because the grenade flags are borrowed between them.
 */
#include "enemies/grelk/grelk_melee_goal.h"

#include <cmath>
#include <cstring>

#include "ai/actions/anim_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "ai/voice/voice.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hero/goal/level_hook.h"
#include "items/effect_info.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/message_board.h"

namespace zv {

namespace {

// Spreads a tunable around its base: with base 10 and var 2, a draw of -0.5 gives 9.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

using G = grelk_melee_goal;
// One tunable under its two spellings: key as read from the chunk file, name as used by set_num
// and get_num. The member pointer lets all three share one table, so a new tunable needs only a
// new row.
struct grelk_key {
  const char* key;
  const char* name;
  float G::*field;
  // Makes set_num drop the fraction, so 0.9 is stored as 0 and reads as off where the goal tests
  // the field against zero.
  bool truncated;
};
const grelk_key grelk_keys[] = {
    {"melee_threshhold", "MELEE_THRESHHOLD", &G::melee_threshhold, false},
    {"evasion_chance", "EVASION_CHANCE", &G::evasion_chance, false},
    {"explosive_dodge_chance", "EXPLOSIVE_DODGE_CHANCE", &G::explosive_dodge_chance, false},
    {"grab_chance", "GRAB_CHANCE", &G::grab_chance, false},
    {"glider_hold_chance", "GLIDER_HOLD_CHANCE", &G::glider_hold_chance, false},
    {"blur_attack_time", "BLUR_ATTACK_TIME", &G::blur_attack_time, false},
    {"blur_attack_time_var", "BLUR_ATTACK_TIME_VAR", &G::blur_attack_time_var, false},
    {"blur_attack_chance", "BLUR_ATTACK_CHANCE", &G::blur_attack_chance, false},
    {"short_range", "SHORT_RANGE", &G::short_range, false},
    {"medium_range", "MEDIUM_RANGE", &G::medium_range, false},
    {"long_range", "LONG_RANGE", &G::long_range, false},
    {"reload_time", "RELOAD_TIME", &G::grelk_reload_time, false},
    {"reload_time_var", "RELOAD_TIME_VAR", &G::grelk_reload_time_var, false},
    {"vision_taunt_chance", "VISION_TAUNT_CHANCE", &G::vision_taunt_chance, false},
    {"choking_taunt_chance", "CHOKING_TAUNT_CHANCE", &G::choking_taunt_chance, false},
    {"taunt_chance", "TAUNT_CHANCE", &G::taunt_chance, false},
    {"allow_ground_zero", "ALLOW_GROUND_ZERO", &G::allow_ground_zero, true},
    {"allow_blur_attack", "ALLOW_BLUR_ATTACK", &G::allow_blur_attack, true},
    {"laugh_chance", "LAUGH_CHANCE", &G::laugh_chance, false},
    {"tunable_blur_speed_mod", "TUNABLE_BLUR_SPEED_MOD", &G::tunable_blur_speed_mod, false},
};

// Looks a tunable up by packed name and gives null for an unknown one, which callers take as the
// cue to ask commando_goal.
const grelk_key* key_named(const packed_name& name) {
  struct packed {
    packed_name name;
    const grelk_key* key;
  };
  // Packed once on the first call. The entries point into grelk_keys, which is static, so the
  // returned pointers stay valid.
  static const node_vector<packed> table = [] {
    node_vector<packed> t;
    for (const grelk_key& k : grelk_keys) t.push_back({packed_name(k.name), &k});
    return t;
  }();
  for (const packed& p : table) {
    if (p.name == name) return p.key;
  }
  return nullptr;
}

// The carried grenades the goal keeps from hitting the grelk, by their bits.
const char* const grenade_ids[8] = {"proximity_grenade", "mirv_grenade", "gourdel_missile", "gourdel_pie",
                                    "proximity_mine", "flash_bang", "halluc_grenade", "guided_gourdel"};

// Null in, null out; an entity of another kind also gives null, so callers need just one test.
thrown_item* as_thrown(entity* e) { return e != nullptr ? dynamic_cast<thrown_item*>(e) : nullptr; }

// Both levels are tested because a link can be there without a vehicle on it.
bool riding(const ai_component& ai) { return ai.vehicle_link != nullptr && ai.vehicle_link->vehicle != nullptr; }

}  // namespace

grelk_melee_goal::grelk_melee_goal(ai_component* owning_ai) : commando_goal(owning_ai) {
  type_name = packed_name("GRELK_MELEE");
  gun_pref = 0.0f;
  melee_pref = 0.0f;
  grenade_pref = 1.0f;
  rocket_pref = 0.7f;
  ribbons.make_markers(get_entity());
  // The callback gets this goal back as its untyped argument, so on_damaged may cast it straight
  // to grelk_melee_goal.
  damage_callback.attach(get_entity(), &on_damaged, this);
}

grelk_melee_goal::~grelk_melee_goal() = default;

ai_goal* grelk_melee_goal::clone(ai_component* new_owner) {
  auto* g = new grelk_melee_goal(new_owner);
  g->commando_goal::copy_settings(*this);
  return g;
}

void grelk_melee_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "disallow_hide" || key == "no_hide") {
    allow_hide = false;
    // Goes with the ban on hiding; set_num applies the same boldness again while allow_hide is
    // off.
    boldness = 1.0f;
    return;
  }
  // The grelk's own keys are matched first, and the return keeps commando_goal from seeing a key
  // whose value has already been read from the file.
  for (const grelk_key& k : grelk_keys) {
    if (key == k.key) {
      file.read_float(this->*k.field);
      return;
    }
  }
  commando_goal::handle_chunk(file, key);
}

bool grelk_melee_goal::set_num(const packed_name& name, float value) {
  static const packed_name disallow("DISALLOW_HIDE"), no_hide("NO_HIDE"), stuck("STUCK_TIMER");
  if (name == disallow || name == no_hide) {
    allow_hide = ftol_truncate(value) != 0;
    return true;
  }
  // Answers true so that the write counts as handled and is not passed on to commando_goal; the
  // timer itself is left alone.
  if (name == stuck) return true;  // read only
  if (const grelk_key* k = key_named(name)) {
    this->*k->field = k->truncated ? static_cast<float>(ftol_truncate(value)) : value;
    return true;
  }
  if (!allow_hide) boldness = 1.0f;
  return commando_goal::set_num(name, value);
}

bool grelk_melee_goal::get_num(const packed_name& name, float& out) {
  static const packed_name disallow("DISALLOW_HIDE"), no_hide("NO_HIDE"), stuck("STUCK_TIMER");
  if (name == disallow || name == no_hide) {
    out = allow_hide ? 1.0f : 0.0f;
    return true;
  }
  if (name == stuck) {
    out = stuck_timer;
    return true;
  }
  if (const grelk_key* k = key_named(name)) {
    out = this->*k->field;
    return true;
  }
  return commando_goal::get_num(name, out);
}

// Damage taken while riding is wiped here, so it cannot set off a heavy attack on getting off. The
// counter has no end signal of its own: it is over once the action list is empty, and think stays
// on its short path until this clears the flag.
void grelk_melee_goal::update_timers(float dt) {
  if (riding(*owner)) damage_taken = 0.0f;
  if (countering && actions.empty()) countering = false;
  commando_goal::update_timers(dt);
}

// Timers run first because the choice below reads countering and damage_taken. Riding beats
// everything and gives 0. A living grelk that is countering, or that has a target and enough
// banked damage, gets heavy_priority; otherwise a target gives 1 and no target 0.
float grelk_melee_goal::compute_priority(float dt) {
  update_timers(dt);
  entity* e = get_entity();
  const bool target = owner->get_target() != nullptr;
  if (riding(*owner)) {
    priority = 0.0f;
  } else if (countering && e != nullptr && e->is_alive()) {
    priority = heavy_priority;
  } else if (target && e != nullptr && e->is_alive() && damage_taken >= melee_threshhold) {
    priority = heavy_priority;
  } else {
    priority = target ? 1.0f : 0.0f;
  }
  return priority;
}

void grelk_melee_goal::activate() {
  melee_state = NO_SIGHT;
  ready = true;
  // Starts the wait from a fresh draw, so the timed blur rush does not come up at once on entry
  // unless the draw is zero or less.
  blur_timer = drawn(blur_attack_time, blur_attack_time_var);
  // Borrows the owner-protection flag on the carried grenades; deactivate gives it back through
  // unprotect_grenades.
  protect_grenades();
  if (entity* e = get_entity()) last_position = e->get_abs_position();
  stuck_timer = 0.0f;
  commando_goal::activate();
}

void grelk_melee_goal::deactivate() {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(0);
  ribbons.off();
  unprotect_grenades();
  // A rush cut off by the goal's end still owes the level its finish hook and the locomotion its
  // normal speed; without the reset the grelk could carry the rush speed into the next goal.
  if (melee_state == BLUR) {
    call_level_hook("grelk_blur_attack_finish(entity)", {e});
    if (owner->loco != nullptr) owner->loco->set_speed_modifier(1.0f);
  }
  countering = false;
  ready = false;
  // The action is pooled, so the pointer must not outlive the goal's use of it.
  combo_action = nullptr;
  commando_goal::deactivate();
}

bool grelk_melee_goal::target_in_sight() {
  return target_relation.other != nullptr && target_relation.line_of_sight(false, entity_relation::sight_blockers);
}

// Order matters: the relation to the target is refreshed before anything reads distance or sight,
// finished actions are settled before a new state is chosen, and banked damage overrides the
// normal choice. Only then does commando_goal::think run with the state set.
float grelk_melee_goal::think(float dt) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  target_relation.self = e;
  target_relation.set_other(target);
  blur_timer = std::fmax(0.0f, blur_timer - dt);
  // Stuck test.
  if (e != nullptr) {
    const float stuck_distance = owner->loco != nullptr ? owner->loco->walk_stuck_distance : 0.25f;
    const vector3d at = e->get_abs_position();
    // last_position is an anchor, not the previous frame's position: it moves only when the grelk
    // gets stuck_distance away or has arrived. With the fallback of 0.25 the squared test is
    // against 0.0625, so slow but steady walking still resets the timer, while jitter on one spot
    // lets it grow.
    if ((owner->flags & REACHED) != 0 || (at - last_position).length2() >= stuck_distance * stuck_distance) {
      last_position = at;
      stuck_timer = 0.0f;
    } else {
      stuck_timer += dt;
    }
  }
  // Goes to the base ai_goal, past commando_goal, so no new attack or state is chosen while the
  // counter plays.
  if (countering) return ai_goal::think(dt);
  if (target != nullptr) target_relation.direction();
  if (actions.empty()) {
    // An empty list ends the ban on evading that dodge set.
    ready = true;
    if (melee_state == MELEE) {
      if (combo_action != nullptr) {
        // Sets again the two flag bits that melee cleared when it started the combo.
        owner->flags |= 0x200u | 0x2000000u;
        combo_action = nullptr;
        ribbons.off();
      }
    } else if (move_pending && (owner->flags & REACHED) != 0) {
      if (melee_state == BLUR) blur_timer = drawn(blur_attack_time, blur_attack_time_var);
      melee_state = CHOOSE;
      move_pending = false;
    }
    // BLUR is kept because the rush counts as finished only on REACHED; every other state is
    // decided anew once nothing is playing.
    if (melee_state != BLUR) melee_state = CHOOSE;
  }
  dodge_projectiles(dt);
  // has_action guards the pooled pointer: a combo that has left the list may already serve someone
  // else, so the ribbons then get null.
  ribbons.update(combo_action != nullptr && has_action(combo_action) ? combo_action : nullptr);
  // Without a target the distance is huge, so the close-range tests below fail.
  const float d = target != nullptr ? target_relation.dist() : 1e30f;
  // Enough banked damage forces a heavy answer: ground zero within 3 units, otherwise a blur rush,
  // with melee as the fallback when rushes are off. At 2 units with ground zero allowed it is the
  // wave; at 5 units it is the rush. Clearing the bank lets the priority drop again and prevents a
  // second answer to the same damage.
  if (damage_taken >= melee_threshhold && actions.empty()) {
    melee_state = d < 3.0f && allow_ground_zero != 0.0f ? GROUND_ZERO : BLUR;
    if (melee_state == BLUR && allow_blur_attack == 0.0f) melee_state = MELEE;
    damage_taken = 0.0f;
    ribbons.off();
    return commando_goal::think(dt);
  }
  // The first matching test wins, so sight and the blur timer come before height and distance.
  // When the timer has run out but the chance roll fails, the state stays CHOOSE and the roll is
  // repeated on the next think.
  if (melee_state == CHOOSE) {
    if (target == nullptr || !target_in_sight()) {
      melee_state = NO_SIGHT;
    } else if (allow_blur_attack != 0.0f && blur_timer <= 0.0f) {
      if (zv_rand_unit() <= blur_attack_chance) melee_state = BLUR;
    } else if (e != nullptr && std::fabs(target->get_abs_position().y - e->get_abs_position().y) > 4.0f) {
      melee_state = FAR_AWAY;
    } else if (d > long_range) {
      // An early rush that does not wait for blur_timer. With short_range 3 and medium_range 12 it
      // can happen between 3 and 6 units; from 6 to 12 the choice is MELEE.
      melee_state = FAR_AWAY;
    } else if (d > short_range && d < medium_range * 0.5f && zv_rand_unit() < blur_attack_chance) {
      melee_state = allow_blur_attack != 0.0f && d < medium_range ? BLUR : FAR_AWAY;
    } else if (d > medium_range) {
      melee_state = FAR_AWAY;
    } else if (d > short_range) {
      melee_state = MELEE;
    } else {
      // A grab needs the target within grab_cone of the grelk's front as well as the roll; failing
      // either means blows.
      melee_state = std::fabs(target_relation.angle_to_target()) <= grab_cone && zv_rand_unit() <= grab_chance ? GRAB : MELEE;
    }
  }
  return commando_goal::think(dt);
}

// Does nothing while another action plays or without a target, and move_pending stays as it was,
// so fight can try again next time.
void grelk_melee_goal::start_blur() {
  entity* target = owner->get_target();
  if (!actions.empty() || target == nullptr) return;
  auto* rush = grelk_blur_attack_action::cache::acquire(this);
  rush->setup(target, tunable_blur_speed_mod);
  start_action(rush);
  move_pending = true;
}

void grelk_melee_goal::fight(float dt, float yaw, float distance) {
  entity* target = owner->get_target();
  entity* e = get_entity();
  switch (melee_state) {
    case GRAB: {
      // The victim must have an AI component, since the hold works by disabling it. Sight is
      // tested again because the state may have been chosen earlier.
      if (!actions.empty() || target == nullptr || ai_component::ai_of_entity(target) == nullptr || !target_in_sight()) break;
      auto* grab = grelk_grab_action::cache::acquire(this);
      // 0 chokes, 1 throws, and 2 or 3 slam, so a slam is twice as likely as either of the others.
      // The choke has its own taunt chance.
      const int r = zv_rand() % 4;
      if (r == 0) {
        grab->setup(target, grelk_grab_action::CHOKE, choking_taunt_chance, 20);
      } else if (r == 1) {
        grab->setup(target, grelk_grab_action::THROW, taunt_chance, 20);
      } else {
        grab->setup(target, grelk_grab_action::SLAM, taunt_chance, 20);
      }
      start_action(grab);
      break;
    }
    case MELEE:
      if (target != nullptr && actions.empty()) melee();
      break;
    case BLUR:
      // move_pending marks a rush already under way, so it is not started twice.
      if (!move_pending) start_blur();
      break;
    case GROUND_ZERO: {
      if (!actions.empty() || e == nullptr) break;
      post_message("DOING GROUND ZERO ATTACK!", 2.0f);
      auto* wave = grelk_ground_zero_action::cache::acquire(this);
      const vector3d at = e->get_abs_position();
      // Centred where the grelk stands now: reach 15, hover 4 varied by 1, damage 30, and a second
      // wave one time in five.
      wave->setup(at.x, at.y, at.z, 20.0f, 15.0f, 4.0f, 1.0f, 30.0f, zv_rand_unit() < 0.2f ? 2 : 1, false);
      start_action(wave);
      damage_taken = 0.0f;
      break;
    }
    default:
      // The remaining states use the commando's attacks, but only on a visible target at
      // weapon_reach or beyond.
      if (target != nullptr && target_in_sight() && target_relation.dist() >= weapon_reach) {
        commando_goal::fight(dt, yaw, distance);
      }
      break;
  }
}

// MELEE and BLUR do their own moving, so commando_goal::maneuver is kept out and cannot send the
// grelk elsewhere midway. Arrival hands control back to CHOOSE, and after a rush the wait for the
// next one is drawn again.
void grelk_melee_goal::maneuver(float dt, float yaw, float distance) {
  const bool reached = (owner->flags & REACHED) != 0;
  if (melee_state == MELEE) {
    if (reached) {
      move_pending = false;
      melee_state = CHOOSE;
    }
  } else if (melee_state == BLUR) {
    if (reached) {
      move_pending = false;
      melee_state = CHOOSE;
      blur_timer = drawn(blur_attack_time, blur_attack_time_var);
    }
  } else {
    commando_goal::maneuver(dt, yaw, distance);
  }
}

// One step of close fighting: walk up if out of short_range, else a combo or a single punch. dodge
// also calls this when both sides are blocked, hence its own target check.
void grelk_melee_goal::melee() {
  entity* target = owner->get_target();
  if (target == nullptr) return;
  const float d = target_relation.dist();
  if (d > short_range) {
    owner->goto_point(target->get_abs_position(), zv_rand_unit() > 0.4f ? 1.0f : 0.0f, true, true, false);
    move_pending = true;
    return;
  }
  if (zv_rand_unit() < combo_chance) {
    // Halts the target so that it does not walk out of the combo; a target without an AI is struck
    // all the same.
    if (ai_component* victim = ai_component::ai_of_entity(target)) victim->stop_moving(true);
    // Held clear while the combo plays; think sets both bits again when the actions have run out.
    owner->flags &= ~(0x200u | 0x2000000u);
    const float r = zv_rand_unit();
    auto* combo = melee_attack_action::cache::acquire(this);
    combo_action = combo;
    // Three openings: below 0.3 and from 0.7 up there is one queued follow-up, between them two.
    // The first move is chosen before start_action, and the follow-ups are queued on the running
    // action.
    if (r < 0.3f) {
      combo->choose_move(1, 0, false, true);
      start_action(combo);
      combo->queue_combo(1, false);
    } else if (r < 0.7f) {
      combo->choose_move(15, 0, false, true);
      start_action(combo);
      combo->queue_combo(1, false);
      combo->queue_combo(1, false);
    } else {
      combo->choose_move(0, 0, false, true);
      start_action(combo);
      combo->queue_combo(0, false);
    }
    return;
  }
  owner->face_point(target->get_abs_position(), 3.0f);
  auto* punch = melee_strike_action::cache::acquire(this);
  punch->init(pooled_string("PUNCH"), pooled_string("ATTACK"), 7, 3, 1.0f, 0.0f);
  start_action(punch);
}

// No evading on a vehicle or during a dodge (ready is false). Besides the active goal, three
// reaction goals also allow it, so the grelk can counter or dodge out of being blown up, wounded
// or prone.
bool grelk_melee_goal::can_evade() const {
  if (riding(*owner) || !ready) return false;
  if (active) return true;
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED"), prone("PRONE");
  const ai_goal* g = owner->current_goal;
  return g != nullptr && (g->type_name == exploded || g->type_name == wounded || g->type_name == prone);
}

// Sorts a hit three ways: a direct jump attack is cancelled and countered, another hit may be
// cancelled and dodged, and the rest is banked. It edits last_hit in place, so a cancelled hit
// reads as zero damage to whoever looks at it afterwards.
void grelk_melee_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<grelk_melee_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  auto* d = e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
  if (d == nullptr || !g->can_evade()) return;
  // Copied before last_hit.damage is zeroed: a countered blow of 15 does no damage but still adds
  // 15 to the bank below.
  const int32_t amount = d->last_hit.damage;
  const uint32_t hit_flags = static_cast<uint32_t>(d->last_hit.hit_flags);
  entity* source = d->last_hit.source.get();
  // A carrier means that something else brought the hit, such as a thrown object, and there is
  // then nobody in reach to catch.
  const bool direct = source != nullptr && d->last_hit.carrier.get() == nullptr;
  const bool jump_attack = (hit_flags & 0x200000) != 0 && ((hit_flags & 0x20) != 0 || (hit_flags & 0x80) != 0);
  if (e->is_alive() && direct && jump_attack) {
    post_message((hit_flags & 0x20) != 0 ? "flying JUMP PUNCH" : "flying JUMP KICK", 2.0f);
    d->last_hit.damage = 0;
    // The list must be emptied first, so that the counter does not share it with whatever was
    // playing.
    g->release_all_actions();
    auto* counter = grelk_counter_action::cache::acquire(g);
    counter->setup(source, grelk_counter_action::PUNCH, 20);
    g->start_action(counter);
    g->countering = true;
  } else if (e->is_alive() && zv_rand_unit() <= g->evasion_chance) {
    d->last_hit.damage = 0;
    g->dodge();
    return;
  }
  // Nothing is banked while a heavy answer or a counter already holds the priority, so hits taken
  // then do not lead straight to another.
  if (g->priority != heavy_priority) g->damage_taken += static_cast<float>(amount);
}

bool grelk_melee_goal::roll(bool left) {
  auto* a = anim_action::cache::acquire(this);
  a->init(pooled_string(left ? "ROLL_L" : "ROLL_R"), 9, pooled_string(), false, false, false, true, false, 1.0f);
  a->hold = true;
  start_action(a);
  return true;
}

// Tries a random side first, then perhaps a blur rush, then the other side, and strikes back if
// both are blocked. A roll needs 3 free units along the grelk's x axis. ready goes false here so
// that further hits and grenades are ignored until think finds the action list empty.
void grelk_melee_goal::dodge() {
  entity* e = get_entity();
  if (!actions.empty() || e == nullptr) return;
  const vector3d v = e->get_abs_po()->get_x_facing() * 3.0f;
  const int side = zv_rand() % 2;
  ready = false;
  const vector3d at = e->get_abs_position();
  // The probe is a reused member, so the last result and start entry are cleared before each
  // check.
  auto clear_towards = [&](const vector3d& to) {
    dodge_probe.clear_result();
    dodge_probe.start = at;
    dodge_probe.end = to;
    dodge_probe.start_entry = nullptr;
    return !dodge_probe.check(0x2003, false);
  };
  if (clear_towards(side == 1 ? at - v : at + v)) {
    post_message("Dodge right", 2.0f);
    roll(side == 1);
    return;
  }
  // Being cornered also empties the damage bank.
  damage_taken = 0.0f;
  if (allow_blur_attack != 0.0f && zv_rand_unit() <= 0.4f) {
    start_blur();
    return;
  }
  if (!clear_towards(side == 1 ? at + v : at - v)) {
    melee();
    return;
  }
  post_message("Dodge left", 2.0f);
  roll(side == 0);
}

void grelk_melee_goal::dodge_projectiles(float) {
  entity* e = get_entity();
  if (e == nullptr) return;
  // Grenades thrown by the grelk or by the vehicle it rides are its own and are not dodged.
  entity* vehicle = riding(*owner) ? owner->vehicle_link->vehicle->owner : nullptr;
  for (const entity_handle& h : flying_grenades()) {
    // Tested for each grenade because a dodge clears ready: one dodge per pass is enough.
    if (!can_evade()) return;
    auto* g = dynamic_cast<grenade*>(h.get());
    thrown_item* item = g != nullptr ? g->get_item() : nullptr;
    if (item == nullptr) continue;
    entity* thrower = g->get_owner();
    if (thrower == e || (vehicle != nullptr && thrower == vehicle)) continue;
    // Distance is compared squared: an item of radius 1 matters within 7 units, that is 49.
    const float r = item->radius + 6.0f;
    const vector3d at = g->get_abs_position();
    const vector3d me = e->get_abs_position();
    if ((me - at).length2() > r * r) continue;
    const physical_interface* body = get_physical_interface(*g);
    // A positive dot product means that the grenade is closing in; one flying away is ignored.
    // Without a physical body the direction is unknown, and it is dodged to be sure.
    if (body == nullptr || vector3d_dot(body->velocity, me - at) > 0.0f) dodge();
  }
}

// Shows a landed blow: finds the striking limb from the hit flags, places the effect on the
// victim's surface and picks the voice. When no limb matches, the grelk itself is the source.
void grelk_melee_goal::on_hit_delivered(entity* victim, int32_t, int32_t kind, uint32_t hit_flags) {
  entity* e = get_entity();
  if (victim == nullptr || e == nullptr) return;
  entity* limb = e;
  if (e->is_a_conglomerate()) {
    for (int pair = 0; pair < 4; ++pair) {
      if ((hit_flags & grelk_limb_ribbons::strike_flags[pair]) == 0) continue;
      // bones holds two names for each strike flag, so pair 2 reads entry 4, the first of its two.
      if (entity* m = static_cast<conglomerate*>(e)->get_member(pooled_string(grelk_limb_ribbons::bones[pair * 2]))) {
        limb = m;
      }
      break;
    }
  }
  const vector3d to = victim->get_abs_position();
  const vector3d span = to - limb->get_abs_position();
  const float l = std::sqrt(span.length2());
  // Guards the division when limb and victim share a position; the grelk's facing then stands in.
  const vector3d dir = l > 0.0001f ? span * (1.0f / l) : e->get_abs_po()->get_z_facing();
  vector3d where = limb->get_abs_position();
  vector3d hit_point, hit_normal;
  // The segment starts 10 units back on the striking side and ends at the victim's position, so
  // its hit lies on the struck surface. The 0.01 along the normal keeps the effect from sinking
  // in; on a miss it stays at the limb.
  if (segment_entity_test(to - dir * 10.0f, to, victim, hit_point, hit_normal, 0.0f, false)) {
    where = hit_point + hit_normal * 0.01f;
  }
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* hero = w != nullptr ? w->heroes[0] : nullptr;
  const vector3d facing = hero != nullptr ? hero->get_abs_po()->get_z_facing() * -1.0f : dir * -1.0f;
  auto spawn = get_effect_hooks().spawn;
  auto taunt = [&](float level) {
    // Never talks over a line already playing, which also covers a laugh just started below.
    if (owner->speech != nullptr && !owner->speech->is_speaking()) owner->speech->say_event(ai_voice::TAUNT, level, 1.0f, -1.0f);
  };
  // Kind 6 or either bit of 0x2010 makes a blow heavy, unless a bit of 0x1800 is set: flags 0x0810
  // contain 0x10 but also 0x800, so that blow is light.
  const bool heavy = (kind == 6 || (hit_flags & 0x2010) != 0) && (hit_flags & 0x1800) == 0;
  if (heavy) {
    if (spawn) spawn(hit_effect_b, where, facing, e, victim);
    if (zv_rand_unit() < laugh_chance && owner->speech != nullptr && !owner->speech->is_speaking()) {
      if (entity* t = owner->get_target()) owner->face_point(t->get_abs_position(), 3.0f);
      owner->play_anim(packed_name("LAUGH"), 10, 0xA09, nullptr, nullptr, nullptr, nullptr, true);
      owner->speech->say(pooled_string("LAUGH"), 1.0f, 1.0f);
    }
    if (zv_rand_unit() <= taunt_chance) {
      taunt(0.9f);
    } else if ((hit_flags & 0x200) != 0) {
      taunt(0.9f);
    }
  } else {
    if (spawn) spawn(hit_effect_a, where, facing, e, victim);
    if ((hit_flags & 0x200) != 0) taunt(0.9f);
  }
}

// Sets DONT_HIT_OWNER on the carried grenades and notes in grenade_mask which ones lacked it.
// Calling this twice without unprotect_grenades between loses the notes: the second pass finds the
// flags already set and records nothing, so they would never be cleared.
void grelk_melee_goal::protect_grenades() {
  grenade_mask = 0;
  entity* e = get_entity();
  if (e == nullptr) return;
  auto guard = [&](entity* item, uint32_t bit) {
    thrown_item* t = as_thrown(item);
    if (t == nullptr) return;
    if (!t->has(thrown_item::DONT_HIT_OWNER)) grenade_mask |= bit;
    t->flags |= thrown_item::DONT_HIT_OWNER;
  };
  // The bit follows the place in grenade_ids: proximity_mine at index 4 gets 0x10. Reordering the
  // list is harmless as long as both functions use it.
  for (int i = 0; i < 8; ++i) guard(e->find_handheld_by_id(pooled_string(grenade_ids[i])), 1u << i);
  // The guided gourdel can carry an item that carries another in turn; these two take the bits
  // after the eight listed ones.
  entity* guided = e->find_handheld_by_id(pooled_string("guided_gourdel"));
  entity* linked = guided != nullptr ? guided->get_item(0) : nullptr;
  guard(linked, 0x100);
  guard(linked != nullptr ? linked->get_item(0) : nullptr, 0x200);
}

// Clears the flag only where the mask says this goal set it, so an item that was protected
// beforehand stays so. The walk and the bits must match protect_grenades exactly.
void grelk_melee_goal::unprotect_grenades() {
  entity* e = get_entity();
  if (e == nullptr) return;
  auto release = [&](entity* item, uint32_t bit) {
    thrown_item* t = as_thrown(item);
    if (t != nullptr && (grenade_mask & bit) != 0) t->flags &= ~thrown_item::DONT_HIT_OWNER;
  };
  for (int i = 0; i < 8; ++i) release(e->find_handheld_by_id(pooled_string(grenade_ids[i])), 1u << i);
  entity* guided = e->find_handheld_by_id(pooled_string("guided_gourdel"));
  entity* linked = guided != nullptr ? guided->get_item(0) : nullptr;
  release(linked, 0x100);
  release(linked != nullptr ? linked->get_item(0) : nullptr, 0x200);
}

}  // namespace zv
