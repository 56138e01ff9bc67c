/*
 * Lets an AI notice cues and entities around it. The base scanner handles timing, range,
 * horizontal arc and the choice of the one cue it holds; the eye and the ear feed it candidates.
 * Each update ages the held cue, and when the period runs out it picks the sensing node, after
 * which cues from the level's list, and for the eye living enemies too, go through consider_cue.
 * The eye's own tests add a vertical arc and line-of-sight queries after the base's cheaper ones.
 * Settings arrive as keys, and those the eye does not know fall through to the base.
 */
#include "ai/senses/ai_scanner.h"

#include <cmath>

#include "ai/component/ai_blocks.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/component/collisions_off.h"
#include "ai/cues/cue_list.h"
#include "ai/locomotion/entity_relation.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "items/items_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float full_turn = 6.2831853f;
constexpr float degrees = 0.017453292f;
constexpr uint32_t query_terrain = 0x1;
constexpr uint32_t query_sight_blockers = 0x20;

float next_float(chunk_file& file) {
  float v = 0.0f;
  file.read_float(v);
  return v;
}

vector3d next_vector(chunk_file& file) {
  const float x = next_float(file), y = next_float(file), z = next_float(file);
  return vector3d(x, y, z);
}

conglomerate* as_conglomerate(entity* e) {
  return e != nullptr && e->is_a_conglomerate() ? static_cast<conglomerate*>(e) : nullptr;
}

// The share of an arc a target of visibility v leaves usable.
float arc_share(float v) { return 0.5f + 0.5f * std::fmin(v, 1.0f); }

}  // namespace

// --- ai_scanner ---------------------------------------------------------------------------------------

ai_scanner::ai_scanner(ai_component* owning_ai, float period, float near_range, float arc)
    : owner(owning_ai), min_dist(near_range), xz_arc(arc), update_freq(period) {
  // Starting at a random part of the period keeps scanners made together from all scanning in the
  // same frame.
  update_timer = zv_rand_unit() * period;
  held_cue = cue::made(0xB6, 0.0f, 0.0f, 25.0f, -1.0f);
  // node is the configured sensing point and current_node the one in use, so update can switch to
  // the owner's entity for a while without losing the setting.
  node = current_node = owner_entity();
}

entity* ai_scanner::owner_entity() const { return owner != nullptr ? owner->owner : nullptr; }

entity* ai_scanner::sensing_node() const {
  entity* n = current_node.get();
  return n != nullptr ? n : owner_entity();
}

// Reads keys up to "chunkend" or an empty token. facing_given_ lives only for this block: a facing
// key before "node" stops set_node from choosing a facing, and one after it overwrites that
// choice, so the explicit key wins in either order.
void ai_scanner::read_block(chunk_file& file) {
  facing_given_ = false;
  for (pooled_string token = next_ai_token(file); !token.empty() && token != "chunkend"; token = next_ai_token(file)) {
    token.to_lower();
    handle_key(file, token);
  }
  facing_given_ = false;
}

bool ai_scanner::handle_key(chunk_file& file, const pooled_string& key) {
  if (key == "min_dist") {
    min_dist = next_float(file);
  } else if (key == "max_dist") {
    max_dist = next_float(file);
  } else if (key == "inverse_facing") {
    inverse_facing = true;
    facing_given_ = true;
  } else if (key == "non_inverse_facing") {
    inverse_facing = false;
    facing_given_ = true;
  } else if (key == "xz_arc") {
    xz_arc = next_float(file);
  } else if (key == "xz_arc_deg") {
    xz_arc = next_float(file) * degrees;
  } else if (key == "update_freq") {
    update_freq = next_float(file);
  } else if (key == "node") {
    set_node(next_ai_token(file));
  } else {
    return false;
  }
  return true;
}

// A name that matches no member falls back to the owner's entity; an owner that is not a
// conglomerate keeps the node it had. Without an explicit facing, the owner's entity faces
// normally, a node with a bone index of 0 or more is inverted, and other nodes leave the facing
// alone.
void ai_scanner::set_node(const pooled_string& name) {
  entity* self = owner_entity();
  if (conglomerate* c = as_conglomerate(self)) {
    entity* member = c->get_member(name);
    node = member != nullptr ? member : self;
  }
  current_node = node;
  if (facing_given_) return;
  entity* n = node.get();
  if (n == self) {
    inverse_facing = false;
  } else if (n != nullptr && n->bone_index >= 0) {
    inverse_facing = true;
  }
}

