#pragma once
// Shared set-up of the script harnesses: a file manager over a scratch data folder (whose set-up
// also turns the engine's intended fatal error into a fatal_trap the harness catches), the class
// table with the built-in classes and a signal manager.
#include <memory>
#include <string>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "fuzz/fuzz_files.h"
#include "script/script_library.h"

namespace zv::fuzzing {

struct script_environment {
  explicit script_environment(const char* tag) : folder(scratch_data_folder(tag)) {
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string(folder.c_str()));
    register_builtin_script_classes();
  }
  // Writes the executable's two files, "run.sx" and "run.sxl", and answers the ".sx" name.
  const char* write_executable(const uint8_t* sx, size_t sx_size, const uint8_t* code, size_t code_size) {
    files->reset_level();  // forget the previous input's records
    write_scratch_file(folder + "run.sx", sx, sx_size);
    write_scratch_file(folder + "run.sxl", code, code_size);
    return "run.sx";
  }

  std::string folder;
  std::unique_ptr<file_manager> files;
  script_class_table table;
  signal_manager signals;
};

}  // namespace zv::fuzzing
