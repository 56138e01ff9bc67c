/*
 * Gives scripts two calls on the level's cue list. Each call looks the list up anew, so a level
 * without one is simply left unchanged.
 */
#include "ai/cues/cue_functions.h"

#include "ai/cues/cue_list.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"

namespace zv {

void register_ai_cue_functions() {
  bind_global("ai_add_cue(vector3d,entity,num,num,num,num,str,num)",
              [](finite_vector3d position, entity* source, float strength, float reach, float decay, float lifetime,
                 const pooled_string& name, int flags) -> float {
                world_cue_list* list = level_cue_list();
                // Ids start at 1, so 0 tells the script that no cue was added.
                if (list == nullptr) return 0.0f;
                return static_cast<float>(list->add(position, source, strength, reach, decay, lifetime, name,
                                                    static_cast<uint8_t>(flags & 0xff)));
              });
  bind_global("ai_kill_cue(num)", [](int id) {
    if (world_cue_list* list = level_cue_list()) list->kill(id);
  });
}

}  // namespace zv
