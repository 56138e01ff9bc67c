// The AI's spatial queries: the AIs of some teams near it, cover and patrol points, shots, aim
// points and launch velocities.
#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

bool passes_mask(const ai_component& ai, uint32_t mask) { return (ai.team & mask & 0xffffff00u) != 0; }

// Active, with a visible entity, of the mask and within radius of from.
bool near_team_ai(ai_component& ai, uint32_t mask, const vector3d& from, float radius, float& distance_sq) {
  if ((ai.flags & ai_interface::ACTIVE) == 0 || ai.owner == nullptr || !ai.owner->is_visible()) return false;
  if (!passes_mask(ai, mask)) return false;
  distance_sq = (ai.owner->get_abs_position() - from).length2();
  return distance_sq <= radius * radius;
}

float eye_reach(uint32_t search_flags) { return (search_flags & 0x8) != 0 ? 10000.0f : 0.0f; }

}  // namespace

int ai_component::find_ais_in_radius(node_vector<ai_component*>& out, uint32_t team_mask, uint32_t search_flags,
                                     float radius) {
  out.clear();
  if (ai_list == nullptr || owner == nullptr) return 0;
  out.reserve(ai_list->size());
  const vector3d from = owner->get_abs_position();
  const bool sensed = (search_flags & 0xc) != 0 && eye != nullptr;
  for (ai_component* ai : *ai_list) {
    float d2 = 0.0f;
    if (ai == this || !near_team_ai(*ai, team_mask, from, radius, d2)) continue;
    if (sensed && !eye->can_sense_entity(ai->owner, eye_reach(search_flags))) continue;
    out.push_back(ai);
  }
  return static_cast<int>(out.size());
}

int ai_component::count_seen_ais(uint32_t team_mask, float radius) {
  if (ai_list == nullptr || owner == nullptr || eye == nullptr) return 0;
  const vector3d from = owner->get_abs_position();
  int n = 0;
  for (ai_component* ai : *ai_list) {
    float d2 = 0.0f;
    if (near_team_ai(*ai, team_mask, from, radius, d2) && eye->can_sense_entity(ai->owner, 1000.0f)) ++n;
  }
  return n;
}

}  // namespace zv
