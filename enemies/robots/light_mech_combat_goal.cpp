/*
 * Runs a light mech's fight as a state machine: each think refreshes the target, lets injury,
 * grenades or a hero's attack change the state, then moves, shoots, punches or spins by
 * light_mech_state. DECIDE picks a state from the distance band and sight of the target, and only
 * while no action runs. ENGAGE tracks, raises an arm and starts a volley or missile; when those
 * end it passes to REPOSITION, which leads back to DECIDE. The damage callback starts no movement
 * itself: it leaves a request flag and a state for the next think.
 */
#include "enemies/robots/light_mech_combat_goal.h"

#include <algorithm>
#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/spin_attack_action.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/goals/goal_bits.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "enemies/robots/sentry_combat_goal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "items/guns/gun.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/collision/line_query.h"
#include "world/world_hooks.h"
#include "world/game/message_board.h"

namespace zv {

using goal_bits::float_setting;

namespace {

using G = light_mech_combat_goal;

// One row serves handle_chunk, set_num, get_num and copy_settings alike, so a float setting added
// here is loaded, scripted and cloned at once.
const float_setting<G> settings[] = {
    {"comfort_threshhold", "COMFORT_THRESHHOLD", &G::comfort_threshhold},
    {"distance_to_threat", "DISTANCE_TO_THREAT", &G::distance_to_threat},
    {"accuracy", "ACCURACY", &G::accuracy},
    {"firing_delay", "FIRING_DELAY", &G::firing_delay},
    {"firing_variance", "FIRING_VARIANCE", &G::firing_variance},
    {"ppc_damage", "PPC_DAMAGE", &G::ppc_damage},
    {"tracking_time", "TRACKING_TIME", &G::tracking_time},
    {"health_threshhold", "HEALTH_THRESHHOLD", &G::health_threshhold},
    {"melee_threshhold", "MELEE_THRESHHOLD", &G::melee_threshhold},
    {"close_range_chance", "CLOSE_RANGE_CHANCE", &G::close_range_chance},
    {"melee_dodge_chance", "MELEE_DODGE_CHANCE", &G::melee_dodge_chance},
    {"explosive_dodge_chance", "EXPLOSIVE_DODGE_CHANCE", &G::explosive_dodge_chance},
    {"web_goo_dodge_chance", "WEB_GOO_DODGE_CHANCE", &G::web_goo_dodge_chance},
    {"spin_attack_chance", "SPIN_ATTACK_CHANCE", &G::spin_attack_chance},
    {"max_y_delta", "MAX_Y_DELTA", &G::max_y_delta},
    {"stay_time", "STAY_TIME", &G::stay_time},
    {"stay_time_var", "STAY_TIME_VAR", &G::stay_time_var},
    {"distance_to_run", "DISTANCE_TO_RUN", &G::distance_to_run},
    {"aim_speed_mod", "AIM_SPEED_MOD", &G::aim_speed_mod},
};

struct mech_names {
  packed_name num_rounds{"NUM_ROUNDS"};
  packed_name num_guns_active{"NUM_GUNS_ACTIVE"};
  packed_name allow_evasion{"ALLOW_EVASION"};
  packed_name fire_now{"FIRE_NOW"};
  packed_name fire_missile_now{"FIRE_MISSILE_NOW"};
  packed_name l_arm{"L_ARM"};
  packed_name r_arm{"R_ARM"};
};
// Built at the first call, not at program start, and shared by every mech.
const mech_names& names() {
  static const mech_names n;
  return n;
}

constexpr float half_pi = 1.5707964f;
constexpr uint32_t reached_bit = 0x40;
constexpr uint32_t sees_target_bit = 0x800000;

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }
float drawn(float base, float var) { return base + var * zv_rand_signed(); }
// The arms' counts of guns are 0 to 4 whatever the file says.
int32_t gun_count(int32_t n) { return std::clamp(n, 0, light_mech_combat_goal::max_guns); }

// True when a world probe between the points hits something other than the mech.
bool blocked(entity* mech, const vector3d& from, const vector3d& to) {
  line_query q;
  q.start = from;
  q.end = to;
  // Lives until the check below has returned, so the mech's own body cannot block a probe that
  // starts inside it.
  collisions_off own(mech);
  return q.check(light_mech_combat_goal::probe_mask, false);
}

// Null for no entity, no damage component or one of another type. healthy then counts the mech as
// sound, and on_damaged leaves the hit alone.
damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

void play(ai_goal& g, const char* set, int channel, uint32_t flags) { goal_bits::play(g, set, channel, flags); }

}  // namespace

