#pragma once
// The set-up of the sample level's tests: the bundled sample level loaded from the build's game
// folder through the real file manager, the script library, the entity kinds, the animation
// services, the visual layer and the program's level services (with the entity signals' names in
// the fixture's signal manager), on a recording renderer, at FRAME_LOCK 60. The world and what it stands on go with the fixture, the shared meshes and
// billboards too.

#include <gtest/gtest.h>

#include <string>

#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/signal/signal_manager.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/tests/sample_level_services.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/reps/visual_reps.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::testing_support {

class sample_level_test : public ::testing::Test {
protected:
  sample_level_test() : saved_services_(get_scriptlib_services()) {
    options->ints[startup_int::FRAME_LOCK] = 60;
    // The random sequence starts afresh for every test: what the AIs draw does not hang on the
    // tests run before.
    zv_srand(1);
    const pooled_string data((std::string(ZV_GAME_DIR) + "/data\\").c_str());
    saved_data_folder = pooled_string(get_data_folder());
    set_data_folder(data);
    files->set_root_name(data);
    files->load_path_file(pooled_string("zv_paths.txt"));
    gfx.install();
    install_sample_level_services();
    install_entity_frame_services();
    get_entity_services().create_entity_maker();
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  }
  ~sample_level_test() override {
    delete_level_triggers();
    delete world;
    get_entity_services().destroy_entity_maker();
    collision_bank::clear();
    clear_mesh_bank();
    clear_billboard_bank();
    set_data_folder(saved_data_folder);
    set_scriptlib_services(saved_services_);
  }

  entity* named(const char* name) const {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }
  float frame_step() const { return 1.0f / static_cast<float>(options->ints[startup_int::FRAME_LOCK]); }
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) world->frame_advance(frame_step());
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  world_dynamics_system* world = nullptr;
  pooled_string saved_data_folder;

private:
  scriptlib_services saved_services_;
};

}  // namespace zv::testing_support
