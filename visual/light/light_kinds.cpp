/*
 * Fills the tables through which other code creates lights and asks about them. The visual hooks
 * and visual services are taken as copies, changed and set back, while the light queries and
 * entity makers are changed in place through references. Only the entries named here are replaced.
 */
#include "visual/light/light_kinds.h"

#include "hwl/graphics/gfx_api.h"
#include "visual/light/lensflare.h"
#include "visual/light/light.h"
#include "visual/light/light_set.h"
#include "visual/light/neolight.h"
#include "visual/light_queries.h"
#include "visual/visual_rep.h"
#include "visual/visual_services.h"
#include "world/entity_kinds.h"

namespace zv {

void install_lights() {
  visual_hooks h = get_visual_hooks();
  // Each call makes a separate light set on the heap, which the caller receives as a plain
  // pointer.
  h.new_light_set = []() -> light_manager* { return new light_set; };
  set_visual_hooks(h);

  light_queries& q = installed_light_queries();
  q.counted_by_regions = [](const light* l) {
    return (l->properties.flags & light_properties::COUNTED_BY_REGIONS) != 0;
  };
  q.light_entity = [](light* l) -> entity* { return l; };
  q.light_description = [](light* l, gfxLightDesc& out) {
    // The categories move up 24 bits, so category 1 becomes 0x01000000 and category 3 becomes
    // 0x04000000. Categories 9 and up are shifted out of the word.
    const light_properties& p = l->properties;
    out.kind = static_cast<uint32_t>(p.type);
    // Category n is list n - 1 of the renderer: 1 the objects, 2 the level geometry; above 8 none.
    out.mask = p.categories << 24;
    out.color[0] = p.color.r, out.color[1] = p.color.g, out.color[2] = p.color.b, out.color[3] = p.color.a;
    return true;
  };

  entity_kind_makers& m = get_entity_kind_makers();
  m.light_source = [](chunk_file& f, const entity_id& id, uint32_t flags) -> entity* {
    return new light(f, id, entity_flavor::LIGHT_SOURCE, flags);
  };
  // The creation flags handed in are not used; the light is made with none.
  m.old_light = [](const pooled_string& path, const entity_id& id, uint32_t) -> entity* {
    return new light(path, id, 0u);
  };
  // The record belongs to the caller and goes back through free_light, which matches this new with
  // its delete.
  m.read_light = [](chunk_file& f) {
    auto* made = new light_parameters;
    read_light_node(f, made->properties);
    return made;
  };
  m.free_light = [](light_parameters* doomed) { delete doomed; };
  m.make_scene_light = [](const entity_id& id, const light_parameters& p) -> entity* {
    // The light copies the properties and starts without a parent, so the record may be freed
    // while the light lives on.
    return new light(p.properties, nullptr, id);
  };
  m.neolight = [](chunk_file& f, const entity_id& id, uint32_t flags) -> entity* {
    return new neolight(f, id, entity_flavor::NEOLIGHT, flags);
  };
  m.lensflare = [](chunk_file& f, const entity_id& id, uint32_t flags) -> entity* {
    return new lensflare(f, id, entity_flavor::LENSFLARE, flags);
  };
  m.lensflare_file = [](const pooled_string& name, const entity_id& id, uint32_t flags) -> entity* {
    return new lensflare(name, id, entity_flavor::LENSFLARE, flags);
  };

  // The table is fetched afresh here, so entries set before this call are kept when it is written
  // back.
  visual_services s = get_visual_services();
  s.neolight_type = neolight_type_of;
  set_visual_services(s);
}

}  // namespace zv
