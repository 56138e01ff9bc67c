// The AI's spatial queries: the AIs of some teams near it, cover and patrol points, shots, aim
// points and launch velocities.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

// The low byte of team is left out of the match because read_teams keeps a team_id number there,
// not a team bit. A team of 0x103 passes a mask of 0x100, but a mask of 0x3 gives 0 and fails.
bool passes_mask(const ai_component& ai, uint32_t mask) { return (ai.team & mask & 0xffffff00u) != 0; }

// Active, with a visible entity, of the mask and within radius of from.
bool near_team_ai(ai_component& ai, uint32_t mask, const vector3d& from, float radius, float& distance_sq) {
  // The AI's own words first: one of another team costs no read of its entity.
  if ((ai.flags & ai_interface::ACTIVE) == 0 || !passes_mask(ai, mask)) return false;
  if (ai.owner == nullptr || !ai.owner->is_visible()) return false;
  // distance_sq is written only once the cheaper tests have passed, so a caller may read it only
  // after a true result.
  distance_sq = (ai.owner->get_abs_position() - from).length2();
  // Squares are compared to save a root, and an AI exactly at the radius still counts.
  return distance_sq <= radius * radius;
}

// The reach handed to can_sense_entity: 10000 with bit 0x8, and 0 when the search asks by bit 0x4
// alone. count_seen_ais passes its own 1000 instead.
float eye_reach(uint32_t search_flags) { return (search_flags & 0x8) != 0 ? 10000.0f : 0.0f; }

// Start values for a running maximum and minimum, chosen so that the first ordinary distance beats
// them. The lowest value also serves as the score of a cover point that must sort last.
constexpr float lowest_float = -3.4028235e38f;
constexpr float highest_float = 3.4028235e38f;

// A place that a cover or patrol search weighs.
struct candidate {
  vector3d position;
  // Cover points hold their squared distance from the AI here. pick_path_node stores its own
  // measure instead, which can be a squared height difference or a weighted product or quotient.
  float distance_sq;
  // Filled by the cover search; patrol nodes carry 0 and are sorted by distance_sq.
  float score;
};

// The order of the candidate sort: 0 larger distance first, 1 smaller first, 2 larger score first,
// 3 smaller score first.
void sort_candidates(node_vector<candidate>& list, int mode) {
  // std::sort is not stable, so candidates with equal keys come out in no fixed order. An unknown
  // mode calls them all equal, which leaves the order without meaning.
  std::sort(list.begin(), list.end(), [mode](const candidate& a, const candidate& b) {
    switch (mode) {
      case 0: return a.distance_sq > b.distance_sq;
      case 1: return a.distance_sq < b.distance_sq;
      case 2: return a.score > b.score;
      case 3: return a.score < b.score;
      default: return false;
    }
  });
}

// The unit vector, or the vector itself when it is too short to make one.
vector3d unit_or_self(const vector3d& v) {
  // The limit is on the squared length, so vectors up to about 0.00001 long come back unchanged.
  // Callers must therefore accept a result that is zero or nearly so.
  if (v.length2() <= 1e-10f) return v;
  vector3d u = v;
  u.normalize();
  return u;
}

// Without a level world this reports no hit. The cover search, which needs hits, then finds
// nothing, while searches that need a clear line take the line as clear.
bool segment_hits(const vector3d& from, const vector3d& to, level_region_entry* entry, uint32_t filter, vector3d& hit,
                  vector3d& normal) {
  level_world* w = level_world::instance;
  return w != nullptr && w->world_segment_query(from, to, entry, filter, hit, normal, nullptr, nullptr);
}

bool segment_hits(const vector3d& from, const vector3d& to, level_region_entry* entry, uint32_t filter) {
  vector3d hit, normal;
  return segment_hits(from, to, entry, filter, hit, normal);
}

// The region entry of the terrain at the point; null outside it or without a terrain.
level_region_entry* sector_at(const vector3d& p) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

