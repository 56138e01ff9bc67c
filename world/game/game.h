#pragma once
// game: the one game object. It owns the world, the player's settings, the state stack, the level
// being played, the interface layers and the measurement of frame time.
//
// Rules of the room:
// - The application makes it (and keeps it in game::instance) and deletes it first when it goes.
//   The world it owns is also world_dynamics_system::instance; a level unload destroys the world
//   and makes a fresh, empty one in its place.
// - Scripts steer the game through its flags (level change, quit, pause, interface, movie queue);
//   the next frame acts on them, never the call that sets them.
// - Each application frame runs frame_step (the calendar, frame_advance, the subtitle timer) and,
//   unless the frame is skipped, render. frame_advance measures the step (the step timer's time,
//   or exactly 1 / FRAME_LOCK when that option is above 0, then at most 0.1 s), advances sound,
//   input and the game clock and runs the current step of the state stack.
// - Long operations (level loading, movies) draw their own frames and pump the window themselves;
//   the ten frames after a level load or unload are not drawn.
// - The parts of the game built in files of their own are reached through game_parts.h.
// - Main thread only.

#include <cstdint>
#include <ctime>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/signal/signaller.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_handle.h"
#include "hwl/input/input_api.h"
#include "hwl/platform/platform_api.h"
#include "world/game/game_state.h"

namespace zv {

class entity;
class material;
class script_input_signaller;
class ui_widget;
class world_dynamics_system;

// Year, month (1-12), weekday (1-7, Sunday 1), day, hour, minute, second.
struct calendar_stamp {
  uint16_t year = 2000, month = 1, weekday = 7, day = 1, hour = 0, minute = 0, second = 0;
};
calendar_stamp calendar_from_local_time(const std::tm& local);

// The full-screen blur the scripts drive.
struct blur_settings {
  vector3d color{1.0f, 1.0f, 1.0f};
  float amount = 0.0f;
  float rotation = 0.0f;
  float scale[2] = {1.0f, 1.0f};
  float offset[2] = {0.0f, 0.0f};
};

// The MFG: the game's own signal source. Scripts raise its signals 0 to 31 themselves; the game's
// music raises MUSIC_TRACK_SWITCH when a new track starts and MUSIC_FINISHED when a track ends.
class mfg_signaller final : public signaller {
public:
  enum : int { SCRIPT_SIGNALS = 32, MUSIC_TRACK_SWITCH = 32, MUSIC_FINISHED = 33, SIGNAL_COUNT = 34 };
  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT); }
};

// One of the two targeting records the hero code reads.
struct hero_target_record {
  uint8_t flag_a = 0;
  uint8_t flag_b = 0;
  float distance = 0.0f;
  float value = 0.0f;
  int32_t index = -1;
  uint8_t byte = 64;
};

// The game's loading screen: the background, the progress picture, "Please Wait" and the tips.
struct loading_screen {
  static constexpr int max_tips = 13;
  bool built = false;
  bool tips_enabled = false;
  ui_widget* background = nullptr;
  ui_widget* progress = nullptr;
  ui_widget* please_wait = nullptr;
  ui_widget* tips[max_tips] = {};
  int tip_count = 0;
  int tip_shown = 0;
  platform_timer load_timer;
};

class game {
public:
  // Builds the game in its fixed order and pushes "main".
  game();
  // Unloads a loaded level, deletes the world and the settings, forgets the level package.
  ~game();
  game(const game&) = delete;
  game& operator=(const game&) = delete;

