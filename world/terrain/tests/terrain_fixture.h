#pragma once
// The set-up of the terrain tests: a scratch data folder with a level folder "levels\test\", the
// recording renderer, the context stack, the start-up options (defaults), the stand-in mesh text
// reader, and a capture of every report.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/testing/mesh_text_reader_double.h"
#include "world/terrain/terrain.h"

namespace zv::test {

class terrain_test : public testing_support::reader_test {
protected:
  terrain_test() : options(startup_options::defaults_only{}) { gfx.install(); }

  // Copies fixture files of the tests' data folder into the level folder.
  void place(std::initializer_list<const char*> names) {
    for (const char* n : names) write(std::string("levels/test/") + n, fixture(n));
  }
  void place_bytes(const std::string& name, const std::string& bytes) { write("levels/test/" + name, bytes); }
  static pooled_string level_path(const std::string& name) { return pooled_string(("levels\\test\\" + name).c_str()); }
  std::unique_ptr<terrain> load(const std::string& name) { return std::make_unique<terrain>(level_path(name)); }
  // The fatal report of loading the file, or "<none>" when it loads.
  std::string load_fatal(const std::string& name) {
    test_support::report_capture::debug_output.clear();
    try {
      load(name);
    } catch (const fatal_trap&) {
      return reports();
    }
    return "<none>";
  }
  // The full name of a file of the level folder, as the file manager gives it (upper case).
  std::string full_name(const std::string& name) const {
    std::string relative = "levels\\test\\" + name;
    for (char& c : relative) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folder.engine() + relative;
  }
  static std::string reports() { return test_support::report_capture::debug_output; }

  gfx_recorder gfx;
  context_stack context;
  startup_options options;
  mesh_text_reader_double meshes;
  test_support::report_capture capture;
};

}  // namespace zv::test
