/*
 * Connects particle generators and beams to the tables through which the rest of the program makes
 * and serves them. The maker table is changed in place through a reference, while the services are
 * read as a copy, given three new entries and written back, so the other entries stay and nothing
 * takes effect before set_visual_services.
 */
#include "visual/effects/effect_kinds.h"

#include "visual/effects/beam.h"
#include "visual/effects/particles.h"
#include "visual/visual_services.h"
#include "world/entity_kinds.h"

namespace zv {

void install_effect_kinds() {
  entity_kind_makers& m = get_entity_kind_makers();
  m.particle_generator = [](const pooled_string& name, const entity_id& id, uint32_t flags) -> entity* {
    return new particle_generator(name, id, entity_flavor::PARTICLE, flags);
  };
  // The caller's flags are ignored here.
  m.old_particle_generator = [](const pooled_string& path, const entity_id& id, uint32_t) -> entity* {
    return new particle_generator(path, id, entity_flavor::PARTICLE, 0u);
  };
  m.beam = [](const entity_id& id, uint32_t flags) -> entity* { return new beam(id, flags); };

  visual_services s = get_visual_services();
  s.reload_particle_file = [](entity* e) {
    if (e == nullptr || !e->is_a_particle_generator()) return;
    auto* g = static_cast<particle_generator*>(e);
    // The ring is sized by the file: it is made again for the new size on the next visible frame.
    g->free_rings();
    g->read_params();
  };
  s.register_beam_signal_names = register_beam_signal_names;
  s.prune_particle_generators = [] { particle_generators().prune(); };
  set_visual_services(s);
}

}  // namespace zv
