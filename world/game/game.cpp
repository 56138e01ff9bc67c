/*
 * Steps, times and draws the running game, and connects it to the layers below. The constructor
 * gathers options, settings and the world, then hands down callbacks that the destructor empties
 * again. In each frame, frame_step stamps the calendar, polls input, measures a bounded time step,
 * runs the state dispatch and then moves music and controls. While a level is running, render
 * draws the world and then the overlay over it. Stepping and drawing share the intro and
 * level-complete flags, and drawing shows the times the application wrote after the last frame it
 * sent.
 */
#include "world/game/game.h"

#include <algorithm>

#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/sound/aud_api.h"
#include "script/script_executable.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/bonus_table.h"
#include "world/game/game_parts.h"
#include "world/game/game_services.h"
#include "world/game_modes.h"
#include "world/hook_calls.h"
#include "world/level_space.h"

namespace zv {

game* game::instance = nullptr;
bool game::first_load = true;

namespace {

constexpr float longest_step = 0.1f;

const startup_options* options() { return startup_options::instance; }
bool flag(int index) { return options() != nullptr && options()->flags[index]; }
// Without start-up options this gives 0, which limit_step takes as no frame lock.
int32_t int_option(int index) { return options() != nullptr ? options()->ints[index] : 0; }

// Where the debug texts go, in 640 by 480 units.
constexpr float text_x = 20.0f;
constexpr float debug_text_y = 20.0f;
constexpr float debug_line_step = 16.0f;
constexpr float fps_text_y = 430.0f;

// A screen 1280 wide puts x 20 at 40, so the debug texts keep their relative place at any
// resolution.
float screen_x(float x640) { return x640 * static_cast<float>(gfxGetScreenWidth()) / 640.0f; }
float screen_y(float y480) { return y480 * static_cast<float>(gfxGetScreenHeight()) / 480.0f; }

}  // namespace

// std::tm counts years from 1900, and months and weekdays from 0: January and Sunday arrive as 0
// and become 1. The remaining fields already have the wanted range.
calendar_stamp calendar_from_local_time(const std::tm& local) {
  calendar_stamp c;
  c.year = static_cast<uint16_t>(local.tm_year + 1900);
  c.month = static_cast<uint16_t>(local.tm_mon + 1);
  c.weekday = static_cast<uint16_t>(local.tm_wday + 1);
  c.day = static_cast<uint16_t>(local.tm_mday);
  c.hour = static_cast<uint16_t>(local.tm_hour);
  c.minute = static_cast<uint16_t>(local.tm_min);
  c.second = static_cast<uint16_t>(local.tm_sec);
  return c;
}

// The instance is set first, so hooks called from here can find the game. The callbacks for the
// lower layers are installed last, when the world and the settings exist, so those layers cannot
// reach a half-built game through them.
game::game() {
  instance = this;
  // 1, 2.
  step_timer.start();
  intro_timer.start();
  pause_clock.start();
  speaker_mode_at_start = audGetSpeakerMode();
  const scriptlib_services& sl = get_scriptlib_services();
  if (sl.make_input_signaller != nullptr) {
    controller_signallers[0] = sl.make_input_signaller(script_input_kind::controller_1);
    controller_signallers[1] = sl.make_input_signaller(script_input_kind::controller_2);
    mouse_signaller = sl.make_input_signaller(script_input_kind::mouse);
    keyboard_signaller = sl.make_input_signaller(script_input_kind::keyboard);
  }
  // 4 (the bonus table, 3, is filled with 8 below).
  if (!(flag(startup_flag::SMOKE_TEST) &&
        ask_hook(get_game_part_hooks().start_smoke_test, false, level_path, level_package))) {
    // Reached when no smoke test is asked for or its start answers false; only then do the scene
    // and package come from the options.
    if (options() != nullptr) {
      level_path = options()->strings[startup_string::SCENE_NAME];
      level_package = options()->strings[startup_string::STASH_NAME];
    }
  }
  // 5-7.
  call_hook(get_entity_services().create_entity_maker);
  make_world();
  call_hook(get_frontend_services().create_settings);
  hero_records[0] = {0, 0, 9999.95f, 3.0f, -1, 64};
  hero_records[1] = {0, 0, 9999.9f, -3.0f, -1, 64};
  // 8.
  call_hook(get_visual_services().set_geometry_defaults);
  if (localizer::instance != nullptr) localizer::instance->load();
  // 3: the table's titles and descriptions are resolved through the language table as the table
  // is filled, so it is filled once that is loaded; before, every text would keep its "$" key.
  call_hook(get_game_part_hooks().fill_bonus_table);
  call_hook(get_game_part_hooks().register_controls);
  // 9, 10.
  calendar = calendar_stamp{};
  push_state(main_state);
  step_timer.restart();
  // Index 18 is bonus_all_levels, so the level-warp flag decides that bonus at each start; a clear
  // flag switches it off.
  call_hook(get_frontend_services().select_costume, 18, flag(startup_flag::LEVEL_WARP));

  // What the layers below ask of the game.
  game_modes modes;
  modes.in_grelk_mode = get_game_part_hooks().in_grelk_mode;
  modes.in_tamm_grelk_mode = get_game_part_hooks().in_tamm_grelk_mode;
  // The lambdas from here on capture nothing and look up the game or the world when they are
  // called, so they meet a null pointer, not a stale one, once that object is gone.
  modes.use_tamm_grelk_as_enemy = [] { return instance != nullptr && use_tamm_grelk_as_enemy(*instance); };
  modes.slow_motion_enabled = slow_motion_enabled;
  modes.enable_quillo_camera = [](bool on, float priority) {
    if (instance != nullptr) instance->enable_quillo_camera(on, false, priority, 0.0f);
  };
  modes.scene_anim_started = [] {
    if (instance != nullptr && !instance->level_complete_screens) instance->intro_animation = false;
  };
  modes.skip_frames = [](int count) { application::frame_skip = count; };
  set_game_modes(modes);
  input_host host;
  host.scene_camera = []() -> signaller* {
    world_dynamics_system* w = world_dynamics_system::instance;
    return w != nullptr ? w->quillo_cam : nullptr;
  };
  host.hero_dead = [] {
    world_dynamics_system* w = world_dynamics_system::instance;
    return w != nullptr && w->heroes[0] != nullptr && !w->heroes[0]->is_alive();
  };
  host.level_loaded = [] { return instance != nullptr && instance->level_running; };
  host.request_level_load = [](const char* scene, const char* package, int32_t mission) {
    if (instance != nullptr) instance->request_level_load(pooled_string(scene), pooled_string(package), mission);
  };
  host.set_demo_playing = [](bool playing) {
    if (instance != nullptr) instance->demo_playing = playing;
  };
  host.vibration_option = [] { return ask_hook(get_frontend_services().vibration_option, false); };
  set_input_host(host);
  script_executable::loading_screen_update = [] {
    if (instance != nullptr) instance->draw_loading_screen();
  };
  // The scene load moves the loading meter between its steps.
  world_dynamics_system::advance_load_meter = [] {
    if (instance != nullptr) instance->advance_load_meter();
  };
}

// The level is unloaded and the world deleted while the settings and the entity maker still exist.
// The callbacks are emptied before the instance goes, so later calls from the lower layers no
// longer lead here.
game::~game() {
  const game_part_hooks& parts = get_game_part_hooks();
  call_hook(parts.release_save_operation);
  call_hook(parts.stop_music);
  call_hook(parts.end_smoke_test);
  call_hook(get_frontend_services().clear_subtitles);
  if (world != nullptr) unload_level();
  delete world;
  world = nullptr;
  call_hook(get_frontend_services().destroy_settings);
  if (file_manager::instance != nullptr) file_manager::instance->reset_level();
  for (script_input_signaller*& s : controller_signallers) {
    delete s;
    s = nullptr;
  }
  delete mouse_signaller;
  mouse_signaller = nullptr;
  delete keyboard_signaller;
  keyboard_signaller = nullptr;
  call_hook(get_frontend_services().destroy_hud_layouts);
  call_hook(get_entity_services().destroy_entity_maker);
  script_executable::loading_screen_update = nullptr;
  world_dynamics_system::advance_load_meter = nullptr;
  set_input_host(input_host{});
  set_game_modes(game_modes{});
  if (instance == this) instance = nullptr;
}

void game::make_world() { world = new world_dynamics_system(); }

// --- Frame ---------------------------------------------------------------------------------------

float game::limit_step(float elapsed, int32_t frame_lock) {
  // A lock of 30 gives 1/30 s however long the frame took; a lock of 5 would give 0.2 s and is cut
  // to 0.1. Without a lock, a stall of 2 s also counts as 0.1, so no single step moves the game
  // far.
  float dt = frame_lock > 0 ? 1.0f / static_cast<float>(frame_lock) : elapsed;
  return std::min(dt, longest_step);
}

void game::frame_step() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  calendar = calendar_from_local_time(local);
  frame_advance();
  call_hook(get_frontend_services().advance_subtitles);
}

