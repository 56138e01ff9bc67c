/*
 * Runs the attacks of a flying goal from tables, timers and small step machines that think
 * advances. Control enters in two ways: consider_attack stores the target and lets choose_weapon
 * make a random pick that passes may_fire, while set_str stores a forced weapon for think to
 * start. Both paths end in do_attack, which marks a mounted weapon as begun or starts drawing a
 * hand item; later steps in step_mounted_weapon and update_throw carry it out. The mounted weapons
 * share their timers and shot count, so they rely on one running at a time. activate and the two
 * item lookups have to come first.
 */
#include "enemies/grelk/grelk_ai_goal.h"

#include <cmath>
#include <string>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/locomotion/entity_relation.h"
#include "ai/locomotion/locomotion_math.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/thrown/thrown_item.h"
#include "script/script_calls.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float half_pi = 1.57079632679f;

// Stops at exactly zero, so 0.02 less a dt of 0.05 gives 0 and not -0.03. consider_attack depends
// on this, as it compares its timer with 0.0f for equality. A timer that was set below zero also
// becomes 0 at the next count.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// A chance roll: below the chance.
bool roll(float chance) { return zv_rand_unit() < chance; }

// The rows follow the bits, but the slot column is a separate order that indexes the chance,
// cooldown and item arrays. FLASH_BANG, for instance, is bit 64, the seventh bit, yet has slot 7,
// because slot 6 belongs to GOURDEL_MISSILE with bit 4096. Go from bit to slot through weapon_of,
// never by counting bits.
const grelk_ai_goal::weapon_info weapons[] = {
    {grelk_ai_goal::ROCKET_BLADES, "ROCKET_BLADES", "rocket_blades", nullptr, 0, grelk_ai_goal::NO_THROW,
     grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::MACHINE_GUNS, "MACHINE_GUNS", "machine_guns", nullptr, 1, grelk_ai_goal::NO_THROW,
     grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::PROXIMITY_GRENADE, "PROXIMITY_GRENADE", "proximity_grenade", "proximity_grenade", 2,
     grelk_ai_goal::THROW, grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::GUIDED_GOURDEL, "GUIDED_GOURDEL", "guided_gourdel", "guided_gourdel", 3, grelk_ai_goal::LAUNCH,
     grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::MIRV_GRENADE, "MIRV_GRENADE", "mirv_grenade", "mirv_grenade", 4, grelk_ai_goal::THROW,
     grelk_ai_goal::HEAVY},
    {grelk_ai_goal::PROXIMITY_MINE, "PROXIMITY_MINE", "proximity_mine", "proximity_mine", 5, grelk_ai_goal::LAUNCH,
     grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::FLASH_BANG, "FLASH_BANG", "flash_bang", "flash_bang", 7, grelk_ai_goal::THROW,
     grelk_ai_goal::VISION},
    {grelk_ai_goal::SMOKE_SCREEN, "SMOKE_SCREEN", "smoke_screen", nullptr, 8, grelk_ai_goal::NO_THROW,
     grelk_ai_goal::VISION},
    {grelk_ai_goal::HALLUCINATION_GRENADE, "HALLUCINATION_GRENADE", "hallucination_grenade", "halluc_grenade", 9,
     grelk_ai_goal::THROW, grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::NAPALM_RUN, "NAPALM_RUN", "napalm_run", nullptr, 10, grelk_ai_goal::NO_THROW,
     grelk_ai_goal::HEAVY},
    {grelk_ai_goal::GOURDEL_PIE, "GOURDEL_PIE", "gourdel_pie", "gourdel_pie", 11, grelk_ai_goal::THROW,
     grelk_ai_goal::NO_TAUNT},
    {grelk_ai_goal::GOURDEL_MISSILE, "GOURDEL_MISSILE", "gourdel_missile", "gourdel_missile", 6,
     grelk_ai_goal::LAUNCH, grelk_ai_goal::HEAVY},
};

// --- The keys and named values ------------------------------------------------------------------

struct grelk_setting {
  const char* key;
  bool named;  // false: a file key only
  // Returns the address of the value inside the given goal, so one table serves reading from a
  // file, setting and getting for every instance.
  float* (*at)(grelk_ai_goal&);
};

// The member is a template argument, so each use becomes a plain function that fits the at pointer
// and needs no stored state. The element form below does the same for one array entry, with its
// index fixed at compile time.
template <auto M>
float* field(grelk_ai_goal& g) {
  return &(g.*M);
}
template <auto M, int I>
float* element(grelk_ai_goal& g) {
  return &(g.*M)[I];
}

using g = grelk_ai_goal;

