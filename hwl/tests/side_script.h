#pragma once
// A level script a scenario test runs beside the level's own: loaded and linked, run at the test's
// frame time, and the global script object (its "__auto" instance the global instance) from its
// install until its release or its end, when the object before it comes back. Its hooks count their
// calls in its statics, which start at 0 from the install.

#include <cstddef>
#include <cstring>

#include "script/script_executable.h"
#include "script/script_calls.h"
#include "script/script_object.h"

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

  script_executable scene;
  script_object* object = nullptr;

private:
  bool installed_ = false;
  script_object* saved_object_ = nullptr;
  script_object_instance* saved_instance_ = nullptr;
};

}  // namespace zv::testing_support
