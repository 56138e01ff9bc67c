#pragma once
// What a region asks of the script threads localised to it.
//
// A script thread can be tied to one region of the terrain: while that region is inactive (out of
// view, or switched off by a script) the thread is suspended. The regions sit below the script
// machine, so they reach a thread through this table, which the script machine fills; the one entry
// the other way (a dying thread leaving its region's list) is filled by the regions.
//
// Rules of the room: a thread names at most one region; suspending a thread that is not
// suspendable does nothing (the thread's own rule). Main thread only.

namespace zv {

class region;
class vm_thread;

struct thread_localization {
  // The region the thread is localised to, or null.
  region* (*get_region)(const vm_thread* thread) = nullptr;
  void (*set_region)(vm_thread* thread, region* r) = nullptr;
  // vm_thread::set_suspended: suspends (when suspendable) or resumes.
  void (*set_suspended)(vm_thread* thread, bool suspended) = nullptr;
  // Filled by the regions as the program starts: takes the thread out of r's list.
  void (*leave_region)(region* r, vm_thread* thread) = nullptr;
};

// The installed table; its entries are null until the script machine installs them.
inline thread_localization& installed_thread_localization() {
  static thread_localization table;
  return table;
}

}  // namespace zv
