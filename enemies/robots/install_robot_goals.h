#pragma once
// The robots', beasts' and turrets' goals: sentries, light mechs, supermechs, slayers, bladewings,
// generic turrets and animal sounds make their real goals from then on, and the bladewing's repair
// goal (no label makes it) is made by type.
// Running it again changes nothing.

namespace zv {

void install_robot_goals();

}  // namespace zv
