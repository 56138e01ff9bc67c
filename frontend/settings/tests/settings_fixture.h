/*
 * Gives each settings test a throwaway saved-game environment and takes it down afterwards.
 * SettingsFixture points the root folder at its temporary folder, layers the saved-game services
 * over the current platform table, refreshes save port 0 and installs test_host, whose plain
 * fields a test sets or reads directly. The static game_settings values are set to the same
 * numbers on entry and on exit, so one test's changes to them do not reach the next.
 */
#pragma once
// The settings tests' world: a scratch folder as the root with the real saved-game folders under
// it, the save-device table on port 0, the recording sound layer, the built-in start-up options, an
// empty text table, the filled bonus table, a host of plain fields and the captured reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/testing/report_capture.h"
#include "core/testing/temp_folder.h"
#include "frontend/settings/game_settings.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "hwl/sound/testing/aud_double.h"
#include "world/game/bonus_table.h"
#include "world/game/save_device_table.h"

namespace zv::testing_support {

class test_host final : public settings_host {
public:
  // Hands out a reference, so what the settings code assigns through it lands in the field and a
  // test can check it there.
  bool& advance_to_next_level() override { return advance; }
  bool& progress_unsaved() override { return unsaved; }
  int32_t& last_loaded_level() override { return level; }
  bool& at_final_level() override { return final_level; }
  save_file_image::save_time clock() override { return time; }
  bool hero_present() override { return hero; }
  // Writes out even when it answers false; a nonzero hit_points with has_hit_points false
  // therefore exposes a caller that ignores the result.
  bool hero_hit_points(float& out) override {
    out = hit_points;
    return has_hit_points;
  }
  bool hero_webbing(float& out) override {
    out = webbing;
    return has_webbing;
  }

  bool advance = false, unsaved = false, final_level = false;
  int32_t level = 1;
  save_file_image::save_time time{{2026, 12, 7, 19, 18, 26, 5}};
  bool hero = false, has_hit_points = false, has_webbing = false;
  float hit_points = 0.0f, webbing = 0.0f;
};

class SettingsFixture : public ::testing::Test {
protected:
  SettingsFixture() {
    set_root_folder(pooled_string(dir.engine().c_str()));
    forget_host_folders();
    saved_services_ = get_platform_services();
    // Works on a copy, which keeps the other entries of the current table and leaves
    // saved_services_ as the destructor must restore it.
    platform_services ps = saved_services_;
    add_saved_game_services(ps);
    set_platform_services(ps);
    table.refresh(0);
    fill_bonus_table();
    set_settings_host(&host);
    game_settings::level_count = 24;
    game_settings::pending_hero_health = -1;
    game_settings::pending_hero_webbing = -1;
    test_support::report_capture::debug_output.clear();
  }
  ~SettingsFixture() override {
    table.release();
    // The destructor's body runs before the members are destroyed, so the pointer to host is
    // withdrawn while host still exists.
    set_settings_host(nullptr);
    game_settings::level_count = 24;
    game_settings::pending_hero_health = -1;
    game_settings::pending_hero_webbing = -1;
    set_platform_services(saved_services_);
    set_root_folder(pooled_string());
  }

  std::string warnings() const { return test_support::report_capture::debug_output; }
  bool warned(const std::string& text) const { return warnings().find(text) != std::string::npos; }
  static std::string save_path() { return "SavedGames0/zelvn.sav"; }
  std::string file() const { return dir.read(save_path()); }
  void write_file(const std::string& bytes) const { dir.write(save_path(), bytes); }

  test_support::report_capture reports;
  temp_folder dir;
  startup_options options{startup_options::defaults_only{}};
  localizer texts;
  aud_double sound;
  save_device_table table;
  test_host host;

private:
  platform_services saved_services_;
};

}  // namespace zv::testing_support
