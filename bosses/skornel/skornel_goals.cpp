/*
 * Decides, frame by frame, when the skornel attacks, moves, lands, shields and takes off. The base
 * class drives each goal through compute_priority, activate and think, and each think ends in
 * ai_goal::think whatever it decided. The circle goal keeps its stage in bool flags: think acts on
 * the first one set, and a stage clears its own flag before it sets the next, so one call makes at
 * most one step, and flight runs when none is set. choose_point writes chosen_point, which settle
 * and the movement orders then read, so a choice must succeed before a stage that flies there
 * begins.
 */
#include "bosses/skornel/skornel_goals.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "ai/actions/item_actions.h"
#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/skornel_keys.h"
#include "bosses/skornel/skornel_support.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

using namespace skornel;

namespace {

// A null entity gives null, so activate can pass its entity on unchecked.
entity* grenade_of(entity* e) { return e != nullptr ? e->find_handheld_by_id(grenade_id()) : nullptr; }

// Faces the target's point when it lies ahead, else the point as far behind (the backward volley).
void face_for_volley(ai_component& ai, entity& e, const vector3d& t) {
  const vector3d p = e.get_abs_position();
  const vector3d d = t - p;
  const bool ahead = vector3d_dot(d, e.get_abs_po()->get_z_facing()) >= 0.0f;
  // With the skornel at the origin facing +z and the target at z = -10, d is (0, 0, -10) and the
  // dot product negative, so it faces z = +10 and keeps its back to the target. A target exactly
  // to the side gives 0 and counts as ahead.
  ai.face_point(ahead ? t : p - d, 1.0f);
}

// No caller here uses the result: progress is read from the AI's DESTINATION_REACHED flag in
// settle and flight.
bool go_to(ai_component* ai, const vector3d& p, float radius) {
  return ai != nullptr && ai->goto_point(p, radius, true, true, false);
}

using defensive_row = skornel_keys::row<skornel_defensive_goal>;
// Each row must fill exactly one of the two member pointers. The readers take the integer one
// whenever the float one is null, without testing it.
const defensive_row defensive_rows[] = {
    {"fire_delay", "FIRE_DELAY", &skornel_defensive_goal::fire_delay, nullptr},
    {"accuracy", "ACCURACY", &skornel_defensive_goal::accuracy, nullptr},
    {"max_dist", "MAX_DIST", &skornel_defensive_goal::max_dist, nullptr},
    {"num_feathers", "NUM_FEATHERS", nullptr, &skornel_defensive_goal::num_feathers},
};

using circle_row = skornel_keys::row<skornel_circle_goal>;
// ram_turn_rate is in radians under this key; the key in degrees needs a conversion and is handled
// in handle_chunk instead.
const circle_row circle_rows[] = {
    {"attack_delay", "ATTACK_DELAY", &skornel_circle_goal::attack_delay, nullptr},
    {"shield_time", "SHIELD_TIME", &skornel_circle_goal::shield_time, nullptr},
    {"accuracy", "ACCURACY", &skornel_circle_goal::accuracy, nullptr},
    {"max_dist", "MAX_DIST", &skornel_circle_goal::max_dist, nullptr},
    {"num_feathers", "NUM_FEATHERS", nullptr, &skornel_circle_goal::num_feathers},
    {"ram_velocity", "RAM_VELOCITY", &skornel_circle_goal::ram_velocity, nullptr},
    {"ram_turn_rate", "RAM_TURN_RATE", &skornel_circle_goal::ram_turn_rate, nullptr},
    {"ram_height", "RAM_HEIGHT", &skornel_circle_goal::ram_height, nullptr},
    {"ram_percent", "RAM_PERCENT", &skornel_circle_goal::ram_percent, nullptr},
};

}  // namespace

// --- Defensive ---------------------------------------------------------------------------------------

skornel_defensive_goal::skornel_defensive_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("SKORNEL_DEFENSIVE");
}

ai_goal* skornel_defensive_goal::clone(ai_component* new_owner) { return new skornel_defensive_goal(new_owner); }

