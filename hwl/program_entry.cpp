#include "hwl/program_entry.h"

#include <unistd.h>

#include <climits>
#include <ctime>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/base/memory_budget.h"
#include "core/base/random.h"
#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/platform/fpu_mode.h"
#include "hwl/platform/main_loop.h"
#include "hwl/platform/main_window.h"
#include "hwl/platform/settings_file.h"
#include "hwl/sound/aud_api.h"
#include "hwl/sound/sound_hooks.h"

namespace zv {
namespace {

// The stand-in for application entries left null (only the entry's own tests leave any out): empty
// frames (a render list with nothing in it, drawn and presented as the application's frame does),
// its quit flag, and the release of the core objects that the application's destructor owns.
struct stand_in {
  static inline bool made = false;
  static inline bool quit = false;
  static inline float last_frame_time = 0.0f;
};

void stand_in_frame() {
  if (window_holder::instance == nullptr || window_holder::instance->window == nullptr) return;
  gfxListInit();
  gfxListSend(true);
}

void release_core_objects() {
  delete localizer::instance;
  delete file_manager::instance;
  delete context_stack::instance;
  delete memory_budget::instance;
}

application_hooks with_stand_in(application_hooks a) {
  if (a.create == nullptr) {
    stand_in::quit = false;
    a.create = [] { stand_in::made = true; };
    a.destroy = [] {
      if (!stand_in::made) return;
      stand_in::made = false;
      release_core_objects();
    };
    a.exists = [] { return stand_in::made; };
    a.frame = stand_in_frame;
    a.game_exists = [] { return stand_in::made; };
    a.quit_requested = [] { return stand_in::quit; };
    a.set_quit = [] { stand_in::quit = true; };
    a.set_last_frame_time = [](float s) { stand_in::last_frame_time = s; };
  }
  return a;
}

application_hooks app;

// The working folder in the engine's form, with its closing "\" (the root folder).
pooled_string working_folder() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) fatal_errorf("Cannot read the working folder");
  pooled_string folder(cwd);
  folder.append_cstr("\\");
  return folder;
}

void create_core_objects(void* window, bool windowed) {
  set_data_folder(pooled_string(""));  // "GAME.INI" is read from the working folder
  new memory_budget();
  new context_stack();
  new window_holder();
  window_holder::instance->window = window;
  window_holder::instance->windowed = windowed;
  new startup_options();  // "GAME.INI" of the working folder: the data folder is not set yet
  zv_srand(static_cast<uint32_t>(std::time(nullptr)));
  new file_manager(file_modes(*startup_options::instance));
  const pooled_string root = working_folder();
  const pooled_string data = root + "data\\";
  set_root_folder(root);
  set_data_folder(data);
  file_manager::instance->set_root_name(data);
  file_manager::instance->load_path_file(pooled_string("zv_paths.txt"));
  new localizer();  // the game loads the table
}

void destroy_after_application() {
  gfxShutdown();
  window_holder::destroy_instance();
  release_main_window();
  delete memory_budget::instance;
  startup_options::destroy_instance();
  // The core objects the stand-in owns go with it; what a failed start leaves goes here.
  release_core_objects();
  fpu_restore_mode();
}

bool startup_failed() { return d3d_desktop_color_too_low() || d3d_no_tnl(); }

int failure_path() {
  show_cursor(true);
  message_box(error_caption, d3d_desktop_color_too_low() ? desktop_color_text : no_tnl_text);
  if (app.exists != nullptr && app.exists() && app.destroy != nullptr) app.destroy();
  destroy_after_application();
  return 0;
}

}  // namespace

int program_entry(const char* command_line, const entry_options& options) {
  app = with_stand_in(options.application);
  entry_state& s = entry();
  s = entry_state{};
  // No drive letters here: movies not found by name are looked for under "C:".
  s.windowed = command_line_windowed(command_line);
  void* window = create_main_window(s.windowed);
  // Every report, warnings too, replaces the last one on the desktop clipboard while the window has
  // one; without it, in the report file.
  const report_hooks saved_reports = get_report_hooks();
  report_hooks reports = saved_reports;
  if (reports.set_clipboard_text == nullptr) {
    reports.set_clipboard_text = [](const char* text) { return put_on_desktop_clipboard(text) || write_report_file(text); };
  }
  set_report_hooks(reports);
  show_cursor(false);
  fpu_set_game_mode();

  set_shutdown_destroyer(shutdown_slot::application, [] {
    if (app.exists != nullptr && app.exists()) app.destroy();
  });
  set_shutdown_destroyer(shutdown_slot::window_holder, window_holder::destroy_instance);
  set_shutdown_destroyer(shutdown_slot::startup_options, startup_options::destroy_instance);
  create_core_objects(window, s.windowed);

  bool failed = false;
  {
    // The start-up's settings writes (display settings, device, key bindings) replace Game.ini once.
    const settings_batch startup_writes;
    gfxSetFileHooks(gfx_program_file_hooks());
    gfxSetWindow(window_holder::instance->window, s.windowed);
    gfxInit();
    failed = startup_failed();
    if (!failed && options.load_key_bindings != nullptr) options.load_key_bindings();
  }
  if (failed) {
    const int code = failure_path();
    set_report_hooks(saved_reports);
    return code;
  }
  audSetWindow(window_holder::instance->window);
  audSetFileHooks(aud_program_file_hooks());
  // The sound layer makes its device only when the application starts it: this passes none, and
  // the movie player passes the real one before each movie.
  if (options.set_movie_sound_system != nullptr) options.set_movie_sound_system(audGetDirectSound());

  window_hooks wh;
  wh.game_exists = app.game_exists;
  wh.movie_is_open = options.movie_is_open;
  wh.movie_close = options.movie_close;
  wh.pause_all_sounds = [] { audPauseAllSounds(); };
  set_window_hooks(wh);

  app.create();
  if (startup_failed()) {
    const int code = failure_path();
    set_report_hooks(saved_reports);
    return code;
  }

  int exit_code = 0;
  if (!app.quit_requested()) {
    main_loop_hooks loop;
    loop.quit_requested = app.quit_requested;
    loop.set_quit = app.set_quit;
    loop.frame = app.frame;
    loop.set_last_frame_time = app.set_last_frame_time;
    loop.reset_device = [] { gfxResetDevice(); };
    loop.unpause_all_sounds = [] { audUnpauseAllSounds(); };
    loop.in_front_end = app.in_front_end;
    exit_code = run_main_loop(loop);
  }

  app.destroy();
  destroy_after_application();
  set_window_hooks(window_hooks{});
  set_report_hooks(saved_reports);
  return exit_code;
}

}  // namespace zv
