/*
 * Flies the skirmish by scoring modes against each other and running the step of the winner, for
 * the rider and for the glider's own AI alike. think() refreshes the target, arena test, style,
 * relations and timers before choose_mode(), because mode_score() reads them. Style, mode and
 * entry mark share mode_word, and mode_score_now is the score a challenger must beat. Damage
 * arrives outside this frame order through on_damaged(), which edits the recorded hit and may
 * start a dodge that think() later ends.
 */
#include "enemies/grelk/grelk_skirmish_goal.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_math.h"
#include "ai/navigation/polypath_mesh.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "frontend/frontend_services.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float notice_seconds = 1.0f;
constexpr uint32_t notice_colour = 0xFFFFFFFFu;

// Stops at exactly 0, so an expired timer can be tested against zero and never goes negative.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

void notice(const char* text) {
  if (auto post = get_frontend_services().post_message) post(text, notice_seconds, notice_colour);
}

// Ties the key of a setting to the float member it fills. One table serves the AI file in lower
// case and set_num() and get_num() in upper case, so a new float setting needs one row. Settings
// that are not plain floats are handled apart.
struct skirmish_setting {
  const char* key;
  float* (*at)(grelk_skirmish_goal&);
};

// Makes one plain function per member at compile time, which lets the table hold ordinary function
// pointers.
template <auto M>
float* field(grelk_skirmish_goal& g) {
  return &(g.*M);
}

using s = grelk_skirmish_goal;

const skirmish_setting settings[] = {
    {"skirmish_mode", field<&s::skirmish_mode>},
    {"transit_chance_to_zoom_ahead", field<&s::transit_chance_to_zoom_ahead>},
    {"transit_forwardosity", field<&s::transit_forwardosity>},
    {"ram_strafe_percent", field<&s::ram_strafe_percent>},
    {"ram_damage", field<&s::ram_damage>},
    {"ram_force", field<&s::ram_force>},
    {"throw_reload_duration", field<&s::throw_reload_duration>},
    {"throw_reload_variance", field<&s::throw_reload_variance>},
    {"dog_fight_distance", field<&s::dog_fight_distance>},
    {"dog_fight_timeout", field<&s::dog_fight_timeout>},
    {"skirmish_dog_fight_patience", field<&s::skirmish_dog_fight_patience>},
    {"transit_dog_fight_patience", field<&s::transit_dog_fight_patience>},
    {"behind_zelvy_patience", field<&s::behind_zelvy_patience>},
    {"patience_variance", field<&s::patience_variance>},
    {"hover_duration", field<&s::hover_duration>},
    {"hover_variance", field<&s::hover_variance>},
    {"hover_circle_strafe_chance", field<&s::hover_circle_strafe_chance>},
    {"slide_distance", field<&s::slide_distance>},
    {"slide_engage_distance", field<&s::slide_engage_distance>},
    {"enable_strafe", field<&s::enable_strafe>},
    {"enable_escape", field<&s::enable_escape>},
    {"enable_dogfight", field<&s::enable_dogfight>},
    {"enable_falloff_glider", field<&s::enable_falloff_glider>},
    {"max_x", field<&s::max_x>},
    {"max_y", field<&s::max_y>},
    {"max_z", field<&s::max_z>},
    {"min_x", field<&s::min_x>},
    {"min_y", field<&s::min_y>},
    {"min_z", field<&s::min_z>},
};
constexpr size_t setting_count = sizeof(settings) / sizeof(settings[0]);

// The packed names are built on the first call, in table order, so index i means the same setting
// here and in settings. Only a to z change: "ram_force" becomes "RAM_FORCE".
const packed_name& setting_name(size_t i) {
  static node_vector<packed_name> names = [] {
    node_vector<packed_name> out;
    for (const skirmish_setting& st : settings) {
      std::string upper(st.key);
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      out.emplace_back(upper.c_str());
    }
    return out;
  }();
  return names[i];
}

// These names stay out of the table because their values are converted: a bool, a distance kept
// squared and two requests.
struct special_names {
  packed_name evade_all_damage{"EVADE_ALL_DAMAGE"};
  packed_name personal_space{"PERSONAL_SPACE_DISTANCE"};
  packed_name hail{"HAIL_GLIDER"};
  packed_name dismount{"DISMOUNT_GLIDER"};
};
const special_names& names() {
  static const special_names n;
  return n;
}