light_mech_combat_goal::light_mech_combat_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("LIGHT_MECH_COMBAT");
}

light_mech_combat_goal::~light_mech_combat_goal() = default;

ai_goal* light_mech_combat_goal::clone(ai_component* new_owner) {
  auto* g = new light_mech_combat_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

// Only tuning crosses over. Fire orders, timers, arms and the current state are left as the new
// goal's constructor set them.
void light_mech_combat_goal::copy_settings(const light_mech_combat_goal& from) {
  for (const float_setting<G>& s : settings) this->*s.field = from.*s.field;
  num_rounds = from.num_rounds;
  num_guns_active = from.num_guns_active;
  allow_evasion = from.allow_evasion;
}

void light_mech_combat_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (goal_bits::read_setting(*this, settings, file, key)) return;
  if (key == "num_rounds") {
    file.read_int(num_rounds);
  } else if (key == "num_guns_active") {
    file.read_int(num_guns_active);
    // Clamped on the way in because the count bounds the loop over each arm's gun slots: 7 in the
    // file becomes 4, and -1 becomes 0.
    num_guns_active = gun_count(num_guns_active);
  } else if (key == "allow_evasion") {
    file.read_bool(allow_evasion);
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

bool light_mech_combat_goal::set_num(const packed_name& name, float value) {
  const mech_names& n = names();
  if (name == n.num_rounds) {
    num_rounds = ftol_truncate(value);
  } else if (name == n.num_guns_active) {
    num_guns_active = gun_count(ftol_truncate(value));
  } else if (name == n.allow_evasion) {
    allow_evasion = value != 0.0f;
  } else if (name == n.fire_now) {
    // The two fire orders can be set by name but have no key in handle_chunk. engage answers them
    // by ending the tracking wait at once.
    fire_now = value != 0.0f;
  } else if (name == n.fire_missile_now) {
    fire_missile_now = value != 0.0f;
  } else {
    return goal_bits::set_setting(*this, settings, name, value) || ai_goal::set_num(name, value);
  }
  return true;
}

bool light_mech_combat_goal::get_num(const packed_name& name, float& out) {
  const mech_names& n = names();
  if (name == n.num_rounds) {
    out = static_cast<float>(num_rounds);
  } else if (name == n.num_guns_active) {
    out = static_cast<float>(num_guns_active);
  } else if (name == n.allow_evasion) {
    out = allow_evasion ? 1.0f : 0.0f;
  } else if (name == n.fire_now) {
    out = fire_now ? 1.0f : 0.0f;
  } else if (name == n.fire_missile_now) {
    out = fire_missile_now ? 1.0f : 0.0f;
  } else {
    return goal_bits::get_setting(*this, settings, name, out) || ai_goal::get_num(name, out);
  }
  return true;
}

// --- Lifecycle ----------------------------------------------------------------------------------

void light_mech_combat_goal::update_timers(float dt) {
  // tracking_timer and reposition_timer are not here: they run only inside engage and reposition,
  // so leaving those states pauses them.
  count_down(stay_timer, dt);
  count_down(spin_cooldown, dt);
  count_down(aim_error_timer, dt);
  count_down(dodge_cooldown, dt);
}

// Also advances the timers, so a second call in the same step would take dt off them twice.
float light_mech_combat_goal::compute_priority(float dt) {
  light_mech_combat_goal::update_timers(dt);
  priority = owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

void light_mech_combat_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  static const char* const left_ids[max_guns] = {"l_ppc_1", "l_ppc_2", "l_ppc_3", "l_ppc_4"};
  static const char* const right_ids[max_guns] = {"r_ppc_1", "r_ppc_2", "r_ppc_3", "r_ppc_4"};
  for (int i = 0; i < max_guns; ++i) {
    left_ppc[i] = sentry_support::item_with_id(e, left_ids[i]);
    right_ppc[i] = sentry_support::item_with_id(e, right_ids[i]);
  }
  left_missile = sentry_support::item_with_id(e, "l_missile");
  right_missile = sentry_support::item_with_id(e, "r_missile");
  // Must come before the aimer pointers are cleared, since lowering an arm that is still raised
  // disables its aimer through them.
  set_arm_aim(false, false);
  left_aimer = right_aimer = nullptr;
  // Kept for the whole activation, while remembered_target follows the AI's target at each think.
  // Wandering centres on this one, and engage neither moves nor fires unless it is alive.
  activation_target = owner->get_target();
  play(*this, "IDLE", 0, 0x205);
  damage_callback.attach(e, &light_mech_combat_goal::on_damaged, this);
  // The first shot therefore waits a full tracking_time spent in ENGAGE, unless a fire order cuts
  // it short.
  tracking_timer = tracking_time;
  reacts_to_damage = true;
  comfort_dist2 = comfort_threshhold * comfort_threshhold;
  if (stay_time > 0.0f) stay_timer = drawn(stay_time, stay_time_var);
}

// Undoes activate: the idle animation on channel 0 stops, damage no longer reaches this goal, and
// both arms are lowered with their aimers disabled.
void light_mech_combat_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  damage_callback.detach();
  set_arm_aim(false, false);
  ai_goal::deactivate();
}


// --- Damage -------------------------------------------------------------------------------------

void light_mech_combat_goal::on_damaged(signaller* owner_signaller, void* user) {
  auto* g = static_cast<light_mech_combat_goal*>(user);
  entity* e = g->get_entity();
  damage_interface* d = damage_of(e);
  if (!g->reacts_to_damage || e == nullptr || !e->is_alive() || d == nullptr) return;
  (void)owner_signaller;
  // A reference, so zeroing the damage below changes the damage interface's own record and not a
  // copy.
  damage_info& hit = d->last_hit;
  bool cancel = false;
  // Kind 3 is tested against the melee chance and kind 6 against the explosive one; other kinds
  // are neither cancelled nor tallied. With melee_dodge_chance 0.3, a draw of 0.2 cancels the hit
  // and asks for a spin, while 0.5 adds its damage to the tally.
  if (hit.kind == 3) {
    if (zv_rand_unit() <= g->melee_dodge_chance) {
      cancel = true;
    } else {
      g->add_damage(hit.damage);
    }
  } else if (hit.kind == 6) {
    // A hit whose source is the hero in a committed action gets through even when the draw would
    // have dodged it.
    if (zv_rand_unit() > g->explosive_dodge_chance || g->target_is_committed_hero(hit.source.get())) {
      g->add_damage(hit.damage);
    } else {
      cancel = true;
    }
  }
  if (cancel) {
    hit.damage = 0;
    g->request_spin();
  }
}

void light_mech_combat_goal::add_damage(int32_t amount) { accumulated_damage += static_cast<uint32_t>(amount); }

// Sets the state as well, so whatever the mech was doing, the next think goes to reposition, where
// the flag is read and cleared.
void light_mech_combat_goal::request_spin() {
  spin_request = true;
  light_mech_state = REPOSITION;
}

void light_mech_combat_goal::request_dodge() {
  dodge_request = true;
  light_mech_state = REPOSITION;
}

// False while either hook is not installed, so the mech then treats every attacker as uncommitted.
// Only hero number 0 is compared.
bool light_mech_combat_goal::target_is_committed_hero(entity* who) const {
  auto hero = get_world_hooks().get_hero;
  auto committed = get_hero_services().goal_action_committed;
  return who != nullptr && hero != nullptr && committed != nullptr && hero(0) == who && committed(who);
}

bool light_mech_combat_goal::healthy() const {
  entity* e = get_entity();
  damage_interface* d = damage_of(e);
  return d == nullptr || static_cast<float>(d->hit_points.value) >= health_threshhold;
}

bool light_mech_combat_goal::arrived() const { return (owner->flags & reached_bit) != 0; }

// --- Bands and probes ---------------------------------------------------------------------------

light_mech_combat_goal::band light_mech_combat_goal::classify() {
  // The squared distance is measured at most once per think; a new think_counter value drops the
  // old one. -1 can mark it unmeasured because a square is never negative.
  if (measured_think_ != think_counter) {
    measured_think_ = think_counter;
    distance_cache = -1.0f;
  }
  entity* t = remembered_target.get();
  entity* e = get_entity();
  if (t == nullptr || e == nullptr) return FAR;
  if (distance_cache < 0.0f) distance_cache = (t->get_abs_position() - e->get_abs_position()).length2();
  const float d2 = distance_cache;
  // Both limits are compared with a squared distance. With comfort_threshhold 20, NEAR ends at 40,
  // about 6.3 units away, and MID ends at 400, which is 20 units.
  if (d2 < 2.0f * comfort_threshhold) return NEAR;
  return d2 < comfort_threshhold * comfort_threshhold ? MID : FAR;
}

// A blocked way is cut to its midpoint, which is not probed again: from x 0 to a blocked x 10 the
// mech is sent to x 5.
vector3d light_mech_combat_goal::probed(const vector3d& point) const {
  entity* e = get_entity();
  const vector3d from = e->get_abs_position();
  return blocked(e, from, point) ? from + (point - from) * 0.5f : point;
}

// The small y factor keeps the point nearly level with the centre. Once the activation target is
// gone, the mech wanders around itself.
vector3d light_mech_combat_goal::around_activation_target() const {
  entity* t = activation_target.get();
  const vector3d centre = t != nullptr ? t->get_abs_position() : get_entity()->get_abs_position();
  return random_point_near(centre, 2.0f * comfort_threshhold, vector3d(1.0f, 0.01f, 1.0f));
}

// Running is judged by the distance to the target, not to the point: with distance_to_run 20 the
// mech runs when the squared distance is above 400.
void light_mech_combat_goal::go_to(const vector3d& point) {
  entity* t = remembered_target.get();
  entity* e = get_entity();
  const bool run = t != nullptr && (t->get_abs_position() - e->get_abs_position()).length2() > distance_to_run * distance_to_run;
  owner->goto_point(probed(point), 1.0f, run, true, false);
}

// Tries 5 units to the right, then 5 to the left, and stays put if both are blocked. A clear right
// side may turn into a hop straight up, a clear left side into left and up, and each upward leg is
// probed before it is used.
vector3d light_mech_combat_goal::dodge_point() {
  entity* e = get_entity();
  const po& p = *e->get_abs_po();
  const vector3d at = e->get_abs_position();
  const vector3d right = at + p.get_x_facing() * 5.0f;
  const vector3d left = at - p.get_x_facing() * 5.0f;
  const vector3d up = p.get_y_facing() * 5.0f;
  if (!blocked(e, at, right)) {
    if (zv_rand_unit() < 0.5f && !blocked(e, at, at + up)) return at + up;
    return right;
  }
  if (!blocked(e, at, left)) {
    if (zv_rand_unit() < 0.5f) return left;
    return blocked(e, left, left + up) ? left : left + up;
  }
  return at;
}

// A pending spin request already decides the evasion, so grenades are ignored until reposition has
// cleared it.
void light_mech_combat_goal::check_projectile_dodge() {
  if (spin_request) return;
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d at = e->get_abs_position();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = dynamic_cast<grenade*>(h.get());
    if (g == nullptr || g->inactive) continue;
    thrown_item* item = g->get_item();
    // A grenade without an item counts as radius 5, so it matters within 15 units, tested as 225
    // squared.
    const float reach = (item != nullptr ? item->radius : 5.0f) + 10.0f;
    const vector3d to_mech = at - g->get_abs_position();
    if (to_mech.length2() > reach * reach) continue;
    const physical_interface_base* body = g->physical != nullptr ? g->physical.base() : nullptr;
    const vector3d v = body != nullptr ? body->velocity : vector3d(0.0f, 0.0f, 0.0f);
    // A negative dot product means the grenade is flying away from the mech. One at rest has no
    // direction and stays a threat.
    if (v.length2() > 0.0f && vector3d_dot(v, to_mech) <= 0.0f) continue;
    float chance = web_goo_dodge_chance;
    const auto* floor_body = dynamic_cast<const physical_interface*>(body);
    // Lying on the floor with its up axis near vertical doubles the chance: 0.3 becomes 0.6.
    if (floor_body != nullptr && floor_body->on_floor && g->get_abs_po()->get_y_facing().y > 0.8f) chance *= 2.0f;
    // At NEAR range the mech holds its ground. The cooldown starts only when a dodge is requested,
    // so a failed draw is tried again at the next think.
    if (zv_rand_unit() < chance && classify() != NEAR) {
      request_dodge();
      dodge_cooldown = 3.0f + 0.5f * zv_rand_signed();
    }
  }
}

