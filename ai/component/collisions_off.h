#pragma once
// An entity's own collisions switched off for a scope, so a query from it does not meet its own
// geometry; put back as they were when the scope ends.

#include "entity/base/entity.h"

namespace zv {

class collisions_off {
public:
  explicit collisions_off(entity* e) : e_(e), was_on_(e != nullptr && e->are_collisions_enabled()) {
    if (was_on_) e_->enable_collisions(false, false);
  }
  ~collisions_off() {
    if (was_on_) e_->enable_collisions(true, false);
  }
  collisions_off(const collisions_off&) = delete;
  collisions_off& operator=(const collisions_off&) = delete;

private:
  entity* e_;
  bool was_on_;
};

}  // namespace zv
