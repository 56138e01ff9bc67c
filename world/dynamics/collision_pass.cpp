// The world's collision pass, once per frame after the collected entities moved: character capsules
// pushed out of one another and out of other entities' geometry (two passes: static partners
// through each region's x-sorted index, then the region's collision lists read through the partner
// grid), each moved entity swept against the level, and last the frame's horizontal velocities
// stopped.
#include "world/dynamics/collision_pass.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_interface.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/physics/body_contacts.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/platform_api.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/entity_grid.h"
#include "world/collision/line_query.h"
#include "world/collision/pair_contacts.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/level_space.h"

namespace zv {

namespace {

using pi = physical_interface;

constexpr size_t quit_look_movers = 32;  // movers between two looks for a quit (a power of 2)
constexpr int hero_budget = 20;
constexpr int mover_budget = 5;
constexpr float least_mover_speed = 0.0001f;
constexpr float least_sweep_move2 = 0.0001f;
constexpr float upright_axis = 0.8f;       // |cos| at or above: no axis query
constexpr float standing_floor = 0.7f;     // the floor update's steepest floor

bool no_collision_handling(const entity* e) { return (e->flag_word2 & F2_IN_SCENE_ANIM) != 0; }

int kind_of(const entity* e) {
  const colgeom* g = e->get_colgeom();
  return g != nullptr ? g->get_type() : 0;
}
bool is_capsule(const entity* e) { return kind_of(e) == colgeom::CAPSULE; }

capsule_colgeom* capsule_of(entity* e) {
  return is_capsule(e) ? static_cast<capsule_colgeom*>(e->get_colgeom()) : nullptr;
}

float speed_of(entity* e) {
  vector3d v;
  e->get_velocity(v);
  return v.length();
}

bool ai_disabled(const entity* e) { return e->ai != nullptr && e->ai->get_disable_count() > 0; }

bool lists_as_exception(entity* e, const entity* other) {
  if (e->ext == nullptr) return false;
  const auto& list = e->ext->collision_exceptions;
  return std::find(list.begin(), list.end(), other) != list.end();
}
bool excepted(entity* a, entity* b) { return lists_as_exception(a, b) || lists_as_exception(b, a); }

bool stationary_or_pinned(entity* e) {
  const pi* body = e->physical.get();
  return e->is_stationary() || (body != nullptr && (body->flags & pi::IMMOVABLE) != 0);
}

// A body on the floor is never moved down: along its own up axis (0x200), else in world y.
vector3d no_sinking(entity* e, vector3d d) {
  const pi* body = e->physical.get();
  if (body == nullptr || !body->on_floor) return d;
  if ((body->flags & pi::SURFACE_FLOOR) != 0) {
    vector3d u = e->get_abs_po()->get_y_facing();
    u.normalize();
    const float into = vector3d_dot(d, u);
    if (into < 0.0f) d -= u * into;
  } else if (d.y < 0.0f) {
    d.y = 0.0f;
  }
  return d;
}

entity* parent_of(entity* e) { return e->link != nullptr ? e->link->parent : nullptr; }

void set_position_keeping_orientation(entity* e, const vector3d& position) {
  po moved = *e->get_abs_po();
  moved.set_position(position);
  if (entity* parent = parent_of(e)) {
    po relative;
    moved.multiply(parent->get_abs_po()->inverse(), relative);
    e->set_rel_po(relative);
  } else {
    e->set_rel_po(moved);
  }
}

vector3d lengthened(const vector3d& d, float by) {
  if (!(d.length2() > 1e-6f) || !(by > 0.0f)) return d;
  vector3d unit = d;
  unit.normalize();
  return d + unit * by;
}

// How far the motion line from the origin is lengthened: the core radius, but never further than
// the capsule reaches beyond the origin along the motion. A body whose origin is its lowest point
// reaches nothing below it; lengthened by its radius, its fall would be stopped that far above the
// floor, where the floor update never lands it. A body whose origin lies on its capsule's axis
// reaches at least its radius every way, so it keeps the whole radius.
float motion_reach(entity* e, const capsule_colgeom& c, const vector3d& d) {
  const float o = c.world_radius;
  if (!(d.length2() > 1e-6f) || !(o > 0.0f)) return o;
  vector3d u = d;
  u.normalize();
  const po& placement = *e->get_abs_po();
  const float beyond = std::max(vector3d_dot(placement.xform_vector(c.base_point), u),
                                vector3d_dot(placement.xform_vector(c.end_point), u)) + o;
  return std::clamp(beyond, 0.0f, o);
}

}  // namespace

// ---- the second pass's partner search ----

namespace collision_pass_testing {

namespace {
partner_search current_search = partner_search::grid;
}  // namespace

void set_partner_search(partner_search search) { current_search = search; }
partner_search get_partner_search() { return current_search; }

}  // namespace collision_pass_testing

namespace {

// Static entities are the first pass's, unless the instance file placed them.
bool left_to_static_pass(const entity* e) {
  return e->ext != nullptr && e->ext->collision_box.has_value() && (e->flag_word2 & F2_FROM_INSTANCE_FILE) == 0;
}

// The movers of the running pass. Each carries the stamp the pass took; a query run inside a
// response moves the stamp counter on and stamps what it walks, movers among them, so once the
// counter has moved a mover is also looked up among those the pass listed.
class pass_movers {
public:
  void begin(int stamp) {
    stamp_ = stamp;
    listed_.clear();
    filed_ = 0;
    table_.reset(16);
  }
  void add(entity* m) {
    m->pass_stamp = stamp_;
    listed_.push_back(m);
  }
  bool holds(const entity* e) {
    if (e->pass_stamp == stamp_) return true;
    if (entity::pass_counter == stamp_) return false;
    for (; filed_ < listed_.size(); ++filed_) table_.get(reinterpret_cast<uintptr_t>(listed_[filed_]), 0);
    return table_.find(reinterpret_cast<uintptr_t>(e)) != nullptr;
  }

private:
  int stamp_ = 0;
  node_vector<const entity*> listed_;
  size_t filed_ = 0;  // listed_ before it are in table_
  key_table table_;
};

pass_movers& movers() {
  static pass_movers m;
  return m;
}

// The filters a partner meets before it takes the mover iteration's pair stamp; false when it is
// skipped unmarked. What they read (the stamps and counters above all) changes only when a
// contact response runs.
bool takes_pair_stamp(const entity* m, entity* e) {
  if (e == nullptr || e == m) return false;
  if (left_to_static_pass(e) || e->query_stamp == entity::pair_counter || movers().holds(e) ||
      !e->has_entity_collision()) {
    return false;
  }
  e->query_stamp = entity::pair_counter;
  return true;
}

// One region's list as one mover iteration read it. Entries the grid did not yield take their
// pair stamp only when a later region of the same iteration might meet them after a response
// moved something: in list order up to each response, the rest when the region is done.
struct region_scan {
  std::span<entity* const> list;
  node_vector<uint32_t> yielded;  // the grid's entries, ascending
  size_t stamped = 0;             // entries before it are stamped as a walk of the whole list leaves them
  size_t next_yielded = 0;        // the first of yielded at or after stamped
  bool whole = false;             // walked whole: nothing left to stamp

