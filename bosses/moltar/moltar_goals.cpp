/*
 * Decides what the moltar does against its target: shoot and keep away with the rifle, then close
 * in with the machete. The rifle goal's priority is 1.5 and the melee goal's 1, so melee ranks
 * first only once the rifle is broken and that goal falls to 0, or while a pending hit reaction
 * lifts melee to 1002. Damage callbacks and grenade checks only leave a mark, and a later think
 * answers it with a pooled action. Timers space the attacks and moves, and think starts most new
 * actions only when none is running.
 */
#include "bosses/moltar/moltar_goals.h"

#include <cmath>

#include "ai/actions/grapple_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "enemies/soldiers/soldier_items.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/level_hook.h"
#include "items/carried_item.h"
#include "items/guns/gun.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "world/collision/line_query.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/message_board.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

// Stops at exactly 0, which is what the "<= 0" tests on the timers count on.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// Base 4 and var 2 with a draw of -0.5 give 3. A var larger than base can give a time below 0,
// which the timers treat as already run out.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

bool alive(entity* e) { return e != nullptr && e->is_alive(); }

bool busy(const ai_goal& g) { return !g.actions.empty(); }

damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? e->damage.base()->as_registered() : nullptr;
}

// The share of hit points lost, in percent; 0 for a maximum of 0 or less.
float damage_taken(entity* e) {
  if (e == nullptr || e->damage == nullptr) return 0.0f;
  const clamped_int& hp = e->damage.base()->hit_points;
  if (hp.max <= 0) return 0.0f;
  // Example: 150 of 200 points left reads 25.
  return static_cast<float>(hp.max - hp.value) / static_cast<float>(hp.max) * 100.0f;
}

entity* carried(entity* e, const char* id) { return e != nullptr ? e->find_handheld_by_id(pooled_string(id)) : nullptr; }

bool current_goal_is(const ai_component* ai, const packed_name& type) {
  const ai_goal* g = ai != nullptr ? ai->current_goal : nullptr;
  return g != nullptr && g->type_name == type;
}

const packed_name& prone_type() {
  static const packed_name name("PRONE");
  return name;
}

// The current goal lies on the floor or was thrown: EXPLODED, WOUNDED or PRONE.
bool down_goal(const ai_component* ai) {
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED");
  return current_goal_is(ai, exploded) || current_goal_is(ai, wounded) || current_goal_is(ai, prone_type());
}

// A hit that the moltar answers: heavy, of the dodgeable flags, or any while it lies PRONE.
bool qualifying_hit(const damage_info& hit, const ai_component* ai) {
  return hit.kind == DAMAGE_HEAVY || (hit.hit_flags & 0x2001) != 0 || current_goal_is(ai, prone_type());
}

// A grenade in flight within its thrown item's damage radius + 4 that is heading for the entity.
bool grenade_incoming(entity& me, entity& g) {
  auto* gr = dynamic_cast<grenade*>(&g);
  if (gr == nullptr) return false;
  const thrown_item* item = gr->get_item();
  // A radius of 6 gives a reach of 10, compared below as squares. Without a thrown item the reach
  // is just the 4.
  const float reach = (item != nullptr ? item->radius : 0.0f) + 4.0f;
  const vector3d at = g.get_abs_position();
  const vector3d to_me = me.get_abs_position() - at;
  if (to_me.length2() > reach * reach) return false;
  const physical_interface* body = get_physical_interface(g);
  // The dot product is positive when the velocity points toward the moltar. A grenade without a
  // body shows no heading, so in this range it counts as incoming.
  if (body == nullptr || vector3d_dot(body->velocity, to_me) > 0.0f) return true;
  // A guided grenade may fly elsewhere for the moment, so its facing is tested too.
  return g.is_guided() && vector3d_dot(g.get_abs_po()->get_z_facing(), to_me) > 0.0f;
}

void say_line(ai_component* ai, const char* line, float level) {
  if (ai != nullptr && ai->speech != nullptr) ai->speech->say(pooled_string(line), level, 1.0f);
}