// Returns true only on frames when a scan is due. new_cue is cleared on each call, so it reports a
// cue taken in the current update and must be read before the next.
bool ai_scanner::update(float dt) {
  new_cue = false;
  if (!held_cue.is_dead()) held_cue.advance(dt);
  // A negative period turns scanning off, but the held cue has already aged above.
  if (update_freq < 0.0f) return false;
  update_timer -= dt;
  if (update_timer > 0.0f) return false;
  rearm_period(update_timer, update_freq);
  // Each due scan starts again from the configured node, so a fallback lasts only until the next
  // one.
  current_node = node;
  entity* self = owner_entity();
  entity* n = node.get();
  bool fall_back = n == nullptr;
  if (!fall_back && n != self) {
    level_terrain* terrain = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
    // A node apart from the owner's entity serves only while its position lies in a terrain
    // region; otherwise the owner's entity does the sensing.
    fall_back = terrain == nullptr || terrain->find_region_entry(n->get_abs_position()) == nullptr;
  }
  if (!fall_back && owner != nullptr && !owner->is_animating()) fall_back = true;
  if (fall_back) current_node = self;
  return true;
}

bool ai_scanner::consider_cue(const cue& offered) {
  // The strength tests come before can_sense_point because for an eye that call may run world
  // queries.
  if (!held_cue.is_dead() && offered.strength < held_cue.strength) return false;
  if (offered.strength < min_strength) return false;
  if (!can_sense_point(offered.position, offered.reach, offered.source.get())) return false;
  if (!held_cue.is_dead() && offered.strength == held_cue.strength) {
    entity* self = owner_entity();
    const vector3d at = self != nullptr ? self->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
    // Equal strength goes to the nearer cue: with the held one 5 away and the offered one 4 away,
    // 25 < 16 fails and the offer is taken. At equal distance the newer cue also wins.
    if ((held_cue.position - at).length2() < (offered.position - at).length2()) return false;
  }
  held_cue = offered;
  // Only the held copy is given a positive decay; the offered cue stays as it was.
  if (held_cue.decay <= 0.0f) held_cue.decay = 25.0f;
  new_cue = true;
  return true;
}

// A factor of 1 means no concealment. It applies to ears, radar and entities without an AI, and
// also to the owner's current target, so a target already chosen does not drop out of sight
// through low visibility.
float ai_scanner::visibility_of(entity* e) const {
  if (!is_eye() || is_radar() || e == nullptr || e->ai == nullptr) return 1.0f;
  if (owner != nullptr && owner->get_target() == e) return 1.0f;
  const auto* other = dynamic_cast<const ai_component*>(e->ai.base());
  return other != nullptr ? other->visibility_factor * other->base_visibility : 1.0f;
}

// Low visibility shortens the far range and narrows the arc. With v 0.5, reach 0, max_dist 40 and
// a 120 degree arc, the far range is 20 and the arc share 0.75, leaving 90 degrees, or 45 to
// either side. Distances are compared squared, which saves a root.
bool ai_scanner::in_range_and_arc(const vector3d& point, float reach, entity* e) const {
  const float v = visibility_of(e);
  entity* n = sensing_node();
  if (n == nullptr) return false;
  const vector3d d = point - n->get_abs_position();
  const float s = d.length2();
  const float near_range = reach + min_dist;
  // Inside the near range neither arc nor visibility counts, so something close behind is still
  // sensed.
  if (s < near_range * near_range) return true;
  const float far_range = (reach + max_dist) * v;
  if (s > far_range * far_range) return false;
  const float a = signed_xz_angle(n, d);
  return std::fabs(a) <= arc_share(v) * xz_arc * 0.5f;
}

bool ai_scanner::can_sense_point(const vector3d& point, float reach, entity* e) {
  return in_range_and_arc(point, reach, e);
}

bool ai_scanner::can_sense_entity(entity* e, float reach) {
  if (e == nullptr || !e->is_visible()) return false;
  return can_sense_point(e->get_abs_position(), reach, e);
}

void ai_scanner::copy_settings(const ai_scanner& from) {
  min_dist = from.min_dist;
  max_dist = from.max_dist;
  xz_arc = from.xz_arc;
  inverse_facing = from.inverse_facing;
  update_freq = from.update_freq;
  min_strength = from.min_strength;
  entity* their_owner = from.owner_entity();
  entity* their_node = from.node.get();
  entity* self = owner_entity();
  // A node belongs to one particular entity, so between two conglomerates it is carried over by
  // member name; if the name finds nothing here, the present node stays. When either owner is not
  // a conglomerate, the same node entity is shared.
  if (their_node != their_owner) {
    conglomerate* mine = as_conglomerate(self);
    conglomerate* theirs = as_conglomerate(their_owner);
    if (mine != nullptr && theirs != nullptr) {
      const pooled_string name = theirs->get_member_name(their_node);
      if (entity* member = name.empty() ? nullptr : mine->get_member(name)) node = member;
    } else {
      node = their_node;
    }
  }
  current_node = node;
}