// A small sphere at the point touches nothing.
bool sphere_free(const vector3d& p, level_region_entry* entry) {
  vector3d stop;
  // The sweep has zero displacement, so it tests the place itself; stop is there just to satisfy
  // the call.
  return world_sphere_sweep(p, 0.1f, vector3d(0.0f, 0.0f, 0.0f), entry, stop, false);
}


// The nearest and farthest rules of the searches over a running minimum and maximum: false when
// the candidate is to be skipped at once (farthest); ok cleared when it fails the nearest rule.
bool near_far_rules(uint32_t search_flags, float d2, float& best_near, float& best_far, bool& ok) {
  if ((search_flags & 0x1) != 0) {
    // The comparison is strict, so on a tie the earlier candidate stays. Squared distances 9, 4, 4
    // under bit 0x1 are accepted, accepted and refused. With neither bit set, ok is left as it was
    // and the caller ends up with its last acceptable candidate.
    ok = d2 < best_near;
    if (ok) best_near = d2;
  }
  if ((search_flags & 0x2) != 0) {
    if (!(d2 > best_far)) return false;
    best_far = d2;
  }
  return true;
}

// An entity without a physical interface falls at the plain 9.8; a gravity_multiplier of 2 gives
// 19.6.
float gravity_of(entity& e) {
  const physical_interface* body = get_physical_interface(e);
  return body != nullptr ? 9.8f * body->gravity_multiplier : 9.8f;
}

}  // namespace

int ai_component::find_ais_in_radius(node_vector<ai_component*>& out, uint32_t team_mask, uint32_t search_flags,
                                     float radius) {
  // Cleared before the early return, so a caller never sees results of a former search.
  out.clear();
  if (ai_list == nullptr || owner == nullptr) return 0;
  out.reserve(ai_list->size());
  const vector3d from = owner->get_abs_position();
  // Without an eye the sense bits have no effect, and the search falls back to team and radius.
  const bool sensed = (search_flags & 0xc) != 0 && eye != nullptr;
  for (ai_component* ai : *ai_list) {
    float d2 = 0.0f;
    // The asking AI is left out here even if its own team is in the mask; count_seen_ais and
    // find_team_ai make no such test.
    if (ai == this || !near_team_ai(*ai, team_mask, from, radius, d2)) continue;
    if (sensed && !eye->can_sense_entity(ai->owner, eye_reach(search_flags))) continue;
    out.push_back(ai);
  }
  return static_cast<int>(out.size());
}

int ai_component::count_seen_ais(uint32_t team_mask, float radius) {
  if (ai_list == nullptr || owner == nullptr || eye == nullptr) return 0;
  const vector3d from = owner->get_abs_position();
  int n = 0;
  for (ai_component* ai : *ai_list) {
    float d2 = 0.0f;
    // The team and radius test runs first, so the sense check is made just for AIs that are
    // already near enough.
    if (near_team_ai(*ai, team_mask, from, radius, d2) && eye->can_sense_entity(ai->owner, 1000.0f)) ++n;
  }
  return n;
}

// Walks the list once and lets each accepted AI replace the one before. Bit 0x1 thus leaves the
// nearest standing, bit 0x2 the farthest, and neither bit the last match in list order. Bits 0x4
// and 0x8 add the sense test when there is an eye.
ai_component* ai_component::find_team_ai(uint32_t team_mask, uint32_t search_flags, float radius) {
  if (ai_list == nullptr || owner == nullptr) return nullptr;
  const vector3d from = owner->get_abs_position();
  float best_near = highest_float, best_far = lowest_float;
  ai_component* result = nullptr;
  for (ai_component* ai : *ai_list) {
    float d2 = 0.0f;
    if (!near_team_ai(*ai, team_mask, from, radius, d2)) continue;
    bool ok = true;
    if (!near_far_rules(search_flags, d2, best_near, best_far, ok)) continue;
    if (ok && (search_flags & 0xc) != 0 && eye != nullptr) ok = eye->can_sense_entity(ai->owner, eye_reach(search_flags));
    if (ok) result = ai;
  }
  return result;
}

