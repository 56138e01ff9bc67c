// The game's own controls (pause, freezing and stepping the world, debug toggles, screen shots,
// the hand-over of the view between the scripted camera and the hero cameras), pause and unpause
// through the level's pause-menu script, the music state machine (which tells the MFG when a track
// starts and when one ends), and the registration and default bindings of the game's controls.
#include <algorithm>
#include <cstring>

#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "hero/hero_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "hwl/sound/aud_api.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

constexpr uint32_t note_color = 0xFF00FF00;  // the music notes are green

// Pause: 1.5 s before the control is taken again, 0.2 s while the pause menu is up.
constexpr float pause_cooldown_seconds = 1.5f;
constexpr float menu_cooldown_seconds = 0.2f;
// Below this frame rate the world behind the pause menu is not drawn.
constexpr float paused_world_frame_rate = 13.0f;
constexpr float music_fade_seconds = 1.0f;

// The game's controls.
enum : int32_t {
  CONTROL_FREEZE_WORLD = 63,
  CONTROL_STEP_WORLD = 64,
  CONTROL_DEBUG_INFO = 65,
  CONTROL_MEMORY_BUDGET = 69,
  CONTROL_USER_CAM_TO_CHASE_CAM = 88,
  CONTROL_STEP_GUARD = 115,
  CONTROL_UNLOAD = 131,
  CONTROL_PAUSE = 132,
  CONTROL_WIREFRAME = 282,
  CONTROL_SCREENSHOT = 283,
};

struct control_range {
  int32_t first, last;
  bool analog;
};

// Registered in this order; the hero's own controls come last.
constexpr control_range registered_controls[] = {
    {0, 5, false},     {145, 151, false}, {8, 11, true},     {6, 7, false},     {12, 15, false},
    {16, 17, true},    {18, 31, false},   {32, 32, true},    {33, 35, false},   {37, 50, false},
    {51, 52, true},    {53, 67, false},   {68, 68, true},    {69, 83, false},   {84, 85, true},
    {86, 100, false},  {36, 36, false},   {101, 123, false}, {282, 283, false}, {124, 127, true},
    {131, 134, false}, {144, 144, false}, {166, 167, true},  {210, 214, false}, {277, 277, true},
    {278, 278, true},  {279, 281, false},
};

struct default_binding {
  int32_t control, device, input;
};

// Device 1 is the current controller, 9 the keyboard. The menu controls follow (the hero's).
constexpr default_binding default_bindings[] = {
    {0, 1, 10},   {1, 1, 11},   {2, 1, 13},   {3, 1, 14},   {4, 1, 3},    {4, 1, 8},    {5, 1, 2},
    {5, 1, 7},    {0, 9, 1},    {0, 9, 18},   {1, 9, 2},    {2, 9, 24},   {3, 9, 25},   {8, 1, 3},
    {9, 1, 2},    {32, 1, 10},  {32, 1, 7},   {16, 1, 16},  {17, 1, 17},  {28, 9, 77},  {31, 9, 78},
    {145, 9, 49}, {146, 9, 86}, {147, 9, 85}, {148, 9, 84}, {149, 9, 83}, {150, 9, 45}, {151, 9, 47},
    {283, 9, 70}, {133, 1, 10}, {132, 1, 20}, {132, 1, 22}, {134, 1, 22}, {132, 9, 46}, {277, 1, 1},
    {278, 1, 0},  {279, 9, 51}, {280, 9, 50}, {281, 9, 47},
};

startup_options* options() { return startup_options::instance; }

void toggle_flag(int index) {
  if (options() != nullptr) options()->flags[index] = !options()->flags[index];
}

entity* named_entity(const char* name) {
  if (entity_registry::instance == nullptr) return nullptr;
  return entity_registry::instance->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
}

void advance_camera(entity* camera, float dt) {
  if (camera != nullptr) call_hook(get_entity_services().frame_advance, camera, dt);
}

void post_note(const char* text, float seconds) { call_hook(get_frontend_services().post_message, text, seconds, note_color); }