// The table is asked first, so a key listed there never reaches the base class.
void skornel_defensive_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!skornel_keys::read(std::span<const defensive_row>(defensive_rows), *this, file, key)) {
    ai_goal::handle_chunk(file, key);
  }
}

bool skornel_defensive_goal::set_num(const packed_name& name, float value) {
  return skornel_keys::set(std::span<const defensive_row>(defensive_rows), *this, name, value) ||
         ai_goal::set_num(name, value);
}

bool skornel_defensive_goal::get_num(const packed_name& name, float& out) {
  return skornel_keys::get(std::span<const defensive_row>(defensive_rows), *this, name, out) ||
         ai_goal::get_num(name, out);
}

// Range matters only for starting: a running action holds the priority at 1.2 even if the target
// walks out of max_dist, so a volley or throw is not dropped halfway. The test is strict, so at
// the default 60 a target exactly 60 units away scores 0.
float skornel_defensive_goal::compute_priority(float) {
  priority = 0.0f;
  entity* e = get_entity();
  entity* t = owner != nullptr ? owner->get_target() : nullptr;
  if (!actions.empty()) {
    priority = 1.2f;
  } else if (e != nullptr && t != nullptr && (t->get_abs_position() - e->get_abs_position()).length() < max_dist) {
    priority = 1.2f;
  }
  return priority;
}

void skornel_defensive_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  if (!checked) {
    require_feather_missile(e, "skornel_defensive");
    checked = true;
  }
  // A handle that still resolves is kept; the search runs again only at an activation that finds
  // it empty.
  if (grenade_item.get() == nullptr) grenade_item = entity_handle(grenade_of(e));
  fire_timer = 0.0f;
}

float skornel_defensive_goal::think(float dt) {
  entity* e = get_entity();
  if (actions.empty() && e != nullptr && owner != nullptr) {
    // The timer runs only while no action does, so fire_delay is counted from the end of one
    // attack to the start of the next. Without a target it rests at 0 and the attack comes as soon
    // as one appears.
    count_down(fire_timer, dt);
    entity* t = owner->get_target();
    if (fire_timer <= 0.0f && t != nullptr) {
      const vector3d tp = t->get_abs_position();
      face_for_volley(*owner, *e, tp);
      if (zv_rand_unit() > 0.5f) {
        auto* volley = skornel_feather_action::cache::acquire(this);
        volley->init_at_point(tp, accuracy, num_feathers);
        start_action(volley);
      } else if (entity* g = grenade_item.get()) {
        auto* toss = item_throw_action::cache::acquire(this);
        toss->init_at_point(g, tp);
        start_action(toss);
      }
      // Re-armed even when the draw fell to the grenade and the handle was empty; that turn passes
      // without an attack.
      fire_timer = fire_delay;
    }
  }
  return ai_goal::think(dt);
}

// --- Circle ------------------------------------------------------------------------------------------

skornel_circle_goal::skornel_circle_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("SKORNEL_CIRCLE");
}

ai_goal* skornel_circle_goal::clone(ai_component* new_owner) { return new skornel_circle_goal(new_owner); }

void skornel_circle_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // Tested before the table, as the value is scaled by pi/180 on the way in: 45 degrees become
  // about 0.7854, the field's default.
  if (key == "ram_turn_rate_deg") {
    float degrees = 0.0f;
    file.read_float(degrees);
    ram_turn_rate = degrees * 0.01745329f;
    return;
  }
  if (!skornel_keys::read(std::span<const circle_row>(circle_rows), *this, file, key)) {
    ai_goal::handle_chunk(file, key);
    return;
  }
  // read has already stored the raw number, so the clamp follows it: 1.5 in the file becomes 1.
  if (key == "ram_percent") ram_percent = std::clamp(ram_percent, 0.0f, 1.0f);
}

bool skornel_circle_goal::set_num(const packed_name& name, float value) {
  return skornel_keys::set(std::span<const circle_row>(circle_rows), *this, name, value) ||
         ai_goal::set_num(name, value);
}

bool skornel_circle_goal::get_num(const packed_name& name, float& out) {
  return skornel_keys::get(std::span<const circle_row>(circle_rows), *this, name, out) || ai_goal::get_num(name, out);
}

