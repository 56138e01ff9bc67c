// sample_font: writes the sample game's font: the metrics file NAME.fon and its texture NAME.tga,
// the built-in 8x12 image.
//   sample_font FOLDER NAME
#include <cstdio>
#include <string>

#include "tools/fon/program/data_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sample_font FOLDER NAME\n");
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/" + argv[2];
  if (!zv::tools::save_font8x12(base)) return std::fprintf(stderr, "sample_font: cannot write %s\n", base.c_str()), 1;
  return 0;
}