bool play(ai_component* ai, const char* set, int slot, uint32_t play_flags) {
  return ai != nullptr && ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

void play_combat_idle(ai_component* ai) {
  // play answers false when the first clip does not start, and IDLE takes its place.
  if (!play(ai, "COMBAT_IDLE", 0, 0xA05)) play(ai, "IDLE", 0, 0xA05);
}

// A side roll on channel 9 held where it starts.
void start_roll(ai_goal& g, const char* name) {
  anim_action* roll = anim_action::cache::acquire(&g);
  roll->init(pooled_string(name), 9, pooled_string(), false, false, false, true, false, 1.0f);
  roll->hold = true;
  g.start_action(roll);
}

vector3d normalised_or_zero(const vector3d& v) {
  const float l2 = v.length2();
  // A vector shorter than about 1e-5 comes back as it is, not as an exact zero.
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

using M = moltar_melee_goal;
// One row ties a file key and a number name to a member, so handle_chunk, set_num and get_num
// share the same list. The spin damage is an integer and is handled by hand in all three.
const goal_bits::float_setting<M> melee_keys[] = {
    {"reload_time", "RELOAD_TIME", &M::reload_time},
    {"reload_time_var", "RELOAD_TIME_VAR", &M::reload_time_var},
    {"move_time", "MOVE_TIME", &M::move_time},
    {"move_time_var", "MOVE_TIME_VAR", &M::move_time_var},
    {"potion_time", "POTION_TIME", &M::potion_time},
    {"potion_time_var", "POTION_TIME_VAR", &M::potion_time_var},
    {"potion_wait", "POTION_WAIT", &M::potion_wait},
    {"potion_wait_var", "POTION_WAIT_VAR", &M::potion_wait_var},
    {"rage_damage_mod", "RAGE_DAMAGE_MOD", &M::rage_damage_mod},
    {"rage_reload_mod", "RAGE_RELOAD_MOD", &M::rage_reload_mod},
    {"dodge_chance", "DODGE_CHANCE", &M::dodge_chance},
    {"max_dist_for_long_jump", "MAX_DIST_FOR_LONG_JUMP", &M::max_dist_for_long_jump},
};

using R = moltar_rifle_goal;
const goal_bits::float_setting<R> rifle_keys[] = {
    {"reload_time", "RELOAD_TIME", &R::reload_time},
    {"reload_time_var", "RELOAD_TIME_VAR", &R::reload_time_var},
    {"aim_speed_mod", "AIM_SPEED_MOD", &R::aim_speed_mod},
    {"accuracy", "ACCURACY", &R::accuracy},
    {"rifle_multiplicative", "RIFLE_MULTIPLICATIVE", &R::rifle_multiplicative},
};

}  // namespace

// --- Melee -------------------------------------------------------------------------------------------

moltar_melee_goal::moltar_melee_goal(ai_component* owning_ai)
    : ai_goal(owning_ai), taunt_timer(15.0f + 2.0f * zv_rand_signed()) {
  type_name = packed_name("MOLTAR_MELEE");
  // Attached for the goal's whole life and not just while it is active, because can_react also
  // answers hits taken under one of the down goals.
  damage_callback.attach(get_entity(), &on_damaged, this);
}

moltar_melee_goal::~moltar_melee_goal() {
  // The looped sound is held only by this instance number, so nothing else here could stop it once
  // the goal is gone.
  if (berserk_loop_on) audStopSound(berserk_loop);
}

ai_goal* moltar_melee_goal::clone(ai_component* new_owner) { return new moltar_melee_goal(new_owner); }

void moltar_melee_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (goal_bits::read_setting(*this, melee_keys, file, key)) return;
  if (key == "machette_spin_damage") {
    file.read_int(machette_spin_damage);
    return;
  }
  ai_goal::handle_chunk(file, key);
}

bool moltar_melee_goal::set_num(const packed_name& name, float value) {
  if (goal_bits::set_setting(*this, melee_keys, name, value)) return true;
  static const packed_name spin("MACHETTE_SPIN_DAMAGE");
  if (name == spin) {
    // The fraction is dropped: 42.9 is stored as 42.
    machette_spin_damage = ftol_truncate(value);
    return true;
  }
  return ai_goal::set_num(name, value);
}

bool moltar_melee_goal::get_num(const packed_name& name, float& out) {
  if (goal_bits::get_setting(*this, melee_keys, name, out)) return true;
  static const packed_name spin("MACHETTE_SPIN_DAMAGE"), rage("RAGE_LEVEL"), taken("DMG_TAKEN");
  if (name == spin) {
    out = static_cast<float>(machette_spin_damage);
    return true;
  }
  // Gives the share of the rage still left: a timer at 6 of a drawn length of 20 reads 0.3.
  if (name == rage) {
    // A drawn length of 0 or less reads as no rage at all.
    out = berserk_duration > 0.0f ? berserk_timer / berserk_duration : 0.0f;
    return true;
  }
  if (name == taken) {
    out = damage_taken(get_entity());
    return true;
  }
  return ai_goal::get_num(name, out);
}

// Called from compute_priority and not from think, so the timers, the rage and its sound do not
// depend on this goal being the active one.
void moltar_melee_goal::update_timers(float dt) {
  count_down(move_timer, dt);
  count_down(taunt_timer, dt);
  count_down(potion_timer, dt);
  count_down(reload_timer, dt);
  count_down(berserk_timer, dt);
  if (owner == nullptr) return;
  // Comes after the countdown and before the berserk test below, so the call in which the timer
  // reaches 0 already sets damage_mod back to 1.
  if (moltar::is_berserk(*owner) && berserk_timer <= 0.0f) end_berserk();
  voice* speech = owner->speech;
  if ((owner->flags & HIT_RECEIVED) != 0 && zv_rand_unit() >= 0.75f && speech != nullptr && !speech->is_speaking()) {
    speech->say(pooled_string("TAUNT_WOUNDED"), 1.4f, 1.0f);
  }
  damage_interface* d = damage_of(get_entity());
  if (!moltar::is_berserk(*owner)) {
    if (d != nullptr) d->damage_mod = 1.0f;
    return;
  }
  // Written at each call during the rage, since the stop of the spin or the potion turns these
  // bits on again.
  owner->set_flags(moltar::wound_bits, false);
  if (d != nullptr) d->damage_mod = rage_damage_mod;
  // think clears this mark for some of the potions; the line is then spoken once, when the rage
  // has really begun.
  if (!potion_vo_said) {
    say_line(owner, "POTION_VO", 1.5f);
    potion_vo_said = true;
  }
  entity* e = get_entity();
  // The mark is set only when a sound did start, so a failed start is tried again at the next
  // call.
  if (!berserk_loop_on && e != nullptr && e->sound != nullptr) {
    if (auto* s = dynamic_cast<sound_ifc*>(e->sound.base())) {
      static const packed_name loop("berserk_loop");
      if (sound_entry* played = s->play_3d_sound_grp_looped(loop, 1.0f, 1.0f)) {
        berserk_loop = played->instance;
        berserk_loop_on = true;
      }
    }
  }
}