float skornel_circle_goal::compute_priority(float) {
  entity* e = get_entity();
  // Any stage flag keeps the goal on top, so a landing cycle once begun is not handed to another
  // living goal of lower priority.
  const bool cycle = to_prep || to_land || landed || shield_pending || shielding || taking_off;
  // Dead, it leaves the fight to DEATH whatever stage it is in.
  if (e != nullptr && !e->is_alive()) {
    priority = 0.0f;
  } else if (cycle || !actions.empty() || armour_below(e, 1)) {
    // Armour below 1 counts by itself because to_prep is set only later, in flight; this covers
    // the time between the suit's failure and that think.
    priority = 1002.0f;
  } else {
    priority = owner != nullptr && owner->get_target() != nullptr ? 1.2f : 0.0f;
  }
  return priority;
}

// The stage flags are left alone, so a goal activated again goes on from the stage it had reached.
void skornel_circle_goal::activate() {
  ai_goal::activate();
  if (!checked) {
    require_feather_missile(get_entity(), "skornel_circle");
    checked = true;
  }
  fire_timer = 0.0f;
}

// On false chosen_point keeps its former value, so callers must test the result before they use
// the point.
bool skornel_circle_goal::choose_point(int32_t kind) {
  entity* e = get_entity();
  level_world* world = level_world::instance;
  level_terrain* terrain = world != nullptr ? world->get_terrain() : nullptr;
  if (e == nullptr || terrain == nullptr || e->get_primary_region() == nullptr) return false;
  static const char* const names[] = {"SKORNEL_PREP", "SKORNEL_LAND", "SKORNEL_FACE"};
  const char* wanted = names[std::clamp(kind, 0, 2)];
  const vector3d p = e->get_abs_position();
  terrain->gather_regions_in_sphere(regions_, e->get_primary_region(), p, 1000.0f, false);
  markers_.clear();
  // A marker filed in two regions is taken once: each is marked with this search's stamp.
  const int stamp = ++entity::pair_counter;
  for (level_region_entry* entry : regions_) {
    level_region* r = entry != nullptr ? entry->get_region() : nullptr;
    if (r == nullptr) continue;
    for (entity* x : r->get_entities()) {
      if (x == nullptr || x->query_stamp == stamp || !x->is_a_marker()) continue;
      // The registry's own text: a name made for each entity looked at would cost more than the test.
      const entity_registry* registry = entity_registry::instance;
      const node_string* name = registry != nullptr ? registry->find_name(x->id.number) : nullptr;
      // A substring test, so a numbered suffix does not matter. An entity without a registered
      // name is compared as "garbage", which contains none of the three texts.
      if (std::strstr(name != nullptr ? name->c_str() : "garbage", wanted) == nullptr) continue;
      // Set only on markers taken; an entity that failed the name test just fails it again in its
      // second region.
      x->query_stamp = stamp;
      markers_.push_back(x);
    }
  }
  if (markers_.empty()) return false;
  sort_nearest_first(markers_, p, keyed_);
  if (kind != LAND) {
    chosen_point = markers_.front()->get_abs_position();
    return true;
  }
  // A landing marker counts only if the segment 10 units straight down from it hits something, so
  // a farther marker may win over the nearest.
  for (entity* m : markers_) {
    const vector3d from = m->get_abs_position();
    vector3d hit, normal;
    if (world->world_segment_query(from, from - vector3d(0.0f, 10.0f, 0.0f), m->get_primary_region(), 0x2003, hit,
                                   normal, nullptr, nullptr)) {
      // Lifted off the surface along its normal: over level ground at height 5 the point lies at
      // 7.055.
      chosen_point = hit + normal * 2.055f;
      return true;
    }
  }
  return false;
}

