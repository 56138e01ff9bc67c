/*
 * Gives the goal factory a maker for each robot, beast and turret goal class, so that a goal can
 * be built from its label, or by type where it has none, without the factory including these
 * headers.
 */
#include "enemies/robots/install_robot_goals.h"

#include "ai/goals/goal_factory.h"
#include "enemies/robots/animal_sounds_goal.h"
#include "enemies/robots/bladewing_combat_goal.h"
#include "enemies/robots/bladewing_repair_goal.h"
#include "enemies/robots/generic_turret_goal.h"
#include "enemies/robots/light_mech_combat_goal.h"
#include "enemies/robots/sentry_combat_goal.h"
#include "enemies/robots/slayer_combat_goal.h"
#include "enemies/robots/supermech_idle_goal.h"

namespace zv {

namespace {

// Each instantiation is a plain function, so its address can stand as the maker. The goal comes
// back as a raw new object, and the caller takes over its lifetime.
template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_robot_goals() {
  set_goal_maker("SENTRY_COMBAT", make<sentry_combat_goal>);
  set_goal_maker("LIGHT_MECH_COMBAT", make<light_mech_combat_goal>);
  set_goal_maker("SUPERMECH_IDLE", make<supermech_idle_goal>);
  set_goal_maker("ANIMAL_SOUNDS", make<animal_sounds_goal>);
  set_goal_maker("SLAYER_COMBAT", make<slayer_combat_goal>);
  set_goal_maker("BLADEWING_COMBAT", make<bladewing_combat_goal>);
  set_goal_maker("GENERIC_TURRET", make<generic_turret_goal>);
  // No label: the glider rider's goal gives its bats this one by type.
  set_unlabelled_goal_maker("BLADEWING_REPAIR", make<bladewing_repair_goal>);
}

}  // namespace zv
