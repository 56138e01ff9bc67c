#pragma once
// sxasm: the script assembler, test and sample-data infrastructure. It turns a small text assembly
// form (see tools/README.md) into a compiled script executable: the ".sx" description in the chunk
// text form and the ".sxl" code file of 16-bit little-endian words, laid out exactly as the script
// machine's loader reads them. It also encodes and lists single instructions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::sxasm {

struct output {
  bool ok = false;
  std::string error;         // "line N: ..." when !ok: every operand is checked against its words
  std::string sx;            // the ".sx" text
  std::vector<uint8_t> sxl;  // the code file
};

output assemble(const std::string& source);

// One instruction that needs no link entry (NUM, WORD, SPR, raw "#" immediates ...), into words.
bool encode_instruction(const std::string& line, std::vector<uint16_t>& words, std::string* error = nullptr);

// The words of a code file's bytes (little-endian); false, with the reason, for an odd byte count.
bool code_words(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& words, std::string* error = nullptr);

// Lists code words one instruction a line, in a form encode_instruction reads back (link operands
// as raw "#" immediates). A truncated last instruction is listed as ".word" lines.
std::string disassemble(const uint16_t* words, size_t count);

}  // namespace zv::sxasm
