// The script library beside Lua 5.4 and std::vector, side by side in one run:
// - cheap calls through the real dispatch (a script loop of 100 000 calls): operator+(vector3d),
//   length(), to_str(num), strcmp(str,str), a num_list add and get_index, each beside a Lua loop
//   calling a C function with the same body registered with lua_register; an empty loop of each
//   for the loop's own cost. Counters: time per call and heap allocations per call (the engine's
//   heap counter; Lua's through a counting allocator);
// - threads parked in delay(num) and in wait_frame(), one script pass over all of them, beside as
//   many Lua coroutines each resumed once and yielding from a C function (time per thread);
// - a num_list and a str_list of n elements (fill, walk with iterators, remove by value) beside a
//   Lua table (table.insert, ipairs, compaction) and std::vector (push_back, range for, erase and
//   remove), for n of 1 000, 10 000 and 60 000;
// - the master registration into a fresh class table, and the load and link of a script calling
//   500 distinct signatures.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/script_bench.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "script/script_binding.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"

namespace {

// This count is written a second time as n in the Lua source, and both sides divide their time by
// it, so the two must change together. The list_add loops don't use it: they stop at 60 000 in
// both languages.
constexpr int loop_calls = 100000;
// library_env binds this many functions and linking_source calls each of them once, so the names
// on both sides run from linked_0 to linked_499.
constexpr int linked_signatures = 500;

// One loop of loop_calls iterations around body (which leaves the stack as it found it).
std::string loop_function(const std::string& name, const std::string& body) {
  return zv::bench::loop_function(name, "", body, loop_calls);
}

// Static offsets are in bytes, so 0 and 4 are neighbouring words. Each snippet handed to
// loop_function has to pop what its call returns, since it runs loop_calls times on one stack:
// adding two vectors pushes six words and leaves three, hence POP.12.
std::string script_source() {
  // Static word 0 holds the list list_get reads, 4 the one list_add makes.
  std::string s = "object _bench global\nstatic 16\nfunc _bench()\n  RET\n";
  s += loop_function("empty_loop", "");
  s += loop_function("vector_add",
                     "  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  PSH NUM 4\n  PSH NUM 5\n  PSH NUM 6\n"
                     "  BSL LFR vector3d operator+(vector3d)\n  POP.12\n");
  s += loop_function("vector_length", "  PSH NUM 2\n  PSH NUM 3\n  PSH NUM 6\n  BSL LFR vector3d length()\n  POP\n");
  s += loop_function("number_text", "  PSH NUM 1.5\n  BSL LFR _global_slc to_str(num)\n  POP\n");
  s += loop_function("compare_texts", "  PSH STR \"abc\"\n  PSH STR \"abd\"\n  BSL LFR _global_slc strcmp(str,str)\n  POP\n");
  // Static word 0 must hold the handle of a list with at least six elements before this runs;
  // script_calls sets that up.
  s += loop_function("list_get", "  PSH SDR _bench 0\n  PSH NUM 5\n  BSL LFR num_list get_index(num)\n  POP\n");
  // SPR offsets count back in bytes from the current stack top, so they shift with every push. In
  // fill the stack is list, n, i: PSH SPR -12 reads the list, and after that push -8 reads i. The
  // counted loops test at the bottom, so fill with n of 0 still adds one element. In walk the
  // iterator lies above the list, and POP SPR -8 stores the advanced iterator over the old one.
  s += R"(
; list_add(): a num_list of loop_calls numbers, made and destroyed
func list_add()
  BSL LFR _global_slc create_num_list()
  POP SDR _bench 4
  PSH NUM 0
add_top:
  PSH SDR _bench 4
  PSH NUM 1.5
  BSL LFR num_list add(num)
  INC
  DUP
  GE NUM 60000
  BF WORD add_top
  POP
  PSH SDR _bench 4
  BSL LFR _global_slc destroy_num_list(num_list)
  RET

; fill(num list, num n): n numbers, i mod 10, into the list
func fill(num,num)
  PSH NUM 0
fill_top:
  PSH SPR -12
  PSH SPR -8
  MOD NUM 10
  BSL LFR num_list add(num)
  INC
  DUP
  PSH SPR -12
  GE
  BF WORD fill_top
  POP
  RET

; fill_texts(num list, num n): n copies of "abc" into the str_list
func fill_texts(num,num)
  PSH NUM 0
texts_top:
  PSH SPR -12
  PSH STR "abc"
  BSL LFR str_list add(str)
  INC
  DUP
  PSH SPR -12
  GE
  BF WORD texts_top
  POP
  RET

; walk(num list): every element from begin() to end()
func walk(num)
  PSH SPR -4
  BSL LFR num_list begin()
walk_next:
  PSH SPR -4
  PSH SPR -12
  BSL LFR num_list end()
  BSL LFR num_list_iterator operator==(num_list_iterator)
  BF WORD walk_body
  POP
  RET
walk_body:
  PSH SPR -4
  BSL LFR num_list_iterator get_num()
  POP
  PSH SPR -4
  BSL LFR num_list_iterator operator++()
  POP SPR -8
  BRA WORD walk_next

; walk_texts(num list): the same over a str_list
func walk_texts(num)
  PSH SPR -4
  BSL LFR str_list begin()
texts_next:
  PSH SPR -4
  PSH SPR -12
  BSL LFR str_list end()
  BSL LFR str_list_iterator operator==(str_list_iterator)
  BF WORD texts_body
  POP
  RET
texts_body:
  PSH SPR -4
  BSL LFR str_list_iterator get_str()
  POP
  PSH SPR -4
  BSL LFR str_list_iterator operator++()
  POP SPR -8
  BRA WORD texts_next

; remove_values(num list): remove(num) of 0 to 9
func remove_values(num)
  PSH NUM 0
remove_top:
  PSH SPR -8
  PSH SPR -8
  BSL LFR num_list remove(num)
  INC
  DUP
  GE NUM 10
  BF WORD remove_top
  POP
  RET

func remove_texts(num)
  PSH STR "abc"
  BSL LFR str_list remove(str)
  RET

func parked_delay()
  PSH NUM 1e30
  BSL LFR _global_slc delay(num)
  RET

func parked_frame()
frame_top:
  BSL LFR _global_slc wait_frame()
  BRA WORD frame_top
)";
  return s;
}

