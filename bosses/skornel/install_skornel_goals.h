#pragma once
// The skornel's goals: "skornel_defensive:", "skornel_circle:", "skornel_circle2x:" and "skornel_test:"
// make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_skornel_goals();

}  // namespace zv
