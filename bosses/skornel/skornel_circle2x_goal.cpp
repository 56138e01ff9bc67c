/*
 * Runs a winged boss fight as a cycle of stages: FLIGHT with its attacks, then TO_PREP, TO_LAND,
 * LANDED and TAKING_OFF once the armour runs low, and back to FLIGHT. compute_priority calls
 * update, which counts timers down; think does the current stage's work and leaves movement to
 * steer. Stages wait on action ids: a non-zero id that the goal no longer holds means that action
 * has ended. chosen_point keeps the destination between frames and choose_point overwrites it, so
 * a caller that wants only a facing has to save and restore it. activate must come first, as it
 * gathers the markers and finds the wings.
 */
#include "bosses/skornel/skornel_circle2x_goal.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "ai/actions/item_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/winged_locomotion.h"
#include "ai/voice/voice.h"
#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/skornel_keys.h"
#include "bosses/skornel/skornel_support.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "world/collision/world_queries.h"
#include "world/game/message_board.h"
#include "world/level_world.h"

namespace zv {

using namespace skornel;

namespace {

using G = skornel_circle2x_goal;
using key_row = skornel_keys::row<G>;
// Each row gives two spellings of a value's name and fills one of the two member pointers: the
// first for a float, the second for a whole number, as num_feathers does. The other pointer stays
// null.
const key_row rows[] = {
    {"reload_time", "RELOAD_TIME", &G::reload_time, nullptr},
    {"reload_time_var", "RELOAD_TIME_VAR", &G::reload_time_var, nullptr},
    {"shield_time", "SHIELD_TIME", &G::shield_time, nullptr},
    {"shield_time_var", "SHIELD_TIME_VAR", &G::shield_time_var, nullptr},
    {"ram_recharge_time", "RAM_RECHARGE_TIME", &G::ram_recharge_time, nullptr},
    {"ram_recharge_time_var", "RAM_RECHARGE_TIME_VAR", &G::ram_recharge_time_var, nullptr},
    {"accuracy", "ACCURACY", &G::accuracy, nullptr},
    {"max_dist", "MAX_DIST", &G::max_dist, nullptr},
    {"min_feather_dist", "MIN_FEATHER_DIST", &G::min_feather_dist, nullptr},
    {"num_feathers", "NUM_FEATHERS", nullptr, &G::num_feathers},
    {"taunt_time", "TAUNT_TIME", &G::taunt_time, nullptr},
    {"taunt_time_var", "TAUNT_TIME_VAR", &G::taunt_time_var, nullptr},
    {"taunt_chance", "TAUNT_CHANCE", &G::taunt_chance, nullptr},
    {"ram_velocity", "RAM_VELOCITY", &G::ram_velocity, nullptr},
    {"ram_turn_rate", "RAM_TURN_RATE", &G::ram_turn_rate, nullptr},
    {"ram_chance", "RAM_CHANCE", &G::ram_chance, nullptr},
    {"feather_chance", "FEATHER_CHANCE", &G::feather_chance, nullptr},
    {"grenade_chance", "GRENADE_CHANCE", &G::grenade_chance, nullptr},
};
const std::span<const key_row> table(rows);

void post(const char* text) { post_message(text, 2.0f, message_white); }

bool go_to(ai_component* ai, const vector3d& p, float radius) {
  return ai != nullptr && ai->goto_point(p, radius, true, true, false);
}

// Keeps handles instead of pointers because the lists live on in the goal and a marker may be
// removed meanwhile. Clearing out first keeps a second activation from doubling the list.
void collect(node_vector<entity_handle>& out, const char* base) {
  node_vector<entity*> found;
  collect_numbered_entities(found, pooled_string(base), true);
  out.clear();
  for (entity* e : found) out.emplace_back(e);
}

// Height is left out, so a target straight overhead counts as distance 0; the speed rules treat
// height separately in vertical_rule.
float horizontal_distance(const vector3d& a, const vector3d& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The ground within 10 units below the marker (hit point and normal).
bool ground_below(entity& m, vector3d& hit, vector3d& normal) {
  const vector3d from = m.get_abs_position();
  return level_world::instance->world_segment_query(from, from - vector3d(0.0f, 10.0f, 0.0f), m.get_primary_region(),
                                                    0x2003, hit, normal, nullptr, nullptr);
}

}  // namespace

// The first waits are drawn from fixed numbers because no keys have been read at this point; the
// keyed times take effect from the next draw on.
skornel_circle2x_goal::skornel_circle2x_goal(ai_component* owning_ai)
    : ai_goal(owning_ai), reload_timer(drawn(4.0f, 1.0f)), taunt_timer(drawn(4.0f, 2.0f)) {
  type_name = packed_name("SKORNEL_CIRCLE2X");
  relation.self = get_entity();
}

ai_goal* skornel_circle2x_goal::clone(ai_component* new_owner) { return new skornel_circle2x_goal(new_owner); }

void skornel_circle2x_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // This key is in degrees and is turned into radians here: 45 becomes about 0.785. The table's
  // own ram_turn_rate key writes the same field without conversion, so whichever is read last
  // wins.
  if (key == "ram_turn_rate_deg") {
    float degrees = 0.0f;
    file.read_float(degrees);
    ram_turn_rate = degrees * 0.01745329f;
    return;
  }
  if (!skornel_keys::read(table, *this, file, key)) ai_goal::handle_chunk(file, key);
}

// The goal's own table is asked first and the base class only when the table does not know the
// name; get_num and handle_chunk follow the same order.
bool skornel_circle2x_goal::set_num(const packed_name& name, float value) {
  return skornel_keys::set(table, *this, name, value) || ai_goal::set_num(name, value);
}

bool skornel_circle2x_goal::get_num(const packed_name& name, float& out) {
  return skornel_keys::get(table, *this, name, out) || ai_goal::get_num(name, out);
}

// Scales the priority of the VEHICLE goal on the same owner, and does nothing if there is none.
// think passes 0 outside FLIGHT, so that boarding a vehicle does not compete with the landing
// sequence, and 1 in flight.
void skornel_circle2x_goal::set_vehicle_priority_mod(float value) {
  static const packed_name vehicle("VEHICLE");
  if (owner == nullptr) return;
  if (ai_goal* v = owner->find_goal(vehicle)) v->priority_mod = value;
}

void skornel_circle2x_goal::set_all_modifiers(float value) {
  // wings was found at activation, and the owner may have changed its locomotion since. The
  // comparison keeps the modifiers from being written through a pointer that is no longer the one
  // in use.
  if (wings == nullptr || owner == nullptr || owner->loco != wings) return;
  wings->mods = {value, value, value, value, value, value, value};
}

void skornel_circle2x_goal::vertical_rule(float dy) {
  if (wings == nullptr || owner == nullptr || owner->loco != wings) return;
  // g reaches 1 at a height gap of 10 units, so smaller gaps keep plain vertical speed both ways.
  // A target 20 units below gives (20 - 5) * 0.2 = 3 for down_speed.
  const float g = (std::fabs(dy) - 5.0f) * 0.2f;
  if (g <= 1.0f) {
    wings->mods.up_speed = 1.0f;
    wings->mods.down_speed = 1.0f;
  } else if (dy > 0.0f) {
    wings->mods.up_speed = 5.0f;
  } else {
    wings->mods.down_speed = g;
  }
}

float skornel_circle2x_goal::compute_priority(float dt) {
  // Calling update from here lets the timers run even while another goal is active, so the skornel
  // can come back to this goal with its reload already done.
  update(dt);
  entity* e = get_entity();
  // Once the landing sequence has begun, the very high priority keeps ordinary goals from cutting
  // in. In flight the goal asks for a modest 1.2, and only while there is a target.
  if (stage != FLIGHT && e != nullptr && e->is_alive() && owner->disable_count <= 0) {
    priority = 1002.0f;
  } else {
    priority = owner != nullptr && owner->get_target() != nullptr ? 1.2f : 0.0f;
  }
  return priority;
}

void skornel_circle2x_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  // The equipment report is made once per goal object, not at each activation.
  if (!checked) {
    require_feather_missile(e, "skornel_circle2x");
    checked = true;
  }
  set_vehicle_priority_mod(1.0f);
  set_physical_flag(e, landed_physical_flag, false);
  collect(prep_markers, "SKORNEL_PREP");
  collect(land_markers, "SKORNEL_LAND");
  grenade_item = entity_handle(e != nullptr ? e->find_handheld_by_id(grenade_id()) : nullptr);
  // With any other kind of locomotion wings stays null, and the speed and turn modifiers are then
  // skipped while the rest of the goal works as usual.
  wings = owner != nullptr && owner->loco != nullptr && owner->get_locomotion_kind() == locomotion::WINGED
              ? dynamic_cast<winged_locomotion*>(owner->loco)
              : nullptr;
  if (owner != nullptr) owner->set_engaged(false);
}

