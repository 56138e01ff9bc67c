// Level loading and unloading: a level is its path (the scene's folder and name, "M1origin\origin_a")
// and its package ("levels\origin_a"); a request takes effect at the next play step, which unloads
// and resets the stack to "main", whose first step loads.
#include <iterator>

#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "core/text/split_path.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/components/time_interface.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "hero/hero_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/sound/aud_api.h"
#include "items/items_services.h"
#include "script/level_script_hooks.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

const startup_options* options() { return startup_options::instance; }
// Without start-up options the answer is 0, which leaves the demo options off.
int32_t int_option(int index) { return options() != nullptr ? options()->ints[index] : 0; }

// request_level_load compares the mission with this: 23 sets last_mission, 22 clears it.
constexpr int last_mission_number = 23;

// Level path to hero entity, in table order: a level path found inside a table path (both in lower
// case) plays that hero.
struct costume_row {
  // The doubled backslash in the rows is one character in the string, matching the single
  // separator of a level path.
  const char* level_path;
  const char* hero;
};
// Order counts, as the first matching row wins. The test asks whether the wanted path lies inside
// the row's path, so a partial path can match several rows: "origin" alone would stop at origin_z
// and give "dornstudent". A new row must not be placed where it catches a shorter path meant for a
// later one.
constexpr costume_row costume_table[] = {
    {"M0menu\\menu", "fakehero"},
    {"M1origin\\origin_z", "dornstudent"},
    {"M1origin\\origin_a", "zelvywrestle"},
    {"M1origin\\origin_b", "zelvywrestle"},
    {"M1origin\\origin_c", "zelvywrestle"},
    {"M9cityscapes\\cityscapes_a", "zelvan"},
    {"M2subway\\subway_a", "zelvan"},
    {"M2subway\\subway_ax", "zelvan"},
    {"M2subway\\subway_d", "zelvan"},
    {"M3cathedral\\cathedral_a", "zelvan"},
    {"M3cathedral\\cathedral_ax", "zelvan"},
    {"M3cathedral\\cathedral_b", "zelvan"},
    {"M3cathedral\\cathedral_c", "zelvan"},
    {"M4venkar\\venkar_a", "zelvan"},
    {"M4venkar\\venkar_b", "zelvan"},
    {"M4venkar\\venkar_c", "zelvan"},
    {"M5quest\\acme_a", "zelvan"},
    {"M5quest\\acme_c", "zelvan"},
    {"M5quest\\acme_e", "zelvan"},
    {"M9cityscapes\\cityscapes_B", "zelvan"},
    {"M9cityscapes\\cityscapes_BX", "zelvan"},
    {"M9cityscapes\\cityscapes_D", "zelvan"},
    {"M9cityscapes\\cityscapes_E", "zelvan"},
    {"M9cityscapes\\cityscapes_Q", "zelvan"},
    {"M9cityscapes\\cityscapes_R", "zelvan"},
    {"M7bronxzoo\\bronxzoo_b", "zelvan"},
    {"M7bronxzoo\\bronxzoo_c", "zelvan"},
    {"M9cityscapes\\cityscapes_G", "zelvan"},
    {"M9cityscapes\\cityscapes_H", "zelvan"},
    {"M6vextra\\vextra_b", "zelvan"},
    {"M6vextra\\vextra_bx", "zelvan"},
    {"M6vextra\\vextra_e", "zelvan"},
    {"M8bridge\\bridge_a", "zelvan"},
    {"M8bridge\\bridge_c", "zelvan"},
    {"M8bridge\\bridge_z", "zelvan"},
    {"MXtraining\\targetting", "zelvan"},
    {"MXtraining\\basic_swing", "zelvan"},
    {"MXtraining\\intermediate_swing", "zelvan"},
    {"MXtraining\\advanced_swing", "zelvan"},
    {"MXtraining\\basic_zip", "zelvan"},
    {"MXtraining\\intermediate_zip", "zelvan"},
    {"MXtraining\\advanced_zip", "zelvan"},
    {"M9cityscapes\\cityscapes_t", "zelvan"},
    {"M9cityscapes\\cityscapes_u", "zelvan"},
    {"MXtraining\\mxserious_a", "zelvan"},
    {"MXtraining\\bowling", "plrgrelk"},
    {"M0_Arena\\M0_Arena", "zelvan"},
};
// Stops the build when rows are added or removed without changing this number.
static_assert(std::size(costume_table) == 47);

