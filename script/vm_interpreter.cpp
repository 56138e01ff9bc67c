// The interpreter: vm_thread::run and the pre-decoding that its fast paths read.
//
// Every instruction has a general implementation, a decode of its words and a switch on the opcode,
// that follows the instruction set as written. Linking also marks, in a table beside the code (one
// byte per code word), the start of each instruction that has a fast case of its own: the common
// unsized instructions, and a few pairs and triples the compiler emits back to back (a local pushed
// and then used, a comparison and its branch, a counter stepped and kept, a local added into a value
// stored back), which then run as one. The code words are never changed for
// this; a word without a mark, and every instruction when fast cases are off, takes the general path.
// Each fast case checks what it touches exactly as the general path does, so a mark that no longer
// fits its words (code of two functions overlapping in a bad file) can give a wrong result but never
// reach outside the stack, the code image or a table.
#include <bit>
#include <chrono>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"
#include "script/script_executable.h"
#include "script/script_handles.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"

namespace zv {

// Runs script threads over 16-bit code words, on a byte stack whose working unit is a 4-byte word
// holding a float or a handle. Before execution, vm_predecode walks the linked code and writes
// into the mark table which label serves each instruction start; run then picks a counting or
// budgeted run_loop, which jumps from mark to label until the thread ends or a library call has to
// wait. The loop keeps address and stack top in locals, so they must be written back to pc and
// stack.top before outside code looks at the thread, on failure and on exit. Fused cases must
// leave the same stack bytes as the separate instructions they replace.
bool vm_thread::profiling = false;

namespace {

// Bounds the return addresses a thread may hold, so runaway recursion ends in a reported error
// instead of endless growth. The test comes before the push: with 65536 entries already there the
// next call fails, while the 65536th itself is accepted.
constexpr int max_call_depth = 65536;

// Immediate words by mode for every 7-bit mode number.
struct immediate_table {
  // Indexed by the low seven bits of an instruction word, so 128 entries cover what the mask w &
  // 0x7F can yield and lookups need no range check.
  uint8_t words[128];
  constexpr immediate_table() : words() {
    for (int m = 0; m < 128; ++m) words[m] = static_cast<uint8_t>(vm_immediate_words(m));
  }
};
// Built at compile time, so it is ready even for code that runs during static initialisation.
constexpr immediate_table immediates;

// The bit operations see their operands as integers through the engine's one conversion rule.
inline int32_t to_int(float f) { return ftol_truncate(f); }

// These helpers go through memcpy because the stack is a byte buffer: script offsets need not be
// multiples of four, and reading a float through a cast pointer would break the aliasing rules.
inline float ldf(const uint8_t* p) { float f; std::memcpy(&f, p, 4); return f; }
inline void stf(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
inline uint32_t ldw(const uint8_t* p) { uint32_t w; std::memcpy(&w, p, 4); return w; }
inline void stw(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
// Truth on the stack is a float, 1.0 or 0.0. BF and the logical operations test against 0.0, so
// other non-zero values count as true too.
inline float b2f(bool b) { return b ? 1.0f : 0.0f; }
// Sign-extends a one-word operand: 0xFFF8 becomes -8, which is how offsets reach below the stack
// top and branches go backwards.
inline int32_t s16(const uint16_t* code, uint32_t at) { return static_cast<int16_t>(code[at]); }
// A 32-bit operand is stored high word first. The words 0x3F80 and 0x0000 give 0x3F800000, which
// f32 reads as 1.0.
inline uint32_t u32(const uint16_t* code, uint32_t at) { return (static_cast<uint32_t>(code[at]) << 16) | code[at + 1]; }
inline float f32(const uint16_t* code, uint32_t at) { return std::bit_cast<float>(u32(code, at)); }

// The error path of the loop, kept out of its way.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail_at(vm_thread* t, uint32_t at, int top, const char* message) {
  // The loop works on local copies of address and top, so both are put back first; code_fault then
  // finds the thread at the failing instruction. A fused case must adjust at and top before it
  // comes here, or the error would name the wrong instruction.
  t->pc = at;
  t->stack.top = top;
  t->code_fault(message);
}

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail_at(vm_thread* t, uint32_t at, int top,
                                                          const pooled_string& message) {
  // The message text is owned by the caller's temporary, which lives until the end of the full
  // expression; since the call does not return, the pointer stays valid throughout.
  fail_at(t, at, top, message.c_str());
}

// Used only by CHECK_NET_CHANGE, which expands to nothing when NDEBUG is defined; maybe_unused
// keeps such builds free of a warning. The argument taken is the old top minus the new one, so it
// is negative when the function left more than it took.
[[maybe_unused]] [[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail_net_change(
    vm_thread* t, uint32_t at, int top, const script_library_function* lf, int taken) {
  fail_at(t, at, top,
          pooled_string::format("library function %s took %d bytes off the stack; its signature takes %d and leaves %d",
                                lf->signature.c_str(), taken, lf->argument_bytes, lf->result_bytes));
}

script_object_instance* instance_or_fail(vm_thread* t, uint32_t at, int top, uint32_t ref, const char* what,
                                         const script_object_function* f) {
  // A null handle and the marker are told apart from a stale handle. SPA fills reserved words with
  // the marker, so a local that was never assigned arrives here as VM_MARKER and gets the message
  // naming the operation and the function.
  if (ref == 0 || ref == VM_MARKER) {
    fail_at(t, at, top, pooled_string(what) + f->signature + ": invalid local script object instance pointer");
  }
  script_object_instance* inst = script_instance_handles().find(ref);
  // The handle table decides whether the object still exists; a handle whose lookup gives null is
  // refused before the pointer can be used.
  if (!inst) fail_at(t, at, top, "reference to bad or uninitialized script object instance value");
  return inst;
}

// The script function an SFR operand designates: by linking, a function of the running executable.
inline script_object_function* function_or_fail(vm_thread* t, uint32_t at, int top, uint32_t ref,
                                                const script_executable* exe) {
  // The operand is an index into all_functions, and the test precedes the indexing, so a bad
  // operand ends in an error at this instruction and not in a read past the table.
  if (ref >= exe->all_functions.size()) [[unlikely]] fail_at(t, at, top, "invalid script function reference");
  return exe->all_functions[ref];
}

// The fast cases. Each name is the instructions it runs, in order.
#define ZV_FAST_CASES(X)                                                                              \
  X(ADD_NULL) X(SUB_NULL) X(MUL_NULL) X(LT_NULL) X(GT_NULL) X(GE_NULL) X(LE_NULL)                     \
  X(ADD_NUM) X(SUB_NUM) X(SUB_NUMR) X(MUL_NUM) X(DIV_NUM) X(LT_NUM) X(GT_NUM) X(GE_NUM) X(LE_NUM)     \
  X(EQ_NUM) X(NE_NUM) X(PSH_IMM) X(PSH_SPR) X(POP_NULL) X(POP_SPR) X(DUP_NULL) X(DUP_SPR) X(INC)      \
  X(DEC) X(BF) X(BRA) X(BSR) X(BSL) X(RET) X(SPA)                                                     \
  X(SPR_ADD_NULL) X(SPR_SUB_NULL) X(SPR_MUL_NULL) X(SPR_LT_NULL) X(SPR_GT_NULL) X(SPR_GE_NULL)        \
  X(SPR_LE_NULL) X(SPR_ADD_NUM) X(SPR_SUB_NUM) X(SPR_MUL_NUM) X(SPR_DIV_NUM) X(SPR_LT_NUM)            \
  X(SPR_GT_NUM) X(SPR_GE_NUM) X(SPR_LE_NUM) X(SPR_EQ_NUM) X(SPR_NE_NUM) X(SPR_INC) X(SPR_DEC)         \
  X(LT_NUM_BF) X(GT_NUM_BF) X(GE_NUM_BF) X(LE_NUM_BF) X(EQ_NUM_BF) X(NE_NUM_BF)                       \
  X(LT_NULL_BF) X(GT_NULL_BF) X(GE_NULL_BF) X(LE_NULL_BF)                                             \
  X(ADD_NULL_POP_SPR) X(SUB_NULL_POP_SPR) X(MUL_NULL_POP_SPR)                                           \
  X(SPR_ADD_NULL_POP_SPR) X(SPR_SUB_NULL_POP_SPR) X(SPR_MUL_NULL_POP_SPR) X(INC_DUP) X(DEC_DUP)        \
  X(INC_DUP_LT_NUM_BF) X(INC_DUP_GT_NUM_BF) X(INC_DUP_GE_NUM_BF) X(INC_DUP_LE_NUM_BF)                 \
  X(INC_DUP_EQ_NUM_BF) X(INC_DUP_NE_NUM_BF)

// The binary operations with fast cases, by the name of their case and what they compute of l and r.
#define ZV_BINARY_NULL(X)                                                                           \
  X(ADD_NULL, l + r) X(SUB_NULL, l - r) X(MUL_NULL, l * r) X(LT_NULL, b2f(l < r)) X(GT_NULL, b2f(l > r)) \
  X(GE_NULL, b2f(l >= r)) X(LE_NULL, b2f(l <= r))
// The expressions are pasted as text, so a macro passed as X must declare floats named l and r
// before using its second argument. The same list produces the plain cases and those with a PSH
// SPR in front, so an operation added here needs both names in ZV_FAST_CASES.
#define ZV_BINARY_NUM(X)                                                                            \
  X(ADD_NUM, l + r) X(SUB_NUM, l - r) X(MUL_NUM, l * r) X(DIV_NUM, l / r) X(LT_NUM, b2f(l < r))       \
  X(GT_NUM, b2f(l > r)) X(GE_NUM, b2f(l >= r)) X(LE_NUM, b2f(l <= r)) X(EQ_NUM, b2f(l == r))           \
  X(NE_NUM, b2f(l != r))

// The values index the label table in run_loop, and both are generated from ZV_FAST_CASES, so
// their order agrees by construction.
enum fast_case : uint8_t {
  // Must stay zero: zero-filled tables then mean the general path by default, and the first entry
  // of the label table is L_GENERAL. The pairing functions also return it to say that no fused
  // case exists.
  FC_GENERAL = 0,
#define ZV_ENUM(name) FC_##name,
  ZV_FAST_CASES(ZV_ENUM)
#undef ZV_ENUM
  FC_COUNT
};
// Marks are stored in one byte, so a case numbered 256 or higher would be cut to a different case.
static_assert(FC_COUNT <= 256);

// The fast case of one unsized instruction word, or FC_GENERAL.
struct single_table {
  // One entry for each possible 16-bit word, so a lookup needs no range check. Entries not set
  // below stay FC_GENERAL; that covers instructions carrying a size word, whose operands sit one
  // word further on than the fast cases expect.
  uint8_t cases[65536] = {};
  // Several modes may share a case when their work is the same: PSH with NUM, STR or CLV copies
  // its 32-bit operand unchanged, and BF and BRA treat WORD and PCR operands alike.
  void set(int op, int mode, fast_case c) { cases[vm_instruction_word(op, mode)] = c; }
  single_table() {
    set(OP_ADD, MODE_NULL, FC_ADD_NULL);
    set(OP_SUB, MODE_NULL, FC_SUB_NULL);
    set(OP_MUL, MODE_NULL, FC_MUL_NULL);
    set(OP_LT, MODE_NULL, FC_LT_NULL);
    set(OP_GT, MODE_NULL, FC_GT_NULL);
    set(OP_GE, MODE_NULL, FC_GE_NULL);
    set(OP_LE, MODE_NULL, FC_LE_NULL);
    set(OP_ADD, MODE_NUM, FC_ADD_NUM);
    set(OP_SUB, MODE_NUM, FC_SUB_NUM);
    set(OP_SUB, MODE_NUMR, FC_SUB_NUMR);
    set(OP_MUL, MODE_NUM, FC_MUL_NUM);
    set(OP_DIV, MODE_NUM, FC_DIV_NUM);
    set(OP_LT, MODE_NUM, FC_LT_NUM);
    set(OP_GT, MODE_NUM, FC_GT_NUM);
    set(OP_GE, MODE_NUM, FC_GE_NUM);
    set(OP_LE, MODE_NUM, FC_LE_NUM);
    set(OP_EQ, MODE_NUM, FC_EQ_NUM);
    set(OP_NE, MODE_NUM, FC_NE_NUM);
    set(OP_PSH, MODE_NUM, FC_PSH_IMM);
    set(OP_PSH, MODE_STR, FC_PSH_IMM);
    set(OP_PSH, MODE_CLV, FC_PSH_IMM);
    set(OP_PSH, MODE_SPR, FC_PSH_SPR);
    set(OP_POP, MODE_NULL, FC_POP_NULL);
    set(OP_POP, MODE_SPR, FC_POP_SPR);
    set(OP_DUP, MODE_NULL, FC_DUP_NULL);
    set(OP_DUP, MODE_SPR, FC_DUP_SPR);
    set(OP_INC, MODE_NULL, FC_INC);
    set(OP_DEC, MODE_NULL, FC_DEC);
    set(OP_BF, MODE_WORD, FC_BF);
    set(OP_BF, MODE_PCR, FC_BF);
    set(OP_BRA, MODE_WORD, FC_BRA);
    set(OP_BRA, MODE_PCR, FC_BRA);
    set(OP_BSR, MODE_SFR, FC_BSR);
    set(OP_BSL, MODE_LFR, FC_BSL);
    set(OP_RET, MODE_NULL, FC_RET);
    set(OP_SPA, MODE_WORD, FC_SPA);
  }
};
// Filled by a constructor at program start. Static storage is zeroed before that, so a lookup made
// earlier would find FC_GENERAL and lose only speed.
const single_table singles;

// Words of an instruction word's whole instruction.
inline uint32_t instruction_words(uint16_t w) {
  // One word for the instruction, one more if it carries a size, then the operand words of its
  // mode. An unsized PSH SPR is 1 + 0 + 1 = 2 words, a sized one 3, and an unsized PSH NUM 1 + 0 +
  // 2 = 3. Predecoding and the general path must agree on this length, or marks would land on
  // operand words.
  return 1u + ((w & VM_SIZE_FLAG) ? 1u : 0u) + static_cast<uint32_t>(immediates.words[w & 0x7F]);
}

// The pair that starts with fast case first, followed by fast case second, or FC_GENERAL.
fast_case pair_of(fast_case first, fast_case second) {
  // A result of FC_GENERAL means there is no pair, and the caller then keeps the mark of the
  // single instruction. A pair added here needs a label in run_loop that leaves the stack as the
  // two instructions would.
  switch (first) {
    case FC_PSH_SPR:
      // Reversed subtraction, SUB_NUMR, is absent from this list, so a PSH SPR before it runs as a
      // case of its own.
      switch (second) {
        case FC_ADD_NULL: return FC_SPR_ADD_NULL;
        case FC_SUB_NULL: return FC_SPR_SUB_NULL;
        case FC_MUL_NULL: return FC_SPR_MUL_NULL;
        case FC_LT_NULL: return FC_SPR_LT_NULL;
        case FC_GT_NULL: return FC_SPR_GT_NULL;
        case FC_GE_NULL: return FC_SPR_GE_NULL;
        case FC_LE_NULL: return FC_SPR_LE_NULL;
        case FC_ADD_NUM: return FC_SPR_ADD_NUM;
        case FC_SUB_NUM: return FC_SPR_SUB_NUM;
        case FC_MUL_NUM: return FC_SPR_MUL_NUM;
        case FC_DIV_NUM: return FC_SPR_DIV_NUM;
        case FC_LT_NUM: return FC_SPR_LT_NUM;
        case FC_GT_NUM: return FC_SPR_GT_NUM;
        case FC_GE_NUM: return FC_SPR_GE_NUM;
        case FC_LE_NUM: return FC_SPR_LE_NUM;
        case FC_EQ_NUM: return FC_SPR_EQ_NUM;
        case FC_NE_NUM: return FC_SPR_NE_NUM;
        case FC_INC: return FC_SPR_INC;
        case FC_DEC: return FC_SPR_DEC;
        default: return FC_GENERAL;
      }
    // Comparisons fuse only with the branch on false. The BF case covers both of its operand
    // modes, so one pair serves either.
    case FC_LT_NUM: return second == FC_BF ? FC_LT_NUM_BF : FC_GENERAL;
    case FC_GT_NUM: return second == FC_BF ? FC_GT_NUM_BF : FC_GENERAL;
    case FC_GE_NUM: return second == FC_BF ? FC_GE_NUM_BF : FC_GENERAL;
    case FC_LE_NUM: return second == FC_BF ? FC_LE_NUM_BF : FC_GENERAL;
    case FC_EQ_NUM: return second == FC_BF ? FC_EQ_NUM_BF : FC_GENERAL;
    case FC_NE_NUM: return second == FC_BF ? FC_NE_NUM_BF : FC_GENERAL;
    case FC_LT_NULL: return second == FC_BF ? FC_LT_NULL_BF : FC_GENERAL;
    case FC_GT_NULL: return second == FC_BF ? FC_GT_NULL_BF : FC_GENERAL;
    case FC_GE_NULL: return second == FC_BF ? FC_GE_NULL_BF : FC_GENERAL;
    case FC_LE_NULL: return second == FC_BF ? FC_LE_NULL_BF : FC_GENERAL;
    // DUP_NULL leaves the stepped counter in place and puts a copy on top, which a following
    // comparison can consume without losing the counter.
    case FC_INC: return second == FC_DUP_NULL ? FC_INC_DUP : FC_GENERAL;
    case FC_DEC: return second == FC_DUP_NULL ? FC_DEC_DUP : FC_GENERAL;
    case FC_ADD_NULL: return second == FC_POP_SPR ? FC_ADD_NULL_POP_SPR : FC_GENERAL;
    case FC_SUB_NULL: return second == FC_POP_SPR ? FC_SUB_NULL_POP_SPR : FC_GENERAL;
    case FC_MUL_NULL: return second == FC_POP_SPR ? FC_MUL_NULL_POP_SPR : FC_GENERAL;
    default: return FC_GENERAL;
  }
}

// The three instructions that start with pair, followed by fast case third, or FC_GENERAL: a local
// added into (or taken from, or multiplied by) a value and the result stored to a local.
fast_case triple_of(fast_case pair, fast_case third) {
  // Each fused triple ends by storing to a stack slot, so other third instructions are ruled out
  // before the pair is looked at.
  if (third != FC_POP_SPR) return FC_GENERAL;
  switch (pair) {
    case FC_SPR_ADD_NULL: return FC_SPR_ADD_NULL_POP_SPR;
    case FC_SPR_SUB_NULL: return FC_SPR_SUB_NULL_POP_SPR;
    case FC_SPR_MUL_NULL: return FC_SPR_MUL_NULL_POP_SPR;
    default: return FC_GENERAL;
  }
}

// A counted loop's step: INC and DUP of the counter, then its test against a constant and the
// branch (the pair that follows), or FC_GENERAL.
fast_case step_test_of(fast_case pair, fast_case following) {
  // Only a counter stepped up has these longer cases. After DEC and DUP the comparison and its
  // branch still run fused, as a second case.
  if (pair != FC_INC_DUP) return FC_GENERAL;
  switch (following) {
    case FC_LT_NUM_BF: return FC_INC_DUP_LT_NUM_BF;
    case FC_GT_NUM_BF: return FC_INC_DUP_GT_NUM_BF;
    case FC_GE_NUM_BF: return FC_INC_DUP_GE_NUM_BF;
    case FC_LE_NUM_BF: return FC_INC_DUP_LE_NUM_BF;
    case FC_EQ_NUM_BF: return FC_INC_DUP_EQ_NUM_BF;
    case FC_NE_NUM_BF: return FC_INC_DUP_NE_NUM_BF;
    default: return FC_GENERAL;
  }
}

}  // namespace

// Read when marks are made, not when code runs: switching it off later leaves existing marks, and
// with them the fast cases, in effect.
bool script_executable::fast_paths = true;

// Walks the code from begin to end one instruction at a time and writes a mark at instruction
// starts only; operand words keep what the table held. For INC, DUP, LT NUM and BF at words 0, 1,
// 2 and 5, the marks become INC_DUP_LT_NUM_BF, DUP_NULL, LT_NUM_BF and BF. Normal flow runs all
// four from word 0, while a branch to word 2 still finds a valid case.
void vm_predecode(const uint16_t* code, uint32_t begin, uint32_t end, uint8_t* marks) {
  if (!script_executable::fast_paths) return;
  uint32_t pos = begin;
  while (pos < end) {
    // The length comes from the instruction word alone, so begin must be the start of an
    // instruction; starting on an operand would misread all that follows.
    const uint32_t len = instruction_words(code[pos]);
    if (pos + len > end) break;  // the general path reports the cut instruction
    const fast_case one = static_cast<fast_case>(singles.cases[code[pos]]);
    marks[pos] = one;
    // An instruction without a fast case cannot start a fused one, and the last instruction before
    // end has no follower to read.
    if (one != FC_GENERAL && pos + len < end) {
      const uint32_t next_len = instruction_words(code[pos + len]);
      const fast_case two = static_cast<fast_case>(singles.cases[code[pos + len]]);
      // A pair (or triple) is one case only when nothing branches to its second instruction: the
      // second and third keep their own marks, so a branch there runs them alone.
      if (two != FC_GENERAL && pos + len + next_len <= end) {
        const fast_case both = pair_of(one, two);
        // The longer case overwrites the shorter one, so the mark ends up as the longest match
        // found. The walk still advances by one instruction, not by the fused length, which gives
        // the followers marks of their own.
        if (both != FC_GENERAL) marks[pos] = both;
        const uint32_t third_at = pos + len + next_len;
        // The whole third instruction must lie before end, because the fused case reads its
        // operand words without looking at end again.
        if (both != FC_GENERAL && third_at < end && third_at + instruction_words(code[third_at]) <= end) {
          const fast_case third = static_cast<fast_case>(singles.cases[code[third_at]]);
          const fast_case all = triple_of(both, third);
          if (all != FC_GENERAL) marks[pos] = all;
          // Four: the pair, then a pair of its own (a comparison and its branch).
          const uint32_t fourth_at = third_at + instruction_words(code[third_at]);
          if (third != FC_GENERAL && fourth_at < end && fourth_at + instruction_words(code[fourth_at]) <= end) {
            // The third and fourth must form a pair themselves before the step is tried. This
            // cannot collide with the triple above: a triple needs a pair starting with PSH SPR,
            // the step needs INC_DUP.
            const fast_case rest = pair_of(third, static_cast<fast_case>(singles.cases[code[fourth_at]]));
            const fast_case four = rest != FC_GENERAL ? step_test_of(both, rest) : FC_GENERAL;
            if (four != FC_GENERAL) marks[pos] = four;
          }
        }
      }
    }
    pos += len;
  }
}

// Returns true when the thread has ended and false when it waits in a library call and must be run
// again. The budget is examined once, here, and chooses the version of the loop for the whole run.
bool vm_thread::run() {
  // The exit of run_loop stores no_pc when a thread ends, so running a finished thread again does
  // nothing and reports the end once more.
  if (pc == no_pc) return true;
  // Until linking has rewritten its operands they are link-list indices, never handles.
  if (!function->linked) [[unlikely]] fatal_error_in(instance, function, "code is not linked");
  // ms_used is written only on this branch; with profiling off it keeps its former value. The time
  // covers the loop alone, measured with a clock that cannot jump backwards.
  if (profiling) [[unlikely]] {
    const auto started = std::chrono::steady_clock::now();
    const bool ended = instruction_budget > 0 ? run_loop<true>() : run_loop<false>();
    ms_used = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
    return ended;
  }
  if (instruction_budget > 0) [[unlikely]] return run_loop<true>();
  return run_loop<false>();
}

// The loop dispatches with computed gotos (a GNU extension that both GCC and Clang have).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool Budgeted>
bool vm_thread::run_loop() {
  // Stays set while instructions and the functions they call execute, and is cleared at the common
  // exit under done.
  running = true;
  script_executable* exe = executable();
  const uint16_t* code = exe->code();
  // Runs parallel to code: the mark for the word at index i is marks[i]. The code stays untouched,
  // which lets the general path decode an instruction whatever its mark.
  const uint8_t* marks = exe->fast_marks.data();
  const uint32_t nwords = exe->code_word_count();
  uint8_t* const sb = stack.buffer;
  constexpr int cap = vm_stack::capacity;
  // top is a byte offset from sb to the first free byte, so the top word lies at top - 4. This
  // copy is the true one while the loop runs; stack.top is stale until it is written back.
  int top = stack.top;
  uint32_t ip = pc;
  // at is the instruction being executed, used for operands and error reports; ip is where
  // execution goes next. A case must set ip before it dispatches.
  uint32_t at = ip;
  bool ended = false;
  // Budgeted runs count instructions down from the budget; the others count up (wrapping).
  const int32_t allowance = Budgeted ? instruction_budget : 0;
  // Counts down to zero and fails below it. With a budget of 3, three instructions run and leave
  // 0; the count for the fourth gives -1 and stops the thread before that instruction does
  // anything.
  int32_t remaining = allowance;
  uint32_t executed = 0;

// Takes at and top as they stand at the point of use. That is why fused cases move both to the
// state of the later instruction before failing on its behalf.
#define FAIL(message) fail_at(this, at, top, message)
// k is in bytes: 4 for one word, 8 for two. The test must come before the top is lowered or read,
// since the addresses below it are formed without further checks.
#define NEED(k) if (top < (k)) [[unlikely]] FAIL("stack underflow")
// Compares with the free space that is left, so with top at cap - 4 one more word fits and a
// second is refused.
#define ROOM(k) if ((k) > cap - top) [[unlikely]] FAIL("stack overflow")
// A fused case counts one instruction through DISPATCH and the others itself, so the totals match
// the separate instructions. In the budgeted version a count can also fail, which is why its place
// within a case matters.
#define COUNT(n)                                                    \
  if constexpr (Budgeted) {                                         \
    remaining -= (n);                                               \
    if (remaining < 0) [[unlikely]] FAIL("instruction budget exhausted"); \
  } else {                                                          \
    executed += (n);                                                \
  }
// A script call: the return address (ip, after the instruction) goes on the call stack.
#define SCRIPT_CALL(ref)                                                                           \
  {                                                                                                \
    script_object_function* f = function_or_fail(this, at, top, (ref), exe);                        \
    if (call_stack.size() >= static_cast<size_t>(max_call_depth)) [[unlikely]] FAIL("call stack overflow"); \
    call_stack.push_back(ip);                                                                      \
    ip = f->code;                                                                                  \
  }
// RET: back to the caller, or the end of the thread at the outermost level.
#define RETURN()                   \
  {                                \
    if (call_stack.empty()) {      \
      ip = no_pc;                  \
      ended = true;                \
      goto done;                   \
    }                              \
    ip = call_stack.back();        \
    call_stack.pop_back();         \
  }
// SPA: reserve k bytes (whole words written with the marker) or release -k.
#define RESERVE(amount)                                                      \
  {                                                                          \
    const int k = (amount);                                                  \
    if (k > 0) {                                                             \
      ROOM(k);                                                               \
      for (int i = 0; i + 4 <= k; i += 4) stw(sb + top + i, VM_MARKER);      \
    } else if (-k > top) {                                                   \
      FAIL("stack underflow");                                               \
    }                                                                        \
    top += k;                                                                \
  }
// Debug builds hold every finished call that states its sizes to them.
#ifdef NDEBUG
#define CHECK_NET_CHANGE(lf, saved)
#else
// A negative size means the function does not state it, and the check is skipped. Otherwise the
// net change must fit: with 8 argument bytes and 4 result bytes, a top of 40 before the call must
// be 36 after it, since 40 - 36 equals 8 - 4.
#define CHECK_NET_CHANGE(lf, saved)                                                          \
  if (lf->argument_bytes >= 0 && lf->result_bytes >= 0 &&                                    \
      (saved) - top != lf->argument_bytes - lf->result_bytes) [[unlikely]]                   \
    fail_net_change(this, at, top, lf, (saved) - top);
#endif
// A library call: done (go on), or waiting (the same call again on the next run, with the stack
// top put back), or the thread was killed meanwhile.
#define LIBRARY_CALL(number)                                                  \
  {                                                                           \
    script_library_function* lf = find_library_function(number);              \
    if (!lf) [[unlikely]] FAIL("invalid library function reference");         \
    const int saved = top;                                                    \
    stack.top = top;                                                          \
    pc = at;                                                                  \
    if (lf->execute(stack, resumed)) {                                        \
      resumed = false;                                                        \
      top = stack.top;                                                        \
      if (top < 0 || top > cap) [[unlikely]] FAIL("stack pointer out of range"); \
      CHECK_NET_CHANGE(lf, saved);                                            \
      if (killed) [[unlikely]] {                                              \
        ended = true;                                                         \
        goto done;                                                            \
      }                                                                       \
    } else {                                                                  \
      top = saved;                                                            \
      ip = at;                                                                \
      resumed = true;                                                         \
      if (killed) ended = true;                                               \
      goto done;                                                              \
    }                                                                         \
  }
// A branch from the fast cases: its target is checked against the image, as the general path's.
#define JUMP(target)                                                                   \
  {                                                                                    \
    ip = (target);                                                                     \
    if (ip > nwords) [[unlikely]] FAIL("code address out of range");                   \
  }
// at is moved first, so a budget failure names the instruction about to run. The macro ends in a
// jump, so nothing placed after it in a case is reached.
#define DISPATCH()                  \
  {                                 \
    at = ip;                        \
    COUNT(1);                       \
    goto* targets[marks[at]];       \
  }
// Evaluated at each use, so it follows changes to top. After top -= 4 it names the word below the
// one just popped, which the two-operand cases rely on to find l and to store the result.
#define TOP4 (sb + top - 4)

  static void* const targets[] = {
      &&L_GENERAL,
#define ZV_LABEL(name) &&L_##name,
      ZV_FAST_CASES(ZV_LABEL)
#undef ZV_LABEL
  };
  // Catches a label table that has lost or gained entries against the enumeration, which would
  // send marks to the wrong code.
  static_assert(sizeof(targets) / sizeof(targets[0]) == FC_COUNT);

  // Starts at the stored pc. For a thread that was waiting this is the library call itself, which
  // is executed again.
  DISPATCH();

  // Binary operations: NULL pops r and replaces l; NUM takes the constant as r, NUMR as l.
#define BIN_NULL(name, EXPR)                                                      \
  L_##name: {                                                                     \
    NEED(8);                                                                      \
    top -= 4;                                                                     \
    const float l = ldf(TOP4), r = ldf(sb + top);                                 \
    stf(TOP4, (EXPR));                                                            \
    ip = at + 1;                                                                  \
    DISPATCH();                                                                   \
  }
// The constant fills the two words after the instruction, hence ip = at + 3. One word is replaced
// by one word, so top does not move and no room check is needed.
#define BIN_NUM(name, EXPR)                                                       \
  L_##name: {                                                                     \
    NEED(4);                                                                      \
    const float l = ldf(TOP4), r = f32(code, at + 1);                             \
    stf(TOP4, (EXPR));                                                            \
    ip = at + 3;                                                                  \
    DISPATCH();                                                                   \
  }
  // Each list entry expands to one label. For SUB_NULL with 7 below 2 on the stack and top at 16,
  // top drops to 12, l = 7 comes from byte 8, r = 2 from byte 12, and 5 is written at byte 8.
  ZV_BINARY_NULL(BIN_NULL)
  ZV_BINARY_NUM(BIN_NUM)
  L_SUB_NUMR: NEED(4); stf(TOP4, f32(code, at + 1) - ldf(TOP4)); ip = at + 3; DISPATCH();
  L_INC: NEED(4); stf(TOP4, ldf(TOP4) + 1.0f); ip = at + 1; DISPATCH();
  L_DEC: NEED(4); stf(TOP4, ldf(TOP4) - 1.0f); ip = at + 1; DISPATCH();
  // The operand is copied as bits and not converted, which is what allows one case to push numbers
  // and handles alike.
  L_PSH_IMM: ROOM(4); stw(sb + top, u32(code, at + 1)); top += 4; ip = at + 3; DISPATCH();
  L_PSH_SPR: {
    // The offset counts from the top before the push, so -4 names the top word. With top 20 and
    // operand -8 the word at 12 is copied to 20 and top becomes 24. The range is held against the
    // whole buffer, not against top.
    const int src = top + s16(code, at + 1);
    if (src < 0 || src > cap - 4) [[unlikely]] FAIL("stack access out of range");
    ROOM(4);
    stw(sb + top, ldw(sb + src));
    top += 4;
    ip = at + 2;
    DISPATCH();
  }
  L_POP_NULL: NEED(4); top -= 4; ip = at + 1; DISPATCH();
  L_POP_SPR: {
    NEED(4);
    // Also measured from the top before the pop. With top 20 and operand -12, the word at 16 goes
    // to byte 8 and top becomes 16. Lowering top first would shift the destination by one word.
    const int dest = top + s16(code, at + 1);
    if (dest < 0 || dest > cap - 4) [[unlikely]] FAIL("stack access out of range");
    stw(sb + dest, ldw(TOP4));
    top -= 4;
    ip = at + 2;
    DISPATCH();
  }
  // Differs from POP SPR only in leaving the top alone, so the stored value stays available to the
  // next instruction.
  L_DUP_SPR: {
    NEED(4);
    const int dest = top + s16(code, at + 1);
    if (dest < 0 || dest > cap - 4) [[unlikely]] FAIL("stack access out of range");
    stw(sb + dest, ldw(TOP4));
    ip = at + 2;
    DISPATCH();
  }
  L_DUP_NULL: NEED(4); ROOM(4); stw(sb + top, ldw(TOP4)); top += 4; ip = at + 1; DISPATCH();
  L_BF: {
    NEED(4);
    top -= 4;
    // Pops the condition on both outcomes. Minus zero equals zero and so takes the branch; a NaN
    // does not, and execution falls through.
    if (ldf(sb + top) == 0.0f) {
      // The operand is halved to give a distance in words, counted from the end of the
      // instruction. At word 10 with operand -8 the target is 12 - 4 = 8. The arithmetic is
      // unsigned, so a target before word 0 wraps to a huge number and fails the one upper-bound
      // test in JUMP.
      JUMP(at + 2 + static_cast<uint32_t>(s16(code, at + 1) >> 1));
    } else {
      ip = at + 2;
    }
    DISPATCH();
  }
  L_BRA: JUMP(at + 2 + static_cast<uint32_t>(s16(code, at + 1) >> 1)); DISPATCH();
  // ip must be set before the call, because SCRIPT_CALL pushes it as the return address. The
  // caller's arguments stay where they are on the same stack; only the address goes to the call
  // stack.
  L_BSR: ip = at + 3; SCRIPT_CALL(u32(code, at + 1)); DISPATCH();
  // Touches only the call stack. An empty one means the outermost function has returned, which
  // ends the thread; values still on the data stack are left alone.
  L_RET: RETURN(); DISPATCH();
  // A positive amount writes the marker into whole words, so 8 bytes get two. A negative amount
  // gives bytes back: -8 with top at 4 is refused as an underflow, since 8 is more than 4.
  L_SPA: ip = at + 2; RESERVE(s16(code, at + 1)); DISPATCH();
  // ip is set first because a finished call goes on from there. If execute returns false the macro
  // puts ip back to at and restores the old top, discarding a change the function made to it, and
  // sets resumed so that the repeated call can tell it is not the first.
  L_BSL: ip = at + 3; LIBRARY_CALL(u32(code, at + 1)); DISPATCH();

  // PSH SPR k, then an operation on the pushed word. The pushed word is still written above the
  // new top, as the two instructions leave it.
#define SPR_PUSH(value)                                                          \
  const int src = top + s16(code, at + 1);                                       \
  if (src < 0 || src > cap - 4) [[unlikely]] FAIL("stack access out of range");  \
  ROOM(4);                                                                       \
  const uint32_t value = ldw(sb + src);                                          \
  stw(sb + top, value);                                                          \
  COUNT(1)
// The pushed word is r and the one already on top is l, so the net effect is to replace one word
// and top stays put. If there is no word below, top and at are first moved past the push: the
// operation at at + 2 is the one that fails, with the pushed word counted on the stack.
#define SPR_BIN_NULL(name, EXPR)                                                 \
  L_SPR_##name: {                                                                \
    SPR_PUSH(pushed);                                                            \
    if (top < 4) [[unlikely]] {                                                  \
      top += 4;                                                                  \
      at += 2;                                                                   \
      FAIL("stack underflow");                                                   \
    }                                                                            \
    const float l = ldf(TOP4), r = std::bit_cast<float>(pushed);                 \
    stf(TOP4, (EXPR));                                                           \
    ip = at + 3;                                                                 \
    DISPATCH();                                                                  \
  }
// PSH SPR takes two words and the operation one, so the constant starts at at + 3 and the next
// instruction at at + 5. The left operand is the word just pushed, so the stack needs nothing
// beneath it.
#define SPR_BIN_NUM(name, EXPR)                                                  \
  L_SPR_##name: {                                                                \
    SPR_PUSH(pushed);                                                            \
    const float l = std::bit_cast<float>(pushed), r = f32(code, at + 3);         \
    top += 4;                                                                    \
    stf(TOP4, (EXPR));                                                           \
    ip = at + 5;                                                                 \
    DISPATCH();                                                                  \
  }
  // Uses the same expressions as the unfused cases, which keeps results identical whether a branch
  // entered at the push or at the operation.
  ZV_BINARY_NULL(SPR_BIN_NULL)
  ZV_BINARY_NUM(SPR_BIN_NUM)
  L_SPR_INC: {
    // The stepped value is a copy: the slot the operand names keeps its old value until some later
    // instruction stores to it. SPR_PUSH has already checked for room, so raising top by 4 stays
    // within the buffer.
    SPR_PUSH(pushed);
    top += 4;
    stf(TOP4, std::bit_cast<float>(pushed) + 1.0f);
    ip = at + 3;
    DISPATCH();
  }
  L_SPR_DEC: {
    SPR_PUSH(pushed);
    top += 4;
    stf(TOP4, std::bit_cast<float>(pushed) - 1.0f);
    ip = at + 3;
    DISPATCH();
  }