// Calls must come in pairs, on then off: a second on in a row would save the shield's own bits as
// the ones to restore. Only these two bits are put back, so other damage flags changed meanwhile
// keep their new state.
void skornel_circle_goal::armour_off(bool on) {
  damage_interface* d = damage_of(get_entity());
  if (d == nullptr) return;
  if (on) {
    saved_armour_flags = static_cast<uint16_t>(d->flags & (damage_interface::ARMOR_OFF | damage_interface::ARMOR_ONLY));
    d->flags = static_cast<uint16_t>((d->flags & ~damage_interface::ARMOR_ONLY) | damage_interface::ARMOR_OFF);
  } else {
    d->flags = static_cast<uint16_t>((d->flags & ~(damage_interface::ARMOR_OFF | damage_interface::ARMOR_ONLY)) |
                                     saved_armour_flags);
  }
}

// Works in two phases: it waits for the long flight to report arrival, then jockeys the rest of
// the way. It uses the entity and owner unchecked, which think has tested before.
bool skornel_circle_goal::settle() {
  entity* e = get_entity();
  if (!settling) {
    if (reached(owner)) {
      owner->face_point(chosen_point, 1.0f);
      owner->jockey_to_point(chosen_point);
      settling = true;
    }
    return false;
  }
  // Compares squared lengths, 0.09 being 0.3 squared. A jockey move that ended short of the point
  // is ordered again.
  if ((chosen_point - e->get_abs_position()).length2() > 0.09f) {
    owner->face_point(chosen_point, 1.0f);
    if (!owner->is_jockeying()) owner->jockey_to_point(chosen_point);
    return false;
  }
  // Cleared so that the next stage begins by waiting for its own flight.
  settling = false;
  return true;
}

float skornel_circle_goal::think(float dt) {
  entity* e = get_entity();
  if (e == nullptr || owner == nullptr) return ai_goal::think(dt);
  if (to_prep) {
    if (settle()) {
      to_prep = false;
      // If no landing point qualifies, no flag is set; the next think falls to flight, which finds
      // the suit still gone and picks a marker again.
      if (choose_point(LAND)) {
        to_land = true;
        owner->face_point(chosen_point, 1.0f);
        go_to(owner, chosen_point, 3.0f);
      }
    }
  } else if (to_land) {
    if (settle()) {
      to_land = false;
      landed = true;
      start_anim(*this, "LAND", 7, false);
      start_anim(*this, "IDLE", 3, true);
      set_physical_flag(e, landed_physical_flag, true);
    }
  } else if (landed) {
    // The looping IDLE stays in the list, so fewer than two actions means that LAND has finished.
    if (actions.size() < 2) {
      landed = false;
      shield_pending = true;
      e->raise_signal(entity::AI_BOSS_SIGNAL_1);
      if (choose_point(FACE) || choose_point(PREP)) owner->face_point(chosen_point, 1.0f);
    }
  } else if (shield_pending) {
    auto* shield = skornel_shield_action::cache::acquire(this);
    shield->set_time(shield_time);
    // Joins the looping IDLE, which makes two actions again; the shielding stage relies on that
    // count to see the shield end.
    start_action(shield);
    shield_pending = false;
    shielding = true;
    // Lifts the invulnerability set when the suit failed, without which no blow could end the
    // shield early.
    set_invulnerable(e, false);
    set_physical_flag(e, shield_physical_flag, true);
    // The shield sets the armour itself every frame: blows go to the hit points meanwhile, so
    // hurting it ends the shield early (and the fight can end).
    armour_off(true);
  } else if (shielding) {
    if (actions.size() < 2) {
      armour_off(false);
      // Drops the looping IDLE, which would otherwise keep the list from ever emptying and hold
      // the taking_off stage for good. TAKEOFF must start after this, or it would be released too.
      release_all_actions();
      e->raise_signal(entity::AI_BOSS_SIGNAL_2);
      start_anim(*this, "TAKEOFF", 7, false);
      shielding = false;
      taking_off = true;
      // Filled before flight can run again, since flight would answer armour below 1 with another
      // landing.
      if (damage_interface* d = damage_of(e)) d->armor_points.set(d->armor_points.max);
      e->raise_signal(entity::AI_BOSS_SIGNAL_1);
      set_invulnerable(e, true);
      set_physical_flag(e, shield_physical_flag, false);
      if (owner->speech != nullptr) owner->speech->say(pooled_string("TAKEOFF"), 1.3f, 1.0f);
    }
  } else if (taking_off) {
    if (actions.empty()) {
      set_physical_flag(e, landed_physical_flag, false);
      taking_off = false;
      owner->set_flags(flight_flags, true);
      set_invulnerable(e, false);
      // Gives a full attack_delay of flying before the first attack after take-off.
      fire_timer = attack_delay;
      if (choose_point(PREP)) go_to(owner, chosen_point, 3.0f);
    }
  } else {
    flight(dt);
  }
  return ai_goal::think(dt);
}

