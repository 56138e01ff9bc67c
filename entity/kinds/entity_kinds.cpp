#include "entity/kinds/entity_kinds.h"

#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/polytube.h"
#include "entity/kinds/switch_obj.h"
#include "world/entity_kinds.h"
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

  // The world's makers of these kinds: once a world exists its readers file what they make (into
  // its main list; a polytube made without a file through the entity maker).
  entity_kind_makers& m = get_entity_kind_makers();
  m.manip_obj = [](chunk_file& file, const entity_id& id, uint32_t flags) -> entity* {
    return new manip_obj(file, id, entity_flavor::MANIP, flags);
  };
  m.switch_obj = [](chunk_file& file, const entity_id& id, uint32_t flags) -> entity* {
    return new switch_obj(file, id, entity_flavor::SWITCH, flags);
  };
  m.polytube = [](chunk_file& file, const entity_id& id, uint32_t flags) -> entity* {
    return new polytube(file, id, entity_flavor::POLYTUBE, flags);
  };
  m.plain_polytube = &new_polytube;

  entity_services& s = entity_services_table();
  s.register_switch_signal_names = &register_switch_signal_names;
  s.make_shadow_texture = &load_shadow_texture;
  s.release_shadow_texture = &release_shadow_texture;
  // The debug drawing of spline paths: a tube through the points in world space, untextured.
  s.draw_tube = [](const vector3d* points, int count, float radius, int sides, uint32_t color) {
    color32 c;
    c.word = color;
    draw_polytube(points, count, radius, sides, c, nullptr, 1.0f, po(), -1.0f, 0.0f);
  };
}

}  // namespace zv
