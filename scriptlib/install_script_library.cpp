#include "scriptlib/install_script_library.h"

#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/script_library_registration.h"
#include "scriptlib/entity/entity_class.h"
#include "scriptlib/globals/global_families.h"
#include "scriptlib/scriptlib_services.h"
#include "scriptlib/values/vector3d_class.h"

namespace zv {

void register_global_functions() {
  register_time_functions();
  register_text_functions();
}

void install_script_library() {
  scriptlib_services t = get_scriptlib_services();
  t.register_script_library = register_script_library;
  t.registration_steps[static_cast<int>(script_registration_step::global_functions)] = register_global_functions;
  t.registration_steps[static_cast<int>(script_registration_step::entity_class)] = register_entity_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::vector3d_class)] = register_vector3d_class;
  t.registration_steps[static_cast<int>(script_registration_step::list_classes)] = register_list_classes;
  t.clear_entity_lists = script_lists::destroy_all;
  set_scriptlib_services(t);
}

}  // namespace zv