// Returns the goal to FLIGHT and forgets the action ids, so that the next activation does not
// resume a half-finished landing or wait on an action of the previous run. The landed flag,
// character collision, vehicle priority and wing modifiers are put back as well, since think
// changes them by stage.
void skornel_circle2x_goal::deactivate() {
  stage = FLIGHT;
  takeoff_action_id = land_action_id = shield_action_id = ram_action_id = 0;
  entity* e = get_entity();
  set_physical_flag(e, landed_physical_flag, false);
  if (e != nullptr) e->set_character_collision(true);
  set_vehicle_priority_mod(1.0f);
  set_all_modifiers(1.0f);
  ai_goal::deactivate();
}

void skornel_circle2x_goal::update(float dt) {
  if (owner == nullptr) return;
  if (owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr) {
    // Redrawn every frame aboard a vehicle, so the full reload wait starts only after the
    // dismount.
    reload_timer = drawn(reload_time, reload_time_var);
    // The skornel leaves the vehicle when this goal is active and past FLIGHT, or when it is not
    // active but the armour is low. The second case frees the skornel to fly, so that the goal can
    // start the landing.
    if ((active && stage != FLIGHT) || (!active && armour_below(get_entity(), 1))) {
      dismount_vehicle(*owner);
    }
  } else if (actions.empty()) {
    // Counts only while no action runs, so the reload time is the pause after an attack ends, not
    // the time since it started.
    count_down(reload_timer, dt);
  }
  // The ram recharge stands still while the ram is in the air. The takeoff jet shares this id and
  // so holds the recharge in the same way.
  if (ram_action_id != 0 && has_action_id(ram_action_id)) return;
  ram_action_id = 0;
  count_down(ram_recharge_timer, dt);
}