  void stamp_up_to(const entity* m, size_t end) {
    if (whole) return;
    for (size_t i = stamped; i < end; ++i) {
      while (next_yielded < yielded.size() && yielded[next_yielded] < i) ++next_yielded;
      if (next_yielded < yielded.size() && yielded[next_yielded] == i) continue;  // met in its turn
      takes_pair_stamp(m, list[i]);
    }
    stamped = std::max(stamped, end);
  }
};

// An entry's reach in the partner search: its own radius (the mover's is added by the sphere test).
float partner_reach(entity* e) { return e->get_radius(); }

class partner_search_state {
public:
  void begin_pass() {
    active = true;
    family_moved = false;
    grids.clear();
  }
  void end_pass() {
    active = false;
    grids.clear();
  }

  void begin_iteration(const entity* mover) {
    m = mover;
    scans_used = 0;
    stamping = false;
  }

  // The grid of r's collision list, filed at the positions of the moment the first time a mover
  // reaches it in the pass (again when the list changed since).
  const entity_grid& grid_for(level_region* r) {
    return grids.grid_for(reinterpret_cast<uintptr_t>(r), r->get_collision_entities());
  }

  region_scan& begin_scan(std::span<entity* const> list) {
    if (scans_used == scans.size()) scans.emplace_back();
    region_scan& s = scans[scans_used++];
    s.list = list;
    s.yielded.clear();
    s.stamped = s.next_yielded = 0;
    s.whole = false;
    return s;
  }

