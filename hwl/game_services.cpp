/*
 * Fills the tables of functions through which the game loop and the program entry reach the
 * platform, renderer managers, movie player and application. The lambdas capture nothing and find
 * their objects through process-wide pointers when called, so the tables can be set long before
 * those objects exist. Each create entry stores a new object in its pointer, and the matching
 * destroy entry deletes it and puts null back. The movie table and the two game_movie functions
 * share one player pointer, and tolerate its being null.
 */
#include "hwl/game_services.h"

#include "ai/component/install_ai_core.h"
#include "bosses/helicopter/install_helicopter_goals.h"
#include "bosses/moltar/install_moltar_goals.h"
#include "bosses/skornel/install_skornel_goals.h"
#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thug/install_thug_goals.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "enemies/robots/install_robot_goals.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "entity/base/frame_services.h"
#include "entity/anim/anim_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/layer/frontend_layer.h"
#include "hero/camera/install_hero_camera.h"
#include "hero/controls/install_hero_controls.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/script/hero_script_functions.h"
#include "items/item/install_items.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/graphics/gfx_managers.h"
#include "hwl/graphics/texture_list.h"
#include "hwl/input/demo_recorder_impl.h"
#include "hwl/level_services.h"
#include "hwl/movie/movie_api.h"
#include "hwl/movie/movie_player.h"
#include "hwl/platform/main_window.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/render_platform.h"
#include "hwl/platform/saved_game_store.h"
#include "hwl/platform/sys_timer.h"
#include "items/effects/install_effects.h"
#include "scriptlib/install_script_library.h"
#include "visual/anim/anim_services.h"
#include "visual/layer/visual_layer.h"
#include "world/collision/world_queries.h"
#include "world/controllers/user_camera_controller.h"
#include "world/dynamics/install_world_hooks.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/game/game_parts_impl.h"