bool same_text_any_case(const pooled_string& a, const char* b) { return lower_case(a) == lower_case(pooled_string(b)); }

// The costume bonuses among the bonus indices.
constexpr int first_costume_bonus = 3;
// Both ends are included, so bonuses 3 to 14 are searched.
constexpr int last_costume_bonus = 14;

// Called between the stages of load_level to move the loading meter on by one call; without a game
// it does nothing.
void meter() {
  if (game::instance != nullptr) game::instance->advance_load_meter();
}

// Accepts null because the callers pass signallers that may not have been made. The signaller
// itself stays alive; its callbacks go first, then its signals.
void clear_signals(signaller* s) {
  if (s == nullptr) return;
  s->clear_all_callbacks();
  s->destroy_signals();
}

}  // namespace

// Both sides are put in lower case, so "M9cityscapes\cityscapes_b" finds the row written with a
// capital B. A path that lies in no row, such as "M2subway\subway_b", falls through to "zelvan".
pooled_string game::costume_for_level(const pooled_string& level_path) {
  const pooled_string wanted = lower_case(level_path);
  for (const costume_row& row : costume_table) {
    if (lower_case(pooled_string(row.level_path)).find(wanted.c_str()) >= 0) return pooled_string(row.hero);
  }
  return pooled_string("zelvan");
}

// A special hero always plays; then HERO_NAME of the start-up options; then the costume bonuses
// switched on, the secret ones over the cheat ones, the last one found winning.
pooled_string game::choose_hero(const pooled_string& path) const {
  const pooled_string table_hero = costume_for_level(path);
  for (const char* special : {"dornstudent", "fakehero", "plrgrelk"}) {
    // Returning here keeps the option and the costume bonuses from replacing a special hero:
    // "MXtraining\bowling" plays "plrgrelk" whatever is switched on.
    if (same_text_any_case(table_hero, special)) return table_hero;
  }
  if (options() != nullptr && !options()->strings[startup_string::HERO_NAME].empty()) {
    return options()->strings[startup_string::HERO_NAME];
  }
  const game_part_hooks& parts = get_game_part_hooks();
  const frontend_services& fs = get_frontend_services();
  pooled_string hero = table_hero;
  // The cheat bonuses (bit 1) are searched first and the secret ones (bit 2) second, each match
  // overwriting the last. With cheat bonuses 4 and 12 and secret bonus 6 on, the hero goes from
  // 4's to 12's and ends as 6's.
  for (int kind_bit : {1, 2}) {
    for (int i = first_costume_bonus; i <= last_costume_bonus; ++i) {
      const bool on = ask_hook<uint8_t>(fs.get_bonus, 0, i) != 0;
      // A bonus whose kind has neither bit is passed over, and so is one with no bonus_kind hook,
      // leaving the table's hero.
      if (on && (ask_hook(parts.bonus_kind, 0, i) & kind_bit) != 0) {
        hero = pooled_string(ask_hook<const char*>(parts.bonus_target, "", i));
      }
    }
  }
  return hero;
}

// Records what to load next and raises a flag; nothing is unloaded here. The play step sees the
// flag, unloads, and resets the stack so that the load step runs. During a load the request is
// only stored, and finish_level_load makes it again.
void game::request_level_load(const pooled_string& path, const pooled_string& package, int mission) {
  if (level_loading_) {
    // Made now, it would clear the load's finished mark and the next step would load on top of
    // the loaded level; the last request wins, as it would between two play steps.
    held_request_ = {true, path, package, mission};
    return;
  }
  call_hook(get_game_part_hooks().reset_save_port);
  load_finished = false;
  // An empty path or package keeps the current value, so a caller can change one without the
  // other.
  if (!path.empty()) level_path = path;
  if (!package.empty()) level_package = package;
  // Mission 0, or any request during the tutorial, changes the level but leaves the mission fields
  // alone.
  if (mission > 0 && !tutorial) {
    current_mission = mission;
    mission_started = true;
    advance_to_next_level = false;
    last_mission = mission == last_mission_number;
  }
  level_change_requested = true;
}

