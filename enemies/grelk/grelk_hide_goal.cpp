/*
 * Alternates between fighting and hiding, driven by a fight timer, a hide timer and the damage
 * taken since the last hide. think settles hide_state first and then hands over to commando_goal;
 * fight acts on that state with a close attack, the base goal's fighting, or held fire. Hits
 * arrive through on_damaged, which either cancels them with a dodge or adds them to damage_taken.
 * That sum is compared with melee_threshhold twice: compute_priority raises the goal's priority on
 * it, and think turns it into a hide and resets it.
 */
#include "enemies/grelk/grelk_hide_goal.h"

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/game/message_board.h"

namespace zv {

namespace {

// Spreads a value around its base: a base of 10 with a var of 2 gives between 8 and 12.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

using H = grelk_hide_goal;
// One row ties a field to its three names: the key in the data file, the name for setting it and
// the name for reading it. A new tunable needs just a new row.
struct hide_key {
  const char* key;
  const char* set_name;
  const char* get_name;
  float H::*field;
};
// Spellings and prefixes are part of the lookup and must stay as they are. Some rows are set under
// a TUNABLE_ name but read without the prefix.
const hide_key hide_keys[] = {
    {"melee_threshhold", "MELEE_THRESHHOLD", "MELEE_THRESHHOLD", &H::melee_threshhold},
    {"evasion_chance", "EVASION_CHANCE", "EVASION_CHANCE", &H::evasion_chance},
    {"comfort_threshhold", "TUNABLE_COMFORT_THRESHHOLD", "COMFORT_THRESHHOLD", &H::comfort_threshhold},
    {"explosive_dodge_chance", "TUNABLE_EXPLOSIVE_DODGE_CHANCE", "EXPLOSIVE_DODGE_CHANCE", &H::explosive_dodge_chance},
    {"combo_chance", "TUNABLE_COMBO_CHANCE", "COMBO_CHANCE", &H::combo_chance},
    {"short_range", "SHORT_RANGE", "SHORT_RANGE", &H::short_range},
    {"mediun_range", "MEDIUM_RANGE", "MEDIUM_RANGE", &H::medium_range},
    {"long_range", "LONG_RANGE", "LONG_RANGE", &H::long_range},
    {"hide_time", "HIDE_TIME", "HIDE_TIME", &H::hide_time},
    {"hide_time_var", "HIDE_TIME_VAR", "HIDE_TIME_VAR", &H::hide_time_var},
    {"attack_time", "ATTACK_TIME", "ATTACK_TIME", &H::attack_time},
    {"hide_attack_var", "ATTACK_TIME_VAR", "ATTACK_TIME_VAR", &H::attack_time_var},
};

// Returns a pointer into the goal itself, or null so that the caller can try the base class. With
// setting true, TUNABLE_COMBO_CHANCE finds combo_chance; with it false, COMBO_CHANCE does.
float* named_field(H& g, const packed_name& name, bool setting) {
  struct packed {
    packed_name set_name, get_name;
    float H::*field;
  };
  // The names are packed once, on the first lookup, and reused by later ones.
  static const node_vector<packed> table = [] {
    node_vector<packed> t;
    for (const hide_key& k : hide_keys) t.push_back({packed_name(k.set_name), packed_name(k.get_name), k.field});
    return t;
  }();
  for (const packed& p : table) {
    if ((setting ? p.set_name : p.get_name) == name) return &(g.*p.field);
  }
  return nullptr;
}

}  // namespace

// The flag is one static shared by the goals of this type, not a member. close_attack sets it, and
// think clears it whenever the thinking goal has no action running.
bool& grelk_hide_goal::close_attack_flag() {
  static bool flag = false;
  return flag;
}

grelk_hide_goal::grelk_hide_goal(ai_component* owning_ai) : commando_goal(owning_ai) {
  type_name = packed_name("GRELK_HIDE");
  gun_pref = 0.0f;
  melee_pref = 0.0f;
  grenade_pref = 1.0f;
  rocket_pref = 0.0f;
  target_rel.self = get_entity();
  ribbons.make_markers(get_entity());
  // on_damaged gets this pointer back as a void pointer and casts it to grelk_hide_goal, so
  // exactly that type must be passed here.
  damage_callback.attach(get_entity(), &on_damaged, this);
}

grelk_hide_goal::~grelk_hide_goal() = default;

ai_goal* grelk_hide_goal::clone(ai_component* new_owner) {
  // Going through the constructor gives the copy its own ribbon markers and its own damage
  // callback.
  auto* g = new grelk_hide_goal(new_owner);
  g->commando_goal::copy_settings(*this);
  return g;
}

void grelk_hide_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // The keys of this class are tried before the base class's, so a key present in both would be
  // read here.
  for (const hide_key& k : hide_keys) {
    if (key == k.key) {
      file.read_float(this->*k.field);
      return;
    }
  }
  commando_goal::handle_chunk(file, key);
}