void moltar_melee_goal::end_berserk() {
  // Does nothing unless the moltar is berserk, so deactivate may call it without asking first.
  if (owner == nullptr || !moltar::is_berserk(*owner)) return;
  if (berserk_loop_on) {
    audStopSound(berserk_loop);
    berserk_loop = 0;
    berserk_loop_on = false;
  }
  owner->goal_flags &= ~moltar::berserk_bit;
  post_message("killing berserk!", 2.0f);
  call_level_hook("moltar_end_berserk(entity)", {get_entity()});
  owner->set_flags(moltar::wound_bits, true);
  // The wait for the next potion is counted from the end of the rage, not from the last drink.
  potion_timer = drawn(potion_wait, potion_wait_var);
}

float moltar_melee_goal::compute_priority(float dt) {
  update_timers(dt);
  entity* t = owner != nullptr ? owner->get_target() : nullptr;
  // A missing or dead target wins over a pending reaction. The 1002 lasts until hit_reaction_step
  // or deactivate clears the mark.
  if (!alive(t)) {
    priority = 0.0f;
  } else if (hit_reaction && alive(get_entity())) {
    priority = 1002.0f;
  } else {
    priority = 1.0f;
  }
  return priority;
}

void moltar_melee_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  if (e == nullptr || owner == nullptr) return;
  if (e->time == nullptr) create_time_interface(*e);
  entity* blade = carried(e, moltar::machete_id);
  // The blade is required: the steps below read it without another test.
  if (blade == nullptr) {
    fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", "moltar_melee", e->id.get_name().c_str(),
                 "item", moltar::machete_id, e->file_name.c_str());
  }
  machete = entity_handle(blade);
  if (!soldier_items::is_drawn(*blade)) {
    // With the potion timer at 0, the first think after the draw action ends drinks at once,
    // unless a hit reaction comes first.
    potion_timer = 0.0f;
    auto* draw = draw_weapon_action::cache::acquire(this);
    draw->set_item(blade);
    start_action(draw);
  }
  owner->set_engaged(false);
  throw_knife = entity_handle(carried(e, moltar::knife_id));
  // can_react turns hits away until this is set, so nothing is dodged before the goal has run
  // once.
  armed = true;
  play_combat_idle(owner);
}

void moltar_melee_goal::deactivate() {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(0);
  // A rage outlives a mere change of goal. At death it has to end here, or its loop would play on.
  if (!alive(e)) end_berserk();
  hit_reaction = false;
  ai_goal::deactivate();
}

bool moltar_melee_goal::can_react() const {
  // ready is false during moves that must not be cut short, such as the combo, a lunge, a jump or
  // the potion, so hits then count in full.
  if (!armed || !ready) return false;
  return active || down_goal(owner);
}

void moltar_melee_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<moltar_melee_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  damage_interface* d = damage_of(e);
  if (d == nullptr || !g->can_react() || !e->is_alive()) return;
  // Works on a copy of the hit; the change further down must go to d->last_hit itself to have an
  // effect.
  const damage_info hit = d->last_hit;
  if (!qualifying_hit(hit, g->owner)) return;
  // One draw decides both things, so the damage is waived exactly when a reaction follows. The
  // reaction itself waits for think, because this runs inside the hit's signal.
  if (zv_rand_unit() <= g->dodge_chance) {
    d->last_hit.damage = 0;
    g->hit_reaction = true;
  }
}

void moltar_melee_goal::check_incoming() {
  entity* e = get_entity();
  if (hit_reaction || e == nullptr || owner == nullptr) return;
  for (const entity_handle& h : flying_grenades()) {
    entity* g = h.get();
    if (g == nullptr || !grenade_incoming(*e, *g)) continue;
    // A new draw is made for each grenade at each call, so one that stays in range gets several
    // chances of being noticed. A berserk moltar notices without luck.
    if (zv_rand_unit() <= dodge_chance || moltar::is_berserk(*owner)) {
      hit_reaction = true;
      return;
    }
  }
}

void moltar_melee_goal::dodge_roll() {
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d p = e->get_abs_position();
  // Tests 3 units along the x facing for ROLL_L and then the same length the other way for ROLL_R.
  // With both sides blocked there is no roll.
  const vector3d side = e->get_abs_po()->get_x_facing() * 3.0f;
  line_query q;
  q.start = p;
  q.end = p + side;
  const char* roll = nullptr;
  if (!q.check(0x2003, false)) {
    roll = "ROLL_L";
  } else {
    // The query is used a second time, so the first result has to go before the new ends are set.
    q.clear_result();
    q.start = p;
    q.end = p - side;
    if (!q.check(0x2003, false)) roll = "ROLL_R";
  }
  if (roll != nullptr) start_roll(*this, roll);
}

float moltar_melee_goal::drawn_reload() const { return drawn(reload_time, reload_time_var); }

void moltar_melee_goal::to_target(float radius) {
  if (entity* t = owner->get_target()) owner->goto_point(t->get_abs_position(), radius, true, true, false);
}

