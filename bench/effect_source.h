#pragma once
// The effect entity source of the benchmarks that spawn effects: plain entities, counted as they
// are made (effects_made), deleted when disposed of or expired.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "items/effects/effect_cache.h"

namespace zv::bench {

inline int64_t effects_made = 0;

inline void install_plain_effect_source() {
  effect_entity_source s;
  s.create = [](const pooled_string&, uint32_t) -> entity* {
    ++effects_made;
    return new entity(entity_id(), uint32_t{0});
  };
  s.dispose = [](entity* e) { delete e; };
  s.expire = [](entity* e, float) { delete e; };
  set_effect_entity_source(s);
}

}  // namespace zv::bench
