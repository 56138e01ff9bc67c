/*
 * Drives a boss through goals that score themselves in compute_priority and act in think by
 * starting actions. The battle goal is a state machine: think refreshes timers, target distance
 * and yaw, lets dodges and melee override the state, then runs one step function, while on_damaged
 * feeds it between thinks through dodge_pending, melee_timer and accumulated_damage. Longer moves
 * are set up by plan_route and carried on by travel over several thinks. The other goals wreck
 * scenery when no fight is on, fire at a threat set on the owner, or cycle through the attacks for
 * testing. Scores are set against each other, from 0.2 for scenery up to 1002 for a pending dodge.
 */
#include "bosses/thrummer/thrummer_goals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/message_board.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// Stops at zero instead of going negative, so "timer <= 0" is the test for a timer that has run
// out: 0.3 less a step of 0.5 gives 0, not -0.2.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// A base of 1.0 and a variance of 0.5 give 0.75 for a draw of -0.5. The result is not clamped, so
// a variance larger than the base can give a negative delay, which the timers treat as already
// over.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

// Tested before attacks and jumps are started, so that a new one does not begin on top of one
// still in the action list.
bool busy(const ai_goal& g) { return !g.actions.empty(); }

// The named points of a base name, as handles.
void collect_points(node_vector<entity_handle>& out, const char* base) {
  // The raw pointers last only for this call. The lists are kept from activation on, so they hold
  // handles, and a reader must be ready for get() to return null.
  node_vector<entity*> found;
  collect_numbered_entities(found, pooled_string(base), true);
  out.clear();
  for (entity* e : found) out.emplace_back(e);
}

// Returns null both when no point has the name and when the named entity is gone, so callers need
// only one test.
entity* point_named(const node_vector<entity_handle>& list, const std::string& name) {
  for (const entity_handle& h : list) {
    entity* e = h.get();
    if (e != nullptr && name == e->id.get_name().c_str()) return e;
  }
  return nullptr;
}

// The list's point nearest to p; points within one square metre of each other compare equal.
entity* nearest_to_point(const node_vector<entity_handle>& list, const vector3d& p) {
  entity* best = nullptr;
  float best_d2 = 0.0f;
  for (const entity_handle& h : list) {
    entity* e = h.get();
    if (e == nullptr) continue;
    const float d2 = (e->get_abs_position() - p).length2();
    // The difference of squared distances is truncated to an integer, so a later point must be at
    // least one whole unit nearer to win. With best_d2 at 10.0, a point at 9.4 gives -0.6,
    // truncated to 0, and the earlier one stays; 8.9 gives -1 and replaces it.
    if (best == nullptr || ftol_truncate(d2 - best_d2) < 0) {
      best = e;
      best_d2 = d2;
    }
  }
  return best;
}

// Accepts null, so a handle's get() can be passed straight in: a vanished entity counts as dead.
bool alive(entity* e) { return e != nullptr && e->is_alive(); }

// Height is left out, so an object on a ledge straight above counts as distance zero. The result
// is squared and must be compared with squared limits.
float horizontal_d2(const vector3d& a, const vector3d& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return dx * dx + dz * dz;
}

// Whether p lies within the cone (its full opening angle) about the entity's facing.
bool in_view_cone(entity& e, const vector3d& p, float cone) {
  const vector3d to = p - e.get_abs_position();
  const float len2 = to.length2();
  // A point at the entity's own position has no direction. It counts as inside, which also keeps
  // the division below away from zero.
  if (len2 <= 0.0f) return true;
  const vector3d ahead = e.get_abs_po()->get_z_facing();
  // Dividing by both lengths gives the cosine even if the facing is not a unit vector; the floor
  // of 1e-12 guards against a zero facing.
  const float c = vector3d_dot(ahead, to) / std::sqrt(len2 * std::max(ahead.length2(), 1e-12f));
  // The cone is a full angle, so half of it is compared: a cone of 1.57 accepts points up to about
  // 0.785 radians off the facing, a cosine of about 0.707 or more.
  return c >= std::cos(cone * 0.5f);
}

// Integer fields of the battle goal's key table beside its floats.
struct battle_key {
  // Key is matched by handle_chunk when settings are read from a file, name by set_num and
  // get_num. Each row must fill exactly one target: f, i, or the pair shake and shake_field. The
  // readers test f, then i, and otherwise use the shake pair without a check, so a row with none
  // of them set would go through null member pointers.
  const char* key;
  const char* name;
  float thrummer_battle_goal::*f;
  int32_t thrummer_battle_goal::*i;
  float shake_settings::*shake_field;
  shake_settings thrummer_battle_goal::*shake;
};

using G = thrummer_battle_goal;
using S = shake_settings;
// One row serves loading, setting and getting, so a new tunable needs only a row here. The two
// spellings need not match: "shooty_patience" in a file is SHOOTY_PATIENCE_DELAY by name.
const battle_key battle_keys[] = {
    {"comfort_threshhold", "COMFORT_THRESHHOLD", &G::comfort_threshhold, nullptr, nullptr, nullptr},
    {"enraged_threshhold", "ENRAGED_THRESHHOLD", &G::enraged_threshhold, nullptr, nullptr, nullptr},
    {"melee_threshhold", "MELEE_THRESHHOLD", &G::melee_threshhold, nullptr, nullptr, nullptr},
    {"melee_timeout", "MELEE_TIMEOUT", &G::melee_timeout, nullptr, nullptr, nullptr},
    {"melee_distance_scalifier", "MELEE_DISTANCE_SCALIFIER", &G::melee_distance_scalifier, nullptr, nullptr, nullptr},
    {"melee_escape_multiplier", "MELEE_ESCAPE_MULTIPLIER", &G::melee_escape_multiplier, nullptr, nullptr, nullptr},
    {"melee_escape_spread_in_radians", "MELEE_ESCAPE_SPREAD_IN_RADIANS", &G::melee_escape_spread_in_radians, nullptr,
     nullptr, nullptr},
    {"melee_dodge_chance", "MELEE_DODGE_CHANCE", &G::melee_dodge_chance, nullptr, nullptr, nullptr},
    {"explosive_dodge_chance", "EXPLOSIVE_DODGE_CHANCE", &G::explosive_dodge_chance, nullptr, nullptr, nullptr},
    {"train_jump_chance", "TRAIN_JUMP_CHANCE", &G::train_jump_chance, nullptr, nullptr, nullptr},
    {"potshot_delay", "POTSHOT_DELAY", &G::potshot_delay, nullptr, nullptr, nullptr},
    {"potshot_delay_var", "POTSHOT_DELAY_VAR", &G::potshot_delay_var, nullptr, nullptr, nullptr},
    {"shooty_reload_delay", "SHOOTY_RELOAD_DELAY", &G::shooty_reload_delay, nullptr, nullptr, nullptr},
    {"shooty_reload_delay_var", "SHOOTY_RELOAD_DELAY_VAR", &G::shooty_reload_delay_var, nullptr, nullptr, nullptr},
    {"shooty_patience", "SHOOTY_PATIENCE_DELAY", &G::shooty_patience, nullptr, nullptr, nullptr},
    {"shooty_patience_var", "SHOOTY_PATIENCE_DELAY_VAR", &G::shooty_patience_var, nullptr, nullptr, nullptr},
    {"shooty_number", "SHOOTY_NUMBER", nullptr, &G::shooty_number, nullptr, nullptr},
    {"shooty_variance", "SHOOTY_VARIANCE", nullptr, &G::shooty_variance, nullptr, nullptr},
    {"blast_ring_hit_frequency", "BLAST_RING_HIT_FREQUENCY", &G::blast_ring_hit_frequency, nullptr, nullptr, nullptr},
    {"spinner_duration", "SPINNER_DURATION", &G::spinner_duration, nullptr, nullptr, nullptr},
    {"spinner_variance", "SPINNER_VARIANCE", &G::spinner_variance, nullptr, nullptr, nullptr},
    {"dizzy_duration", "DIZZY_DURATION", &G::dizzy_duration, nullptr, nullptr, nullptr},
    {"dizzy_variance", "DIZZY_VARIANCE", &G::dizzy_variance, nullptr, nullptr, nullptr},
    {"spinner_hit_frequency", "SPINNER_HIT_FREQUENCY", &G::spinner_hit_frequency, nullptr, nullptr, nullptr},
    {"spinner_damage", "SPINNER_DAMAGE", nullptr, &G::spinner_damage, nullptr, nullptr},
    {"spinner_radius", "SPINNER_RADIUS", &G::spinner_radius, nullptr, nullptr, nullptr},
    {"spinner_force", "SPINNER_FORCE", &G::spinner_force, nullptr, nullptr, nullptr},
    {"spinner_shake_falloff", "SPINNER_SHAKE_FALLOFF", nullptr, nullptr, &S::falloff, &G::spinner_shake},
    {"spinner_shakeosity", "SPINNER_SHAKEOSITY", nullptr, nullptr, &S::strength, &G::spinner_shake},
    {"spinner_shake_time", "SPINNER_SHAKE_TIME", nullptr, nullptr, &S::time, &G::spinner_shake},
    {"strong_blast_shake_falloff", "STRONG_BLAST_SHAKE_FALLOFF", nullptr, nullptr, &S::falloff, &G::strong_blast_shake},
    {"strong_blast_shakeosity", "STRONG_BLAST_SHAKEOSITY", nullptr, nullptr, &S::strength, &G::strong_blast_shake},
    {"strong_blast_shake_time", "STRONG_BLAST_SHAKE_TIME", nullptr, nullptr, &S::time, &G::strong_blast_shake},
    {"strong_blast_damage", "STRONG_BLAST_DAMAGE", nullptr, &G::strong_blast_damage, nullptr, nullptr},
    {"strong_blast_radius", "STRONG_BLAST_RADIUS", &G::strong_blast_radius, nullptr, nullptr, nullptr},
    {"strong_blast_force", "STRONG_BLAST_FORCE", &G::strong_blast_force, nullptr, nullptr, nullptr},
    {"weak_blast_shake_falloff", "WEAK_BLAST_SHAKE_FALLOFF", nullptr, nullptr, &S::falloff, &G::weak_blast_shake},
    {"weak_blast_shakeosity", "WEAK_BLAST_SHAKEOSITY", nullptr, nullptr, &S::strength, &G::weak_blast_shake},
    {"weak_blast_shake_time", "WEAK_BLAST_SHAKE_TIME", nullptr, nullptr, &S::time, &G::weak_blast_shake},
    {"weak_blast_damage", "WEAK_BLAST_DAMAGE", nullptr, &G::weak_blast_damage, nullptr, nullptr},
    {"weak_blast_radius", "WEAK_BLAST_RADIUS", &G::weak_blast_radius, nullptr, nullptr, nullptr},
    {"weak_blast_force", "WEAK_BLAST_FORCE", &G::weak_blast_force, nullptr, nullptr, nullptr},
    {"gauntlet_shake_falloff", "GAUNTLET_SHAKE_FALLOFF", nullptr, nullptr, &S::falloff, &G::gauntlet_shake},
    {"gauntlet_shakeosity", "GAUNTLET_SHAKEOSITY", nullptr, nullptr, &S::strength, &G::gauntlet_shake},
    {"gauntlet_shake_time", "GAUNTLET_SHAKE_TIME", nullptr, nullptr, &S::time, &G::gauntlet_shake},
};

