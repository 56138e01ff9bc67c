#pragma once
// startup_options: the start-up and debug options of "GAME.INI".
//
// Rules of the room:
// - 99 flags, 17 integers and 10 strings, each with a built-in default (the tables below, in their
//   order), overridden by "GAME.INI" in the working folder. The program entry makes the one instance
//   among its first objects, before the data folder is set; it lives until exit and is also
//   destroyed by the fatal-error path (destroy_instance is the destroyer to register).
// - The tables are plain public values: subsystems read them by position (flags[startup_flag::GRAVITY])
//   and a few write them (the game's debug controls). get_flag() finds a flag by name, ignoring case.
// - "GAME.INI": groups "[flags]", "[ints]", "[strings]" of KEY = value lines, ";" comments to the
//   end of the line. Keys and groups are case-insensitive; unknown keys and groups are ignored; a
//   flag is set when atoi of its value is not 0; a string keeps its value's case and everything up
//   to the line end, ";" included. A missing file is fatal, and so is a zero byte in it or a key or
//   value over 255 characters (it would be cut). A UTF-8 byte-order mark at the start is skipped.
//   Malformed lines are noted on the renderer's debug print and parsing goes on; then one warning
//   names the file and the lines that gave no option, and an empty file warns that every default
//   is kept (the player would otherwise meet only the default level's absence).
// - Strings that name files or folders (SOUND_LIST, SCENE_NAME, STASH_NAME, HERO_NAME) must stay
//   under the data folder: an absolute path, ".." or "/" in one is fatal and names "GAME.INI".
// - Display settings and controls are not here: they live in Game.ini. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class os_file;
struct file_manager_modes;

// X(name, default)
#define ZV_STARTUP_FLAGS(X) \
  X(IGNORE_FILE_CACHE, false) \
  X(BUILD_STASHES, false) \
  X(RUN_FROM_STASHES, true) \
  X(ENVMAP_TOOL, false) \
  X(CHATTY_LOAD, false) \
  X(WINDOW_DEFAULT, true) \
  X(SHOW_FPS, false) \
  X(SHOW_STATS, false) \
  X(TEXTURES_LORES, false) \
  X(SHOW_DEBUG_INFO, false) \
  X(SHOW_PROFILE_INFO, false) \
  X(SHOW_MEMORY_BUDGET, false) \
  X(GRAVITY, true) \
  X(DEMO_SOAK_TEST, false) \
  X(PAL0_NTSC1, true) \
  X(TEST_MEMORY_LEAKS, false) \
  X(HALT_ON_ASSERTS, true) \
  X(NO_WARNINGS, true) \
  X(NO_ANIM_WARNINGS, true) \
  X(NO_AUDIO_WARNINGS, true) \
  X(NO_AUDIO, false) \
  X(PROFILING_ON, true) \
  X(MONO_AUDIO, false) \
  X(NO_MESSAGES, false) \
  X(LOCK_STEP, false) \
  X(TEXTURE_DUMP, false) \
  X(SOUND_DUMP, false) \
  X(LOCKED_HERO, false) \
  X(FOG_OVERRIDE, false) \
  X(FOG_DISABLE, false) \
  X(MOVE_EDITOR, false) \
  X(AI_PATH_DEBUG, true) \
  X(AI_PATH_COLOR, false) \
  X(AI_CRITTER_ACTIVITY, false) \
  X(AI_PATH_COLOR_CRITTER, false) \
  X(AI_PATH_COLOR_HERO, false) \
  X(NO_SOUND, false) \
  X(NO_PARTICLES, false) \
  X(NO_BILLBOARDS, false) \
  X(SHOW_NORMALS, false) \
  X(SHOW_SHADOW_BALL, false) \
  X(SHOW_LIGHTS, false) \
  X(SHOW_PLRCTRL, false) \
  X(SHOW_PSX_INFO, false) \
  X(FLAT_SHADE, false) \
  X(INTERFACE_DISABLE, false) \
  X(WIDGET_TOOLS, false) \
  X(LIGHTING, true) \
  X(FAKE_POINT_LIGHTS, true) \
  X(BSP_SPRAY_PAINT, false) \
  X(CAMERA_EDITOR, false) \
  X(IGNORE_RAMPING, false) \
  X(POINT_SAMPLE, false) \
  X(DISTANCE_FADING, false) \
  X(REPORT_LOAD_SOUND, false) \
  X(ALLOW_ITEM_PICKUP, true) \
  X(OVERRIDE_CONTROLLER_OPTIONS, false) \
  X(FORCE_DC_START_PROCESSES, false) \
  X(FORCE_PC_MOUSE_OPERATION, false) \
  X(SWAP_CAMERA_BUTTON, false) \
  X(FLAG_INVERT_MOUSE_Y, false) \
  X(FLAG_INVERT_KEYBOARD_Y, false) \
  X(FLAG_INVERT_SNIPER_Y, false) \
  X(DISABLE_MOUSE_PLAYER_CONTROL, false) \
  X(NO_MOVIES, false) \
  X(XBOX_USER_CAM, false) \
  X(NO_LOAD_SCREEN, false) \
  X(NO_EXCEPTION_HANDLER, false) \
  X(NO_INTRO, false) \
  X(NO_LOAD_METER, false) \
  X(NO_MOVIE_BUFFER_WARNING, true) \
  X(NO_TIPS, false) \
  X(LEVEL_WARP, false) \
  X(SMOKE_TEST, false) \
  X(USE_TGAS, false) \
  X(COMBO_TESTER, false) \
  X(DISABLE_ENV_PASS, false) \
  X(DISABLE_DECAL_PASS, false) \
  X(DISABLE_DETAIL_PASS, false) \
  X(DISABLE_SHADOWS, false) \
  X(WIREFRAME, false) \
  X(LOOKAROUND_RETICLE, true) \
  X(FORCE_TIGHTCRAWL, false) \
  X(GOD_MODE, false) \
  X(DEATH_RAY, false) \
  X(COMBOS_ENABLED, false) \
  X(FORCE_NONCRAWL, false) \
  X(SHOW_DEBUG_TEXT, true) \
  X(CAMERA_AUTO_CORRECT, true) \
  X(CAMERA_INVERT_LOOKAROUND, false) \
  X(SHOW_STYLE_POINTS, false) \
  X(CLASSIC_CONTROLS, true) \
  X(DEMO_LOOP_ENABLED, true) \
  X(SWAP_SWING_ZIP, false) \
  X(SWAP_L1_L2, false) \
  X(SWAP_DPAD_ANALOG, false) \
  X(INVERT_GLIDER_CONTROLS, false) \
  X(PARANOID_PATH_CHECK, false) \
  X(BONUS_LEVELS_AVAILABLE, false)