// A taunt needs a hero target that carries the HIT_LAST_FRAME flag and a skornel that is not
// already speaking. The timer is redrawn only when the chance succeeds; after a failed draw it
// stays run out, and the next frame that qualifies draws again.
void skornel_circle2x_goal::taunt(float dt) {
  count_down(taunt_timer, dt);
  if (taunt_timer > 0.0f || owner == nullptr || owner->speech == nullptr) return;
  entity* t = owner->get_target();
  if (t == nullptr || !t->is_hero()) return;
  damage_interface* d = damage_of(t);
  if (d == nullptr || (d->flags & damage_interface::HIT_LAST_FRAME) == 0 || owner->speech->is_speaking()) return;
  if (zv_rand_unit() < taunt_chance) {
    taunt_timer = drawn(taunt_time, taunt_time_var);
    owner->speech->say_event(ai_voice::TAUNT, 1.0f, 1.0f, 0.0f);
  }
}

// Tries the markers nearest first and takes the first one with a clear line from the skornel; a
// landing marker also needs ground beneath it. If none passes, the nearest is used even though its
// line is blocked. Returns false, leaving chosen_point as it was, when no marker is left or the
// nearest landing marker has no ground below.
bool skornel_circle2x_goal::choose_point(int32_t kind) {
  entity* e = get_entity();
  if (e == nullptr || level_world::instance == nullptr) return false;
  const node_vector<entity_handle>& list = kind == PREP ? prep_markers : land_markers;
  sorted_.clear();
  for (const entity_handle& h : list) {
    if (entity* m = h.get()) sorted_.push_back(m);
  }
  if (sorted_.empty()) return false;
  const vector3d p = e->get_abs_position();
  sort_nearest_first(sorted_, p, keyed_);
  vector3d hit, normal;
  for (entity* m : sorted_) {
    bool blocked;
    {
      // Takes the skornel's own body out of the query, which starts inside it and could otherwise
      // report a hit at once. The inner braces end this before the ground query.
      const collisions_off off(e);
      blocked = level_world::instance->world_segment_query(p, m->get_abs_position(), e->get_primary_region(), 0x2003,
                                                           hit, normal, nullptr, nullptr);
    }
    if (blocked) continue;
    if (kind == PREP) {
      chosen_point = m->get_abs_position();
      return true;
    }
    if (ground_below(*m, hit, normal)) {
      // The point is lifted 0.9 units along the surface normal: level ground at height 12 gives a
      // landing point at 12.9.
      chosen_point = hit + normal * 0.9f;
      return true;
    }
  }
  entity* nearest = sorted_.front();
  if (kind == PREP) {
    chosen_point = nearest->get_abs_position();
    return true;
  }
  if (ground_below(*nearest, hit, normal)) {
    chosen_point = hit + normal * 0.9f;
    return true;
  }
  return false;
}

