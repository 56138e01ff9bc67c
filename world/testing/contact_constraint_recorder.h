#pragma once
// A stand-in for the world's contact constraint (world/contact_constraint.h): while a
// contact_constraint_recorder lives its table is the installed one (the previous one comes back
// after). Each constraint is recorded with its step and changes nothing.

#include <vector>

#include "world/contact_constraint.h"

namespace zv::testing_support {

class contact_constraint_recorder {
public:
  struct call {
    contact_constraint_params params;
    float dt;
  };

  contact_constraint_recorder() : saved_(installed_contact_constraint_hooks()) {
    current() = this;
    installed_contact_constraint_hooks().apply_once = &apply;
  }
  ~contact_constraint_recorder() {
    installed_contact_constraint_hooks() = saved_;
    current() = nullptr;
  }
  contact_constraint_recorder(const contact_constraint_recorder&) = delete;
  contact_constraint_recorder& operator=(const contact_constraint_recorder&) = delete;

  std::vector<call> calls;

private:
  static contact_constraint_recorder*& current() {
    static contact_constraint_recorder* r = nullptr;
    return r;
  }
  static void apply(const contact_constraint_params& p, float dt) { current()->calls.push_back({p, dt}); }

  contact_constraint_hooks saved_;
};

}  // namespace zv::testing_support
