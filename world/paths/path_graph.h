#pragma once
// path_graph: a named graph of path nodes joined by straight or spline edges, read from the scene's
// "paths:" and "camera_paths:" sections.
//
// Rules of the room:
// - The world owns the level's graphs (one per name, the first read wins) and deletes them with
//   itself; the path code keeps a global list of every graph, which the world empties when it goes.
// - The graphs themselves derive from this class until the path code is built.
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class path_graph {
public:
  explicit path_graph(const pooled_string& graph_name) : name(graph_name) {}
  path_graph(const path_graph&) = delete;
  path_graph& operator=(const path_graph&) = delete;
  virtual ~path_graph() = default;

  pooled_string name;
};

}  // namespace zv