// Draws one attack by weight among those possible now. With chances of 0.5 for ram, 0.3 for
// feathers and 0.2 for grenade, a draw of 0.6 passes the ram's 0.5 and falls within 0.8, so
// feathers are chosen. An attack that is not possible drops out of the total, which raises the
// share of the others; the chances need not add up to 1.
int32_t skornel_circle2x_goal::choose_attack(int32_t at_stage) {
  if (at_stage != FLIGHT || owner == nullptr || owner->get_target() == nullptr) return NO_ATTACK;
  if (relation.other != owner->get_target()) {
    relation.self = get_entity();
    relation.set_other(owner->get_target());
  }
  const bool ram = ram_chance > 0.0f && ram_recharge_timer <= 0.0f;
  // Both sides are squared to spare a square root; feathers are ruled out when the target is
  // nearer than min_feather_dist.
  const bool feathers = feather_chance > 0.0f && relation.dist_sq() >= min_feather_dist * min_feather_dist;
  bool grenade = false;
  if (entity* g = grenade_item.get(); g != nullptr && grenade_chance > 0.0f) {
    auto* item = dynamic_cast<carried_item*>(g);
    grenade = item != nullptr && item->get_count() != 0;
  }
  const float total = (ram ? ram_chance : 0.0f) + (feathers ? feather_chance : 0.0f) + (grenade ? grenade_chance : 0.0f);
  if (total <= 0.0f) return NO_ATTACK;
  const float x = zv_rand_unit() * total;
  float sum = 0.0f;
  if (ram && (sum += ram_chance) >= x) return RAM;
  if (feathers && (sum += feather_chance) >= x) return FEATHERS;
  if (grenade && (sum += grenade_chance) >= x) return GRENADE;
  return NO_ATTACK;
}

bool skornel_circle2x_goal::start_attack(int32_t kind) {
  // One attack at a time: a running action of any kind blocks a new one.
  if (!actions.empty() || owner == nullptr) return false;
  entity* e = get_entity();
  entity* t = owner->get_target();
  if (e == nullptr || t == nullptr) return false;
  const vector3d p = e->get_abs_position(), tp = t->get_abs_position();
  switch (kind) {
    case RAM: {
      auto* ram = skornel_dive_bomb_action::cache::acquire(this);
      ram->init_at_entity(t, ram_velocity, ram_turn_rate);
      ram_action_id = start_action(ram);
      // Drawn at launch, but update does not count it down until the ram has ended.
      ram_recharge_timer = drawn(ram_recharge_time, ram_recharge_time_var);
      break;
    }
    case FEATHERS: {
      vector3d d = tp - p;
      // The length check avoids dividing by zero when skornel and target share a position; the
      // zero vector then gives a dot product of 0, which counts as ahead.
      if (d.length2() > 1e-10f) d.normalize();
      const bool ahead = vector3d_dot(d, e->get_abs_po()->get_z_facing()) >= 0.0f;
      // With the target behind, the skornel turns its back squarely to it instead of turning
      // round: from the origin with the target at z = 10, it faces the mirrored point z = -10.
      owner->face_point(ahead ? tp : p - (tp - p), 1.0f);
      auto* volley = skornel_feather_action::cache::acquire(this);
      volley->init_at_entity(t, accuracy, num_feathers);
      start_action(volley);
      break;
    }
    case GRENADE:
      if (entity* g = grenade_item.get()) {
        auto* toss = item_throw_action::cache::acquire(this);
        // The throw aims at where the target stands now; unlike the other two attacks it is given
        // a point and not the entity.
        toss->init_at_point(g, tp);
        start_action(toss);
      }
      break;
    default:
      break;
  }
  reload_timer = drawn(reload_time, reload_time_var);
  return !actions.empty();
}

