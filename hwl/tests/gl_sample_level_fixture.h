#pragma once
// The sample level loaded from the build's game folder on the real GL renderer, as the program
// loads it (its level services, the entity frames, the entity maker and the geometry manager), with
// a frame drawn from any entity read back and held to a golden picture. The world and what it
// stands on go with the fixture, the shared meshes and billboards too. gl_sample_level_camera_test
// adds a camera of the test's own that each frame is drawn from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/math/po.h"
#include "core/signal/signal_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/testing/aud_double.h"
#include "hwl/tests/sample_level_services.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::testing_support {

class gl_sample_level_test : public GlRendererTest {
protected:
  static constexpr int fps = 60;
  static constexpr float dt = 1.0f / fps;

  // With `with_sound`, a recording sound layer is in place before the level loads.
  explicit gl_sample_level_test(bool with_sound) {
    if (with_sound) sound.emplace();
    gfxSetFileHooks(gfx_program_file_hooks());  // meshes and textures through the file manager
    options->ints[startup_int::FRAME_LOCK] = fps;
    const pooled_string data((std::string(ZV_GAME_DIR) + "/data\\").c_str());
    saved_data_folder = pooled_string(get_data_folder());
    set_data_folder(data);
    files->set_root_name(data);
    files->load_path_file(pooled_string("zv_paths.txt"));
    install_sample_level_services();
    install_entity_frame_services();
    get_entity_services().create_entity_maker();
    get_visual_services().create_geometry_manager();
    get_visual_services().set_geometry_defaults();
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  }
  ~gl_sample_level_test() override {
    delete_level_triggers();
    delete world;
    get_visual_services().destroy_geometry_manager();
    get_entity_services().destroy_entity_maker();
    collision_bank::clear();
    clear_mesh_bank();
    clear_billboard_bank();
    set_data_folder(saved_data_folder);
  }

  entity* named(const char* name) const {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }
  // The stage the level script's check thread has reached (its static word 4; 4 when done).
  int check_stage() const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + 4, 4);
    return static_cast<int>(vm_stack::to_float(w));
  }
  // Draws the frame the game would draw now from `from` on the real device. The blob shadow is
  // left out: the sample game has no shadow texture.
  void draw_frame(entity* from) {
    const visual_services& vs = get_visual_services();
    vs.camera_view(from, 0);
    const uint8_t shadows = hires_shadows_enabled;
    hires_shadows_enabled = 0;
    gfxListInit();
    gfxSetClearFlags(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER);
    gfxSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gfxListBeginScene();
    vs.set_viewport(0.5f, 0.5f, 0.05f, 1.0f);
    vs.set_xform(0, matrix4x4());
    world->render(from, 0);
    gfxListEndScene();
    gfxListSend(true);
    hires_shadows_enabled = shadows;
  }
  // The frame the game would draw now from `from`, read back from the real device.
  ::testing::AssertionResult frame_matches_golden(const std::string& name, entity* from) {
    draw_frame(from);
    uint32_t w = 0, h = 0;
    node_vector<uint8_t> px;
    if (!device.read_back_buffer(px, w, h)) return ::testing::AssertionFailure() << "no picture read back";
    return matches_golden(name, std::vector<uint8_t>(px.begin(), px.end()), static_cast<int>(w),
                          static_cast<int>(h));
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  platform_double platform;
  std::optional<aud_double> sound;
  world_dynamics_system* world = nullptr;
  pooled_string saved_data_folder;
};

// The camera at the eye looking at the target, with no roll.
inline void look_from(entity& camera, const vector3d& eye, const vector3d& target) {
  vector3d z = target - eye;
  z.normalize();
  vector3d x(z.z, 0.0f, -z.x);
  x.normalize();
  po at;
  at.from_axes(x, vector3d_cross(z, x), z, eye);
  camera.set_rel_po(at);
}

class gl_sample_level_camera_test : public gl_sample_level_test {
protected:
  gl_sample_level_camera_test(bool with_sound, const char* camera_name)
      : gl_sample_level_test(with_sound),
        camera(std::make_unique<entity>(entity_id(camera_name), entity_flavor::ENTITY, 0u)) {}
  ~gl_sample_level_camera_test() override { camera.reset(); }

  // One world frame, drawn from the test's camera so the rooms it sees stay active.
  void step() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
    draw_frame(camera.get());
  }
  void look(const vector3d& eye, const vector3d& target) { look_from(*camera, eye, target); }

  std::unique_ptr<entity> camera;
};

}  // namespace zv::testing_support