// --- Think --------------------------------------------------------------------------------------

float light_mech_combat_goal::think(float dt) {
  remembered_target = owner->get_target();
  // Makes the first classify of this think measure the distance afresh.
  ++think_counter;
  entity* e = get_entity();
  entity* target = remembered_target.get();
  if (e == nullptr || target == nullptr) return ai_goal::think(dt);
  // Busy states give way only to being badly hurt. In DECIDE low health is enough, but not once
  // the mech has arrived, so it can fight from where it fled to.
  if (light_mech_state != DECIDE) {
    if (is_badly_hurt()) {
      light_mech_state = REPOSITION;
      hurt_evade = true;
    }
  } else if (!healthy() || is_badly_hurt()) {
    if (!arrived()) {
      light_mech_state = REPOSITION;
      hurt_evade = true;
    }
  }
  // Waits for running actions to end. NEAR and seen means a punch if the heights differ by at most
  // 1.5; MID engages even without sight, FAR only with it, and the rest repositions.
  if (light_mech_state == DECIDE && actions.empty()) {
    const bool in_sight = (owner->flags & sees_target_bit) != 0;
    const band b = classify();
    if (b == NEAR && in_sight) {
      const float dy = std::fabs(target->get_abs_position().y - e->get_abs_position().y);
      light_mech_state = dy <= 1.5f ? PUNCH : REPOSITION;
    } else if (b == MID || (b == FAR && in_sight)) {
      light_mech_state = ENGAGE;
    } else {
      light_mech_state = REPOSITION;
    }
  }
  if (dodge_cooldown <= 0.0f) check_projectile_dodge();
  if (actions.empty() && !hero_attack_dodge && spin_cooldown <= 0.0f && target_is_committed_hero(target)) {
    // Called for its side effect: distance_cache may still hold the last think's value when no
    // band was needed above. The 900 below is 30 units squared.
    classify();
    const vector3d from_target = e->get_abs_position() - target->get_abs_position();
    const vector3d facing = target->get_abs_po()->get_z_facing();
    // Less than a quarter turn off the hero's facing.
    const bool in_front = facing.x * from_target.x + facing.z * from_target.z > 0.0f;
    if (distance_cache < 900.0f && in_front) {
      // One draw settles both tests, and the later one wins. With spin_attack_chance 0.4 and
      // explosive_dodge_chance 0.2, a draw of 0.1 sidesteps, 0.3 spins, and 0.7 only starts the
      // cooldown.
      const float r = zv_rand_unit();
      if (r <= spin_attack_chance) light_mech_state = SPIN;
      if (r >= explosive_dodge_chance) {
        spin_cooldown = 4.0f + zv_rand_signed();
      } else {
        light_mech_state = REPOSITION;
        hero_attack_dodge = true;
      }
    }
  }
  switch (light_mech_state) {
    case REPOSITION: reposition(dt); break;
    case ENGAGE: engage(dt); break;
    case PUNCH: punch(); break;
    case SPIN:
      // Holds the spin back until earlier actions end, then returns to DECIDE, which itself waits
      // for the spin to finish.
      if (actions.empty()) {
        start_spin();
        light_mech_state = DECIDE;
      }
      break;
    default: break;
  }
  return ai_goal::think(dt);
}