// Builds calls(), whose 500 call sites each name a different signature, so no two of them share a
// lookup key. The benchmark only loads and links this script and doesn't run calls().
std::string linking_source() {
  std::string s = "object _links global\nfunc _links()\n  RET\nfunc calls()\n";
  for (int i = 0; i < linked_signatures; ++i) {
    s += "  PSH NUM 1\n  BSL LFR _global_slc linked_" + std::to_string(i) + "(num)\n";
  }
  return s + "  RET\n";
}

// Script side of the comparison, built once through env() and shared by the script benchmarks.
// They all use one instance, so each has to leave it without threads or lists for the next.
struct library_env : zv::bench::script_stage {
  // The order matters: the library and the extra bindings go into the class table before
  // resolve_parents(), and both scripts are on disk under the file root before load_bench() runs.
  library_env() {
    zv::install_script_library();
    zv::get_scriptlib_services().register_script_library();
    for (int i = 0; i < linked_signatures; ++i) {
      // The lambda takes one float to match the (num) in the signature and does nothing, as only
      // linking against it is measured.
      zv::bind_global(("linked_" + std::to_string(i) + "(num)").c_str(), [](float) {});
    }
    table.resolve_parents();
    folder = zv::bench::make_temp_folder("library");
    files.set_root_name(zv::pooled_string((folder + "\\").c_str()));
    write("bench", script_source());
    write("links", linking_source());
    load_bench();
  }
  ~library_env() {
    // The error_code overload keeps a failed removal, such as a file still being open, from
    // throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void write(const std::string& name, const std::string& source) const { zv::bench::write_script(folder, name, source); }

  // Runs the function with its argument words to its end.
  void run(const char* sig, std::initializer_list<uint32_t> words = {}) {
    // Words are pushed in list order, so the last argument lies on top, as the SPR offsets in the
    // scripts expect: {l, n} puts n at -4 and the list at -8.
    zv::vm_thread* t = instance->spawn_thread(function(sig));
    for (uint32_t w : words) t->stack.push_word(w);
    // A false result ends the process, so a function that failed to finish can't pass for a fast
    // one.
    if (!t->run()) std::abort();
    // This drops every thread of the instance, not just the one started here, so run() must not be
    // called while parked threads are still needed.
    instance->threads.clear();
  }
  // A list made the way scripts make it; its handle.
  uint32_t make_list(const char* kind) {
    // The thread is spawned only to lend its stack; _bench() itself isn't run. The create function
    // is looked up in the class table and executed directly on that stack, where it leaves the
    // handle to pop. kind is "num" or "str", giving for example create_num_list().
    zv::vm_thread* t = instance->spawn_thread(function("_bench()"));
    const std::string sig = std::string("create_") + kind + "_list()";
    table.find_class(zv::pooled_string("_global_slc"))->find_function(zv::pooled_string(sig.c_str()))->execute(t->stack, false);
    const uint32_t handle = t->stack.pop_word();
    instance->threads.clear();
    return handle;
  }
  // offset is in bytes and isn't checked; with the script's static 16, the last whole word starts
  // at 12.
  void set_static(int offset, uint32_t word) { std::memcpy(object->static_data.buffer.get() + offset, &word, 4); }
};

// Built on first use, so the setup cost falls before a benchmark's timed loop as long as env() is
// called ahead of it.
library_env& env() {
  static library_env e;
  return e;
}

// ---- Lua -------------------------------------------------------------------------------------

using zv::bench::lua_allocations;

// Backing store for the list functions registered with Lua. It is shared by all of them, so a
// benchmark that fills it also has to empty it.
std::vector<float> lua_numbers;

// Arguments are narrowed to float so the additions are done in the script's number type and not in
// Lua's double. The three results go back as separate values, with no table allocated.
int lua_vector_add(lua_State* L) {
  float a[6];
  for (int i = 0; i < 6; ++i) a[i] = static_cast<float>(lua_tonumber(L, i + 1));
  lua_pushnumber(L, a[0] + a[3]);
  lua_pushnumber(L, a[1] + a[4]);
  lua_pushnumber(L, a[2] + a[5]);
  return 3;
}
int lua_vector_length(lua_State* L) {
  const float x = static_cast<float>(lua_tonumber(L, 1)), y = static_cast<float>(lua_tonumber(L, 2)),
              z = static_cast<float>(lua_tonumber(L, 3));
  // With the benchmark's arguments 2, 3 and 6 this is the root of 4 + 9 + 36 = 49, so 7.
  lua_pushnumber(L, std::sqrt(x * x + y * y + z * z));
  return 1;
}
int lua_number_text(lua_State* L) {
  char text[64];
  // 1.5 becomes "1.500". The buffer can live on the stack because lua_pushstring makes Lua's own
  // copy of the text.
  std::snprintf(text, sizeof text, "%0.3f", lua_tonumber(L, 1));
  lua_pushstring(L, text);
  return 1;
}
int lua_compare_texts(lua_State* L) {
  // Both arguments must be strings or numbers, because lua_tostring returns null for anything else
  // and strcmp can't take that.
  const int c = std::strcmp(lua_tostring(L, 1), lua_tostring(L, 2));
  // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1; "abc" against
  // "abd" gives -1.
  lua_pushnumber(L, c < 0 ? -1 : (c > 0 ? 1 : 0));
  return 1;
}
int lua_list_add(lua_State* L) {
  lua_numbers.push_back(static_cast<float>(lua_tonumber(L, 1)));
  return 0;
}
int lua_list_clear(lua_State*) {
  // Swapping with an empty temporary frees the capacity, which clear() would keep. Each pass of
  // list_add therefore grows the vector from nothing, as the script does with its newly created
  // list.
  std::vector<float>().swap(lua_numbers);
  return 0;
}
int lua_list_get(lua_State* L) {
  // The index counts from 0, unlike Lua's own tables, so 5 reads the sixth element; lua_calls puts
  // ten in beforehand.
  lua_pushnumber(L, lua_numbers.at(static_cast<size_t>(lua_tointeger(L, 1))));
  return 1;
}
// Yields no values. With no continuation given, the next resume returns straight to the Lua
// caller, so parked() goes round its loop and yields again.
int lua_wait(lua_State* L) { return lua_yield(L, 0); }

// remove_value compacts in place: j is the next slot to keep, and the tail from j on is set to
// nil. Removing 1 from {1, 2, 1, 3} moves 2 and 3 to the front, leaves j at 3 and clears slots 3
// and 4. That is one pass for each value, like erase with std::remove on a vector.
const char* const lua_source = R"(
local n = 100000
function empty_loop() for i = 1, n do end end
function vector_add() for i = 1, n do local x, y, z = vector_add_c(1, 2, 3, 4, 5, 6) end end
function vector_length() for i = 1, n do local l = vector_length_c(2, 3, 6) end end
function number_text() for i = 1, n do local t = number_text_c(1.5) end end
function compare_texts() for i = 1, n do local c = compare_texts_c("abc", "abd") end end
function list_get() for i = 1, n do local v = list_get_c(5) end end
function list_add() for i = 1, 60000 do list_add_c(1.5) end list_clear_c() end

function fill(count) local t = {} for i = 1, count do table.insert(t, (i - 1) % 10) end return t end
function fill_texts(count) local t = {} for i = 1, count do table.insert(t, "abc") end return t end
function walk(t) for _, v in ipairs(t) do end end
function remove_value(t, v)
  local j = 1
  for i = 1, #t do local x = t[i] if x ~= v then t[j] = x j = j + 1 end end
  for i = j, #t do t[i] = nil end
end
function remove_values(t) for v = 0, 9 do remove_value(t, v) end end
function remove_texts(t) remove_value(t, "abc") end

function parked() while true do wait_c() end end
)";

