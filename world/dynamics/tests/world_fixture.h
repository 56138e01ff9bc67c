/*
 * Builds a world_dynamics_system among doubles that log their calls, so that a test can run frames
 * and compare one shared call log with the order it expects. The logging controllers write a line
 * when they are advanced or destroyed, and test_entity writes one when it is destroyed. world_test
 * installs the services first, then makes two adjoining regions, then the world on top of them.
 * Tests file entities through in_region or the world's own add calls, run frame_advance, and read
 * the outcome from the log, from collected() and from the entities' fields.
 */
#pragma once
// What the world's tests share: every service the world calls replaced by a logging double, a
// fake level of two regions as its terrain, and entities that log their end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_interface.h"
#include "ai/testing/ai_services_double.h"
#include "ai/testing/recording_ai.h"
#include "core/testing/call_log.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/testing/entity_services_double.h"
#include "frontend/testing/frontend_double.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/testing/items_double.h"
#include "core/base/context_stack.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "core/testing/temp_folder.h"
#include "script/script_binding.h"
#include "script/script_library.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/testing/scriptlib_double.h"
#include "visual/entity_anim.h"
#include "visual/testing/visual_services_double.h"
#include "visual/visual_rep.h"
#include "world/controllers/entity_controller.h"
#include "world/dynamics/testing/world_parts_double.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/fake_level.h"

namespace zv::testing_support {

// An entity that logs its end ("~CRATE") and can pretend to still be drawn.
class test_entity : public entity {
public:
  test_entity(const char* name, entity_flavor kind, uint32_t entity_flags = 0)
      : entity(entity_id(name), kind, entity_flags), name_(name) {}
  ~test_entity() override { log_call("~" + name_); }
  // The switch is ORed with the real answer: setting still_rendered makes a hidden entity count as
  // drawn, but clearing it cannot hide one that the base class reports as rendered.
  bool is_rendered() const override { return still_rendered || entity::is_rendered(); }
  bool is_a_handheld_item() const override { return handheld; }

  bool still_rendered = false;
  bool handheld = false;

private:
  std::string name_;
};

// A component that stands for the time or physical component of an entity.
class stand_in_sound : public sound_ifc_base {
public:
  using sound_ifc_base::sound_ifc_base;
};

class stand_in_ai : public ai_state_double {
public:
  using ai_state_double::ai_state_double;
};

class stand_in_light_set : public light_manager {
public:
  unsigned get_light_count() const override { return 1; }
  void set_light_count(unsigned) override {}
  void take_region_ambient(level_region*) override {}
  void frame_advance(level_region*, float, bool) override {}
  colorf get_color(int) const override { return colorf(0, 0, 0, 0); }
};

class logged_controller : public entity_controller {
public:
  explicit logged_controller(std::string n) : name(std::move(n)) {}
  ~logged_controller() override { log_call("~" + name); }
  void frame_advance(float dt) override { log_callf("%s(%.3f)", name.c_str(), dt); }
  std::string name;
};

class logged_player_controller : public player_controller_base {
public:
  ~logged_player_controller() override { log_call("~player_controller"); }
  void frame_advance(float dt) override { log_callf("player_controller(%.3f)", dt); }
};

class logged_anim : public entity_anim {
public:
  bool is_root(const entity*) const override { return false; }
  void get_root_position(vector3d&) override {}
  bool is_active() const override { return (flags & ACTIVE) != 0; }
  void update_root() override { log_call("update_root"); }
  void frame_advance(float dt, bool culled) override {
    // A reversed step runs the time down: from 0.5 with dt 0.1 it goes to 0.4. reversed_step is
    // separate from the REVERSED bit in flags, so a test of reverse playback sets both.
    time += reversed_step ? -dt : dt;
    log_callf("anim_frame_advance(%.3f,%d)", dt, culled ? 1 : 0);
  }
  void detach() override { flags &= ~ATTACHED; }
  void set_time(float t) override { time = t; }
  void attach() override {}
  void clear() override { flags &= ~ACTIVE; }
  void rebind(entity*) override {}
  bool reversed_step = false;
};

class world_test : public ::testing::Test {
protected:
  // The file root and the script classes are set up before a test can load a script, and the
  // regions exist before the world is pointed at the level. Clearing the log last keeps lines
  // written during set-up out of a test's expectations.
  world_test() {
    files->set_root_name(pooled_string(folder.engine().c_str()));
    register_builtin_script_classes();
    // A script that calls step() runs during the frame's script pass.
    bind_global("step()", [] { log_call("script_pass"); });
    gfx.install();
    first = level.add_region("FIRST", vector3d(-10, -10, -10), vector3d(0, 10, 10));
    second = level.add_region("SECOND", vector3d(0, -10, -10), vector3d(10, 10, 10));
    world = std::make_unique<world_dynamics_system>();
    world->level_space = &level;
    call_log().clear();
  }
  ~world_test() override {
    // The world goes first, while the level and the doubles are still alive; the static level
    // pointer is cleared after that, so it does not outlast this test's level.
    world.reset();
    level_world::instance = nullptr;
  }

  // The level's scripts: a global object whose constructor runs body in the first script pass.
  void scripts_running(const std::string& body) {
    // body is pasted between the function header and a closing RET, so it has to consist of whole
    // instruction lines and needs no return of its own.
    load_assembled(world->scripts, folder, "object _level global\nfunc _level()\n" + body + "\n  RET\n");
  }
  // A new entity filed in the per-frame list of a region.
  test_entity* in_region(fake_region_entry* r, const char* name, entity_flavor kind, uint32_t flags = 0) {
    // This fills the region's list but does not tell the entity about the region; a test that
    // needs the entity to know its region calls add_region itself.
    auto* e = new test_entity(name, kind, flags);
    world->add_entity_to_list(e);
    level.region(r)->frame_entities.push_back(e);
    return e;
  }
  bool collected(const entity* e) const {
    return std::find(world->active_this_frame.begin(), world->active_this_frame.end(), e) !=
           world->active_this_frame.end();
  }

  // Members are destroyed in reverse order, so the log, declared first, outlives the doubles and
  // entities whose destructors still write to it.
  scoped_call_log log;
  temp_folder folder;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  gfx_recorder gfx;
  entity_services_double entity_services;
  ai_services_double ai;
  visual_services_double visual;
  frontend_double frontend;
  items_double items;
  scriptlib_double scriptlib;
  world_parts_double parts;
  fake_level level;
  fake_region_entry* first = nullptr;
  fake_region_entry* second = nullptr;
  std::unique_ptr<world_dynamics_system> world;
};

}  // namespace zv::testing_support