void light_mech_combat_goal::start_spin() {
  owner->melee_partner = remembered_target.get();
  spin_attack_action* spin = spin_attack_action::cache::acquire(this);
  spin->init(spin_damage);
  start_action(spin);
}

void light_mech_combat_goal::engage(float dt) {
  entity* e = get_entity();
  entity* target = remembered_target.get();
  const vector3d at = target->get_abs_position();
  owner->face_point(at, actions.empty() ? 0.5f : 0.2f);
  // update_aim chooses the arm from this angle, so it has to be taken before the aim is updated.
  yaw_to_target = owner->yaw_to_point(at);
  entity* first = activation_target.get();
  if (first == nullptr || !first->is_alive()) return;
  count_down(tracking_timer, dt);
  // classify goes first because it also refreshes the distance used for run below. stay_timer
  // spaces the orders, so the mech does not get a new path at each think.
  if (classify() == FAR && stay_timer <= 0.0f) {
    vector3d approach = at + vector3d(0.0f, max_y_delta, 0.0f);
    // One time in six the approach is below the target instead of above: with the target at height
    // 10 and max_y_delta 4, it is 6 rather than 14.
    if (zv_rand() % 6 == 0) approach = at - vector3d(0.0f, max_y_delta, 0.0f);
    const bool run = distance_cache > distance_to_run * distance_to_run;
    owner->goto_point(probed(approach), distance_to_threat * comfort_threshhold, run, true, false);
    stay_timer = drawn(stay_time, stay_time_var);
  }
  // Everything started by the last shot has ended. Without a standing fire order the mech moves
  // on, and dropping tracking_ready makes update_aim lower the arms.
  if (actions.empty() && fired) {
    if (!fire_now && !fire_missile_now) light_mech_state = REPOSITION;
    tracking_ready = false;
  }
  // A zero timer makes fire_weapons shoot in this same think, and clearing fired lets update_aim
  // choose the arm again.
  if (fire_now || fire_missile_now) {
    tracking_timer = 0.0f;
    tracking_ready = true;
    fired = false;
  }
  update_aim();
  fire_weapons();
  measured_think_ = think_counter;
  distance_cache = (at - e->get_abs_position()).length2();
}