void skornel_circle2x_goal::go_to_prep() {
  // Without a marker the landing sequence has no destination, so a level that uses this goal must
  // contain SKORNEL_PREP markers.
  if (!choose_point(PREP)) fatal_error_cstr("No valid prep points for Skornel!");
  post("Go to prep");
  stage = TO_PREP;
  entity* e = get_entity();
  if (armour_below(e, 1) && owner->speech != nullptr) {
    owner->speech->say(pooled_string("SUIT_DAMAGED"), 1.3f, 1.0f);
  }
  owner->rotate_yaw(owner->yaw_to_point(chosen_point), false);
  go_to(owner, chosen_point, 1.0f);
  owner->set_flags(flight_flags, false);
}

// Tells whether there is open space around the skornel. A sphere of radius 4 is tested on the spot
// with zero movement, then three lines through the centre, each reaching 4 units both ways along
// one of the body's axes. Any hit means no room.
bool skornel_circle2x_goal::has_room() {
  entity* e = get_entity();
  if (e == nullptr || level_world::instance == nullptr) return true;
  const collisions_off off(e);
  const vector3d p = e->get_abs_position();
  vector3d stop;
  if (!world_sphere_sweep(p, 4.0f, vector3d(0.0f, 0.0f, 0.0f), e->get_primary_region(), stop, false)) return false;
  const po& frame = *e->get_abs_po();
  for (const vector3d& axis : {frame.get_y_facing(), frame.get_z_facing(), frame.get_x_facing()}) {
    vector3d hit, normal;
    if (level_world::instance->world_segment_query(p - axis * 4.0f, p + axis * 4.0f, e->get_primary_region(), 0x2002,
                                                   hit, normal, nullptr, nullptr)) {
      return false;
    }
  }
  return true;
}