// Takes the level down from its users to its resources: sounds, triggers and callbacks first, then
// the world and the interface layers, then the shared banks, and last the meshes and textures
// themselves. Objects must go before what they refer to, so keep this order when adding a step. It
// ends with a new world, ready for the next load.
void game::unload_level() {
  level_loading_ = false;
  all_controllers = false;
  // A request held by a load that is now being dropped must not come back after the next one.
  held_request_ = {};
  const game_part_hooks& parts = get_game_part_hooks();
  const frontend_services& fs = get_frontend_services();
  const visual_services& vs = get_visual_services();
  // 1-4.
  clear_screen();
  application::frame_skip = application::frames_hidden_after_load;
  call_hook(parts.release_save_operation);
  // Taken from the copy because a level request has already put the next level's path in
  // level_path.
  previous_level = level_path_copy;
  loading.tips_enabled = false;
  audStopAllSounds();
  audFrameAdvance(0.1f);
  slowmo_effect::stop();
  if (input_manager::instance != nullptr) input_manager::instance->disable_vibration();
  // 5-8.
  level_running = false;
  // Must come before the world is deleted, as it walks the world's heroes to clear their bit and
  // restore their AI.
  call_hook(parts.freeze_hero, false);
  call_hook(get_items_services().delete_all_triggers);
  // The signallers outlive the level, so their callbacks are dropped while the level's objects
  // still exist. The casts bring the different pointer types into one list.
  for (signaller* s : {static_cast<signaller*>(controller_signallers[0]), static_cast<signaller*>(controller_signallers[1]),
                       static_cast<signaller*>(mouse_signaller), static_cast<signaller*>(keyboard_signaller),
                       static_cast<signaller*>(&mfg), static_cast<signaller*>(application::instance)}) {
    clear_signals(s);
  }
  if (signal_manager::instance != nullptr) {
    signal_manager::instance->reset();
    signal_manager::instance->destroy_compound_signals();
  }
  call_hook(fs.destroy_message_list);
  // 9, 10.
  delete world;
  // Set to null straight away, so code called by the rest of the teardown that tests for a world
  // finds none.
  world = nullptr;
  delete interface_layer;
  interface_layer = nullptr;
  delete script_widget_layer;
  script_widget_layer = nullptr;
  call_hook(fs.clear_subtitles);
  // A load that never finished leaves its loading screen, whose texts hold fonts whose textures
  // go below.
  destroy_loading_screen();
  loading.built = false;
  call_hook(fs.destroy_hud_layouts);
  call_hook(get_entity_services().release_cached_entities);
  free_entity_query_list();
  station_target = nullptr;
  // The camera and microphone belonged to the deleted world, so the handles are emptied.
  current_camera = previous_camera = current_microphone = entity_handle();
  if (body_part_table::instance != nullptr) body_part_table::instance->clear();
  // 11: the shared banks.
  call_hook(vs.clear_mesh_bank);
  if (script_class_table::instance != nullptr) script_class_table::instance->release_all_values();
  collision_bank::clear();
  // Deleted while the banks of visual reps and textures still stand, and set to null so that a
  // second unload does not delete it again. Each load makes a new one.
  if (alpha_material != nullptr) call_hook(vs.delete_material, alpha_material);
  alpha_material = nullptr;
  call_hook(vs.clear_visual_rep_bank);
  call_hook(vs.clear_mesh_bank);
  call_hook(vs.clear_texture_bank);
  // 12-15.
  call_hook(parts.stop_music);
  next_track = packed_name();
  level_running = false;
  if (input_manager::instance != nullptr) input_manager::instance->scene_requests_enabled = 0;
  // The graphics layer's own meshes and textures are released once the banks above have been
  // cleared.
  gfxReleaseAllMeshes();
  gfxReleaseAllTextures();
  if (file_manager::instance != nullptr) file_manager::instance->reset_level();
  // load_level uses world without testing for null, so an empty world has to be waiting.
  make_world();
}