void game::frame_advance() {
  // 1.
  if (controller_signallers[0] != nullptr) controller_signallers[0]->poll();
  if (keyboard_signaller != nullptr) keyboard_signaller->poll();
  if (mouse_signaller != nullptr) mouse_signaller->poll();
  // 2, 3.
  const float dt = limit_step(step_timer.elapsed(), int_option(startup_int::FRAME_LOCK));
  // Restarted straight after the reading, so the time the rest of this step takes is part of the
  // next dt.
  step_timer.restart();
  last_dt = dt;
  audFrameAdvance(dt);
  if (input_manager::instance != nullptr) input_manager::instance->frame_advance(dt);
  if (dt != 0.0f) platform_advance_game_clock(dt);
  // 4-7.
  dispatch_step();
  // A demo that started in this step (as a level finished loading) locked the frame rate after the
  // step was measured: the controls and the cameras they advance take the locked step, so that a
  // playback does not hang on the wall clock.
  const float controls_dt = dt != 0.0f ? limit_step(dt, int_option(startup_int::FRAME_LOCK)) : 0.0f;
  // With a dt of 0.05 and a lock of 30 set during the step, controls_dt is 0.033. A dt of 0 stays
  // 0, where limit_step would have made a full locked step of it. Pausing stops the music step but
  // not the controls.
  if (!paused) call_hook(get_game_part_hooks().music_step, controls_dt);
  call_hook(get_game_part_hooks().process_controls, controls_dt);
  if (intro_timer.elapsed() > 5.0f && !level_complete_screens) intro_animation = false;
}