  // A response is about to move bodies (and its queries to move the stamps): when a later region
  // follows in this iteration, everything the whole walk would have stamped so far is stamped now.
  void before_response() {
    if (!active || scans_used == 0 || !later_regions) return;
    stamping = true;
    for (size_t i = 0; i + 1 < scans_used; ++i) scans[i].stamp_up_to(m, scans[i].list.size());
    scans[scans_used - 1].stamp_up_to(m, current_entry);
  }
  // The end of a region's scan: with responses in this iteration and a later region to come, the
  // entries after the last one met take their stamps.
  void end_scan(region_scan& s) {
    if (stamping && later_regions) s.stamp_up_to(m, s.list.size());
  }

  // e and every entity below it were moved: filed again in each grid of the pass. An entity below
  // it may be a later entry of the list being read, which the grid's yield did not foresee.
  void moved(entity* e) {
    if (active && grids.moved(e)) family_moved = true;
  }

  bool active = false;
  bool later_regions = false;  // the current region is not the mover's last of the iteration
  size_t current_entry = 0;    // the list index of the partner under test
  bool family_moved = false;   // a response moved an entity below one of its pair

private:
  entity_grid_set grids{&left_to_static_pass, &partner_reach};
  node_vector<region_scan> scans;
  size_t scans_used = 0;
  const entity* m = nullptr;
  bool stamping = false;
};

partner_search_state& partner_search() {
  static partner_search_state state;
  return state;
}

bool grid_search() {
  return collision_pass_testing::get_partner_search() == collision_pass_testing::partner_search::grid;
}

}  // namespace

void world_dynamics_system::resolve_collisions(float dt) {
  if (auto stand_in = get_world_part_hooks().resolve_collisions) return stand_in(*this, dt);
  for (size_t i = 0; i < active_this_frame.size(); ++i) {
    entity* e = active_this_frame[i];
    if (e == nullptr || !is_capsule(e) || no_collision_handling(e)) continue;
    e->update_colgeom_po(nullptr);
    pi* body = e->physical.get();
    if (body != nullptr && (body->flags & pi::ENABLED) != 0 && (body->flags & pi::SUSPENDED) == 0) {
      body->update_floor(false);
    }
  }
  resolve_entity_contacts(dt);
  sweep_against_world();
  for (size_t i = 0; i < active_this_frame.size(); ++i) {
    entity* e = active_this_frame[i];
    if (e == nullptr || no_collision_handling(e)) continue;
    pi* body = e->physical.get();
    if (body == nullptr || (body->flags & pi::LAUNCHED) != 0) continue;
    body->velocity.x = 0.0f;
    body->velocity.z = 0.0f;
  }
}

void world_dynamics_system::resolve_entity_contacts(float dt) {
  partner_search_state& search = partner_search();
  // Also when a fatal report leaves the pass: its grids hold entities that may not outlive it.
  struct pass_end {
    partner_search_state& search;
    ~pass_end() { search.end_pass(); }
  } ending{search};
  bool quitting = false;
  for (int pass = 0; pass < 2 && !quitting; ++pass) {
    movers().begin(++entity::pass_counter);
    if (pass == 1 && grid_search()) search.begin_pass();
    for (size_t i = 0; i < collision_candidates.size(); ++i) {
      // A crowded pass can outlast many frame periods: a quit waiting for the main loop ends it.
      if ((i & (quit_look_movers - 1)) == 0 && platform_quit_pending()) {
        quitting = true;
        break;
      }
      entity* m = collision_candidates[i];
      if (m == nullptr || !m->are_collisions_enabled() || !is_capsule(m) || no_collision_handling(m)) continue;
      if (ai_disabled(m) && !m->is_visible()) continue;
      const float speed = speed_of(m);
      // A character standing still, or unseen, is only ever a partner.
      if (m->ai != nullptr && !is_hero(m) && (speed < least_mover_speed || !m->is_visible())) continue;
      sweep_radius = m->get_radius() + speed * last_dt;
      movers().add(m);
      collision_entity = m;
      collision_other = nullptr;
      int budget = is_hero(m) ? hero_budget : mover_budget;
      bool hit = false;
      do {
        ++entity::pair_counter;
        hit = false;
        search.begin_iteration(m);
        // A copy: a response may refile the mover.
        const node_vector<level_region_entry*> regions(m->regions.begin(), m->regions.end());
        for (size_t k = 0; k < regions.size(); ++k) {
          if (hit) break;
          level_region_entry* r = regions[k];
          collision_region = r != nullptr ? r->get_region() : nullptr;
          if (collision_region == nullptr) continue;
          if (pass == 0) {
            if (m->collides_with_objects()) hit = test_static_contacts(dt);
          } else {
            search.later_regions = k + 1 < regions.size();
            hit = test_region_contacts(dt);
          }
        }
        --budget;
      } while (hit && budget >= 0);
      if (hit) put_back(m);
    }
    search.end_pass();
  }
  collision_entity = collision_other = nullptr;
  collision_region = nullptr;
}

void world_dynamics_system::put_back(entity* m) {
  const vector3d p = m->get_abs_position();
  vector3d l = m->get_last_position();
  l = p + no_sinking(m, l - p);
  set_position_keeping_orientation(m, l);
  partner_search().moved(m);
  pi* body = m->physical.get();
  if (body == nullptr) return;
  body->velocity.x = 0.0f;
  body->velocity.z = 0.0f;
  body->flags |= pi::TOUCHED;
  vector3d n = l - p;
  n.normalize();
  if (!(n.length2() > 0.1f)) {
    n = -m->get_abs_po()->get_z_facing();
    if (collision_other != nullptr) {
      vector3d away = m->get_abs_position() - collision_other->get_abs_position();
      away.normalize();
      if (away.length2() > 0.1f) n = away;
    }
  }
  body->set_contact_normal(n);
  body->flags |= pi::COLLIDED;
}

bool world_dynamics_system::test_static_contacts(float dt) {
  entity* m = collision_entity;
  level_region* r = collision_region;
  const vector3d p = m->get_abs_position();
  const float radius = sweep_radius;
  const int first = r->first_static_index(p.x - radius);
  if (first < 0) return false;
  const int last = r->last_static_index(p.x + radius);
  if (last < first) return false;
  const std::span<entity* const> statics = r->get_static_entities();
  bool result = false;
  for (int i = first; i <= last && i < static_cast<int>(statics.size()); ++i) {
    entity* e = statics[static_cast<size_t>(i)];
    if (e == nullptr || e->query_stamp == entity::pair_counter || movers().holds(e) || !e->are_collisions_enabled()) {
      continue;
    }
    e->query_stamp = entity::pair_counter;
    if (e->ext == nullptr || !e->ext->collision_box.has_value()) continue;
    const entity_box& box = *e->ext->collision_box;
    if (!(p.x + radius > box.min.x && p.y + radius > box.min.y && p.z + radius > box.min.z &&
          p.x - radius < box.max.x && p.y - radius < box.max.y && p.z - radius < box.max.z)) {
      continue;
    }
    const bool eligible = kind_of(e) == kind_of(m) || (is_capsule(m) && !is_capsule(e) && m->collides_with_objects()) ||
                          (is_capsule(e) && !is_capsule(m) && e->collides_with_objects());
    if (!eligible || excepted(m, e)) continue;
    if (respond_to_contact(m, e, dt)) {
      collision_other = e;
      result = true;
    }
  }
  return result;
}

namespace {

// One entry of the current region's collision list as the mover's partner, after its pair stamp:
// the sphere test, the filters and the response. True when it counts as a hit of the mover's.
bool meet_partner(world_dynamics_system& world, entity* m, const vector3d& p, entity* e, float dt) {
  const float reach = e->get_radius() + world.sweep_radius;
  if (!((p - e->get_abs_position()).length() < reach)) return false;
  if (!e->are_collisions_enabled() || e->get_colgeom() == nullptr) return false;
  if (is_capsule(e) && !e->is_visible()) return false;
  if (ai_disabled(m) && !m->is_visible()) return false;
  const bool mc = is_capsule(m), ec = is_capsule(e);
  bool eligible;
  if (mc && ec) {
    eligible = m->collides_with_characters() && e->collides_with_characters();
  } else if (kind_of(m) == kind_of(e)) {
    eligible = true;
  } else {
    eligible = (mc && m->collides_with_objects()) || (ec && e->collides_with_objects()) ||
               (mc && m->collides_with_objects_alt() && e->has_last_po());
  }
  if (!eligible || excepted(m, e)) return false;
  // A response against anything but a capsule moves bodies but is no hit of the mover's.
  if (world.respond_to_contact(m, e, dt) && ec) {
    world.collision_other = e;
    return true;
  }
  return false;
}

}  // namespace

bool world_dynamics_system::test_region_contacts(float dt) {
  entity* m = collision_entity;
  const vector3d p = m->get_abs_position();
  partner_search_state& search = partner_search();
  const std::span<entity* const> partners = collision_region->get_collision_entities();
  bool result = false;
  // Meets the list's entries from `first` on, as the walk over the whole list does.
  auto meet_from = [&](size_t first) {
    for (size_t i = first; i < partners.size(); ++i) {
      search.current_entry = i;
      if (takes_pair_stamp(m, partners[i]) && meet_partner(*this, m, p, partners[i], dt)) result = true;
    }
    return result;
  };
  if (!search.active) return meet_from(0);
  const entity_grid& grid = search.grid_for(collision_region);
  region_scan& scan = search.begin_scan(partners);
  if (!grid.gather(p, sweep_radius, scan.yielded)) {
    scan.whole = true;
    return meet_from(0);
  }
  // Only the grid's entries: the others would fail the sphere test.
  search.family_moved = false;
  for (uint32_t i : scan.yielded) {
    search.current_entry = i;
    if (takes_pair_stamp(m, partners[i]) && meet_partner(*this, m, p, partners[i], dt)) result = true;
    if (!search.family_moved) continue;
    // A response carried entities along with its pair: the rest of the list is walked whole.
    search.family_moved = false;
    scan.whole = true;
    return meet_from(size_t{i} + 1);
  }
  search.end_scan(scan);
  return result;
}

bool world_dynamics_system::respond_to_contact(entity* a, entity* b, float dt) {
  contact_lists& lists = pair_contact_lists();
  if (collision_pass_testing::pair_observer != nullptr) collision_pass_testing::pair_observer(a, b);
  bool result = false;
  if (test_contact_pair(a, b, dt)) {
    partner_search_state& search = partner_search();
    search.before_response();
    node_vector<body_contact> contacts;
    contacts.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
      contacts.push_back({lists.points[i], lists.normals_ab[i], lists.normals_ba[i]});
    }
    result = resolve_contact_pair(*a, *b, dt, contacts, contact_centre);
    // A pushed capsule is tested where it went in the next iteration.
    for (entity* e : {a, b}) {
      if (is_capsule(e)) e->update_colgeom_po(nullptr);
      search.moved(e);
    }
  }
  lists.release();
  return result;
}

