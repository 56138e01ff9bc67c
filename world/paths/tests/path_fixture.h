#pragma once
// The path tests' set-up: a running world (a fake level of one region from -1000 to 1000 on every
// axis), a scratch data folder for path bodies, and a capture of every report. Graphs are read from
// text the way the scene reader hands them over: the path's name token first, then the body.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/context_stack.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "world/paths/path_graph.h"
#include "world/testing/fake_level.h"

namespace zv::testing_support {

class path_test : public reader_test {
protected:
  path_test() { everywhere = level.add_region("ALL", vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000)); }

  // The graph of a path entry: its name and body (up to and including "chunkend").
  std::unique_ptr<path_graph> read(const std::string& entry, bool camera_path = false) {
    const std::string name = write_case(entry);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    pooled_string token;
    file.read_string(token);
    auto graph = std::make_unique<path_graph>();
    if (camera_path) graph->track = new camera_track;
    graph->read(file, token);
    last_token = token.c_str();
    return graph;
  }
  // The fatal report of reading the entry, or "<none>".
  std::string read_fatal(const std::string& entry) {
    test_support::report_capture::debug_output.clear();
    try {
      read(entry);
    } catch (const fatal_trap&) {
      return test_support::report_capture::debug_output;
    }
    return "<none>";
  }
  static std::string reports() { return test_support::report_capture::debug_output; }

  test_support::report_capture capture;
  context_stack context;
  fake_level level;
  fake_level::installed running{level};
  fake_region_entry* everywhere = nullptr;
  std::string last_token;
};

// Positions of a route's nodes as text: "(0,0,0) (10,0,0)".
inline std::string route_text(const path_route& r) {
  std::string out;
  char buffer[64];
  for (const path_node* n : r.nodes) {
    std::snprintf(buffer, sizeof buffer, "%s(%g,%g,%g)", out.empty() ? "" : " ", n->position.x, n->position.y,
                  n->position.z);
    out += buffer;
  }
  return out;
}

}  // namespace zv::testing_support
