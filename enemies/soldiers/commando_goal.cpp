/*
 * Keeps a soldier's weapons in order and drives its fight. One table of settings serves the
 * parsing of goal blocks, the named get and set, and cloning. Scoring runs the timers even while
 * the goal is idle, which is also when weapons are put away after combat; thinking with a target
 * manages the weapons first, then aims, fights and moves. What ties the steps together is a pair
 * of records per hand, held and wanted_weapon, indexed 0 for right and 1 for left, along with the
 * list of running actions: new weapon work starts only when that list is empty.
 */
#include "enemies/soldiers/commando_goal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/actions/item_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"
#include "enemies/soldiers/soldier_items.h"

namespace zv {

using namespace soldier_items;

namespace {

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// --- The keys and named values ------------------------------------------------------------------

enum class value_kind { FLOAT, INT, BOOL };

// One row per setting. The address from at is untyped, so kind must match the member's real type:
// store(), load() and handle_chunk() cast by it. A null key keeps a row out of the keyed parsing,
// but its name still works in set_num() and get_num().
struct commando_setting {
  const char* key;
  const char* name;
  value_kind kind;
  void* (*at)(commando_goal&);
};

// Taking the member as a template argument turns each row's accessor into a plain function pointer
// that works on whichever goal is passed in.
template <auto M>
void* field(commando_goal& g) {
  return &(g.*M);
}
// The same for one entry of an array member, used for the values kept per arm.
template <auto M, int I>
void* element(commando_goal& g) {
  return &(g.*M)[I];
}

using g = commando_goal;
constexpr value_kind F = value_kind::FLOAT;
constexpr value_kind I = value_kind::INT;
constexpr value_kind B = value_kind::BOOL;

// A row added here is parsed, readable and settable by name, and copied by clone() with no further
// code. A member left out stays at its default in a clone unless the base class copies it. The l_
// rows point at entry 1 and the r_ rows at entry 0.
const commando_setting settings[] = {
    {"clips", "NUM_CLIPS", I, field<&g::clips>},
    {"aim_speed", "AIM_SPEED", F, field<&g::aim_speed>},
    {"boldness", "BOLDNESS", F, field<&g::boldness>},
    {"accuracy", "ACCURACY", F, field<&g::accuracy>},
    {"gun_pref", "GUN_PREF", F, field<&g::gun_pref>},
    {"melee_pref", "MELEE_PREF", F, field<&g::melee_pref>},
    {"grenade_pref", "GRENADE_PREF", F, field<&g::grenade_pref>},
    {"rocket_pref", "ROCKET_PREF", F, field<&g::rocket_pref>},
    {"l_arm_reload_time", "L_ARM_RELOAD_TIME", F, element<&g::arm_reload_time, 1>},
    {"l_arm_reload_time_var", "L_ARM_RELOAD_TIME_VAR", F, element<&g::arm_reload_time_var, 1>},
    {"r_arm_reload_time", "R_ARM_RELOAD_TIME", F, element<&g::arm_reload_time, 0>},
    {"r_arm_reload_time_var", "R_ARM_RELOAD_TIME_VAR", F, element<&g::arm_reload_time_var, 0>},
    {"boldness_time", "BOLDNESS_TIME", F, field<&g::boldness_time>},
    {"boldness_time_var", "BOLDNESS_TIME_VAR", F, field<&g::boldness_time_var>},
    {"flush_chance", "FLUSH_CHANCE", F, field<&g::flush_chance>},
    {"hiding_time", "HIDING_TIME", F, field<&g::hiding_time>},
    {"hiding_time_var", "HIDING_TIME_VAR", F, field<&g::hiding_time_var>},
    {"flush_time", "FLUSH_TIME", F, field<&g::flush_time>},
    {"flush_time_var", "FLUSH_TIME_VAR", F, field<&g::flush_time_var>},
    {"weapon_hold_time", "WEAPON_HOLD_TIME", F, field<&g::weapon_hold_time>},
    {"weapon_hold_time_var", "WEAPON_HOLD_TIME_VAR", F, field<&g::weapon_hold_time_var>},
    {"friendly_fire", "FRIENDLY_FIRE", B, field<&g::friendly_fire>},
    {"low_ammo_percent", "LOW_AMMO_PERCENT", F, field<&g::low_ammo_percent>},
    {"auto_pistol_rounds", "AUTO_PISTOL_ROUNDS", I, field<&g::auto_pistol_rounds>},
    {"auto_pistol_rounds_var", "AUTO_PISTOL_ROUNDS_VAR", I, field<&g::auto_pistol_rounds_var>},
    {"pistol_rounds", "PISTOL_ROUNDS", I, field<&g::pistol_rounds>},
    {"pistol_rounds_var", "PISTOL_ROUNDS_VAR", I, field<&g::pistol_rounds_var>},
    {"auto_rifle_rounds", "AUTO_RIFLE_ROUNDS", I, field<&g::auto_rifle_rounds>},
    {"auto_rifle_rounds_var", "AUTO_RIFLE_ROUNDS_VAR", I, field<&g::auto_rifle_rounds_var>},
    {"rifle_rounds", "RIFLE_ROUNDS", I, field<&g::rifle_rounds>},
    {"rifle_rounds_var", "RIFLE_ROUNDS_VAR", I, field<&g::rifle_rounds_var>},
    {"auto_shotgun_rounds", "AUTO_SHOTGUN_ROUNDS", I, field<&g::auto_shotgun_rounds>},
    {"auto_shotgun_rounds_var", "AUTO_SHOTGUN_ROUNDS_VAR", I, field<&g::auto_shotgun_rounds_var>},
    {"shotgun_rounds", "SHOTGUN_ROUNDS", I, field<&g::shotgun_rounds>},
    {"shotgun_rounds_var", "SHOTGUN_ROUNDS_VAR", I, field<&g::shotgun_rounds_var>},
    {"close_melee_only", "CLOSE_MELEE_ONLY", B, field<&g::close_melee_only>},
    // Value-less in the goal block: "commander" / "non_commander", "hunter" / "non_hunter".
    {nullptr, "COMMANDER", B, field<&g::commander>},
    {nullptr, "HUNTER", B, field<&g::hunter>},
    {"sniper_chance", "SNIPER_CHANCE", F, field<&g::sniper_chance>},
    {"sniper_chance_time", "SNIPER_CHANCE_TIME", F, field<&g::sniper_chance_time>},
    {"sniper_chance_time_var", "SNIPER_CHANCE_TIME_VAR", F, field<&g::sniper_chance_time_var>},
    {"sniper_bored_time", "SNIPER_BORED_TIME", F, field<&g::sniper_bored_time>},
    {"sniper_bored_time_var", "SNIPER_BORED_TIME_VAR", F, field<&g::sniper_bored_time_var>},
    {"sniper_bored_chance", "SNIPER_BORED_CHANCE", F, field<&g::sniper_bored_chance>},
};
constexpr size_t setting_count = sizeof(settings) / sizeof(settings[0]);

// The named values, packed on first use.
const packed_name& setting_name(size_t i) {
  // Built in the order of settings, so index i means the same row in both; callers use it that
  // way. Being a local static, it is built on the first call, not at program start.
  static node_vector<packed_name> names = [] {
    node_vector<packed_name> out;
    for (const commando_setting& s : settings) out.emplace_back(s.name);
    return out;
  }();
  return names[i];
}

void store(commando_goal& goal, const commando_setting& s, float value) {
  void* at = s.at(goal);
  switch (s.kind) {
    case value_kind::FLOAT: *static_cast<float*>(at) = value; break;
    case value_kind::INT: *static_cast<int32_t*>(at) = ftol_truncate(value); break;
    case value_kind::BOOL: *static_cast<bool*>(at) = ftol_truncate(value) != 0; break;
  }
}

float load(commando_goal& goal, const commando_setting& s) {
  void* at = s.at(goal);
  switch (s.kind) {
    case value_kind::FLOAT: return *static_cast<float*>(at);
    case value_kind::INT: return static_cast<float>(*static_cast<int32_t*>(at));
    case value_kind::BOOL: return *static_cast<bool*>(at) ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const packed_name& arm_aimer_name(int arm) {
  static const packed_name names[commando_goal::arms] = {packed_name("R_ARM"), packed_name("L_ARM")};
  return names[arm];
}

}  // namespace

// --- weapon_record --------------------------------------------------------------------------------

weapon_record::weapon_record(entity* handheld) : item(handheld) {
  category = NONE;
  const handheld_item* h = handheld_of(handheld);
  if (h == nullptr) return;
  const char* limb = h->drawn_limb.c_str();
  // Left only when the limb name contains " L " and not " R ". A name with both or neither, an
  // empty one included, goes to the right hand.
  arm = std::strstr(limb, " L ") != nullptr && std::strstr(limb, " R ") == nullptr ? 1 : 0;
  if (h->is_a_gun()) {
    category = GUN;
  } else if (h->is_a_thrown_item()) {
    // A thrown item with any of the guided bits is launched as a rocket; the rest are thrown as
    // grenades.
    const bool guided = (weapon::handheld_flags(*h) & item_launch_action::guided_bits) != 0;
    category = guided ? ROCKET : GRENADE;
  } else if (h->is_a_melee_item()) {
    category = MELEE;
  }
}

bool weapon_record::is_dual() const {
  const entity* it = item.get();
  return it != nullptr && soldier_items::is_dual(*it);
}

// Rates the item for a distance and keeps the result in last_score for sorting. -1 means unusable
// now; a negative distance means any distance, so a usable item gets 1. Otherwise the score falls
// in a straight line from 1 at the preferred range to 0 at either limit: with limits 2 and 22 and
// a preference of 10, both 6 and 16 score 0.5.
float weapon_record::score(float distance, const commando_goal& goal) {
  last_score = -1.0f;
  entity* it = item.get();
  const handheld_item* h = handheld_of(it);
  if (h == nullptr) return last_score;
  if (distance >= 0.0f && (distance < h->min_range || distance > h->max_range)) return last_score;
  if (h->is_a_thrown_item() && h->get_count() == 0) return last_score;
  // Only a clip count of exactly 0 rules out an empty gun. A negative count is never used up,
  // since finish_reload() lowers it only above 0.
  if (h->is_a_gun() && commando_goal::needs_reload(*h) && goal.clips == 0) return last_score;
  if (distance < 0.0f) return last_score = 1.0f;
  const float lo = h->min_range;
  const float hi = h->max_range;
  const float span = hi - lo;
  const float p = preferred_range(*h);
  if (!(span > 0.0f)) {
    // A band of no width: only its one distance fits.
    last_score = distance == p ? 1.0f : 0.0f;
  } else if (distance >= p) {
    last_score = 1.0f - (distance - p) / (hi - p);
  } else {
    last_score = 1.0f - (p - distance) / (p - lo);
  }
  return last_score;
}

// Highest score first.
bool weapon_record_compare(const weapon_record& a, const weapon_record& b) { return a.last_score > b.last_score; }

// --- commando_goal --------------------------------------------------------------------------------

commando_goal::commando_goal(ai_component* owning_ai) : slugger2_goal(owning_ai) {
  type_name = packed_name("COMMANDO");
  // The random part gives each goal its own starting times, so several commandos made together
  // don't act in step.
  sniper_chance_timer = sniper_chance_time + 0.5f * zv_rand_signed();
  sniper_bored_timer = sniper_bored_time + 2.0f * zv_rand_signed();
  fire_check_timer = 0.1f * zv_rand_unit();
}

commando_goal::~commando_goal() = default;

// The clone rolls its own timers in the constructor and takes over settings only, not held weapons
// or running actions.
ai_goal* commando_goal::clone(ai_component* new_owner) {
  auto* c = new commando_goal(new_owner);
  c->copy_settings(*this);
  return c;
}

void commando_goal::copy_settings(const commando_goal& from) {
  slugger2_goal::copy_settings(from);
  // The accessors take a non-const goal, hence the cast; load() only reads from it. Values pass
  // through a float, which is exact for whole numbers up to 16777216.
  auto& source = const_cast<commando_goal&>(from);
  for (const commando_setting& s : settings) store(*this, s, load(source, s));
}

void commando_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // These keys carry no value, so the key alone decides, and they must be caught before the loop,
  // which reads a value after the key.
  if (key == "commander" || key == "non_commander") {
    commander = key == "commander";
    return;
  }
  if (key == "hunter" || key == "non_hunter") {
    hunter = key == "hunter";
    return;
  }
  for (const commando_setting& s : settings) {
    if (s.key == nullptr || !(key == s.key)) continue;
    void* at = s.at(*this);
    switch (s.kind) {
      case value_kind::FLOAT: file.read_float(*static_cast<float*>(at)); break;
      case value_kind::INT: file.read_int(*static_cast<int32_t*>(at)); break;
      case value_kind::BOOL: file.read_bool(*static_cast<bool*>(at)); break;
    }
    return;
  }
  // Keys not in the table belong to the base goal.
  slugger2_goal::handle_chunk(file, key);
}

// The table is searched before the base class, so a name present in both reaches this goal's
// member. The result tells whether any level knew the name.
bool commando_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < setting_count; ++i) {
    if (setting_name(i) == name) {
      store(*this, settings[i], value);
      return true;
    }
  }
  return slugger2_goal::set_num(name, value);
}

