#pragma once
// What the skornel goals share: the suit's armour, the invulnerable bit, the physical flags, the
// pooled animations a landing plays, the grenade and the drawn times. Main thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ai/actions/anim_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "core/base/ftol.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"

namespace zv::skornel {

inline damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

// The suit's armour; a skornel without a damage component has a full suit that never fails.
inline bool armour_below(entity* e, int32_t value) {
  damage_interface* d = damage_of(e);
  return d != nullptr && d->armor_points.value < value;
}

inline void set_invulnerable(entity* e, bool on) {
  if (e != nullptr) e->flag_word2 = on ? e->flag_word2 | F2_INVULNERABLE : e->flag_word2 & ~F2_INVULNERABLE;
}

inline void set_physical_flag(entity* e, uint32_t mask, bool on) {
  if (e == nullptr || e->physical == nullptr) return;
  if (auto* p = dynamic_cast<physical_interface*>(e->physical.base())) p->set_flag(mask, on);
}

inline bool reached(const ai_component* ai) {
  return ai != nullptr && (ai->flags & ai_interface::DESTINATION_REACHED) != 0;
}

// Starts a pooled animation of the goal on the slot (tweened in; looping when asked); its id.
inline int32_t start_anim(ai_goal& g, const char* name, int32_t slot, bool loop) {
  anim_action* a = anim_action::cache::acquire(&g);
  a->init(pooled_string(name), slot, pooled_string(), loop, false, false, true, false, 1.0f);
  return g.start_action(a);
}

// Sorts the markers nearest first from p, squared distances within 1 of each other counting as
// equal, as a sort comparing the markers' own distances leaves them. Each distance is worked out
// once, beside its marker, rather than twice in every comparison; keyed is the caller's, kept for
// its room.
inline void sort_nearest_first(node_vector<entity*>& markers, const vector3d& p,
                               node_vector<std::pair<float, entity*>>& keyed) {
  if (markers.size() < 2) return;
  keyed.clear();
  for (entity* m : markers) keyed.emplace_back((m->get_abs_position() - p).length2(), m);
  std::sort(keyed.begin(), keyed.end(), [](const std::pair<float, entity*>& a, const std::pair<float, entity*>& b) {
    return ftol_truncate(a.first - b.first) < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) markers[i] = keyed[i].second;
}

inline float drawn(float base, float var) { return base + var * zv_rand_signed(); }

inline void count_down(float& timer, float dt) {
  timer -= dt;
  if (timer < 0.0f) timer = 0.0f;
}

inline const pooled_string& grenade_id() {
  static const pooled_string id("skrn_gren");
  return id;
}

}  // namespace zv::skornel