// The numbers in the chance and cooldown rows are slots and must agree with the slot column of the
// weapons table. Nothing checks this: a wrong index would quietly tune another weapon.
const grelk_setting settings[] = {
    {"rocket_blades_chance", true, element<&g::weapon_chance, 0>},
    {"machine_guns_chance", true, element<&g::weapon_chance, 1>},
    {"proximity_grenade_chance", true, element<&g::weapon_chance, 2>},
    {"guided_gourdel_chance", true, element<&g::weapon_chance, 3>},
    {"mirv_grenade_chance", true, element<&g::weapon_chance, 4>},
    {"proximity_mine_chance", true, element<&g::weapon_chance, 5>},
    {"gourdel_missile_chance", true, element<&g::weapon_chance, 6>},
    {"flash_bang_chance", true, element<&g::weapon_chance, 7>},
    {"smoke_screen_chance", true, element<&g::weapon_chance, 8>},
    {"hallucination_grenade_chance", true, element<&g::weapon_chance, 9>},
    {"napalm_run_chance", true, element<&g::weapon_chance, 10>},
    {"gourdel_pie_chance", true, element<&g::weapon_chance, 11>},
    {"rocket_blades_cooldown", true, element<&g::weapon_cooldown_time, 0>},
    {"machine_guns_cooldown", true, element<&g::weapon_cooldown_time, 1>},
    {"proximity_grenade_cooldown", true, element<&g::weapon_cooldown_time, 2>},
    {"guided_gourdel_cooldown", true, element<&g::weapon_cooldown_time, 3>},
    {"mirv_grenade_cooldown", true, element<&g::weapon_cooldown_time, 4>},
    {"proximity_mine_cooldown", true, element<&g::weapon_cooldown_time, 5>},
    {"gourdel_missile_cooldown", true, element<&g::weapon_cooldown_time, 6>},
    {"flash_bang_cooldown", true, element<&g::weapon_cooldown_time, 7>},
    {"smoke_screen_cooldown", true, element<&g::weapon_cooldown_time, 8>},
    {"hallucination_grenade_cooldown", true, element<&g::weapon_cooldown_time, 9>},
    {"napalm_run_cooldown", true, element<&g::weapon_cooldown_time, 10>},
    {"gourdel_pie_cooldown", true, element<&g::weapon_cooldown_time, 11>},
    {"glider_machine_gun_duration", true, field<&g::glider_machine_gun_duration>},
    {"glider_smoke_screen_duration", true, field<&g::glider_smoke_screen_duration>},
    {"glider_blade_salvo_num", true, field<&g::glider_blade_salvo_num>},
    {"glider_blade_salvo_size", true, field<&g::glider_blade_salvo_size>},
    {"glider_blade_salvo_reload_time", true, field<&g::glider_blade_salvo_reload_time>},
    {"glider_blade_reload_time", true, field<&g::glider_blade_reload_time>},
    {"glider_blade_launch_force", true, field<&g::glider_blade_launch_force>},
    {"glider_napalm_salvo_size", true, field<&g::glider_napalm_salvo_size>},
    {"glider_napalm_salvo_reload_time", true, field<&g::glider_napalm_salvo_reload_time>},
    {"proximity_mine_thrust_duration", true, field<&g::proximity_mine_thrust_duration>},
    {"proximity_mine_launch_force", true, field<&g::proximity_mine_launch_force>},
    {"prox_mine_dist", true, field<&g::prox_mine_dist>},
    {"escape_attack_chance", true, element<&g::mode_attack_chance, g::ESCAPE_MODE>},
    {"strafe_attack_chance", true, element<&g::mode_attack_chance, g::STRAFE_MODE>},
    {"strafe_slide_attack_chance", false, element<&g::mode_attack_chance, g::STRAFE_SLIDE_MODE>},
    {"dog_fight_attack_chance", true, element<&g::mode_attack_chance, g::DOG_FIGHT_MODE>},
    {"hover_attack_chance", true, element<&g::mode_attack_chance, g::HOVER_MODE>},
    {"escape_attack_time", true, element<&g::mode_attack_time, g::ESCAPE_MODE>},
    {"strafe_attack_time", true, element<&g::mode_attack_time, g::STRAFE_MODE>},
    {"strafe_slide_attack_time", true, element<&g::mode_attack_time, g::STRAFE_SLIDE_MODE>},
    {"dog_fight_attack_time", true, element<&g::mode_attack_time, g::DOG_FIGHT_MODE>},
    {"hover_attack_time", true, element<&g::mode_attack_time, g::HOVER_MODE>},
    {"attack_time_variance", true, field<&g::attack_time_variance>},
    {"ultra_close", true, field<&g::ultra_close>},
    {"too_close", true, field<&g::too_close>},
    {"kinda_close", true, field<&g::kinda_close>},
    {"kinda_middle", true, field<&g::kinda_middle>},
    {"kinda_far", true, field<&g::kinda_far>},
    {"too_far", true, field<&g::too_far>},
    {"ultra_far", true, field<&g::ultra_far>},
    {"forward_facing_fudge_factor", true, field<&g::forward_facing_fudge_factor>},
    {"taunt_time", true, field<&g::taunt_time>},
    {"taunt_variance", true, field<&g::taunt_variance>},
    {"taunt_chance", true, field<&g::taunt_chance>},
    {"vision_taunt_chance", true, field<&g::vision_taunt_chance>},
    {"heavy_taunt_chance", true, field<&g::heavy_taunt_chance>},
};
constexpr size_t setting_count = sizeof(settings) / sizeof(settings[0]);

