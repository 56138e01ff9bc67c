#pragma once
// The set-up of the visual subsystem's reader tests: a scratch data folder (files found by name as
// under the data root), the recording renderer, the context stack, the start-up options (defaults)
// and a capture of every report, with the fatal report of a call at hand.

#include <gtest/gtest.h>

#include <string>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv::testing_support {

class visual_reader_test : public reader_test {
protected:
  visual_reader_test() : options(startup_options::defaults_only{}) { gfx.install(); }

  // The reports of running f: its fatal report, or "<none>" when it returns.
  template <class F>
  static std::string fatal_of(F&& f) {
    test_support::report_capture::debug_output.clear();
    try {
      f();
    } catch (const fatal_trap&) {
      return test_support::report_capture::debug_output;
    }
    return "<none>";
  }
  static std::string reports() { return test_support::report_capture::debug_output; }
  // A chunk file opened on text written to a file of its own.
  void open_text(chunk_file& f, const std::string& text, const char* extension = ".txt") {
    const std::string name = write_case(text, extension);
    f.open(pooled_string(name.c_str()), chunk_file::open_read);
  }

  gfx_recorder gfx;
  context_stack context;
  startup_options options;
  test_support::report_capture capture;
};

}  // namespace zv::testing_support