// X(name, default)
#define ZV_STARTUP_INTS(X) \
  X(DIFFICULTY, 2) \
  X(EMULATE_PLAYTHROUGH, 0) \
  X(CAMERA_STATE, 0) \
  X(FOG_RED, 255) \
  X(FOG_GREEN, 255) \
  X(FOG_BLUE, 255) \
  X(FOG_DISTANCE, 255) \
  X(BIT_DEPTH, 16) \
  X(MONKEY_MODE, 0) \
  X(RANDOM_SEED, 0) \
  X(FORCE_WIN, 0) \
  X(DEMO_TIMEOUT, 30) \
  X(FRAME_LOCK, 0) \
  X(RECORD_DEMO, -1) \
  X(PLAYBACK_DEMO, -1) \
  X(LANGUAGE, 0) \
  X(SOAK_SMOKE, 0)

// X(name, default, names a file or folder)
#define ZV_STARTUP_STRINGS(X) \
  X(SOUND_LIST, "zelvy.snd", true) \
  X(SCENE_NAME, "M0menu\\menu", true) \
  X(STASH_NAME, "bonus\\menu", true) \
  X(HERO_NAME, "", true) \
  X(GAME_TITLE, "Zelvan", false) \
  X(GAME_LONG_TITLE, "Zelvan", false) \
  X(SAVE_GAME_DESC, "Zelvan saved game", false) \
  X(VIDEO_MODE, "640x480", false) \
  X(GFX_DEVICE, "display", false) \
  X(CONSOLE_EXEC, "", false)

