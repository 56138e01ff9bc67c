/*
 * Runs the whole program_entry start-up, frame loop and teardown in-process against a fake
 * graphics device and a sound double, inside a temporary folder that holds its own settings file.
 * The fixture fills entry_options with callbacks that append to an event log, and the tests read
 * the order of start-up and shutdown from that log, the device's recorded calls and the files left
 * behind. The callbacks capture nothing, so they reach the running test through two file-level
 * pointers that the constructor sets before any run. Individual tests swap single callbacks to
 * stop, warn or fail at a chosen point.
 */
#include "hwl/program_entry.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/testing/temp_folder.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/main_window.h"
#include "hwl/platform/settings_file.h"
#include "hwl/sound/testing/aud_double.h"

namespace zv {
namespace {

using testing_support::temp_folder;
using testing_support::working_folder;

// What the callbacks record during a run. The made and quit flags also feed back into the program
// through exists and quit_requested, so a second run needs a fresh log.
struct app_log {
  std::vector<std::string> events;
  int frames = 0;
  bool made = false;
  bool quit = false;
};
app_log* app = nullptr;
fake_device* device = nullptr;

class ProgramEntry : public ::testing::Test {
protected:
  // The working folder is switched to the temporary one, so relative names such as GAME.INI
  // resolve there.
  ProgramEntry() : here(dir.path()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    dir.write("GAME.INI", "[flags]\nSHOW_FPS = 0\n");
    dir.write("data/zv_paths.txt", testing_support::temp_folder::read_host(ZV_SOURCE_DATA "/zv_paths.txt"));
    app = &log;
    device = &fake;
    gfx_install_renderer(&fake);
    set_aud_layer(&sound);
    options.application.create = [] {
      app->made = true;
      // Taking the device's first recorded call puts proof into the event that the device existed
      // before the application. It needs at least one recorded call.
      app->events.push_back("create after " + device->calls.front());
    };
    options.application.destroy = [] {
      // Recorded only after a create, so a run that failed earlier leaves no "destroy" event even
      // if this callback is called.
      if (app->made) app->events.push_back("destroy");
      app->made = false;
      delete file_manager::instance;
    };
    options.application.exists = [] { return app->made; };
    options.application.frame = [] {
      // Quits on exactly the third frame of a log; the count has to start from 0 for each run.
      if (++app->frames == 3) app->quit = true;
    };
    options.application.game_exists = [] { return app->made; };
    options.application.quit_requested = [] { return app->quit; };
    options.application.set_quit = [] { app->quit = true; };
    options.application.set_last_frame_time = [](float) {};
    options.load_key_bindings = [] { app->events.push_back("key bindings"); };
  }
  ~ProgramEntry() override {
    // These settings are global and were given fixture members, so they are cleared before those
    // members are destroyed.
    set_aud_layer(nullptr);
    gfx_install_api(nullptr);
    set_device_backend(nullptr);
  }