// The status names of the modes, packed once.
struct mode_names {
  packed_name idle{"IDLE"}, escape{"ESCAPE"}, hover{"HOVER"}, dog_fight{"DOG_FIGHT"};
  packed_name pickup{"PICKUP"}, hailing{"HAILING"}, dismounting{"DISMOUNTING"};
};
const mode_names& mode_name() {
  static const mode_names m;
  return m;
}

// The goals during which a hit may still be dodged, packed once.
bool dodges_during(const packed_name& type) {
  static const packed_name exploded("EXPLODED"), wounded("WOUNDED"), prone("PRONE");
  return type == exploded || type == wounded || type == prone;
}

const pooled_string& transit_marker_name() {
  static const pooled_string name("TRANSIT_GOAL");
  return name;
}

// The first hero slot only; null while there is no world system.
entity* the_hero() {
  return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->heroes[0] : nullptr;
}

}  // namespace

grelk_skirmish_goal::grelk_skirmish_goal(ai_component* owning_ai)
    : grelk_ai_goal(owning_ai), transit_radius_sq(FLT_MAX) {
  type_name = packed_name("GRELK_SKIRMISH");
  entity* e = get_entity();
  target_rel.self = partner_rel.self = hero_rel.self = e;
  // Attached for the life of the goal, not just while it is active, so hits also arrive while
  // another goal runs. can_evade() sorts those out.
  damage_callback.attach(e, on_damaged, this);
}

grelk_skirmish_goal::~grelk_skirmish_goal() = default;

ai_goal* grelk_skirmish_goal::clone(ai_component* new_owner) {
  auto* c = new grelk_skirmish_goal(new_owner);
  c->copy_settings(*this);
  return c;
}

void grelk_skirmish_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "evade_all_damage") {
    file.read_bool(evade_all_damage);
    return;
  }
  for (const skirmish_setting& st : settings) {
    if (key == st.key) {
      file.read_float(*st.at(*this));
      return;
    }
  }
  grelk_ai_goal::handle_chunk(file, key);
}

bool grelk_skirmish_goal::set_num(const packed_name& name, float value) {
  const special_names& n = names();
  if (name == n.evade_all_damage) {
    // Truncation decides the switch: 0.9 gives false, while 1 and -1 give true. The two requests
    // below follow the same rule.
    evade_all_damage = ftol_truncate(value) != 0;
  } else if (name == n.personal_space) {
    // Kept squared so that check_arena() can compare it with a squared distance: 3 is stored as 9,
    // and get_num() takes the root to answer 3 again.
    personal_space_sq = value * value;
  } else if (name == n.hail) {
    hail_requested = ftol_truncate(value) != 0;
  } else if (name == n.dismount) {
    dismount_requested = ftol_truncate(value) != 0;
  } else {
    for (size_t i = 0; i < setting_count; ++i) {
      if (setting_name(i) == name) {
        *settings[i].at(*this) = value;
        return true;
      }
    }
    return grelk_ai_goal::set_num(name, value);
  }
  return true;
}

bool grelk_skirmish_goal::get_num(const packed_name& name, float& out) {
  const special_names& n = names();
  if (name == n.evade_all_damage) {
    out = evade_all_damage ? 1.0f : 0.0f;
    return true;
  }
  if (name == n.personal_space) {
    out = std::sqrt(personal_space_sq);
    return true;
  }
  for (size_t i = 0; i < setting_count; ++i) {
    if (setting_name(i) == name) {
      out = *settings[i].at(*this);
      return true;
    }
  }
  return grelk_ai_goal::get_num(name, out);
}

// --- Helpers ----------------------------------------------------------------------------------------

bool grelk_skirmish_goal::glider_ai() const {
  // Tells the glider's own AI from the rider's: the glider's link carries the glider link name,
  // while a rider's link points to a vehicle, which rides() tests.
  return owner->vehicle_link != nullptr && owner->vehicle_link->name == glider_link_name();
}

bool grelk_skirmish_goal::rides() const {
  return owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr;
}