// Returns the slot itself, cleared first if the goal no longer holds that action, since a pooled
// action may since have been handed out again.
fire_multiple_action*& light_mech_combat_goal::volley(bool left) {
  fire_multiple_action*& v = left ? left_volley : right_volley;
  if (v != nullptr && !has_action(v)) v = nullptr;
  return v;
}

// Brings each arm to the wanted state, and can be called at every think: the animation and speed
// change only when an arm goes up or down. The local struct holds references, so writes in the
// loop land in the goal's own fields.
void light_mech_combat_goal::set_arm_aim(bool left, bool right) {
  struct arm {
    bool want;
    bool& raised;
    aimer*& found;
    const packed_name& aimer_name;
    const char* anim;
    int channel;
    bool& arm_fired;
    bool is_left;
  };
  arm arms[] = {{left, left_aims, left_aimer, names().l_arm, "LEFT_AIM", 4, left_fired, true},
                {right, right_aims, right_aimer, names().r_arm, "RIGHT_AIM", 5, right_fired, false}};
  for (arm& a : arms) {
    if (a.want) {
      // Looked up on first need and kept until the next activate. A mech without the aimer still
      // plays the arm's animation.
      if (a.found == nullptr) a.found = owner->find_aimer(a.aimer_name);
      if (a.found != nullptr && !a.found->is_enabled()) a.found->set_enabled(true);
      if (a.raised) continue;
      if (a.found != nullptr) a.found->set_speed_scale(aim_speed_mod);
      play(*this, a.anim, a.channel, aim_flags);
      a.raised = true;
    } else if (a.raised) {
      // Lowering also forgets the arm's volley and its fired flag, so the arm starts fresh when
      // next raised.
      if (a.found != nullptr) a.found->set_enabled(false);
      if (entity* e = get_entity()) e->kill_anim(a.channel);
      (a.is_left ? left_volley : right_volley) = nullptr;
      a.arm_fired = false;
      a.raised = false;
    }
  }
}