// Expects level_path_copy to be set, which step_load does just before, and a world without a
// scene. It sets load_finished, but level_running stays false until finish_level_load, so hero
// queries made during the load still go by the settings.
void game::load_level() {
  const frontend_services& fs = get_frontend_services();
  // From here until finish_level_load, new level requests are held instead of carried out.
  level_loading_ = true;
  all_controllers = true;
  held_request_ = {};
  // 1-3.
  hero_special = false;
  draw_world_while_paused = true;
  level_complete_screens = false;
  clear_screen();
  application::frame_skip = application::frames_hidden_after_load;
  blur = blur_settings{};
  pause_disabled = false;
  interface_hidden = false;
  // Set directly rather than through freeze_hero, since this world has no heroes yet to release.
  hero_frozen = false;
  paused = false;
  call_hook(get_platform_services().init_debug_console);
  in_front_end = level_path_copy.find("menu") >= 0;
  // The body part names come back for every level: the table's constructor fills it.
  if (body_part_table::instance != nullptr && body_part_table::instance->size() == 0) {
    delete body_part_table::instance;
    new body_part_table();
  }
  call_hook(get_items_services().reset_triggers);
  // 4, 5.
  loading.tips_enabled = true;
  build_loading_screen();
  // Restarted after the loading screen is built, so the times printed below leave that work out.
  loading.load_timer.restart();
  meter();
  meter();
  meter();
  const pooled_string hero = choose_hero(level_path_copy);
  // Judged by the table's hero for the level, not by the hero chosen: a HERO_NAME option on an
  // ordinary level does not make its hero special.
  for (const char* special : {"dornstudent", "fakehero", "plrgrelk"}) {
    if (same_text_any_case(costume_for_level(level_path_copy), special)) hero_special = true;
  }
  // The name goes to the front end first, because the scene load below reads it back from there.
  call_hook(fs.set_hero_name, hero.c_str());
  // 6, 7.
  gfxPrintf("Pre-level-stash load time: %f seconds\n", loading.load_timer.elapsed());
  // The package is selected before the sound definitions, layouts and scene are loaded.
  if (file_manager::instance != nullptr) file_manager::instance->set_level_package(level_path_copy, level_package);
  gfxPrintf("Post-level-stash load time: %f seconds\n", loading.load_timer.elapsed());
  sound_load_global_definitions(level_package.c_str(), 0);
  // first_load stays true until finish_level_load, so the language volumes are set for the first
  // level and not for later ones.
  if (first_load) set_language_volumes();
  // 8-10.
  meter();
  gfxSetMeshPath("");
  gfxSetTexturePath("\\");
  ++world_dynamics_system::load_count;
  world_dynamics_system::world_frame_count = 0;
  call_hook(fs.create_message_list);
  meter();
  alpha_material = ask_hook<material*>(get_visual_services().new_material, nullptr, "tga\\alpha", 2);
  meter();
  call_hook(fs.create_hud_layouts);
  path_parts level_parts;
  // For "M1origin\origin_a" the name part is "origin_a", which names the level's own layout; the
  // shared layout is loaded before it.
  split_path(level_parts, level_path_copy);
  call_hook(fs.load_hud_layout, "global_widgets", 0);
  call_hook(fs.load_hud_layout, level_parts.name.c_str(), 1);
  call_hook(fs.setup_subtitles);
  interface_layer = ask_hook<ui_widget*>(fs.make_layer, nullptr, ui_layer_kind::hud, "interface");
  script_widget_layer = ask_hook<ui_widget*>(fs.make_layer, nullptr, ui_layer_kind::script_widgets, "script widg holder");
  // Without the make_layer hook both layers are null, hence the tests.
  if (interface_layer != nullptr) interface_layer->show();
  if (script_widget_layer != nullptr) script_widget_layer->show();
  meter();
  // 11-13.
  if (world->options != nullptr) world->options->reset();
  gfxPrintf("Pre-load-scene load time: %f seconds\n", loading.load_timer.elapsed());
  // A level loaded for a demo makes its entities from the demo's seed too (the recorder seeds again
  // once the load is over): their random draws must not follow the time the program started.
  if (int_option(startup_int::RECORD_DEMO) > 0 || int_option(startup_int::PLAYBACK_DEMO) > 0) zv_srand(1);
  // The hero name is the one stored above, so the front end and the scene agree on who is played.
  world->load_scene(level_path_copy, pooled_string(ask_hook<const char*>(fs.get_hero_name, "")));
  gfxPrintf("Post-load-scene load time: %f seconds\n", loading.load_timer.elapsed());
  meter();
  // 14: the level's cameras.
  entity* camera = world->hero_cameras[0];
  // Both handles start on the same camera, so the new level has no camera from the old one as its
  // previous. The camera may be null, and the steps that need it test for that.
  current_camera = previous_camera = camera;
  if (camera != nullptr) {
    call_hook(get_visual_services().clear_camera_auto_flag, camera);
    current_microphone = ask_hook<entity*>(get_visual_services().camera_microphone, nullptr, camera);
  }
  meter();
  if (camera != nullptr && camera->flavor == entity_flavor::ZELVAN_CAMERA) {
    call_hook(get_hero_services().set_camera_mode_normal, camera, 0.0f, 0);
  }
  meter();
  // 15-20.
  load_finished = true;
  meter();
  // The common script runs before the level's own, and a level without one of them skips it.
  // Functions are linked before the instance is made, so its threads start with their calls
  // resolved.
  for (const char* name : {"_common_preload", "_local_preload"}) {
    script_object* preload = world->scripts.find_script_object(name);
    if (preload == nullptr) continue;
    preload->link_functions(&world->scripts);
    preload->create_auto_instance();
    // Runs the script to its end inside the load, with no world frames in between. A preload
    // script must therefore finish by itself; one that waits for something only play can bring
    // would hold the load here.
    while (preload->has_threads()) {
      preload->run_instances(false);
      meter();
    }
  }
  meter();
  // Passes a time step of 0, so the scripts run without any game time going by.
  world->scripts.run(0.0f, true);
  meter();
  world->run_preload_scripts();
  meter();
  world->recompute_all_sectors();
  meter();
  // Comes after the last meter call, since the meter belongs to this screen.
  destroy_loading_screen();
  // The load began with pausing allowed; it ends with pausing disabled, and finish_level_load
  // leaves it so.
  pause_disabled = true;
}

