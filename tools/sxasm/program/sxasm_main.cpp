// sxasm: assembles a script source into NAME.sx and NAME.sxl, or lists a code file.
//   sxasm SOURCE OUTPUT.sx     writes OUTPUT.sx and OUTPUT.sxl
//   sxasm -d CODE.sxl          lists the code words
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sxasm/sxasm.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  // Three arguments fit both forms, so -d has to be tested first; a source file of that name
  // cannot be assembled.
  if (argc == 3 && std::string(argv[1]) == "-d") {
    // Binary mode, since a code byte may look like a line end.
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "sxasm: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint16_t> words;
    std::string error;
    if (!zv::sxasm::code_words(bytes, words, &error)) {
      std::fprintf(stderr, "sxasm: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(zv::sxasm::disassemble(words.data(), words.size()).c_str(), stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: sxasm SOURCE OUTPUT.sx | sxasm -d CODE.sxl\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "sxasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The work is done wholly in memory, so an error in the source leaves existing output files
  // untouched.
  zv::sxasm::output out = zv::sxasm::assemble(text.str());
  if (!out.ok) {
    std::fprintf(stderr, "%s: %s\n", argv[1], out.error.c_str());
    return 1;
  }
  std::string sx_name = argv[2];
  const bool sx = zv::tools::write_file(sx_name, out.sx);
  // The code file's name is the output name plus "l", so the output has to end in ".sx" to give
  // ".sxl". Both writes are tried before either result is tested, and the message names the first
  // file even when the second failed.
  const bool sxl = zv::tools::write_file(sx_name + "l", std::string(out.sxl.begin(), out.sxl.end()));
  if (!sx || !sxl) {
    std::fprintf(stderr, "sxasm: cannot write %s\n", sx_name.c_str());
    return 1;
  }
  return 0;
}