// The pause menu's function of that signature started on its instance, running (null when the
// level has no pause menu or the object no such function).
vm_thread* start_pause_menu_function(world_dynamics_system* world, const char* signature) {
  if (world == nullptr || world->pause_menu_object == nullptr || world->pause_menu_instance == nullptr) return nullptr;
  const int index = world->pause_menu_object->find_function(pooled_string(signature));
  if (index < 0) return nullptr;
  vm_thread* t = world->pause_menu_object->spawn_member_thread(world->pause_menu_instance, index);
  // The menu's instance stays suspended between pauses; its own function threads run.
  if (t != nullptr) t->set_suspended(false);
  return t;
}

}  // namespace

// --- Controls --------------------------------------------------------------------------------------

void game::process_controls(float dt) {
  input_manager* im = input_manager::instance;
  if (!level_running || im == nullptr) return;
  auto pressed = [im](int32_t control) { return im->get_control_delta(control) == 1.0f; };
  // 1-3.
  pause_cooldown = std::max(0.0f, pause_cooldown - dt);
  if (pressed(CONTROL_UNLOAD)) {
    // As a level request's unload: out of the pause first, and the stack back to "main", whose
    // load step loads the level again; an unload alone would leave an empty world for good.
    unpause();
    unload_level();
    reset_to_main();
    return;
  }
  if (pressed(CONTROL_FREEZE_WORLD)) world_frozen = !world_frozen;
  // 4: a press inside the pause menu only restarts its short cooldown; the menu unpauses itself.
  if (pressed(CONTROL_PAUSE) && pause_cooldown <= 0.0f) {
    if (get_state_step() == STEP_PAUSE) {
      pause_cooldown = menu_cooldown_seconds;
    } else {
      pause_cooldown = pause_cooldown_seconds;
      unpause();
      pause();
    }
  }
  // 5-8.
  if (pressed(CONTROL_STEP_WORLD) && im->get_control_state(CONTROL_STEP_GUARD) == 0.0f) step_once = true;
  if (pressed(CONTROL_DEBUG_INFO)) toggle_flag(startup_flag::SHOW_DEBUG_INFO);
  if (pressed(CONTROL_MEMORY_BUDGET)) toggle_flag(startup_flag::SHOW_MEMORY_BUDGET);
  if (pressed(CONTROL_USER_CAM_TO_CHASE_CAM) && world != nullptr && world->hero_cameras[0] != nullptr) {
    if (entity* user_cam = named_entity("USER_CAM")) user_cam->set_rel_position(world->hero_cameras[0]->get_abs_position());
  }
  if (pressed(CONTROL_WIREFRAME)) {
    toggle_flag(startup_flag::WIREFRAME);
    gfxSetWireframe(options() != nullptr && options()->flags[startup_flag::WIREFRAME]);
  }
  if (pressed(CONTROL_SCREENSHOT)) gfx_screenshot();
  if (world == nullptr) return;
  // 9: which camera is drawn.
  const visual_services& vs = get_visual_services();
  entity* chase = world->hero_cameras[0];
  if (dt != 0.0f && (!world_frozen || step_once)) {
    if (world->scripted_camera && world->quillo_cam != nullptr) {
      entity* quillo = world->quillo_cam;
      current_camera = previous_camera = quillo;
      call_hook(vs.clear_camera_auto_flag, quillo);
      current_microphone = ask_hook<entity*>(vs.camera_microphone, nullptr, quillo);
      advance_camera(quillo, dt);
    } else {
      if (current_camera != chase) advance_camera(current_camera.get(), dt);
      const bool held = current_camera != nullptr && ask_hook(vs.camera_is_held, false, current_camera.get());
      if (!held && previous_camera != chase) {
        // Control goes back to the heroes, which take over from the camera that had it.
        if (current_camera == previous_camera) {
          current_camera = chase;
          current_microphone = ask_hook<entity*>(vs.camera_microphone, nullptr, chase);
        }
        const float blend = world->quillo_cam != nullptr ? ask_hook(vs.camera_blend_time, 0.0f, world->quillo_cam) : 0.0f;
        for (int i = 0; i < world->hero_count && i < world_dynamics_system::hero_slots; ++i) {
          entity* hero_camera = world->hero_cameras[i];
          if (hero_camera == nullptr) continue;
          call_hook(vs.camera_sync_to, hero_camera, previous_camera.get());
          if (hero_camera->flavor == entity_flavor::ZELVAN_CAMERA) {
            call_hook(get_hero_services().set_camera_mode_normal, hero_camera, blend > 0.0f ? blend : 0.0f, 0);
          }
        }
        previous_camera = chase;
      }
      for (int i = 0; i < world->hero_count && i < world_dynamics_system::hero_slots; ++i) {
        advance_camera(world->hero_cameras[i], dt);
      }
    }
  } else if (current_camera != nullptr && current_camera == world->ai_cam) {
    advance_camera(current_camera.get(), dt);
  }
  // 10, 11.
  if (entity* drawn = current_camera.get()) call_hook(vs.camera_view, drawn, 0);
  if (ask_hook(vs.scene_analyzer_mode, false)) {
    entity* analyzer = named_entity("SCENE_ANALYZER_CAM");
    entity* user_cam = named_entity("USER_CAM");
    if (analyzer != nullptr && user_cam != nullptr) {
      analyzer->set_rel_po(*user_cam->get_abs_po());
      call_hook(vs.camera_view, analyzer, 1);
    }
  }
  if (entity* target = station_target.get()) {
    const vector3d at = target->get_abs_position();
    if (entity* station = named_entity("STATION_CAM")) station->set_rel_position(station->get_abs_position() + (at - station_position));
    station_position = at;
  }
}