// The named values (the key in upper case), packed on first use; a file-only key has the empty
// name, which no caller's name equals.
const packed_name& setting_name(size_t i) {
  // Built once and in the same order as settings, so index i means the same entry in both.
  // File-only keys still take a place, since leaving them out would shift the names after them.
  static node_vector<packed_name> names = [] {
    node_vector<packed_name> out;
    for (const grelk_setting& s : settings) {
      std::string upper(s.key);
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      out.emplace_back(s.named ? upper.c_str() : "");
    }
    return out;
  }();
  return names[i];
}

const packed_name& do_attack_now_name() {
  static const packed_name name("DO_ATTACK_NOW");
  return name;
}

const pooled_string& taunt_line(int32_t kind) {
  static const pooled_string vision("VISION");
  static const pooled_string heavy("HEAVY");
  return kind == grelk_ai_goal::VISION ? vision : heavy;
}

// The level script's smoke hook with the glider and the duration; a level without it is skipped.
void call_smoke_hook(entity* glider_entity, float duration) {
  if (global_script_object == nullptr || global_script_instance == nullptr) return;
  const int index = find_global_script_function(grelk_ai_goal::smoke_screen_hook);
  // Arguments may be pushed only once the call has begun, and in the order of the hook's
  // signature: entity first, then number. A glider that is gone is passed as handle 0.
  if (index < 0 || begin_global_script_call(index) == nullptr) return;
  push_script_arg_ptr(glider_entity != nullptr ? glider_entity->script_handle() : 0u);
  push_script_arg_num(duration);
  end_global_script_call(true);
}

bool stands_on_floor(entity* e) {
  physical_interface* p = e != nullptr ? e->physical.get() : nullptr;
  // An entity without a physical part counts as standing, so only one that is known to be off the
  // floor is ruled out for the napalm run.
  return p == nullptr || p->on_floor;
}

}  // namespace

const pooled_string& grelk_ai_goal::glider_link_name() {
  static const pooled_string name("GRELK_GLIDER");
  return name;
}

const grelk_ai_goal::weapon_info* grelk_ai_goal::weapon_of(uint32_t bit) {
  for (const weapon_info& w : weapons) {
    if (w.bit == bit) return &w;
  }
  return nullptr;
}

// Matches the whole mask, not single bits. 1279 is the escape mode, but the same mask with one
// weapon removed gives -1, so a changed mask constant must be passed on by the callers as well.
int32_t grelk_ai_goal::mode_of(uint32_t mask) {
  switch (mask) {
    case escape_mask: return ESCAPE_MODE;
    case strafe_mask: return STRAFE_MODE;
    case strafe_slide_mask: return STRAFE_SLIDE_MODE;
    case dog_fight_mask: return DOG_FIGHT_MODE;
    case hover_mask: return HOVER_MODE;
    default: return -1;
  }
}

grelk_ai_goal::grelk_ai_goal(ai_component* owning_ai) : idle_goal(owning_ai) {}

grelk_ai_goal::~grelk_ai_goal() = default;

// Creates exactly this class, so a derived goal that does not override clone would be copied as a
// plain grelk_ai_goal. The new object is handed to the caller as a raw pointer.
ai_goal* grelk_ai_goal::clone(ai_component* new_owner) {
  auto* c = new grelk_ai_goal(new_owner);
  c->copy_settings(*this);
  return c;
}

void grelk_ai_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // The goal's own keys are tried first, and the first match reads one float straight into the
  // member. Any other key goes on to the base class.
  for (const grelk_setting& s : settings) {
    if (key == s.key) {
      file.read_float(*s.at(*this));
      return;
    }
  }
  idle_goal::handle_chunk(file, key);
}