// Turns a loaded level into a running one. step_load calls it in the same step as load_level and
// then moves on to play.
void game::finish_level_load() {
  gfxPrintf("load_this_level 1 load time: %f seconds\n", loading.load_timer.elapsed());
  // 2, 3: a demo recorded or played for this level.
  if ((int_option(startup_int::RECORD_DEMO) > 0 || int_option(startup_int::PLAYBACK_DEMO) > 0) &&
      demo_recorder::instance != nullptr && demo_recorder::instance->start_for_level(level_path_copy)) {
    const level_script_hooks& scripts = get_level_script_hooks();
    // -1 stands for a function that was not found, so a level without this one shows no text.
    const int f = ask_hook(scripts.find_function, -1, "show_demo_text()");
    if (f >= 0) call_hook(scripts.run_now, f);
  }
  // 4-7.
  call_hook(get_entity_services().enable_all_sounds, true);
  // Clears the request that led to this load; left set, the first play step would unload the level
  // again. A request held during the load is made again further down, after this line, so it is
  // not lost.
  level_change_requested = false;
  level_running = true;
  const game_part_hooks& parts = get_game_part_hooks();
  // level_running is already true here, so the grelk queries look at the hero entity in the world
  // rather than at the settings. In either mode the intro animation is dropped and the heroes are
  // not frozen for it.
  if (ask_hook(parts.in_grelk_mode, false) || ask_hook(parts.in_tamm_grelk_mode, false)) intro_animation = false;
  if (intro_animation) call_hook(parts.freeze_hero, true);
  first_load = false;
  intro_timer.restart();
  gfxPrintf("Level load time: %f seconds\n", loading.load_timer.elapsed());
  // The load is over: a request it held now changes the level at the next play step.
  level_loading_ = false;
  all_controllers = false;
  if (held_request_.held) {
    // Copied before the held request is cleared, because request_level_load takes its strings by
    // reference and would otherwise read emptied ones. level_loading_ is already false, so the
    // call goes through instead of being held again.
    const held_request r = held_request_;
    held_request_ = {};
    request_level_load(r.level_path, r.package, r.mission);
  }
}

}  // namespace zv