bool grelk_hide_goal::set_num(const packed_name& name, float value) {
  static const packed_name service("FORCE_IN_SERVICE");
  if (name == service) {
    force_in_service = value != 0.0f;
    return true;
  }
  if (float* f = named_field(*this, name, true)) {
    *f = value;
    return true;
  }
  return commando_goal::set_num(name, value);
}

bool grelk_hide_goal::get_num(const packed_name& name, float& out) {
  static const packed_name service("FORCE_IN_SERVICE");
  if (name == service) {
    out = force_in_service ? 1.0f : 0.0f;
    return true;
  }
  if (float* f = named_field(*this, name, false)) {
    out = *f;
    return true;
  }
  return commando_goal::get_num(name, out);
}

// With a threshold of 50, damage of 49 leaves the priority at 1 when there is a target, and 50
// raises it to heavy_priority. force_in_service raises it even without a target, as long as he is
// alive.
float grelk_hide_goal::compute_priority(float dt) {
  commando_goal::update_timers(dt);
  entity* e = get_entity();
  const bool target = owner->get_target() != nullptr;
  const bool alive = e != nullptr && e->is_alive();
  // Dead, he leaves the fight to DEATH whatever holds him in it.
  if (target && alive && damage_taken >= melee_threshhold) {
    priority = heavy_priority;
  } else if (force_in_service && alive) {
    priority = heavy_priority;
  } else {
    priority = target ? 1.0f : 0.0f;
  }
  return priority;
}

void grelk_hide_goal::activate() {
  hide_state = CHOOSE;
  evade_ready = true;
  commando_goal::activate();
}

void grelk_hide_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  ribbons.off();
  combo_action = nullptr;
  commando_goal::deactivate();
}

bool grelk_hide_goal::sees_target() {
  entity* t = owner->get_target();
  return t != nullptr && owner->eye != nullptr && owner->eye->can_sense_entity(t, 0.0f);
}

void grelk_hide_goal::hiding_bookkeeping() {
  // Boldness is already 0 if this runs twice in a row. Skipping the save then keeps the real
  // value: 0.6 is saved on the first call and survives the second.
  if (boldness != 0.0f) saved_boldness = boldness;
  saved_hiding_time = hiding_time;
  boldness = 0.0f;
  boldness_timer = 0.0f;
  hiding_time = drawn(hide_time, hide_time_var);
  hide_timer = hiding_time;
}

void grelk_hide_goal::start_hiding() {
  hide_state = HIDING;
  hiding_bookkeeping();
}

