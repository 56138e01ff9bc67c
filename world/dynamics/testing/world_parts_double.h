#pragma once
// Logs the world's operations of world_parts.h in the shared call log ("load_scene(M1\\a,zelvan)",
// "resolve_collisions(0.033)"); scene animations keep playing while scene_anims_playing is set.
// The previous table comes back on destruction.

#include <string>

#include "core/testing/call_log.h"
#include "world/dynamics/world_parts.h"

namespace zv::testing_support {

class world_parts_double {
public:
  world_parts_double() : saved_(get_world_part_hooks()) {
    current() = this;
    world_part_hooks t;
    t.load_scene = [](world_dynamics_system& w, const pooled_string& path, const pooled_string& hero) {
      log_call(std::string("load_scene(") + path.c_str() + "," + hero.c_str() + ")");
      if (current()->on_load_scene) current()->on_load_scene(w);
    };
    t.render = [](world_dynamics_system&, entity*, int hero) { log_callf("world::render(%d)", hero); };
    t.run_preload_scripts = [](world_dynamics_system&) { log_call("run_preload_scripts"); };
    t.recompute_all_sectors = [](world_dynamics_system&) { log_call("recompute_all_sectors"); };
    t.update_user_camera_rig = [](world_dynamics_system&, float dt) {
      log_callf("update_user_camera_rig(%.3f)", dt);
    };
    t.update_scene_analyzer_rig = [](world_dynamics_system&, float dt) {
      log_callf("update_scene_analyzer_rig(%.3f)", dt);
    };
    t.set_quillo_camera = [](world_dynamics_system&, bool on, float priority) {
      log_callf("set_quillo_camera(%d,%g)", on ? 1 : 0, priority);
    };
    t.update_scene_anims = [](world_dynamics_system&) {
      log_call("update_scene_anims");
      return current()->scene_anims_playing;
    };
    t.resolve_collisions = [](world_dynamics_system&, float dt) { log_callf("resolve_collisions(%.3f)", dt); };
    set_world_part_hooks(t);
  }
  ~world_parts_double() {
    set_world_part_hooks(saved_);
    current() = nullptr;
  }
  world_parts_double(const world_parts_double&) = delete;
  world_parts_double& operator=(const world_parts_double&) = delete;

  bool scene_anims_playing = false;
  // Runs inside load_scene (a test's way to give the world a terrain, heroes or cameras).
  void (*on_load_scene)(world_dynamics_system& world) = nullptr;

  static world_parts_double*& current() {
    static world_parts_double* d = nullptr;
    return d;
  }

private:
  world_part_hooks saved_;
};

}  // namespace zv::testing_support