// Owns the one Lua state shared by the Lua benchmarks. The names in the table must match the _c
// names called in lua_source, or the call fails when the loop runs.
struct lua_env {
  lua_env()
      : L(zv::bench::open_lua(lua_newstate(zv::bench::counting_alloc, nullptr),
                              {{"vector_add_c", lua_vector_add},
                               {"vector_length_c", lua_vector_length},
                               {"number_text_c", lua_number_text},
                               {"compare_texts_c", lua_compare_texts},
                               {"list_add_c", lua_list_add},
                               {"list_clear_c", lua_list_clear},
                               {"list_get_c", lua_list_get},
                               {"wait_c", lua_wait}},
                              lua_source)) {}
  ~lua_env() { lua_close(L); }
  // Runs a global function with no arguments or results, so the stack ends as it began. lua_call
  // is unprotected: an error in the function reaches Lua's panic handler and ends the process.
  void call(const char* fn) {
    lua_getglobal(L, fn);
    lua_call(L, 0, 0);
  }
  lua_State* L;
};

lua_env& lua() {
  static lua_env e;
  return e;
}

// ---- Cheap calls -------------------------------------------------------------------------------

void per_call_counters(benchmark::State& state, int calls, double heap_calls) {
  const double total = static_cast<double>(state.iterations()) * calls;
  state.counters["per_call"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap/call"] = heap_calls / total;
}

// calls must equal the number of iterations the script function makes, because it is only a
// divisor here and doesn't control the loop.
void script_calls(benchmark::State& state, const char* sig, int calls = loop_calls) {
  library_env& e = env();
  // Only list_get() reads a list it doesn't make itself. Ten elements cover its index 5, and the
  // handle is stored anew on each invocation because destroy_all() below ends the previous list.
  if (std::strcmp(sig, "list_get()") == 0) {
    const uint32_t l = e.make_list("num");
    e.run("fill(num,num)", {l, zv::vm_stack::to_word(10.0f)});
    e.set_static(0, l);
  }
  e.run(sig);  // warm: pools and the result ring filled once
  // Taken after the warm run, so first-time growth isn't charged to the calls. The difference
  // still includes what run() allocates to start its thread, spread over all calls.
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) e.run(sig);
  per_call_counters(state, calls, static_cast<double>(zv::mem_heap_calls() - heap));
  zv::script_lists::destroy_all();
}