#define ZV_STARTUP_NAME(name, ...) name,
namespace startup_flag {
enum : int { ZV_STARTUP_FLAGS(ZV_STARTUP_NAME) count };
}
namespace startup_int {
enum : int { ZV_STARTUP_INTS(ZV_STARTUP_NAME) count };
}
namespace startup_string {
enum : int { ZV_STARTUP_STRINGS(ZV_STARTUP_NAME) count };
}
#undef ZV_STARTUP_NAME

// The names and defaults of the three tables, in table order.
struct startup_tables {
  static const char* const flag_names[startup_flag::count];
  static const bool flag_defaults[startup_flag::count];
  static const char* const int_names[startup_int::count];
  static const int32_t int_defaults[startup_int::count];
  static const char* const string_names[startup_string::count];
  static const char* const string_defaults[startup_string::count];
  static const bool string_is_path[startup_string::count];
};

class startup_options {
public:
  // Sets every default, then reads ini_name (relative to the data folder, so to the working folder
  // at start-up). Becomes the instance.
  explicit startup_options(const char* ini_name = "GAME.INI");
  // Every default, no file read; for tests and tools that build the options themselves.
  struct defaults_only {};
  explicit startup_options(defaults_only);
  virtual ~startup_options();  // clears the instance
  startup_options(const startup_options&) = delete;
  startup_options& operator=(const startup_options&) = delete;

  // The flag of that name, ignoring case; a name not in the table is fatal ("Nonexistent option flag").
  bool get_flag(const char* name) const;

  bool flags[startup_flag::count];
  pooled_string strings[startup_string::count];
  int32_t ints[startup_int::count];

  static startup_options* instance;  // null when none exists
  // Deletes the instance; the destroyer the program entry registers for the fatal-error path.
  static void destroy_instance();

private:
  void set_defaults();
};

// What the file manager takes from the options: package mode (RUN_FROM_STASHES) and catalog
// building (BUILD_STASHES). The program entry makes the file manager with it.
file_manager_modes file_modes(const startup_options& options);

// Where the notes on a mangled "GAME.INI" go: the renderer's debug print (gfxPrintf) once the
// renderer installs itself here; until then, and with null, stderr.
void set_ini_print(void (*print)(const char* text));

// The reader of "GAME.INI", used only while the options are built.
class ini_parser {
public:
  static constexpr int32_t max_token = 255;  // a longer key or value is fatal

  explicit ini_parser(const char* file_name);  // at most 255 characters kept
  // Reads the file whole (os_file, flags 1) and parses it into options; missing is fatal
  // ("Error.  Could not open ini file %s\n"), and so is a zero byte in it.
  void parse(startup_options& options);
  // Parses text already in memory (zero-terminated); the file name is only for the reports. A
  // UTF-8 byte-order mark at the start is skipped.
  void parse_text(startup_options& options, const char* text);

private:
  enum token_kind { kind_end = 0, kind_group = 1, kind_key = 2, kind_equals = 3 };
  token_kind next_token();
  void push_back() { pushed_ = true; }
  void set_value(startup_options& options, int group, const char* key, const char* value);
  static int32_t line_at(const char* text, int32_t position);  // from 1
  // A line that gives no option (no "=", no value, no group, a group without its "]"): listed in
  // the one warning that ends the parse.
  void note_unread(int32_t position, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  static constexpr int32_t max_unread_listed = 8;

  char file_name_[256] = {};
  const char* text_ = nullptr;
  int32_t position_ = 0;
  char token_[max_token + 1] = {};
  token_kind kind_ = kind_end;
  int32_t token_start_ = 0;  // where the current token begins
  bool pushed_ = false;
  int32_t unread_count_ = 0;
  node_string unread_;  // the first lines that cannot be read
};

// A small appending text log, "<name>_pc.txt" (relative to the data folder when relative).
class text_log {
public:
  text_log();                              // "untitled.log"
  explicit text_log(const char* name);
  explicit text_log(const pooled_string& name);
  ~text_log();
  text_log(const text_log&) = delete;
  text_log& operator=(const text_log&) = delete;

  // Takes a new name; the file of that name is created empty.
  void set_name(const char* name);
  // Appends text and a carriage return and line feed (nothing when the file cannot be opened).
  void write_line(const char* text);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));  // at most 1023 characters

  const pooled_string& get_name() const { return name_; }

private:
  pooled_string name_;
  os_file* file_;
};

}  // namespace zv