bool grelk_ai_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < setting_count; ++i) {
    // The named test comes first so that file-only entries are passed over. Asking for such a
    // value by name therefore ends up in the base class.
    if (settings[i].named && setting_name(i) == name) {
      *settings[i].at(*this) = value;
      return true;
    }
  }
  return idle_goal::set_num(name, value);
}

bool grelk_ai_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < setting_count; ++i) {
    if (settings[i].named && setting_name(i) == name) {
      out = *settings[i].at(*this);
      return true;
    }
  }
  return idle_goal::get_num(name, out);
}

bool grelk_ai_goal::set_str(const packed_name& name, const pooled_string& value) {
  // Unlike set_num, this does not pass unknown names to the base class; it warns and returns
  // false.
  if (!(name == do_attack_now_name())) {
    warningf("Unknown string %s, for set_str for grelk_ai_goal", name.c_str());
    return false;
  }
  static const node_vector<packed_name> names = [] {
    node_vector<packed_name> out;
    for (const weapon_info& w : weapons) out.emplace_back(w.name);
    return out;
  }();
  const packed_name wanted(value.c_str());
  for (size_t i = 0; i < names.size(); ++i) {
    if (wanted == names[i]) {
      // Only stores the bit; think starts the weapon when its conditions allow. A second value set
      // before then replaces the first.
      forced_attack = weapons[i].bit;
      return true;
    }
  }
  warningf("Unknown attack %s, for do_attack_now for grelk_ai_goal", value.c_str());
  // True means that the name was recognised, even though the weapon was not. forced_attack keeps
  // its earlier value.
  return true;
}

// Clears the timers and the running weapon but leaves target_relation, taunt_timer and
// item_in_hand as they were. An item still held from before is dealt with by the next start_throw
// or start_launch.
void grelk_ai_goal::activate() {
  idle_goal::activate();
  weapon_duration = 0.0f;
  salvos_wanted = salvos_done = shots_done = 0;
  draw_action_id = 0;
  weapon_timer = shot_timer = 0.0f;
  for (float& t : mode_attack_timer) t = 0.0f;
  for (float& t : weapon_cooldown) t = 0.0f;
  glider_weapon = NO_MOUNTED;
  glider_weapon_step = STEP_IDLE;
  throw_kind = NO_THROW;
  forced_attack = 0;
  // Decided once per activation, so the vehicle link has to be in place before this runs. A later
  // change of the link goes unnoticed until the goal is activated again.
  is_glider = owner->vehicle_link != nullptr && owner->vehicle_link->name == glider_link_name();
}

// --- Items ------------------------------------------------------------------------------------------

void grelk_ai_goal::find_glider_weapons(entity* glider_entity) {
  glider = glider_entity;
  entity_handle* slots[] = {&left_gun, &right_gun, &left_blade, &right_blade, &left_napalm, &right_napalm};
  // Paired by index with the slots above, so both lists must keep the same order. A null glider
  // clears all six handles.
  const char* ids[] = {"l_ac", "r_ac", "l_blade", "r_blade", "l_napalm", "r_napalm"};
  for (int i = 0; i < 6; ++i) {
    *slots[i] = glider_entity != nullptr ? glider_entity->find_handheld_by_id(pooled_string(ids[i])) : nullptr;
  }
}

void grelk_ai_goal::find_thrown_weapons(entity* rider) {
  // Every slot is emptied first, so a null rider or an item no longer carried leaves no old handle
  // behind.
  for (entity_handle& h : rider_items) h.reset();
  for (const weapon_info& w : weapons) {
    if (w.item_id == nullptr || rider == nullptr) continue;
    rider_items[w.slot] = rider->find_handheld_by_id(pooled_string(w.item_id));
  }
}

entity* grelk_ai_goal::target_entity() const { return target_relation != nullptr ? target_relation->other.get() : nullptr; }

// --- The choice -------------------------------------------------------------------------------------