void moltar_melee_goal::hit_reaction_step(float dist2) {
  // Cleared before any return, so a reaction that cannot be carried out now is spent and not kept
  // for later.
  hit_reaction = false;
  // Busy but ready means an action that may be dropped, such as a punch or the spin; busy and not
  // ready must finish.
  if (busy(*this) && !ready) return;
  release_all_actions();
  entity* e = get_entity();
  entity* target = owner->get_target();
  const bool berserk = moltar::is_berserk(*owner);
  int n;
  // A grab needs the hero within 3 units (9 is 3 squared) and the moltar's own HELD_BITS clear. A
  // result of 2 or more tries it: 1 in 3 when calm, 3 in 5 when berserk. The other case draws 0 or
  // 1 and so goes on to the roll.
  if ((owner->flags & HELD_BITS) == 0 && dist2 <= 9.0f && target != nullptr && target->is_hero()) {
    n = zv_rand() % (berserk ? 5 : 3);
  } else {
    n = zv_rand() % 2;
  }
  if (n >= 2) {
    world_dynamics_system* w = world_dynamics_system::instance;
    entity* pit = w != nullptr ? w->find_entity(pooled_string("THROW_PIT_TARGET")) : nullptr;
    if (pit != nullptr && e != nullptr) {
      const vector3d at = pit->get_abs_position();
      // The pit must lie within 2 units of the moltar's height and be sensed from here. If not,
      // the reaction falls through to the roll.
      if (std::fabs(at.y - e->get_abs_position().y) < 2.0f && owner->eye != nullptr &&
          owner->eye->can_sense_point(at, 30.0f, nullptr)) {
        auto* grab = grapple_action::cache::acquire(this);
        grab->set_throw_target(target, at);
        start_action(grab);
        // Keeps think from turning the moltar back to its target during the throw.
        pit_throw = true;
        ready = false;
        return;
      }
    }
  }
  dodge_roll();
  // Set even when no roll found room; think makes it true again as soon as no action runs.
  ready = false;
}

void moltar_melee_goal::strike_step(bool clear_ahead) {
  entity* target = owner->get_target();
  const bool berserk = moltar::is_berserk(*owner);
  owner->stop_jockey();
  // Set before an attack starts, because moltar::strike finds its victim only through this handle.
  owner->melee_partner = entity_handle(target);
  // Drawn ahead of the test for a clear way, so a call that starts no attack also uses up the
  // wait.
  reload_timer = drawn_reload();
  if (berserk) {
    const ai_component* held = ai_component::ai_of_entity(target);
    // The rage shortens the wait only while the target's AI has its HELD_BITS clear; otherwise the
    // full draw stands.
    if (held == nullptr || (held->flags & HELD_BITS) == 0) reload_timer *= rage_reload_mod;
  }
  if (busy(*this) || !clear_ahead) return;
  const int k = zv_rand() % 8;
  // Column of the draw: 0 punch, 1 machete, 2 combo, 3 spin.
  int attack;
  if (berserk) {
    // Out of 8 draws, rage gives 4 machete cuts, 2 combos and 2 spins. Calm gives 3 punches, 3
    // cuts, 1 combo and 1 spin.
    attack = k <= 3 ? 1 : k <= 5 ? 2 : 3;
  } else {
    attack = k <= 2 ? 0 : k <= 5 ? 1 : k == 6 ? 2 : 3;
  }
  switch (attack) {
    case 0: {
      auto* punch = melee_strike_action::cache::acquire(this);
      punch->init(pooled_string("PUNCH"), pooled_string(), 7, 3, 0.0f, 1.0f);
      punch->damage_mod = 1.0f;
      start_action(punch);
      break;
    }
    case 1: {
      auto* cut = melee_item_action::cache::acquire(this);
      cut->init(machete.get(), 7, 3);
      start_action(cut);
      break;
    }
    case 2: {
      auto* combo = moltar_impact_action::cache::acquire(this);
      combo->init(pooled_string("ATTACK_COMBO"), 7, pooled_string());
      start_action(combo);
      // Only the combo of these four clears ready, so a hit reaction can break off the others but
      // not this one.
      ready = false;
      break;
    }
    default: {
      auto* spin = moltar_360_machete_action::cache::acquire(this);
      spin->set_damage(machette_spin_damage);
      start_action(spin);
      break;
    }
  }
}

// Keeps the moltar moving between attacks: a leap to a path node first, then a run at the target,
// then a step aside. Each choice that fails its draw or its conditions falls through to the next.
// The caller must have a living entity and an owner, as think makes sure.
void moltar_melee_goal::reposition(bool clear_ahead) {
  if (move_timer > 0.0f) return;
  entity* e = get_entity();
  entity* target = owner->get_target();
  const vector3d p = e->get_abs_position();
  // One toss serves twice: it picks the node nearest the target or a random one, and then a lunge
  // for the first or a plain jump for the second.
  const bool b = zv_rand_unit() < 0.5f;
  path_graph* path = owner->get_path();
  if (!busy(*this) && zv_rand_unit() < 0.75f && path != nullptr) {
    path_node* node = nullptr;
    if (b) {
      if (target != nullptr) node = path->find_nearest_node(target->get_abs_position(), false, true);
    } else {
      node = path->pick_random_node(p, true, -1.0f, 10.0f);
    }
    if (node != nullptr) {
      if (b) {
        owner->melee_partner = entity_handle(target);
        auto* lunge = moltar_lunge_action::cache::acquire(this);
        lunge->set_point(node->position);
        start_action(lunge);
        // A lunge ends in a blow, so the next attack has to wait a little; the jump leaves the
        // reload alone.
        reload_timer = 1.0f;
      } else {
        auto* jump = moltar_long_jump_action::cache::acquire(this);
        jump->set_point(node->position);
        start_action(jump);
      }
      ready = false;
      move_timer = 2.5f + zv_rand_signed();
      return;
    }
  }
  if (zv_rand_unit() < 0.75f && target != nullptr && clear_ahead) {
    // move_timer stays at 0 here, so the next call is free to draw again.
    to_target(2.0f);
    return;
  }
  const float a = std::fabs(zv_rand_signed());
  const float c = 1.0f - a;
  const float s = zv_rand_unit() < 0.5f ? 1.0f : -1.0f;
  const po* at = e->get_abs_po();
  // Steps 1.5 units at most, mixed from sideways and backward. With a = 0.4 and s = 1 that is 0.6
  // along the x facing and 0.9 back.
  owner->jockey_to_point(p + (at->get_x_facing() * (s * a) - at->get_z_facing() * c) * 1.5f);
  move_timer = drawn(move_time, move_time_var);
}

