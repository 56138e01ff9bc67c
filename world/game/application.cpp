/*
 * Builds the program's global managers in a fixed order, runs the main loop one frame at a time
 * and takes everything down again. The game is made once the managers exist. Each frame passes
 * from signals and input to the game's step, then to drawing, and ends by giving the game the
 * times its overlay shows. The destructor deletes the game first, because the game's own teardown
 * still unloads a level and calls the file manager.
 */
#include "world/game/application.h"

#include "core/base/context_stack.h"
#include "core/base/memory_budget.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/signal/signal_manager.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "entity/base/entity_names.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "hero/hero_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_managers.h"
#include "hwl/input/input_api.h"
#include "hwl/movie/movie_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/sound/aud_api.h"
#include "items/items_services.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/visual_services.h"
#include "world/collision/pair_contacts.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/hook_calls.h"

namespace zv {

application::application() {
  // Set first, so that hooks called during construction can find the application; the_game is
  // still null for them.
  instance = this;
  const entity_services& es = get_entity_services();
  const gfx_manager_makers& gm = get_gfx_manager_makers();
  const visual_services& vs = get_visual_services();
  const scriptlib_services& sl = get_scriptlib_services();
  const items_services& is = get_items_services();
  // 1-8.
  if (es.make_shadow_texture != nullptr) {
    es.make_shadow_texture();
    gfxAddResetCallback(es.make_shadow_texture, es.release_shadow_texture);
  }
  call_hook(gm.create_display_object);
  // The result of new is dropped here and for the managers below: the destructor finds these
  // objects through their class's instance pointer.
  new script_class_table();
  script_executable::application_signaller = this;
  call_hook(sl.register_script_library);
  call_hook(vs.create_geometry_manager);
  call_hook(get_platform_services().create_saved_game_store);
  call_hook(get_game_part_hooks().create_save_device_table);
  call_hook(vs.alloc_mesh_buffers);
  // 9-14.
  draw_records_ = new draw_record[draw_record_count];
  call_hook(gm.create_texture_list);
  new signal_manager();
  new body_part_table();
  new entity_registry();
  call_hook(is.create_trigger_manager);
  // 15-20.
  call_hook(input_layer().load_controller_type);
  call_hook(input_layer().create);
  audInit();
  audSetSoundRoot((pooled_string(get_root_folder()) + "data\\").c_str());
  call_hook(get_movie_services().create_player);
  call_hook(gm.create_font_manager);
  // 21-23.
  script_class_table::instance->resolve_parents();
  reserve_contact_lists();
  register_entity_signal_names();
  call_hook(vs.register_beam_signal_names);
  call_hook(is.register_signal_names, "trigger");
  call_hook(is.register_signal_names, "item");
  call_hook(is.register_signal_names, "scanner");
  call_hook(es.register_switch_signal_names);
  for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
    call_hook(sl.register_signal_names, name);
  }
  call_hook(get_frontend_services().register_signal_names, "focus_manager");
  // 24-27.
  the_game = new game();
  the_game->set_language_volumes();
  call_hook(get_game_part_hooks().run_startup_screens);
  if (startup_options::instance != nullptr && startup_options::instance->ints[startup_int::MONKEY_MODE] > 0 &&
      input_manager::instance != nullptr) {
    // Installed after the start-up screens have returned, so these overrides do not act on those
    // screens.
    input_manager::instance->set_state_override(monkey_mode_state_override);
    input_manager::instance->set_delta_override(monkey_mode_change_override);
  }
}

// The teardown is the construction backwards, with the core objects the program entry made last.
application::~application() {
  const entity_services& es = get_entity_services();
  const gfx_manager_makers& gm = get_gfx_manager_makers();
  const visual_services& vs = get_visual_services();
  delete the_game;
  the_game = nullptr;
  delete[] draw_records_;
  draw_records_ = nullptr;
  call_hook(get_movie_services().destroy_player);
  call_hook(gm.destroy_font_manager);
  audShutdown();
  call_hook(input_layer().destroy);
  input_manager::instance = nullptr;
  delete memory_budget::instance;
  memory_budget::instance = nullptr;
  call_hook(get_items_services().destroy_trigger_manager);
  delete entity_registry::instance;
  entity_registry::instance = nullptr;
  delete body_part_table::instance;
  body_part_table::instance = nullptr;
  delete signal_manager::instance;
  signal_manager::instance = nullptr;
  call_hook(gm.destroy_texture_list);
  call_hook(gm.destroy_display_object);
  call_hook(vs.free_mesh_buffers);
  call_hook(get_game_part_hooks().destroy_save_device_table);
  call_hook(get_platform_services().destroy_saved_game_store);
  call_hook(vs.destroy_geometry_manager);
  script_executable::application_signaller = nullptr;
  delete script_class_table::instance;
  script_class_table::instance = nullptr;
  delete file_manager::instance;
  file_manager::instance = nullptr;
  delete context_stack::instance;
  context_stack::instance = nullptr;
  if (es.make_shadow_texture != nullptr) {
    call_hook(es.release_shadow_texture);
    // The make function is the key the callback was registered under. Left registered, a later
    // graphics reset would build the texture again after the teardown.
    gfxRemoveResetCallback(es.make_shadow_texture);
  }
  // Cleared last, so that teardown hooks can still find the application.
  if (instance == this) instance = nullptr;
}

// The devices are polled before the recorder runs, and the recorder runs before the game, so the
// step sees this frame's live or replayed input. A missing window, a pending quit or a skipped
// frame returns early and leaves the game's timing fields as the last drawn frame set them.
void application::frame_advance() {
  platform_timer frame;
  frame.start();
  if (!platform_main_window_exists()) return;
  if (signal_manager::instance != nullptr) signal_manager::instance->clear_raised_signals();
  if (input_manager::instance != nullptr) input_manager::instance->poll_devices();
  if (demo_recorder::instance != nullptr) demo_recorder::instance->frame_advance();
  the_game->frame_step();
  // A quit that came while the frame ran is answered before the frame is drawn.
  if (platform_quit_pending()) return;
  if (frame_skip != 0) {
    // A count of 10 hides exactly ten frames: the tenth takes it from 1 to 0 and still returns,
    // and the eleventh is drawn. A negative count hides one frame and becomes 0.
    frame_skip = frame_skip - 1 < 0 ? 0 : frame_skip - 1;
    return;
  }
  gfxListInit();
  the_game->render();
  platform_timer send;
  send.start();
  gfxListSend(true);
  the_game->render_send_time = send.elapsed();
  // Read before pace_frame, so the wait that holds a demo's rate is not counted as frame time.
  the_game->frame_time = frame.elapsed();
  the_game->other_time = 0.0f;
  // Recorded and replayed frames never run faster than 20 a second.
  if (demo_recorder::instance != nullptr && demo_recorder::instance->get_mode() != demo_recorder::mode_off) {
    demo_recorder::instance->pace_frame();
  }
}

// Deleting null does nothing, so this may also be called when no application exists.
void destroy_application() {
  delete application::instance;
  application::instance = nullptr;
}

}  // namespace zv
