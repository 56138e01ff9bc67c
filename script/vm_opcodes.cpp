/*
 * Turns mode and opcode numbers into listing texts by direct indexing, so each entry must sit at
 * the position of its enum value.
 */
#include "script/vm_opcodes.h"

namespace zv {

namespace {

const char* const mode_names[MODE_COUNT] = {"NULL", "NUM", "NUMR", "STR", "WORD", "PCR", "SPR", "POPO", "SDR",
                                            "SFR", "LFR", "CLV", "PCR_SYM", "SPR_SYM", "SYM", "SIG", "PSIG"};
// Opcode 36 (OP_STR_EQ) picks the second "EQ". Raising OP_COUNT without adding a text compiles and
// leaves a null last entry.
const char* const opcode_names[OP_COUNT] = {
    "ADD", "AND", "BF",  "BRA", "BSL", "BSR", "BST", "BTH", "DEC", "DIV", "DUP", "EQ",      "GE",      "GT",  "INC",
    "KIL", "LE",  "LND", "LNT", "LOR", "LT",  "MOD", "MUL", "NE",  "NEG", "NOP", "NOT",     "OR",      "POP", "PSH",
    "RET", "SHL", "SHR", "SPA", "SUB", "XOR", "EQ",  "NE",  "PCR_SYM", "SPR_SYM", "LND", "LOR", "ECB", "SCB", "ECO",
    "SCO", "KL2"};

}  // namespace

const char* vm_mode_name(int mode) { return mode >= 0 && mode < MODE_COUNT ? mode_names[mode] : nullptr; }
const char* vm_opcode_name(int opcode) { return opcode >= 0 && opcode < OP_COUNT ? opcode_names[opcode] : nullptr; }

}  // namespace zv
