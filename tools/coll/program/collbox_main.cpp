// collbox: writes a collision mesh file of axis-aligned boxes.
//   collbox OUTPUT.coll MINX MINY MINZ MAXX MAXY MAXZ [MINX ... MAXZ ...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/coll/coll_writer.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  // Each box takes six numbers after the program and output names: one box makes argc 8, two make
  // 14.
  if (argc < 8 || (argc - 2) % 6 != 0) {
    std::fprintf(stderr, "usage: collbox OUTPUT.coll MINX MINY MINZ MAXX MAXY MAXZ [...]\n");
    return 2;
  }
  zv::tools::coll_description mesh;
  for (int i = 2; i < argc; i += 6) {
    zv::tools::coll_point lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
      char* end = nullptr;
      lo[k] = std::strtof(argv[i + k], &end);
      // strtof leaves end at the first character it did not use, so 5m is refused at the m.
      if (*end != '\0') return std::fprintf(stderr, "collbox: not a number: %s\n", argv[i + k]), 2;
      hi[k] = std::strtof(argv[i + 3 + k], &end);
      if (*end != '\0') return std::fprintf(stderr, "collbox: not a number: %s\n", argv[i + 3 + k]), 2;
      // The negated form also refuses a NaN, for which any comparison is false.
      if (!(lo[k] < hi[k])) return std::fprintf(stderr, "collbox: box %d has no size\n", (i - 2) / 6), 2;
    }
    mesh.add_box(lo, hi);
  }
  // Boxes are all parsed before this point, so bad arguments leave no file behind.
  if (!zv::tools::write_file(argv[1], zv::tools::coll_bytes(mesh))) {
    std::fprintf(stderr, "collbox: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
