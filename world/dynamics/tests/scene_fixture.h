#pragma once
// What the scene, set-up and collision tests stand on: a scratch data folder under the real file
// manager, the real entity maker, terrain, collision queries and script machine, a recording
// renderer, and a level folder "Mlevel\" with a small terrain (two rooms along x joined by a
// square portal at x = 0, floor at y = 0), a marker and a hero placeholder entity file. Every hook
// table and instance comes back as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "ai/testing/ai_services_double.h"
#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/testing/call_log.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"
#include "entity/maker/entity_maker.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_library.h"
#include "tools/sxasm/sxasm.h"
#include "tools/terx/terx_writer.h"
#include "visual/testing/mesh_text_reader_double.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/entity_kinds.h"

namespace zv::testing_support {

// The level's terrain: WEST (x < 0) and EAST (x >= 0), both above the floor y = 0 and inside
// z = -10 .. 10, joined by a door 4 wide and 3 high in the plane x = 0.
inline std::string two_rooms_terx() {
  tools::terx_description d;
  d.regions = {{"WEST", std::nullopt, {"west_floor"}}, {"EAST", std::nullopt, {"east_floor"}}};
  d.portals = {{"WEST", "EAST", "door"}};
  d.nodes = {
      {{0, 0, 0}, {1, 0, 0}, "", 1, 4, {}},        // 0: x < 0 west, else east
      {{0, 0, 10}, {0, 0, -1}, "", -1, 2, {}},     // 1: west, z <= 10
      {{0, 0, -10}, {0, 0, 1}, "", -1, 3, {}},     // 2: z >= -10
      {{0, 0, 0}, {0, 1, 0}, "WEST", -1, -1, {}},  // 3: above the floor
      {{0, 0, 10}, {0, 0, -1}, "", -1, 5, {}},     // 4: east
      {{0, 0, -10}, {0, 0, 1}, "", -1, 6, {}},
      {{0, 0, 0}, {0, 1, 0}, "EAST", -1, -1, {}},
  };
  std::string text;
  tools::terx_text(d, text);
  return text;
}

inline std::string door_txtmesh() {
  tools::polygon_mesh door;
  door.vertices = {{0, 0, -2}, {0, 0, 2}, {0, 3, 2}, {0, 3, -2}};
  door.faces = {{0, 1, 2}, {0, 2, 3}};
  return tools::polygon_mesh_text(door);
}

class scene_test : public reader_test {
protected:
  scene_test() {
    register_builtin_script_classes();
    new script_library_class("entity", 4);  // the script library's; the table owns it
    gfx.install();
    install_world_collision();
    const char paths[] = "[.ENT]\n\\ENTITIES\\\n";
    files->parse_path_text(paths, static_cast<int32_t>(sizeof paths - 1), pooled_string("zv_paths.txt"));
    write("Mlevel/rooms.terx", two_rooms_terx());
    write("Mlevel/door.txtmesh", door_txtmesh());
    write("entities/marker.ent", "MARKER\n");
    write("characters/dummy/dummy.ent", "NEWENT node dummy entity collide capsule x chunkend\n");
    write("characters/dummy/dummy.enx",
          "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\n"
          "physics: mass 1.0 chunkend\n");
    for (const char* fx : {"spraytesta", "tool_marker_fx", "tool_marker"}) {
      write(std::string("fx/") + fx + ".ent", "NEWENT node fx entity chunkend\n");
    }
    maker = std::make_unique<entity_maker>();
    world = std::make_unique<world_dynamics_system>();
    call_log().clear();
  }
  ~scene_test() override {
    world.reset();
    maker.reset();
    collision_bank::clear();
  }

  // The level's script: a global object "_<name>" whose numbers_init() sets static word 0 to 1, and
  // whatever more the source adds.
  void write_script(const std::string& name, const std::string& more = "") {
    sxasm::output out = sxasm::assemble("object _" + name + " global\nstatic 4\nfunc _" + name +
                                        "()\n  RET\nfunc numbers_init()\n  PSH NUM 1.0\n  POP SDR _" + name +
                                        " 0\n  RET\n" + more);
    ASSERT_TRUE(out.ok) << out.error;
    write("Mlevel/" + name + ".sx", out.sx);
    write("Mlevel/" + name + ".sxl", std::string(out.sxl.begin(), out.sxl.end()));
  }
  // A scene file of the rooms and the script "level.sx", then the sections given.
  void write_scene(const std::string& sections = "", const char* name = "level") {
    write(std::string("Mlevel/") + name + ".scn", "scene rooms script_file: level.sx\n" + sections);
  }
  void write_instances(const std::string& text, const char* name = "level") {
    write(std::string("Mlevel/") + name + ".sin", text);
  }
  // An instance file with the hero's start and the entity blocks given.
  static std::string start_and(const std::string& blocks = "") {
    return "entities:\n  entity HERO_START marker pos -5 0 0 chunkend\n" + blocks + "chunkend\n";
  }
  // The usual level: scene, script, start; then the load.
  void load(const std::string& instances = start_and(), const std::string& scene_sections = "") {
    write_scene(scene_sections);
    write_script("level");
    write_instances(instances);
    world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  }
  entity* named(const char* name) const {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }
  // The text of the fatal report fn ends with.
  template <class Fn>
  std::string fatal_of(Fn&& fn) {
    return fatal_text(std::forward<Fn>(fn));
  }
  template <class Fn>
  std::string warnings_of(Fn&& fn) {
    test_support::report_capture capture;
    fn();
    return capture.debug_output;
  }

  scoped_call_log log;
  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  test::mesh_text_reader_double meshes;
  std::unique_ptr<entity_maker> maker;
  std::unique_ptr<world_dynamics_system> world;
};

}  // namespace zv::testing_support