struct packed_battle_key {
  packed_name name;
  const battle_key* key;
};
// Built once, on the first call, so names are packed once rather than at every lookup. The stored
// pointers stay valid because battle_keys is a static array.
const node_vector<packed_battle_key>& packed_battle_keys() {
  static const node_vector<packed_battle_key> table = [] {
    node_vector<packed_battle_key> t;
    for (const battle_key& k : battle_keys) t.push_back({packed_name(k.name), &k});
    return t;
  }();
  return table;
}

// Null means the name is not one of the battle goal's own, and the callers then pass it on to
// slugger2_goal.
const battle_key* battle_key_named(const packed_name& name) {
  for (const packed_battle_key& k : packed_battle_keys()) {
    if (k.name == name) return k.key;
  }
  return nullptr;
}

// The status shown in a state; null for the enraged state, which leaves it as it was.
const packed_name* status_name(int32_t state) {
  // Static, so the returned pointers remain valid after the call.
  static const packed_name idle("IDLE"), melee("MELEE"), escape("ESCAPE"), move("MOVE"), train("TRAIN_JUMP"),
      shooty("SHOOTY"), shooty_train("SHOOTY_TRAIN");
  switch (state) {
    case G::IDLE: return &idle;
    case G::MELEE: return &melee;
    case G::ESCAPE: return &escape;
    case G::MOVE: return &move;
    case G::TRAIN_JUMP: return &train;
    case G::SHOOTY: return &shooty;
    case G::SHOOTY_TRAIN: return &shooty_train;
    default: return nullptr;
  }
}

}  // namespace

// --- Battle ------------------------------------------------------------------------------------------

thrummer_battle_goal::thrummer_battle_goal(ai_component* owning_ai)
    : slugger2_goal(owning_ai),
      patience_timer(drawn(1.0f, 0.5f)),
      taunt_timer(8.0f + 2.0f * zv_rand_signed()) {
  type_name = packed_name("THRUMMER_BATTLE");
  // The goal itself is passed as the callback's user pointer, since on_damaged is called without
  // an instance and casts it back. From here on hits can reach the goal even while it is not
  // active; can_react decides which of them count.
  damage_callback.attach(get_entity(), &on_damaged, this);
}

thrummer_battle_goal::~thrummer_battle_goal() = default;

ai_goal* thrummer_battle_goal::clone(ai_component* new_owner) {
  auto* g = new thrummer_battle_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void thrummer_battle_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // The first matching row reads its value and returns; a key found in no row goes to the parent
  // goal.
  for (const battle_key& k : battle_keys) {
    if (key != k.key) continue;
    if (k.f != nullptr) {
      file.read_float(this->*k.f);
    } else if (k.i != nullptr) {
      file.read_int(this->*k.i);
    } else {
      file.read_float((this->*k.shake).*k.shake_field);
    }
    return;
  }
  slugger2_goal::handle_chunk(file, key);
}

bool thrummer_battle_goal::set_num(const packed_name& name, float value) {
  const battle_key* k = battle_key_named(name);
  if (k == nullptr) return slugger2_goal::set_num(name, value);
  if (k->f != nullptr) {
    this->*k->f = value;
  } else if (k->i != nullptr) {
    // Integer tunables lose their fraction: setting 2.9 stores 2, and get_num then returns 2.0.
    this->*k->i = ftol_truncate(value);
  } else {
    (this->*k->shake).*k->shake_field = value;
  }
  return true;
}

bool thrummer_battle_goal::get_num(const packed_name& name, float& out) {
  const battle_key* k = battle_key_named(name);
  if (k == nullptr) return slugger2_goal::get_num(name, out);
  if (k->f != nullptr) {
    out = this->*k->f;
  } else if (k->i != nullptr) {
    out = static_cast<float>(this->*k->i);
  } else {
    out = (this->*k->shake).*k->shake_field;
  }
  return true;
}

int32_t& thrummer_battle_goal::shooty_substep() {
  // Kept outside the goal's fields, so one counter serves all battle goals and holds its place
  // from one think to the next. The reference lets shooty_step advance it directly.
  static int32_t substep = 0;
  return substep;
}

// Runs from compute_priority, not think, so attack_timer moves with the priority checks, while the
// melee, potshot and taunt timers move only when the goal thinks.
void thrummer_battle_goal::update_timers(float dt) { count_down(attack_timer, dt); }

// Only the spinner branch of choose_attack sets current_action, so an action found here is a
// spinner. The pointer alone is not enough: the action may have ended since, hence the lookup in
// the action list.
bool thrummer_battle_goal::spinner_running() const { return current_action != nullptr && has_action(current_action); }

bool thrummer_battle_goal::can_react() const {
  // An inactive goal still takes note of hits while one of the reactions named below is the
  // current goal. That lets a boss knocked down by a blast build up damage or decide to dodge, and
  // come back through the raised priority.
  if (active) return true;
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED"), prone("PRONE");
  const ai_goal* g = owner != nullptr ? owner->current_goal : nullptr;
  return g != nullptr && (g->type_name == exploded || g->type_name == wounded || g->type_name == prone);
}