namespace zv {

namespace {

// Owned here: set by the movie table's create_player and deleted by destroy_player. It is null
// outside that span, which is why the other users test it first.
movie_player* the_movie_player = nullptr;

// The window system's display count: the program entry hides the cursor first.
int cursor_display_count = -1;

// Shows and hides nest, because the cursor is visible only while the count is zero or more. From
// -1, one show gives 0 and a visible cursor; a second gives 1, and a single hide then returns to 0
// and leaves it visible.
int show_cursor_counted(bool show) {
  cursor_display_count += show ? 1 : -1;
  show_cursor(cursor_display_count >= 0);
  return cursor_display_count;
}

}  // namespace

// The installers run first, then the platform, renderer and movie tables are built as locals,
// filled completely and handed over.
void install_game_services() {
  install_entity_kinds();
  install_items();
  install_entity_frame_services();
  install_physics_services();
  install_anim_file_hooks();
  install_sound_file_hooks();
  install_damage_hooks();
  install_anim_services();
  install_visual_layer();
  install_level_services();
  install_world_hooks();
  install_ai_core();
  // Stands before install_hero_controls, which puts its control processing into the locomotion's
  // hooks.
  install_hero_locomotion();
  install_zelvan_ai_goal();
  install_soldier_goals();
  install_grelk_goals();
  install_robot_goals();
  install_helicopter_goals();
  install_thug_goals();
  install_thrummer_goals();
  install_venkar_goals();
  install_moltar_goals();
  install_skornel_goals();
  // The chase camera goes in front of the visuals' camera maker; the controls' registration and
  // bindings and the control processing go into the hero services and the locomotion's hooks.
  install_hero_camera();
  install_hero_controls();
  install_effects();
  install_script_library();
  install_hero_script_functions();
  install_frontend_layer();
  platform_services p;
  p.ms_clock = ms_clock_now;
  p.process_window_messages = process_window_messages;
  // Both tests are needed: the holder can exist while its window is null, and that counts as no
  // window.
  p.main_window_exists = [] { return window_holder::instance != nullptr && window_holder::instance->window != nullptr; };
  p.quit_pending = quit_pending;
  p.show_cursor = show_cursor_counted;
  p.advance_game_clock = game_clock_advance;
  p.game_clock = [] { return game_clock_ticks; };
  p.init_debug_console = low_level_console_init;
  // Adds its own entries to the same table, so it has to run before the table is handed over on
  // the next line.
  add_saved_game_services(p);
  set_platform_services(p);

  gfx_manager_makers g;
  g.create_display_object = [] {
    render_platform::instance = new render_platform();
    gfx_set_default_projection();
  };
  g.destroy_display_object = [] {
    delete render_platform::instance;
    render_platform::instance = nullptr;
  };
  g.create_texture_list = [] { texture_list::instance = new texture_list(); };
  // Null after the delete marks the list as gone, and a repeated destroy then deletes null, which
  // does nothing.
  g.destroy_texture_list = [] {
    delete texture_list::instance;
    texture_list::instance = nullptr;
  };
  g.create_font_manager = [] { font_manager::instance = new font_manager(); };
  g.destroy_font_manager = [] {
    delete font_manager::instance;
    font_manager::instance = nullptr;
  };
  // The program's hooks are fetched anew at each call and not stored at installation.
  g.restore_file_hooks = [] { gfxSetFileHooks(gfx_program_file_hooks()); };
  set_gfx_manager_makers(g);

  movie_services m;
  m.create_player = [] {
    the_movie_player = new movie_player();
    // The folder is read from the entry when the player is made, so it must be set by then, not by
    // the time of installation.
    the_movie_player->set_fallback_folder(entry().movie_fallback_folder);
  };
  // Once the pointer is null, later open, update and close calls do nothing and playing answers
  // false.
  m.destroy_player = [] {
    delete the_movie_player;
    the_movie_player = nullptr;
  };
  m.open = [](const char* name, bool video, bool sound) {
    if (the_movie_player != nullptr) the_movie_player->open(name, video, sound);
  };
  m.playing = [] { return the_movie_player != nullptr && the_movie_player->state() == movie_player::playing; };
  m.update = [] {
    if (the_movie_player != nullptr) the_movie_player->update();
  };
  // The same function serves the window procedure, so both routes close the one player.
  m.close = game_movie_close;
  set_movie_services(m);

  // Collision meshes load through the collision library.
  install_world_collision();
  install_user_camera_controller();

  install_game_parts();
}

application_hooks game_application_hooks() {
  application_hooks a;
  // The demo recorder lives as long as the application that records and replays through it.
  a.create = [] {
    // The recorder is made before the application and deleted after it, so it is there during the
    // application's constructor and destructor.
    demo_recorder::instance = new demo_recorder_impl(ms_clock_now);
    // The pointer is not kept here; the exists and frame entries go through application::instance.
    new application();
  };
  a.destroy = [] {
    destroy_application();
    delete demo_recorder::instance;
    demo_recorder::instance = nullptr;
  };
  a.exists = [] { return application::instance != nullptr; };
  // There is no null test here, so the caller must have an application before asking for a frame.
  // The entries that concern the game do test, and without a game they answer false or do nothing.
  a.frame = [] { application::instance->frame_advance(); };
  a.game_exists = [] { return game::instance != nullptr; };
  a.quit_requested = [] { return game::instance != nullptr && game::instance->quit_requested; };
  a.set_quit = [] {
    if (game::instance != nullptr) game::instance->quit_requested = true;
  };
  // Without a game the time is dropped, not kept for a game made later.
  a.set_last_frame_time = [](float seconds) {
    if (game::instance != nullptr) game::instance->frame_time = seconds;
  };
  a.in_front_end = [] { return game::instance != nullptr && game::instance->in_front_end; };
  return a;
}

// Asks the player whether it is open, a separate question from the table's playing entry, which
// compares its state. No player counts as not open.
bool game_movie_is_open() { return the_movie_player != nullptr && the_movie_player->is_open(); }

void game_movie_close() {
  if (the_movie_player != nullptr) the_movie_player->close();
}

}  // namespace zv