void lua_calls(benchmark::State& state, const char* fn, int calls = loop_calls) {
  lua_env& e = lua();
  // Gives list_get_c(5) something to read. The other functions either don't touch the vector or,
  // like list_add, empty it themselves.
  if (std::strcmp(fn, "list_get") == 0) lua_numbers.assign(10, 1.5f);
  e.call(fn);
  const long long heap = lua_allocations;
  for (auto _ : state) e.call(fn);
  per_call_counters(state, calls, static_cast<double>(lua_allocations - heap));
  lua_numbers.clear();
}

// Subtract the empty loop's time per call from the others to get the cost of the call alone.
// Script functions are named by full signature with parentheses, Lua ones by bare name.
void BM_script_empty_loop(benchmark::State& s) { script_calls(s, "empty_loop()"); }
void BM_lua_empty_loop(benchmark::State& s) { lua_calls(s, "empty_loop"); }
void BM_script_vector_add(benchmark::State& s) { script_calls(s, "vector_add()"); }
void BM_lua_vector_add(benchmark::State& s) { lua_calls(s, "vector_add"); }
void BM_script_vector_length(benchmark::State& s) { script_calls(s, "vector_length()"); }
void BM_lua_vector_length(benchmark::State& s) { lua_calls(s, "vector_length"); }
void BM_script_to_str(benchmark::State& s) { script_calls(s, "number_text()"); }
void BM_lua_to_str(benchmark::State& s) { lua_calls(s, "number_text"); }
void BM_script_strcmp(benchmark::State& s) { script_calls(s, "compare_texts()"); }
void BM_lua_strcmp(benchmark::State& s) { lua_calls(s, "compare_texts"); }
// The 60 000 repeats the bound written in both list_add loops and must change with them. The time
// per call also carries a share of creating and destroying the list.
void BM_script_list_add(benchmark::State& s) { script_calls(s, "list_add()", 60000); }
void BM_lua_list_add(benchmark::State& s) { lua_calls(s, "list_add", 60000); }
void BM_script_list_get_index(benchmark::State& s) { script_calls(s, "list_get()"); }
void BM_lua_list_get_index(benchmark::State& s) { lua_calls(s, "list_get"); }

