#pragma once
// The police helicopter's goals: "ulmar_strafe:", "ulmar_hover_fire:", "ulmar_hunterkiller:" and
// "ulmar_rocket_test:" make their real goals from then on.
// Running it again changes nothing.

namespace zv {

void install_helicopter_goals();

}  // namespace zv
