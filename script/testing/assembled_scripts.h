#pragma once
// Test helper: a level's scripts from assembler text, loaded into an executable through the file
// manager as the scene load would (the ".sx" and its ".sxl" written into the data folder the file
// manager reads). The class table with the built-in classes and the library functions the text
// calls must exist first.

#include <gtest/gtest.h>

#include <string>

#include "core/files/file_manager.h"
#include "core/testing/temp_folder.h"
#include "script/script_executable.h"
#include "tools/sxasm/sxasm.h"

namespace zv::testing_support {

// Assembles source into folder as name (".sx" and ".sxl"), then loads and links it into exe.
inline void load_assembled(script_executable& exe, const temp_folder& folder, const std::string& source,
                           const char* name = "level.sx") {
  sxasm::output out = sxasm::assemble(source);
  ASSERT_TRUE(out.ok) << out.error;
  folder.write(name, out.sx);
  folder.write(std::string(name) + "l", std::string(out.sxl.begin(), out.sxl.end()));
  if (file_manager::instance != nullptr) file_manager::instance->reset_level();
  exe.load(name);
  exe.link_all();
}

}  // namespace zv::testing_support
