/*
 * Registers a maker under each of five goal names with the goal factory, so that a name can be
 * turned into a new goal for a given AI component.
 */
#include "enemies/grelk/install_grelk_goals.h"

#include "ai/goals/goal_factory.h"
#include "enemies/grelk/grelk_hide_goal.h"
#include "enemies/grelk/grelk_melee_goal.h"
#include "enemies/grelk/grelk_melee_test_goal.h"
#include "enemies/grelk/grelk_miracle_goal.h"
#include "enemies/grelk/grelk_skirmish_goal.h"

namespace zv {

namespace {

// Each goal class gets its own plain function this way.
template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_grelk_goals() {
  set_goal_maker("GRELK_SKIRMISH", make<grelk_skirmish_goal>);
  set_goal_maker("GRELK_MIRACLE", make<grelk_miracle_goal>);
  set_goal_maker("GRELK_MELEE_TEST", make<grelk_melee_test_goal>);
  set_goal_maker("GRELK_MELEE", make<grelk_melee_goal>);
  set_goal_maker("GRELK_HIDE", make<grelk_hide_goal>);
}

}  // namespace zv