  // --- Frame ------------------------------------------------------------------------------------
  // The calendar from the local time, frame_advance, the subtitle timer.
  void frame_step();
  // The game's whole update of one frame.
  void frame_advance();
  // Draws the frame's 3-D world and 2-D overlay (only while a level runs).
  void render();
  // The step of this frame: the step timer's seconds, or 1 / FRAME_LOCK when that is above 0,
  // then at most 0.1 s.
  static float limit_step(float elapsed, int32_t frame_lock);
  // 1 / (frame time - render-send time - other time), 10000 when that is below 0.0001.
  float get_work_rate() const;
  // Two black frames (clear flags 3, colour black), each a list init and send.
  static void clear_screen();
  // Sound type volumes of the language: movie 0.75, music 0.65, voice 1.0, effects 0.65.
  void set_language_volumes();
  // The interface layer and the script widget layer, while a level runs.
  void advance_layers(float dt);
  // "%2.0ffps (%3.1f)"'s colour: white at 60 frames a second or more, yellow from 30, orange
  // from 15, red below.
  static uint32_t fps_color(float fps);
  // Whether the 3-D world is drawn this frame (see render).
  bool draws_world() const;

  // --- State stack --------------------------------------------------------------------------------
  void push_state(const game_state& state);
  void pop_state();
  int32_t get_state_step() const;
  void next_step();
  // The stack emptied, "main" pushed, and "play_movie" above it when movies are queued.
  void reset_to_main();
  void enqueue_movie(const pooled_string& name);
  // Runs the handler of the current step code (1 to 6; anything else does nothing).
  void dispatch_step();
  void step_load();
  void step_play_movies();
  void step_play();
  void step_pause();

  // --- Levels -----------------------------------------------------------------------------------
  // load_level(str,str,num): empty texts keep the current path or package; the level changes at
  // the next play step. A request made while a level loads (its preload scripts, the load's script
  // pass, its finish) is held and made when the load has finished, so the next play step unloads
  // the loaded level before the requested one loads.
  void request_level_load(const pooled_string& level_path, const pooled_string& package, int mission);
  void unload_level();
  void load_level();
  void finish_level_load();
  // The hero entity of the level costume table; "zelvan" for a level it does not name.
  static pooled_string costume_for_level(const pooled_string& level_path);
  // The hero entity name the level is played with (see load_level step 5).
  pooled_string choose_hero(const pooled_string& level_path) const;
  void build_loading_screen();
  void draw_loading_screen();
  // Moves the progress picture down (never past 0.75) and draws one loading frame.
  void advance_load_meter();
  void destroy_loading_screen();

  // --- Controls, pause and music (game_controls.cpp) --------------------------------------------------
  // The game's controls of this frame, while a level runs: unload (131: out of the pause, the level
  // unloaded and the stack reset to "main", as for a level request), freeze (63) and step
  // (64) the world, pause (132), debug toggles (65, 69, 282), USER_CAM to CHASE_CAM (88), screen
  // shot (283); then the camera that is drawn and its view.
  void process_controls(float dt);
  // Pauses through the level's pause_menu script ("activate()"); refused while pausing is disabled
  // or without the menu; a paused game unpauses instead.
  void pause();
  // Leaves the pause ("deactivate()" when the menu has it); nothing when not paused.
  void unpause();
  // Starts the track at once, or fades the playing one out over 1 s first; a track that cannot be
  // had is asked for again each frame. Always true.
  bool play_music(const packed_name& track);
  // Stops the track; a fade in progress ends at once and the track it waited for is dropped.
  void stop_music();
  bool is_music_playing() const;      // the track's status is not 0
  bool is_music_playing_now() const;  // it is playing (status 3)
  // The music's frame step (not while paused).
  void music_step(float dt);
  // The file name part of a script's track text: after the last "", before the last ".".
  static packed_name music_track_name(const pooled_string& text);
  // Switches QUILLO_CAM on (against a priority no higher than the given one) or off (with the same
  // priority); take_over makes it start from the current camera.
  void enable_quillo_camera(bool on, bool take_over, float priority, float blend_time);
  // The game's control registration, then the default bindings (each ending with the hero's).
  static void register_controls();
  static void bind_default_controls();

  // --- Queries ----------------------------------------------------------------------------------
  // The level path is the front end's ("m0menu\menu", any case).
  bool level_is_front_end() const;
  bool level_path_has_menu() const;
  const node_vector<game_state>& get_state_stack() const { return state_stack_; }
  const node_vector<pooled_string>& get_movie_queue() const { return movie_queue_; }

