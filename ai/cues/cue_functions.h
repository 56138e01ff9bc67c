#pragma once
// The AI core's script functions on the level's world cues, the master registration's step for
// them (script_registration_step::ai_cue_functions):
//   "ai_add_cue(vector3d,entity,num,num,num,num,str,num)": add with position, source (0 for none),
//     strength, reach, decay, lifetime, name and flags (the number truncated toward zero, its low
//     eight bits the flags byte); pushes the new id. Without a world cue list nothing is added
//     and 0 is pushed.
//   "ai_kill_cue(num)": kill of the id truncated toward zero.
// Both finish in the frame they are called. A stale entity value is the binding's fatal report.

namespace zv {

void register_ai_cue_functions();

}  // namespace zv
