#pragma once
// anmx_writer: writes animation files (".anml", ANMX: visual/anim/anmx_format.h) and lip-sync files
// (VOQ) for the tests, the fuzz seeds, the benchmarks and the sample game.
//
// Layout: the header, the node records, then node by node its prs block followed by its channels
// (position, rotation, scale) and its signal block, every part on a 4-byte boundary. Rotations are
// written as their components x 32767, rounded and kept within the 16-bit range. Every header field
// can be overridden and anmx_layout tells where each part went, so a test can break a file by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/write_file.h"

namespace zv::tools {

struct anmx_position_key {
  float time, x, y, z;
};
struct anmx_rotation_key {
  float time, w, x, y, z;
};
struct anmx_scale_key {
  float time, scale;
};
struct anmx_signal_key {
  float time;
  uint32_t mask;
};

struct anmx_node {
  std::string name;       // packed into the record's 32 bytes; "" and "FAKEROOT" match any entity
  uint32_t first_child = 0;   // node indices, 0 for none
  uint32_t next_sibling = 0;
  bool has_prs = false;
  bool relative = false;
  std::optional<float> prs_end_time;  // by default the largest last-key time (0 when none is positive)
  std::vector<anmx_position_key> positions;
  std::vector<anmx_rotation_key> rotations;
  std::vector<anmx_scale_key> scales;
  bool has_signals = false;
  std::optional<float> signal_end_time;  // by default the last key's time
  std::vector<anmx_signal_key> signals;
};

struct anmx_description {
  std::vector<anmx_node> nodes;
  uint32_t roots = 0;  // the first `roots` nodes
  uint32_t version = 0x100;
  std::optional<uint32_t> root_word;  // by default the root count
  float floor_offset = 0.0f;
  float length = 1.0f;
  std::optional<int32_t> node_count;

  // A root; roots come before every other node.
  int add_root(const std::string& name);
  // A child of parent, after its other children.
  int add_child(int parent, const std::string& name);
  anmx_node& node(int i) { return nodes.at(static_cast<size_t>(i)); }
};

// Where the parts of each node went (0: not written).
struct anmx_layout {
  struct node_parts {
    uint32_t record = 0, prs = 0, positions = 0, rotations = 0, scales = 0, signals = 0;
  };
  std::vector<node_parts> nodes;
};

std::string anmx_bytes(const anmx_description& d, anmx_layout* layout = nullptr);

// A VOQ file: the tag, the version byte, the rate and the samples.
std::string voq_bytes(uint8_t rate, const std::vector<uint8_t>& samples, uint8_t version = 0x10);

}  // namespace zv::tools