void light_mech_combat_goal::update_aim() {
  if (accuracy >= 1.0f) {
    aim_error = vector3d(0.0f, 0.0f, 0.0f);
  } else if (aim_error_timer <= 0.0f) {
    // At accuracy 0.5 each axis gets a draw times 1.5, kept for 0.35 before the next one; better
    // aim means a smaller error held longer.
    const float spread = 3.0f * (1.0f - accuracy);
    // Separate declarators fix the order of the draws, which constructor arguments would leave to
    // the compiler.
    const float x = zv_rand_signed(), y = zv_rand_signed(), z = zv_rand_signed();
    aim_error = vector3d(x, y, z) * spread;
    aim_error_timer = std::fabs(accuracy) * 0.5f + 0.1f;
  }
  if (!tracking_ready) {
    set_arm_aim(false, false);
    return;
  }
  // The arm is chosen only before the shot, so the one that fired stays up while the target
  // crosses to the other side.
  if (!fired) {
    const float yaw = yaw_to_target;
    // Zero to a quarter turn is the left arm's side, the same range below zero the right arm's.
    // Further round, neither is raised.
    if (yaw >= 0.0f && yaw <= half_pi) {
      set_arm_aim(true, false);
    } else if (yaw < 0.0f && yaw >= -half_pi) {
      // Both arms go up only from the right arm's side, within 0.3 radians of straight ahead, and
      // then one time in ten.
      const bool both = yaw > -0.3f && zv_rand_unit() < 0.1f;
      set_arm_aim(both, true);
    } else {
      set_arm_aim(false, false);
    }
  }
  if (entity* target = remembered_target.get()) {
    const vector3d aim = target->get_abs_position() + aim_error;
    for (aimer* a : {left_aims ? left_aimer : nullptr, right_aims ? right_aimer : nullptr}) {
      if (a == nullptr) continue;
      a->set_aim_point(aim);
      a->set_aim_value(aim_value);
    }
  }
  if (arrived() && fired && (fire_now || fire_missile_now)) fire_now = fire_missile_now = false;
}