  // A comparison, then BF on its result: the result is still written where BF popped it.
#define CMP_BF(name, LOAD, EXPR, first_words)                                            \
  L_##name##_BF: {                                                                       \
    LOAD;                                                                                \
    const bool taken = !(EXPR);                                                          \
    stf(TOP4, b2f(!taken));                                                              \
    COUNT(1);                                                                            \
    top -= 4;                                                                            \
    const uint32_t after = at + (first_words) + 2;                                       \
    if (taken) {                                                                         \
      at += (first_words);                                                               \
      JUMP(after + static_cast<uint32_t>(s16(code, at + 1) >> 1));                       \
    } else {                                                                             \
      ip = after;                                                                        \
    }                                                                                    \
    DISPATCH();                                                                          \
  }
// A list of statements and not a block, because l and r must remain visible to the comparison that
// follows in CMP_BF.
#define LOAD_NUM NEED(4); const float l = ldf(TOP4), r = f32(code, at + 1)
// Lowers top before reading, so that TOP4 is the place of l, where the result goes. BF then pops
// that word, and the two operands are gone.
#define LOAD_NULL NEED(8); top -= 4; const float l = ldf(TOP4), r = ldf(sb + top)
  // The last argument is the length of the comparison: 3 with a constant, 1 without. For LT NUM at
  // word 20, BF is at 23 and ends at 25; with l = 12 and the constant 10 the test is false, and
  // operand -30 leads to 25 - 15 = 10. The condition is negated as a whole, so a NaN, for which l
  // < r is false, takes the branch as it would unfused.
  CMP_BF(LT_NUM, LOAD_NUM, l < r, 3)
  CMP_BF(GT_NUM, LOAD_NUM, l > r, 3)
  CMP_BF(GE_NUM, LOAD_NUM, l >= r, 3)
  CMP_BF(LE_NUM, LOAD_NUM, l <= r, 3)
  CMP_BF(EQ_NUM, LOAD_NUM, l == r, 3)
  CMP_BF(NE_NUM, LOAD_NUM, l != r, 3)
  CMP_BF(LT_NULL, LOAD_NULL, l < r, 1)
  CMP_BF(GT_NULL, LOAD_NULL, l > r, 1)
  CMP_BF(GE_NULL, LOAD_NULL, l >= r, 1)
  CMP_BF(LE_NULL, LOAD_NULL, l <= r, 1)

  // The POP SPR fused p units after the operation: the result stored where its operand says, then
  // popped; a store out of range is reported at the POP.