// Gathers candidates from cover objects, or from patrol nodes if those give none, scores them and
// picks at random among the best four. out is zero whenever the result is false.
bool ai_component::find_cover_point(const vector3d& threat_point, vector3d& out) {
  out = vector3d(0.0f, 0.0f, 0.0f);
  if (owner == nullptr) return false;
  const vector3d me = owner->get_abs_position();
  const vector3d h = unit_or_self(me - threat_point);
  node_vector<candidate> found;
  auto add = [&](const vector3d& c) {
    const float d2 = (c - me).length2();
    // The score favours points close to the AI and on its side of the threat. With the threat at x
    // 0 and the AI at x 10, a point at x 12 scores 1 / 4 = 0.25, while one at x -2 scores -1 /
    // 144. A point exactly at the AI gets the lowest score, which also avoids dividing by zero.
    const float score = d2 > 0.0f ? vector3d_dot(unit_or_self(c - threat_point), h) / d2 : lowest_float;
    found.push_back({c, d2, score});
  };
  // Behind the cover objects of the AI's region, seen from the threat.
  if (level_region_entry* entry = owner->get_primary_region(); entry != nullptr && entry->get_region() != nullptr) {
    for (entity* e : entry->get_region()->get_entities()) {
      if (e == nullptr || e == owner || !e->is_visible()) continue;
      if ((e->flag_word2 & 0x1000000u) == 0 || (e->flag_word2 & 0x10000000u) != 0) continue;
      const vector3d at = e->get_abs_position();
      // The probe runs from the object directly away from the threat. With the threat at x 0 and
      // the object at x 20 it ends at x 120.
      const vector3d far = at + unit_or_self(at - threat_point) * 100.0f;
      vector3d hit, normal;
      if (!segment_hits(at, far, e->get_primary_region(), 0x1020, hit, normal)) continue;
      // Stepping off along the normal keeps the point from lying in the surface that was hit.
      const vector3d c = hit + normal;
      if (!sphere_free(c, e->get_primary_region())) continue;
      add(c);
    }
  }
  // Else the patrol nodes the threat cannot see.
  if (found.empty() && loco != nullptr && loco->path != nullptr) {
    for (int32_t i = 0;; ++i) {
      path_node* n = loco->path->node_at(i);
      if (n == nullptr) break;
      if (n->region == nullptr) continue;
      // A hit is wanted here: something must stand between the node and the threat. pick_path_node
      // asks the opposite of its nodes.
      if (!segment_hits(n->position, threat_point, n->region, 0x21)) continue;
      if (!sphere_free(n->position, n->region)) continue;
      add(n->position);
    }
  }
  if (found.empty()) return false;
  sort_candidates(found, 2);
  const int r = zv_rand();
  // Choosing among the best four keeps the AI from taking the same place each time. With seven
  // candidates r = 10 gives index 2, with three it gives index 1. The empty test above also guards
  // this modulo.
  const size_t pick = found.size() >= 4 ? static_cast<size_t>(r % 4) : static_cast<size_t>(r) % found.size();
  out = found[pick].position;
  return true;
}