// Looks for grenades within their radius plus 20 units that are closing in; one without a physical
// body counts as closing. With a radius of 5 the limit is 25 units, compared as 625.
void grelk_hide_goal::check_projectiles() {
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d me = e->get_abs_position();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = dynamic_cast<grenade*>(h.get());
    thrown_item* item = g != nullptr ? g->get_item() : nullptr;
    if (item == nullptr) continue;
    const vector3d at = g->get_abs_position();
    const float r = item->radius + 20.0f;
    if ((me - at).length2() > r * r) continue;
    const physical_interface* body = get_physical_interface(*g);
    // The draw is all an approaching projectile costs: nothing is decided by it.
    if (body == nullptr || vector3d_dot(body->velocity, me - at) > 0.0f) (void)zv_rand();
  }
}

float grelk_hide_goal::think(float dt) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  target_rel.self = e;
  target_rel.set_other(target);
  if (actions.empty()) close_attack_flag() = false;
  hide_timer = std::fmax(0.0f, hide_timer - dt);
  fight_timer = std::fmax(0.0f, fight_timer - dt);
  if (hide_state == HIDING && (owner->flags & REACHED) != 0) owner->flags |= 0x200u | 0x2000000u;
  // With no action left the state is chosen afresh. This is also where dodging is armed again, so
  // a dodge cannot be repeated while its roll is still playing.
  if (actions.empty() && hide_state != HIDING) {
    evade_ready = true;
    if (hide_state == CLOSE) combo_action = nullptr;
    ribbons.off();
    hide_state = CHOOSE;
  }
  // The hide is over: the boldness put aside at its start comes back, and a newly drawn fight
  // timer keeps the check below from sending him straight back into hiding.
  if (hide_state == HIDING && hide_timer <= 0.0f) {
    boldness = saved_boldness;
    hiding_time = saved_hiding_time;
    hide_state = CHOOSE;
    fight_timer = drawn(attack_time, attack_time_var);
  }
  check_projectiles();
  // The ribbons follow the combo while this goal still holds it; a pointer to a finished action is
  // not passed on.
  ribbons.update(combo_action != nullptr && has_action(combo_action) ? combo_action : nullptr);
  if (damage_taken >= melee_threshhold || fight_timer <= 0.0f) {
    hide_state = HIDING;
    ribbons.off();
    // A running hide is not started again, since that would draw a new hide timer on each update.
    // Resetting damage_taken here also lets the priority fall back.
    if (actions.empty() && hide_timer <= 0.0f) {
      damage_taken = 0.0f;
      start_hiding();
    }
  } else if (hide_state == CHOOSE) {
    // Without a view he stays in FIGHTING but with boldness at 0, as in a hide. With a view, a
    // distance equal to short_range still counts as CLOSE.
    if (!sees_target()) {
      hide_state = FIGHTING;
      hiding_bookkeeping();
    } else {
      hide_state = target_rel.dist() > short_range ? FIGHTING : CLOSE;
    }
  }
  const float result = commando_goal::think(dt);
  // This comes after the base goal's think so that it overrides movement ordered there: he stands
  // still and faces the target during a close attack.
  if (close_attack_flag() && !actions.empty()) {
    owner->stop_moving(true);
    if (target != nullptr) owner->face_point(target->get_abs_position(), 3.0f);
  }
  return result;
}

void grelk_hide_goal::fight(float dt, float yaw, float distance) {
  entity* target = owner->get_target();
  const bool within_comfort = target != nullptr && target_rel.dist() <= comfort_threshhold;
  switch (hide_state) {
    case CLOSE:
      if (within_comfort && fight_timer <= 0.0f) {
        start_hiding();
      } else if (target != nullptr && actions.empty()) {
        close_attack();
      }
      break;
    case FIGHTING:
      if (within_comfort && fight_timer <= 0.0f) {
        start_hiding();
      } else if (sees_target()) {
        commando_goal::fight(dt, yaw, distance);
      }
      break;
    case HIDING:
      if ((owner->flags & REACHED) != 0 && actions.empty() && sees_target()) {
        // At his hiding place with the target in view, the hide is cut short; the zero timer makes
        // the next think leave HIDING.
        hide_timer = 0.0f;
        combat_mode = FIGHT;
        boldness = saved_boldness;
        fight_timer = drawn(attack_time, attack_time_var);
      }
      // The base goals hold their own attacks while he hides.
      attack_timer = drawn(reload_time, reload_time_var);
      // Drawn again on each call, so these timers cannot run out during a hide.
      for (int arm = 0; arm < arms; ++arm) arm_attack_timer[arm] = drawn(arm_reload_time[arm], arm_reload_time_var[arm]);
      break;
    default:
      if (sees_target()) commando_goal::fight(dt, yaw, distance);
      break;
  }
}

