// nibf_writer: writes the binary form ("NIBF") of a text chunk file.
//   nibf_writer TEXT OUTPUT
// Quoted tokens become strings, numbers with a point or an exponent floats, other numbers ints and
// other bare words ids; what has no binary form is refused and nothing is written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/chunk/nibf_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nibf_writer TEXT OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nibf_writer: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zv::nibf_writer out;
  std::string why;
  if (!zv::nibf_from_text(text, out, why)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 1;
  }
  if (!out.save(argv[2])) {
    std::fprintf(stderr, "nibf_writer: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
