#pragma once
// Shared set-up of the sound harnesses: one sound layer on the loopback device for the whole run,
// reading every file through the harness's hook and printing nowhere.
#include "fuzz/fuzz_files.h"
#include "hwl/sound/aud_pc.h"

namespace zv::fuzzing {

inline aud_pc& sound_layer(const char* tag, bool (*read_file)(const char*, audFileData*, int)) {
  static bool hooked = (scratch_data_folder(tag), true);
  (void)hooked;
  static aud_pc layer(aud_output_options{aud_output_options::device_kind::loopback});
  static bool started = [read_file] {
    audFileHooks hooks;
    hooks.read_file = read_file;
    hooks.release_file = [](audFileData*) {};
    hooks.print = [](const char*) {};
    hooks.platform_print = [](const char*) {};
    layer.set_file_hooks(hooks);
    layer.init();
    return true;
  }();
  (void)started;
  return layer;
}

}  // namespace zv::fuzzing