void skornel_circle_goal::flight(float dt) {
  entity* e = get_entity();
  // Tested before the actions, so a suit lost in the middle of an attack starts the descent at
  // once.
  if (armour_below(e, 1)) {
    // Without a marker in reach the skornel keeps flying with its suit gone and never attacks.
    if (!choose_point(PREP) && !choose_point(LAND)) return;
    if (owner->speech != nullptr) owner->speech->say(pooled_string("SUIT_DAMAGED"), 1.3f, 1.0f);
    to_prep = true;
    owner->face_point(chosen_point, 1.0f);
    go_to(owner, chosen_point, 3.0f);
    owner->set_flags(flight_flags, false);
    // Holds through the approach and landing until the shield starts.
    set_invulnerable(e, true);
    return;
  }
  entity* t = owner->get_target();
  if (actions.empty()) {
    count_down(fire_timer, dt);
    if (fire_timer <= 0.0f && t != nullptr) {
      const vector3d tp = t->get_abs_position();
      const vector3d d = tp - e->get_abs_position();
      // The height test comes first and needs no draw. With the defaults, a hero 12 units below is
      // always rammed, while one 4 units below is rammed on a draw of 0.25 or less and otherwise
      // gets feathers.
      if (std::fabs(d.y) > ram_height || zv_rand_unit() <= ram_percent) {
        auto* ram = skornel_dive_bomb_action::cache::acquire(this);
        ram->init_at_entity(t, ram_velocity, ram_turn_rate);
        start_action(ram);
      } else {
        face_for_volley(*owner, *e, tp);
        auto* volley = skornel_feather_action::cache::acquire(this);
        volley->init_at_entity(t, accuracy, num_feathers);
        start_action(volley);
      }
      fire_timer = attack_delay;
    }
  }
  // The actions are tested again because an attack may have just started above. Waiting for
  // arrival keeps the order from being repeated every frame; with max_dist 60 and the hero 80
  // away, it flies with a radius of 30, well inside the limit.
  if (actions.empty() && reached(owner) && t != nullptr &&
      (t->get_abs_position() - e->get_abs_position()).length() > max_dist) {
    go_to(owner, t->get_abs_position(), max_dist * 0.5f);
  }
}

// --- Test --------------------------------------------------------------------------------------------

skornel_test_goal::skornel_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("SKORNEL_TEST");
}

ai_goal* skornel_test_goal::clone(ai_component* new_owner) { return new skornel_test_goal(new_owner); }

// Constant, with no target needed.
float skornel_test_goal::compute_priority(float) {
  priority = 10.0f;
  return priority;
}

void skornel_test_goal::activate() {
  ai_goal::activate();
  if (!checked) {
    require_feather_missile(get_entity(), "skornel_test");
    checked = true;
  }
  // Replaces the field's initial 5, so the first volley comes 10 seconds after activation.
  fire_timer = 10.0f;
}

float skornel_test_goal::think(float dt) {
  if (actions.empty()) {
    count_down(fire_timer, dt);
    if (fire_timer <= 0.0f) {
      world_dynamics_system* w = world_dynamics_system::instance;
      // Aims at the world's first hero rather than the AI's target, so it fires without having
      // noticed anyone. With no hero the timer is still re-armed and the next try comes 10 seconds
      // later.
      if (entity* hero = w != nullptr ? w->heroes[0] : nullptr) {
        auto* volley = skornel_feather_action::cache::acquire(this);
        volley->init_at_point(hero->get_abs_position(), 6.0f, 6);
        start_action(volley);
      }
      fire_timer = 10.0f;
    }
  }
  return ai_goal::think(dt);
}

}  // namespace zv