// The zero vector of a missing entity makes each dot product with it 0, which mode_score() treats
// as neither ahead nor behind.
vector3d grelk_skirmish_goal::transit_direction() {
  entity* e = get_entity();
  return e != nullptr ? loco_math::unit(transit_point - e->get_abs_position()) : vector3d(0.0f, 0.0f, 0.0f);
}

bool grelk_skirmish_goal::hero_swings(entity* hero) {
  ai_component* ai = ai_component::ai_of_entity(hero);
  if (ai == nullptr || ai->loco == nullptr || ai->loco->kind != locomotion::HERO) return false;
  const auto* hero_loco = dynamic_cast<const zelvan_locomotion*>(ai->loco);
  return hero_loco != nullptr && hero_loco->is_swinging();
}

// Runs the line query at most once a frame; later calls reuse the answer until think() clears
// probe_ran and sets a new segment. The entity's own collisions are off meanwhile, because the
// segment starts at its own position and could hit it.
bool grelk_skirmish_goal::probe_hits() {
  if (!probe_ran) {
    probe_ran = true;
    entity* e = get_entity();
    if (e == nullptr) return false;
    const collisions_off own(e);
    ahead_probe.check(probe_query_flags, false);
  }
  return ahead_probe.hit;
}

// A marker in the level wins over the path. The first path node is taken only when from_path is
// set, as on activation; think() passes false, so if the marker disappears the last point stays in
// use.
void grelk_skirmish_goal::find_transit_point(bool from_path) {
  entity* marker = world_dynamics_system::instance != nullptr
                       ? world_dynamics_system::instance->find_entity(transit_marker_name())
                       : nullptr;
  if (marker != nullptr) {
    transit_point = marker->get_abs_position();
  } else if (from_path && path != nullptr && !path->nodes.empty()) {
    transit_point = path->nodes.front()->position;
  }
}

// --- Priority and lifecycle ---------------------------------------------------------------------

float grelk_skirmish_goal::compute_priority(float) {
  const bool is_the_glider = glider_ai();
  // Requests that make no sense are dropped first: a hail by the glider or by someone already
  // riding, a dismount by the glider or by someone on foot. Left standing, they would hold the
  // priority below without end.
  if (hail_requested && (is_the_glider || rides())) hail_requested = false;
  if (dismount_requested && (is_the_glider || !rides())) dismount_requested = false;
  if (hail_requested || dismount_requested) return priority = skirmish_priority;
  entity* target = owner->get_target();
  if ((is_the_glider || rides()) && target != nullptr && target->is_alive()) return priority = skirmish_priority;
  const bool driverless = owner->vehicle_link == nullptr || owner->vehicle_link->driver == nullptr;
  // The message may be read only after has_radio_message() has confirmed that there is one.
  const bool asked = owner->receiver != nullptr && owner->has_radio_message() &&
                     owner->current_radio_message().type == pickup_request_type;
  // A glider without a driver stays in charge without a target while a pickup runs or a radio
  // message asks for one.
  if (is_the_glider && driverless && (mode_bit() == PICKUP_BIT || asked)) return priority = skirmish_priority;
  owner->clear_engaged();
  return priority = 0.0f;
}

void grelk_skirmish_goal::activate() {
  grelk_ai_goal::activate();
  // A mode held at a score above 3 survives the restart. Otherwise the whole word is cleared,
  // style included; think() sets the style again from skirmish_mode.
  if (mode_score_now <= 3) {
    mode_word = 0;
    mode_score_now = 0;
  }
  dog_fight_patience = behind_timer = hover_timer = 0.0f;
  dog_fight_timer = dog_fight_timeout;
  owner->set_engaged(false);
  entity* target = owner->get_target();
  target_rel.set_other(target);
  target_is_hero = target != nullptr && target->is_hero();
  status_text = mode_name().idle;
  entity* e = get_entity();
  entity* vehicle = rides() ? owner->vehicle_link->vehicle->owner : nullptr;
  // The glider is this entity itself or the vehicle it rides, and null on foot. think() looks for
  // the weapons again if he mounts later.
  entity* glider_entity = is_glider ? e : vehicle;
  find_thrown_weapons(is_glider ? nullptr : e);
  find_glider_weapons(glider_entity);
  // Must come before find_transit_point(), which reads the path's first node.
  path = owner->get_path();
  find_transit_point(true);
  evade_ready = true;
  hail_action = nullptr;
  if (path != nullptr) candidates.reserve(path->nodes.size());
  last_transit_point = transit_point;
  transit_radius_sq = FLT_MAX;
}

