#pragma once
// The menus' script world: the library's game (scriptlib/testing/library_game.h) with the real
// game_settings over the real saved-game folders of the test's scratch folder (device 0 is
// "SavedGames0\" there), the filled bonus table and the built-in start-up options. Calls run one
// library function; texts go in as result strings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "frontend/settings/game_settings.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_game.h"
#include "world/game/bonus_table.h"
#include "world/game/save_device_table.h"

namespace zv::testing_support {

class MenuWorld : public ::testing::Test {
protected:
  MenuWorld() : saved_services_(get_platform_services()) {
    set_root_folder(pooled_string(lg.w.folder.engine().c_str()));
    forget_host_folders();
    platform_services ps = saved_services_;
    add_saved_game_services(ps);
    set_platform_services(ps);
    if (startup_options::instance == nullptr) options = std::make_unique<startup_options>(startup_options::defaults_only{});
    table.refresh(0);
    fill_bonus_table();
    settings = std::make_unique<game_settings>();
  }
  ~MenuWorld() override {
    settings.reset();
    table.release();
    options.reset();
    set_platform_services(saved_services_);
    set_root_folder(pooled_string());
  }

  library_call run(const char* signature, std::vector<uint32_t> words = {}, const char* cls = "_global_slc") {
    return library_call(lg.w, cls, signature, std::move(words));
  }
  float num(const char* signature, std::vector<uint32_t> words = {}) { return run(signature, std::move(words)).num(); }
  // The text of the string a function answered.
  std::string str(const char* signature, std::vector<uint32_t> words = {}) {
    const library_call c = run(signature, std::move(words));
    const std::vector<uint32_t> left = c.left();
    EXPECT_EQ(left.size(), 1u) << signature;
    return left.size() == 1 ? std::string(c.thread->stack.str_of(left[0]).text.c_str()) : std::string("<none>");
  }
  void call(const char* signature, std::vector<uint32_t> words = {}) {
    EXPECT_TRUE(run(signature, std::move(words)).left().empty()) << signature;
  }
  static uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }
  static uint32_t word(float f) { return library_world::word(f); }
  std::string save_file() const { return lg.w.folder.read("SavedGames0/zelvn.sav"); }

  library_game lg;
  std::unique_ptr<startup_options> options;
  save_device_table table;
  std::unique_ptr<game_settings> settings;

private:
  platform_services saved_services_;
};

}  // namespace zv::testing_support
