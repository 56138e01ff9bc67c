/*
 * Connects the game's part table to the running objects behind it. Most entries look up their
 * instance pointer at the moment of the call, so the table can be filled before a game or a
 * save-device table exists, and such an entry then does nothing or answers false. The smoke-test
 * entries share one heap-made walk: start makes it, step advances it during play, and end deletes
 * it.
 */
#include "world/game/game_parts_impl.h"

#include "core/config/smoke_test.h"
#include "core/config/startup_options.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/game/game_services.h"
#include "world/game/save_device_table.h"
#include "world/game/startup_screens.h"

namespace zv {
namespace {

// Replaces a walk left from an earlier start. Without start-up options the walk is given 2
// seconds. On false the two output strings are untouched.
bool start_smoke_test(pooled_string& level_path, pooled_string& package) {
  delete smoke_test::instance;
  const float seconds = startup_options::instance != nullptr ? smoke_test_seconds(*startup_options::instance) : 2.0f;
  smoke_test::instance = new smoke_test(smoke_test_levels, seconds);
  const smoke_test::entry* first = smoke_test::instance->start();
  if (first == nullptr) return false;
  level_path = *first->level_path;
  package = *first->package_path;
  return true;
}

void end_smoke_test() {
  delete smoke_test::instance;
  // The null is what step tests and what the next start deletes, so a dangling pointer here would
  // be freed twice.
  smoke_test::instance = nullptr;
}

void smoke_test_step(float dt) {
  smoke_test* walk = smoke_test::instance;
  game* g = game::instance;
  if (walk == nullptr || g == nullptr) return;
  if (const smoke_test::entry* next = walk->step(dt)) {
    // Mission 0 leaves the game's mission fields as they are; only path and package change.
    g->request_level_load(*next->level_path, *next->package_path, 0);
  } else if (walk->finished) {
    g->quit_requested = true;
  }
}

}  // namespace

// Begins with a copy of the current table and writes the whole back, which keeps entries set
// earlier by others.
void install_game_parts() {
  game_part_hooks t = get_game_part_hooks();
  t.start_smoke_test = start_smoke_test;
  t.end_smoke_test = end_smoke_test;
  t.smoke_test_step = smoke_test_step;
  t.fill_bonus_table = fill_bonus_table;
  t.bonus_kind = bonus_kind;
  t.bonus_target = bonus_target;
  t.run_startup_screens = [] {
    if (game::instance != nullptr) run_startup_screens(*game::instance);
  };
  t.play_movie = [](const pooled_string& name) { return game::instance != nullptr && play_movie(*game::instance, name); };
  t.create_save_device_table = [] {
    if (save_device_table::instance == nullptr) new save_device_table;
  };
  t.destroy_save_device_table = [] { delete save_device_table::instance; };
  t.reset_save_port = [] {
    if (save_device_table::instance != nullptr) save_device_table::instance->reset_port();
  };
  t.release_save_operation = [] {
    if (save_device_table::instance != nullptr) save_device_table::instance->release();
  };
  t.freeze_hero = [](bool on) {
    if (game::instance != nullptr) freeze_hero(*game::instance, on);
  };
  t.in_grelk_mode = [] { return game::instance != nullptr && in_grelk_mode(*game::instance); };
  t.in_tamm_grelk_mode = [] { return game::instance != nullptr && in_tamm_grelk_mode(*game::instance); };
  t.register_controls = [] {
    game::register_controls();
    game::bind_default_controls();
  };
  t.music_step = [](float dt) {
    if (game::instance != nullptr) game::instance->music_step(dt);
  };
  t.stop_music = [] {
    if (game::instance != nullptr) game::instance->stop_music();
  };
  t.process_controls = [](float dt) {
    if (game::instance != nullptr) game::instance->process_controls(dt);
  };
  set_game_part_hooks(t);
}

}  // namespace zv
