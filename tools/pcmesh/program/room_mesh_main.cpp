// room_mesh: writes a room of the sample level as a level mesh file (tools/pcmesh/pcmesh_writer.h).
//   room_mesh OUTPUT.pcmesh NAME X0 X1 Z0 Z1 HEIGHT none|x0|x1|both [DOOR_HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/pcmesh/pcmesh_writer.h"

int main(int argc, char** argv) {
  if (argc != 9 && argc != 10) {
    std::fprintf(stderr, "usage: room_mesh OUTPUT.pcmesh NAME X0 X1 Z0 Z1 HEIGHT none|x0|x1|both [DOOR_HEIGHT]\n");
    return 2;
  }
  float v[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const int at = i < 5 ? 3 + i : 9;
    if (at >= argc) break;
    char* end = nullptr;
    v[i] = std::strtof(argv[at], &end);
    if (*end != '\0' || end == argv[at]) return std::fprintf(stderr, "room_mesh: not a number: %s\n", argv[at]), 2;
  }
  const std::string doors = argv[8];
  const auto d = zv::tools::pcmesh_room(argv[2], v[0], v[1], v[2], v[3], v[4], doors == "x0" || doors == "both",
                                        doors == "x1" || doors == "both", 2.0f, v[5]);
  const std::string bytes = zv::tools::pcmesh_bytes(d);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return std::fprintf(stderr, "room_mesh: cannot write %s\n", argv[1]), 1;
  return 0;
}