bool grelk_ai_goal::may_fire(uint32_t bit) {
  const weapon_info* w = weapon_of(bit);
  // The missile is refused here and its bit also lies beyond the range choose_weapon walks, which
  // leaves forcing as the way to fire it.
  if (w == nullptr || bit == GOURDEL_MISSILE || target_relation == nullptr || target_relation->other == nullptr) {
    return false;
  }
  if (weapon_cooldown[w->slot] > 0.0f) return false;
  entity_relation& rel = *target_relation;
  // Hand weapons need a rider, not the glider's own AI, and no draw in progress. Mounted weapons
  // test glider_weapon instead, so the two groups do not block each other.
  const bool hand_free = !is_glider && throw_kind == NO_THROW;
  switch (bit) {
    case ROCKET_BLADES:
    case MACHINE_GUNS: return glider_weapon == NO_MOUNTED && std::fabs(rel.angle_from_target()) > half_pi;
    case PROXIMITY_GRENADE:
    case HALLUCINATION_GRENADE:
    // With the default ranges of 15 and 25, a target at 20 allows these three and rules out the
    // MIRV, mine, flash bang and smoke screen. At exactly 25 these are refused, and the MIRV and
    // mine are allowed.
    case GOURDEL_PIE: return hand_free && rel.dist() < kinda_middle;
    case GUIDED_GOURDEL: return hand_free;
    case MIRV_GRENADE:
    case PROXIMITY_MINE: return hand_free && rel.dist() >= kinda_middle;
    case FLASH_BANG: return hand_free && rel.dist() < kinda_close;
    case SMOKE_SCREEN: return glider_weapon == NO_MOUNTED && rel.dist() < kinda_close;
    case NAPALM_RUN:
      return glider_weapon == NO_MOUNTED && stands_on_floor(rel.other.get()) &&
             rel.line_of_sight(false, entity_relation::sight_blockers) && rel.height_diff() > -3.0f;
    default: return false;
  }
}

void grelk_ai_goal::consider_attack(uint32_t mode_mask, entity_relation* relation) {
  // Stored before any early return, so a waiting forced attack gets a target even in frames where
  // nothing is chosen here.
  target_relation = relation;
  // No random pick is made while a forced weapon waits, so a new choice cannot occupy the hand or
  // the mounted weapon ahead of it.
  if (forced_attack != 0) return;
  const int32_t mode = mode_of(mode_mask);
  // An unknown mask borrows the escape mode's chance and timer. Its new time is 0, so it may roll
  // again on the next call.
  const int32_t at = mode < 0 ? ESCAPE_MODE : mode;
  // Drawn on every call with a known mode, even while the timer still runs, so moving it below the
  // timer test would change the sequence of the shared generator. The result can be negative: a
  // base time of 0 with a draw of -0.6 gives -0.3, which only blocks until the next think sets it
  // to 0.
  const float new_time = mode < 0 ? 0.0f : mode_attack_time[mode] + attack_time_variance * zv_rand_signed();
  if (mode_attack_timer[at] != 0.0f) return;
  if (roll(mode_attack_chance[at])) choose_weapon(mode_mask);
  // Restarted whether or not the roll passed, so a failed roll costs the full wait too.
  mode_attack_timer[at] = new_time;
}

// Builds running sums of the chances, in which a weapon's share is its chance divided by the
// total. Chances are weights here and need not add up to 1.
void grelk_ai_goal::choose_weapon(uint32_t mode_mask) {
  float sums[weapon_slots];
  float sum = 0.0f;
  for (int i = 0; i < weapon_slots; ++i) {
    const uint32_t bit = 1u << i;
    const weapon_info* w = weapon_of(bit);
    // A negative sum marks a weapon that is left out; the draw is never below zero, so the search
    // cannot stop on it.
    sums[i] = -1.0f;
    if ((mode_mask & bit) == 0 || w == nullptr) continue;
    const float weight = weapon_chance[w->slot];
    if (!(weight > 0.0f) || !may_fire(bit)) continue;
    sum += weight;
    sums[i] = sum;
  }
  if (!(sum > 0.0f)) return;
  // With blades 3, guns 3 and guided gourdel 0.2 allowed, the sums are 3, 6 and 6.2. A draw of 4
  // passes over the first and picks the guns.
  const float r = sum * zv_rand_unit();
  for (int i = 0; i < weapon_slots; ++i) {
    if (sums[i] > r) {
      do_attack(1u << i, nullptr);
      return;
    }
  }
}

