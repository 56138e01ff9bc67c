// The script machine against Lua 5.4 on the same three programs: a counted arithmetic loop,
// recursive calls (fib 25) and calls of a registered library function. Lua runs each program in two
// forms: as the machine's code is written (a float counter tested by repeat-until, a global looked
// up per call), and as a Lua programmer writes it (a numeric for, local functions); the ratio to
// the second is the figure to watch. Each benchmark reports the program's time and its
// instructions per second (counted once in a separate calibration run: the machine's own count, for
// Lua a count hook). Then the machine alone: a library call
// through the binding layer against the hand-popping form, and a script pass over 5000 threads
// waiting in a library function (time per thread).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/script_bench.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "script/script_binding.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"

namespace {

constexpr int fib_n = 25;

constexpr int waiting_threads = 5000;

// Pops a num and pushes it plus one, in the hand-popping form.
class add_one : public zv::script_library_function {
public:
  using script_library_function::script_library_function;
  bool execute(zv::vm_stack& stack, bool) override {
    stack.push_num(stack.pop_num() + 1.0f);
    return true;
  }
};

const char* const script_source = R"(
object _bench global
func _bench()
  RET

; loop(num): s = s + i * 0.5 for i = 0 .. 999999; leaves s in the argument slot
func loop(num)
  PSH NUM 0
  PSH NUM 0
top:
  PSH SPR -4
  MUL NUM 0.5
  PSH SPR -12
  ADD
  POP SPR -12
  INC
  DUP
  GE NUM 1000000
  BF WORD top
  POP
  POP SPR -8
  RET

; fib(num): the result goes to the slot the caller reserved below the argument
func fib(num)
  PSH SPR -4
  LT NUM 2
  BF WORD recurse
  PSH SPR -4
  POP SPR -12
  RET
recurse:
  SPA WORD 4
  PSH SPR -8
  DEC
  BSR SFR _bench fib(num)
  POP
  SPA WORD 4
  PSH SPR -12
  SUB NUM 2
  BSR SFR _bench fib(num)
  POP
  ADD
  POP SPR -12
  RET

func fib_main(num)
  SPA WORD 4
  PSH SPR -8
  BSR SFR _bench fib(num)
  POP
  POP SPR -8
  RET

; waits(): a thread that waits in a library call for ever
func waits()
  PSH NUM 1e30
  BSL LFR _global_slc delay(num)
  RET

)";

// calls(num): s = add_one(s) a million times (the prefix of the function names in place of @).
const char* const calls_source = R"(
func @calls(num)
  PSH NUM 0
  PSH NUM 0
top:
  PSH SPR -8
  BSL LFR _global_slc @add_one(num)
  POP SPR -12
  INC
  DUP
  GE NUM 1000000
  BF WORD top
  POP
  POP SPR -8
  RET
)";

// The calls program for the hand-popping add_one ("") and the bound one ("bound_").
std::string calls_program(const std::string& prefix) {
  std::string text = calls_source;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, prefix);
  return text;
}

const char* const lua_source = R"(
function loop()
  local s, i = 0.0, 0.0
  repeat
    s = s + i * 0.5
    i = i + 1
  until i >= 1000000
  return s
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function fib_main(n) return fib(n) end

function calls()
  local s, i = 0.0, 0.0
  repeat
    s = add_one(s)
    i = i + 1
  until i >= 1000000
  return s
end

-- The same three as a Lua programmer writes them.
function idiomatic_loop()
  local s = 0.0
  for i = 0, 999999 do
    s = s + i * 0.5
  end
  return s
end

local function fib2(n)
  if n < 2 then return n end
  return fib2(n - 1) + fib2(n - 2)
end
idiomatic_fib = fib2

function idiomatic_calls()
  local add = add_one
  local s = 0.0
  for _ = 1, 1000000 do
    s = add(s)
  end
  return s
end
)";

