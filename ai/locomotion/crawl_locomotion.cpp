// The crawl kind's record, keys, zip line resources, zip chance and the routes over the level's
// crawl path graph.
#include "ai/locomotion/crawl_locomotion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "visual/material.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using loco_math::unit;

// Asked for at each use and not stored, so a level without a world or without a crawl path simply
// yields null and the callers plan no graph route.
path_graph* crawl_graph() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->aux_crawl_path : nullptr;
}

}  // namespace

crawl_locomotion::crawl_locomotion(ai_component* owning_ai) : locomotion(owning_ai) {
  kind = CRAWL;
  waypoints.reserve(8);
}

// Clones are made through here too, so a copy also needs a body with a physical interface.
locomotion* crawl_locomotion::make(ai_component* owner) {
  entity* body = owner != nullptr ? owner->owner : nullptr;
  if (body == nullptr || body->physical.get() == nullptr) {
    fatal_errorf("Crawl locomotion needs a physical interface for entity '%s'",
                 body != nullptr ? body->id.get_name().c_str() : "");
  }
  return new crawl_locomotion(owner);
}

crawl_locomotion::~crawl_locomotion() {
  // The commands go first: queued zips were handed pointers to the hook entity and the line
  // material, which the next steps give up.
  clear_commands(true);
  give_back_hook();
  delete zipline_material;
  zipline_material = nullptr;
}

locomotion* crawl_locomotion::clone(ai_component* new_owner) const {
  auto* copy = static_cast<crawl_locomotion*>(make(new_owner));
  copy->copy_settings(*this);
  return copy;
}

void crawl_locomotion::copy_settings(const crawl_locomotion& from) {
  zip_attach_node = from.zip_attach_node;
  min_zip_dist = from.min_zip_dist;
  max_zip_dist = from.max_zip_dist;
  allow_zip = from.allow_zip;
  show_zip_line = from.show_zip_line;
  zip_speed = from.zip_speed;
  line_speed = from.line_speed;
  int_start_dist = from.int_start_dist;
  int_finish_dist = from.int_finish_dist;
  ext_start_dist = from.ext_start_dist;
  ext_finish_dist = from.ext_finish_dist;
  zipline_texture = from.zipline_texture;
  zip_hook = from.zip_hook;
  // The copy builds a material and a hook of its own, because each crawl_locomotion deletes its
  // material and gives back its hook when it ends.
  if (!zipline_texture.empty()) make_zipline_material();
  // False leaves out the fetch of the cached entity, which is made only where the zip_hook key is
  // read.
  if (!zip_hook.empty()) make_zip_hook(false);
  force_zip_use_path = from.force_zip_use_path;
  locomotion::copy_settings(from);
}

void crawl_locomotion::make_zipline_material() {
  delete zipline_material;
  zipline_material = new material();
  zipline_material->set_texture(zipline_texture);
  zipline_material->set_blend_mode(0);
}

// The handle is reset before the entity is handed on, so this object no longer refers to it
// whatever happens next. With a maker, the entity is released unless it is already marked
// released; without one, it is deleted here only when no world takes it out.
void crawl_locomotion::give_back_hook() {
  entity* e = zip_hook_entity.get();
  zip_hook_entity.reset();
  if (e == nullptr) return;
  // The maker takes it out of the world and keeps it for its file (once).
  if (entity_maker::instance != nullptr) {
    if ((e->flag_word2 & F2_RELEASED) == 0) entity_maker::instance->release_entity(e);
  } else if (world_dynamics_system::instance == nullptr || !world_dynamics_system::instance->remove_entity(e)) {
    delete e;
  }
}

void crawl_locomotion::make_zip_hook(bool fetch_cached) {
  // The old hook goes even when no new one can be made, so without a maker the crawler ends up
  // with none.
  give_back_hook();
  if (entity_maker::instance == nullptr) return;
  if (fetch_cached && world_dynamics_system::instance != nullptr) {
    world_dynamics_system::instance->get_cached_entity(zip_hook, pooled_string());
  }
  entity* hook = entity_maker::instance->create_entity(zip_hook, 0x81);
  zip_hook_entity = hook;
  // The maker may return null, which leaves the handle empty; a hook that was made starts out
  // hidden.
  if (hook != nullptr) hook->set_visible(false);
}

