#pragma once
// The venkar's goals: "venkar_combat:", "venkar_hide:" and "venkar_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_venkar_goals();

}  // namespace zv
