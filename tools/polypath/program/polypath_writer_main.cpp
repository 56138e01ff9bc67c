// polypath_writer: writes a navigation mesh file.
//   polypath_writer OUTPUT.path [--binary] grid ROWS COLS SPACING
//   polypath_writer OUTPUT.path [--binary] floors CELL MINX MINZ MAXX MAXZ Y [MINX MINZ MAXX MAXZ Y ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/polypath/polypath_writer.h"
#include "tools/write_file.h"

namespace {

bool number(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  // Both tests are needed: "12x" leaves end on the x, while an empty text leaves end at its start,
  // where the zero already stands.
  if (*end != '\0' || end == text) return std::fprintf(stderr, "polypath_writer: not a number: %s\n", text), false;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: polypath_writer OUTPUT.path [--binary] grid ROWS COLS SPACING\n"
               "       polypath_writer OUTPUT.path [--binary] floors CELL MINX MINZ MAXX MAXZ Y [...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  int at = 2;
  // argv[2] exists because argc is at least 3; once the option is stepped over, the form word has
  // to be checked for again.
  const bool binary = std::strcmp(argv[at], "--binary") == 0;
  if (binary) ++at;
  if (at >= argc) return usage();
  zv::tools::polypath_description mesh;
  const std::string form = argv[at++];
  if (form == "grid") {
    if (argc - at != 3) return usage();
    float rows = 0, cols = 0, spacing = 0;
    if (!number(argv[at], rows) || !number(argv[at + 1], cols) || !number(argv[at + 2], spacing)) return 2;
    // The bounds are tested before the cast cuts the fraction, so 0.9 rows is refused and 2.5
    // becomes 2. Written as !(spacing > 0), the test also turns down a NaN, which strtof can read.
    if (rows < 1 || cols < 1 || !(spacing > 0)) return usage();
    mesh = zv::tools::grid_path(static_cast<int>(rows), static_cast<int>(cols), spacing);
  } else if (form == "floors") {
    float cell = 0;
    if (at >= argc || !number(argv[at++], cell) || !(cell > 0)) return usage();
    // The rest must be whole groups of five, at least one: 10 numbers are two floors, 7 are
    // refused.
    if (argc - at < 5 || (argc - at) % 5 != 0) return usage();
    for (; at < argc; at += 5) {
      float v[5];
      for (int k = 0; k < 5; ++k) {
        if (!number(argv[at + k], v[k])) return 2;
      }
      if (!(v[0] < v[2]) || !(v[1] < v[3])) return std::fprintf(stderr, "polypath_writer: a floor has no size\n"), 2;
      mesh.add_floor(v[0], v[1], v[2], v[3], v[4], cell);
    }
  } else {
    return usage();
  }
  // The mesh is complete before anything is written, so a bad argument leaves no output. Exit code
  // 1 marks a failed write, 2 bad arguments.
  if (!zv::tools::write_file(argv[1], zv::tools::polypath_bytes(mesh, binary))) return std::fprintf(stderr, "polypath_writer: cannot write %s\n", argv[1]), 1;
  return 0;
}