bool world_dynamics_system::test_contact_pair(entity* a, entity* b, float dt) {
  fixed_body_contact = is_fixed_mesh(*a) || is_fixed_mesh(*b);
  // The entity that keeps its geometry in its own frame (a shared mesh) is tested at the origin,
  // the other one brought into its frame through the collision proxy.
  entity* local = (a->flag_word1 & F1_SHARED_COLGEOM) != 0 ? a : ((b->flag_word1 & F1_SHARED_COLGEOM) != 0 ? b : nullptr);
  entity* other = local == a ? b : a;
  entity* first = a;
  entity* second = b;
  entity* local_parent = nullptr;
  po local_placement;
  colgeom* moved_geometry = nullptr;
  entity* moved_owner = nullptr;
  if (local != nullptr) {
    colgeom* g = local->get_colgeom();
    g->transformed = true;
    g->owner = local;
    local_parent = parent_of(local);
    local_placement = local->rel_po;
    po in_local;
    other->get_abs_po()->multiply(local->get_abs_po()->inverse(), in_local);
    if (collision_proxy == nullptr) collision_proxy = new entity(entity_id(), entity_flavor::ENTITY, 0u);
    collision_proxy->set_rel_po(in_local);
    moved_geometry = other->get_colgeom();
    moved_owner = moved_geometry->owner;
    moved_geometry->owner = collision_proxy;
    moved_geometry->transformed = false;
    collision_proxy->get_extension().geometry = moved_geometry;
    collision_proxy->set_radius(other->get_radius());
    if (local_parent != nullptr) local->link->unlink();
    local->set_rel_po(po());
    if (other == a) first = collision_proxy;
    if (other == b) second = collision_proxy;
  }
  float factor[2] = {1.0f, 1.0f};
  entity* tested[2] = {first, second};
  if (dt != 0.0f) {
    for (int i = 0; i < 2; ++i) {
      entity* velocity_of = tested[i] == collision_proxy ? other : tested[i];
      const colgeom* g = tested[i]->get_colgeom();
      const float c = g->get_core_radius();
      const float t = speed_of(velocity_of) * dt;
      if (t > 2.0f * c) factor[i] = (t - c) / c;
    }
  }
  if ((a->flag_word1 & F1_SHARED_COLGEOM) == 0 && (b->flag_word1 & F1_SHARED_COLGEOM) == 0) {
    factor[0] = a->collision_weight();
    factor[1] = b->collision_weight();
  }
  colgeom* ga = first->prepare_colgeom(nullptr, factor[0]);
  colgeom* gb = second->prepare_colgeom(nullptr, factor[1]);
  uint32_t flags = stationary_or_pinned(second) ? 0u : pair_scan_all;
  if (fixed_body_contact) flags |= pair_first_contact_only | pair_facing_tests;
  vector3d va, vb;
  a->get_velocity(va);
  b->get_velocity(vb);
  const bool hit = colgeom_pair_contacts(ga, gb, pair_contact_lists(), flags, va - vb);
  if (capsule_colgeom* c = capsule_of(first)) {
    contact_centre = c->world_base;
  } else if (capsule_colgeom* c2 = capsule_of(second)) {
    contact_centre = c2->world_base;
  }
  if (local != nullptr) {
    if (local_parent != nullptr) local->link->set_parent(local_parent);
    local->set_rel_po(local_placement);
    moved_geometry->owner = moved_owner;
    collision_proxy->get_extension().geometry = nullptr;
    moved_geometry->transformed = false;
    other->update_colgeom_po(nullptr);
    moved_geometry->set_scale(1.0f);
    if (capsule_colgeom* c = capsule_of(other)) contact_centre = c->world_base;
  }
  return hit;
}