// --- eye_scanner --------------------------------------------------------------------------------------

eye_scanner::eye_scanner(ai_component* owning_ai) : ai_scanner(owning_ai, 0.25f, 1.5f, 2.0943952f) {}

eye_scanner::~eye_scanner() {
  entity* made = scanner.get();
  if (created_scanner && made != nullptr) {
    // An entity without a maker record is removed through the dynamics system; one with a record
    // is released to the maker, unless its flag shows that this has already happened.
    if (made->maker_record == nullptr) {
      if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->remove_entity(made);
    } else if ((made->flag_word2 & F2_RELEASED) == 0 && entity_maker::instance != nullptr) {
      entity_maker::instance->release_entity(made);
    }
  }
  scanner.reset();
  scanner_only = false;
  created_scanner = false;
}

// One cue object serves all eyes. Source and position must be filled in just before it is offered,
// since they still hold the previous sighting.
cue& eye_scanner::sighting_cue() {
  static cue made = cue::made(0x16, 1.0f, 100.0f, 0.0f, 0.5f);
  return made;
}

bool eye_scanner::handle_key(chunk_file& file, const pooled_string& key) {
  if (key == "y_arc") {
    y_arc = next_float(file);
  } else if (key == "y_arc_deg") {
    y_arc = next_float(file) * degrees;
  } else if (key == "radar") {
    radar = true;
  } else if (key == "non_radar") {
    radar = false;
  } else if (key == "scanner_node") {
    pooled_string name = next_ai_token(file);
    name.to_upper();
    if (conglomerate* c = as_conglomerate(owner_entity())) {
      entity* member = c->get_member(name);
      // A member of another flavor is ignored and the earlier scanner kept, whereas "auto_scanner"
      // clears it when it finds none.
      if (member != nullptr && member->flavor == entity_flavor::SCANNER) scanner = member;
    }
  } else if (key == "auto_scanner") {
    conglomerate* c = as_conglomerate(owner_entity());
    scanner = c != nullptr ? c->find_member_by_flavor(entity_flavor::SCANNER) : nullptr;
  } else if (key == "scanner_only") {
    scanner_only = true;
  } else if (key == "scanner_lookat") {
    vector3d v = next_vector(file);
    // Scales the direction to length 1, so (3, 0, 4) becomes (0.6, 0, 0.8). A vector near zero is
    // kept as read, as dividing by its length would blow up.
    if (v.length2() > 1e-10f) v = v * (1.0f / v.length());
    scanner_lookat = v;
  } else if (key == "scanner_offset") {
    scanner_offset = next_vector(file);
  } else if (key == "create_scanner") {
    create_scanner();
  } else {
    return ai_scanner::handle_key(file, key);
  }
  return true;
}

// Runs as soon as its key is read, so a scanner_offset later in the block comes too late for this
// placement. The position is set before the sector is computed and the entity added to the world.
void eye_scanner::create_scanner() {
  entity* self = owner_entity();
  const auto make = get_items_services().make_scanner;
  entity* made = make != nullptr && owner != nullptr ? make(owner) : nullptr;
  if (made != nullptr) {
    if (self != nullptr) made->set_rel_position(self->get_abs_position() + scanner_offset);
    if (level_world* w = level_world::instance) made->compute_sector(w->get_terrain(), false);
    if (world_dynamics_system* w = world_dynamics_system::instance) w->add_entity(made);
    scanner = made;
  }
  created_scanner = true;
}

bool eye_scanner::update(float dt) {
  // An eye that works through a scanner gathers no cues here; it answers only through
  // can_sense_entity.
  if (!ai_scanner::update(dt) || works_through_scanner()) return new_cue;
  if (world_cue_list* list = level_cue_list()) {
    for (size_t i = 0; i < list->cues.size(); ++i) {
      const cue& c = list->cues[i];
      if (!c.is_dead() && (c.flags & cue::VISIBLE) != 0) consider_cue(c);
    }
  }
  if (ai_component::ai_list == nullptr || owner == nullptr) return new_cue;
  cue& sighting = sighting_cue();
  const ai_enemy_test is_enemy(owner->team, owner->enemy_teams);
  for (size_t i = 0;; ++i) {
    // The list, its data and its size are read again after each candidate, so nothing stale is
    // kept across the calls made for the previous one.
    const node_vector<ai_component*>* list = ai_component::ai_list;
    if (list == nullptr) break;
    ai_component* const* ais = list->data();
    const size_t n = list->size();
    // Cheapest first: a friend or a sleeping AI costs only its own words; its entity is never
    // touched.
    while (i < n && !(is_enemy(ais[i]->team) && (ais[i]->flags & ai_interface::ACTIVE) != 0 && ais[i] != owner)) ++i;
    if (i >= n) break;
    entity* e = ais[i]->owner;
    if (e == nullptr || !e->is_visible() || !e->is_alive()) continue;
    // All sightings in a pass have the same strength, so the tie rule in consider_cue settles on
    // the nearest enemy that can be sensed.
    sighting.source = e;
    sighting.position = e->get_abs_position();
    consider_cue(sighting);
  }
  return new_cue;
}

