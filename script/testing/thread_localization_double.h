#pragma once
// Stand-in threads for the tests of the regions: while a thread_localization_double lives, its
// table is the installed one (the previous table comes back after). A fake_thread keeps the two
// things a region reads and writes: its region and its suspended state, under the thread's rule
// that a thread which is not suspendable ignores a request to suspend.

#include "script/thread_localization.h"

namespace zv::test {

struct fake_thread {
  region* local_region = nullptr;
  bool suspendable = true;
  bool suspended = false;
  int suspend_calls = 0;
};

class thread_localization_double {
public:
  thread_localization_double() : saved_(installed_thread_localization()) {
    thread_localization& t = installed_thread_localization();
    t.get_region = [](const vm_thread* th) { return as_fake(th)->local_region; };
    t.set_region = [](vm_thread* th, region* r) { as_fake(th)->local_region = r; };
    t.set_suspended = [](vm_thread* th, bool on) {
      fake_thread* f = as_fake(th);
      ++f->suspend_calls;
      f->suspended = on && f->suspendable;
    };
  }
  ~thread_localization_double() { installed_thread_localization() = saved_; }
  thread_localization_double(const thread_localization_double&) = delete;
  thread_localization_double& operator=(const thread_localization_double&) = delete;

  // A fake thread as the regions see it.
  static vm_thread* as_thread(fake_thread& f) { return reinterpret_cast<vm_thread*>(&f); }

private:
  static fake_thread* as_fake(const vm_thread* t) {
    return reinterpret_cast<fake_thread*>(const_cast<vm_thread*>(t));
  }
  thread_localization saved_;
};

}  // namespace zv::test
