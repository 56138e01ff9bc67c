#pragma once
// Set-up of the stash tests: a scratch folder that is both the data folder and the file manager's
// root, the renderer's print hook recorded, fatal reports caught, and the stash library emptied
// before and after each test.

#include <gtest/gtest.h>

#include <string>

#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/stash/stash.h"
#include "core/stash/stash_build.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv {

class stash_test_fixture : public ::testing::Test {
protected:
  void SetUp() override {
    gfx.install();
    set_data_folder(pooled_string(dir.engine().c_str()));
    files->set_root_name(pooled_string(dir.engine().c_str()));
    forget_host_folders();
    stash_shutdown();
  }
  void TearDown() override {
    stash_shutdown();
    stash_set_build_stashes(false);
    set_data_folder(pooled_string());
  }
  void put(const std::string& relative, const std::string& bytes) {
    dir.write(relative, bytes);
    forget_host_folders();
  }

  testing_support::temp_folder dir;
  test_support::report_capture reports;
  gfx_recorder gfx;
  testing_support::scoped_instance<file_manager> files{file_manager_modes{false, false}};
};

}  // namespace zv