// ---- Waiting threads ---------------------------------------------------------------------------

void per_thread_counter(benchmark::State& state, int threads) {
  state.counters["per_thread"] = benchmark::Counter(static_cast<double>(state.iterations()) * threads,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The two signatures measure different work. A thread in delay(1e30) stays asleep, so a pass only
// finds that it isn't due; one in wait_frame() wakes on each pass, loops and waits again.
void script_parked(benchmark::State& state, const char* sig) {
  library_env& e = env();
  const int threads = static_cast<int>(state.range(0));
  zv::script_object_function* f = e.function(sig);
  for (int i = 0; i < threads; ++i) e.instance->spawn_thread(f);
  // This pass starts the threads and stays outside the timing and the heap count, so the loop sees
  // only threads that are already parked.
  e.exe.run(1.0f / 60.0f, false);  // every thread is now waiting
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) e.exe.run(1.0f / 60.0f, false);
  per_thread_counter(state, threads);
  state.counters["heap/pass"] =
      static_cast<double>(zv::mem_heap_calls() - heap) / static_cast<double>(state.iterations());
  // The benchmark library may call this function several times while it settles the iteration
  // count; without the clear, threads would pile up from one call to the next.
  e.instance->threads.clear();
}

void BM_script_threads_in_delay(benchmark::State& s) { script_parked(s, "parked_delay()"); }
void BM_script_threads_in_wait_frame(benchmark::State& s) { script_parked(s, "parked_frame()"); }

void BM_lua_coroutines_yielding(benchmark::State& state) {
  lua_env& e = lua();
  const int threads = static_cast<int>(state.range(0));
  std::vector<lua_State*> coroutines;
  std::vector<int> refs;
  for (int i = 0; i < threads; ++i) {
    lua_State* co = lua_newthread(e.L);
    // luaL_ref pops the new thread off the stack and anchors it in the registry. Without that
    // reference the collector could free the coroutine while the raw pointer in coroutines is
    // still used.
    refs.push_back(luaL_ref(e.L, LUA_REGISTRYINDEX));
    // The function goes on the coroutine's own stack, where the first lua_resume expects it;
    // globals are shared with the main state.
    lua_getglobal(co, "parked");
    int results = 0;
    lua_resume(co, e.L, 0, &results);  // to its first yield
    coroutines.push_back(co);
  }
  for (auto _ : state) {
    for (lua_State* co : coroutines) {
      int results = 0;
      // The yield passes no values, so nothing has to be popped from co between resumes.
      lua_resume(co, e.L, 0, &results);
    }
  }
  per_thread_counter(state, threads);
  for (int r : refs) luaL_unref(e.L, LUA_REGISTRYINDEX, r);
  // A full collection frees the unreferenced coroutines now, so that the cost doesn't fall into a
  // later benchmark.
  lua_gc(e.L, LUA_GCCOLLECT);
}

// ---- Lists of n elements -----------------------------------------------------------------------

void per_element_counter(benchmark::State& state, int n) {
  state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

uint32_t word(float f) { return zv::vm_stack::to_word(f); }

// Creating and destroying the list are timed with the fill, just as the vector version times its
// construction and destruction. n travels as a float word, which is exact for the sizes used.
void BM_script_num_list_fill(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const uint32_t l = e.make_list("num");
    e.run("fill(num,num)", {l, word(static_cast<float>(n))});
    zv::script_lists::destroy_all();
  }
  per_element_counter(state, n);
}
void BM_script_num_list_walk(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  const uint32_t l = e.make_list("num");
  e.run("fill(num,num)", {l, word(static_cast<float>(n))});
  // Walking doesn't change the list, so one fill outside the timing serves all iterations.
  for (auto _ : state) e.run("walk(num)", {l});
  per_element_counter(state, n);
  zv::script_lists::destroy_all();
}
// One list is reused: fill writes only 0 to 9 and remove_values takes out exactly those, so each
// iteration starts from an empty list and refills it with the clock stopped.
void BM_script_num_list_remove(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  const uint32_t l = e.make_list("num");
  for (auto _ : state) {
    state.PauseTiming();
    e.run("fill(num,num)", {l, word(static_cast<float>(n))});
    state.ResumeTiming();
    e.run("remove_values(num)", {l});
  }
  per_element_counter(state, n);
  zv::script_lists::destroy_all();
}
void BM_script_str_list_fill(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const uint32_t l = e.make_list("str");
    e.run("fill_texts(num,num)", {l, word(static_cast<float>(n))});
    zv::script_lists::destroy_all();
  }
  per_element_counter(state, n);
}
void BM_script_str_list_walk(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  const uint32_t l = e.make_list("str");
  e.run("fill_texts(num,num)", {l, word(static_cast<float>(n))});
  for (auto _ : state) e.run("walk_texts(num)", {l});
  per_element_counter(state, n);
  zv::script_lists::destroy_all();
}
// All elements are "abc", so a single remove empties the list. This is one scan, against ten in
// the number version, and the two times per element aren't directly comparable.
void BM_script_str_list_remove(benchmark::State& state) {
  library_env& e = env();
  const int n = static_cast<int>(state.range(0));
  const uint32_t l = e.make_list("str");
  for (auto _ : state) {
    state.PauseTiming();
    e.run("fill_texts(num,num)", {l, word(static_cast<float>(n))});
    state.ResumeTiming();
    e.run("remove_texts(num)", {l});
  }
  per_element_counter(state, n);
  zv::script_lists::destroy_all();
}