bool commando_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < setting_count; ++i) {
    if (setting_name(i) == name) {
      out = load(*this, settings[i]);
      return true;
    }
  }
  return slugger2_goal::get_num(name, out);
}

float commando_goal::compute_priority(float dt) {
  // Must come before the priority is worked out: it may start a holster action, and that alone
  // lifts the priority to 1 in the same pass, with no target, so that the goal can carry the
  // action out.
  commando_goal::update_timers(dt);
  priority = owner->get_target() == nullptr && actions.empty() ? 0.0f : 1.0f;
  return priority;
}

// Runs whenever the goal is scored, active or not. Besides counting down it lists the weapons
// once, rerolls the aim error and, out of combat, puts the weapons away.
void commando_goal::update_timers(float dt) {
  slugger2_goal::update_timers(dt);
  if (!weapons_listed) build_weapon_lists();
  // While the goal is active, a hand's reload time passes only between actions, so a long burst
  // does not eat into it.
  if (!active || actions.empty()) {
    for (float& t : arm_attack_timer) count_down(t, dt);
  }
  bool holds_item = false;
  bool holds_gun = false;
  for (int arm = 0; arm < arms; ++arm) {
    count_down(weapon_hold_timer[arm], dt);
    entity* it = held[arm].get_item();
    if (it == nullptr) continue;
    holds_item = true;
    if (it->is_a_gun()) {
      holds_gun = true;
      if (!active) beam_off(*it);
    }
  }
  count_down(boldness_timer, dt);
  if (!holds_gun) {
    // At zero, the next gun taken in hand gets a new error at once instead of an old one.
    aim_error_timer = 0.0f;
  } else {
    count_down(aim_error_timer, dt);
    if (aim_error_timer <= 0.0f) {
      // Accuracy 1 gives no error at all. At 0.5 the spread factor is 1.5 and the next roll comes
      // after 0.35 s.
      const float spread = 3.0f * (1.0f - accuracy);
      const float x = zv_rand_signed();
      const float y = zv_rand_signed();
      const float z = zv_rand_signed();
      aim_error = vector3d(x, y, z) * spread;
      aim_error_timer = std::fabs(accuracy) * 0.5f + 0.1f;
    }
  }
  count_down(sniper_chance_timer, dt);
  entity* e = get_entity();
  const bool out_of_combat = holds_item && !active && e != nullptr && e->is_alive() && owner->disable_count < 1 &&
                             (owner->flags & (LYING_FRONT | LYING_BACK | IN_COMBAT)) == 0 &&
                             (owner->flags2 & F2_HOLD_WEAPONS) == 0;
  if (out_of_combat) {
    // The wait is over and nothing is being put away, so there is nothing left to do.
    if (holster_delay <= 0.0f && !holstering) return;
    if (!(holster_delay <= 0.0f && !actions.empty())) {
      count_down(holster_delay, dt);
      if (holster_delay <= 0.0f) {
        // Rebuilds held from what is really drawn before choosing what to put away.
        build_weapon_lists();
        // Stops after one hand, because put_away() leaves an action running. When that has ended,
        // holstering is still set and the delay still 0, so a later pass comes back here for the
        // other hand.
        for (int arm = 0; arm < arms && actions.empty(); ++arm) {
          if (held[arm].get_item() != nullptr) put_away(arm);
        }
      }
      holstering = !actions.empty();
      return;
    }
  }
  if (holstering && actions.empty()) holstering = false;
}