void grelk_hide_goal::close_attack() {
  entity* target = owner->get_target();
  if (target == nullptr) return;
  owner->melee_partner = entity_handle(target);
  if (zv_rand_unit() < combo_chance) {
    auto* combo = melee_attack_action::cache::acquire(this);
    combo->choose_move(0, 0, false, true);
    // The combo is remembered because the ribbons trail it; a plain punch gets none.
    combo_action = combo;
    start_action(combo);
    combo->queue_combo(1, false);
  } else {
    owner->face_point(target->get_abs_position(), 0.5f);
    auto* punch = melee_strike_action::cache::acquire(this);
    punch->init(pooled_string("PUNCH"), pooled_string("ATTACK"), 7, 3, 1.0f, 0.0f);
    start_action(punch);
  }
  close_attack_flag() = true;
}

// A dodge needs evade_ready, a living entity and a goal that is active, or one of three reaction
// goals running. The random draw is made after those tests pass. A dodged hit is zeroed in the
// damage record and not added to damage_taken.
void grelk_hide_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<grelk_hide_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  auto* d = e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
  if (d == nullptr) return;
  const int32_t amount = d->last_hit.damage;
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED"), prone("PRONE");
  const ai_goal* current = g->owner->current_goal;
  const bool may_react = g->active || (current != nullptr && (current->type_name == exploded ||
                                                              current->type_name == wounded || current->type_name == prone));
  if (g->evade_ready && may_react && e->is_alive() && zv_rand_unit() <= g->evasion_chance) {
    d->last_hit.damage = 0;
    g->dodge();
    return;
  }
  // Once the goal has heavy priority, further hits no longer add up, so damage taken then does not
  // count towards the next hide.
  if (g->priority != heavy_priority) g->damage_taken += static_cast<float>(amount);
}

void grelk_hide_goal::roll(bool left) {
  auto* a = anim_action::cache::acquire(this);
  a->init(pooled_string(left ? "ROLL_L" : "ROLL_R"), 9, pooled_string(), false, false, false, true, false, 1.0f);
  a->hold = true;
  start_action(a);
}

void grelk_hide_goal::dodge() {
  entity* e = get_entity();
  evade_ready = false;
  if (e == nullptr) return;
  // The coin decides which side is probed first: 0 tries +x with ROLL_R, 1 tries -x with ROLL_L.
  // The second attempt below mirrors both the probe and the roll.
  const int b = zv_rand() % 2;
  const vector3d x = e->get_abs_po()->get_x_facing() * 3.0f;
  const vector3d at = e->get_abs_position();
  auto clear_towards = [&](const vector3d& to) {
    // The probe is a member used for both sides, so the first side's result must be cleared before
    // the second check.
    dodge_probe.clear_result();
    dodge_probe.start = at;
    dodge_probe.end = to;
    dodge_probe.start_entry = nullptr;
    return !dodge_probe.check(0x2003, false);
  };
  if (clear_towards(b == 0 ? at + x : at - x)) {
    post_message("Dodge right", 2.0f);
    roll(b == 1);
    return;
  }
  damage_taken = 0.0f;
  if (clear_towards(b == 0 ? at - x : at + x)) {
    post_message("Dodge left", 2.0f);
    roll(b != 1);
    return;
  }
  // Both sides are blocked within 3 units, so he strikes back instead, unless an action is already
  // running.
  if (actions.empty()) close_attack();
}

}  // namespace zv