void moltar_melee_goal::attack_step(float dist2, float dy, float range2, bool clear_ahead) {
  // Ends the straight run in, so a target that gets away again can once more be met with a leap.
  approaching = false;
  if (reload_timer > 0.0f || busy(*this)) {
    reposition(clear_ahead);
    return;
  }
  // Now and then moves even though an attack is ready, which keeps the attacks from coming in a
  // fixed beat.
  if (move_timer <= 0.0f && zv_rand_unit() >= 0.8f) {
    reposition(clear_ahead);
    return;
  }
  entity* target = owner->get_target();
  entity* knife = throw_knife.get();
  const vector3d t = target->get_abs_position();
  // Knives are for a target out of range or at least 2 units above or below, and only when it lies
  // inside the knife cone. range2 and dist2 are both squares.
  if (!(std::fabs(dy) < 2.0f && dist2 <= range2) && knife != nullptr && owner->within_yaw_of_point(t, knife_cone)) {
    owner->stop_jockey();
    auto* fan = item_fan_launch_action::cache::acquire(this);
    fan->init_at_point(knife, t, knife_count, get_entity()->get_abs_po()->get_y_facing(), knife_fan);
    start_action(fan);
    reload_timer = drawn_reload();
    return;
  }
  if (dist2 > close_in2 && clear_ahead) {
    // A calm moltar sometimes sidles up to the target; a berserk one runs straight in.
    if (!moltar::is_berserk(*owner) && zv_rand_unit() >= 0.8f) {
      owner->jockey_to_point(t);
    } else {
      to_target(1.5f);
    }
    return;
  }
  strike_step(clear_ahead);
}

void moltar_melee_goal::approach(float dist2, float dy, bool clear_ahead) {
  entity* target = owner->get_target();
  // 100 is 10 units squared. Once set, approaching keeps the moltar running and stops new leap
  // draws until attack_step clears it.
  if (dist2 <= 100.0f || approaching) {
    if (clear_ahead) {
      to_target(0.5f);
      approaching = true;
    }
    return;
  }
  if (busy(*this) || target == nullptr || !clear_ahead) return;
  // In jumping distance and at much the same height, lunge, jump and run are each drawn one time
  // in three. Otherwise n is 3, which is the run.
  const int n = dist2 < max_dist_for_long_jump * max_dist_for_long_jump && std::fabs(dy) < 2.0f ? zv_rand() % 3 : 3;
  const vector3d t = target->get_abs_position();
  if (n == 0) {
    // Only the lunge carries a blow, so only it has to wait for the reload.
    if (reload_timer > 0.0f) return;
    owner->melee_partner = entity_handle(target);
    auto* lunge = moltar_lunge_action::cache::acquire(this);
    lunge->set_point(t);
    start_action(lunge);
    reload_timer = 2.0f;
    ready = false;
  } else if (n == 1) {
    owner->melee_partner = entity_handle(target);
    const vector3d along = normalised_or_zero(t - get_entity()->get_abs_position());
    auto* jump = moltar_long_jump_action::cache::acquire(this);
    // Lands 4 units short of the target: one 15 units off is met with a jump of 11, which ends
    // near it and not on top of it.
    jump->set_point(t - along * 4.0f);
    start_action(jump);
    ready = false;
  } else {
    to_target(5.0f);
    approaching = true;
    move_timer = 1.0f;
  }
}

float moltar_melee_goal::think(float dt) {
  entity* e = get_entity();
  entity* target = owner != nullptr ? owner->get_target() : nullptr;
  if (e != nullptr && alive(target)) {
    const vector3d p = e->get_abs_position();
    const vector3d t = target->get_abs_position();
    line_query ahead;
    ahead.start = p;
    ahead.end = p + e->get_abs_po()->get_z_facing() * 2.0f;
    // Two units of free way ahead are asked for before runs and strikes begin, so this one test is
    // shared by the steps below.
    const bool clear_ahead = !ahead.check(5, false);
    const vector3d d = p - t;
    const float dist2 = d.length2();
    const float dy = d.y;
    const bool berserk = moltar::is_berserk(*owner);

    // A winning draw rests the taunt for about 10, a losing one for about 5. The winning draw
    // counts even when the moltar is already speaking and says nothing.
    if (taunt_timer <= 0.0f) {
      if (zv_rand_unit() >= 0.75f) {
        if (owner->speech != nullptr && !owner->speech->is_speaking()) owner->speech->say_event(11, 1.3f, 1.0f, -1.0f);
        taunt_timer = 10.0f + 2.0f * zv_rand_signed();
      } else {
        taunt_timer = 5.0f + zv_rand_signed();
      }
    }
    // Has to come before the reaction below: an action that has just ended must no longer block
    // it.
    if (!busy(*this)) {
      ready = true;
      pit_throw = false;
    }
    // The order ranks the answers: a pending reaction, then a potion, then closing in on an unseen
    // target, then the attack.
    if (hit_reaction) {
      hit_reaction_step(dist2);
    } else if (!berserk && potion_timer <= 0.0f && !busy(*this)) {
      auto* potion = moltar_berserk_action::cache::acquire(this);
      berserk_loop_on = false;
      start_action(potion);
      // The rage is timed from the start of the drink while its bit comes only at the second cue,
      // so drinking uses up part of it.
      berserk_timer = berserk_duration = drawn(potion_time, potion_time_var);
      if (zv_rand_unit() >= 0.65f) potion_vo_said = false;
      ready = false;
    } else if ((owner->flags & TARGET_SEEN) == 0) {
      approach(dist2, dy, clear_ahead);
    } else {
      // Squares of 5 and 8 units. In a rage the moltar counts as near only when closer, so it runs
      // or leaps more.
      const float range2 = berserk ? 25.0f : 64.0f;
      // Out of range, attack_step is still the way in when a knife is at hand and the reload is
      // over, since it holds the throw.
      if (dist2 <= range2 || (reload_timer <= 0.0f && !busy(*this) && throw_knife.get() != nullptr)) {
        attack_step(dist2, dy, range2, clear_ahead);
      } else {
        approach(dist2, dy, clear_ahead);
      }
    }
    // Turns only when standing or sidestepping, so it does not fight the turning of a run.
    if (!pit_throw && ((owner->flags & REACHED) != 0 || owner->is_jockeying())) owner->face_point(t, 0.5f);
    // A running target leaves the old destination behind, so the order is given anew whenever the
    // timer runs out.
    if (approaching && move_timer <= 0.0f && clear_ahead) {
      to_target(5.0f);
      move_timer = 1.0f;
    }
  }
  // Comes last, so a grenade noticed now is answered in the next think.
  if (!busy(*this)) check_incoming();
  return ai_goal::think(dt);
}