// Turns the last hit into an escape. Its damage is set to zero, and dodge_pending both lifts
// compute_priority to 1002 and makes the next think enter ESCAPE. Only a melee hit also restarts
// melee_timer; a blast says nothing about an enemy at arm's length.
void thrummer_battle_goal::dodge(bool set_melee_timer) {
  entity* e = get_entity();
  if (auto* d = e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr) {
    d->last_hit.damage = 0;
  }
  post_message("AVOIDING DAMAGE!", 1.0f);
  dodge_pending = true;
  state = ESCAPE;
  if (set_melee_timer) melee_timer = melee_timeout;
}

void thrummer_battle_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<thrummer_battle_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  auto* d = e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
  if (d == nullptr) return;
  // Copied, because dodge writes zero into the original; the decisions below work on the hit as it
  // arrived.
  const damage_info hit = d->last_hit;
  if (!g->can_react() || !e->is_alive()) return;
  // Negative damage counts as none, so it cannot wrap round when added to the unsigned total.
  const int32_t amount = hit.damage > 0 ? hit.damage : 0;
  if (hit.kind == DAMAGE_MELEE) {
    // A melee dodge must first be earned by damage taken. With a threshold of 50 and hits of 20,
    // the total goes 20, 40, 60, and only the fourth hit may roll for a dodge. A negative
    // threshold is raised to 0 before the cast, as converting a negative float to unsigned is
    // undefined. A running spinner is never broken off for a dodge.
    if (g->accumulated_damage >= static_cast<uint32_t>(std::max(0.0f, g->melee_threshhold)) &&
        zv_rand_unit() <= g->melee_dodge_chance && !g->spinner_running()) {
      g->dodge(true);
    } else {
      g->accumulated_damage += static_cast<uint32_t>(amount);
      // Restarting the timer is what pulls the state machine into MELEE on a later think, so a
      // boss hit at close quarters hits back.
      g->melee_timer = g->melee_timeout;
    }
  } else if (hit.kind == DAMAGE_HEAVY) {  // kind 6: blasts
    // Blasts need no build-up: each one rolls at once, whatever the total. A failed roll still
    // adds to the total and so brings a melee dodge nearer.
    if (zv_rand_unit() <= g->explosive_dodge_chance && !g->spinner_running()) {
      g->dodge(false);
    } else {
      g->accumulated_damage += static_cast<uint32_t>(amount);
    }
  }
}

void thrummer_battle_goal::check_grenades(float) {
  // A dodge already waiting is enough; think clears the flag when it enters ESCAPE.
  if (dodge_pending) return;
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d me = e->get_abs_position();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = dynamic_cast<grenade*>(h.get());
    if (g == nullptr) continue;
    thrown_item* item = g->get_item();
    // The grenade's own radius plus a margin of 20, so the boss reacts before the blast could
    // touch it. A radius of 5 gives a reach of 25, compared as 625 against the squared distance;
    // without an item the reach is 20.
    const float reach = (item != nullptr ? item->radius : 0.0f) + 20.0f;
    const vector3d at = g->get_abs_position();
    if ((at - me).length2() > reach * reach) continue;
    const physical_interface* body = get_physical_interface(*g);
    // The dot product is positive when the velocity has a part pointing from the grenade to the
    // boss. A grenade with no physical body cannot be judged and counts as coming.
    const bool coming = body == nullptr || vector3d_dot(me - at, body->velocity) > 0.0f;
    // The bands describe the distance to the target, not to the grenade. With a FAR target only an
    // approaching grenade matters, with a MIDDLE one any grenade in reach does, and with a NEAR
    // one none is dodged.
    if ((coming && test(FAR) != 0) || test(MIDDLE) != 0) {
      // Rolled again for each grenade on each think, so the longer one stays in reach, the
      // likelier a dodge becomes.
      if (zv_rand_unit() < explosive_dodge_chance) {
        dodge_pending = true;
        state = ESCAPE;
        return;
      }
    }
  }
}

// Answers one question about the situation, returning the bit asked for or 0, so a result can be
// tested against zero; BAND instead returns which distance band applies. The squared distance is
// measured once per think_count and shared by later questions in that think.
int32_t thrummer_battle_goal::test(int32_t bit) {
  if (dist_think_ != think_count || target_dist2 < 0.0f) {
    entity* e = get_entity();
    entity* t = owner != nullptr ? owner->get_target() : nullptr;
    // With no target the distance is huge, which reads as FAR, so nothing meant for close range is
    // triggered.
    target_dist2 = e != nullptr && t != nullptr ? (t->get_abs_position() - e->get_abs_position()).length2() : 1e30f;
    dist_think_ = think_count;
  }
  const float d2 = target_dist2;
  switch (bit) {
    // Limits are on squared distance. A comfort_threshhold of 10 gives comfort_dist2 100: NEAR
    // below 10 units, MIDDLE from 10 to about 14.1 (squared 200), FAR beyond. The doubled limit is
    // therefore not twice the distance.
    case NEAR: return d2 < comfort_dist2 ? NEAR : 0;
    case MIDDLE: return d2 >= comfort_dist2 && d2 < 2.0f * comfort_dist2 ? MIDDLE : 0;
    case FAR: return d2 >= 2.0f * comfort_dist2 ? FAR : 0;
    case BAND: return d2 < comfort_dist2 ? NEAR : d2 < 2.0f * comfort_dist2 ? MIDDLE : FAR;
    case MELEE_WANTED: return melee_timer > 0.0f ? MELEE_WANTED : 0;
    case IN_SIGHT: return owner != nullptr && (owner->flags & TARGET_SEEN) != 0 ? IN_SIGHT : 0;
    case NOT_ENRAGED: {
      entity* e = get_entity();
      // An owner without a damage component counts as having 0 hit points.
      const float hp = e != nullptr && e->damage != nullptr ? static_cast<float>(e->damage.base()->hit_points.value) : 0.0f;
      return hp >= enraged_threshhold ? NOT_ENRAGED : 0;
    }
    default: return 0;
  }
}

float thrummer_battle_goal::compute_priority(float dt) {
  update_timers(dt);
  entity* t = owner != nullptr ? owner->get_target() : nullptr;
  entity* e = get_entity();
  // The order matters: without a living target even a pending dodge scores 0. A pending dodge
  // scores 1002, above the 1000 of the destroyer goal, and an ordinary fight scores 1, above the
  // 0.2 of the rampage goal.
  if (!alive(t)) {
    priority = 0.0f;
  } else if (dodge_pending && alive(e)) {
    priority = 1002.0f;
  } else {
    priority = 1.0f;
  }
  return priority;
}

void thrummer_battle_goal::activate() {
  slugger2_goal::activate();
  collect_points(jump_upper, "JUMP_UPPER");
  collect_points(jump_lower, "JUMP_LOWER");
  collect_points(top_train_upper, "TOP_TRAIN_UPPER");
  collect_points(top_train_lower, "TOP_TRAIN_LOWER");
  // Squared once here for the distance tests. A comfort_threshhold changed through set_num during
  // the fight therefore reaches the bands only at the next activation.
  comfort_dist2 = comfort_threshhold * comfort_threshhold;
  static const packed_name l_arm("L_ARM"), r_arm("R_ARM");
  left_arm_aimer = owner->find_aimer(l_arm);
  right_arm_aimer = owner->find_aimer(r_arm);
  // Slows the arms for the fight; deactivate sets the scale back to 1.
  if (left_arm_aimer != nullptr) left_arm_aimer->set_speed_scale(0.5f);
  if (right_arm_aimer != nullptr) right_arm_aimer->set_speed_scale(0.5f);
  arms_engaged = left_blast_on = right_blast_on = false;
  owner->set_engaged(false);
  // Fixed for this activation and used for shooting, whereas movement, facing and distance follow
  // the owner's current target.
  fight_target = entity_handle(owner->get_target());
}