  // Declared before the working folder because members are built in this order and destroyed in
  // reverse: the folder must exist before it is entered and be left before it goes.
  temp_folder dir;
  working_folder here;
  fake_device fake;
  testing_support::aud_double sound;
  app_log log;
  entry_options options;
};

TEST_F(ProgramEntry, starts_runs_paced_frames_until_the_game_quits_and_tears_down) {
  EXPECT_EQ(program_entry("-w", options), 0);
  EXPECT_EQ(log.frames, 3);
  EXPECT_EQ(log.events, (std::vector<std::string>{"key bindings", "create after create(0,D3DFMT_D32)", "destroy"}));
  EXPECT_EQ(startup_options::instance, nullptr);
  EXPECT_EQ(window_holder::instance, nullptr);
  EXPECT_EQ(fake.last_present.back_buffer_width, 640u);  // "-w": the window's back buffer
  EXPECT_TRUE(fake.last_present.windowed);
  EXPECT_EQ(fake.calls.back(), "release");
  // The settings the renderer wrote went into the start-up options' file.
  EXPECT_NE(dir.read("GAME.INI").find("GAME_RESOLUTION=640x480"), std::string::npos);
  // The untouched entry keeps its spaces around the equals sign, unlike the entries the program
  // writes.
  EXPECT_NE(dir.read("GAME.INI").find("SHOW_FPS = 0"), std::string::npos);
}

// Renames over the settings file in the folder since the last call (each is one replace).
int settings_replaces(int watch) {
  int n = 0;
  alignas(inotify_event) char buffer[4096];
  ssize_t got;
  // The descriptor is non-blocking, so read returns -1 once the queue is drained and the loop
  // ends.
  while ((got = read(watch, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      if (e->len > 0 && std::string(e->name) == "GAME.INI") ++n;
      // Records vary in length: the name is padded and len counts the padding. "GAME.INI" with its
      // terminator takes 9 bytes, padded to 16, so the step is 16 + 16 = 32.
      at += sizeof(inotify_event) + e->len;
    }
  }
  return n;
}

TEST_F(ProgramEntry, start_up_replaces_the_settings_file_once_and_not_at_all_when_nothing_changed) {
  options.load_key_bindings = [] {
    app->events.push_back("key bindings");
    // Gives the key bindings a setting of their own to write. The second run sets the same 49,
    // which must not count as a change.
    settings_set_int("KEYBOARD", "JUMP", 49);
  };
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Only renames into the folder are reported, and the fixture's own GAME.INI was written before
  // the watch began.
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
  EXPECT_EQ(program_entry("-w", options), 0);
  EXPECT_EQ(settings_replaces(watch), 1);  // display settings, device and key bindings together
  const std::string written = dir.read("GAME.INI");
  for (const char* line : {"GAME_RESOLUTION=640x480", "DETAIL_LEVEL=0", "MOUSE_SENSITIVITY=1", "JUMP=49", "SHOW_FPS = 0"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
  // Clears quit and the frame count for the second run; assigning in place keeps the app pointer
  // valid.
  log = app_log{};
  EXPECT_EQ(program_entry("-w", options), 0);
  EXPECT_EQ(settings_replaces(watch), 0);
  EXPECT_EQ(dir.read("GAME.INI"), written);
  close(watch);
}

TEST_F(ProgramEntry, without_a_desktop_clipboard_every_report_goes_to_the_report_file) {
  options.application.frame = [] {
    if (++app->frames == 1) warning_cstr("first warning");
    if (app->frames == 2) warning_cstr("second warning");
    if (app->frames == 3) app->quit = true;
  };
  EXPECT_EQ(program_entry("-w", options), 0);  // headless: the offscreen driver has no clipboard
  const std::string report = dir.read("zelvan_report.txt");
  EXPECT_EQ(report.find("first warning"), std::string::npos);  // the last report replaces the one before
  EXPECT_NE(report.find("Warning: \r\nsecond warning\n"), std::string::npos) << report;
  EXPECT_EQ(get_report_hooks().set_clipboard_text, nullptr);  // the program's clipboard goes with it
}

TEST_F(ProgramEntry, a_start_up_failure_shows_one_message_and_ends_with_0) {
  struct row {
    const char* name;
    void (*setup)(fake_device&);
    const char* text;
  };
  const row rows[] = {
      {"desktop", [](fake_device& f) { f.adapters[0].desktop.format = 41; }, desktop_color_text},
      {"no TNL", [](fake_device& f) { f.adapters[0].caps.hw_transform_and_light = false; }, no_tnl_text},
      {"both",
       [](fake_device& f) {
         f.adapters[0].desktop.format = 41;
         f.adapters[0].caps.hw_transform_and_light = false;
       },
       desktop_color_text},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Assigned in place, since the installed renderer and the device pointer refer to this object;
    // it also drops the previous row's changes.
    fake = fake_device{};
    r.setup(fake);
    log = app_log{};
    ::testing::internal::CaptureStderr();
    const int rc = program_entry("", options);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(err.find(std::string("Zelvan Error: ") + r.text + "\n"), std::string::npos) << err;
    // The message that must not appear. For "both" this is the no-TNL text, so the desktop
    // format's message wins when both conditions hold.
    const std::string other = r.text == desktop_color_text ? no_tnl_text : desktop_color_text;
    EXPECT_EQ(err.find(other), std::string::npos);
    EXPECT_FALSE(log.made);
    EXPECT_TRUE(log.events.empty());  // neither key bindings nor the application
    EXPECT_EQ(startup_options::instance, nullptr);
    EXPECT_EQ(file_manager::instance, nullptr);
  }
}

TEST_F(ProgramEntry, a_failure_found_after_the_application_was_made_destroys_it_too) {
  options.application.create = [] {
    app->made = true;
    app->events.push_back("create");
    // Set once the device and key bindings are already done, so the run must undo a made
    // application yet reach no frame.
    adapters().no_tnl = true;  // as a late device check would
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(program_entry("", options), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(no_tnl_text), std::string::npos);
  EXPECT_EQ(log.events, (std::vector<std::string>{"key bindings", "create", "destroy"}));
  EXPECT_EQ(log.frames, 0);
}

}  // namespace
}  // namespace zv
