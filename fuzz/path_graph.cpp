// The bodies of a "paths:" or "camera_paths:" section (the first byte chooses which), in either
// chunk form: each path read as the scene reader hands it over, then the queries on what was read.
#include <memory>

#include "fuzz/chunk_harness.h"
#include "world/paths/path_graph.h"
#include "world/testing/fake_level.h"

namespace {

void run_queries(zv::path_graph& g) {
  const zv::vector3d points[] = {{0, 0, 0}, {3, 1, -2}, {-50, 0, 7}};
  for (const zv::vector3d& p : points) {
    g.find_nearest_node(p, true, true);
    g.find_nearest_node(p, false, false);
    g.pick_random_node(p, false, 1.0f, 50.0f);
    zv::vector3d out;
    g.nearest_patrol_node(p, out, 0);
    g.pick_next_node_near(p, points[0], out, -1);
  }
  if (g.nodes.empty()) return;
  zv::path_route route;
  const bool found = g.route_between_nodes(g.nodes.front(), g.nodes.back(), route);
  // Whatever the reader accepts, the game's search gives the depth-first walk's route, which is only
  // walked on small graphs: it is exponential in the cycles.
  if (g.nodes.size() <= 10) {
    zv::path_route walked;
    const bool also = g.route_between_nodes(g.nodes.front(), g.nodes.back(), walked, zv::route_search::depth_first);
    if (found != also || route.nodes != walked.nodes || route.cost != walked.cost || route.length != walked.length) {
      __builtin_trap();
    }
  }
  if (found) {
    zv::vector3d to;
    for (int i = 0; i < 4 && route.next_waypoint(points[1], points[0], 0.5f, to, nullptr, false); ++i) {
    }
    route.cost_change = 1.0f;
    g.remove_route_cost(route);
  }
  for (zv::path_edge* e : g.edges) {
    if (!e->is_spline()) continue;
    auto* s = static_cast<zv::path_spline_edge*>(e);
    zv::path_cursor cursor;
    zv::vector3d at;
    for (float d : {0.0f, 1.5f, 1e6f, -3.0f}) {
      cursor.distance = d;
      s->point_at_distance(cursor, at);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("path_graph");
  static zv::testing_support::fake_level level;
  static bool made = [] {
    level.add_region("HALF", zv::vector3d(-100, -100, -100), zv::vector3d(0, 100, 100));
    level.walls.push_back({zv::vector3d(0, 0, 50), zv::vector3d(0, 0, -1)});
    zv::level_world::instance = &level;
    zv::path_graph::init_scratch();
    return true;
  }();
  (void)made;
  if (size == 0) return 0;
  const bool camera_paths = (data[0] & 1) != 0;
  const char* name = scratch.write(data + 1, size - 1);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    for (int paths = 0; paths < 64; ++paths) {
      zv::pooled_string token;
      file.read_string(token);
      if (token.length() == 0 || token == "chunkend") break;
      auto graph = std::make_unique<zv::path_graph>();
      if (camera_paths) graph->track = new zv::camera_track;
      graph->read(file, token);
      run_queries(*graph);
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
