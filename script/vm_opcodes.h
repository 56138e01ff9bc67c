#pragma once
// The instruction set of the script machine: opcode and operand-mode numbers, the width of each
// mode's immediate, and the texts that listings use.
//
// An instruction is its word (bits 0-6 mode, bit 7 "a size word follows", bits 8-15 opcode), the
// optional size word (operand size in bytes, 4 when absent), then the immediate: two words for a
// 32-bit mode (high half first), one word for a 16-bit mode, none otherwise. Words are 16-bit
// little-endian in the code file.

#include <cstdint>

namespace zv {

enum vm_mode : uint8_t {
  MODE_NULL = 0,
  MODE_NUM = 1,
  MODE_NUMR = 2,
  MODE_STR = 3,
  MODE_WORD = 4,
  MODE_PCR = 5,
  MODE_SPR = 6,
  MODE_POPO = 7,
  MODE_SDR = 8,
  MODE_SFR = 9,
  MODE_LFR = 10,
  MODE_CLV = 11,
  MODE_PCR_SYM = 12,
  MODE_SPR_SYM = 13,
  MODE_SYM = 14,
  MODE_SIG = 15,
  MODE_PSIG = 16,
  MODE_COUNT = 17,
};

enum vm_opcode : uint8_t {
  OP_ADD = 0, OP_AND, OP_BF, OP_BRA, OP_BSL, OP_BSR, OP_BST, OP_BTH, OP_DEC, OP_DIV,
  OP_DUP = 10, OP_EQ, OP_GE, OP_GT, OP_INC, OP_KIL, OP_LE, OP_LND, OP_LNT, OP_LOR,
  OP_LT = 20, OP_MOD, OP_MUL, OP_NE, OP_NEG, OP_NOP, OP_NOT, OP_OR, OP_POP, OP_PSH,
  OP_RET = 30, OP_SHL, OP_SHR, OP_SPA, OP_SUB, OP_XOR, OP_STR_EQ, OP_STR_NE, OP_PCR_SYM, OP_SPR_SYM,
  OP_SIG_LND = 40, OP_SIG_LOR, OP_ECB, OP_SCB, OP_ECO, OP_SCO, OP_KL2,
  OP_COUNT = 47,
};

constexpr uint16_t VM_SIZE_FLAG = 0x80;
constexpr uint32_t VM_MARKER = 0x7BAD05CF;  // a word never written

// Immediate words of a mode: 2, 1 or 0 (modes above 16 carry none).
constexpr int vm_immediate_words(int mode) {
  switch (mode) {
    case MODE_NUM: case MODE_NUMR: case MODE_STR: case MODE_SDR: case MODE_SFR: case MODE_LFR: case MODE_CLV:
      return 2;
    case MODE_WORD: case MODE_PCR: case MODE_SPR: case MODE_POPO: case MODE_SIG: case MODE_PSIG:
      return 1;
    default:
      return 0;
  }
}

constexpr uint16_t vm_instruction_word(int opcode, int mode, bool sized = false) {
  return static_cast<uint16_t>((opcode << 8) | (sized ? VM_SIZE_FLAG : 0) | (mode & 0x7F));
}

// Listing texts, as the machine's own tables hold them (opcodes 36/37 and 40/41 repeat EQ, NE, LND
// and LOR). Null for numbers outside the tables.
const char* vm_mode_name(int mode);
const char* vm_opcode_name(int opcode);

}  // namespace zv
