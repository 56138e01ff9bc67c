#pragma once
// The thrummer's goals: "thrummer_battle:", "thrummer_rampage:", "thrummer_destroyer:" and
// "thrummer_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_thrummer_goals();

}  // namespace zv
