// The game's state stack and the handlers of its step codes.
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "hwl/sound/aud_api.h"
#include "items/items_services.h"
#include "script/script_object.h"
#include "scriptlib/scriptlib_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

// Without start-up options each option reads as 0, which the callers here treat as switched off.
int32_t int_option(int index) {
  return startup_options::instance != nullptr ? startup_options::instance->ints[index] : 0;
}

}  // namespace

// The stack gets a copy whose cursor is set to 0, so a pushed state begins at its first step.
void game::push_state(const game_state& state) {
  state_stack_.push_back(state);
  state_stack_.back().cursor = 0;
}

void game::pop_state() {
  if (!state_stack_.empty()) state_stack_.pop_back();
}

// An empty stack or a cursor outside the program gives 0, which dispatch_step ignores.
int32_t game::get_state_step() const { return state_stack_.empty() ? 0 : state_stack_.back().current_step(); }

void game::next_step() {
  if (!state_stack_.empty()) ++state_stack_.back().cursor;
}

// The movie state goes on top of main, so queued movies play before main's first step loads the
// level.
void game::reset_to_main() {
  state_stack_.clear();
  push_state(main_state);
  if (!movie_queue_.empty()) push_state(play_movie_state);
}

void game::enqueue_movie(const pooled_string& name) { movie_queue_.push_back(name); }

// Runs one handler per call. A handler that moves the cursor or changes the stack affects the next
// call, not this one.
void game::dispatch_step() {
  switch (get_state_step()) {
    case STEP_LOAD_LEVEL: step_load(); break;
    case STEP_PLAY_MOVIES: step_play_movies(); break;
    case STEP_PLAY: step_play(); break;
    case STEP_PAUSE: step_pause(); break;
    case STEP_NEXT: next_step(); break;
    case STEP_POP: pop_state(); break;
    default: break;
  }
}

// load_level sets load_finished, so loading and finishing happen in the same call. Until then the
// cursor stays here.
void game::step_load() {
  clear_screen();
  const bool menu = level_path_has_menu();
  if (!menu) {
    platform_hide_cursor();
    gfxSetIgnoreTextureLimits(false);
  } else {
    gfxSetIgnoreTextureLimits(true);
  }
  // The load works from this copy, so a request that changes level_path cannot change the name of
  // the level in play.
  level_path_copy = level_path;
  if (!level_running && !load_finished) load_level();
  if (load_finished) {
    finish_level_load();
    load_finished = false;
    clear_screen();
    application::frame_skip = application::frames_hidden_after_load;
    next_step();
    call_hook(get_scriptlib_services().clear_keyboard_input);
    if (menu) platform_show_cursor();
  }
}

void game::step_play_movies() {
  gfxSetIgnoreTextureLimits(true);
  gfxSwitchResolution(640, 480, 0);
  platform_hide_cursor();
  for (const pooled_string& name : movie_queue_) call_hook(get_game_part_hooks().play_movie, name);
  while (!movie_queue_.empty()) movie_queue_.pop_back();
  gfxSetIgnoreTextureLimits(false);
  gfxSwitchResolution(0, 0, 0);
  next_step();
}

// Requests are taken before the world advances. Quitting is tested first and so wins over a level
// change made in the same frame.
void game::step_play() {
  if (int_option(startup_int::FORCE_WIN) != 0) return;
  if (quit_requested) {
    unload_level();
    reset_to_main();
    return;
  }
  if (level_change_requested) {
    level_change_requested = false;
    unload_level();
    reset_to_main();
    return;
  }
  const float dt = last_dt;
  if (world != nullptr) {
    // While frozen, entities record their last position and just the two camera rigs move.
    // step_once lets one full world frame through and is then cleared.
    if (world_frozen && !step_once) {
      for (entity* e : world->entities) {
        if (e != nullptr) call_hook(get_entity_services().record_last_position, e);
      }
      world->update_user_camera_rig(dt);
      world->update_scene_analyzer_rig(dt);
    } else {
      world->frame_advance(dt);
      step_once = false;
    }
  }
  advance_layers(dt);
  call_hook(get_frontend_services().update_messages);
  if (entity* mic = current_microphone.get()) call_hook(get_items_services().update_listener, mic);
  if (hero_listener && world != nullptr && !world->scripted_camera && int_option(startup_int::CAMERA_STATE) == 0 &&
      world->heroes[0] != nullptr) {
    audSetListenerPosition(world->heroes[0]->get_abs_position());
  }
  // Runs last, so a level or quit request made here is taken by the next play step.
  call_hook(get_game_part_hooks().smoke_test_step, dt);
}

// Once the pause menu instance is gone, the cursor moves to pop; the next dispatch removes this
// state and the play step beneath resumes where it was.
void game::step_pause() {
  if (input_manager::instance != nullptr && input_manager::instance->vibration != nullptr) {
    input_manager::instance->vibration->stop();
  }
  if (world == nullptr || world->pause_menu_instance == nullptr) {
    next_step();
    return;
  }
  advance_layers(last_dt);
  // The world frame, which runs every other script, is stopped.
  world->pause_menu_instance->run_all(false);
}

}  // namespace zv