void grelk_skirmish_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  leave_handshake();
  const uint32_t bit = mode_bit();
  // An unfinished handshake with a score of 5 or less is forgotten here, so the next activation
  // does not resume it; a higher score keeps its mode.
  if ((bit == PICKUP_BIT || bit == HAILING_BIT || bit == DISMOUNTING_BIT) && mode_score_now <= 5) {
    mode_word &= ~MODE_BITS;
    mode_score_now = 0;
  }
  evade_ready = false;
  idle_goal::deactivate();
}

// --- The frame ------------------------------------------------------------------------------------

void grelk_skirmish_goal::check_arena() {
  entity* e = get_entity();
  const bool was = in_arena;
  if (e == nullptr) return;
  const vector3d p = e->get_abs_position();
  in_arena = p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y && p.z >= min_z && p.z <= max_z;
  // Being too close to the target also counts as outside: with a personal space of 3, stored as 9,
  // a target 2 away gives 4 and fails.
  if (in_arena && target_rel.other != nullptr) in_arena = target_rel.dist_sq() >= personal_space_sq;
  // Only the step from inside to outside drops the mode. With the score back at 0, the 4 that an
  // enabled escape earns outside can win at once. The lost style bit is set again later in the
  // same think.
  if (was && !in_arena) {
    mode_word = 0;
    mode_score_now = 0;
  }
}

void grelk_skirmish_goal::check_projectiles() {
  if (evading) return;
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d at = e->get_abs_position();
  entity* own_glider = glider.get();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = dynamic_cast<grenade*>(h.get());
    if (g == nullptr) continue;
    entity* thrower = g->get_owner();
    // The null test on the thrower matters: without it, a grenade with no owner would match a
    // missing glider and be ignored.
    if (thrower == e || (thrower != nullptr && thrower == own_glider)) continue;
    // The reach of its blast, from the item that threw it.
    const thrown_item* item = g->get_item();
    const float radius = item != nullptr ? item->radius : g->get_radius();
    const vector3d offset = at - g->get_abs_position();
    if (offset.length() > radius + projectile_margin) continue;
    physical_interface_base* body = g->physical.base();
    // The offset runs from the grenade to him, so a positive dot product means it is closing in:
    // velocity (1, 0, 0) with him at (5, 0, 0) gives 5. A grenade without a physical body counts
    // as a threat.
    if (body == nullptr || vector3d_dot(body->velocity, offset) > 0.0f) evade();
  }
}

// evade() uses up evade_ready, and think() gives it back when the dodge ends or no action is
// listed. While this goal is inactive, the type of the running goal decides.
bool grelk_skirmish_goal::can_evade() const {
  if (!evade_ready) return false;
  if (active) return true;
  const ai_goal* current = owner->current_goal;
  if (current == nullptr) return false;
  return dodges_during(current->type_name);
}

void grelk_skirmish_goal::evade() {
  entity* e = get_entity();
  if (e == nullptr) return;
  evading = true;
  evade_ready = false;
  const float way = zv_rand_unit() < 0.5f ? dodge_distance : -dodge_distance;
  // The point lies on his own x axis, so the dodge goes sideways whatever his heading, to either
  // side with even odds.
  const vector3d point = e->get_abs_position() + e->get_abs_po()->get_x_facing() * way;
  if (owner->loco != nullptr) owner->loco->jockey_speed = dodge_jockey_speed_set;
  dodge_jockey_speed = dodge_jockey_speed_set;
  owner->jockey_to_point(point);
  notice("EVADING DAMAGE!");
}

