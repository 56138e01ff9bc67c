/*
 * Checks the script assembler in both directions. Single instructions go from text to 16-bit
 * words, back to a listing, and from that listing to words again. Whole sources go through
 * assemble, which yields a text description (sx) and the code bytes (sxl), or a single error that
 * carries its source line. The last test covers the step from code bytes to words. The cases share
 * no state, so each can be run alone.
 */
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

// The listing is kept apart from the source because the disassembler writes its own normal form:
// "PSH NUM 1.0" comes back as "PSH NUM 1".
struct encoding_case {
  const char* source;
  std::vector<uint16_t> words;
  const char* listing;
};

class Encoding : public testing::TestWithParam<encoding_case> {};

TEST_P(Encoding, assembles_and_lists_back) {
  const encoding_case& c = GetParam();
  std::vector<uint16_t> words;
  std::string error;
  ASSERT_TRUE(sxasm::encode_instruction(c.source, words, &error)) << error;
  EXPECT_EQ(words, c.words);
  // The disassembler ends its line with a newline, which the table leaves out.
  EXPECT_EQ(sxasm::disassemble(words.data(), words.size()), std::string(c.listing) + "\n");
  // The listing is assembled in its turn, so a listing that reads well but stands for other words
  // fails here.
  std::vector<uint16_t> again;
  ASSERT_TRUE(sxasm::encode_instruction(c.listing, again));
  EXPECT_EQ(again, c.words);
}

// Two-word operands go high word first: 1.0 is 0x3F800000, stored as 0x3F80, 0x0000. Negative
// operands are two's complement, so -20 is 0xFFEC. The size in POP.8 takes a word of its own
// before the operand. The first word holds the opcode in its high byte and the mode in its low
// byte, and numbers without a name are listed in decimal: 0x3C14 is OP60 M20.
INSTANTIATE_TEST_SUITE_P(Examples, Encoding,
    testing::Values(encoding_case{"PSH NUM 1.0", {0x1D01, 0x3F80, 0x0000}, "PSH NUM 1"},
                    encoding_case{"POP.8 SPR -12", {0x1C86, 0x0008, 0xFFF4}, "POP.8 SPR -12"},
                    encoding_case{"BRA WORD -20", {0x0304, 0xFFEC}, "BRA WORD -20"},
                    encoding_case{"BSL LFR #0x00020005", {0x040A, 0x0002, 0x0005}, "BSL LFR #0x00020005"},
                    encoding_case{"RET", {0x1E00}, "RET"},
                    encoding_case{"SEQ STR #0x00010000", {0x2403, 0x0001, 0x0000}, "SEQ STR #0x00010000"},
                    encoding_case{"SLOR", {0x2900}, "SLOR"},
                    encoding_case{"PSH SIG #3", {0x1D0F, 0x0003}, "PSH SIG #3"},
                    encoding_case{"OP60 M20", {0x3C14}, "OP60 M20"}));

TEST(Assembler, writes_the_executable_layout) {
  sxasm::output out = sxasm::assemble(
      "; a global object with a constructor and a hook\n"
      "object _test global\n"
      "static 4\n"
      "staticvar count num 0\n"
      "func _test()\n"
      "  RET\n"
      "func numbers_init(num,str)\n"
      "top:\n"
      "  PSH STR \"hi\"\n"
      "  BRA WORD top\n");
  ASSERT_TRUE(out.ok) << out.error;
  // Names are given by their place in the string table, in order of first use: _test is 0, num 1,
  // numbers_init 2, str 3. So "func 2 Nparms 2 1 3" is numbers_init taking a num and a str, and
  // parmsize 8 is their two 4-byte values. Its code starts at byte 2, after the RET of _test.
  EXPECT_EQ(out.sx,
            "strngtbl 5\n  \"_test\"\n  \"num\"\n  \"numbers_init\"\n  \"str\"\n  \"hi\"\n"
            "scrobjs\n"
            "scrobj 0 global\n"
            "  Nstatic 1 \"count\" 1 0\n  statsize 4\n  datasize 0\n  Nfuncs 2\n"
            "  func 0 parmsize 0 links 0 codesiz 2 code 0\n"
            "  func 2 Nparms 2 1 3 parmsize 8 links 1 4 codesiz 10 code 2\n"
            "chunkend\n");
  // Words are stored low byte first, so RET (0x1E00) is 00 1E. The branch offset counts from the
  // end of the branch: top is at byte 0 of its function and the branch ends at byte 10, which
  // gives -10, or F6 FF.
  EXPECT_EQ(out.sxl, (std::vector<uint8_t>{0x00, 0x1E, 0x03, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0xF6, 0xFF}));
}