float commando_goal::think(float dt) {
  // A hunter drops its engaged state again each time it thinks with the target acquired.
  if ((owner->flags & TARGET_ACQUIRED) != 0 && hunter) {
    owner->clear_engaged();
    owner->set_engaged(false);
  }
  entity* e = get_entity();
  if (owner->get_target() != nullptr && e != nullptr) {
    const vector3d at = owner->last_target_pos;
    const float distance = (at - e->get_abs_position()).length();
    const float yaw = owner->yaw_to_point(at);
    // The order matters: manage_weapons() settles what each hand holds, aim_weapons() sets up the
    // aimers for it, and fight() reads those aimers before it fires.
    manage_weapons(dt, yaw, distance);
    aim_weapons(dt, yaw, distance);
    fight(dt, yaw, distance);
    maneuver(dt, yaw, distance);
  }
  // Calls the root goal's step directly, passing over slugger2_goal.
  return ai_goal::think(dt);
}

void commando_goal::activate() {
  slugger2_goal::activate();
  owner->flags &= ~(LYING_BACK | LYING_FRONT | THROWN_DOWN);
  // No bare attack in the first 0.2 s after the goal takes over.
  attack_timer = std::fmax(attack_timer, 0.2f);
  if (owner->get_target() != nullptr && hunter) owner->set_engaged(false);
  reloading_gun = nullptr;
  hiding_timer = 0.0f;
  combat_mode = FIGHT;
  path_moving = false;
  build_weapon_lists();
}

