// The program's service tables, as the running program has them: the child starts the whole
// program (this test's binary started again in child mode, headless, in a copy of the sample game),
// lets the game's start level run a few frames and notes, for every table through which one layer
// reaches another, each entry that nothing installed. A null entry would make the game run the
// entry's do-nothing default for good; the test names each one.
//
// Not tables of this kind, and so not here: the renderer's and the sound layer's file hooks (a null
// slot there selects the layer's own default), the reports' hooks (a test's), the world's stand-ins
// (world/dynamics/world_parts.h: tests only), and the label rows of the goal and locomotion
// factories and the action pools (a row without a maker makes a stand-in goal or a base
// locomotion rather than doing nothing).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

#include "ai/ai_interface.h"
#include "ai/ai_services.h"
#include "core/signal/script_hooks.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/conglomerate_members.h"
#include "entity/damage/area_damage_search.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/script_widget_makers.h"
#include "frontend/style/style_bonus.h"
#include "frontend/widgets/widget.h"
#include "hero/camera/chase_camera.h"
#include "hero/hero_services.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gfx_managers.h"
#include "hwl/input/input_api.h"
#include "hwl/movie/movie_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/tests/program_child.h"
#include "items/effect_info.h"
#include "items/item_queries.h"
#include "items/item_target_filter.h"
#include "items/items_services.h"
#include "items/weapon_queries.h"
#include "script/level_script_hooks.h"
#include "script/thread_localization.h"
#include "scriptlib/scriptlib_services.h"
#include "scriptlib/widgets/hero_combo_lookup.h"
#include "visual/anim_player.h"
#include "visual/light_queries.h"
#include "visual/material.h"
#include "visual/mesh_text_reader.h"
#include "visual/visual_rep.h"
#include "visual/visual_services.h"
#include "world/contact_constraint.h"
#include "world/controllers/camera_rig_hooks.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/game_modes.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

// --- Reading a table ---------------------------------------------------------------------------------

using any_entry_pointer = void (*)();

// Stands for any entry in a brace list, so that a table's entries can be counted.
struct any_entry {
  template <class T>
  operator T() const;  // only named in unevaluated code
};

template <class Table, class... Entries>
constexpr size_t entry_count() {
  if constexpr (requires { Table{Entries{}..., any_entry{}}; }) {
    return entry_count<Table, Entries..., any_entry>();
  } else {
    return sizeof...(Entries);
  }
}

// The places (1 for the first entry) of the table's null entries. A table holds nothing but its
// entries, each a function pointer: anything else in it would be misread, and fails the build here.
template <class Table>
std::string null_entries(const Table& table) {
  static_assert(std::is_aggregate_v<Table> && std::is_standard_layout_v<Table>);
  constexpr size_t n = entry_count<Table>();
  static_assert(n * sizeof(any_entry_pointer) == sizeof(Table), "a table holds function pointers only");
  uintptr_t words[n];
  std::memcpy(words, &table, sizeof table);
  std::string places;
  for (size_t i = 0; i < n; ++i) {
    if (words[i] == 0) places += " " + std::to_string(i + 1);
  }
  return places;
}

template <class Entry>
std::string null_entry(Entry entry) {
  return entry == nullptr ? " 1" : "";
}

// --- The child: the program's start level, then the tables ---------------------------------------

testing_support::facts_child run;
int level_frames = 0;

void note(const char* table, const std::string& places) { std::fprintf(run.facts, "%s:%s\n", table, places.c_str()); }