struct script_env : zv::bench::script_stage {
  script_env() {
    zv::register_builtin_script_classes();
    new add_one("add_one(num)");
    zv::bind_global("bound_add_one(num)", [](float v) { return v + 1.0f; });
    zv::bind_global("delay(num)", [](zv::script_call& call, float seconds) {
      const float sum = call.resumed() ? call.state_num(0) + call.frame_dt() : 0.0f;
      call.set_state_num(0, sum);
      if (!call.resumed() || sum < seconds) call.wait();
    });
    // The executable is read as the game reads it: files of a data folder, through the file manager.
    folder = zv::bench::make_temp_folder("script");
    files.set_root_name(zv::pooled_string((folder + "\\").c_str()));
    zv::bench::write_script(folder, "bench", script_source + calls_program("") + calls_program("bound_"));
    load_bench();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Runs function sig with one num argument and answers the result.
  float call(const char* sig, float arg) {
    zv::vm_thread* t = instance->spawn_thread(function(sig));
    t->stack.push_num(arg);
    t->run();
    float result = t->stack.pop_num();
    instance->threads.clear();
    return result;
  }

  // Instructions one call executes.
  int count(const char* sig, float arg) {
    zv::vm_thread* t = instance->spawn_thread(function(sig));
    t->stack.push_num(arg);
    t->run();
    const int ops = t->ops_executed;
    instance->threads.clear();
    return ops;
  }
};

script_env& env() {
  static script_env e;
  return e;
}

int lua_add_one(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + 1.0);
  return 1;
}

struct lua_env {
  lua_env() : L(zv::bench::open_lua(luaL_newstate(), {{"add_one", lua_add_one}}, lua_source)) {}
  ~lua_env() { lua_close(L); }

  double call(const char* fn, double arg) {
    lua_getglobal(L, fn);
    lua_pushnumber(L, arg);
    lua_call(L, 1, 1);
    double r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
  }

  static long long counted;
  static void count_hook(lua_State*, lua_Debug*) { ++counted; }
  // Bytecodes one call executes.
  long long count(const char* fn, double arg) {
    counted = 0;
    lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
    call(fn, arg);
    lua_sethook(L, nullptr, 0, 0);
    return counted;
  }

  lua_State* L;
};
long long lua_env::counted = 0;

lua_env& lua() {
  static lua_env e;
  return e;
}

void run_script(benchmark::State& state, const char* sig, float arg) {
  script_env& e = env();
  const int ops = e.count(sig, arg);
  long long total = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.call(sig, arg));
    total += ops;
  }
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["instr"] = ops;
}

void run_lua(benchmark::State& state, const char* fn, double arg) {
  lua_env& e = lua();
  const long long per_call = e.count(fn, arg);
  long long total = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.call(fn, arg));
    total += per_call;
  }
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["instr"] = static_cast<double>(per_call);
}

void BM_script_loop(benchmark::State& s) { run_script(s, "loop(num)", 0); }
void BM_lua_loop(benchmark::State& s) { run_lua(s, "loop", 0); }
void BM_script_fib25(benchmark::State& s) { run_script(s, "fib_main(num)", fib_n); }
void BM_lua_fib25(benchmark::State& s) { run_lua(s, "fib_main", fib_n); }
void BM_script_library_calls(benchmark::State& s) { run_script(s, "calls(num)", 0); }
void BM_lua_library_calls(benchmark::State& s) { run_lua(s, "calls", 0); }

void BM_lua_idiomatic_loop(benchmark::State& s) { run_lua(s, "idiomatic_loop", 0); }
void BM_lua_idiomatic_fib25(benchmark::State& s) { run_lua(s, "idiomatic_fib", fib_n); }
void BM_lua_idiomatic_library_calls(benchmark::State& s) { run_lua(s, "idiomatic_calls", 0); }

void BM_script_bound_library_calls(benchmark::State& s) { run_script(s, "bound_calls(num)", 0); }

// One pass over 5000 threads that each wait in a library call; the counter is the time per thread.
// With the argument 1 the passes are profiled (each run reads the clock twice).
void BM_script_pass_over_waiting_threads(benchmark::State& state) {
  script_env& e = env();
  zv::script_object_function* f = e.function("waits()");
  for (int i = 0; i < waiting_threads; ++i) e.instance->spawn_thread(f);
  e.exe.run(0.016f, false);  // every thread is now waiting
  zv::vm_thread::profiling = state.range(0) != 0;
  for (auto _ : state) e.exe.run(0.016f, false);
  zv::vm_thread::profiling = false;
  state.counters["per_thread"] = benchmark::Counter(static_cast<double>(state.iterations()) * waiting_threads,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  e.instance->threads.clear();
}

BENCHMARK(BM_script_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_script_fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_script_library_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_library_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_idiomatic_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_idiomatic_fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_idiomatic_library_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_script_bound_library_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_script_pass_over_waiting_threads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