void thrummer_battle_goal::deactivate() {
  // Blasts must be switched off while fight and aimers are still in place: this stops the arm
  // animations and disables the aimers before control passes on.
  if (arms_engaged) {
    set_arm_blasts(false, false);
    arms_engaged = false;
  }
  if (left_arm_aimer != nullptr) left_arm_aimer->set_speed_scale(1.0f);
  if (right_arm_aimer != nullptr) right_arm_aimer->set_speed_scale(1.0f);
  current_action = nullptr;
  slugger2_goal::deactivate();
}

void thrummer_battle_goal::lower_arms() {
  // Safe to call on every think from states that keep the arms down; only the first call after
  // engaging them does any work.
  if (!arms_engaged) return;
  set_arm_blasts(false, false);
  arms_engaged = false;
}

// Sets both arms to the wanted state. An arm that is wanted is refreshed on every call, which
// keeps its aim point on a moving target, while switching off happens only if the arm was up. Left
// uses animation channel 4 and right channel 5, the same channels on which kill_anim stops them.
void thrummer_battle_goal::set_arm_blasts(bool left, bool right) {
  entity* aim_at = fight_target.get();
  auto raise = [&](aimer* a, bool on, bool was_on, const char* set, int channel) {
    if (a == nullptr) return;  // a missing aimer skips its arm
    if (on) {
      a->set_enabled(true);
      owner->play_anim(packed_name(set), channel, 0xA05, nullptr, nullptr, nullptr, nullptr, true);
      a->set_speed_scale(50.0f);
      if (aim_at != nullptr) a->set_aim_point(aim_at->get_abs_position());
    } else if (was_on) {
      a->set_enabled(false);
      if (entity* e = get_entity()) e->kill_anim(channel);
    }
  };
  raise(left_arm_aimer, left, left_blast_on, "L_ARM_BLAST", 4);
  raise(right_arm_aimer, right, right_blast_on, "R_ARM_BLAST", 5);
  // Updated only after both calls, because they need the previous values. The flags record what
  // was asked for, and potshot chooses its guns by them.
  left_blast_on = left;
  right_blast_on = right;
}

void thrummer_battle_goal::aim_arms() {
  if (!arms_engaged) return;
  entity* t = owner->get_target();
  // Standing still, the whole body turns to the target and the arms stay as they are. While it
  // moves, jumps or escapes, the body follows the path, so an arm on the target's side has to do
  // the aiming.
  if (!moving && !jumping && !escaping) {
    if (t != nullptr) owner->face_point(t->get_abs_position(), 1.0f);
    return;
  }
  // A quarter turn to each side is the reach of the arms. A target_yaw of 0.5 raises the left arm,
  // -0.5 the right one, and 2.0 is too far round for either, so both drop. Straight ahead, at 0,
  // goes to the left arm.
  constexpr float quarter = 1.5707964f;
  if (target_yaw >= -quarter && target_yaw < 0.0f) {
    set_arm_blasts(false, true);
  } else if (target_yaw >= 0.0f && target_yaw <= quarter) {
    set_arm_blasts(true, false);
  } else {
    set_arm_blasts(false, false);
  }
}

void thrummer_battle_goal::potshot() {
  entity* t = fight_target.get();
  entity* e = get_entity();
  if (!alive(t) || e == nullptr) return;
  // Refreshes the arms first, so the flags below match where the target is now. If neither arm is
  // up nothing is fired, but the delay still starts over.
  aim_arms();
  const vector3d at = t->get_abs_position();
  if (left_blast_on) fire_named_gun("THRUMMER_GAUNTLETL", *e, *owner, at, true, &gauntlet_shake);
  if (right_blast_on) fire_named_gun("THRUMMER_GAUNTLETR", *e, *owner, at, true, &gauntlet_shake);
  potshot_timer = drawn(potshot_delay, potshot_delay_var);
}

// The argument sets how many of the choices are open: 0 strong ring, 1 weak ring, 2 spinner,
// anything higher a blast jump. With 4 each has one number; with 6, numbers 3 to 5 all mean the
// jump, which makes escaping much likelier.
void thrummer_battle_goal::choose_attack(int32_t n) {
  static int32_t previous = -1;
  if (n <= 0) return;
  int32_t pick = zv_rand() % n;
  // Rolls again to avoid repeating the last number. The limit on tries matters for n of 1, where
  // the pick is always 0 and an open loop would never end. Numbers are compared, not attacks, so 3
  // followed by 4 gives two jumps in a row.
  for (int i = 0; i < 11 && pick == previous; ++i) pick = zv_rand() % n;
  previous = pick;
  if (busy(*this)) return;
  entity* e = get_entity();
  switch (pick) {
    case 0:
    case 1: {
      const bool weak = pick == 1;
      post_message(weak ? "Weak Blast Ring!!!\n" : "Strong Blast Ring!!!\n", 2.0f);
      auto* ring = thrummer_ring_blast_action::cache::acquire(this);
      if (weak) {
        ring->setup(true, blast_ring_hit_frequency, &weak_blast_shake, weak_blast_damage, weak_blast_radius,
                    weak_blast_force);
      } else {
        ring->setup(false, blast_ring_hit_frequency, &strong_blast_shake, strong_blast_damage, strong_blast_radius,
                    strong_blast_force);
      }
      start_action(ring);
      break;
    }
    case 2: {
      post_message("Spinner of Shocking Death!!!\n", 2.0f);
      auto* spin = thrummer_spinner_action::cache::acquire(this);
      const vector3d at = e != nullptr ? e->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
      spin->setup(at.x, at.y, at.z, spinner_duration, spinner_variance, dizzy_duration, dizzy_variance,
                  spinner_hit_frequency, &spinner_shake, spinner_damage, spinner_radius, spinner_force);
      start_action(spin);
      // Remembered so that spinner_running can hold off dodges until the spin has ended.
      current_action = spin;
      // Starting a spin wipes the damage total, so the next melee dodge has to be earned from
      // zero.
      accumulated_damage = 0;
      break;
    }
    default:
      post_message("Blast jump away!!\n", 2.0f);
      blast_jump_away();
      break;
  }
}

void thrummer_battle_goal::blast_jump_away() {
  entity* e = get_entity();
  entity* t = owner->get_target();
  if (e == nullptr || t == nullptr) return;
  const vector3d me = e->get_abs_position();
  const vector3d from = t->get_abs_position();
  // Points from the target to the boss along the ground, which makes the jump lead away; height is
  // left at 0.
  vector3d dir(me.x - from.x, 0.0f, me.z - from.z);
  // If both stand on the same spot the direction stays near zero instead of being divided by it,
  // and the jump lands about where it began.
  if (dir.length2() > 1e-10f) dir = dir * (1.0f / std::sqrt(dir.length2()));
  if (melee_escape_spread_in_radians > 0.0f) {
    // Half the spread to each side, so the setting is the full width: a spread of 1.0 and a draw
    // of 0.6 turn the direction by 0.3 radians.
    const float a = zv_rand_signed() * melee_escape_spread_in_radians * 0.5f;
    const float c = std::cos(a), s = std::sin(a);
    dir = vector3d(c * dir.x + s * dir.z, 0.0f, -s * dir.x + c * dir.z);
  }
  // The direction has unit length, so melee_escape_multiplier is the jump distance itself.
  const vector3d destination = me + dir * melee_escape_multiplier;
  if (busy(*this)) return;
  auto* jump = thrummer_blast_jump_action::cache::acquire(this);
  jump->setup_to_point(destination, &weak_blast_shake, weak_blast_damage, weak_blast_radius, weak_blast_force);
  start_action(jump);
  // Set only when the jump has really been started. It keeps the arms aiming in aim_arms and is
  // cleared once the action list is empty.
  escaping = true;
  state = MOVE;
}

void thrummer_battle_goal::missing_point(const char* name) const {
  entity* e = get_entity();
  world_dynamics_system* w = world_dynamics_system::instance;
  fatal_errorf("Thrummer %s: scene '%s' has no %s", e != nullptr ? e->id.get_name().c_str() : "?",
               w != nullptr ? w->scene_file_name.c_str() : "", name);
}