// Measures the nodes of the locomotion's path from a reference point, drops those that are blocked
// or out of range, and picks at random among the first three after sorting. out is zero whenever
// the result is false.
bool ai_component::pick_path_node(uint32_t pick_flags, const vector3d& point, vector3d& out, float min_dist,
                                  float max_dist) {
  out = vector3d(0.0f, 0.0f, 0.0f);
  if (loco == nullptr || loco->path == nullptr || owner == nullptr) return false;
  const vector3d me = owner->get_abs_position();
  // Bit 0x40 measures from the given point; otherwise point is ignored and the AI's own position
  // is used.
  const vector3d p = (pick_flags & 0x40) != 0 ? point : me;
  const bool prefer_near = (pick_flags & 0x9) != 0;
  const bool vertical = (pick_flags & 0x2) != 0;
  node_vector<candidate> found;
  for (int32_t i = 0;; ++i) {
    path_node* n = loco->path->node_at(i);
    if (n == nullptr) break;
    if (n->region == nullptr) continue;
    // The line must be clear under both filters, so a hit in either query drops the node.
    if (segment_hits(n->position, p, n->region, 0x1) || segment_hits(n->position, p, n->region, 0x20)) continue;
    // Both forms are squared, which is why the limits below are squared too.
    float m = vertical ? (n->position.y - p.y) * (n->position.y - p.y) : (n->position - p).length2();
    // A negative limit switches that test off. Both limits are exclusive, so a min_dist of 0 still
    // drops a node exactly at the reference point.
    if (min_dist >= 0.0f && m <= min_dist * min_dist) continue;
    if (max_dist >= 0.0f && m >= max_dist * max_dist) continue;
    if ((pick_flags & 0xc0) != 0 && !vertical) {
      // The floor of 0.001 prevents a division by zero when the AI stands on the node.
      const float w = std::max((n->position - me).length2(), 0.001f);
      // The weight brings in the node's distance from the AI, so nodes near the AI are favoured
      // either way. With m = 100 and w = 4, the near search sorts 400 upwards and the far search
      // 25 downwards. It comes after the limits, which apply to the plain measure.
      m = prefer_near ? m * w : m / w;
    }
    found.push_back({n->position, m, 0.0f});
  }
  if (found.empty()) return false;
  if (found.size() > 1) sort_candidates(found, prefer_near ? 1 : 0);
  const int r = zv_rand();
  const size_t pick = found.size() >= 3 ? static_cast<size_t>(r % 3) : static_cast<size_t>(r) % found.size();
  out = found[pick].position;
  return true;
}

// Casts one shot towards the target and reports the first thing struck. hit_point and hit_normal
// are written just on a hit, while hit_entity is reset at once.
bool ai_component::trace_shot(const vector3d& target, entity*& hit_entity, vector3d& hit_point, vector3d& hit_normal,
                              entity* item, float accuracy) {
  hit_entity = nullptr;
  if (owner == nullptr || level_world::instance == nullptr) return false;
  // The shot leaves from the AI's position: the carried gun's muzzle comes with the items' guns.
  const vector3d s = owner->get_abs_position();
  level_region_entry* region = owner->get_primary_region();
  (void)item;
  // The target gives a direction only: the query runs 1000 units from the AI, so a shot can strike
  // something beyond the target.
  vector3d d = unit_or_self(target - s);
  if (accuracy < 1.0f) {
    // 0.2617994 radians are 15 degrees, so an accuracy of 0.5 scales both random turns by 7.5
    // degrees. At 1 or more the shot goes straight and no random numbers are drawn.
    const float spread = (1.0f - accuracy) * 0.2617994f;
    const float u1 = zv_rand_signed(), u2 = zv_rand_signed();
    po turn;
    turn.make_rotate_axis(owner->get_abs_po()->get_x_facing(), u1 * spread);
    d = turn.xform_vector(d);
    turn.make_rotate_y(u2 * spread);
    d = turn.xform_vector(d);
  }
  vector3d point, normal;
  entity* struck = nullptr;
  bool hit;
  {
    // The shot starts at the owner's own position and would otherwise be able to strike the owner.
    // The braces end the guard straight after the query.
    const collisions_off off(owner);
    hit = level_world::instance->world_segment_query(s, s + d * 1000.0f, region, 0x8045, point, normal, nullptr,
                                                     &struck);
  }
  if (!hit) return false;
  hit_point = point;
  hit_normal = unit_or_self(normal);
  // struck starts as null, so a hit for which the query names no entity returns true with a null
  // hit_entity.
  hit_entity = struck;
  return true;
}