// A frame of 0.020 s with 0.004 s of sending and no other time leaves 0.016 s, a rate of 62.5.
// Below 0.0001 s the answer is 10000, the rate at that bound, so zero or negative work never
// reaches the division.
float game::get_work_rate() const {
  const float work = frame_time - render_send_time - other_time;
  return work < 0.0001f ? 10000.0f : 1.0f / work;
}

void game::clear_screen() {
  gfxSetClearFlags(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER);
  gfxSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 2; ++i) {
    gfxListInit();
    gfxListSend(true);
  }
}

void game::set_language_volumes() {
  (void)get_language();  // every language sets the same volumes
  sound_set_type_volume(AUD_TYPE_MOVIE, 0.75f);
  sound_set_type_volume(AUD_TYPE_MUSIC, 0.65f);
  sound_set_type_volume(AUD_TYPE_VOICE, 1.0f);
  sound_set_type_volume(AUD_TYPE_SFX, 0.65f);
}

void game::advance_layers(float dt) {
  if (!level_running) return;
  if (interface_layer != nullptr) interface_layer->frame_advance(dt);
  if (script_widget_layer != nullptr) script_widget_layer->frame_advance(dt);
}

// Each bound belongs to the better colour: 60 is white, 59.9 is yellow. The bytes are alpha, red,
// green and blue.
uint32_t game::fps_color(float fps) {
  if (fps >= 60.0f) return 0xFFFFFFFF;  // white
  if (fps >= 30.0f) return 0xFFFFFF00;  // yellow
  if (fps >= 15.0f) return 0xFFFF8000;  // orange
  return 0xFFFF0000;                    // red
}

bool game::level_is_front_end() const {
  // Lower-cased on a copy, so the stored path keeps its case and letter case does not matter to
  // the comparison.
  pooled_string path = level_path_copy;
  path.to_lower();
  return path == "m0menu\\menu";
}

// The find result is a position, so 0, a path that begins with "menu", counts as found. Unlike
// level_is_front_end, this accepts any path that contains the word, and it reads level_path, not
// the copy.
bool game::level_path_has_menu() const { return level_path.find("menu") >= 0; }

bool game::draws_world() const {
  // A playing scene animation overrides all four reasons to hide the world. The plain case does
  // not look at the world pointer, which is why render tests it again.
  const bool plain = !level_is_front_end() && draw_world_while_paused && !level_complete_screens && !intro_animation;
  return plain || (world != nullptr && world->is_scene_anim_playing());
}