// Chooses how to reach a destination and stores it for travel to carry out. The stages are 0 walk
// to the take-off point, 1 jump, 2 walk to the destination, 3 arrived. The reference is the place
// from which the nearest landing point is measured.
void thrummer_battle_goal::plan_route(const vector3d& destination, const char* prefix,
                                      node_vector<entity_handle>& upper, node_vector<entity_handle>& lower,
                                      float tolerance, const vector3d& reference) {
  arrived = false;
  entity* e = get_entity();
  if (e == nullptr) return;
  const float dy = destination.y - e->get_abs_position().y;
  // Within the tolerance the boss can simply walk. With a tolerance of 6, a destination 8 higher
  // needs a jump up and one 8 lower a jump down, while 5 either way goes straight to stage 2.
  if (dy > tolerance || dy < -tolerance) {
    const bool up = dy > tolerance;
    entity* to = nearest_to_point(up ? upper : lower, reference);
    if (to == nullptr) return;  // no jump points: tried again next think
    const std::string to_name = to->id.get_name().c_str();
    // Points are paired by their last three characters: landing at JUMP_UPPER_003 means taking off
    // from JUMP_LOWER_003. Both names must exist in the scene, so an absent partner is reported as
    // a fatal error.
    const std::string number = to_name.size() >= 3 ? to_name.substr(to_name.size() - 3) : to_name;
    const std::string partner = std::string(prefix) + (up ? "_LOWER_" : "_UPPER_") + number;
    entity* from = point_named(up ? lower : upper, partner);
    if (from == nullptr) missing_point(partner.c_str());
    jump_to = entity_handle(to);
    jump_from = entity_handle(from);
    travel_destination = destination;
    travel_stage = 0;
    travel_started = true;
    return;
  }
  travel_destination = destination;
  travel_stage = 2;
  travel_started = true;
}

void thrummer_battle_goal::go_to(const vector3d& point) {
  entity* e = get_entity();
  if (e == nullptr) return;
  const float d2 = target_dist2;
  // With the target in the NEAR or MIDDLE band the boss jockeys, and think keeps it facing the
  // target as it moves; farther off it takes an ordinary walk. This relies on target_dist2 having
  // been measured in this think.
  if (d2 < 2.0f * comfort_dist2) {
    jockeying = true;
    owner->jockey_to_point(point);
  } else {
    jockeying = false;
    owner->goto_point(point, 1.0f, true, true, false);
  }
  moving = true;
}

bool thrummer_battle_goal::travel() {
  test(BAND);  // the squared distance of this think
  const bool reached = (owner->flags & REACHED) != 0;
  // One walking leg: the first call sets off, later calls take potshots when the timer and line of
  // sight allow, and the call that finds REACHED hands over to the next stage. REACHED counts only
  // while moving is set, so a flag left from an earlier walk does not end a leg before it starts.
  auto leg = [&](const vector3d& to, int32_t next) {
    if (moving && reached) {
      moving = jockeying = false;
      travel_stage = next;
    } else if (moving) {
      if (potshot_timer <= 0.0f && test(IN_SIGHT) != 0) potshot();
    } else {
      go_to(to);
    }
  };
  switch (travel_stage) {
    case 0: {
      entity* from = jump_from.get();
      // The take-off point has vanished, so the route is ended as if complete and the state
      // machine can choose again.
      if (from == nullptr) {
        travel_stage = 3;
        break;
      }
      leg(from->get_abs_position(), 1);
      break;
    }
    case 1: {
      // The jump is over when the action list is empty; until then the stage just waits.
      if (jumping) {
        if (!busy(*this)) {
          jumping = false;
          travel_stage = 2;
        }
        break;
      }
      entity* from = jump_from.get();
      entity* to = jump_to.get();
      entity* e = get_entity();
      // The limit is squared, so the boss must be within about 2.45 units of the take-off point.
      // If it is not, or a point is gone or another action runs, the route ends rather than
      // jumping from the wrong place.
      if (from != nullptr && to != nullptr && e != nullptr &&
          (from->get_abs_position() - e->get_abs_position()).length2() <= 6.0f && !busy(*this)) {
        auto* jump = thrummer_blast_jump_action::cache::acquire(this);
        jump->setup_to_point(to->get_abs_position(), &weak_blast_shake, weak_blast_damage, weak_blast_radius,
                             weak_blast_force);
        start_action(jump);
        jumping = true;
      } else {
        travel_stage = 3;
      }
      break;
    }
    case 2:
      leg(travel_destination, 3);
      break;
    default:
      arrived = true;
      if (entity* t = owner->get_target()) owner->face_point(t->get_abs_position(), 1.0f);
      break;
  }
  return arrived;
}

void thrummer_battle_goal::keep_going_while_acting(int32_t band) {
  // Applies when the target slips into FAR during an attack. Jockeying suits short range only, so
  // the same leg goes on as an ordinary walk; clearing the flag makes the change happen once per
  // leg.
  if (!busy(*this) || !jockeying || band != FAR) return;
  jockeying = false;
  vector3d to = travel_destination;
  if (travel_stage == 0) {
    entity* from = jump_from.get();
    if (from == nullptr) return;
    to = from->get_abs_position();
  }
  owner->goto_point(to, 1.0f, true, true, false);
}

void thrummer_battle_goal::melee_step(float dt) {
  // The first melee step after an escape starts the damage total afresh, so the hits that led to
  // that escape do not count towards the next.
  if (escape_count != last_escape_count_) {
    accumulated_damage = 0;
    last_escape_count_ = escape_count;
  }
  entity* t = living_target();
  if (t == nullptr) return;
  const float distance = std::sqrt(std::max(0.0f, target_dist2));
  approach(dt, target_yaw, distance);
  // A swing needs both the timer run out and the approach finished, so the boss does not strike
  // while still closing in.
  if (attack_timer <= 0.0f && (owner->flags & REACHED) != 0) attack(t, dt, target_yaw, distance, nullptr);
}

void thrummer_battle_goal::escape_step() {
  // A jump away is still in the air or has just ended. Once it is done, melee_timer is cleared so
  // that old contact does not drag the boss straight back into MELEE.
  if (escaping) {
    if (busy(*this)) return;
    escaping = false;
    melee_timer = 0.0f;
    state = MOVE;
    return;
  }
  post_message("Yikes!!\n", 1.0f);
  ++escape_count;
  // Six choices, so half of the numbers mean the blast jump. That jump sets the state to MOVE
  // itself; a ring or spinner leaves it at ESCAPE, and the next think comes back here.
  choose_attack(6);
  melee_timer = 0.0f;
}

void thrummer_battle_goal::move_step(int32_t band) {
  keep_going_while_acting(band);
  if (!travel_started) {
    aim_arms();
    arms_engaged = true;
    entity* t = owner->get_target();
    vector3d point;
    // Finds a spot around the target at the comfort distance. When there is none, the boss turns
    // to melee instead of standing without a route.
    if (t == nullptr || !owner->pick_path_node(16, t->get_abs_position(), point, comfort_threshhold, -1.0f)) {
      state = MELEE;
      return;
    }
    // Remembered so the walk can notice when the target comes closer than it was at the start.
    travel_band_ = band;
    entity* e = get_entity();
    plan_route(point, "JUMP", jump_upper, jump_lower, 6.0f, e != nullptr ? e->get_abs_position() : point);
    return;
  }
  if (arrived) {
    state = IDLE;
    travel_started = arrived = false;
    return;
  }
  // Reacts once to a target that has closed in, since storing the band stops a repeat. The route
  // stays started, so when the state returns to MOVE it picks up where it left off.
  if (band != travel_band_ && band == NEAR) {
    post_message("Too close!!\n", 1.0f);
    travel_band_ = band;
    choose_attack(4);
    state = IDLE;
    return;
  }
  travel();
}