// Tries the attach node, then the table of plain numbers, then the switches and named resources; a
// key that matches nothing here goes to the base class. The switches take no value, so of two
// opposite keys the later one in the file wins.
void crawl_locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  const char* k = key.c_str();
  auto is = [k](std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (std::strcmp(k, n) == 0) return true;
    }
    return false;
  };
  struct number_key {
    const char* name;
    float crawl_locomotion::*field;
  };
  // To add a plain float setting, add a row here and a line in copy_settings; without the latter,
  // clones would keep the default.
  static const number_key numbers[] = {
      {"min_zip_dist", &crawl_locomotion::min_zip_dist},     {"max_zip_dist", &crawl_locomotion::max_zip_dist},
      {"zip_speed", &crawl_locomotion::zip_speed},           {"line_speed", &crawl_locomotion::line_speed},
      {"int_start_dist", &crawl_locomotion::int_start_dist}, {"int_finish_dist", &crawl_locomotion::int_finish_dist},
      {"ext_start_dist", &crawl_locomotion::ext_start_dist}, {"ext_finish_dist", &crawl_locomotion::ext_finish_dist},
  };
  if (is({"zip_attach_node"})) {
    file.read_string(zip_attach_node);
    return;
  }
  for (const number_key& n : numbers) {
    if (std::strcmp(k, n.name) != 0) continue;
    // Starts from the current setting, so a read that leaves value untouched changes nothing.
    float value = this->*n.field;
    file.read_float(value);
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // speeds.
    if (n.field == &crawl_locomotion::zip_speed && !(value > 0.0f)) {
      // The flight could never arrive.
      warningf("zip_speed %g is not positive; keeping %g", static_cast<double>(value), static_cast<double>(zip_speed));
      return;
    }
    this->*n.field = value;
    return;
  }
  if (is({"allow_zip"})) {
    allow_zip = true;
  } else if (is({"disallow_zip", "no_zip", "non_zip"})) {
    allow_zip = false;
  } else if (is({"show_zip_line"})) {
    show_zip_line = true;
  } else if (is({"hide_zip_line", "no_zip_line"})) {
    show_zip_line = false;
  } else if (is({"zipline_texture"})) {
    pooled_string name;
    file.read_string(name);
    // An empty name keeps the texture and the material that are already there.
    if (!name.empty()) {
      zipline_texture = name;
      make_zipline_material();
    }
  } else if (is({"zip_hook"})) {
    pooled_string name;
    file.read_string(name);
    if (!name.empty()) {
      zip_hook = name;
      make_zip_hook(true);
    }
  } else if (is({"force_zip_use_path"})) {
    force_zip_use_path = true;
  } else if (is({"unforce_zip_use_path"})) {
    force_zip_use_path = false;
  } else {
    locomotion::handle_chunk(file, key);
  }
}

// Rises in a straight line between the two distances: with a minimum of 10 and a maximum of 30, a
// distance of 20 gives 0.5. The end values lie just outside 0 to 1, so that a roll of exactly 0
// still fails at short range and a roll of exactly 1 still passes at long range. Equal limits
// never reach the division, since the first two tests then cover both sides.
float crawl_locomotion::zip_chance(float d) const {
  if (d <= min_zip_dist) return -0.001f;
  if (d >= max_zip_dist) return 1.001f;
  return (d - min_zip_dist) / (max_zip_dist - min_zip_dist);
}

bool crawl_locomotion::chance(float distance) const {
  // A zv_rand value from 0 to 32767 maps onto 0 to 1 with both ends included, which is why
  // zip_chance steps slightly past them.
  const float r = static_cast<float>(zv_rand()) / 32767.0f;
  return r <= zip_chance(distance);
}

bool crawl_locomotion::current_command_is_zip() const {
  // Only the front command counts, since that is the current one; zips waiting further back do
  // not.
  return !commands.empty() && commands.front()->name == packed_name("ZIP");
}

bool crawl_locomotion::current_command_is_goto() const {
  if (commands.empty()) return false;
  const packed_name& n = commands.front()->name;
  return n == packed_name("GOTO") || n == packed_name("PATH_GOTO");
}

pooled_string crawl_locomotion::debug_text(bool flag_a, bool flag_b) {
  std::string text;
  if (!commands.empty()) {
    char head[48];
    std::snprintf(head, sizeof head, "Cmd List: %d", static_cast<int>(commands.size()));
    text = std::string(head) + " :-) ";
    vector3d from = body_position();
    // Each description starts from the position the previous one returned, so the commands are
    // followed as one path from the body onwards.
    for (locomotion_command* c : commands) from = c->describe(from);
  }
  return pooled_string((text + locomotion::debug_text(flag_a, flag_b).c_str()).c_str());
}