  // --- State ------------------------------------------------------------------------------------
  world_dynamics_system* world = nullptr;

  // Flags (3.102's, 3.103's and the level load's).
  bool hero_listener = true;
  bool in_front_end = false;
  bool menu_flag = false;
  bool draw_world_while_paused = true;
  bool load_finished = false;
  bool quit_requested = false;
  bool level_change_requested = false;
  bool level_running = false;
  bool world_frozen = false;
  bool step_once = false;
  bool level_complete_screens = false;
  bool intro_animation = false;
  bool pause_disabled = false;
  bool interface_hidden = false;
  bool hero_frozen = false;
  bool paused = false;
  bool hero_special = false;
  bool tutorial = false;
  bool mission_started = false;
  bool advance_to_next_level = false;
  bool last_mission = false;
  bool demo_playing = false;
  // The game runs (the script controller polls only while it does and the game is not paused).
  bool active = true;
  // While a level loads the script controller reads devices 1 to 8, not only the current one.
  bool all_controllers = false;
  uint8_t demo_status = 0;
  int32_t current_mission = 0;
  int32_t movie_flag = 0;
  int32_t animatics_flag = 0;

  // The level: its path ("M0menu\menu") and package ("bonus\menu"), the copy being loaded and the
  // level played before.
  pooled_string level_path;
  pooled_string level_package;
  pooled_string level_path_copy;
  pooled_string previous_level;

  // Cameras and the listener, held by handle: a camera a script destroys is forgotten here.
  entity_handle current_camera;
  entity_handle previous_camera;
  entity_handle current_microphone;
  entity_handle station_target;
  vector3d station_position{0.0f, 0.0f, 0.0f};

  // The interface.
  ui_widget* interface_layer = nullptr;
  ui_widget* script_widget_layer = nullptr;
  material* alpha_material = nullptr;
  blur_settings blur;
  blur_settings saved_blur;
  loading_screen loading;

  // Music.
  enum : int32_t { MUSIC_IDLE = 0, MUSIC_REQUESTED = 1, MUSIC_PLAYING = 2, MUSIC_FADING = 3 };
  int32_t music_state = MUSIC_IDLE;
  float fade_time_left = 0.0f;
  float fade_volume = 0.0f;
  int32_t music_track = 0;  // an audInstanceId
  packed_name next_track;
  float pause_cooldown = 0.0f;
  vibration_params saved_vibration;
  bool vibration_saved = false;

  // Timing.
  platform_timer step_timer;
  platform_timer intro_timer;
  platform_timer pause_clock;
  float frame_time = 0.0f;
  float render_send_time = 0.0f;
  float other_time = 0.0f;
  float last_dt = 0.0f;
  calendar_stamp calendar;

  hero_target_record hero_records[2];
  // The script-visible input objects: two controllers, the keyboard and the mouse.
  script_input_signaller* controller_signallers[2] = {};
  script_input_signaller* keyboard_signaller = nullptr;
  script_input_signaller* mouse_signaller = nullptr;
  // The MFG; cleared with the input objects at every unload.
  mfg_signaller mfg;
  // The sound layer's speaker mode when the game was made.
  int32_t speaker_mode_at_start = 0;

  static game* instance;  // null when none exists
  // The first level load of the program run sets the language volumes; cleared by its finish.
  static bool first_load;

private:
  // A level request made while a level loads.
  struct held_request {
    bool held = false;
    pooled_string level_path;
    pooled_string package;
    int mission = 0;
  };

  void make_world();
  void render_overlay();
  void render_debug_positions();

  // From the start of load_level to the end of finish_level_load; an unload ends it too.
  bool level_loading_ = false;
  held_request held_request_;
  node_vector<game_state> state_stack_;
  node_vector<pooled_string> movie_queue_;
};

}  // namespace zv