#define FUSED_POP_SPR(p)                                                                 \
  const int dest = top + s16(code, at + (p) + 1);                                        \
  if (dest < 0 || dest > cap - 4) [[unlikely]] {                                         \
    at += (p);                                                                           \
    FAIL("stack access out of range");                                                   \
  }                                                                                      \
  stw(sb + dest, ldw(TOP4));                                                             \
  top -= 4;                                                                              \
  ip = at + (p) + 2;                                                                     \
  DISPATCH()

  // An operation on two words, then POP SPR k of its result.
#define BIN_POP_SPR(name, EXPR)                                                          \
  L_##name##_NULL_POP_SPR: {                                                             \
    NEED(8);                                                                             \
    top -= 4;                                                                            \
    const float l = ldf(TOP4), r = ldf(sb + top);                                        \
    stf(TOP4, (EXPR));                                                                   \
    COUNT(1);                                                                            \
    FUSED_POP_SPR(1);                                                                    \
  }
  BIN_POP_SPR(ADD, l + r)
  BIN_POP_SPR(SUB, l - r)
  BIN_POP_SPR(MUL, l * r)

  // PSH SPR k, an operation on the pushed word and the one below, then POP SPR j of the result.
#define SPR_BIN_POP_SPR(name, EXPR)                                                      \
  L_SPR_##name##_NULL_POP_SPR: {                                                         \
    SPR_PUSH(pushed);                                                                    \
    if (top < 4) [[unlikely]] {                                                          \
      top += 4;                                                                          \
      at += 2;                                                                           \
      FAIL("stack underflow");                                                           \
    }                                                                                    \
    const float l = ldf(TOP4), r = std::bit_cast<float>(pushed);                         \
    stf(TOP4, (EXPR));                                                                   \
    COUNT(1);                                                                            \
    FUSED_POP_SPR(3);                                                                    \
  }
  SPR_BIN_POP_SPR(ADD, l + r)
  SPR_BIN_POP_SPR(SUB, l - r)
  SPR_BIN_POP_SPR(MUL, l * r)

  // INC or DEC, then DUP of the result: a counter stepped and kept for its test.