// The Lua table of n elements, left on the stack by fill or fill_texts.
void lua_fill(lua_env& e, const char* fn, int n) {
  lua_getglobal(e.L, fn);
  lua_pushinteger(e.L, n);
  lua_call(e.L, 1, 1);
}
// Expects the table on top of the stack. After the function is pushed the table sits at -2; the
// call consumes the copy and leaves the original on top for the next iteration or the final pop.
void lua_on_table(lua_env& e, const char* fn) {
  lua_getglobal(e.L, fn);
  lua_pushvalue(e.L, -2);
  lua_call(e.L, 1, 0);
}

void lua_list_fill(benchmark::State& state, const char* fill) {
  lua_env& e = lua();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    lua_fill(e, fill, n);
    // Popping only turns the table into garbage. Any collector steps taken while filling are part
    // of the measured time, and the full collection after the loop clears the rest before the next
    // benchmark.
    lua_pop(e.L, 1);
  }
  per_element_counter(state, n);
  lua_gc(e.L, LUA_GCCOLLECT);
}
void lua_list_walk(benchmark::State& state, const char* fill) {
  lua_env& e = lua();
  const int n = static_cast<int>(state.range(0));
  lua_fill(e, fill, n);
  for (auto _ : state) lua_on_table(e, "walk");
  lua_pop(e.L, 1);
  per_element_counter(state, n);
  lua_gc(e.L, LUA_GCCOLLECT);
}
// Removal empties the table, so each iteration builds a new one with the clock stopped.
void lua_list_remove(benchmark::State& state, const char* fill, const char* remove) {
  lua_env& e = lua();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    lua_fill(e, fill, n);
    state.ResumeTiming();
    lua_on_table(e, remove);
    lua_pop(e.L, 1);
  }
  per_element_counter(state, n);
  lua_gc(e.L, LUA_GCCOLLECT);
}
// Both walks use the same Lua function, since ipairs doesn't care about the element type; only the
// fill differs.
void BM_lua_num_table_fill(benchmark::State& s) { lua_list_fill(s, "fill"); }
void BM_lua_num_table_walk(benchmark::State& s) { lua_list_walk(s, "fill"); }
void BM_lua_num_table_remove(benchmark::State& s) { lua_list_remove(s, "fill", "remove_values"); }
void BM_lua_str_table_fill(benchmark::State& s) { lua_list_fill(s, "fill_texts"); }
void BM_lua_str_table_walk(benchmark::State& s) { lua_list_walk(s, "fill_texts"); }
void BM_lua_str_table_remove(benchmark::State& s) { lua_list_remove(s, "fill_texts", "remove_texts"); }

