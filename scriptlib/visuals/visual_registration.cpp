// The entity class's visual families, registered into the class at the entity step.
#include "scriptlib/visuals/visual_functions.h"

namespace zv {

void register_entity_visual_functions(script_library_class& entity_class) {
  visual_script::register_camera_family(entity_class);
  visual_script::register_light_family(entity_class);
  visual_script::register_animation_family(entity_class);
}

}  // namespace zv