#define STEP_DUP(name, STEP)                                                             \
  L_##name##_DUP: {                                                                      \
    NEED(4);                                                                             \
    const float v = ldf(TOP4) STEP 1.0f;                                                 \
    stf(TOP4, v);                                                                        \
    COUNT(1);                                                                            \
    if (top > cap - 4) [[unlikely]] {                                                    \
      at += 1;                                                                           \
      FAIL("stack overflow");                                                            \
    }                                                                                    \
    stw(sb + top, ldw(TOP4));                                                            \
    top += 4;                                                                            \
    ip = at + 2;                                                                         \
    DISPATCH();                                                                          \
  }
  STEP_DUP(INC, +)
  STEP_DUP(DEC, -)

  // INC, DUP, a comparison with a constant, BF on its result: the comparison's result is still
  // written where BF popped it, over the copy DUP made.
#define STEP_TEST_BF(name, EXPR)                                                         \
  L_INC_DUP_##name##_NUM_BF: {                                                           \
    NEED(4);                                                                             \
    const float l = ldf(TOP4) + 1.0f;                                                    \
    stf(TOP4, l);                                                                        \
    COUNT(1);                                                                            \
    if (top > cap - 4) [[unlikely]] {                                                    \
      at += 1;                                                                           \
      FAIL("stack overflow");                                                            \
    }                                                                                    \
    COUNT(1);                                                                            \
    const float r = f32(code, at + 3);                                                   \
    const bool taken = !(EXPR);                                                          \
    stf(sb + top, b2f(!taken));                                                          \
    COUNT(1);                                                                            \
    const uint32_t after = at + 7;                                                       \
    if (taken) {                                                                         \
      at += 5;                                                                           \
      JUMP(after + static_cast<uint32_t>(s16(code, at + 1) >> 1));                       \
    } else {                                                                             \
      ip = after;                                                                        \
    }                                                                                    \
    DISPATCH();                                                                          \
  }
  STEP_TEST_BF(LT, l < r)
  STEP_TEST_BF(GT, l > r)
  STEP_TEST_BF(GE, l >= r)
  STEP_TEST_BF(LE, l <= r)
  STEP_TEST_BF(EQ, l == r)
  STEP_TEST_BF(NE, l != r)