// Shoots only in the think in which the tracking wait runs out, then starts the next wait.
void light_mech_combat_goal::fire_weapons() {
  just_tracked_ = false;
  if (tracking_timer <= 0.0f) {
    tracking_timer = tracking_time;
    tracking_ready = true;
    just_tracked_ = true;
    // Run again now that tracking is ready, so an arm is raised before the loop below looks for
    // one.
    update_aim();
  }
  if (!just_tracked_ || num_guns_active <= 0) return;
  entity* e = get_entity();
  entity* target = remembered_target.get();
  for (bool left : {true, false}) {
    // Skips a lowered arm and one whose volley is still running. Missile launches are not recorded
    // as volleys, so they do not hold an arm back here.
    if (!(left ? left_aims : right_aims) || volley(left) != nullptr) continue;
    ai_action* started = nullptr;
    const bool far_off = target != nullptr && (target->get_abs_position() - e->get_abs_position()).length2() > 400.0f;
    // Beyond 20 units, 400 squared, a missile is picked six times in ten; nearer than that only on
    // order.
    if (fire_missile_now || (far_off && zv_rand_unit() <= 0.6f)) {
      entity* launcher = (left ? left_missile : right_missile).get();
      // An arm without a launcher fires nothing this time; it does not fall back on its guns.
      if (launcher != nullptr) {
        item_launch_action* launch = item_launch_action::cache::acquire(this);
        if (target == nullptr) {
          launch->init_own_aim(launcher, false);
        } else if ((owner->flags & sees_target_bit) != 0) {
          launch->init_at_entity(launcher, target, false);
        } else {
          // Out of sight, the missile gets the target's present position rather than the target
          // itself.
          launch->init_at_point(launcher, target->get_abs_position(), false);
        }
        started = launch;
      }
    } else {
      const int32_t n = gun_count(num_guns_active);
      fire_multiple_action* v = fire_multiple_action::cache::acquire(this);
      v->init(drawn(firing_delay, firing_variance), num_rounds, 0.0f, n);
      for (int32_t i = 0; i < n; ++i) {
        entity* g = (left ? left_ppc[i] : right_ppc[i]).get();
        // Empty slots are passed over, so a volley may hold fewer guns than were asked for.
        if (g == nullptr) continue;
        // Written at each volley, so a changed ppc_damage takes effect with the next one. The
        // fraction is dropped: 12.7 becomes 12.
        if (auto* ppc = dynamic_cast<gun*>(g)) ppc->shot_damage = ftol_truncate(ppc_damage);
        v->add_gun(g);
      }
      (left ? left_volley : right_volley) = v;
      started = v;
    }
    if (started == nullptr) continue;
    start_action(started);
    (left ? left_fired : right_fired) = true;
    fired = true;
  }
}

