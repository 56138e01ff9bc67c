#pragma once
// Test double of the AI component (ai/ai_interface.h): counts its disables, answers keyed numbers
// for the keys it is given, and sets its owner's flag word 1 bit 27 as the real one does.

#include <utility>
#include <vector>

#include "ai/ai_interface.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

class recording_ai : public ai_interface {
public:
  explicit recording_ai(entity* owner_entity) : ai_interface(owner_entity) { owner_entity->flag_word1 |= F1_MOVABLE; }

  void push_disable() override { ++disable_count; }
  void pop_disable() override {
    if (disable_count > 0) --disable_count;
  }
  bool get_ifc_num(const packed_name& key, float& out) override {
    for (const auto& [k, v] : numbers) {
      if (k == key) {
        out = v;
        return true;
      }
    }
    return false;
  }

  static ai_interface* make(entity* owner_entity) { return new recording_ai(owner_entity); }

  int disable_count = 0;
  std::vector<std::pair<packed_name, float>> numbers;
};

}  // namespace zv::testing_support