// There is no reserve(), so the time includes regrowth, and the vector is freed inside the timed
// iteration as well.
void BM_vector_num_fill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<float>(i % 10));
    benchmark::DoNotOptimize(v.data());
  }
  per_element_counter(state, n);
}
void BM_vector_num_walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<float>(i % 10));
  for (auto _ : state) {
    // Passing each element to DoNotOptimize keeps the compiler from dropping a loop whose values
    // are otherwise unused.
    for (float f : v) benchmark::DoNotOptimize(f);
  }
  per_element_counter(state, n);
}
void BM_vector_num_remove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<float>(i % 10));
    state.ResumeTiming();
    // Ten separate passes, one for each value, mirror remove_values in the scripts. Comparing
    // floats for equality is exact here because the values are small whole numbers.
    for (int k = 0; k < 10; ++k) v.erase(std::remove(v.begin(), v.end(), static_cast<float>(k)), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  per_element_counter(state, n);
}
// Each element is a full std::string copy. Three characters fit the internal buffer of the common
// standard libraries, so there the heap is used only for the vector's own storage.
void BM_vector_str_fill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = "abc";
  for (auto _ : state) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(text);
    benchmark::DoNotOptimize(v.data());
  }
  per_element_counter(state, n);
}
void BM_vector_str_walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> v(static_cast<size_t>(n), "abc");
  for (auto _ : state) {
    for (const std::string& s : v) benchmark::DoNotOptimize(s.data());
  }
  per_element_counter(state, n);
}
void BM_vector_str_remove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v(static_cast<size_t>(n), "abc");
    state.ResumeTiming();
    // Elements are compared with the literal directly, with no temporary string. All match, so one
    // pass empties the vector, as remove_texts does.
    v.erase(std::remove(v.begin(), v.end(), "abc"), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  per_element_counter(state, n);
}