// Does not ask may_fire, so a forced weapon ignores range, angle and cooldown. Mounted weapons are
// only marked as begun here; their first shot comes from step_mounted_weapon.
void grelk_ai_goal::do_attack(uint32_t bit, entity_relation* relation) {
  if (relation != nullptr) target_relation = relation;
  const weapon_info* w = weapon_of(bit);
  if (w == nullptr) return;
  entity* e = get_entity();
  entity* target = target_entity();
  throw_front = false;
  if (e != nullptr && target != nullptr) {
    const vector3d to = target->get_abs_position() - e->get_abs_position();
    // A positive dot product means that the target is in the front half. A target exactly to the
    // side, or none at all, counts as behind.
    throw_front = vector3d_dot(to, e->get_abs_po()->get_z_facing()) > 0.0f;
  }
  if (w->taunt != NO_TAUNT) taunt(0.0f, target_relation, w->taunt);
  // Only the mounted weapons look at this. A hand weapon with a chance of 0 can still be forced.
  const bool enabled = weapon_chance[w->slot] > 0.0f;
  switch (bit) {
    case MACHINE_GUNS:
      if (enabled && glider.get() != nullptr && left_gun.get() != nullptr && right_gun.get() != nullptr &&
          glider_weapon != GUNS_RUNNING) {
        weapon_duration = glider_machine_gun_duration;
        glider_weapon = GUNS_RUNNING;
        glider_weapon_step = STEP_BEGIN;
      }
      break;
    case ROCKET_BLADES:
      if (enabled && glider.get() != nullptr && left_blade.get() != nullptr && right_blade.get() != nullptr &&
          glider_weapon != BLADES_RUNNING) {
        // The fraction is dropped, so 2.9 gives 2 salvos. The count is fixed for the whole run,
        // while the salvo size is read afresh at each step.
        salvos_wanted = static_cast<int32_t>(glider_blade_salvo_num);
        glider_weapon = BLADES_RUNNING;
        glider_weapon_step = STEP_BEGIN;
        salvos_done = 0;
      }
      break;
    case SMOKE_SCREEN:
      if (enabled && glider.get() != nullptr && glider_weapon != SMOKE_RUNNING) {
        weapon_duration = glider_smoke_screen_duration;
        glider_weapon = SMOKE_RUNNING;
        glider_weapon_step = STEP_BEGIN;
      }
      break;
    case NAPALM_RUN:
      if (enabled && glider.get() != nullptr && left_napalm.get() != nullptr && right_napalm.get() != nullptr &&
          glider_weapon != NAPALM_RUNNING) {
        glider_weapon = NAPALM_RUNNING;
        glider_weapon_step = STEP_BEGIN;
        shots_done = 0;
        shot_timer = 0.0f;
        napalm_shots_wanted = static_cast<int32_t>(glider_napalm_salvo_size);
        napalm_left_next = true;
      }
      break;
    default:
      // A hand weapon the character does not carry is never drawn.
      if (entity* item = rider_item(w->slot); item != nullptr) {
        if (w->kind == THROW && target != nullptr) {
          start_throw(item, target->get_abs_position(), throw_front);
        } else if (w->kind == LAUNCH) {
          start_launch(item, throw_front);
        }
      }
      break;
  }
  // Set even when nothing started, so a weapon with a lost item is not picked again at once.
  // Blades and guns have a default cooldown of 0 and depend on glider_weapon alone.
  weapon_cooldown[w->slot] = weapon_cooldown_time[w->slot];
}

// --- Hand attacks -------------------------------------------------------------------------------

bool grelk_ai_goal::start_throw(entity* item, const vector3d& point, bool front) {
  // A set handle with NO_THROW is left over from before the last activation. This call then only
  // clears it and returns true, and the next one can draw. With a throw under way nothing changes.
  if (item_in_hand.is_set()) {
    if (throw_kind != NO_THROW) return false;
    item_in_hand.reset();
    draw_action_id = 0;
    return true;
  }
  item_in_hand = item;
  // The position is a copy taken at the draw, so the throw goes to where the target was then, even
  // if it moves while the item is being drawn.
  throw_point = point;
  throw_front = front;
  draw_weapon_action* d = draw_weapon_action::cache::acquire(this);
  d->set_item(item);
  draw_action_id = start_action(d);
  throw_kind = THROW;
  return false;
}

bool grelk_ai_goal::start_launch(entity* item, bool front) {
  if (item_in_hand.is_set()) {
    if (throw_kind != NO_THROW) return false;
    item_in_hand.reset();
    draw_action_id = 0;
    return true;
  }
  item_in_hand = item;
  throw_front = front;
  entity* e = get_entity();
  // The AI's own target comes first here, while update_throw prefers the relation's target when it
  // launches.
  entity* aim_at = owner->get_target() != nullptr ? owner->get_target() : target_entity();
  if (item == rider_item(weapon_of(PROXIMITY_MINE)->slot) && e != nullptr && aim_at != nullptr) {
    // The mine lands ahead of where the target is going, off the wall in the way.
    const vector3d point = aim_at->get_abs_position() + aim_at->get_abs_po()->get_z_facing() * prox_mine_dist;
    const vector3d from = e->get_abs_position();
    vector3d direction = loco_math::unit(point - from);
    if (level_world::instance != nullptr) {
      vector3d hit, normal;
      // Has to be a named local: it lives to the end of this block and so spans the query, whereas
      // a temporary would be gone before it.
      const collisions_off off(e);
      if (level_world::instance->world_segment_query(from, point, e->get_primary_region(), mine_aim_query_flags, hit,
                                                     normal, nullptr, nullptr)) {
        // Bends the path away from the surface by half a unit of its normal. Direction (0.6, -0.8,
        // 0) with normal (0, 1, 0) becomes (0.6, -0.3, 0), about (0.89, -0.45, 0) once it is made
        // unit length again below.
        direction = direction + normal * 0.5f;
      }
    }
    if (auto* mine = dynamic_cast<thrown_item*>(item)) {
      mine->launch_vec = loco_math::unit(direction);
      mine->launch_force = proximity_mine_launch_force;
      mine->thrust_duration = proximity_mine_thrust_duration;
    }
    // Overrides the side found by do_attack, so the mine always uses the back animation.
    throw_front = false;
  }
  draw_weapon_action* d = draw_weapon_action::cache::acquire(this);
  d->set_item(item);
  draw_action_id = start_action(d);
  throw_kind = LAUNCH;
  return false;
}