// --- The scripted camera -----------------------------------------------------------------------

void game::enable_quillo_camera(bool on, bool take_over, float priority, float blend_time) {
  if (world == nullptr || world->quillo_cam == nullptr) return;
  const visual_services& vs = get_visual_services();
  entity* quillo = world->quillo_cam;
  call_hook(vs.set_camera_blend_time, quillo, blend_time);
  const float current = ask_hook(vs.camera_priority, 0.0f, quillo);
  if (on ? !(current <= priority) : current != priority) return;
  if (take_over && current_camera != nullptr) call_hook(vs.camera_sync_to, quillo, current_camera.get());
  world->set_quillo_camera(on, priority);
  quillo->camera_set_collide_with_world(false);
}

// --- Pause -------------------------------------------------------------------------------------------

void game::pause() {
  if (pause_disabled) return;
  if (paused) {
    unpause();
    return;
  }
  // The menu's script starts first: a level that cannot show it is not paused, and keeps its blur
  // and its world on screen.
  if (start_pause_menu_function(world, "activate()") == nullptr) return;
  // A rate of at least 13 is a frame time of at most 1/13 s; compared as times, a frame of exactly
  // 1/13 s is not lost to the rounding of its rate.
  draw_world_while_paused = frame_time != 0.0f && frame_time <= 1.0f / paused_world_frame_rate;
  saved_blur.color = blur.color;
  saved_blur.amount = blur.amount;
  blur.amount = 0.0f;
  push_state(pause_state);
  audPauseAllSounds();
  paused = true;
  menu_flag = true;
  call_hook(get_scriptlib_services().clear_keyboard_input);
  input_manager* im = input_manager::instance;
  if (im != nullptr && im->vibration != nullptr && im->vibration->is_running()) {
    saved_vibration = im->vibration->get_params();
    im->vibration->stop();
    vibration_saved = true;
  }
}

void game::unpause() {
  if (!paused) return;
  menu_flag = false;
  call_hook(get_scriptlib_services().clear_keyboard_input);
  audUnpauseAllSounds();
  if (get_state_step() == STEP_PAUSE) {
    start_pause_menu_function(world, "deactivate()");
    next_step();
  }
  input_manager* im = input_manager::instance;
  if (vibration_saved && im != nullptr && im->vibration != nullptr) im->vibration->start_params(saved_vibration);
  vibration_saved = false;
  blur.color = saved_blur.color;
  blur.amount = saved_blur.amount;
  paused = false;
  draw_world_while_paused = true;
}

