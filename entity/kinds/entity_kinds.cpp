#include "entity/kinds/entity_kinds.h"

#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/polytube.h"
#include "entity/kinds/switch_obj.h"
#include "world/entity_lists.h"

namespace zv {

void install_entity_kinds() {
  entity_kind_readers& r = get_entity_kind_readers();
  r.read_switch_obj = &read_switch_obj;
  r.read_conglomerate = &read_conglomerate;
  r.read_polytube = &read_polytube;
  r.read_manip_obj = &read_manip_obj;
  r.new_polytube = &new_polytube;
  install_conglomerate_members();

  entity_services& s = entity_services_table();
  s.register_switch_signal_names = &register_switch_signal_names;
  s.make_shadow_texture = &load_shadow_texture;
  s.release_shadow_texture = &release_shadow_texture;
}

}  // namespace zv
