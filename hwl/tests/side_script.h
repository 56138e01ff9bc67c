#pragma once
// A level script a scenario test runs beside the level's own: loaded and linked, run at the test's
// frame time, and the global script object (its "__auto" instance the global instance) from its
// install until its release or its end, when the object before it comes back. Its hooks count their
// calls in its statics, which start at 0 from the install. scenario_frames steps a scenario's
// world, game clock and side script together.

#include <cstddef>
#include <cstring>
#include <functional>

#include "hwl/platform/platform_api.h"
#include "script/script_executable.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::testing_support {

class side_script {
public:
  side_script() = default;
  ~side_script() { release(); }
  side_script(const side_script&) = delete;
  side_script& operator=(const side_script&) = delete;

  // Loads the compiled script and installs its object as the global one, the first `zeroed` bytes
  // of its statics cleared; false (nothing installed) when the file holds no such object.
  bool install(const char* file, const char* object_name, float frame_dt, size_t zeroed) {
    scene.load(file);
    scene.link_all();
    scene.frame_dt = frame_dt;
    object = scene.find_script_object(object_name);
    if (object == nullptr) return false;
    if (zeroed > 0 && object->static_data.buffer) std::memset(object->static_data.buffer.get(), 0, zeroed);
    saved_object_ = global_script_object;
    saved_instance_ = global_script_instance;
    global_script_object = object;
    global_script_instance = object->find_instance("__auto");
    installed_ = true;
    return true;
  }
  // The level's own object is the global one again (also done at the end).
  void release() {
    if (!installed_) return;
    installed_ = false;
    global_script_object = saved_object_;
    global_script_instance = saved_instance_;
  }
  bool installed() const { return installed_; }
  // The static word at that byte offset of the object's statics.
  float word(int offset) const {
    float v;
    std::memcpy(&v, object->static_data.buffer.get() + offset, 4);
    return v;
  }

  script_executable scene;
  script_object* object = nullptr;

private:
  bool installed_ = false;
  script_object* saved_object_ = nullptr;
  script_object_instance* saved_instance_ = nullptr;
};

// Up to n frames of the world, then of the game clock and of the side script (when there is one),
// each followed by `after`; they stop after the first at which `until` holds.
template <class After>
void scenario_frames(world_dynamics_system& world, float step, side_script* script, int n,
                     const std::function<bool()>& until, After after) {
  for (int i = 0; i < n; ++i) {
    world.frame_advance(step);
    platform_advance_game_clock(step);
    if (script != nullptr) script->scene.run(step, false);
    after();
    if (until && until()) return;
  }
}

}  // namespace zv::testing_support