void commando_goal::deactivate() {
  // After a fight the weapons stay out for 5 s. If the goal was only running to put one away, the
  // delay is 0.1 s, so the other hand follows almost at once.
  if (!holstering) {
    holster_delay = 5.0f;
  } else {
    holster_delay = 0.1f;
    holstering = false;
  }
  entity* e = get_entity();
  if (e != nullptr) {
    e->kill_anim(0);
    e->kill_anim(4);
    e->kill_anim(5);
  }
  static const packed_name aimer_names[] = {packed_name("R_ARM"), packed_name("L_ARM"), packed_name("CHEST")};
  // Switched off by name rather than through held, which covers the chest aimer and an arm whose
  // record has already been emptied.
  for (const packed_name& n : aimer_names) owner->enable_aimer(n, false);
  for (int arm = 0; arm < arms; ++arm) aiming[arm] = aim_paused[arm] = false;
  for (const packed_name& n : aimer_names) {
    if (aimer* a = owner->find_aimer(n)) {
      // Undoes the speed and the nodes that aim_weapons() set, since the aimers belong to the
      // owner and outlast this goal's turn.
      a->set_speed_scale(1.0f);
      a->reset_current_nodes();
    }
  }
  reloading_gun = nullptr;
  hiding_timer = 0.0f;
  owner->flags &= ~TWO_HANDED_AIM;
  combat_mode = FIGHT;
  for (const weapon_record& h : held) {
    if (entity* it = h.get_item()) beam_off(*it);
  }
  path_moving = false;
  // Goes to the root goal directly, passing over slugger2_goal.
  ai_goal::deactivate();
  if (e != nullptr && (e->flag_word2 & F2_IN_SCENE_ANIM) == 0) e->kill_anim(0);
  owner->stop_moving(false);
  owner->flags &= ~IN_COMBAT;
}

