#pragma once
// The grelk's goals and actions, riding his glider and on foot: "grelk_skirmish:", "grelk_miracle:",
// "grelk_hide:", "grelk_melee:" and "grelk_melee_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_grelk_goals();

}  // namespace zv
