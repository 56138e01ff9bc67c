// room_mesh: writes a room of the sample level as a level mesh file (tools/pcmesh/pcmesh_writer.h).
//   room_mesh OUTPUT.pcmesh NAME X0 X1 Z0 Z1 HEIGHT none|x0|x1|both [DOOR_TOP [GAP_X0 GAP_X1 GAP_DEPTH GAP_DROP]]
//             [block MINX MINY MINZ MAXX MAXY MAXZ TILT_X ...]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/write_file.h"

namespace {

// Succeeds only if the whole text is a number: an empty text stops at its start, and "3x" leaves
// an x behind.
bool number(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  // The blocks come last, each after the word "block".
  int room_args = argc;
  // Afterwards room_args counts the arguments before the first block, the program's name included.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "block") == 0) {
      room_args = i;
      break;
    }
  }
  // Accepts 9 arguments for a plain room, 10 with DOOR_TOP and 14 with a gap. Each block adds 8,
  // the word and seven numbers, so the reads below stay inside argv.
  if ((room_args != 9 && room_args != 10 && room_args != 14) || (argc - room_args) % 8 != 0) {
    std::fprintf(stderr, "usage: room_mesh OUTPUT.pcmesh NAME X0 X1 Z0 Z1 HEIGHT none|x0|x1|both "
                         "[DOOR_TOP [GAP_X0 GAP_X1 GAP_DEPTH GAP_DROP]] [block MINX MINY MINZ MAXX MAXY MAXZ TILT_X ...]\n");
    return 2;
  }
  float v[10] = {};
  for (int i = 0; i < room_args - 4; ++i) {
    // Steps over the door word in argv[8]: v[0] to v[4] come from argv[3] to argv[7], and v[5]
    // onwards from argv[9].
    const int arg = i < 5 ? 3 + i : 4 + i;
    if (!number(argv[arg], v[i])) return std::fprintf(stderr, "room_mesh: not a number: %s\n", argv[arg]), 2;
  }
  std::optional<std::array<float, 4>> gap;
  if (room_args == 14) {
    // The negated comparisons also turn away NaN, which strtof accepts as a number.
    if (!(v[6] < v[7]) || v[6] <= v[0] || v[7] >= v[1] || !(v[9] >= 0.0f) || !(v[8] > v[9])) {
      return std::fprintf(stderr, "room_mesh: the gap must lie inside the room, deeper than its drop\n"), 2;
    }
    gap = std::array<float, 4>{v[6], v[7], v[8], v[9]};
  }
  std::vector<zv::tools::pcmesh_block> blocks;
  for (int i = room_args; i < argc; i += 8) {
    float b[7];
    for (int k = 0; k < 7; ++k) {
      if (std::strcmp(argv[i], "block") != 0 || !number(argv[i + 1 + k], b[k])) {
        return std::fprintf(stderr, "room_mesh: not a block: %s %s\n", argv[i], argv[i + 1 + k]), 2;
      }
    }
    // A block needs its minimum below its maximum on all three axes.
    if (!(b[0] < b[3]) || !(b[1] < b[4]) || !(b[2] < b[5])) {
      return std::fprintf(stderr, "room_mesh: block %d has no size\n", static_cast<int>(blocks.size())), 2;
    }
    blocks.push_back({{b[0], b[1], b[2]}, {b[3], b[4], b[5]}, b[6]});
  }
  const std::string doors = argv[8];
  // The word "none" matches neither test and leaves both walls closed.
  const auto d = zv::tools::pcmesh_room(argv[2], v[0], v[1], v[2], v[3], v[4], doors == "x0" || doors == "both",
                                        doors == "x1" || doors == "both", 2.0f, room_args >= 10 ? v[5] : 0.0f, gap,
                                        blocks);
  // A failed write exits with 1, bad arguments with 2.
  if (!zv::tools::write_file(argv[1], zv::tools::pcmesh_bytes(d))) return std::fprintf(stderr, "room_mesh: cannot write %s\n", argv[1]), 1;
  return 0;
}
