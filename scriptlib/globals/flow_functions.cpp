// Game flow, level and movie functions: they set the game's flags and requests, which the game acts
// on in its next frame, never in the calling one. Without a game they do nothing and answer 0.
#include "core/base/error_report.h"
#include "frontend/frontend_services.h"
#include "hwl/input/input_api.h"
#include "script/script_binding.h"
#include "scriptlib/globals/global_families.h"
#include "scriptlib/menus/menu_functions.h"
#include "world/game/game.h"

namespace zv {

namespace {

game* the_game() { return game::instance; }

template <class F>
void with_game(F f) {
  if (game* g = the_game()) f(*g);
}

}  // namespace

void register_flow_functions() {
  bind_global("begin_level_complete_screens()", [] {
    with_game([](game& g) { g.level_complete_screens = true; });
    input_manager* im = input_manager::instance;
    if (im != nullptr && im->vibration != nullptr) {
      im->vibration->stop();
      im->vibration->starts_allowed = true;
    }
  });
  bind_global("level_has_intro_scene_anim()", [] { with_game([](game& g) { g.intro_animation = true; }); });
  // The texts are not checked here: a level that does not exist fails in the game's load.
  bind_global("load_level(str,str,num)", [](const pooled_string& scene, const pooled_string& package, int mission) {
    with_game([&](game& g) {
      g.request_level_load(scene, package, mission);
      note_mission_request(mission);
    });
  });
  bind_global("load_demo(str,str)", [](const pooled_string&, const pooled_string&) {
    if (demo_recorder::instance != nullptr) demo_recorder::instance->play_next_demo();
  });
  bind_global("play_movie(str,num)", [](const pooled_string&, float) {
    warning_cstr("play_movie not used anymore, use enqueue_movie instead");
  });
  bind_global("enqueue_movie(str)", [](const pooled_string& name) { with_game([&](game& g) { g.enqueue_movie(name); }); });
  bind_global("exit_game()", [] { with_game([](game& g) { g.quit_requested = true; }); });
  bind_global("ingame_menu(num)", [](float on) { with_game([on](game& g) { g.menu_flag = on == 1.0f; }); });
  bind_global("enable_pause(num)", [](bool on) { with_game([on](game& g) { g.pause_disabled = !on; }); });
  bind_global("enable_interface(num)", [](bool on) { with_game([on](game& g) { g.interface_hidden = !on; }); });
  bind_global("is_paused()", [] { return the_game() != nullptr && the_game()->paused; });
  bind_global("pause_game(num)", [](bool on) {
    with_game([on](game& g) {
      if (on) {
        g.pause();
      } else {
        g.unpause();
      }
    });
  });
  bind_global("get_last_loaded_level()", [] { return the_game() != nullptr ? the_game()->current_mission : 0; });
  bind_global("advance_to_next_level()", [] { return the_game() != nullptr && the_game()->advance_to_next_level; });
  bind_global("set_advance_to_next_level(num)",
              [](bool on) { with_game([on](game& g) { g.advance_to_next_level = on; }); });
  bind_global("get_max_level_unlocked()", [] {
    auto* get = get_frontend_services().get_max_level_unlocked;
    return get != nullptr ? get() : 0;
  });
  bind_global("set_max_level_unlocked(num)", [](int level) {
    if (auto* set = get_frontend_services().set_max_level_unlocked) set(level);
  });
  bind_global("get_demo_status()", [] { return the_game() != nullptr ? static_cast<int>(the_game()->demo_status) : 0; });
  bind_global("set_is_demo_playing(num)", [](bool on) { with_game([on](game& g) { g.demo_playing = on; }); });
  // The game's script value is its own signaller's, the MFG's: null exactly when there is no game.
  bind_global("get_game_object()", []() -> signaller* { return the_game() != nullptr ? &the_game()->mfg : nullptr; });
  bind_global("get_platform()", [] { return 1.0f; });
  bind_global("TARGET_PC()", [] { return 1.0f; });
}

}  // namespace zv