// --- Rifle -------------------------------------------------------------------------------------------

moltar_rifle_goal::moltar_rifle_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("MOLTAR_RIFLE");
  // Attached for the goal's life, like the melee goal's, so hits are also answered under the down
  // goals.
  damage_callback.attach(get_entity(), &on_damaged, this);
}

moltar_rifle_goal::~moltar_rifle_goal() = default;

ai_goal* moltar_rifle_goal::clone(ai_component* new_owner) { return new moltar_rifle_goal(new_owner); }

void moltar_rifle_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (goal_bits::read_setting(*this, rifle_keys, file, key)) return;
  ai_goal::handle_chunk(file, key);
}

bool moltar_rifle_goal::set_num(const packed_name& name, float value) {
  if (goal_bits::set_setting(*this, rifle_keys, name, value)) return true;
  return ai_goal::set_num(name, value);
}

bool moltar_rifle_goal::get_num(const packed_name& name, float& out) {
  if (goal_bits::get_setting(*this, rifle_keys, name, out)) return true;
  static const packed_name taken("DMG_TAKEN"), rounds("NUM_ROUNDS");
  if (name == taken) {
    out = damage_taken(get_entity());
    return true;
  }
  if (name == rounds) {
    const gun* g = dynamic_cast<const gun*>(rifle.get());
    out = g != nullptr ? static_cast<float>(g->rounds_left) : 0.0f;
    return true;
  }
  return ai_goal::get_num(name, out);
}

aimer* moltar_rifle_goal::chest() const {
  static const packed_name name("CHEST");
  return owner != nullptr ? owner->find_aimer(name) : nullptr;
}

void moltar_rifle_goal::beam(bool on) {
  entity* r = rifle.get();
  // think asks for the beam at each call, and only a real change is passed on to the weapon.
  if (r != nullptr && weapon::target_beam_on(*r) != on) weapon::set_target_beam(*r, on);
}

float moltar_rifle_goal::compute_priority(float) {
  entity* e = get_entity();
  entity* t = owner != nullptr ? owner->get_target() : nullptr;
  if (rifle.get() == nullptr) rifle = entity_handle(carried(e, moltar::rifle_id));
  carried_item* r = as_carried_item(rifle.get());
  if (!alive(t) || r == nullptr) {
    // While the rifle is being broken the goal is busy and keeps 1.5, so the action can finish.
    // Only then does the rifle goal fall to 0 and leave the field to melee.
    priority = 0.0f;
  } else if (rifle_broken && !busy(*this)) {
    r->hide();
    priority = 0.0f;
  } else {
    priority = 1.5f;
  }
  return priority;
}

void moltar_rifle_goal::activate() {
  ai_goal::activate();
  node_vector<entity*> found;
  collect_numbered_entities(found, pooled_string("MOLTAR_JUMP_A"), true);
  const int count_a = static_cast<int>(found.size());
  jump_points_a.clear();
  for (entity* p : found) jump_points_a.emplace_back(p);
  collect_numbered_entities(found, pooled_string("MOLTAR_JUMP_B"), true);
  const int count_b = static_cast<int>(found.size());
  jump_points_b.clear();
  for (entity* p : found) jump_points_b.emplace_back(p);
  // choose_jump_pair matches landing and take-off points by index, so the two lists must be of
  // equal length.
  if (count_a != count_b) fatal_errorf("Mismatch in jump point array sizes (a(%d) vs. b(%d)", count_a, count_b);
  entity* e = get_entity();
  if (rifle.get() == nullptr) rifle = entity_handle(carried(e, moltar::rifle_id));
  play(owner, "AIM_HUNTRIFLE_R", 4, 0xA24);
  play_combat_idle(owner);
  if (!in_sights_said) {
    say_line(owner, "IN_SIGHTS", 1.5f);
    in_sights_said = true;
    // Leaves time for the line before the first shot; later activations skip both.
    shot_timer = 0.75f;
  }
  if (aimer* c = chest()) {
    // The aimer's nodes and speed and the AI's attack bit are set here and put back in deactivate,
    // so a change to one place needs its match in the other.
    c->set_current_nodes(moltar::hand_entity_of(rifle.get()), nullptr);
    c->set_speed_scale(aim_speed_mod);
  }
  if (owner != nullptr) {
    owner->set_flags(moltar::busy_in_attack, true);
    owner->set_engaged(false);
  }
  // A jump planned before the last deactivation is dropped, as its points were chosen for an older
  // target position.
  heading_for_jump = false;
}

