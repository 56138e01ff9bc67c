// Fuzzes the script executable loader and linker. Input: a 4-byte little-endian length n, then n
// bytes of ".sx" description, then the code file's bytes. An intended fatal error is not a crash.
#include <cstdint>
#include <cstring>

#include "fuzz/sx_harness.h"
#include "script/script_executable.h"

namespace {

struct environment : zv::fuzzing::script_environment {
  environment() : script_environment("sx_load") {
    new zv::script_library_class("vector3d", 12);
    new zv::script_library_function("delay(num)");
    new zv::script_library_function("record(num)");
    signals.register_signal(zv::pooled_string("entity::DAMAGED"), 3);
    signals.register_signal(zv::pooled_string("trigger::ENTER"), 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static environment env;
  if (size < 4) return 0;
  uint32_t n;
  std::memcpy(&n, data, 4);
  data += 4;
  size -= 4;
  if (n > size) n = static_cast<uint32_t>(size);
  const char* name = env.write_executable(data, n, data + n, size - n);
  try {
    zv::script_executable exe;
    exe.load(name);
    exe.link_all();
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
