#include "script/vm_thread.h"

#include <bit>
#include <chrono>
#include <cmath>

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

namespace zv {

uint32_t vm_thread::next_serial = 0;
void (*vm_thread::region_drop_thread)(region*, vm_thread*) = nullptr;
int vm_thread::instruction_budget = 0;

namespace {

constexpr int max_call_depth = 65536;

// Live threads per persistent callback. Lives as long as the process, as the handle tables do.
node_map<const signal_callback*, int>& busy_callbacks() {
  static auto* busy = new node_map<const signal_callback*, int>;
  return *busy;
}

void release_callback(const signal_callback* callback) {
  auto& busy = busy_callbacks();
  auto it = busy.find(callback);
  if (it != busy.end() && --it->second <= 0) busy.erase(it);
}

// Immediate words by mode for every 7-bit mode number.
struct immediate_table {
  uint8_t words[128];
  constexpr immediate_table() : words() {
    for (int m = 0; m < 128; ++m) words[m] = static_cast<uint8_t>(vm_immediate_words(m));
  }
};
constexpr immediate_table immediates;

// The bit operations see their operands as integers through the engine's one conversion rule.
inline int32_t to_int(float f) { return ftol_truncate(f); }

inline float ldf(const uint8_t* p) { float f; std::memcpy(&f, p, 4); return f; }
inline void stf(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
inline uint32_t ldw(const uint8_t* p) { uint32_t w; std::memcpy(&w, p, 4); return w; }
inline void stw(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
inline float b2f(bool b) { return b ? 1.0f : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stack

vm_stack::vm_stack(vm_thread* thread) : owner(thread) {
  for (int i = 0; i < capacity; i += 4) std::memcpy(buffer + i, &VM_MARKER, 4);
}

bool vm_stack::push(const void* source, int n) {
  if (n < 0 || n > capacity - top) return false;
  std::memmove(buffer + top, source, static_cast<size_t>(n));
  top += n;
  return true;
}

void vm_stack::push_word(uint32_t word) {
  if (!push(&word, 4)) owner->fatal_error("stack overflow");
}

void vm_stack::push_vector3d(const float xyz[3]) {
  if (!push(xyz, 12)) owner->fatal_error("stack overflow");
}

uint32_t vm_stack::pop_word() {
  if (top < 4) owner->fatal_error("stack underflow");
  top -= 4;
  return ldw(buffer + top);
}

script_string& vm_stack::pop_str() { return str_of(pop_word()); }

script_string& vm_stack::str_of(uint32_t value) const {
  script_string* s = script_string::find(value);
  if (!s) owner->fatal_error("reference to bad or uninitialized string value");
  return *s;
}

void vm_stack::pop_vector3d(float xyz[3]) {
  if (top < 12) owner->fatal_error("stack underflow");
  top -= 12;
  std::memcpy(xyz, buffer + top, 12);
}

void vm_stack::drop(int n) {
  if (n < 0 || n > top) owner->fatal_error("stack underflow");
  top -= n;
}

uint32_t vm_stack::word_at(int offset) const {
  if (offset < 0 || offset > capacity - 4) owner->fatal_error("stack access out of range");
  return ldw(buffer + offset);
}

void vm_stack::set_word_at(int offset, uint32_t word) {
  if (offset < 0 || offset > capacity - 4) owner->fatal_error("stack access out of range");
  stw(buffer + offset, word);
}

// ---------------------------------------------------------------------------------------------
// Thread

vm_thread::vm_thread(script_object_instance* inst, script_object_function* fn, signal_callback* callback)
    : instance(inst), function(fn), stack(this), pc(fn->code), serial(++next_serial) {
  call_stack.reserve(8);
  if (callback) {
    spawning_callback = callback;
    ++busy_callbacks()[callback];
  }
}

vm_thread::~vm_thread() { forget_callback(); }

void vm_thread::forget_callback() {
  if (spawning_callback) release_callback(spawning_callback);
  spawning_callback = nullptr;
}

bool vm_thread::callback_busy(const signal_callback* callback) { return busy_callbacks().count(callback) != 0; }

void vm_thread::set_suspended(bool on) {
  if (!on) {
    flags &= ~SUSPENDED;
  } else if (flags & SUSPENDABLE) {
    flags |= SUSPENDED;
  }
}

void vm_thread::set_suspendable(bool on) {
  if (on) {
    flags |= SUSPENDABLE;
  } else {
    flags &= ~(SUSPENDABLE | SUSPENDED);
  }
}

void vm_thread::unlocalize() {
  if (local_region && region_drop_thread) region_drop_thread(local_region, this);
  local_region = nullptr;
}

script_executable* vm_thread::executable() const { return instance->object->executable; }

void vm_thread::fatal_error(const char* message) const {
  fatal_error_in(instance, pc == no_pc ? nullptr : executable()->find_function_at(pc), message);
}

void vm_thread::fatal_error_in(const script_object_instance* inst, const script_object_function* at,
                               const char* message) {
  if (!at) zv::fatal_error(inst->name + ": (UNKNOWN FUNCTION!):\n" + message);
  zv::fatal_error(inst->name + ": " + at->object->name + "::" + at->signature + ":\n" + message);
}

// ---------------------------------------------------------------------------------------------
// Interpreter

namespace {

// The error path of the loop, kept out of its way.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail_at(vm_thread* t, uint32_t at, int top, const char* message) {
  t->pc = at;
  t->stack.top = top;
  t->fatal_error(message);
}

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail_at(vm_thread* t, uint32_t at, int top,
                                                          const pooled_string& message) {
  fail_at(t, at, top, message.c_str());
}

script_object_instance* instance_or_fail(vm_thread* t, uint32_t at, int top, uint32_t ref, const char* what,
                                         const script_object_function* f) {
  if (ref == 0 || ref == VM_MARKER) {
    fail_at(t, at, top, pooled_string(what) + f->signature + ": invalid local script object instance pointer");
  }
  script_object_instance* inst = script_instance_handles().find(ref);
  if (!inst) fail_at(t, at, top, "reference to bad or uninitialized script object instance value");
  return inst;
}

// The script function an SFR operand designates: a live function of the running executable.
inline script_object_function* function_or_fail(vm_thread* t, uint32_t at, int top, uint32_t ref,
                                                const script_executable* exe) {
  script_object_function* f = script_function_handles().find(ref);
  if (!f || f->object->executable != exe) [[unlikely]] fail_at(t, at, top, "invalid script function reference");
  return f;
}

// The common unsized instructions get their own case in the loop's first switch, chosen by the
// whole instruction word; everything else takes the general decode and the switch on the opcode.
enum word_case : uint8_t {
  WC_GENERAL = 0, WC_ADD_NULL, WC_ADD_NUM, WC_SUB_NULL, WC_SUB_NUM, WC_SUB_NUMR, WC_MUL_NULL, WC_MUL_NUM,
  WC_DIV_NUM, WC_LT_NUM, WC_GT_NUM, WC_GE_NUM, WC_LE_NUM, WC_EQ_NUM, WC_NE_NUM, WC_LT_NULL, WC_GT_NULL,
  WC_GE_NULL, WC_LE_NULL, WC_PSH_IMM, WC_PSH_SPR, WC_POP_NULL, WC_POP_SPR, WC_DUP_NULL, WC_DUP_SPR, WC_INC,
  WC_DEC, WC_BF, WC_BRA, WC_BSR, WC_BSL, WC_RET, WC_SPA,
};

struct word_table {
  uint8_t cases[65536] = {};
  void set(int op, int mode, word_case c) { cases[vm_instruction_word(op, mode)] = c; }
  word_table() {
    set(OP_ADD, MODE_NULL, WC_ADD_NULL);
    set(OP_ADD, MODE_NUM, WC_ADD_NUM);
    set(OP_SUB, MODE_NULL, WC_SUB_NULL);
    set(OP_SUB, MODE_NUM, WC_SUB_NUM);
    set(OP_SUB, MODE_NUMR, WC_SUB_NUMR);
    set(OP_MUL, MODE_NULL, WC_MUL_NULL);
    set(OP_MUL, MODE_NUM, WC_MUL_NUM);
    set(OP_DIV, MODE_NUM, WC_DIV_NUM);
    set(OP_LT, MODE_NUM, WC_LT_NUM);
    set(OP_GT, MODE_NUM, WC_GT_NUM);
    set(OP_GE, MODE_NUM, WC_GE_NUM);
    set(OP_LE, MODE_NUM, WC_LE_NUM);
    set(OP_EQ, MODE_NUM, WC_EQ_NUM);
    set(OP_NE, MODE_NUM, WC_NE_NUM);
    set(OP_LT, MODE_NULL, WC_LT_NULL);
    set(OP_GT, MODE_NULL, WC_GT_NULL);
    set(OP_GE, MODE_NULL, WC_GE_NULL);
    set(OP_LE, MODE_NULL, WC_LE_NULL);
    set(OP_PSH, MODE_NUM, WC_PSH_IMM);
    set(OP_PSH, MODE_STR, WC_PSH_IMM);
    set(OP_PSH, MODE_CLV, WC_PSH_IMM);
    set(OP_PSH, MODE_SPR, WC_PSH_SPR);
    set(OP_POP, MODE_NULL, WC_POP_NULL);
    set(OP_POP, MODE_SPR, WC_POP_SPR);
    set(OP_DUP, MODE_NULL, WC_DUP_NULL);
    set(OP_DUP, MODE_SPR, WC_DUP_SPR);
    set(OP_INC, MODE_NULL, WC_INC);
    set(OP_DEC, MODE_NULL, WC_DEC);
    set(OP_BF, MODE_WORD, WC_BF);
    set(OP_BF, MODE_PCR, WC_BF);
    set(OP_BRA, MODE_WORD, WC_BRA);
    set(OP_BRA, MODE_PCR, WC_BRA);
    set(OP_BSR, MODE_SFR, WC_BSR);
    set(OP_BSL, MODE_LFR, WC_BSL);
    set(OP_RET, MODE_NULL, WC_RET);
    set(OP_SPA, MODE_WORD, WC_SPA);
  }
};
const word_table word_cases;

}  // namespace

// The loop dispatches with computed gotos (a GNU extension that both GCC and Clang have).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
bool vm_thread::run() {
  if (pc == no_pc) return true;
  // Until linking has rewritten its operands they are link-list indices, never handles.
  if (!function->linked) [[unlikely]] fatal_error_in(instance, function, "code is not linked");
  auto started = std::chrono::steady_clock::now();
  running = true;
  script_executable* exe = executable();
  const uint16_t* code = exe->code();
  const uint32_t nwords = exe->code_word_count();
  const uint32_t fast_end = nwords > 3 ? nwords - 3 : 0;  // below it, three more words are code
  uint8_t* const sb = stack.buffer;
  constexpr int cap = vm_stack::capacity;
  const int budget = instruction_budget;
  int top = stack.top;
  uint32_t ip = pc;
  // Instructions are counted down from the budget (or from a bound no run reaches in practice):
  // one decrement and one test per instruction serve both the count and the budget.
  const int32_t allowance = budget > 0 ? budget : INT32_MAX;
  int32_t remaining = allowance;
  bool ended = false;

#define FAIL(message) fail_at(this, at, top, message)
// A script call: the return address (ip, after the instruction) goes on the call stack.
#define SCRIPT_CALL(ref)                                                                           \
  {                                                                                                \
    script_object_function* f = script_function_handles().find(ref);                               \
    if (!f || f->object->executable != exe) [[unlikely]] FAIL("invalid script function reference"); \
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
#define NEED(k) if (top < (k)) [[unlikely]] FAIL("stack underflow")
#define ROOM(k) if ((k) > cap - top) [[unlikely]] FAIL("stack overflow")

  uint32_t at = ip;
  uint32_t i32 = 0;
  float f32 = 0.0f;
  int32_t i16 = 0;
  // Threaded dispatch: every case ends with its own jump to the next one. Away from the end of
  // the image every immediate is in range, so the instruction word alone picks the case.
  static void* const targets[] = {
      &&L_WC_GENERAL,
      &&L_WC_ADD_NULL,
      &&L_WC_ADD_NUM,
      &&L_WC_SUB_NULL,
      &&L_WC_SUB_NUM,
      &&L_WC_SUB_NUMR,
      &&L_WC_MUL_NULL,
      &&L_WC_MUL_NUM,
      &&L_WC_DIV_NUM,
      &&L_WC_LT_NUM,
      &&L_WC_GT_NUM,
      &&L_WC_GE_NUM,
      &&L_WC_LE_NUM,
      &&L_WC_EQ_NUM,
      &&L_WC_NE_NUM,
      &&L_WC_LT_NULL,
      &&L_WC_GT_NULL,
      &&L_WC_GE_NULL,
      &&L_WC_LE_NULL,
      &&L_WC_PSH_IMM,
      &&L_WC_PSH_SPR,
      &&L_WC_POP_NULL,
      &&L_WC_POP_SPR,
      &&L_WC_DUP_NULL,
      &&L_WC_DUP_SPR,
      &&L_WC_INC,
      &&L_WC_DEC,
      &&L_WC_BF,
      &&L_WC_BRA,
      &&L_WC_BSR,
      &&L_WC_BSL,
      &&L_WC_RET,
      &&L_WC_SPA};
#define DISPATCH()                                                                  \
  {                                                                                 \
    at = ip;                                                                        \
    if (--remaining < 0) [[unlikely]] {                                             \
      if (budget > 0) FAIL("instruction budget exhausted");                         \
      remaining = allowance; /* no budget: the count wraps */                        \
    }                                                                               \
    if (at < fast_end) [[likely]] {                                                 \
      i32 = (static_cast<uint32_t>(code[at + 1]) << 16) | code[at + 2];             \
      f32 = std::bit_cast<float>(i32);                                              \
      i16 = static_cast<int16_t>(code[at + 1]);                                     \
      goto* targets[word_cases.cases[code[at]]];                                    \
    }                                                                               \
    goto general;                                                                   \
  }
#define TOP4 (sb + top - 4)
  DISPATCH();
    L_WC_ADD_NULL: NEED(8); top -= 4; stf(TOP4, ldf(TOP4) + ldf(sb + top)); ip = at + 1; DISPATCH();
    L_WC_SUB_NULL: NEED(8); top -= 4; stf(TOP4, ldf(TOP4) - ldf(sb + top)); ip = at + 1; DISPATCH();
    L_WC_MUL_NULL: NEED(8); top -= 4; stf(TOP4, ldf(TOP4) * ldf(sb + top)); ip = at + 1; DISPATCH();
    L_WC_LT_NULL: NEED(8); top -= 4; stf(TOP4, b2f(ldf(TOP4) < ldf(sb + top))); ip = at + 1; DISPATCH();
    L_WC_GT_NULL: NEED(8); top -= 4; stf(TOP4, b2f(ldf(TOP4) > ldf(sb + top))); ip = at + 1; DISPATCH();
    L_WC_GE_NULL: NEED(8); top -= 4; stf(TOP4, b2f(ldf(TOP4) >= ldf(sb + top))); ip = at + 1; DISPATCH();
    L_WC_LE_NULL: NEED(8); top -= 4; stf(TOP4, b2f(ldf(TOP4) <= ldf(sb + top))); ip = at + 1; DISPATCH();
    L_WC_ADD_NUM: NEED(4); stf(TOP4, ldf(TOP4) + f32); ip = at + 3; DISPATCH();
    L_WC_SUB_NUM: NEED(4); stf(TOP4, ldf(TOP4) - f32); ip = at + 3; DISPATCH();
    L_WC_SUB_NUMR: NEED(4); stf(TOP4, f32 - ldf(TOP4)); ip = at + 3; DISPATCH();
    L_WC_MUL_NUM: NEED(4); stf(TOP4, ldf(TOP4) * f32); ip = at + 3; DISPATCH();
    L_WC_DIV_NUM: NEED(4); stf(TOP4, ldf(TOP4) / f32); ip = at + 3; DISPATCH();
    L_WC_LT_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) < f32)); ip = at + 3; DISPATCH();
    L_WC_GT_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) > f32)); ip = at + 3; DISPATCH();
    L_WC_GE_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) >= f32)); ip = at + 3; DISPATCH();
    L_WC_LE_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) <= f32)); ip = at + 3; DISPATCH();
    L_WC_EQ_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) == f32)); ip = at + 3; DISPATCH();
    L_WC_NE_NUM: NEED(4); stf(TOP4, b2f(ldf(TOP4) != f32)); ip = at + 3; DISPATCH();
    L_WC_INC: NEED(4); stf(TOP4, ldf(TOP4) + 1.0f); ip = at + 1; DISPATCH();
    L_WC_DEC: NEED(4); stf(TOP4, ldf(TOP4) - 1.0f); ip = at + 1; DISPATCH();
    L_WC_PSH_IMM: ROOM(4); stw(sb + top, i32); top += 4; ip = at + 3; DISPATCH();
    L_WC_PSH_SPR: {
      const int src = top + i16;
      if (src < 0 || src > cap - 4) [[unlikely]] FAIL("stack access out of range");
      ROOM(4);
      stw(sb + top, ldw(sb + src));
      top += 4;
      ip = at + 2;
      DISPATCH();
    }
    L_WC_POP_NULL: NEED(4); top -= 4; ip = at + 1; DISPATCH();
    L_WC_POP_SPR:
    L_WC_DUP_SPR: {
      NEED(4);
      const int dest = top + i16;
      if (dest < 0 || dest > cap - 4) [[unlikely]] FAIL("stack access out of range");
      stw(sb + dest, ldw(TOP4));
      if (word_cases.cases[code[at]] == WC_POP_SPR) top -= 4;
      ip = at + 2;
      DISPATCH();
    }
    L_WC_DUP_NULL: NEED(4); ROOM(4); stw(sb + top, ldw(TOP4)); top += 4; ip = at + 1; DISPATCH();
    L_WC_BF:
      NEED(4);
      top -= 4;
      ip = at + 2;
      if (ldf(sb + top) == 0.0f) ip += static_cast<uint32_t>(i16 >> 1);
      DISPATCH();
    L_WC_BRA: ip = at + 2 + static_cast<uint32_t>(i16 >> 1); DISPATCH();
    L_WC_BSR: ip = at + 3; SCRIPT_CALL(i32); DISPATCH();
    L_WC_RET: RETURN(); DISPATCH();
    L_WC_SPA: ip = at + 2; RESERVE(i16); DISPATCH();
    L_WC_BSL:
      ip = at + 3;
      LIBRARY_CALL(i32);
      DISPATCH();