// Two scenes go into one list. The first clears colour and depth, so the screen is black when the
// world is not drawn. The second clears depth alone, so the 2-D layer keeps the picture beneath it
// and is not cut off by the world's depths.
void game::render() {
  if (!level_running) return;
  const visual_services& vs = get_visual_services();
  // 1-3: the 3-D scene, then the 2-D scene.
  gfxSetClearFlags(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER);
  gfxSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gfxListBeginScene();
  call_hook(vs.set_viewport, 0.5f, 0.5f, 0.05f, 1.0f);
  call_hook(vs.set_xform, 0, matrix4x4());
  if (draws_world() && world != nullptr) {
    world->render(current_camera.get(), 0);
    call_hook(vs.draw_debug_lines);
  }
  gfxListEndScene();
  gfxSetClearFlags(GFX_CLEAR_ZBUFFER);
  gfxListBeginScene();
  gfxSetOrthoMatrix(0.5f, 0.5f, 0.0001f, 1000.0f, 0.0f, 1.0f);
  render_overlay();
  gfxListEndScene();
}

// interface_hidden removes the interface and the subtitles. With the disable flag set and the
// interface not hidden, just its overlay child can appear. Script widgets do not heed
// interface_hidden, and the messages are drawn whatever these flags say.
void game::render_overlay() {
  const visual_services& vs = get_visual_services();
  const frontend_services& fs = get_frontend_services();
  call_hook(fs.interface_render_begin);
  call_hook(vs.set_viewport, 0.5f, 0.5f, 0.0f, 0.0495f);
  call_hook(vs.set_xform, 0, matrix4x4());
  call_hook(vs.set_xform, 1, matrix4x4());
  call_hook(vs.set_xform, 3, matrix4x4().make_scale(vector3d(1.0f, 4.0f / 3.0f, 0.02f)));
  const bool interface_off = flag(startup_flag::INTERFACE_DISABLE);
  if (!interface_hidden) {
    if (!interface_off) {
      if (interface_layer != nullptr && !intro_animation && !level_complete_screens) interface_layer->render();
      call_hook(fs.render_subtitle);
    } else if (interface_layer != nullptr) {
      ui_widget* overlay = interface_layer->overlay_child();
      if (overlay != nullptr && overlay->is_shown()) overlay->render();
    }
  }
  if (!interface_off && !intro_animation && script_widget_layer != nullptr) script_widget_layer->render();
  call_hook(fs.draw_messages);
  if (flag(startup_flag::SHOW_DEBUG_INFO)) render_debug_positions();
  if (flag(startup_flag::SHOW_FPS)) {
    // frame_time is written after rendering, so this is the rate of the last drawn frame: 0.02 s
    // gives 50. A zero time shows 0 and avoids the division.
    const float fps = frame_time != 0.0f ? 1.0f / frame_time : 0.0f;
    gfxSetFontColor(fps_color(fps));
    gfxListAddString(screen_x(text_x), screen_y(fps_text_y), "%2.0ffps (%3.1f)", fps, get_work_rate());
  }
}

void game::render_debug_positions() {
  entity* analyzer = nullptr;
  if (entity_registry::instance != nullptr) {
    analyzer = entity_registry::instance->find_entity(entity_id("SCENE_ANALYZER_CAM"), entity_flavor::IGNORE_FLAVOR, true);
  }
  struct line {
    const char* label;
    entity* e;
  };
  const line lines[] = {
      {"HERO @ ", world != nullptr ? world->heroes[0] : nullptr}, {"CAMERA @ ", current_camera.get()}, {"ANALYZER @ ", analyzer}};
  float y = debug_text_y;
  for (const line& l : lines) {
    if (l.e != nullptr) {
      const vector3d p = l.e->get_abs_position();
      level_region_entry* entry = l.e->get_primary_region();
      const char* region = entry != nullptr ? entry->get_region()->get_name().c_str() : "none";
      // A line is lighter while its entity stands in a region.
      gfxSetFontColor(entry != nullptr ? 0xFFFFFFFF : 0xFFA0A0A0);
      gfxListAddString(screen_x(text_x), screen_y(y), "%s<%.2f,%.2f,%.2f> %s", l.label, p.x, p.y, p.z, region);
    }
    // The row moves on for a missing entity too, so each label keeps its own height: 20, 36 and
    // 52.
    y += debug_line_step;
  }
}

}  // namespace zv