#undef TOP4

L_GENERAL:
  // The body leaves through DISPATCH or through done and does not come round by itself. A break
  // inside the switch ends the opcode and goes on to the address check after it.
  for (;;) {
    // The other address checks accept nwords itself, the position just after the last word.
    // Fetching needs a real word, so equality is refused here.
    if (at >= nwords) [[unlikely]] FAIL("code address out of range");
    const uint16_t w = code[at];
    // An instruction word holds the mode in bits 0 to 6, the size flag in bit 7 and the opcode in
    // bits 8 to 15.
    const uint32_t mode = w & 0x7F;
    const uint32_t op = w >> 8;
    const uint32_t sized = (w >> 7) & 1;
    // The operand size in bytes, 4 unless a size word follows. PSH, POP and DUP use it in their
    // stack and data modes; the arithmetic cases work on single words whatever it says.
    const int n = sized ? code[at + 1] : 4;
    const uint32_t next = at + 1 + sized;
    const uint32_t iw = immediates.words[mode];
    const uint32_t imm32 = (static_cast<uint32_t>(code[next]) << 16) | code[next + 1];
    // Sign-extended to 32 bits and kept unsigned: 0xFFF8 becomes 0xFFFFFFF8, which a cast to
    // int32_t turns back into -8. Short and long operands can then be used the same way.
    const uint32_t imm16 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(code[next])));
    const uint32_t imm = iw == 2 ? imm32 : (iw == 1 ? imm16 : 0);
    // Set before the opcode runs, since calls save it as their return address and branches add to
    // it.
    ip = next + iw;
    if (ip > nwords) [[unlikely]] FAIL("code address out of range");