void grelk_skirmish_goal::on_damaged(signaller* owner_signaller, void* user) {
  auto* self = static_cast<grelk_skirmish_goal*>(user);
  auto* e = dynamic_cast<entity*>(owner_signaller);
  damage_interface* d = e != nullptr ? e->damage.get() : nullptr;
  if (self == nullptr || d == nullptr) return;
  // A copy of the hit as it arrived. The damage is cancelled by writing 0 to d->last_hit, while
  // the tests below keep reading the original kind and source.
  const damage_info hit = d->last_hit;
  if (!self->can_evade() || !e->is_alive()) {
    // A hit that lands during a dodge does no damage, even when no new dodge may start.
    if (self->evading) d->last_hit.damage = 0;
    return;
  }
  // Who threw it: the holder of a thrown item the hit came through, or a grenade's owner.
  entity* through = hit.carrier.get();
  entity* thrower = nullptr;
  if (through != nullptr && through->is_a_thrown_item()) {
    thrower = hit.source.get();
  } else if (auto* g = dynamic_cast<grenade*>(hit.source.get())) {
    thrower = g->get_owner();
  }
  entity* own_glider = self->glider.get();
  if (thrower != nullptr && (thrower == e || thrower == own_glider)) {
    // His own throw is forgiven only with the target more than 5 away: at 8 the damage becomes 0,
    // at 3 it stands. Either way the checks below still run.
    if (self->target_rel.other != nullptr && self->target_rel.dist(true) > 5.0f) {
      d->last_hit.damage = 0;
      notice("Evade my own damage!");
    } else {
      notice("It's hitting us both!");
    }
  }
  if (self->evade_all_damage) {
    d->last_hit.damage = 0;
    self->evade();
    return;
  }
  // A ram can knock the rider off, never the glider itself, and only where there is ground to land
  // on.
  if (hit.kind == ram_damage_kind && self->enable_falloff_glider > 0.0f && !self->is_glider) {
    line_query down;
    down.start = e->get_abs_position();
    down.end = down.start - vector3d(0.0f, falloff_probe_depth, 0.0f);
    bool hit_ground;
    {
      // The inner scope gives him his collisions back as soon as the query is done, before the
      // mesh lookup.
      const collisions_off own(e);
      hit_ground = down.check(falloff_query_flags, false);
    }
    polypath_mesh* mesh = locomotion::level_mesh();
    // Walkable: a cell of the mesh holds the ground hit (the lookup also answers the nearest cell).
    const vector3d above = down.hit_point + vector3d(0.0f, 0.1f, 0.0f);
    polypath_cell* cell = hit_ground && mesh != nullptr ? mesh->find_cell(above, e->get_primary_region(), nullptr) : nullptr;
    if (cell != nullptr && cell->contains_xz(above)) {
      // Only a request: compute_priority() and the handshake modes act on it later, outside this
      // callback.
      self->dismount_requested = true;
    }
  }
}