void moltar_rifle_goal::deactivate() {
  if (aimer* c = chest()) {
    c->set_enabled(false);
    c->reset_current_nodes();
    c->set_speed_scale(1.0f);
  }
  if (owner != nullptr) owner->set_flags(moltar::busy_in_attack, false);
  beam(false);
  if (entity* e = get_entity()) {
    e->kill_anim(4);
    e->kill_anim(0);
  }
  ai_goal::deactivate();
}

void moltar_rifle_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<moltar_rifle_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  damage_interface* d = damage_of(e);
  if (d == nullptr || !e->is_alive()) return;
  // A busy moltar takes hits in full, unless a down goal is current. There is no chance draw as in
  // melee: each hit that qualifies is waived.
  if (!((g->active && !busy(*g)) || down_goal(g->owner))) return;
  if (!qualifying_hit(d->last_hit, g->owner)) return;
  d->last_hit.damage = 0;
  g->hit_reaction = true;
}

void moltar_rifle_goal::check_incoming() {
  entity* e = get_entity();
  if (hit_reaction || e == nullptr) return;
  for (const entity_handle& h : flying_grenades()) {
    entity* g = h.get();
    if (g != nullptr && grenade_incoming(*e, *g)) {
      hit_reaction = true;
      return;
    }
  }
}

void moltar_rifle_goal::choose_jump_pair(const vector3d& t, vector3d& landing, vector3d& take_off) {
  entity* e = get_entity();
  const vector3d p = e != nullptr ? e->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
  // Pairs whose two points are both still there, farthest landing point from t.
  entity* best_a = nullptr;
  entity* best_b = nullptr;
  // Lies below any squared distance, so the first complete pair is taken; of equally far ones the
  // later wins.
  float best_d2 = -1.0f;
  const size_t n = std::min(jump_points_a.size(), jump_points_b.size());
  for (size_t i = 0; i < n; ++i) {
    entity* a = jump_points_a[i].get();
    entity* b = jump_points_b[i].get();
    if (a == nullptr || b == nullptr) continue;
    const float d2 = (a->get_abs_position() - t).length2();
    if (d2 >= best_d2) {
      best_d2 = d2;
      best_a = a;
      best_b = b;
    }
  }
  if (best_a == nullptr) {
    // With no pair left the moltar jumps 10 units straight away from t: from (0, 0, 0) with t at
    // (0, 0, 5) it lands at (0, 0, -10). The take-off is its own place, so relocate sees no walk
    // to make.
    landing = p + normalised_or_zero(p - t) * 10.0f;
    take_off = p;
    return;
  }
  landing = best_a->get_abs_position();
  take_off = best_b->get_abs_position();
}

void moltar_rifle_goal::fire_one_round(entity& target) {
  // think turns the aimer on again when the shot is over and the moltar is free.
  if (aimer* c = chest()) c->set_enabled(false);
  owner->melee_partner = entity_handle(&target);
  auto* fire = gun_fire_action::cache::acquire(this);
  fire->init_rounds(rifle.get(), 1, nullptr);
  start_action(fire);
  shot_timer = drawn(reload_time, reload_time_var);
  // Makes think relocate as soon as the moltar stands still, so it does not fire twice from one
  // place.
  just_fired = true;
}

void moltar_rifle_goal::start_jump(const vector3d& landing) {
  auto* jump = moltar_long_jump_action::cache::acquire(this);
  jump->set_point(landing);
  start_action(jump);
  heading_for_jump = false;
  if (aimer* c = chest()) c->set_enabled(false);
}

void moltar_rifle_goal::relocate(const vector3d& p, const vector3d& t) {
  beam(false);
  just_fired = false;
  vector3d a, b;
  choose_jump_pair(t, a, b);
  const bool seen = owner->eye != nullptr && owner->eye->can_sense_point(a, 60.0f, nullptr);
  // Walks when the landing point is nearer than 3 units, cannot be sensed or differs by more than
  // 1.5 in height; a jump is kept for the other cases.
  if ((a - p).length2() < 9.0f || !seen || std::fabs(a.y - p.y) > 1.5f) {
    owner->goto_point(a, 2.0f, true, true, false);
    heading_for_jump = false;
    return;
  }
  // Height is left out. More than 1 unit from the take-off point means walking there first, and
  // think starts the jump once it is reached.
  const float dx = b.x - p.x, dz = b.z - p.z;
  if (dx * dx + dz * dz > 1.0f) {
    owner->goto_point(b, 2.0f, true, true, false);
    heading_for_jump = true;
    jump_landing = a;
    return;
  }
  start_jump(a);
}