// A mode outside the three, or NUMR where it is not accepted, leaves the stack unchanged and the
// instruction has no effect. NUM makes the constant the right operand and NUMR the left: with 2 on
// the stack and the constant 10, DIV gives 0.2 and 5. The break is part of the macro, so the cases
// that use it need none.
#define BINARY(EXPR, NUMR_OK)                                        \
  if (mode == MODE_NULL) {                                           \
    NEED(8);                                                         \
    const float r = ldf(sb + top - 4);                               \
    top -= 4;                                                        \
    const float l = ldf(sb + top - 4);                               \
    stf(sb + top - 4, (EXPR));                                       \
  } else if (mode == MODE_NUM) {                                     \
    NEED(4);                                                         \
    const float l = ldf(sb + top - 4);                               \
    const float r = std::bit_cast<float>(imm);                       \
    stf(sb + top - 4, (EXPR));                                       \
  } else if ((NUMR_OK) && mode == MODE_NUMR) {                       \
    NEED(4);                                                         \
    const float r = ldf(sb + top - 4);                               \
    const float l = std::bit_cast<float>(imm);                       \
    stf(sb + top - 4, (EXPR));                                       \
  }                                                                  \
  break;
// Does not look at the mode. The expression sees the top word as t and its result replaces it, so
// top is unchanged.
#define UNARY(EXPR)            \
  {                            \
    NEED(4);                   \
    const float t = ldf(sb + top - 4); \
    stf(sb + top - 4, (EXPR)); \
    break;                     \
  }

    switch (op) {
      case OP_ADD: BINARY(l + r, false)
      case OP_AND: BINARY(static_cast<float>(to_int(l) & to_int(r)), false)
      case OP_BF: {
        NEED(4);
        top -= 4;
        // The mask keeps the low 16 bits, so the distance reads the same from a one-word or a
        // two-word operand. The result is checked against the image after the switch.
        if (ldf(sb + top) == 0.0f) ip += static_cast<uint32_t>(static_cast<int16_t>(imm & 0xFFFF) >> 1);
        break;
      }
      case OP_BRA: ip += static_cast<uint32_t>(static_cast<int16_t>(imm & 0xFFFF) >> 1); break;
      case OP_BSL: LIBRARY_CALL(imm); break;
      case OP_BSR: SCRIPT_CALL(imm); break;
      case OP_BST:
      case OP_BTH: {
        script_object_function* f = function_or_fail(this, at, top, imm, exe);
        // BST starts the thread on the instance that is running this code. BTH takes the instance
        // from a handle on top of the arguments, which must be popped before the arguments are
        // measured.
        script_object_instance* target = instance;
        if (op == OP_BTH) {
          NEED(4);
          top -= 4;
          target = instance_or_fail(this, at, top, ldw(sb + top), "(local) spawn ", f);
        }
        // The arguments stay on this stack until the new thread has them, and the underflow check
        // precedes spawning, so a short stack fails without leaving a thread behind.
        const int p = f->param_size;
        NEED(p);
        vm_thread* t = target->spawn_thread(f);
        // The new thread takes over whether it may be suspended, with its other flags left as
        // spawn_thread set them.
        t->flags = (t->flags & ~SUSPENDABLE) | (flags & SUSPENDABLE);
        // A thread that is not suspendable must not begin suspended, so the bit is cleared when
        // the parent lacks the permission.
        if (!(flags & SUSPENDABLE)) t->flags &= ~SUSPENDED;
        t->camera_priority = camera_priority;
        // Skipped when the function takes no parameters. The bytes are copied as one block, so the
        // parameters keep the order they had on the parent's stack.
        if (p && !t->stack.push(sb + top - p, p)) {
          if (op == OP_BST) FAIL(pooled_string("stack overflow spawning ") + f->signature);
          zv::fatal_error(target->name + ": stack overflow spawning " + f->signature);
        }
        // Dropped only after the push succeeded, so the failure for BST reports the parent's stack
        // with its arguments still on it.
        top -= p;
        break;
      }
      case OP_DEC: UNARY(t - 1.0f)
      case OP_DIV: BINARY(l / r, true)
      case OP_DUP:
      case OP_POP: {
        // The two opcodes store in the same way and differ only afterwards: POP removes the n
        // bytes, DUP keeps them.
        const bool drop = op == OP_POP;
        switch (mode) {
          case MODE_NULL:
            NEED(n);
            if (drop) {
              top -= n;
            } else {
              ROOM(n);
              std::memmove(sb + top, sb + top - n, static_cast<size_t>(n));
              top += n;
            }
            break;
          case MODE_SPR: {
            NEED(n);
            // Worked out in 64 bits because a 32-bit operand added to top could overflow an int
            // and slip past the range test.
            const int64_t dest = static_cast<int64_t>(top) + static_cast<int32_t>(imm);
            if (dest < 0 || dest + n > cap) FAIL("stack access out of range");
            // memmove, since the ranges may overlap: with top 40, n = 12 and offset -16, bytes 28
            // to 39 move to 24 to 35. POP then sets top to 28.
            std::memmove(sb + dest, sb + top - n, static_cast<size_t>(n));
            if (drop) top -= n;
            break;
          }
          // The instance handle lies above the value. It is consumed by DUP as well as by POP;
          // only the value beneath follows the difference between them.
          case MODE_POPO: {
            NEED(4);
            top -= 4;
            const uint32_t ref = ldw(sb + top);
            script_object_instance* inst = script_instance_handles().find(ref);
            if (!inst) FAIL("reference to bad or uninitialized script object instance value");
            NEED(n);
            const int64_t off = static_cast<int32_t>(imm);
            // Both ends are tested against the data of this instance, since the offset comes from
            // the code and the instance from a run-time handle, and the two need not match.
            if (off < 0 || off + n > inst->data.size) FAIL("instance data access out of range");
            std::memcpy(inst->data.buffer.get() + off, sb + top - n, static_cast<size_t>(n));
            if (drop) top -= n;
            break;
          }
          case MODE_SDR: {
            NEED(n);
            // The operand is an index into the executable's list of static references, each naming
            // an object and a byte offset into its static data. The index is checked first, then
            // the end of the access.
            if (imm >= exe->static_refs.size()) FAIL("invalid static data reference");
            const static_reference& ref = exe->static_refs[imm];
            data_block& block = ref.object->static_data;
            if (static_cast<int64_t>(ref.offset) + n > block.size) FAIL("static data access out of range");
            std::memcpy(block.buffer.get() + ref.offset, sb + top - n, static_cast<size_t>(n));
            if (drop) top -= n;
            break;
          }
          default:
            break;
        }
        break;
      }
      case OP_EQ: BINARY(b2f(l == r), false)
      case OP_GE: BINARY(b2f(l >= r), true)
      case OP_GT: BINARY(b2f(l > r), true)
      case OP_INC: UNARY(t + 1.0f)
      case OP_KIL: {
        // With no operand the thread ends itself. Going through done stores no_pc and writes the
        // stack top and the instruction count back.
        if (mode == MODE_NULL) {
          ended = true;
          goto done;
        }
        if (mode == MODE_SFR) {
          script_object_function* f = function_or_fail(this, at, top, imm, exe);
          // Stops threads of this instance by function. The running thread is passed along, and if
          // it runs that same function it ends here through the loop's own exit, so its locals are
          // still written back.
          instance->kill_threads(f, this);
          if (f == function) {
            ended = true;
            goto done;
          }
        }
        break;
      }
      case OP_LE: BINARY(b2f(l <= r), true)
      case OP_LND: BINARY(b2f(l != 0.0f && r != 0.0f), false)
      case OP_LNT: UNARY(b2f(t == 0.0f))
      case OP_LOR: BINARY(b2f(l != 0.0f || r != 0.0f), false)
      case OP_LT: BINARY(b2f(l < r), true)
      case OP_MOD: {
        // Written out instead of using BINARY because the divisor must be examined before
        // dividing. Unsupported modes leave before the stack is touched.
        if (mode != MODE_NULL && mode != MODE_NUM && mode != MODE_NUMR) break;
        float lf, rf;
        NEED(mode == MODE_NULL ? 8 : 4);
        if (mode == MODE_NULL) {
          rf = ldf(sb + top - 4);
          top -= 4;
          lf = ldf(sb + top - 4);
        } else if (mode == MODE_NUM) {
          lf = ldf(sb + top - 4);
          rf = std::bit_cast<float>(imm);
        } else {
          rf = ldf(sb + top - 4);
          lf = std::bit_cast<float>(imm);
        }
        const int32_t li = to_int(lf), ri = to_int(rf);
        // Tested after conversion to an integer, so a divisor that is not zero as a float but
        // converts to 0 is caught too.
        if (ri == 0) FAIL("MOD by zero");
        // The smallest 32-bit integer divided by -1 overflows in C++, and a remainder by -1 is 0
        // for all values, so that case is answered without dividing. Otherwise the sign follows
        // the left operand: -7 MOD 3 gives -1.
        stf(sb + top - 4, static_cast<float>(ri == -1 ? 0 : li % ri));
        break;
      }
      case OP_MUL: BINARY(l * r, false)
      case OP_NE: BINARY(b2f(l != r), false)
      case OP_NEG: UNARY(-t)
      case OP_NOP: break;
      // Works on the integer value, not on the bits of the float: 5 becomes -6. Results go back to
      // a float, so integers beyond 24 bits of precision may be rounded, here and in the other bit
      // operations.
      case OP_NOT: UNARY(static_cast<float>(~to_int(t)))
      case OP_OR: BINARY(static_cast<float>(to_int(l) | to_int(r)), false)
      case OP_PSH: {
        switch (mode) {
          case MODE_NUM:
          case MODE_STR:
          case MODE_CLV:
            ROOM(4);
            stw(sb + top, imm);
            top += 4;
            break;
          case MODE_SPR: {
            // As in the fast case the offset counts from the top before the push, but n bytes are
            // copied. With top 40, n = 12 and offset -24, bytes 16 to 27 go to 40 to 51 and top
            // becomes 52.
            const int64_t src = static_cast<int64_t>(top) + static_cast<int32_t>(imm);
            if (src < 0 || src + n > cap) FAIL("stack access out of range");
            ROOM(n);
            std::memmove(sb + top, sb + src, static_cast<size_t>(n));
            top += n;
            break;
          }
          // Replaces a handle with n bytes of that instance's data. The handle is popped before
          // room is measured, so the stack grows by n - 4.
          case MODE_POPO: {
            NEED(4);
            top -= 4;
            script_object_instance* inst = script_instance_handles().find(ldw(sb + top));
            if (!inst) FAIL("reference to bad or uninitialized script object instance value");
            const int64_t off = static_cast<int32_t>(imm);
            if (off < 0 || off + n > inst->data.size) FAIL("instance data access out of range");
            ROOM(n);
            std::memcpy(sb + top, inst->data.buffer.get() + off, static_cast<size_t>(n));
            top += n;
            break;
          }
          // The reading side of the static access in POP, with the same checks on index and end,
          // and a room check before the copy.
          case MODE_SDR: {
            if (imm >= exe->static_refs.size()) FAIL("invalid static data reference");
            const static_reference& ref = exe->static_refs[imm];
            const data_block& block = ref.object->static_data;
            if (static_cast<int64_t>(ref.offset) + n > block.size) FAIL("static data access out of range");
            ROOM(n);
            std::memcpy(sb + top, block.buffer.get() + ref.offset, static_cast<size_t>(n));
            top += n;
            break;
          }
          case MODE_SIG:
          case MODE_PSIG: {
            // SIG takes the signal from the application's signaller, which has to be set; PSIG
            // takes it from the signaller whose handle it pops. Both then push one word, so PSIG
            // leaves the stack depth as it was.
            signaller* owner = script_executable::application_signaller;
            if (mode == MODE_PSIG) {
              NEED(4);
              top -= 4;
              const uint32_t ref = ldw(sb + top);
              owner = signaller::from_script_handle(ref);
              if (!owner) FAIL("invalid signaller pointer in local signal expression");
            } else if (!owner) {
              FAIL("no application signaller for a signal expression");
            }
            ROOM(4);
            const int k = static_cast<int>(imm & 0xFFFF);
            // State is written back before get_signal, because that call leaves the interpreter
            // and must find the thread's address and stack top current.
            stack.top = top;
            pc = at;
            signal* s = owner->get_signal(k);
            stw(sb + top, script_signal_handle(s, k));
            top += 4;
            break;
          }
          default:
            break;
        }
        break;
      }
      case OP_RET: RETURN(); break;
      // The count is masked to 0 to 31, since C++ leaves larger shifts undefined: a shift by 33
      // acts as a shift by 1, and by 32 as none. The left shift is done unsigned, so bits may move
      // into the sign position.
      case OP_SHL: BINARY(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(to_int(l)) << (to_int(r) & 31))), true)
      case OP_SHR: BINARY(static_cast<float>(to_int(l) >> (to_int(r) & 31)), true)
      case OP_SPA: RESERVE(static_cast<int16_t>(imm & 0xFFFF)); break;
      case OP_SUB: BINARY(l - r, true)
      case OP_XOR: BINARY(static_cast<float>(to_int(l) ^ to_int(r)), false)
      case OP_STR_EQ:
      // Compares the texts behind two handles, so different handles with equal text count as
      // equal. The result is a float truth value that takes the place of the left handle.
      case OP_STR_NE: {
        uint32_t lh, rh;
        if (mode == MODE_NULL) {
          NEED(8);
          rh = ldw(sb + top - 4);
          top -= 4;
          lh = ldw(sb + top - 4);
        } else if (mode == MODE_STR) {
          NEED(4);
          lh = ldw(sb + top - 4);
          rh = imm;
        } else {
          break;
        }
        stack.top = top;
        pc = at;
        const script_string* left = script_string::find(lh);
        const script_string* right = script_string::find(rh);
        // Both handles must resolve before the texts are read; there is no result for a missing
        // string, only an error.
        if (left == nullptr || right == nullptr) [[unlikely]] FAIL("reference to bad or uninitialized string value");
        const bool equal = left->text == right->text;
        stf(sb + top - 4, b2f(op == OP_STR_EQ ? equal : !equal));
        break;
      }
      // These do nothing here. They still have their length decoded, so execution steps over their
      // operands.
      case OP_PCR_SYM:
      case OP_SPR_SYM:
        break;
      case OP_SIG_LND:
      case OP_SIG_LOR: {
        if (mode != MODE_NULL) break;
        // Both operands are looked up before anything is popped, so a bad reference is reported
        // with the stack as the instruction found it.
        NEED(8);
        signal* r = find_script_signal(ldw(sb + top - 4));
        signal* l = find_script_signal(ldw(sb + top - 8));
        if (!l || !r) FAIL("invalid signal reference in signal expression");
        if (!signal_manager::instance) FAIL("no signal manager for a signal expression");
        top -= 4;
        stack.top = top;
        pc = at;
        // Built from the two handle words, not from the signals looked up above, which serve only
        // as a check. top is already lowered, so the right handle is read from just above it. A
        // zero result means failure; otherwise the new handle replaces the left one.
        const uint32_t c = script_compound_signal_handle(op == OP_SIG_LND, ldw(sb + top - 4), ldw(sb + top));
        if (!c) FAIL("signal expression nested too deeply");
        stw(sb + top - 4, c);
        break;
      }
      case OP_ECB:
      case OP_SCB:
      case OP_ECO:
      case OP_SCO: {
        // Four opcodes share this body. ECB and ECO pop the target instance, SCB and SCO use the
        // running one; ECO and SCO pass true as the last argument to add_script_callback.
        script_object_function* f = function_or_fail(this, at, top, imm, exe);
        script_object_instance* target = instance;
        if (op == OP_ECB || op == OP_ECO) {
          NEED(4);
          top -= 4;
          target = instance_or_fail(this, at, top, ldw(sb + top), "(local) event callback ", f);
        }
        // From the top down lie the instance handle (ECB and ECO only), the parameters and the
        // signal handle. For ECB with p = 8 and top 40, the instance is at 36, the parameters at
        // 28 to 35 and the signal at 24, where top ends up.
        const int p = f->param_size;
        NEED(p + 4);
        top -= p;
        const uint8_t* args = sb + top;  // still readable above the top
        top -= 4;
        signal* s = find_script_signal(ldw(sb + top));
        if (!s) FAIL("invalid signal reference for a callback");
        stack.top = top;
        pc = at;
        // args points into this stack above the new top, at bytes the next push will overwrite, so
        // it is good only for the length of this call. Target and function are passed as handles,
        // not pointers.
        s->add_script_callback(target->handle, f->handle, p ? args : nullptr, op == OP_ECO || op == OP_SCO);
        break;
      }
      case OP_KL2: {
        // Like KIL with a function, but on an instance popped from the stack.
        script_object_function* f = function_or_fail(this, at, top, imm, exe);
        NEED(4);
        top -= 4;
        const uint32_t ref = ldw(sb + top);
        if (ref == 0 || ref == VM_MARKER) {
          FAIL(pooled_string("Use of OP_KL2 by ") + f->signature +
                  ": invalid local script object instance pointer");
        }
        script_object_instance* target = script_instance_handles().find(ref);
        if (!target) FAIL("reference to bad or uninitialized script object instance value");
        target->kill_threads(f, this);
        // The running thread is concerned only if both instance and function match. A thread with
        // the same function on another instance carries on.
        if (target == instance && f == function) {
          ended = true;
          goto done;
        }
        break;
      }
      // An opcode without a case does nothing and is stepped over by its decoded length.
      default:
        break;
    }
    // A branch may have left the image: its address is this instruction's.
    if (ip > nwords) [[unlikely]] FAIL("code address out of range");
    DISPATCH();
  }
