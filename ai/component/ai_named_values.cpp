// The AI's named values (switches, sense ranges, visibility, target priority, teams) and the team
// tests.
#include "ai/component/ai_component.h"
#include "ai/component/ai_teams.h"

namespace zv {

bool ai_are_friends(const ai_component& a, const ai_component& b) {
  const uint32_t id_a = a.team & 0xffu, id_b = b.team & 0xffu;
  if (id_a != 0 && id_a == id_b) return true;
  for (uint32_t group : {0xff00u, 0xff0000u, 0xff000000u}) {
    if ((a.team & group) != 0 && (b.team & group) != 0) return true;
  }
  return false;
}

}  // namespace zv
