#pragma once
// level_hook: the hero's calls of level-script functions by signature (the dome, spike and hit
// hooks). A level without the function, or without a script, gets no call and no message; a call
// is queued and runs with the other script threads in the next script pass.
//
// Rules of the room: arguments go in the signature's order, entities as their script handles (null
// as 0), switches as 0 or 1, vectors as their three numbers. Main thread only.

#include <cstdint>
#include <initializer_list>

#include "core/math/vector3d.h"

namespace zv {

class entity;
class vm_thread;

struct hook_arg {
  hook_arg(entity* entity_arg) : is_entity(true), e(entity_arg) {}  // NOLINT: lists read best without casts
  hook_arg(float number) : n(number) {}  // NOLINT
  hook_arg(const vector3d& point) : is_vector(true), v(point) {}  // NOLINT
  bool is_entity = false;
  bool is_vector = false;
  entity* e = nullptr;
  float n = 0.0f;
  vector3d v{0.0f, 0.0f, 0.0f};
};

// The queued thread, or null when the hook was not called (no script, no such function, or
// another call pending). serial (when given) receives the thread's serial number.
vm_thread* call_level_hook(const char* signature, std::initializer_list<hook_arg> args, uint32_t* serial = nullptr);
// The thread queued by call_level_hook still runs.
bool level_hook_running(const vm_thread* thread, uint32_t serial);

}  // namespace zv