vector3d ai_component::compute_launch_velocity(const vector3d& target, float horizontal_speed) {
  if (owner == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const vector3d d = target - owner->get_abs_position();
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // Straight above or below the target h is 0, and the division has to be avoided.
  const vector3d dir = h > 0.0f ? vector3d(d.x / h, 0.0f, d.z / h) : vector3d(d.x, 0.0f, d.z);
  const float g = gravity_of(*owner);
  // Without a speed or a flight time there is only the jump straight up to the target's height.
  constexpr float shortest_flight = 1e-4f;
  const float t = horizontal_speed > 0.0f ? h / horizontal_speed : 0.0f;
  if (horizontal_speed <= 0.0f || t < shortest_flight) {
    // The speed that just reaches a height: 4.9 units up at 9.8 needs the root of 96.04, which is
    // 9.8. A target level or below needs no jump.
    return d.y > 0.0f ? vector3d(0.0f, std::sqrt(2.0f * g * d.y), 0.0f) : vector3d(0.0f, 0.0f, 0.0f);
  }
  // Half the flight is spent rising, so this speed returns to the launch height after t. For h =
  // 10 at speed 5, t is 2 and v is 9.8; a target 3 higher adds 1.5, and 11.3 * 2 - 19.6 is indeed
  // 3.
  float v = g * t / 2.0f;
  // Height differences of up to 2 either way leave v as it is.
  if (d.y > 2.0f) v += d.y / t;
  // For a deeper drop the distance no longer sets the rise: v becomes a fixed hop, 3.675 at plain
  // gravity.
  if (d.y < -2.0f) v = g * 0.375f;
  return dir * horizontal_speed + vector3d(0.0f, v, 0.0f);
}

// Finds the ledge edge between the two heights by two probes and sends the lob past it through
// solve_lob. A failed probe returns zero and leaves time untouched.
vector3d ai_component::compute_ledge_jump(const vector3d& target, float* time) {
  const vector3d none(0.0f, 0.0f, 0.0f);
  if (owner == nullptr) return none;
  const vector3d me = owner->get_abs_position();
  // Sorting the ends by height lets the same probes serve a jump up and a jump down.
  const vector3d high = target.y >= me.y ? target : me;
  const vector3d low = target.y >= me.y ? me : target;
  level_region_entry* entry = sector_at(high);
  if (entry == nullptr) return none;
  const vector3d up(0.0f, 1.0f, 0.0f);
  vector3d hit, normal;
  if (!segment_hits(high, high - up * 5.0f, entry, 0x1, hit, normal)) return none;
  // Slightly below the surface, so that the level probe towards this point runs into the ledge's
  // side instead of skimming over its top.
  const vector3d ground = hit - normal * 0.05f;
  const vector3d below(low.x, ground.y, low.z);
  if (!segment_hits(below, ground, entry, 0x1, hit, normal)) return none;
  const vector3d edge = hit;
  // The arc has to clear the edge: with a radius of 0.5 the point lies 0.75 out towards the low
  // side and 0.75 above the edge.
  const vector3d apex = edge + (unit_or_self(below - edge) + up) * (1.5f * owner->get_radius());
  return solve_lob(me, apex, target, time);
}

// --- Free helpers ------------------------------------------------------------------------------------

int collect_numbered_entities(node_vector<entity*>& list, const pooled_string& base, bool clear) {
  if (clear) list.clear();
  // With clear off, a filled list is kept as it is and 0 is returned, so 0 does not mean that the
  // list is empty.
  if (!list.empty()) return 0;
  world_dynamics_system* w = world_dynamics_system::instance;
  if (w == nullptr) return 0;
  int n = 0;
  for (;; ++n) {
    char name[300];
    std::snprintf(name, sizeof name, "%s_%03d", base.c_str(), n);
    entity* e = w->find_entity(pooled_string(name));
    // The first gap ends the search: with GUARD_000, GUARD_001 and GUARD_003 in the world, two are
    // collected.
    if (e == nullptr) break;
    list.push_back(e);
  }
  return n;
}

entity* pick_entity(const vector3d& point, const node_vector<entity*>& list, uint32_t pick_flags, int* index) {
  if (index != nullptr) *index = -1;
  float best_near = highest_float, best_far = lowest_float;
  uint32_t query = 0;
  // The pick bits are translated to the filter bits of the segment query; pick_flags 0x14, for
  // instance, gives a query of 0x3.
  if (pick_flags & 0x4) query |= 0x1;
  if (pick_flags & 0x8) query |= 0x20;
  if (pick_flags & 0x10) query |= 0x2;
  if (pick_flags & 0x20) query |= 0x4;
  entity* result = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    entity* e = list[i];
    if (e == nullptr) continue;
    bool ok = true;
    if (!near_far_rules(pick_flags, (e->get_abs_position() - point).length2(), best_near, best_far, ok)) continue;
    if ((pick_flags & 0x3c) != 0) {
      // The line starts inside the entity being tested, so its own collisions are off for the
      // query and come back at the end of this block.
      const collisions_off off(e);
      const bool blocked = segment_hits(e->get_abs_position(), point, e->get_primary_region(), query);
      ok = ok && !blocked;
    }
    if (!ok) continue;
    result = e;
    // The index counts null entries too, so it can be used directly on the list.
    if (index != nullptr) *index = static_cast<int>(i);
  }
  return result;
}

