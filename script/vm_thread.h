#pragma once
// Script threads and their data stacks.
//
// Rules of the room:
// - A thread owns a 384-byte data stack of 4-byte words that grows upward; every word starts as the
//   marker 0x7BAD05CF. Every access through vm_stack is bounded: a push that does not fit answers
//   false (or, for the push_* helpers, is a fatal script error), and a pop below the bottom is a
//   fatal script error.
// - A fatal script error names where the thread was: "<instance>: <object>::<signature>:\n<message>",
//   or "<instance>: (UNKNOWN FUNCTION!):\n<message>" when no function holds the program counter.
// - A thread never destroys itself; its instance does, after run() answered true or when its
//   function's threads are killed.
// - Main thread only.

#include <cstdint>
#include <cstring>

#include "core/base/memory.h"
#include "script/vm_opcodes.h"

namespace zv {

class region;
class script_executable;
class script_object_function;
class script_object_instance;
class script_string;
class signal_callback;
class vm_thread;

class vm_stack {
public:
  static constexpr int capacity = 384;

  explicit vm_stack(vm_thread* owner);

  // Copies n bytes to the top; false (nothing copied) when they would pass the end.
  bool push(const void* source, int n) {
    if (n < 0 || n > capacity - top) return false;
    std::memmove(buffer + top, source, static_cast<size_t>(n));
    top += n;
    return true;
  }
  // The helpers for library functions: a push that does not fit is the fatal "stack overflow",
  // a pop below the bottom the fatal "stack underflow".
  void push_num(float value) { push_word(to_word(value)); }
  void push_word(uint32_t word);
  void push_vector3d(const float xyz[3]);
  float pop_num() { return to_float(pop_word()); }
  uint32_t pop_word();
  // The string a popped str value designates; a value that designates none (stale, never written)
  // is the fatal "reference to bad or uninitialized string value".
  script_string& pop_str();
  // The same check for a str value taken from anywhere else.
  script_string& str_of(uint32_t value) const;
  void pop_vector3d(float xyz[3]);
  void drop(int n);  // fatal when fewer than n bytes are on the stack

  // The word at byte offset from the bottom of the buffer (bounded; fatal outside).
  uint32_t word_at(int offset) const;
  void set_word_at(int offset, uint32_t word);

  int size() const { return capacity; }
  int used() const { return top; }
  int free_bytes() const { return capacity - top; }

  static uint32_t to_word(float f) { uint32_t w; std::memcpy(&w, &f, 4); return w; }
  static float to_float(uint32_t w) { float f; std::memcpy(&f, &w, 4); return f; }

  alignas(8) uint8_t buffer[capacity];
  int top = 0;  // first free byte
  vm_thread* owner;
};

class vm_thread {
public:
  enum : int { SUSPENDED = 1, SUSPENDABLE = 2 };

  vm_thread(script_object_instance* instance, script_object_function* function,
            signal_callback* callback = nullptr);
  ~vm_thread();
  vm_thread(const vm_thread&) = delete;
  vm_thread& operator=(const vm_thread&) = delete;

  // Runs until the thread waits on a library call (false) or ends (true).
  bool run();

  void set_suspended(bool on);
  void set_suspendable(bool on);
  bool is_suspended() const { return (flags & SUSPENDED) != 0; }
  bool is_suspendable() const { return (flags & SUSPENDABLE) != 0; }
  void set_camera_priority(float value) { camera_priority = value; }
  // Drops the thread from the region it is localised to, which resumes it.
  void unlocalize();
  // The spawning callback is being destroyed: drop it, it is no longer busy with this thread.
  void forget_callback();
  [[noreturn]] void fatal_error(const char* message) const;
  // The same for a fault of the code words themselves (the interpreter's checks, the stack's
  // bounds): the report has the executable's code file on the context stack.
  [[noreturn]] void code_fault(const char* message) const;
  // The same report for code that is about to run function on instance (no thread yet).
  [[noreturn]] static void fatal_error_in(const script_object_instance* instance,
                                          const script_object_function* function, const char* message);

  // Whether a live thread was started by this persistent callback. Such a callback is busy: raising
  // its signal starts no second thread. The machine keeps this itself and never touches the
  // callback's disabled flag, which belongs to engine code.
  static bool callback_busy(const signal_callback* callback);

  script_executable* executable() const;
  // The program counter as a word index into the code image; no_pc once the thread has ended.
  static constexpr uint32_t no_pc = 0xFFFFFFFF;

  script_object_instance* instance;
  script_object_function* function;
  int flags = SUSPENDABLE;
  vm_stack stack;
  uint32_t pc = no_pc;
  node_vector<uint32_t> call_stack;
  bool resumed = false;
  signal_callback* spawning_callback = nullptr;
  region* local_region = nullptr;
  float camera_priority = 0.0f;
  uint32_t serial;
  // Wall time in milliseconds of the thread's last run made while profiling, and the instructions
  // of its last run (counted on every run; past 2^31 in one run the count wraps).
  float ms_used = 0.0f;
  int ops_executed = 0;

  uint32_t last_pass = 0;  // the script_pass of its last run
  bool running = false;  // inside run()
  bool killed = false;   // killed while running: ends when the run returns

  // Bounds one run to this many instructions (0: no bound); a run over the bound is a fatal script
  // error. For harnesses that run arbitrary code.
  static int instruction_budget;
  // While on, every run reads the clock for the profile dump; off, it does not (waiting threads
  // cost one library call each).
  static bool profiling;

private:
  // Budgeted runs check the bound at every instruction; the others only count.
  template <bool Budgeted>
  bool run_loop();
  static uint32_t next_serial;
};

// Fills the regions' table of what they ask of threads (script/thread_localization.h).
void install_thread_localization();

// Marks the fast cases of the instructions from word begin to end of linked code in marks (one
// byte per code word; 0 takes the general path). Linking calls it for every function it links.
void vm_predecode(const uint16_t* code, uint32_t begin, uint32_t end, uint8_t* marks);

}  // namespace zv
