#pragma once
// The soldier family's goals given to the AI core's goal factory: "slugger2:", "commando:" and
// "user_commando:" make their real goals from then on. Running it again changes nothing.

namespace zv {

void install_soldier_goals();

}  // namespace zv