void thrummer_battle_goal::train_jump_step(int32_t band) {
  keep_going_while_acting(band);
  if (!travel_started) {
    post_message("Train jump baby!\n", 1.0f);
    aim_arms();
    arms_engaged = true;
    // Picks one of four matching pairs; the same index is used for the lower and the upper list,
    // so both must hold at least four points.
    const int32_t i = zv_rand() % 4;
    // The train has four points a side.
    for (auto* list : {&top_train_upper, &top_train_lower}) {
      const char* base = list == &top_train_upper ? "TOP_TRAIN_UPPER" : "TOP_TRAIN_LOWER";
      if (list->size() < 4) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%03d", base, static_cast<int>(list->size()));
        missing_point(name);
      }
    }
    entity* lower = top_train_lower[static_cast<size_t>(i)].get();
    entity* upper = top_train_upper[static_cast<size_t>(i)].get();
    entity* e = get_entity();
    // The boss must stand at about the height of the lower point, within 2 units, for the jump to
    // make sense. Otherwise it uses an attack and goes back to IDLE.
    if (lower != nullptr && upper != nullptr && e != nullptr &&
        std::fabs(lower->get_abs_position().y - e->get_abs_position().y) <= 2.0f) {
      const vector3d at = upper->get_abs_position();
      // The upper point is both destination and reference, so the search for the landing point
      // finds that same point. The small tolerance of 1 makes even a low climb a jump.
      plan_route(at, "TOP_TRAIN", top_train_upper, top_train_lower, 1.0f, at);
    } else {
      choose_attack(4);
      state = IDLE;
    }
    return;
  }
  if (arrived) {
    // On top of the train, shooty_step takes over; it treats this state like SHOOTY until the end,
    // where it jumps back down.
    state = SHOOTY_TRAIN;
    travel_started = arrived = false;
    return;
  }
  travel();
}

void thrummer_battle_goal::shooty_step(float dt) {
  // The steps run one per think: 0 faces the target and sets the patience, 1 waits for a clear
  // view, 2 starts the volley, and 3 waits for it to end and resets the counter for the next
  // round.
  int32_t& substep = shooty_substep();
  entity* t = fight_target.get();
  if (!alive(t)) {
    state = IDLE;
    return;
  }
  switch (substep) {
    case 0:
      aim_arms();
      arms_engaged = true;
      owner->face_point(t->get_abs_position(), 1.0f);
      patience_timer = drawn(shooty_patience, shooty_patience_var);
      substep = 1;
      break;
    case 1:
      if (test(IN_SIGHT) != 0) {
        post_message("Gotcha\n", 2.0f);
        substep = 2;
      } else if (patience_timer > 0.0f) {
        post_message("Waiting...\n", 1.0f);
        count_down(patience_timer, dt);
      } else {
        post_message("Giving up...\n", 2.0f);
        // Out of patience without a clear view, the boss fires one potshot and skips the volley.
        potshot();
        substep = 3;
      }
      break;
    case 2:
      post_message("Pow pow bang!\n", 2.0f);
      if (!busy(*this)) {
        auto* volley = thrummer_blast_volley_action::cache::acquire(this);
        // The count varies and is truncated: a number of 3 and a variance of 1.5 with a draw of
        // 0.9 give 4.35, so 4 shots.
        volley->setup(false, ftol_truncate(static_cast<float>(shooty_number) + static_cast<float>(shooty_variance) * zv_rand_signed()),
                      &gauntlet_shake);
        start_action(volley);
      }
      substep = 3;
      break;
    default:
      if (busy(*this)) break;
      substep = 0;
      if (state == SHOOTY_TRAIN) {
        post_message("I'm outta here\n", 2.0f);
        if (jump_from.get() != nullptr && jump_to.get() != nullptr) {
          // The way down is the way up reversed. Starting at stage 1 skips the walk to the
          // take-off point, since the boss should already be beside it, and MOVE then finds a
          // started route instead of planning a new one.
          std::swap(jump_from, jump_to);
          travel_destination = jump_to.get()->get_abs_position();
          travel_started = true;
          arrived = false;
          travel_stage = 1;
        }
      }
      lower_arms();
      state = MOVE;
      break;
  }
}

float thrummer_battle_goal::think(float dt) {
  // An ended spinner is forgotten before this think can choose another action.
  if (current_action != nullptr && !has_action(current_action)) current_action = nullptr;
  // Marks the cached distance as out of date, so the first question put to test in this think
  // measures it again.
  ++think_count;
  count_down(melee_timer, dt);
  count_down(potshot_timer, dt);
  count_down(taunt_timer, dt);
  entity* target = owner->get_target();
  if (taunt_timer <= 0.0f && target != nullptr && target->is_hero()) {
    auto* hurt = target->damage != nullptr ? dynamic_cast<damage_interface*>(target->damage.base()) : nullptr;
    if (hurt != nullptr && (hurt->flags & damage_interface::HIT_LAST_FRAME) != 0 && owner->speech != nullptr &&
        !owner->speech->is_speaking()) {
      // Taunts only just after the hero has been hurt, and only 60 percent of the time. The timer
      // starts again even if the roll fails, so the chance is not retried on the next frame.
      if (zv_rand_unit() < 0.6f) owner->speech->say_event(ai_voice::TAUNT, 1.0f, 1.0f, 0.0f);
      taunt_timer = 8.0f + 2.0f * zv_rand_signed();
    }
  }
  check_grenades(dt);
  const int32_t band = test(BAND);
  // Must be worked out before aim_arms and melee_step, which both read it.
  target_yaw = target != nullptr ? owner->yaw_to_point(target->get_abs_position()) : 0.0f;
  // The factor scales a squared distance: with a comfort distance of 10, a factor of 0.25 gives
  // 25, so melee starts inside 5 units, not 2.5. The NEAR test keeps a factor above 1 from
  // reaching beyond the comfort distance.
  if (band == NEAR && state != ESCAPE && target_dist2 < melee_distance_scalifier * comfort_dist2) {
    melee_timer = melee_timeout;
  }
  if (dodge_pending) {
    dodge_pending = false;
    state = ESCAPE;
  }
  if (state != ENRAGED && test(NOT_ENRAGED) == 0) {
    state = ENRAGED;
  } else if ((state & MELEE) == 0 && melee_timer > 0.0f) {
    // Reached only by states that share no bit with MELEE, so a state that does share one carries
    // on undisturbed.
    state = MELEE;
  }
  if (state == IDLE && !busy(*this)) {
    // The tests run in turn, so later chances apply to what is left. With the target in sight and
    // not NEAR, a shooty_chance of 0.5 and a train_jump_chance of 0.2 give about 50 percent
    // shooting, 10 percent train jump and 40 percent moving.
    if (test(IN_SIGHT) != 0 && band != NEAR && zv_rand_unit() < shooty_chance) {
      state = SHOOTY;
    } else if (zv_rand_unit() <= train_jump_chance) {
      state = TRAIN_JUMP;
    } else {
      state = MOVE;
    }
  }
  aim_arms();
  if (jockeying && target != nullptr) owner->face_point(target->get_abs_position(), 2.5f);
  if (const packed_name* status = status_name(state)) status_text = *status;
  switch (state) {
    case IDLE:
      lower_arms();
      break;
    case MELEE:
      lower_arms();
      if (melee_timer <= 0.0f) {
        state = IDLE;
      } else {
        melee_step(dt);
      }
      break;
    case ESCAPE:
      lower_arms();
      escape_step();
      break;
    case MOVE:
      move_step(band);
      break;
    case TRAIN_JUMP:
      train_jump_step(band);
      break;
    case SHOOTY:
    case SHOOTY_TRAIN:
      shooty_step(dt);
      break;
    case ENRAGED:
      lower_arms();
      post_message("Oooh, I'm really mad!\n", 1.0f);
      state = IDLE;
      break;
    default:
      break;
  }
  // The state may have left ESCAPE while the jump was in the air, so the flag is also cleared
  // here; otherwise aim_arms would go on treating the boss as escaping.
  if (escaping && !busy(*this)) escaping = false;
  // Names ai_goal directly, so no think of slugger2_goal runs; what is wanted of its melee
  // behaviour is called from melee_step.
  return ai_goal::think(dt);
}

// --- Rampage -----------------------------------------------------------------------------------------

thrummer_rampage_goal::thrummer_rampage_goal(ai_component* owning_ai) : idle_goal(owning_ai) {
  type_name = packed_name("THRUMMER_RAMPAGE");
}

ai_goal* thrummer_rampage_goal::clone(ai_component* new_owner) {
  auto* g = new thrummer_rampage_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void thrummer_rampage_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "region") {
    // Naming a region also sets has_targets, which gives the goal a priority above 0 and so lets
    // it run its first search.
    file.read_string(region_name);
    has_targets = true;
    return;
  }
  ai_goal::handle_chunk(file, key);
}

