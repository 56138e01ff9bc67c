#pragma once
// What the sample level's fight scenarios record of the hits on an entity: each hit's dealer (the
// holder for an item's shot), amount and kind, in order, from a DAMAGED callback.

#include <algorithm>
#include <string>
#include <vector>

#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"

namespace zv::testing_support {

struct hit_seen {
  std::string source;
  int amount;
  int kind;
};

inline void record_hit(signaller* owner, void* data) {
  auto* hits = static_cast<std::vector<hit_seen>*>(data);
  auto* d = static_cast<damage_interface*>(static_cast<entity*>(owner)->damage.base());
  entity* source = d->last_hit.source.get();
  hits->push_back({source != nullptr ? source->id.get_name().c_str() : "", d->last_hit.damage, d->last_hit.kind});
}

// The hits from source that did harm: of that kind (any when -1) and of that amount (any above 0
// when -1).
inline int count_hits(const std::vector<hit_seen>& hits, const char* source, int kind = -1, int amount = -1) {
  return static_cast<int>(std::count_if(hits.begin(), hits.end(), [&](const hit_seen& h) {
    return h.source == source && (kind < 0 || h.kind == kind) && (amount < 0 ? h.amount > 0 : h.amount == amount);
  }));
}

// Every hit on e from now on goes to hits (which must outlive e's signal).
inline void record_hits(entity& e, std::vector<hit_seen>& hits) {
  e.get_signal(entity::DAMAGED)->add_callback(&record_hit, &hits, false);
}

}  // namespace zv::testing_support
