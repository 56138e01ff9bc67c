#pragma once
// A sound component that records the groups played through it, for the actions' and goals' tests.

#include <string>
#include <vector>

#include "core/text/packed_name.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

class recording_sound : public sound_ifc_base {
public:
  using sound_ifc_base::sound_ifc_base;
  sound_entry* play_3d_sound_grp(const packed_name& group, float, float) override {
    groups.emplace_back(group.c_str());
    return nullptr;
  }
  std::vector<std::string> groups;
};

// Gives e a recording sound component and answers it.
inline recording_sound& record_sounds(entity& e) {
  auto* s = new recording_sound(&e);
  e.sound = s;
  return *s;
}

}  // namespace zv::testing_support