bool thrummer_rampage_goal::set_str(const packed_name& name, const pooled_string& value) {
  static const packed_name region("REGION");
  if (!(name == region)) return false;
  region_name = value;
  has_targets = true;
  return true;
}

bool thrummer_rampage_goal::get_str(const packed_name& name, pooled_string& out) {
  static const packed_name region("REGION");
  if (!(name == region)) return false;
  out = region_name;
  return true;
}

float thrummer_rampage_goal::compute_priority(float) {
  // Below the 1 of a battle with a living target, so scenery is attacked only when there is nobody
  // to fight.
  priority = has_targets ? 0.2f : 0.0f;
  return priority;
}

void thrummer_rampage_goal::activate() {
  idle_goal::activate();
  target = entity_handle();
  last_target = entity_handle();
  attack_timer = 0.0f;
  jumping = false;
}

void thrummer_rampage_goal::deactivate() {
  target = entity_handle();
  last_target = entity_handle();
  jumping = false;
  if (owner != nullptr) owner->stop_look_at();
  idle_goal::deactivate();
}

bool thrummer_rampage_goal::choose_target() {
  target = entity_handle();
  entity* e = get_entity();
  if (e == nullptr) return false;
  level_world* world = level_world::instance;
  level_terrain* terrain = world != nullptr ? world->get_terrain() : nullptr;
  regions_.clear();
  if (terrain != nullptr && !region_name.empty()) {
    for (level_region* r : terrain->get_regions()) {
      if (r != nullptr && r->get_name() == region_name) {
        regions_.push_back(r);
        break;
      }
    }
  }
  // An unknown name falls back to the search around the boss.
  if (regions_.empty() && terrain != nullptr && e->get_primary_region() != nullptr) {
    // Gathers regions within 1000 units of the boss, starting from the one it stands in.
    terrain->gather_regions_in_sphere(reached_, e->get_primary_region(), e->get_abs_position(), 1000.0f, false);
    for (level_region_entry* entry : reached_) {
      if (entry != nullptr && entry->get_region() != nullptr) regions_.push_back(entry->get_region());
    }
  }
  // The strongest four are all the choice needs, highest first (of equal hit points the one met
  // first): kept in one pass over the candidates rather than a sort of them all. An entity filed in
  // two regions is one candidate: each is marked with this search's stamp.
  struct ranked {
    int32_t hit_points;
    entity* object;
  };
  constexpr int32_t strongest = 4;
  ranked top[strongest] = {};
  int32_t kept = 0, count = 0;
  // A fresh number for each search means that no marks from earlier searches need clearing.
  const int stamp = ++entity::pair_counter;
  for (level_region* r : regions_) {
    for (entity* x : r->get_entities()) {
      // Candidates are visible, living things with hit points and no AI of their own, which leaves
      // scenery rather than characters.
      if (x == nullptr || x == e || x->query_stamp == stamp || !x->is_visible() || x->damage == nullptr || !x->is_alive() ||
          x->ai != nullptr) {
        continue;
      }
      x->query_stamp = stamp;
      ++count;
      const int32_t hp = x->damage.base()->hit_points.value;
      // Walks up from the weakest kept entry past those with fewer hit points. With 50, 30, 20, 10
      // kept, a new 30 passes 10 and 20 and stops behind the old 30, giving 50, 30, 30, 20.
      // Stopping at equal values keeps the one met first ahead.
      int32_t at = kept;
      while (at > 0 && top[at - 1].hit_points < hp) --at;
      // The list is full and each entry is at least as strong, so this one is counted but not
      // kept.
      if (at == strongest) continue;
      for (int32_t i = std::min(kept, strongest - 1); i > at; --i) top[i] = top[i - 1];
      top[at] = {hp, x};
      kept = std::min(kept + 1, strongest);
    }
  }
  if (count == 0) {
    // This drops compute_priority to 0, so a boss with nothing left to wreck gives way to other
    // goals; setting the region makes it try again.
    has_targets = false;
    return false;
  }
  const int32_t n = count >= 5 ? strongest : count;
  // Picks at random among the strongest: 7 candidates draw from 4, 3 draw from all 3, and a single
  // one is taken without a roll.
  target = entity_handle(top[count >= 2 ? zv_rand() % n : 0].object);
  has_targets = true;
  return true;
}

float thrummer_rampage_goal::think(float dt) {
  count_down(attack_timer, dt);
  entity* e = get_entity();
  ai_component& ai = *owner;
  if (e == nullptr) return idle_goal::think(dt);
  if (!jumping && !busy(*this)) {
    // An enemy crowding the boss is pushed off with a weak ring before any work on the scenery
    // goes on.
    if (ai.find_team_ai(ai.enemy_teams, 9, crowd_radius) != nullptr) {
      auto* ring = thrummer_ring_blast_action::cache::acquire(this);
      ring->setup(true, 0.25f, nullptr, 20, 4.0f, 9.0f);
      start_action(ring);
    }
  }
  // A new object is sought only when the delay after the last shot is over, the old object is gone
  // and no action is running.
  if (attack_timer <= 0.0f && !alive(target.get()) && !busy(*this)) {
    ai.stop_look_at();
    if (choose_target()) {
      entity* t = target.get();
      const vector3d at = t->get_abs_position();
      vector3d hit, normal;
      // Where the object stands, 1 m above its ground; the object itself when nothing is below it.
      destination = world_segment_query(at, at - vector3d(0.0f, 1000.0f, 0.0f), t->get_primary_region(), 3, hit,
                                        normal, nullptr, nullptr)
                        ? hit + normal
                        : at;
      const vector3d me = e->get_abs_position();
      const float d2 = horizontal_d2(me, destination);
      if (d2 >= jump_reach2) {
        const float d = std::sqrt(d2);
        const vector3d toward((destination.x - me.x) / d, 0.0f, (destination.z - me.z) / d);
        // Lands jump_short before the object instead of on it: for an object 30 away and a
        // jump_short of 5, the landing is 25 away. The rest is walked once the jump has ended.
        const vector3d short_of = destination - toward * jump_short;
        auto* jump = thrummer_blast_jump_action::cache::acquire(this);
        jump->setup_to_point_fixed_speed(short_of, nullptr, 20, 4.0f, 9.0f);
        start_action(jump);
        jumping = true;
      } else {
        ai.goto_point(destination, 1.0f, true, true, false);
        jumping = false;
      }
      ai.look_at_point(at, false);
    }
  }
  if (jumping && !busy(*this)) {
    ai.goto_point(destination, 1.0f, true, true, false);
    jumping = false;
  }
  entity* t = target.get();
  const bool reached = (ai.flags & slugger2_goal::REACHED) != 0;
  if (alive(t) && !reached && !jumping && !busy(*this)) {
    const float d2 = horizontal_d2(e->get_abs_position(), t->get_abs_position());
    // The limits are squared: within 5 units the boss stops in any case, and within 15 only if it
    // can sense the object, so it does not halt behind a wall.
    if (d2 <= 25.0f || (d2 <= 225.0f && ai.eye != nullptr && ai.eye->can_sense_entity(t, 9999.0f))) {
      ai.stop_moving(false);
    }
  }
  t = target.get();
  // The flags are read again instead of using the earlier copy, since stop_moving may have changed
  // them.
  if (alive(t) && (ai.flags & slugger2_goal::REACHED) != 0 && !jumping && !busy(*this)) {
    const vector3d at = t->get_abs_position();
    if (in_view_cone(*e, at, view_cone)) {
      const bool first_left = zv_rand() % 2 == 0;
      const bool both = zv_rand() % 2 == 0;
      // Two coin flips: half the time both gauntlets fire, otherwise the first flip decides,
      // giving a quarter left only and a quarter right only. At least one always fires.
      const bool left = first_left || both, right = !first_left || both;
      auto* shot = thrummer_gauntlet_action::cache::acquire(this);
      shot->setup(right, at, left, at, nullptr);
      start_action(shot);
      last_target = target;
      // Letting go of the object means a fresh choice after the delay, so the boss may turn to
      // another one even if this one survived.
      target = entity_handle();
      attack_timer = drawn(attack_delay, attack_delay_var);
      return idle_goal::think(dt);
    }
    // The object is outside the view cone, so the boss turns towards it and tries again on a later
    // think.
    ai.face_point(at, 1.0f);
  }
  return idle_goal::think(dt);
}