// --- Weapon handling ------------------------------------------------------------------------------

bool commando_goal::needs_reload(const entity& item) {
  // True for an empty clip only. A gun with no clip size never asks for a reload, and neither does
  // anything that isn't a gun.
  const gun* g = item.is_a_gun() ? dynamic_cast<const gun*>(&item) : nullptr;
  return g != nullptr && g->ammo_per_clip > 0 && g->rounds_left <= 0;
}

// Two parts with different lifetimes. The lists by arm and category are filled from the entity's
// items only while weapons_listed is false; held and the wishes are reset on every call and held
// is filled again from the items that are drawn.
void commando_goal::build_weapon_lists() {
  entity* e = get_entity();
  if (!weapons_listed) {
    for (auto& by_arm : weapon_lists) {
      for (auto& l : by_arm) l.clear();
    }
    const int n = e != nullptr ? e->get_item_count() : 0;
    for (int i = 0; i < n; ++i) {
      entity* it = e->get_item(static_cast<unsigned>(i));
      if (handheld_of(it) == nullptr) continue;
      weapon_record r(it);
      // NONE lies above the real categories, so this test also keeps the index inside the lists.
      if (r.category < weapon_record::NONE) weapon_lists[r.arm][r.category].push_back(r);
    }
    weapons_listed = true;
  }
  weapon_count = 0;
  for (int arm = 0; arm < arms; ++arm) {
    held[arm] = weapon_record();
    wanted_weapon[arm] = weapon_record();
  }
  for (auto& by_arm : weapon_lists) {
    for (auto& l : by_arm) {
      weapon_count += static_cast<int32_t>(l.size());
      for (const weapon_record& r : l) {
        entity* it = r.get_item();
        if (it == nullptr || !is_drawn(*it)) continue;
        weapon_record& hand = held[r.arm];
        // The first drawn item in list order keeps the hand; a second one drawn for the same hand
        // is holstered.
        if (hand.get_item() == nullptr) {
          hand.item = it;
          hand.arm = r.arm;
          hand.category = r.category;
        } else if (carried_item* c = as_carried_item(it)) {
          c->holster(true);
        }
      }
    }
  }
}