// Lays a parabola y = a x^2 + k x from s through p and q, with x the horizontal distance from s.
// The heading is taken from p alone; q gives just its distance and height. With p 5 out and 5 up
// and q 10 out at the start's height, a is -0.2, the top lies at x 5 and the slope k at the start
// is 2.
vector3d solve_lob(const vector3d& s, const vector3d& p, const vector3d& q, float* time) {
  const vector3d none(0.0f, 0.0f, 0.0f);
  const float dpx = p.x - s.x, dpz = p.z - s.z;
  const float D = std::sqrt(dpx * dpx + dpz * dpz);
  const float A = std::sqrt((q.x - s.x) * (q.x - s.x) + (q.z - s.z) * (q.z - s.z));
  // A point p straight above or below the start gives no heading.
  if (D == 0.0f) return none;
  const float den = A * A - A * D;
  // Zero when q is as far out as p, or straight above or below the start; no parabola can then be
  // solved.
  if (den == 0.0f) return none;
  const float qy = q.y - s.y, py = p.y - s.y;
  const float a = (qy + (A / D) * (s.y - p.y)) / den;
  const float n = 2.0f * (qy * D - py * A);
  // Zero when the three points lie on one line, where the curve has no top.
  if (n == 0.0f) return none;
  const float x = (qy * D * D - py * A * A) / n;
  if (time != nullptr) *time = a * -2.0f / 9.8f * 23.0f;
  const float k = -2.0f * a * x;
  const float w = 1.0f + k * k;
  const vector3d horizontal(dpx / D, 0.0f, dpz / D);
  const vector3d v = vector3d(horizontal.x, k, horizontal.z) * (5.0f * (k / std::sqrt(w)));
  // Near-degenerate points can still overflow the divisions, so a result that is not finite
  // becomes zero.
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : none;
}

namespace {

vector3d spread_point(const vector3d& c, float spread, const vector3d& ext, float factor) {
  // Separate declarators are evaluated in order, which fixes which draw goes to which axis. Inside
  // one argument list the order would be open.
  const float u1 = zv_rand_signed(), u2 = zv_rand_signed(), u3 = zv_rand_signed();
  // Each axis is scaled by its own extent: a draw of 0.5 with spread 2 and extent 1 moves 1 unit,
  // and an extent of 0 keeps that coordinate.
  const vector3d r = c + vector3d(u1 * spread * ext.x, u2 * spread * ext.y, u3 * spread * ext.z) * factor;
  vector3d hit, normal;
  // A wall on the way cuts the move short, and the normal lifts the point off the surface.
  if (segment_hits(c, r, sector_at(c), 0x2003, hit, normal)) return hit + normal;
  return r;
}

}  // namespace

vector3d random_point_near(const vector3d& centre, float spread, const vector3d& extents) {
  return spread_point(centre, spread, extents, 1.0f);
}

vector3d hidey_point(const vector3d& centre, float spread, const vector3d& extents) {
  // One factor for the three axes stretches the offset without changing its direction. It is drawn
  // before the offsets.
  const float factor = 1.0f + zv_rand_unit();
  return spread_point(centre, spread, extents, factor);
}

}  // namespace zv