// Sets the wing modifiers and movement orders for the current stage and makes the step from
// TO_PREP to TO_LAND and from there to LANDED. LANDED and TAKING_OFF do not call it.
void skornel_circle2x_goal::steer(float) {
  entity* e = get_entity();
  if (e == nullptr || owner == nullptr) return;
  const bool have_wings = wings != nullptr && owner->loco == wings;
  const vector3d p = e->get_abs_position();
  if (stage == FLIGHT) {
    set_all_modifiers(1.0f);
    entity* t = owner->get_target();
    // Without a target the skornel holds its last orders.
    if (t == nullptr) return;
    if (relation.other != t) {
      relation.self = e;
      relation.set_other(t);
    }
    const vector3d tp = t->get_abs_position();
    if (have_wings) {
      // Speed rises only beyond 30 units: at 45 the factor is (45 - 15) / 15 = 2, and from 60 on
      // it is held at 3. Turning is scaled up along with it.
      const float f = (horizontal_distance(p, tp) - 15.0f) / 15.0f;
      wings->mods.forward_speed = f > 1.0f ? std::min(f, 3.0f) : 1.0f;
      wings->mods.turn_factor = 1.5f * wings->mods.forward_speed;
      vertical_rule(tp.y - p.y);
    }
    const bool los = relation.line_of_sight(false, entity_relation::sight_blockers);
    const bool room = has_room();
    // The modifiers above keep following the target during an attack, but no new movement order is
    // given until the action ends.
    if (!actions.empty()) return;
    if (!(los && room && relation.dist_sq() < max_dist * max_dist)) {
      if (room && los) {
        // In view but out of range: close in to half of max_dist, well inside the limit, so the
        // skornel does not hover at the edge and get a new order each frame.
        go_to(owner, tp, 0.5f * max_dist);
      } else if (room) {
        post("lost sight");
        go_to(owner, tp, 5.0f);
      } else {
        post("to close to building");
        if (!choose_point(PREP)) fatal_error_cstr("No valid prep points for Skornel!");
        // The nearest suitable prep marker serves as open space to retreat to; the stage stays
        // FLIGHT.
        go_to(owner, chosen_point, 4.0f);
      }
      return;
    }
    if (reached(owner) && !owner->is_jockeying() && actions.empty()) {
      // In a good position the skornel only bobs: it keeps x and z and moves to a random height
      // near the target's. Changes of 1 unit or less are not worth an order.
      const float y = tp.y + 5.0f * zv_rand_signed();
      if (std::fabs(y - p.y) > 1.0f) owner->jockey_to_point(vector3d(p.x, y, p.z));
    }
    return;
  }
  const float hd = horizontal_distance(p, chosen_point);
  if (stage == TO_PREP) {
    if (reached(owner)) {
      if (!choose_point(LAND)) fatal_error_cstr("No valid land points for Skornel!");
      post("Go to land");
      stage = TO_LAND;
      owner->rotate_yaw(owner->yaw_to_point(chosen_point), false);
      go_to(owner, chosen_point, 5.0f);
      owner->set_flags(flight_flags, false);
      return;
    }
    if (have_wings) {
      const float f = (hd - 15.0f) / 15.0f;
      wings->mods.forward_speed = f > 1.0f ? std::min(f, 3.0f) : 1.0f;
      vertical_rule(chosen_point.y - p.y);
      wings->mods.blend_speed = wings->mods.air_brakes = 2.0f;
      wings->mods.turn_factor = 4.0f;
    }
    return;
  }
  if (stage != TO_LAND) return;
  // The approach has three phases: fly until the destination is reached, jockey to the exact spot,
  // then touch down within 0.3 units of it (0.09 is that distance squared). While jockeying is
  // under way and the spot is still farther off, nothing is ordered.
  if (!reached(owner) && !owner->is_jockeying()) {
    if (have_wings) {
      const float f = (hd - 10.0f) * 0.1f;
      wings->mods.forward_speed = f > 1.0f ? std::min(f, 3.0f) : 1.0f;
      vertical_rule(chosen_point.y - p.y);
      wings->mods.blend_speed = wings->mods.air_brakes = 2.0f;
      wings->mods.turn_factor = 4.0f;
    }
  } else if ((chosen_point - p).length2() > 0.09f) {
    if (reached(owner) && !owner->is_jockeying()) {
      post("Jockey to land");
      // choose_point is used here only to find a marker to face, so the landing point is saved and
      // restored around it. The touchdown below does the same.
      const vector3d land = chosen_point;
      if (choose_point(PREP)) owner->face_point(chosen_point, 1.0f);
      chosen_point = land;
      owner->jockey_to_point(chosen_point);
    }
  } else {
    post("Go to shield");
    stage = LANDED;
    owner->stop_moving(false);
    const vector3d land = chosen_point;
    if (choose_point(PREP)) owner->rotate_yaw(owner->yaw_to_point(chosen_point), false);
    chosen_point = land;
    set_physical_flag(e, landed_physical_flag, true);
    // Only the LAND animation's id is kept, since its end starts the shield. IDLE is left running
    // until the takeoff releases all actions.
    land_action_id = start_anim(*this, "LAND", 7, false);
    start_anim(*this, "IDLE", 3, true);
  }
}