int32_t commando_goal::choose_category(int arm) {
  const bool flushing = combat_mode == FLUSH;
  const float prefs[categories] = {gun_pref, flushing ? 0.0f : melee_pref, flushing ? 2.0f * grenade_pref : grenade_pref,
                                   rocket_pref};
  float weights[categories];
  float sum = 0.0f;
  for (int c = 0; c < categories; ++c) {
    weights[c] = weapon_lists[arm][c].empty() ? 0.0f : prefs[c];
    sum += weights[c];
  }
  if (!(sum > 0.0f)) return weapon_record::NONE;
  const float r = zv_rand_unit() * sum;
  float running = 0.0f;
  int32_t last = weapon_record::NONE;
  for (int c = 0; c < categories; ++c) {
    // Skipping zero weights matters for a roll of 0, which would otherwise pick an empty category.
    if (!(weights[c] > 0.0f)) continue;
    running += weights[c];
    last = c;
    if (running >= r) return c;
  }
  // Reached only if rounding leaves the running sum just below r.
  return last;
}

// Sets the hand's wish by a random pick weighted by score, and returns false with the old wish
// untouched if nothing fits.
bool commando_goal::choose_weapon(int arm, float distance, int32_t category) {
  if (arm < 0 || arm >= arms || category < 0 || category >= categories) return false;
  const int other = 1 - arm;
  // The other hand counts as busy when it holds or merely wants something. Then this hand may take
  // dual items only, and nothing at all if the other item isn't dual.
  const bool busy = held[other].get_item() != nullptr || wanted_weapon[other].get_item() != nullptr;
  const bool one_handed = (held[other].get_item() == nullptr || held[other].is_dual()) &&
                          (wanted_weapon[other].get_item() == nullptr || wanted_weapon[other].is_dual());
  if (busy && !one_handed) return false;
  node_vector<weapon_record>& l = weapon_lists[arm][category];
  for (weapon_record& r : l) r.score(distance, *this);
  std::sort(l.begin(), l.end(), weapon_record_compare);
  // A score of 0, at the very edge of the range, is not enough.
  auto eligible = [&](const weapon_record& r) { return r.last_score > 0.0f && (!busy || r.is_dual()); };
  float sum = 0.0f;
  for (const weapon_record& r : l) {
    if (eligible(r)) sum += r.last_score;
  }
  if (!(sum > 0.0f)) return false;
  const float pick = zv_rand_unit() * sum;
  float running = 0.0f;
  const weapon_record* chosen = nullptr;
  for (const weapon_record& r : l) {
    if (!eligible(r)) continue;
    running += r.last_score;
    chosen = &r;
    if (running >= pick) break;
  }
  if (chosen == nullptr) return false;
  wanted_weapon[arm] = *chosen;
  return true;
}

