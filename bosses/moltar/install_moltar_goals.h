#pragma once
// The moltar's goals: "moltar_melee:", "moltar_rifle:" and "moltar_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_moltar_goals();

}  // namespace zv