float skornel_circle2x_goal::think(float dt) {
  // The base think comes first because it updates and releases actions; the has_action_id and
  // actions.empty tests below then see what has ended in this frame.
  const float result = ai_goal::think(dt);
  entity* e = get_entity();
  if (e == nullptr || owner == nullptr) return result;
  relation.self = e;
  relation.set_other(owner->get_target());
  e->set_character_collision(stage != FLIGHT);
  set_vehicle_priority_mod(stage == FLIGHT ? 1.0f : 0.0f);
  taunt(dt);
  damage_interface* d = damage_of(e);
  // The bits themselves, not the keyed values: "ALLOW_ARMOR" 0 would set the armour-off bit, and in
  // flight no hit would ever reach the suit.
  auto armour_flags = [d](bool armour_only) {
    if (d == nullptr) return;
    const uint16_t off = armour_only ? damage_interface::ARMOR_OFF : damage_interface::ARMOR_ONLY;
    // The two bits exclude each other: one is cleared as the other is set, and the remaining flags
    // are kept.
    const uint16_t on = armour_only ? damage_interface::ARMOR_ONLY : damage_interface::ARMOR_OFF;
    d->flags = static_cast<uint16_t>((d->flags & ~off) | on);
  };
  switch (stage) {
    case FLIGHT:
      set_invulnerable(e, false);
      armour_flags(true);
      owner->set_flags(flight_flags, true);
      // Low armour is tested before any attack is chosen, so no new attack starts on the frame
      // that begins the landing. steer takes over on the next frame, when stage is TO_PREP.
      if (armour_below(e, 1)) {
        go_to_prep();
        return result;
      }
      if (reload_timer <= 0.0f && actions.empty()) {
        if (const int32_t kind = choose_attack(stage); kind != NO_ATTACK) start_attack(kind);
      }
      steer(dt);
      break;
    case TO_PREP:
    case TO_LAND:
      steer(dt);
      break;
    case LANDED:
      // The two branches run one after the other over several frames: the end of LAND starts the
      // shield, and the end of the shield starts the takeoff. Clearing each id as it is used keeps
      // a step from running twice.
      if (land_action_id != 0 && !has_action_id(land_action_id)) {
        post("begin shield");
        land_action_id = 0;
        e->raise_signal(entity::AI_BOSS_SIGNAL_1);
        auto* shield = skornel_shield_action::cache::acquire(this);
        shield->set_time(drawn(shield_time, shield_time_var));
        shield_action_id = start_action(shield);
        armour_flags(false);
      } else if (shield_action_id != 0 && !has_action_id(shield_action_id)) {
        set_physical_flag(e, landed_physical_flag, false);
        post("takeoff");
        stage = TAKING_OFF;
        shield_action_id = 0;
        set_invulnerable(e, true);
        armour_flags(true);
        // This has to come before TAKEOFF is started, or that animation would be released too. It
        // also ends IDLE, so that TAKING_OFF can later take an empty action list as its sign to
        // finish.
        release_all_actions();
        e->raise_signal(entity::AI_BOSS_SIGNAL_2);
        takeoff_action_id = start_anim(*this, "TAKEOFF", 7, false);
        e->raise_signal(entity::AI_BOSS_SIGNAL_1);
        if (owner->speech != nullptr) owner->speech->say(pooled_string("TAKEOFF"), 1.5f, 1.0f);
      }
      break;
    case TAKING_OFF:
      // After the TAKEOFF animation the skornel jets away with a dive bomb action aimed at a
      // point. FLIGHT resumes on a later frame, once that action is gone, or right away on the
      // next frame if no marker was found and nothing was started.
      if (takeoff_action_id != 0 && !has_action_id(takeoff_action_id)) {
        takeoff_action_id = 0;
        if (choose_point(PREP)) {
          post("jet");
          vector3d dir = chosen_point - e->get_abs_position();
          if (dir.length2() > 1e-10f) dir.normalize();
          // The aim lies beyond the marker on the line from the skornel: from the origin with the
          // marker at z = 20, a draw of 0.5 gives 3 + 3.5 = 6.5 and so z = 26.5. The random offset
          // is then added on top.
          const float s = 3.0f + 7.0f * zv_rand_unit();
          const float rx = zv_rand_signed(), uy = zv_rand_unit(), rz = zv_rand_signed();
          const vector3d aim = chosen_point + dir * s + vector3d(5.0f * rx, 5.0f * uy, 5.0f * rz);
          auto* jet = skornel_dive_bomb_action::cache::acquire(this);
          jet->init_at_point(aim, ram_velocity, ram_turn_rate);
          ram_action_id = start_action(jet);
          // Both timers are redrawn so that the return to FLIGHT does not begin with an immediate
          // ram or other attack.
          ram_recharge_timer = drawn(ram_recharge_time, ram_recharge_time_var);
          reload_timer = drawn(reload_time, reload_time_var);
        }
      } else if (actions.empty()) {
        post("resume normal");
        owner->set_flags(flight_flags, true);
        set_invulnerable(e, false);
        stage = FLIGHT;
      }
      break;
    default:
      break;
  }
  return result;
}

}  // namespace zv
