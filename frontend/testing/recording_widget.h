#pragma once
// Test double of the entity widget (frontend/entity_widget.h): keeps its animation list as the
// real widget does (adds reuse an empty slot; a removal of an instance in the list has its entity
// release it and empties the slot).

#include <vector>

#include "entity/base/entity.h"
#include "frontend/entity_widget.h"
#include "visual/entity_anim.h"

namespace zv::testing_support {

class recording_widget : public entity_widget {
public:
  void add_anim(entity_anim* a) override {
    for (entity_anim*& slot : anims) {
      if (slot == nullptr) {
        slot = a;
        return;
      }
    }
    anims.push_back(a);
  }
  void remove_anim(entity_anim* a) override {
    for (entity_anim*& slot : anims) {
      if (slot == a) {
        if (a->owner != nullptr) a->owner->release_anim(a);
        slot = nullptr;
        return;
      }
    }
  }

  // The script's members are not the animation list's concern: no entity, nothing to turn.
  entity* get_entity() const override { return nullptr; }
  void set_angles(float, float, float) override {}
  void scale_now(float, float) override {}
  void stop_animations() override {}
  void entity_ended(entity* e) override { ended.push_back(e); }

  std::vector<entity_anim*> anims;
  std::vector<entity*> ended;  // the entities that told it of their end
};

}  // namespace zv::testing_support
