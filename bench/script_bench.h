#pragma once
// What the script benchmarks share: their data folder under /tmp, scripts assembled into it as
// the game reads them (.sx and .sxl), the script machine's stage, their functions found by
// signature, the timed loop of script calls, and the Lua 5.4 state they are set beside (with an
// allocator that counts blocks).

#include <lua.hpp>

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "tools/sxasm/sxasm.h"

namespace zv::bench {

// A fresh folder /tmp/zv_bench_TAG_XXXXXX; the benchmark removes it.
inline std::string make_temp_folder(const char* tag) {
  std::string pattern = std::string("/tmp/zv_bench_") + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// SOURCE assembled and written as FOLDER/NAME.sx and .sxl; a source that does not assemble ends
// the program.
inline void write_script(const std::string& folder, const std::string& name, const std::string& source) {
  const sxasm::output out = sxasm::assemble(source);
  if (!out.ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), out.error.c_str());
    std::abort();
  }
  std::ofstream(folder + "/" + name + ".sx", std::ios::binary) << out.sx;
  std::ofstream(folder + "/" + name + ".sxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(out.sxl.data()), static_cast<std::streamsize>(out.sxl.size()));
}

inline script_object_function* script_function(script_object* object, const char* sig) {
  return object->functions[static_cast<size_t>(object->find_function(pooled_string(sig)))].get();
}

// bench.sx loaded and linked into exe; its object _bench and that object's instance __auto, with
// no threads running.
inline void load_bench(script_executable& exe, script_object*& object, script_object_instance*& instance) {
  exe.load("bench.sx");
  exe.link_all();
  object = exe.find_script_object("_bench");
  instance = object->find_instance("__auto");
  instance->threads.clear();
}

// The stage of the script machine's benchmarks: their data folder (made by the benchmark), the
// file manager, the class table, the signals and the executable, with load_bench.
struct script_stage {
  void load_bench() { bench::load_bench(exe, object, instance); }
  script_object_function* function(const char* sig) const { return script_function(object, sig); }

  std::string folder;
  file_manager files{file_manager_modes{false, false}};
  script_class_table table;
  signal_manager signals;
  script_executable exe;
  script_object* object = nullptr;
  script_object_instance* instance = nullptr;
};

// The function NAME(PARAMS): one loop of CALLS iterations around BODY (which leaves the stack as
// it found it).
inline std::string loop_function(const std::string& name, const std::string& params, const std::string& body,
                                 int calls) {
  return "func " + name + "(" + params + ")\n  PSH NUM 0\ntop_" + name + ":\n" + body + "  INC\n  DUP\n  GE NUM " +
         std::to_string(calls) + "\n  BF WORD top_" + name + "\n  POP\n  RET\n";
}

// The blocks the counting allocator handed out so far.
inline long long lua_allocations = 0;
inline void* counting_alloc(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  if (block == nullptr) ++lua_allocations;
  return std::realloc(block, size);
}

// L with the standard libraries, the C functions registered by name and SOURCE run; a source that
// fails ends the program.
inline lua_State* open_lua(lua_State* L, std::initializer_list<std::pair<const char*, lua_CFunction>> functions,
                           const char* source) {
  luaL_openlibs(L);
  for (const auto& [name, f] : functions) lua_register(L, name, f);
  if (luaL_dostring(L, source) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

}  // namespace zv::bench
