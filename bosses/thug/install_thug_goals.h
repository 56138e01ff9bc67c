#pragma once
// The boss thug's goals: "bossthug_combat:" and "bossthug_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_thug_goals();

}  // namespace zv