void grelk_ai_goal::update_throw() {
  // Waits while the draw action exists. Once it is gone, or if there was no id, the throw follows
  // in this same call.
  if (draw_action_id != 0 && has_action_id(draw_action_id)) return;
  entity* item = item_in_hand.get();
  static const pooled_string front("FRONT_");
  static const pooled_string back("BACK_");
  if (item != nullptr && throw_kind == THROW) {
    glider_throw_action* t = glider_throw_action::cache::acquire(this);
    t->init_at_point(item, throw_point);
    t->anim_prefix = throw_front ? front : back;
    start_action(t);
  } else if (item != nullptr && throw_kind == LAUNCH) {
    glider_launch_action* l = glider_launch_action::cache::acquire(this);
    // Looked up now and not at the draw, so a launch follows the current target where a throw
    // keeps its stored point.
    entity* target = target_entity() != nullptr ? target_entity() : owner->get_target();
    l->init_at_entity(item, target, false);
    l->anim_prefix = throw_front ? front : back;
    start_action(l);
  }
  // Cleared as soon as the throw action has started, not when it ends, and also when the item
  // vanished during the draw. Otherwise throw_kind would block every later hand weapon.
  item_in_hand.reset();
  draw_action_id = 0;
  throw_kind = NO_THROW;
}

// --- Mounted weapons ------------------------------------------------------------------------------

void grelk_ai_goal::end_mounted_weapon() {
  glider_weapon = NO_MOUNTED;
  glider_weapon_step = STEP_IDLE;
}

// Each shot launches a pair. The defaults give 3 salvos of 3 shots, which is 18 blades when both
// launchers are present. The begin step runs straight into the salvo step, so the first pair
// leaves without losing a frame.
void grelk_ai_goal::step_blades() {
  if (glider_weapon_step == STEP_BEGIN) {
    shots_done = 0;
    shot_timer = 0.0f;
    weapon_timer = 0.0f;
    glider_weapon_step = STEP_SALVO;
  }
  if (glider_weapon_step == STEP_SALVO) {
    // Tested before shot_timer, so the salvo closes on the step after its last pair without
    // waiting out the shot delay.
    if (static_cast<float>(shots_done) >= glider_blade_salvo_size) {
      weapon_timer = glider_blade_reload_time;
      ++salvos_done;
      glider_weapon_step = STEP_WAIT;
    } else if (shot_timer <= 0.0f) {
      entity* e = get_entity();
      const vector3d ahead = e != nullptr ? e->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
      for (entity* blade : {left_blade.get(), right_blade.get()}) {
        if (blade == nullptr) continue;
        item_launch_action* l = item_launch_action::cache::acquire(this);
        l->init_with_direction(blade, ahead, glider_blade_launch_force, false);
        start_action(l);
      }
      shot_timer = glider_blade_salvo_reload_time;
      ++shots_done;
    }
    return;
  }
  if (glider_weapon_step == STEP_WAIT) {
    // Comes before the reload test, so the last salvo is not followed by a pointless wait. As it
    // is reached only after a salvo, one is fired even if fewer than one was asked for.
    if (salvos_done >= salvos_wanted) {
      end_mounted_weapon();
    } else if (weapon_timer <= 0.0f) {
      glider_weapon_step = STEP_BEGIN;
      // Calls itself once to fire the next salvo in the same frame. It goes no deeper, because the
      // salvo step returns.
      step_blades();
    }
  }
}