void world_dynamics_system::sweep_against_world() {
  // Only the body being swept moves here (with what is below it), and each of its moves is told to
  // the index at once.
  world_query_index index;
  line_query probe;
  probe.clear_result();
  for (size_t i = 0; i < collision_candidates.size(); ++i) {
    entity* e = collision_candidates[i];
    if (e == nullptr) continue;
    pi* body = e->physical.get();
    const vector3d moved = e->get_abs_position() - e->get_last_position();
    if (body == nullptr || !e->are_collisions_enabled() || !e->collides_with_objects() || no_collision_handling(e) ||
        moved.length2() < least_sweep_move2) {
      continue;
    }
    const vector3d up = e->get_abs_po()->get_y_facing();
    capsule_colgeom* capsule = capsule_of(e);
    const float o = capsule != nullptr ? capsule->world_radius : 0.0f;
    const ai_interface* ai = e->ai.get();
    const bool important = is_hero(e) || (ai != nullptr && (ai->get_flags2() & ai_interface::SWEEP_IMPORTANT) != 0);
    const int iterations = important ? 5 : 3;
    uint32_t flags = qf_terrain | qf_colliders | qf_no_capsules;
    if (!important && ai != nullptr && !ai->holds_turn_token()) {
      const int kind = ai->locomotion_kind();
      if (!e->is_visible() || (ai->get_flags() & ai_interface::FLAG26) == 0 || ai->owner == nullptr) {
        flags = qf_terrain;
      } else if ((ai->get_flags() & ai_interface::DESTINATION_REACHED) == 0 || ai->is_jockeying() || ai->is_halted() ||
                 kind == ai_interface::DIRECT || kind == ai_interface::WINGED || kind == ai_interface::HELICOPTER ||
                 kind == ai_interface::CRAWL) {
        flags = qf_terrain | qf_colliders | qf_no_capsules;
      } else {
        flags = qf_terrain;
      }
    }

    bool hit = false;
    vector3d hit_point, normal;
    for (int count = 0; count < iterations; ++count) {
      const vector3d l = e->get_last_position();
      const vector3d p = e->get_abs_position();
      const vector3d d = capsule != nullptr ? lengthened(p - l, motion_reach(e, *capsule, p - l)) : p - l;
      const bool collisions_were_on = e->are_collisions_enabled();
      e->enable_collisions(false, false);
      probe.start = l;
      probe.end = l + d;
      hit = probe.check(flags, false);
      vector3d query_start = l;
      enum { not_axis, from_base, from_end } axis_hit = not_axis;
      if (!hit && important && e->has_last_po() && capsule != nullptr) {
        e->update_colgeom_po(nullptr);
        index.moved(e);
        if (const move_record::capsule_copy* last = e->get_last_capsule()) {
          probe.start = last->base;
          probe.end = last->base + lengthened(capsule->world_base - last->base, o);
          hit = probe.check(flags, false);
          query_start = last->base;
          if (!hit) {
            probe.start = last->end;
            probe.end = last->end + lengthened(capsule->world_end - last->end, o);
            hit = probe.check(flags, false);
            query_start = last->end;
          }
        }
      }
      if (hit) {
        hit_point = probe.hit_point;
        normal = probe.hit_normal;
      }
      vector3d far_end = l;  // an axis hit sets it, and only an axis hit reads it
      if (!hit && capsule != nullptr && (capsule->world_end - capsule->world_base).length2() > 0.001f) {
        vector3d axis = capsule->world_end - capsule->world_base;
        axis.normalize();
        if (std::fabs(vector3d_dot(axis, up)) < upright_axis && level_space != nullptr) {
          e->update_colgeom_po(nullptr);
          index.moved(e);
          const vector3d base = capsule->world_base, end = capsule->world_end;
          if (level_region_entry* r = level_space->find_region_entry(base)) {
            hit = world_segment_query(base, end, r, qf_terrain | qf_colliders | qf_no_capsules, hit_point, normal, nullptr,
                                      nullptr);
            if (hit) {
              axis_hit = from_base;
              far_end = end;
            }
          }
          if (!hit) {
            if (level_region_entry* r = level_space->find_region_entry(end)) {
              hit = world_segment_query(end, base, r, qf_terrain | qf_colliders | qf_no_capsules, hit_point, normal,
                                        nullptr, nullptr);
              if (hit) {
                axis_hit = from_end;
                far_end = base;
              }
            }
          }
        }
      }
      e->enable_collisions(collisions_were_on, false);
      if (!hit) break;
      // The floor the floor update has just put the body on: the landing stands.
      if (body->on_floor && axis_hit == not_axis && normal.y >= standing_floor) {
        hit = false;
        break;
      }
      const float n2 = normal.length2();
      if (!(n2 > 0.001f) || !(n2 < 2.0f)) break;
      vector3d target = l;
      if (axis_hit != not_axis) {
        const vector3d w = normal * vector3d_dot(hit_point - far_end, normal);
        target = p + normal * (w.length() + o + 0.001f);
      } else {
        const vector3d v = p - query_start;
        if (vector3d_dot(v, normal) < 0.0f) {
          vector3d h(normal.x, 0.0f, normal.z), g(0.0f, normal.y, 0.0f);
          h.normalize();
          g.normalize();
          target = l + (v - h * vector3d_dot(v, h) - g * vector3d_dot(v, g));
        } else {
          const float k = o - (p - hit_point).length();
          if (k > 0.0f) target = p + normal * k;
        }
      }
      target = p + no_sinking(e, target - p);
      entity* parent = parent_of(e);
      e->set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(target) : target);
      index.moved(e);
      body->velocity -= normal * vector3d_dot(body->velocity, normal);
      body->flags |= pi::TOUCHED;
      body->set_contact_normal(normal);
      body->flags |= pi::COLLIDED;
    }
    if (hit) {
      const vector3d p = e->get_abs_position();
      const vector3d back = p + no_sinking(e, e->get_last_position() - p);
      e->set_abs_position(back);
      index.moved(e);
      body->velocity = vector3d(0.0f, 0.0f, 0.0f);
    }
  }
}

}  // namespace zv