TEST(Assembler, reports_errors_with_their_line) {
  struct error_case {
    const char* source;
    const char* error;
  };
  // Messages are compared whole, so wording, line number and range limits are all fixed here. The
  // range depends on the place: a .word may be signed or unsigned (-32768..65535), while an SPR
  // operand is signed alone (-32768..32767).
  const error_case cases[] = {
      {"object o\nfunc f()\n  FOO\n", "line 3: unknown opcode FOO"},
      {"object o\nfunc f()\n  PSH BAR 1\n", "line 3: unknown mode BAR"},
      {"object o\nfunc f()\n  BRA WORD nowhere\n", "line 3: unknown label nowhere"},
      {"  RET\n", "line 1: instruction outside a function: RET"},
      {"object o\nfunc f()\n  BSR SFR o g()\n", "line 3: unknown function o::g()"},
      {"object o\nfunc f\n", "line 2: bad signature f"},
      // Every operand must fit its words, and nothing may be left over.
      {"object o\nfunc f()\n  .word 70000\n", "line 3: word 70000 is outside -32768..65535"},
      {"object o\nfunc f()\n  PSH SPR 40000\n", "line 3: operand 40000 is outside -32768..32767"},
      {"object o\nfunc f()\n  SPA WORD -40000\n", "line 3: operand -40000 is outside -32768..32767"},
      {"object o\nfunc f()\n  PSH STR \"open\n", "line 3: unclosed quote"},
      {"object o\nfunc f()\n  PSH NUM 1e50\n", "line 3: number 1e50 is outside the float range"},
      {"object o\nfunc f()\n  PSH NUM 0x100000000\n", "line 3: float bits 0x100000000 is outside 0..4294967295"},
      {"object o\nfunc f()\n  PSH NUM #0x100000000\n", "line 3: raw immediate 0x100000000 is outside -2147483648..4294967295"},
      {"object o\nfunc f()\n  PSH SIG #70000\n", "line 3: raw immediate 70000 is outside -32768..65535"},
      {"object o\nfunc f()\n  PSH NUM 1 2\n", "line 3: unexpected operand 2"},
      {"object o\nfunc f()\n  PSH SDR o 70000\n", "line 3: static offset 70000 is outside 0..65535"},
      {"object o\nfunc f()\n  BSR SFR o 70000\n", "line 3: function number 70000 is outside 0..65535"},
      {"object o\nfunc f()\n  RET.70000\n", "line 3: operand size 70000 is outside 0..65535"},
      {"object o\nstatic -4\n", "line 2: size -4 is outside 0..2147483647"},
      {"object o\nfunc f() parmsize 70000\n", "line 2: parameter block size 70000 is outside 0..65535"},
      {"object o bogus\n", "line 1: unexpected bogus"},
  };
  for (const error_case& c : cases) {
    sxasm::output out = sxasm::assemble(c.source);
    EXPECT_FALSE(out.ok) << c.source;
    EXPECT_EQ(out.error, c.error);
  }
}

// The branch itself counts towards the distance: 34000 bytes of data and its own 4 make -34004,
// below the -32768 a word can hold. The line is 3 opening lines, 1700 data lines and the branch:
// 1704.
TEST(Assembler, refuses_a_branch_past_a_16_bit_offset) {
  std::string far = "object o\nfunc f()\ntop:\n";
  for (int i = 0; i < 1700; ++i) far += "  .word 0 0 0 0 0 0 0 0 0 0\n";  // 34000 bytes
  sxasm::output out = sxasm::assemble(far + "  BRA WORD top\n");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "line 1704: label top is -34004 bytes away, past a 16-bit offset");
}

TEST(Assembler, code_files_of_an_odd_size_are_refused) {
  std::vector<uint16_t> words;
  std::string error;
  // Pairs are read low byte first, so 00 1E becomes 0x1E00.
  EXPECT_TRUE(sxasm::code_words({0x00, 0x1E, 0x01, 0x1D}, words, &error));
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1E00, 0x1D01}));
  EXPECT_FALSE(sxasm::code_words({0x00, 0x1E, 0x01}, words, &error));
  EXPECT_EQ(error, "odd size (3 bytes): a code file holds 16-bit words");
}

}  // namespace
}  // namespace zv
