#pragma once
// What the whole-program suites that hold two runs of the program against each other share: the
// two runs made once for the suite, each in a folder of its own (run1, run2) of one temporary
// folder, and the check of a frame both runs kept against its golden picture.

#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/tests/program_child.h"

namespace zv::testing_support {

// The suite's fixture: run_once(folder, name) makes a run in folder/name and says what it left.
template <class Result, Result (*run_once)(temp_folder&, const std::string&)>
class two_runs_test : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new temp_folder;
    first = run_once(*folder, "run1");
    second = run_once(*folder, "run2");
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  static inline temp_folder* folder = nullptr;
  static inline Result first, second;
};

// The frame both runs kept under name (name.rgba in run1/ and run2/ of folder) matches its golden
// picture (at half its size when halve) and is the same in both runs.
inline void expect_kept_frame_golden(const temp_folder& folder, const char* name, bool halve) {
  const kept_frame f = read_frame(folder.path() + "/run1/" + name + ".rgba");
  ASSERT_GT(f.width, 0) << name << " was not kept";
  const kept_frame shown = halve ? halved(f) : f;
  EXPECT_TRUE(matches_golden(std::string(name) + ".png", shown.rgba, shown.width, shown.height)) << name;
  const kept_frame g = read_frame(folder.path() + "/run2/" + name + ".rgba");
  EXPECT_TRUE(f.rgba == g.rgba) << name << " differs between the runs";
}

}  // namespace zv::testing_support