// Leaves its answer in two flags: tried without found means that the graph was asked and had no
// route, while both false means that it was not asked at all.
void crawl_locomotion::decide_graph_zip() {
  graph_route_found = graph_route_tried = false;
  if (!allow_zip || crawl_graph() == nullptr) return;
  // A clear straight way with floor-like ground at both ends needs no zip, and this comes before
  // force_zip_use_path is looked at.
  if (straight_way && target_floorness >= 0.8f && own_floorness >= 0.8f) return;
  bool consult = force_zip_use_path;
  if (!consult) {
    vector3d hit, normal;
    // The roll uses three quarters of the distance: with limits of 10 and 30, a target 20 away
    // counts as 15 and passes one time in four. The probes run only when the roll fails, and
    // something in the way then leads to the graph as well.
    consult = chance(0.75f * target_distance) || terrain_probe(own_position, move_target, hit, normal) ||
              entity_probe(own_position, move_target);
  }
  if (!consult) return;
  graph_route_found = plan_graph_route(move_target);
  graph_route_tried = true;
}

bool crawl_locomotion::plan_graph_route(const vector3d& point) {
  path_graph* graph = crawl_graph();
  entity* body = get_entity();
  if (graph == nullptr || body == nullptr) return false;
  const bool collisions = body->are_collisions_enabled();
  // The crawler's own collisions are off during the node searches, so that its body does not get
  // in their way. The former state is put back afterwards, so a body that had them off stays that
  // way.
  body->enable_collisions(false, false);
  path_node* goal = graph->find_nearest_node(point, false, false);
  path_node* start = graph->find_nearest_node(body->get_abs_position(), false, false);
  const bool found = graph->route_between_nodes(start, goal, route);
  body->enable_collisions(collisions, false);
  return found;
}

// Samples the inner quarter points only: over a length of 8 it looks at 2, 4 and 6, and the ends
// are taken for granted. The direction must be of unit length, or the samples land in the wrong
// places.
bool crawl_locomotion::floor_between(const vector3d& from, const vector3d& dir, float length, const vector3d& up) {
  for (int i = 1; i <= 3; ++i) {
    // Each probe starts half a unit above the line and reaches one unit below it, measured along
    // the given up, so it works on walls and ceilings too. Terrain or an entity counts as floor,
    // and one gap is enough to fail.
    const vector3d s = from + dir * (static_cast<float>(i) * 0.25f * length) + up * 0.5f;
    vector3d hit, normal;
    if (!terrain_probe(s, s - up * 1.5f, hit, normal) && !entity_probe(s, s - up * 1.5f)) return false;
  }
  return true;
}

// Turns a node route into commands: a walk to the first node where the ground allows it, a zip for
// each node after that, and a last leg to the target. While it goes, cur is the point the next zip
// is aimed from, land the last landing point and n the normal of the surface there.
void crawl_locomotion::plan_graph_zip_route(const path_route& graph_route, const vector3d& target) {
  vector3d cur = own_position;
  vector3d land = own_position;
  vector3d n = own_up;
  size_t next = 0;
  const auto& nodes = graph_route.nodes;
  if (!nodes.empty()) {
    const vector3d n1 = nodes[0]->position;
    const vector3d d = n1 - cur;
    const float length = d.length();
    // A crawler standing exactly on the node has no direction to normalize, so that case counts as
    // walkable before the division.
    bool walk = length <= 0.0f;
    if (!walk) {
      const vector3d u = d * (1.0f / length);
      // The dot product limit lets the direction lean about 14 degrees out of the crawler's own
      // plane; a steeper first leg is zipped.
      walk = std::fabs(vector3d_dot(u, own_up)) < 0.25f && floor_between(cur, u, length, own_up);
    }
    if (walk) {
      append_face(n1);
      append_goto(n1, move_radius);
      cur = n1;
      next = 1;
    }
  }
  for (size_t i = next; i < nodes.size(); ++i) {
    const vector3d node = nodes[i]->position;
    vector3d z, m;
    const bool first_hit = zip_aim(cur, node, 0.75f, z, m);
    append_zip_point(z);
    // The next hop is aimed from the node itself and not from the scattered landing point, so the
    // scatter does not add up along the route.
    cur = node;
    land = z;
    // Without a hit zip_aim has no surface to report, so the former normal stays in force.
    if (first_hit) n = m;
  }
  // Walking the last leg needs surfaces within about 41 degrees of each other and floor along the
  // way; otherwise the route ends with one more zip.
  if (vector3d_dot(n, target_normal) > 0.75f) {
    const vector3d v = target - land;
    const float length = v.length();
    if (length <= 0.0f || floor_between(land, v * (1.0f / length), length, n)) {
      append_face(target);
      append_goto(target, move_radius);
      return;
    }
  }
  vector3d z, m;
  // An infinite limit means that the scatter is never shortened on this last zip.
  zip_aim(land, target, std::numeric_limits<float>::infinity(), z, m);
  append_zip_point(z);
}