// Returns how much a mode is wanted now, 0 meaning not at all. With staying set, the question is
// whether a mode already running may go on, which relaxes the entry tests of strafe and escape and
// gives the dog fight some patience. A mode whose enable setting is below 0.01 is off.
int32_t grelk_skirmish_goal::mode_score(float dt, int32_t mode, bool staying) {
  const uint32_t st = style();
  entity* target = target_rel.other.get();
  switch (mode) {
    case STRAFE:
      if (enable_strafe < 0.01f || target == nullptr || st == STYLE_HAULASS || !in_arena) return 0;
      if (staying) return strafe_score;
      if (st == STYLE_SKIRMISH) {
        // A distant target in plain sight earns a 4. Nearer or hidden, strafing has to wait until
        // behind_timer has run out.
        if (target_rel.dist() > kinda_far && target_rel.line_of_sight(false, entity_relation::sight_blockers)) return 4;
        return behind_timer <= 0.0f ? strafe_score : 0;
      }
      // While travelling, strafing pays only if the target lies in the direction of the transit
      // point.
      if (st == STYLE_MOVE) return vector3d_dot(transit_direction(), target_rel.direction()) > 0.0f ? strafe_score : 0;
      return 0;
    case HOVER:
      if (st == STYLE_HAULASS || !in_arena) return 0;
      if (st != STYLE_SKIRMISH) {
        const vector3d to_target = target != nullptr ? target_rel.direction() : vector3d(0.0f, 0.0f, 0.0f);
        // A target on the way, or none at all since the zero vector gives 0, makes hovering a last
        // resort at 1. A target left behind gets the full hover score.
        if (vector3d_dot(transit_direction(), to_target) >= 0.0f) return 1;
      }
      return hover_score;
    case ESCAPE:
      if (enable_escape < 0.01f) return 0;
      // Comes before the other tests, because outside the arena strafe, hover and dog fight all
      // score 0 and escape has to take over.
      if (!in_arena) return 4;
      if (staying) return escape_score;
      if (target != nullptr && target_rel.dist() <= kinda_close) return escape_score;
      return st == STYLE_SKIRMISH ? 0 : 2;
    case DOG_FIGHT: {
      if (enable_dogfight < 0.01f || target == nullptr) return 0;
      const bool blocked = probe_hits();
      const bool skirmish = st == STYLE_SKIRMISH;
      // Skirmish style ignores the travel direction. In the other styles this holds when the
      // target is not in the direction of the transit point.
      const bool ahead = skirmish || !(vector3d_dot(transit_direction(), target_rel.direction()) > 0.0f);
      const float threshold = skirmish ? 0.5f : 0.3f;
      if (!in_arena || target_rel.dist() > kinda_far || blocked) return 0;
      // The hero must be the target and swinging, with the angle from him within 90 degrees and
      // the facing above the given limit.
      auto chasing = [&](float facing) {
        return target_is_hero && ahead && target_rel.facing_dot() > facing && hero_rel.other != nullptr &&
               std::fabs(hero_rel.angle_from_target()) < 0.5f * pi && hero_swings(hero_rel.other.get());
      };
      if (!staying) return chasing(0.5f) ? dog_fight_score : 0;
      // Outside skirmish style it is easier to stay than to enter: a facing of 0.4 fails the entry
      // limit of 0.5 but passes the 0.3 here.
      if (chasing(threshold)) return dog_fight_score;
      // Zero means that no patience is running, so losing the chase draws one. Drawn at 2.0 with
      // steps of 0.5, it goes to 1.5, 1.0 and 0.5, and the next call ends the dog fight. Regaining
      // the chase does not refill it.
      if (dog_fight_patience == 0.0f) {
        dog_fight_patience = drawn(skirmish ? skirmish_dog_fight_patience : transit_dog_fight_patience, patience_variance);
        return dog_fight_score;
      }
      if (dog_fight_patience > 0.5f) {
        count_down(dog_fight_patience, dt);
        return dog_fight_score;
      }
      dog_fight_patience = 0.0f;
      return 0;
    }
    case PICKUP:
    case HAILING:
    case DISMOUNTING: return handshake_score(dt, mode, staying);
    default: return 0;
  }
}

void grelk_skirmish_goal::choose_mode(float dt) {
  struct candidate {
    int32_t mode;
    uint32_t bit;
  };
  static const candidate order[] = {{PICKUP, PICKUP_BIT},       {HAILING, HAILING_BIT}, {DISMOUNTING, DISMOUNTING_BIT},
                                    {DOG_FIGHT, DOG_FIGHT_BIT}, {ESCAPE, ESCAPE_BIT},   {STRAFE, STRAFE_BIT},
                                    {HOVER, HOVER_BIT}};
  // Challengers must beat the running mode outright, so equal scores do not make him flip between
  // modes. Among equal challengers the earlier in the table wins: escape and strafe both at 4 give
  // escape.
  int32_t best = mode_score_now;
  for (const candidate& c : order) {
    const int32_t score = mode_score(dt, c.mode, false);
    if (score <= best) continue;
    best = score;
    // If the running mode itself scores higher, it raises the bar for the later ones but is not
    // entered again, and its stored score stays.
    if (c.bit != mode_bit()) {
      // Swaps the mode bits alone, so the style survives, and marks the mode as newly entered.
      mode_word = (mode_word & ~MODE_BITS) | c.bit | JUST_ENTERED;
      mode_score_now = score;
    }
  }
}