// --- Destroyer ---------------------------------------------------------------------------------------

thrummer_destroyer_goal::thrummer_destroyer_goal(ai_component* owning_ai) : idle_goal(owning_ai) {
  type_name = packed_name("THRUMMER_DESTROYER");
}

ai_goal* thrummer_destroyer_goal::clone(ai_component* new_owner) {
  auto* g = new thrummer_destroyer_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void thrummer_destroyer_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "reload_time") {
    file.read_float(reload_time);
  } else if (key == "reload_time_var") {
    file.read_float(reload_time_var);
  } else {
    idle_goal::handle_chunk(file, key);
  }
}

bool thrummer_destroyer_goal::set_num(const packed_name& name, float value) {
  static const packed_name effects("GUN_EFFECTS_ENABLED");
  if (!(name == effects)) return idle_goal::set_num(name, value);
  // Any value but zero switches firing on; get_num reports it as 1 or 0.
  gun_effects_enabled = value != 0.0f;
  return true;
}

bool thrummer_destroyer_goal::get_num(const packed_name& name, float& out) {
  static const packed_name effects("GUN_EFFECTS_ENABLED");
  if (!(name == effects)) return idle_goal::get_num(name, out);
  out = gun_effects_enabled ? 1.0f : 0.0f;
  return true;
}

float thrummer_destroyer_goal::compute_priority(float) {
  // Level with DEATH it would keep a dead thrummer from dying: dead, it scores 0.
  entity* e = get_entity();
  const bool alive = e != nullptr && e->is_alive();
  // Ranks above a normal battle at 1 but below a pending dodge at 1002, so a boss under this order
  // can still escape a hit.
  priority = alive && owner != nullptr && owner->desired_threat.get() != nullptr ? 1000.0f : 0.0f;
  return priority;
}

void thrummer_destroyer_goal::activate() {
  idle_goal::activate();
  // Taken once; a different desired_threat set later is not followed until the goal is activated
  // again.
  target = owner->desired_threat;
  static const packed_name l_arm("L_ARM"), r_arm("R_ARM");
  left_arm_aimer = owner->find_aimer(l_arm);
  right_arm_aimer = owner->find_aimer(r_arm);
  if (left_arm_aimer != nullptr) left_arm_aimer->set_enabled(true);
  if (right_arm_aimer != nullptr) right_arm_aimer->set_enabled(true);
  entity* e = get_entity();
  // Either gauntlet may be missing, which leaves an empty handle; firing and cleanup test each one
  // and carry on with the other.
  left_gauntlet = entity_handle(e != nullptr ? e->get_item_by_name(pooled_string("THRUMMER_GAUNTLETL")) : nullptr);
  right_gauntlet = entity_handle(e != nullptr ? e->get_item_by_name(pooled_string("THRUMMER_GAUNTLETR")) : nullptr);
  if (entity* t = target.get()) {
    const vector3d at = t->get_abs_position();
    if (left_arm_aimer != nullptr) {
      owner->play_anim(packed_name("L_ARM_BLAST"), 4, 0xA05, nullptr, nullptr, nullptr, nullptr, true);
      left_arm_aimer->set_aim_point(at);
    }
    if (right_arm_aimer != nullptr) {
      owner->play_anim(packed_name("R_ARM_BLAST"), 5, 0xA05, nullptr, nullptr, nullptr, nullptr, true);
      right_arm_aimer->set_aim_point(at);
    }
  }
  // The first shot waits the plain reload time, without the variance used later, which gives the
  // arms time to come up.
  reload_timer = reload_time;
}

void thrummer_destroyer_goal::deactivate() {
  target = entity_handle();
  entity* e = get_entity();
  if (left_arm_aimer != nullptr) left_arm_aimer->set_enabled(false);
  if (right_arm_aimer != nullptr) right_arm_aimer->set_enabled(false);
  if (e != nullptr) {
    e->kill_anim(4);
    e->kill_anim(5);
  }
  for (entity* g : {left_gauntlet.get(), right_gauntlet.get()}) {
    // Clears the target that fire put into the gauntlets, so they do not keep aiming at it after
    // this goal has ended.
    if (g != nullptr) weapon::set_launch(*g, nullptr, g->get_abs_position(), vector3d(0.0f, 0.0f, 0.0f));
  }
  idle_goal::deactivate();
}

void thrummer_destroyer_goal::fire() {
  entity* t = target.get();
  entity* e = get_entity();
  if (!alive(t) || e == nullptr) return;
  for (entity* g : {left_gauntlet.get(), right_gauntlet.get()}) {
    if (g == nullptr) continue;
    // Set before the trigger is pulled, with the target's position at this moment, so each shot
    // goes to where the target is now.
    weapon::set_launch(*g, t, t->get_abs_position(), vector3d(0.0f, 0.0f, 0.0f));
    // The use alone only records it: the trigger pulled for the boss sets the shot off.
    weapon::activate(*g, e);
    e->use_item(g);
  }
}

float thrummer_destroyer_goal::think(float dt) {
  count_down(reload_timer, dt);
  // The timer keeps running while firing is off and rests at zero, so switching it on fires on the
  // next think. The delay starts again even if fire found no living target.
  if (reload_timer <= 0.0f && gun_effects_enabled) {
    fire();
    reload_timer = drawn(reload_time, reload_time_var);
  }
  return idle_goal::think(dt);
}

// --- Test --------------------------------------------------------------------------------------------

thrummer_test_goal::thrummer_test_goal(ai_component* owning_ai) : idle_goal(owning_ai) {
  type_name = packed_name("THRUMMER_TEST");
}

ai_goal* thrummer_test_goal::clone(ai_component* new_owner) {
  auto* copy = new thrummer_test_goal(new_owner);
  copy->copy_settings(*this);
  return copy;
}

float thrummer_test_goal::compute_priority(float) {
  priority = 1.0f;
  return priority;
}

float thrummer_test_goal::think(float dt) {
  if (actions.empty()) {
    // The pause runs only while no action is active, so it separates the end of one attack from
    // the start of the next.
    count_down(pause_timer, dt);
    if (pause_timer > 0.0f) {
      post_message("Waiting\n", 1.0f);
    } else {
      ai_action* next = nullptr;
      entity* e = get_entity();
      // Steps 0 to 3 each start an attack; 4 and the default start none and only set another
      // pause. With the pause after the volley, three pauses therefore pass before the round
      // begins again at 0.
      switch (step) {
        case 0:
        case 1: {
          const bool weak = step == 1;
          post_message(weak ? "Weak Blast Ring Action!!!\n" : "Strong Blast Ring Action!!!\n", 2.0f);
          auto* ring = thrummer_ring_blast_action::cache::acquire(this);
          ring->setup(weak, 0.25f, nullptr, 20, 4.0f, 9.0f);
          next = ring;
          break;
        }
        case 2: {
          post_message("Spinner Action!!!\n", 2.0f);
          auto* spin = thrummer_spinner_action::cache::acquire(this);
          const vector3d at = e != nullptr ? e->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
          // Both variances are 0 here, so each test spin runs with the same fixed durations.
          spin->setup(at.x, at.y, at.z, 5.0f, 0.0f, 2.0f, 0.0f, 0.25f, nullptr, 20, 4.0f, 9.0f);
          next = spin;
          break;
        }
        case 3: {
          post_message("Shock Blast!!!\n", 4.0f);
          auto* volley = thrummer_blast_volley_action::cache::acquire(this);
          volley->setup(false, 2, nullptr);
          next = volley;
          break;
        }
        case 4:
          step = 5;
          pause_timer = pause;
          break;
        default:
          step = 0;
          pause_timer = pause;
          break;
      }
      if (next != nullptr) {
        start_action(next);
        // Only a started action advances the step here; the attackless steps set their own next
        // value.
        ++step;
        pause_timer = pause;
      }
    }
  }
  return idle_goal::think(dt);
}

}  // namespace zv