// Finds the surface near point, shifts the landing spot at random within that surface's plane and
// probes again to put the shifted spot on real terrain. It returns true whenever the first probe
// hit, even if the second missed, because normal is then good to use.
bool crawl_locomotion::zip_aim(const vector3d& from, const vector3d& point, float scatter_limit, vector3d& aim,
                               vector3d& normal) {
  const vector3d u = unit(point - from);
  vector3d hit;
  aim = point;  // a hop whose first probe meets nothing aims at the point itself
  // Reaches two units past the point, so that a surface lying a little behind a node is still
  // found.
  if (!terrain_probe(from, point + u * 2.0f, hit, normal)) return false;
  const vector3d c = hit + normal * 0.1f;
  vector3d s = in_plane_scatter(normal);
  // Shortens the scatter and keeps its direction: with a limit of 0.75, an offset 1.5 long is
  // halved.
  if (s.length2() > scatter_limit * scatter_limit) s = s * (scatter_limit / s.length());
  vector3d hit2, m2;
  // The end is pushed half a unit onwards along the flight so that the ray goes through the
  // surface at the shifted spot. When it meets nothing, as past an edge, the unshifted spot c is
  // used. Either way the aim stays 0.1 off the surface.
  aim = terrain_probe(from, c + s + u * 0.5f + normal * 0.15f, hit2, m2) ? hit2 + m2 * 0.1f : c;
  return true;
}

// ---- Commands from their pools ----

goto_command* crawl_locomotion::append_goto(const vector3d& point, float radius) {
  // Taken from a pool for this crawler, so a command that is done with must go back there and not
  // be deleted. The new command joins the end of the queue and runs after those already in it.
  goto_command* c = goto_command::cache::acquire(this);
  c->set(point, run, radius, true);
  commands.push_back(c);
  return c;
}

path_goto_command* crawl_locomotion::append_path_goto(const vector3d& point, float radius) {
  path_goto_command* c = path_goto_command::cache::acquire(this);
  c->set(point, run, radius, true);
  commands.push_back(c);
  return c;
}

face_command* crawl_locomotion::append_face(const vector3d& point) {
  face_command* c = face_command::cache::acquire(this);
  c->set_point(point, turn_rate);
  commands.push_back(c);
  return c;
}

zip_command* crawl_locomotion::append_zip_point(const vector3d& point) {
  zip_command* c = zip_command::cache::acquire(this);
  // The command gets the hook as a plain pointer, so a queued zip must not outlive the hook
  // entity.
  c->set_point(point, zip_attach_node, zipline_material, zip_hook_entity.get(), zip_speed, line_speed, show_zip_line);
  commands.push_back(c);
  return c;
}

// As append_zip_point, but the command is given a whole line query in place of a bare point.
zip_command* crawl_locomotion::append_zip_query(const line_query& query) {
  zip_command* c = zip_command::cache::acquire(this);
  c->set_query(query, zip_attach_node, zipline_material, zip_hook_entity.get(), zip_speed, line_speed, show_zip_line);
  commands.push_back(c);
  return c;
}

// ---- Probes ----

bool crawl_locomotion::terrain_probe(const vector3d& from, const vector3d& to, vector3d& hit, vector3d& normal) {
  // Counted before the world is looked up, so the count covers attempts and not only queries that
  // ran. The same holds for the other probes.
  ++probe_count;
  level_world* w = level_world::instance;
  return w != nullptr && w->world_segment_query(from, to, nullptr, 1, hit, normal, nullptr, nullptr);
}

bool crawl_locomotion::entity_probe(const vector3d& from, const vector3d& to) {
  ++probe_count;
  level_world* w = level_world::instance;
  entity* body = get_entity();
  if (w == nullptr || body == nullptr) return false;
  vector3d hit, normal;
  // The search starts from the body's own region, which is why this probe needs a body and the
  // terrain probe does not.
  return w->world_segment_query(from, to, body->get_primary_region(), 0x2002, hit, normal, nullptr, nullptr);
}

bool crawl_locomotion::scenery_probe(line_query& q, const vector3d& from, const vector3d& to, bool allow_swap) {
  ++probe_count;
  q.start = from;
  q.end = to;
  // 0x2003 joins the terrain probe's 1 and the entity probe's 0x2002, so one query covers both
  // kinds.
  return q.check(0x2003, allow_swap);
}

bool crawl_locomotion::clear_sight(const vector3d& from, const vector3d& to) {
  ++probe_count;
  level_world* w = level_world::instance;
  entity* body = get_entity();
  // With no world or no body nothing can stand in the way, so the sight counts as clear; this
  // matches the probes above, which report no hit in that case.
  if (w == nullptr || body == nullptr) return true;
  vector3d hit, normal;
  return !w->world_segment_query(from, to, body->get_primary_region(), 0x2003, hit, normal, nullptr, nullptr);
}

}  // namespace zv
