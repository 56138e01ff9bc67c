/*
 * Registers one maker for each soldier goal under its upper-case name; each maker builds a new
 * goal for the given owner and returns it as an ai_goal pointer.
 */
#include "enemies/soldiers/install_soldier_goals.h"

#include "ai/goals/goal_factory.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/slugger2_goal.h"
#include "enemies/soldiers/user_commando_goal.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_soldier_goals() {
  set_goal_maker("SLUGGER2", make<slugger2_goal>);
  set_goal_maker("COMMANDO", make<commando_goal>);
  set_goal_maker("USER_COMMANDO", make<user_commando_goal>);
}

}  // namespace zv