// ---- Registration and linking ------------------------------------------------------------------

void BM_master_registration(benchmark::State& state) {
  library_env& e = env();
  for (auto _ : state) {
    zv::script_class_table fresh;
    // The call takes no table, so it depends on fresh having been constructed just before it.
    zv::get_scriptlib_services().register_script_library();
    fresh.resolve_parents();
  }
  // Points the global instance back at the shared table. The fresh ones are destroyed by now, and
  // later benchmarks and links need the table that holds the library and the linked_ functions.
  zv::script_class_table::instance = &e.table;
}

// env() must have run first: it writes the links script and binds the signatures that link_all()
// looks up. The time per signature includes loading the file and destroying the executable as well
// as linking.
void BM_link_500_signatures(benchmark::State& state) {
  library_env& e = env();
  for (auto _ : state) {
    e.files.reset_level();
    zv::script_executable linked;
    linked.load("links.sx");
    linked.link_all();
  }
  state.counters["per_signature"] = benchmark::Counter(static_cast<double>(state.iterations()) * linked_signatures,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Benchmarks run in the order registered, so each script row is followed by its Lua counterpart.
// The unit changes only the time columns, not the custom counters.
BENCHMARK(BM_script_empty_loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_empty_loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_vector_add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_vector_add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_vector_length)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_vector_length)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_to_str)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_to_str)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_strcmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_strcmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_list_add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_list_add)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_list_get_index)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_list_get_index)->Unit(benchmark::kMicrosecond);

// Each Arg becomes state.range(0), here the number of threads or coroutines; equal sizes on both
// sides keep the times per thread comparable.
BENCHMARK(BM_script_threads_in_delay)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_script_threads_in_wait_frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lua_coroutines_yielding)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Begins with an arrow because it is appended to the pointer that BENCHMARK(...) yields. One list
// of sizes for all three containers keeps their rows comparable, and sizes should stay multiples
// of 10 so that each value from 0 to 9 occurs equally often.
#define ZV_LIST_SIZES ->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_script_num_list_fill) ZV_LIST_SIZES;
BENCHMARK(BM_lua_num_table_fill) ZV_LIST_SIZES;
BENCHMARK(BM_vector_num_fill) ZV_LIST_SIZES;
BENCHMARK(BM_script_num_list_walk) ZV_LIST_SIZES;
BENCHMARK(BM_lua_num_table_walk) ZV_LIST_SIZES;
BENCHMARK(BM_vector_num_walk) ZV_LIST_SIZES;
BENCHMARK(BM_script_num_list_remove) ZV_LIST_SIZES;
BENCHMARK(BM_lua_num_table_remove) ZV_LIST_SIZES;
BENCHMARK(BM_vector_num_remove) ZV_LIST_SIZES;
BENCHMARK(BM_script_str_list_fill) ZV_LIST_SIZES;
BENCHMARK(BM_lua_str_table_fill) ZV_LIST_SIZES;
BENCHMARK(BM_vector_str_fill) ZV_LIST_SIZES;
BENCHMARK(BM_script_str_list_walk) ZV_LIST_SIZES;
BENCHMARK(BM_lua_str_table_walk) ZV_LIST_SIZES;
BENCHMARK(BM_vector_str_walk) ZV_LIST_SIZES;
BENCHMARK(BM_script_str_list_remove) ZV_LIST_SIZES;
BENCHMARK(BM_lua_str_table_remove) ZV_LIST_SIZES;
BENCHMARK(BM_vector_str_remove) ZV_LIST_SIZES;

// These two take no size argument; the work in each iteration is fixed by the library and by
// linked_signatures.
BENCHMARK(BM_master_registration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_link_500_signatures)->Unit(benchmark::kMicrosecond);

}  // namespace