// An empty hand counts as melee, so two empty hands without wishes make the soldier a melee
// fighter.
bool commando_goal::hand_is_melee_only(int arm) const {
  const weapon_record& h = held[arm];
  const weapon_record& w = wanted_weapon[arm];
  return (h.get_item() == nullptr || h.category == weapon_record::MELEE) &&
         (w.get_item() == nullptr || w.category == weapon_record::MELEE);
}

// Disables the aimer but leaves arm_aimer set, unlike put_away(), so that aim_weapons() can switch
// it back on after the pause.
void commando_goal::aimer_off(int arm, entity& item) {
  if (!pistol_or_dual(item)) owner->flags &= ~TWO_HANDED_AIM;
  if (held[arm].arm_aimer != nullptr) {
    held[arm].arm_aimer->set_enabled(false);
  } else {
    owner->enable_aimer(arm_aimer_name(arm), false);
  }
}

void commando_goal::start_reload(int arm, entity& g) {
  reload_action* r = reload_action::cache::acquire(this);
  r->set_gun(&g);
  start_action(r);
  // finish_reload() watches this gun and charges the clip once it is loaded.
  reloading_gun = &g;
  if (aiming[arm]) aim_paused[arm] = true;
  aimer_off(arm, g);
}

// The hand counts as empty as soon as the action starts, not when it ends. A wish for the same
// item is cleared, or it would be drawn straight back; a wish for another stays and is drawn once
// the action list is empty.
void commando_goal::put_away(int arm) {
  weapon_record& hand = held[arm];
  entity* it = hand.get_item();
  if (it != nullptr) {
    holster_weapon_action* h = holster_weapon_action::cache::acquire(this);
    h->set_item(it);
    start_action(h);
    if (hand.arm_aimer != nullptr) {
      if (!pistol_or_dual(*it)) owner->flags &= ~TWO_HANDED_AIM;
      hand.arm_aimer->set_enabled(false);
      hand.arm_aimer = nullptr;
    }
    beam_off(*it);
    if (wanted_weapon[arm].get_item() == it) wanted_weapon[arm] = weapon_record();
  }
  // The same arm channels as in aiming: 4 for the right, 5 for the left.
  if (entity* e = get_entity()) e->kill_anim(arm == 0 ? 4 : 5);
  aiming[arm] = aim_paused[arm] = false;
  hand = weapon_record();
}

// A clip is paid for only when no action is left and the gun has rounds again, so a reload that
// was broken off costs nothing. A gun that no longer exists is simply forgotten.
void commando_goal::finish_reload() {
  if (entity* g = reloading_gun.get(); g == nullptr) {
    reloading_gun = nullptr;
  } else if (actions.empty() && !needs_reload(*g)) {
    if (clips > 0) --clips;
    reloading_gun = nullptr;
  }
}