#undef DISPATCH
#undef FAIL
#undef LIBRARY_CALL
#undef SCRIPT_CALL
#undef RETURN
#undef RESERVE
#undef NEED
#undef ROOM
#undef COUNT
#undef JUMP
#undef CHECK_NET_CHANGE
#undef BINARY
#undef UNARY
#undef BIN_NULL
#undef BIN_NUM
#undef SPR_PUSH
#undef SPR_BIN_NULL
#undef SPR_BIN_NUM
#undef CMP_BF
#undef LOAD_NUM
#undef LOAD_NULL
#undef BIN_POP_SPR
#undef SPR_BIN_POP_SPR
#undef FUSED_POP_SPR
#undef STEP_DUP
#undef STEP_TEST_BF

// Reached when the thread ends or when a library call has to wait; failures leave through fail_at
// instead and do not pass here.
done:
  // For a waiting thread ip was put back to the library call, so the next run begins with that
  // call. For an ended one no_pc makes later runs return at once.
  pc = ended ? no_pc : ip;
  stack.top = top;
  if constexpr (Budgeted) {
    // What was used of the budget. Both versions report the same measure, with each instruction
    // inside a fused case counted.
    ops_executed = allowance - remaining;
  } else {
    ops_executed = static_cast<int>(executed);
  }
  running = false;
  // A kill that arrived while the loop was running turns a mere wait into an end, so the caller is
  // not asked to run the thread again.
  if (killed) ended = true;
  return ended;
}
#pragma GCC diagnostic pop

// The template body is visible only here, so both versions are instantiated explicitly for code
// elsewhere that sees just the declaration.
template bool vm_thread::run_loop<true>();
template bool vm_thread::run_loop<false>();

}  // namespace zv