// --- Music -----------------------------------------------------------------------------------------

packed_name game::music_track_name(const pooled_string& text) {
  const char* s = text.c_str();
  const char* start = s;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p == '\\') start = p + 1;
  }
  const char* end = nullptr;
  for (const char* p = start; *p != '\0'; ++p) {
    if (*p == '.') end = p;
  }
  // A packed name holds at most 40 characters; a longer name is cut.
  char name[48] = {};
  const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
  std::memcpy(name, start, std::min(length, sizeof name - 1));
  return packed_name(name);
}

bool game::play_music(const packed_name& track) {
  if (music_state == MUSIC_IDLE || music_state == MUSIC_REQUESTED) {
    const audInstanceId id = new_sound_instance(audFindSource(track.c_str(), false));
    if (id != 0) {
      audPlaySound(id);
      music_track = id;
      music_state = MUSIC_PLAYING;
      mfg.raise_signal(mfg_signaller::MUSIC_TRACK_SWITCH);
    } else {
      next_track = track;
      music_state = MUSIC_REQUESTED;
    }
    return true;
  }
  post_note("FADING TRACK", 1.0f);
  fade_time_left = music_fade_seconds;
  fade_volume = audGetSoundParam(music_track, AUD_PARAM_VOLUME);
  music_state = MUSIC_FADING;
  next_track = track;
  return true;
}

void game::stop_music() {
  if (music_track != 0) audStopSound(music_track);
  if (music_state == MUSIC_FADING) {
    fade_volume = 0.0f;
    fade_time_left = 0.0f;
    music_state = MUSIC_PLAYING;
  }
  next_track = packed_name();
}

bool game::is_music_playing() const { return audGetSoundStatus(music_track) != AUD_STATUS_FREE; }

bool game::is_music_playing_now() const { return audGetSoundStatus(music_track) == AUD_STATUS_PLAYING; }

void game::music_step(float dt) {
  switch (music_state) {
    case MUSIC_REQUESTED:
      play_music(next_track);
      break;
    case MUSIC_PLAYING:
      if (audGetSoundStatus(music_track) == AUD_STATUS_FREE) {
        music_state = MUSIC_IDLE;
        music_track = 0;
        mfg.raise_signal(mfg_signaller::MUSIC_FINISHED);
      }
      break;
    case MUSIC_FADING: {
      fade_time_left = std::max(0.0f, fade_time_left - dt);
      if (fade_time_left > 0.0f) {
        audSetSoundParam(music_track, AUD_PARAM_VOLUME, fade_time_left * fade_volume);
        break;
      }
      if (audGetSoundStatus(music_track) != AUD_STATUS_FREE) {
        post_note("STOP TRACK", 5.0f);
        audStopSound(music_track);
      }
      if (audGetSoundStatus(music_track) != AUD_STATUS_FREE) break;
      const audInstanceId id = new_sound_instance(audFindSource(next_track.c_str(), false));
      if (id == 0) break;  // tried again next frame
      audPlaySound(id);
      music_track = id;
      post_note("NEW TRACK", 5.0f);
      music_state = MUSIC_PLAYING;
      next_track = packed_name();
      mfg.raise_signal(mfg_signaller::MUSIC_TRACK_SWITCH);
      break;
    }
    default:
      break;
  }
}

// --- Registration and default bindings --------------------------------------------------------------

void game::register_controls() {
  input_manager* im = input_manager::instance;
  if (im != nullptr) {
    for (const control_range& r : registered_controls) {
      for (int32_t id = r.first; id <= r.last; ++id) {
        game_control c;
        c.id = id;
        c.analog = r.analog ? 1 : 0;
        im->add_control(c);
      }
    }
  }
  call_hook(get_hero_services().register_game_controls);
}

void game::bind_default_controls() {
  input_manager* im = input_manager::instance;
  if (im != nullptr) {
    for (const default_binding& b : default_bindings) im->bind_control(b.control, b.device, b.input);
  }
  call_hook(get_hero_services().bind_menu_controls);
}

}  // namespace zv