void write_tables() {
  note("platform_services", null_entries(get_platform_services()));
  note("gfx_manager_makers", null_entries(get_gfx_manager_makers()));
  note("movie_services", null_entries(get_movie_services()));
  note("input_host", null_entries(input_host_hooks()));
  note("input_layer_table", null_entries(input_layer()));
  note("script_hooks", null_entries(get_script_hooks()));
  note("level_script_hooks", null_entries(get_level_script_hooks()));
  note("thread_localization", null_entries(installed_thread_localization()));
  note("entity_services", null_entries(get_entity_services()));
  note("entity_file_hooks", null_entries(get_entity_file_hooks()));
  note("conglomerate_members", null_entries(installed_conglomerate_members()));
  note("area_damage_hooks", null_entries(installed_area_damage_hooks()));
  note("entity::release_to_maker", null_entry(entity::release_to_maker));
  note("entity::leave_maker_cache", null_entry(entity::leave_maker_cache));
  note("world_hooks", null_entries(get_world_hooks()));
  note("entity_kind_makers", null_entries(get_entity_kind_makers()));
  note("contact_constraint_hooks", null_entries(installed_contact_constraint_hooks()));
  note("camera_rig_hooks", null_entries(camera_rig_hooks_table()));
  note("game_part_hooks", null_entries(get_game_part_hooks()));
  note("game_modes", null_entries(game_modes_table()));
  note("world_dynamics_system::advance_load_meter", null_entry(world_dynamics_system::advance_load_meter));
  note("visual_services", null_entries(get_visual_services()));
  note("visual_hooks", null_entries(get_visual_hooks()));
  note("anim_player_hooks", null_entries(get_anim_player_hooks()));
  note("light_queries", null_entries(installed_light_queries()));
  note("material_hooks", null_entries(get_material_hooks()));
  note("mesh_text_reader", null_entries(installed_mesh_text_reader()));
  note("ai_services", null_entries(get_ai_services()));
  note("ai_hooks", null_entries(get_ai_hooks()));
  note("hero_services", null_entries(get_hero_services()));
  note("zelvan_control_hooks", null_entries(control_hooks()));
  note("landing_jolt", null_entry(landing_jolt()));
  note("crawl_corner", null_entry(crawl_corner()));
  note("chase_camera::hero_of", null_entry(chase_camera::hero_of));
  note("items_services", null_entries(get_items_services()));
  note("item_queries", null_entries(get_item_queries()));
  note("weapon_queries", null_entries(get_weapon_queries()));
  note("effect_hooks", null_entries(get_effect_hooks()));
  note("item_target_hooks", null_entries(installed_item_target_hooks()));
  note("scriptlib_services", null_entries(get_scriptlib_services()));
  note("hero_combo_lookup", null_entries(hero_combo_lookup_table()));
  note("frontend_services", null_entries(get_frontend_services()));
  note("hud_hooks", null_entries(get_hud_hooks()));
  note("script_widget_makers", null_entries(get_script_widget_makers()));
  note("style_bonus_hooks", null_entries(get_style_bonus_hooks()));
  note("widget_game_hooks", null_entries(get_widget_game_hooks()));
}

void frame() {
  run.app.frame();
  game* g = game::instance;
  if (g == nullptr || !g->level_running) return;
  if (++level_frames == 5) {
    write_tables();
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* out) {
  return testing_support::run_facts_child(run, work, out, [] { run.app.create(); }, frame,
                                          testing_support::scripted_input_layer<testing_support::no_devices>::install);
}

// --- The test ------------------------------------------------------------------------------------------

TEST(ServiceTables, no_entry_of_any_service_table_is_null_while_the_program_runs) {
  testing_support::temp_folder dir;
  testing_support::copy_game_folder(dir.path() + "/game");
  const int rc = testing_support::run_self({"--tables-child", dir.path() + "/game", dir.path()}, dir.path() + "/child.log");
  ASSERT_EQ(rc, 0) << dir.read("child.log");
  std::map<std::string, std::string> nulls;
  std::istringstream facts(dir.read("facts.txt"));
  for (std::string line; std::getline(facts, line);) {
    const size_t colon = line.find(':', line.find("::") == std::string::npos ? 0 : line.find("::") + 2);
    nulls[line.substr(0, colon)] = line.substr(colon + 1);
  }
  ASSERT_TRUE(nulls.count("widget_game_hooks")) << "the child read every table: " << dir.read("child.log");
  for (const auto& [table, places] : nulls) {
    EXPECT_EQ(places, "") << table << ": the entries at these places are null";
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--tables-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