// Spans several thinks: the first free one starts the strike, and punch_started marks the wait for
// it to end. Then six times in ten the mech retreats, otherwise it decides anew.
void light_mech_combat_goal::punch() {
  if (punch_started) {
    if (actions.empty()) {
      punch_started = false;
      if (zv_rand_unit() < 0.6f) {
        light_mech_state = REPOSITION;
        hurt_evade = true;
      } else {
        light_mech_state = DECIDE;
      }
    }
    return;
  }
  if (!actions.empty()) return;
  // Not null here, because think returns early without a target.
  entity* target = remembered_target.get();
  owner->melee_partner = target;
  owner->face_point(target->get_abs_position(), 0.5f);
  melee_strike_action* strike = melee_strike_action::cache::acquire(this);
  strike->init(pooled_string("PUNCH"), pooled_string("PUNCH_ATTACK"), 7, 3, 0.0f, 1.0f);
  strike->damage_mod = 1.0f;
  start_action(strike);
  punch_started = true;
}

// Handles one cause per think, in order: spin or dodge requests, injury, a hero's attack, then
// ordinary movement. reposition_timer runs through all of them and restarts at 3.
void light_mech_combat_goal::reposition(float dt) {
  reposition_timer -= dt;
  entity* e = get_entity();
  entity* target = remembered_target.get();
  if (spin_request || dodge_request) {
    bool dodge = dodge_request;
    if (spin_request) {
      // A spin that cannot start, or loses the draw, becomes a dodge, so the request still gets an
      // answer.
      if (actions.empty() && zv_rand_unit() < spin_attack_chance) {
        post_message("HEY LOOK! I'M SPINNING!!!", 2.0f);
        start_spin();
      } else {
        dodge = true;
      }
    }
    if (dodge && allow_evasion && !owner->is_jockeying()) {
      owner->jockey_to_point(dodge_point());
      fired = false;
    }
    // Cleared even when evasion is off or the mech is already jockeying, so an unmet request does
    // not block the branches below.
    spin_request = dodge_request = false;
  } else if (hurt_evade) {
    // Cleared before the order, so one injury gives one retreat; moving then lets the ordinary
    // branch see it through.
    hurt_evade = false;
    go_to(around_activation_target());
    moving = true;
  } else if (hero_attack_dodge && allow_evasion) {
    // Two steps: a run of about 6 units to a random side, then, on arrival, a turn to the target
    // and back to DECIDE with a fresh cooldown.
    if (!owner->is_jockeying() && !moving) {
      const float side = (zv_rand() & 1) != 0 ? 1.0f : -1.0f;
      const float step = 6.0f + 2.0f * zv_rand_signed();
      const vector3d to = probed(e->get_abs_position() + e->get_abs_po()->get_x_facing() * (side * step));
      owner->goto_point(to, 1.0f, true, false, false);
      moving = true;
    } else if (moving && arrived()) {
      owner->face_point(target->get_abs_position(), 0.75f);
      light_mech_state = DECIDE;
      moving = false;
      hero_attack_dodge = false;
      spin_cooldown = 4.0f + 2.0f * zv_rand_signed();
    }
  } else {
    // When the timer runs out, a mech standing still picks a point and starts; at the next expiry,
    // 3 later, it faces the target and decides, arrived or not. On the way there it picks again at
    // each think, but stay_timer limits how often that becomes an order.
    const bool on_the_way = moving && !arrived() && !owner->is_jockeying();
    if (on_the_way || reposition_timer <= 0.0f) {
      if (!moving || reposition_timer > 0.0f) {
        vector3d to;
        if (zv_rand_unit() < close_range_chance) {
          to = around_activation_target();
        } else {
          entity* first = activation_target.get();
          entity* about = first != nullptr ? first : target;
          // Half of comfort_threshhold ahead of the target: 10 units for 20. The height is then
          // reset, so a tilted target does not put the point in the air or the ground.
          to = about->get_abs_position() + about->get_abs_po()->get_z_facing() * (0.5f * comfort_threshhold);
          to.y = about->get_abs_position().y;
        }
        if (stay_timer <= 0.0f) {
          go_to(to);
          stay_timer = drawn(stay_time, stay_time_var);
        }
        moving = true;
        // Lets update_aim choose an arm again when the mech next engages.
        fired = false;
      } else {
        owner->face_point(target->get_abs_position(), 0.75f);
        light_mech_state = DECIDE;
        moving = false;
      }
    }
  }
  // Comes after the branches and not in think, which tests the injury first and sends the mech
  // here.
  if (is_badly_hurt()) accumulated_damage = 0;
  if (reposition_timer <= 0.0f) reposition_timer = 3.0f;
}

}  // namespace zv