// Moves each hand from wish to drawn weapon over several steps. Each stage waits for an empty
// action list, and an action started by one stage holds back those after it until it has ended.
void commando_goal::manage_weapons(float, float, float distance) {
  entity* e = get_entity();
  if (e == nullptr) return;
  finish_reload();
  // 2. The choice of each hand.
  if (actions.empty() && weapon_count > 0) {
    for (int arm = 0; arm < arms; ++arm) {
      // A weapon in hand is kept until its hold time has run out; an empty hand chooses every
      // time.
      if (held[arm].get_item() != nullptr && weapon_hold_timer[arm] > 0.0f) continue;
      const int32_t category = choose_category(arm);
      if (category < weapon_record::NONE) choose_weapon(arm, distance, category);
      // Tests the wish, not the outcome of the choice, so an earlier wish that survived a failed
      // choice also restarts the hold time.
      if (wanted_weapon[arm].get_item() != nullptr) {
        weapon_hold_timer[arm] = soldier_random_time(weapon_hold_time, weapon_hold_time_var);
      }
    }
  }
  // 3. Melee mode.
  entity* target = owner->get_target();
  const float dy = target != nullptr ? target->get_abs_position().y - e->get_abs_position().y : 0.0f;
  const bool melee_only = hand_is_melee_only(0) && hand_is_melee_only(1);
  if (combat_mode == MELEE_MODE) {
    // A height difference of more than 2.5 ends melee mode even with nothing but melee weapons.
    if (!(melee_only && std::fabs(dy) <= 2.5f)) combat_mode = FIGHT;
  } else if (std::fabs(dy) <= 2.5f && (weapon_count < 1 || melee_only)) {
    combat_mode = MELEE_MODE;
  }
  // 4. Draw.
  for (int arm = 0; arm < arms && actions.empty(); ++arm) {
    entity* want = wanted_weapon[arm].get_item();
    if (want == nullptr || held[arm].get_item() != nullptr) continue;
    // The hand is filled before the drawing has finished; the stage below judges it only when the
    // action is over. The aimer is not copied, since aim_weapons() assigns it.
    held[arm].item = want;
    held[arm].arm = wanted_weapon[arm].arm;
    held[arm].category = wanted_weapon[arm].category;
    draw_weapon_action* d = draw_weapon_action::cache::acquire(this);
    d->set_item(want);
    start_action(d);
  }
  // 5. Keep, reload or put away.
  for (int arm = 0; arm < arms && actions.empty(); ++arm) {
    weapon_record& hand = held[arm];
    if (!hand.item.is_set()) continue;
    entity* it = hand.get_item();
    // The item has vanished or didn't end up drawn, so the hand is freed and can be filled again.
    if (it == nullptr || !is_drawn(*it)) {
      hand = weapon_record();
      continue;
    }
    const bool differs = wanted_weapon[arm].get_item() != it;
    const bool out = out_of_range(*it, distance);
    if (it->is_a_gun()) {
      const bool reload = needs_reload(*it);
      if (!(reload || out || differs)) continue;
      // A reload is worth it only for the wanted gun, within range and with clips left; an empty
      // gun without clips is put away instead.
      if (differs || clips == 0 || out) {
        put_away(arm);
      } else {
        start_reload(arm, *it);
      }
    } else if (out || differs) {
      put_away(arm);
    }
  }
  // 6. Between fights: top up a low clip, cock, or change to the wanted weapon.
  if (combat_mode != HIDE) return;
  for (int arm = 0; arm < arms && actions.empty(); ++arm) {
    entity* it = held[arm].get_item();
    if (it == nullptr) continue;
    entity* want = wanted_weapon[arm].get_item();
    if (want == nullptr || want == it) {
      const gun* g = it->is_a_gun() ? dynamic_cast<const gun*>(it) : nullptr;
      if (g == nullptr) continue;
      // low_ammo_percent is used as a fraction: with 0.25 and a clip of 30 the limit is 7.5, so 7
      // rounds are topped up and 8 are not.
      const bool low = g->ammo_per_clip >= 1 &&
                       static_cast<float>(g->rounds_left) < low_ammo_percent * static_cast<float>(g->ammo_per_clip);
      if (clips != 0 && low) {
        start_reload(arm, *it);
      } else if (g->needs_cock) {
        cock_action* c = cock_action::cache::acquire(this);
        c->set_gun(it);
        start_action(c);
        // Paused as for a reload, so aim_weapons() can pick up the aim again afterwards.
        if (aiming[arm]) aim_paused[arm] = true;
        aimer_off(arm, *it);
      }
    } else {
      put_away(arm);
    }
  }
}

}  // namespace zv
