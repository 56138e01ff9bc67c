/*
 * Answers a combo's style bonus index from the combo table of the first hero's AI, and hands that
 * answer out through a function pointer.
 */
#include "scriptlib/widgets/hero_combo_lookup.h"

#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "core/text/packed_name.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

int hero_combo_style_bonus(const pooled_string& combo_name) {
  // Each step passes a null on, so a missing world, hero or AI all end in the one fatal report.
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* hero = w != nullptr ? w->heroes[0] : nullptr;
  ai_component* ai = hero != nullptr ? ai_component::ai_of_entity(hero) : nullptr;
  if (ai == nullptr || ai->combos == nullptr) fatal_errorf("No melee combo table for combo '%s'!", combo_name.c_str());
  return ai->combos->find_move_by_lock(packed_name(combo_name.c_str())).style_index;
}

void install_hero_combo_lookup() { hero_combo_lookup_table().style_bonus_of = &hero_combo_style_bonus; }

}  // namespace zv