void grelk_ai_goal::step_mounted_weapon() {
  switch (glider_weapon) {
    case GUNS_RUNNING:
      if (glider_weapon_step == STEP_BEGIN) {
        for (entity* gun : {left_gun.get(), right_gun.get()}) {
          if (gun == nullptr) continue;
          gun_fire_action* f = gun_fire_action::cache::acquire(this);
          f->init_timed(gun, weapon_duration, nullptr);
          start_action(f);
        }
        // The same duration as the guns' fire actions, so the mounted weapon stays taken for as
        // long as they were told to fire.
        weapon_timer = weapon_duration;
        glider_weapon_step = STEP_WAIT;
      } else if (glider_weapon_step == STEP_WAIT && weapon_timer <= 0.0f) {
        end_mounted_weapon();
      }
      break;
    case BLADES_RUNNING: step_blades(); break;
    case SMOKE_RUNNING:
      if (glider_weapon_step == STEP_BEGIN) {
        // Called once per run. The timer set next only keeps other mounted weapons from being
        // chosen for the duration.
        call_smoke_hook(glider.get(), weapon_duration);
        weapon_timer = weapon_duration;
        glider_weapon_step = STEP_WAIT;
      } else if (glider_weapon_step == STEP_WAIT && weapon_timer <= 0.0f) {
        end_mounted_weapon();
      }
      break;
    case NAPALM_RUNNING:
      // Napalm does not use the steps; shots_done alone tracks its progress. The default 10 shots
      // alternate from the left, five a side, and a missing launcher still uses up its turn.
      if (shots_done >= napalm_shots_wanted) {
        end_mounted_weapon();
      } else if (shot_timer <= 0.0f) {
        entity* launcher = napalm_left_next ? left_napalm.get() : right_napalm.get();
        napalm_left_next = !napalm_left_next;
        if (launcher != nullptr) {
          item_throw_action* t = item_throw_action::cache::acquire(this);
          t->init(launcher);
          start_action(t);
        }
        shot_timer = glider_napalm_salvo_reload_time;
        ++shots_done;
      }
      break;
    default: break;
  }
}

// --- Taunts ---------------------------------------------------------------------------------------

void grelk_ai_goal::taunt(float dt, entity_relation* relation, int32_t kind) {
  voice* v = owner->speech;
  if (kind != NO_TAUNT) {
    // A kind other than these two gets a chance of 0. These lines neither read nor set
    // taunt_timer, so they do not delay the hit taunt.
    const float chance = kind == VISION ? vision_taunt_chance : kind == HEAVY ? heavy_taunt_chance : 0.0f;
    if (v != nullptr && !v->is_speaking() && roll(chance)) v->say(taunt_line(kind), 0.9f, 1.0f);
    return;
  }
  // think does not count this timer, so the goal has to call taunt with NO_TAUNT regularly for it
  // to run down.
  count_down(taunt_timer, dt);
  if (taunt_timer > 0.0f) return;
  entity* target = relation != nullptr ? relation->other.get() : nullptr;
  if (target == nullptr || !target->is_hero() || v == nullptr || v->is_speaking()) return;
  damage_interface* d = target->damage.get();
  if (d == nullptr || (d->flags & damage_interface::HIT_LAST_FRAME) == 0) return;
  // Rolled last, so a random number is drawn only when a taunt is possible. A failed roll sets no
  // timer, and the next call may try again.
  if (!roll(taunt_chance)) return;
  v->say_event(ai_voice::TAUNT, 1.0f, 1.0f, -1.0f);
  // With the defaults and a draw of 0.4 the next wait is 1.0 + 0.5 * 0.4 = 1.2.
  taunt_timer = taunt_time + taunt_variance * zv_rand_signed();
}

// --- The frame --------------------------------------------------------------------------------------

float grelk_ai_goal::think(float dt) {
  // Timers are counted before anything is started or stepped, so a delay set in this frame keeps
  // its full length until the next one.
  count_down(weapon_timer, dt);
  count_down(shot_timer, dt);
  for (float& t : mode_attack_timer) count_down(t, dt);
  for (float& t : weapon_cooldown) count_down(t, dt);
  // A forced weapon waits until both the hand and the mounted weapon are free, whichever kind it
  // is, and until a relation has been stored.
  if (forced_attack != 0 && !is_glider && throw_kind == NO_THROW && glider_weapon == NO_MOUNTED &&
      target_relation != nullptr) {
    do_attack(forced_attack, nullptr);
    // Cleared even if the weapon could not start, so it is tried once and random attacks can
    // resume.
    forced_attack = 0;
  }
  if (throw_kind != NO_THROW) update_throw();
  step_mounted_weapon();
  return idle_goal::think(dt);
}

}  // namespace zv
