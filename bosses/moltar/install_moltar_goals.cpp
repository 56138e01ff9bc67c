/*
 * Registers a maker under each of three goal names; a maker allocates its goal with new and hands
 * the bare pointer to the caller.
 */
#include "bosses/moltar/install_moltar_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/moltar/moltar_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_moltar_goals() {
  set_goal_maker("MOLTAR_MELEE", make<moltar_melee_goal>);
  set_goal_maker("MOLTAR_RIFLE", make<moltar_rifle_goal>);
  set_goal_maker("MOLTAR_TEST", make<moltar_test_goal>);
}

}  // namespace zv