// Here e only supplies the visibility, while looking_for is the entity that may itself stop the
// sight line and still count as seen.
bool eye_scanner::vertical_and_sight(const vector3d& point, float reach, entity* e, entity* looking_for) {
  entity* n = sensing_node();
  if (n == nullptr) return false;
  const float v = visibility_of(e);
  const vector3d from = n->get_abs_position();
  const vector3d d = point - from;
  const float r = reach + min_dist;
  // Within the near range the vertical angle counts as 0, matching the base test, which ignores
  // the horizontal arc there.
  const float y = d.length2() >= r * r ? signed_y_angle(n, d) : 0.0f;
  if (std::fabs(y) > arc_share(v) * y_arc * 0.5f) return false;
  // Radar needs no clear line, so it skips both world queries.
  if (radar) return true;
  level_region_entry* region = n->get_primary_region();
  entity* self = owner_entity();
  if (region == nullptr && self != nullptr) region = self->get_primary_region();
  level_world* w = level_world::instance;
  if (region == nullptr || w == nullptr) return false;
  vector3d hit, normal;
  ++sight_queries;
  if (w->world_segment_query(from, point, region, query_terrain, hit, normal, nullptr, nullptr)) return false;
  entity* blocker = nullptr;
  ++sight_queries;
  bool blocked;
  {
    // The braces end this object's life right after the query, so the owner is out of the way for
    // this one call only.
    const collisions_off off(self);
    blocked = w->world_segment_query(from, point, region, query_sight_blockers, hit, normal, nullptr, &blocker);
  }
  if (!blocked) return true;
  if (blocker == nullptr) return false;
  if (looking_for != nullptr) return blocker == looking_for;
  const vector3d at = blocker->get_abs_position();
  // Without a wanted entity, a blocker standing exactly at the point counts as the thing seen.
  // Exact comparison works for sightings because update copied the point from that entity's own
  // position.
  return at.x == point.x && at.y == point.y && at.z == point.z;
}

bool eye_scanner::can_sense_point(const vector3d& point, float reach, entity* e) {
  if (!ai_scanner::can_sense_point(point, reach, e)) return false;
  if (works_through_scanner()) return false;
  return vertical_and_sight(point, reach, e, nullptr);
}

bool eye_scanner::can_sense_entity(entity* e, float reach) {
  if (e == nullptr || !e->is_visible()) return false;
  const vector3d at = e->get_abs_position();
  // The base version is named explicitly: the eye's own would reject everything when working
  // through a scanner and would run the sight queries too early.
  if (!ai_scanner::can_sense_point(at, reach, e)) return false;
  if (works_through_scanner()) {
    const auto detected = get_items_services().scanner_detected;
    return detected != nullptr && detected(scanner.get()) == e;
  }
  return vertical_and_sight(at, reach, e, e);
}

// The scanner entity and its settings are not copied, and a source that is not an eye hands over
// the base settings alone.
void eye_scanner::copy_settings(const ai_scanner& from) {
  ai_scanner::copy_settings(from);
  if (const auto* eye = dynamic_cast<const eye_scanner*>(&from)) {
    y_arc = eye->y_arc;
    radar = eye->radar;
  }
}

// --- ear_scanner --------------------------------------------------------------------------------------

ear_scanner::ear_scanner(ai_component* owning_ai) : ai_scanner(owning_ai, 0.2f, 0.0f, full_turn) {}

// Hearing asks only about distance while the constructor's full-turn arc stands: visibility is 1
// for an ear, half the arc covers every direction, and walls are not queried.
bool ear_scanner::update(float dt) {
  if (!ai_scanner::update(dt)) return new_cue;
  if (world_cue_list* list = level_cue_list()) {
    for (size_t i = 0; i < list->cues.size(); ++i) {
      const cue& c = list->cues[i];
      if (!c.is_dead() && (c.flags & cue::AUDIBLE) != 0) consider_cue(c);
    }
  }
  return new_cue;
}

}  // namespace zv
