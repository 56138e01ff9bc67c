#include "ai/aimers/aimer.h"

#include "ai/component/ai_blocks.h"

namespace zv {

void aimer::read_keys(chunk_file& file) { skip_ai_block(file); }

aimer* aimer::clone(ai_component* new_owner) const {
  auto* copy = new aimer(new_owner, name);
  copy->region_check = region_check;
  copy->aim_point = aim_point;
  return copy;
}

}  // namespace zv