float grelk_skirmish_goal::think(float dt) {
  entity* e = get_entity();
  // 1-2. The target and the arena.
  entity* target = owner->get_target();
  // Has to precede check_arena(), which measures the distance to this target.
  target_rel.set_other(target);
  target_is_hero = target != nullptr && target->is_hero();
  check_arena();
  // 3. The style.
  const int32_t wanted = ftol_truncate(skirmish_mode);
  // The setting is a float cut to a whole number, so 1.7 selects skirmish. A value other than 0, 1
  // or 2 gives no bit and leaves the current style alone.
  const uint32_t style_bit = wanted == 1 ? STYLE_SKIRMISH : wanted == 0 ? STYLE_MOVE : wanted == 2 ? STYLE_HAULASS : 0u;
  if (style_bit != 0 && (mode_word & style_bit) == 0) mode_word = (mode_word & ~(STYLE_BITS | JUST_ENTERED)) | style_bit;
  // 4. Ready to dodge; the glider once the AI rides one.
  if (actions.empty()) evade_ready = true;
  // Covers a mount made after activation, when no glider was there to search.
  if (glider.get() == nullptr && rides()) find_glider_weapons(owner->vehicle_link->vehicle->owner);
  // 5-6. Thrown items coming in, and the end of a dodge.
  check_projectiles();
  // A dodge ends on arrival or when the jockeying stops for another reason; without the second
  // test an interrupted dodge would leave him evading, and unhurt by hits, for good.
  if (evading && ((owner->flags & ai_interface::DESTINATION_REACHED) != 0 || !owner->is_jockeying())) {
    evading = false;
    evade_ready = true;
    if (owner->loco != nullptr) owner->loco->jockey_speed = dodge_jockey_speed;
  }
  // 7. The path and the transit point.
  path = owner->get_path();
  find_transit_point(false);
  if (transit_point.x != last_transit_point.x || transit_point.y != last_transit_point.y ||
      transit_point.z != last_transit_point.z) {
    transit_radius_sq = FLT_MAX;
  }
  last_transit_point = transit_point;
  // 8-10. Fresh relations, timers, the hit taunt and the probe.
  target_rel.set_other(target);
  partner_rel.set_other(partner.get());
  // Kept apart from the target, because the dog fight also needs the hero's angle and the target
  // may be someone else.
  hero_rel.set_other(the_hero());
  count_down(sight_timer, dt);
  count_down(strafe_timer, dt);
  taunt(dt, &target_rel, NO_TAUNT);
  // The old answer is dropped and the segment laid along his current facing before choose_mode(),
  // whose dog fight score may ask for the probe.
  probe_ran = false;
  ahead_probe.clear_result();
  if (e != nullptr) {
    ahead_probe.start = e->get_abs_position();
    ahead_probe.end = ahead_probe.start + e->get_abs_po()->get_z_facing() * probe_length;
  }
  if (target != nullptr) target_rel.direction();
  // 11. Behind the hero.
  if (!target_is_hero) {
    // A timer held at 1 never runs out, so against other targets the skirmish strafe is left with
    // its distant case.
    behind_timer = 1.0f;
  } else if (std::fabs((hero_rel.other != nullptr ? hero_rel : target_rel).angle_from_target()) < 0.6f * pi) {
    // Drawn anew on every frame within 108 degrees, so the wait counts only unbroken time beyond
    // that angle.
    behind_timer = drawn(behind_zelvy_patience, patience_variance);
  } else {
    count_down(behind_timer, dt);
  }
  // 12-13. The mode and its step.
  choose_mode(dt);
  const uint32_t bit = mode_bit();
  // Values up to ESCAPE_DONE_BIT stand for no running mode: the status reads idle and no step is
  // run.
  if (bit <= ESCAPE_DONE_BIT) {
    status_text = mode_name().idle;
  } else {
    const mode_names& m = mode_name();
    switch (bit) {
      case ESCAPE_BIT: status_text = m.escape; break;
      case HOVER_BIT: status_text = m.hover; break;
      case DOG_FIGHT_BIT: status_text = m.dog_fight; break;
      case PICKUP_BIT: status_text = m.pickup; break;
      case HAILING_BIT: status_text = m.hailing; break;
      case DISMOUNTING_BIT: status_text = m.dismounting; break;
      default: break;  // STRAFE names its own kind
    }
    run_mode_step(dt, bit);
  }
  // 14.
  ++frame_count;
  return grelk_ai_goal::think(dt);
}

}  // namespace zv