float moltar_rifle_goal::think(float dt) {
  entity* e = get_entity();
  entity* target = owner != nullptr ? owner->get_target() : nullptr;
  if (e == nullptr || owner == nullptr) return ai_goal::think(dt);
  const vector3d p = e->get_abs_position();
  const vector3d t = target != nullptr ? target->get_abs_position() : p;
  const vector3d d = t - p;
  const bool reached = (owner->flags & moltar_melee_goal::REACHED) != 0;
  const bool seen = (owner->flags & moltar_melee_goal::TARGET_SEEN) != 0;
  entity* r = rifle.get();
  count_down(shot_timer, dt);
  if (busy(*this) || (target != nullptr && !owner->within_yaw_of_point(t, view_cone))) {
    // Held at no less than this wait while busy or turned away, so no shot goes off in the instant
    // the moltar is free again.
    shot_timer = std::fmax(shot_timer, busy_shot_wait);
  }
  damage_interface* health = damage_of(e);
  const bool dry = r != nullptr && weapon::is_empty(*r);
  // With a maximum of 200 and a factor of 0.5, the rifle is given up at 100 points or fewer.
  const bool hurt = health != nullptr && static_cast<float>(health->hit_points.value) <=
                                             static_cast<float>(health->hit_points.max) * rifle_multiplicative;
  if (r != nullptr && (dry || hurt)) {
    beam(false);
    if (aimer* c = chest()) c->set_enabled(false);
    // The mark is set together with the start, so the rifle is broken once. If another action
    // still runs, a later think gets here again.
    if (!rifle_broken && !busy(*this)) {
      rifle_broken = true;
      say_line(owner, "NO_GUNS", 1.75f);
      auto* breaking = moltar_break_rifle_action::cache::acquire(this);
      breaking->init(r);
      start_action(breaking);
    }
  } else if (hit_reaction) {
    beam(false);
    // Spent even when the moltar is busy and no roll can start.
    hit_reaction = false;
    if (!busy(*this)) start_roll(*this, zv_rand_unit() < 0.5f ? "ROLL_L" : "ROLL_R");
  } else if (heading_for_jump) {
    if (reached) start_jump(jump_landing);
  } else if (!busy(*this) && target != nullptr) {
    count_down(jitter_timer, dt);
    if (jitter_timer <= 0.0f) {
      // An accuracy of 0.8 gives up to 0.6 of error on each axis, drawn anew after 0.5; an
      // accuracy of 1 gives no error.
      const float spread = (1.0f - accuracy) * 3.0f;
      aim_jitter.x = zv_rand_signed() * spread;
      aim_jitter.y = zv_rand_signed() * spread;
      aim_jitter.z = zv_rand_signed() * spread;
      jitter_timer = std::fabs(accuracy) * 0.5f + 0.1f;
    }
    if (aimer* c = chest()) {
      c->set_enabled(true);
      c->set_aim_point(t + aim_jitter);
    }
    // 25 is 5 units squared. A target this near makes the moltar leave without having fired.
    const bool near = d.length2() < 25.0f;
    if ((near || just_fired) && reached) {
      relocate(p, t);
    } else if (shot_timer <= 0.0f && std::fabs(owner->yaw_to_point(t)) <= shot_cone && r != nullptr) {
      fire_one_round(*target);
    }
  }
  if (!busy(*this)) check_incoming();
  // Read again because the branches above may have ordered a move since `reached` was taken.
  const bool at_rest = (owner->flags & moltar_melee_goal::REACHED) != 0;
  if (target != nullptr && !rifle_broken && at_rest) {
    beam(true);
    owner->face_point(t, 1.5f);
  } else {
    beam(false);
  }
  if (target != nullptr) {
    // Standing without sight of the target, the moltar goes after it. Walking with it in sight, it
    // either fires on the move or stops to aim, unless it is on its way to a jump.
    if (!seen && at_rest) {
      owner->goto_point(t, 2.0f, true, true, false);
    } else if (!heading_for_jump && !at_rest && seen) {
      if (zv_rand_unit() <= 0.5f && shot_timer <= 0.0f && !rifle_broken && !busy(*this) && r != nullptr) {
        if (aimer* c = chest()) {
          c->set_enabled(true);
          c->set_aim_point(t + aim_jitter);
        }
        fire_one_round(*target);
      } else {
        owner->stop_moving(false);
      }
    }
  }
  return ai_goal::think(dt);
}

// --- Test --------------------------------------------------------------------------------------------

moltar_test_goal::moltar_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("MOLTAR_TEST");
}

moltar_test_goal::~moltar_test_goal() = default;

ai_goal* moltar_test_goal::clone(ai_component* new_owner) { return new moltar_test_goal(new_owner); }

// Lies above the rifle's 1.5 and the plain melee 1 but below the melee reaction's 1002, and asks
// for no target.
float moltar_test_goal::compute_priority(float) { return priority = 10.0f; }

void moltar_test_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  if (e == nullptr) return;
  machete = entity_handle(carried(e, moltar::machete_id));
  rifle = entity_handle(carried(e, moltar::rifle_id));
  // The try-out stand needs no blade: without one there is nothing to draw.
  if (entity* blade = machete.get()) {
    auto* draw = draw_weapon_action::cache::acquire(this);
    draw->set_item(blade);
    start_action(draw);
  }
  play_combat_idle(owner);
  // One callback at a time, however often the goal is activated.
  damage_callback.attach(e, &on_damaged, this);
  throw_pending = false;
  home_position = e->get_abs_position();
}

void moltar_test_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  // Unlike the two fighting goals, this one listens for hits only while it is active.
  damage_callback.detach();
  ai_goal::deactivate();
}

void moltar_test_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<moltar_test_goal*>(goal);
  if (damage_interface* d = damage_of(static_cast<entity*>(owner_signaller))) d->last_hit.damage = 0;
  // Just a mark, so several hits during one throw lead to a single further throw.
  g->throw_pending = true;
}

float moltar_test_goal::think(float dt) {
  if (entity* e = get_entity()) {
    // Put back at each think, so knocks and throws do not carry the moltar away from where the
    // goal began.
    e->set_abs_position(home_position);
    e->update_last_po();
  }
  if (!busy(*this) && throw_pending) {
    throw_pending = false;
    world_dynamics_system* w = world_dynamics_system::instance;
    entity* pit = w != nullptr ? w->find_entity(pooled_string("THROW_PIT_TARGET")) : nullptr;
    auto* grab = grapple_action::cache::acquire(this);
    // Without the pit entity the throw is aimed at the world's origin.
    grab->set_throw_target(owner != nullptr ? owner->get_target() : nullptr,
                           pit != nullptr ? pit->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f));
    start_action(grab);
  }
  return ai_goal::think(dt);
}

}  // namespace zv