#undef TOP4

L_WC_GENERAL:
general:
  for (;;) {
    if (at >= nwords) [[unlikely]] FAIL("code address out of range");
    const uint16_t w = code[at];
    const uint32_t mode = w & 0x7F;
    const uint32_t op = w >> 8;
    const uint32_t sized = (w >> 7) & 1;
    const int n = sized ? code[at + 1] : 4;
    const uint32_t next = at + 1 + sized;
    const uint32_t iw = immediates.words[mode];
    const uint32_t imm32 = (static_cast<uint32_t>(code[next]) << 16) | code[next + 1];
    const uint32_t imm16 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(code[next])));
    const uint32_t imm = iw == 2 ? imm32 : (iw == 1 ? imm16 : 0);
    ip = next + iw;
    if (ip > nwords) [[unlikely]] FAIL("code address out of range");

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
        if (ldf(sb + top) == 0.0f) ip += static_cast<uint32_t>(static_cast<int16_t>(imm & 0xFFFF) >> 1);
        break;
      }
      case OP_BRA: ip += static_cast<uint32_t>(static_cast<int16_t>(imm & 0xFFFF) >> 1); break;
      case OP_BSL: LIBRARY_CALL(imm); break;
      case OP_BSR: SCRIPT_CALL(imm); break;
      case OP_BST:
      case OP_BTH: {
        script_object_function* f = function_or_fail(this, at, top, imm, exe);
        script_object_instance* target = instance;
        if (op == OP_BTH) {
          NEED(4);
          top -= 4;
          target = instance_or_fail(this, at, top, ldw(sb + top), "(local) spawn ", f);
        }
        const int p = f->param_size;
        NEED(p);
        vm_thread* t = target->spawn_thread(f);
        t->flags = (t->flags & ~SUSPENDABLE) | (flags & SUSPENDABLE);
        if (!(flags & SUSPENDABLE)) t->flags &= ~SUSPENDED;
        t->camera_priority = camera_priority;
        if (p && !t->stack.push(sb + top - p, p)) {
          if (op == OP_BST) FAIL(pooled_string("stack overflow spawning ") + f->signature);
          zv::fatal_error(target->name + ": stack overflow spawning " + f->signature);
        }
        top -= p;
        break;
      }
      case OP_DEC: UNARY(t - 1.0f)
      case OP_DIV: BINARY(l / r, true)
      case OP_DUP:
      case OP_POP: {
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
            const int64_t dest = static_cast<int64_t>(top) + static_cast<int32_t>(imm);
            if (dest < 0 || dest + n > cap) FAIL("stack access out of range");
            std::memmove(sb + dest, sb + top - n, static_cast<size_t>(n));
            if (drop) top -= n;
            break;
          }
          case MODE_POPO: {
            NEED(4);
            top -= 4;
            const uint32_t ref = ldw(sb + top);
            script_object_instance* inst = script_instance_handles().find(ref);
            if (!inst) FAIL("reference to bad or uninitialized script object instance value");
            NEED(n);
            const int64_t off = static_cast<int32_t>(imm);
            if (off < 0 || off + n > inst->data.size) FAIL("instance data access out of range");
            std::memcpy(inst->data.buffer.get() + off, sb + top - n, static_cast<size_t>(n));
            if (drop) top -= n;
            break;
          }
          case MODE_SDR: {
            NEED(n);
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
        if (mode == MODE_NULL) {
          ended = true;
          goto done;
        }
        if (mode == MODE_SFR) {
          script_object_function* f = function_or_fail(this, at, top, imm, exe);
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
        if (ri == 0) FAIL("MOD by zero");
        stf(sb + top - 4, static_cast<float>(ri == -1 ? 0 : li % ri));
        break;
      }
      case OP_MUL: BINARY(l * r, false)
      case OP_NE: BINARY(b2f(l != r), false)
      case OP_NEG: UNARY(-t)
      case OP_NOP: break;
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
            const int64_t src = static_cast<int64_t>(top) + static_cast<int32_t>(imm);
            if (src < 0 || src + n > cap) FAIL("stack access out of range");
            ROOM(n);
            std::memmove(sb + top, sb + src, static_cast<size_t>(n));
            top += n;
            break;
          }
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
      case OP_SHL: BINARY(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(to_int(l)) << (to_int(r) & 31))), true)
      case OP_SHR: BINARY(static_cast<float>(to_int(l) >> (to_int(r) & 31)), true)
      case OP_SPA: RESERVE(static_cast<int16_t>(imm & 0xFFFF)); break;
      case OP_SUB: BINARY(l - r, true)
      case OP_XOR: BINARY(static_cast<float>(to_int(l) ^ to_int(r)), false)
      case OP_STR_EQ:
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
        const bool equal = stack.str_of(lh).text == stack.str_of(rh).text;
        stf(sb + top - 4, b2f(op == OP_STR_EQ ? equal : !equal));
        break;
      }
      case OP_PCR_SYM:
      case OP_SPR_SYM:
        break;
      case OP_SIG_LND:
      case OP_SIG_LOR: {
        if (mode != MODE_NULL) break;
        NEED(8);
        signal* r = find_script_signal(ldw(sb + top - 4));
        signal* l = find_script_signal(ldw(sb + top - 8));
        if (!l || !r) FAIL("invalid signal reference in signal expression");
        if (!signal_manager::instance) FAIL("no signal manager for a signal expression");
        top -= 4;
        stack.top = top;
        pc = at;
        const uint32_t c = script_compound_signal_handle(op == OP_SIG_LND, ldw(sb + top - 4), ldw(sb + top));
        if (!c) FAIL("signal expression nested too deeply");
        stw(sb + top - 4, c);
        break;
      }
      case OP_ECB:
      case OP_SCB:
      case OP_ECO:
      case OP_SCO: {
        script_object_function* f = function_or_fail(this, at, top, imm, exe);
        script_object_instance* target = instance;
        if (op == OP_ECB || op == OP_ECO) {
          NEED(4);
          top -= 4;
          target = instance_or_fail(this, at, top, ldw(sb + top), "(local) event callback ", f);
        }
        const int p = f->param_size;
        NEED(p + 4);
        top -= p;
        const uint8_t* args = sb + top;  // still readable above the top
        top -= 4;
        signal* s = find_script_signal(ldw(sb + top));
        if (!s) FAIL("invalid signal reference for a callback");
        stack.top = top;
        pc = at;
        s->add_script_callback(target->handle, f->handle, p ? args : nullptr, op == OP_ECO || op == OP_SCO);
        break;
      }
      case OP_KL2: {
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
        if (target == instance && f == function) {
          ended = true;
          goto done;
        }
        break;
      }
      default:
        break;
    }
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
#undef BINARY
#undef UNARY

done:
  pc = ended ? no_pc : ip;
  stack.top = top;
  ops_executed = allowance - remaining;
  running = false;
  if (killed) ended = true;
  ms_used = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  return ended;
}
#pragma GCC diagnostic pop

}  // namespace zv
