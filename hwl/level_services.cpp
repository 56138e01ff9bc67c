#include "hwl/level_services.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "frontend/frontend_services.h"
#include "visual/mesh_text_reader.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"
#include "world/terrain/lod_mesh_chunks.h"

namespace zv {

namespace {

// A portal is a polygon: its mesh block's "vert" records and faces are all the terrain keeps.
void read_portal_polygon(chunk_file& file, mesh_text_geometry& out) {
  out.vertices.clear();
  out.faces.clear();
  chunk_id id;
  for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
    if (id == "vert") {
      vector3d v;
      file.read_float(v.x);
      file.read_float(v.y);
      file.read_float(v.z);
      out.vertices.push_back(v);
    } else if (id == "face" || id == "face_fl" || id == "face_p") {
      mesh_face f;
      read_face(file, f, id);
      out.faces.push_back({f.corner[0], f.corner[1], f.corner[2]});
    } else {
      // Also the end of the file, whose id reads empty.
      fatal_error(pooled_string("Unknown chunk type: ") + id.c_str() + " in file " + file.get_name());
    }
  }
}

// The settings' hero name, as the front end keeps it (31 characters at most).
char hero_name[32] = "";

template <class F>
void keep_or(F& entry, F stand_in) {
  if (entry == nullptr) entry = stand_in;
}

}  // namespace

void install_level_services() {
  mesh_text_reader& meshes = installed_mesh_text_reader();
  keep_or(meshes.read, &read_portal_polygon);

  entity_services& s = entity_services_table();
  keep_or(s.create_entity_maker, +[] { new entity_maker(); });
  keep_or(s.destroy_entity_maker, +[] { delete entity_maker::instance; });
  keep_or(s.release_cached_entities, +[] {
    if (entity_maker::instance != nullptr) entity_maker::instance->clear_cache();
  });
  keep_or(s.release_entity, +[](entity* e) {
    if (entity_maker::instance != nullptr) entity_maker::instance->release_entity(e);
  });
  keep_or(s.frame_advance, +[](entity* e, float dt) { e->frame_advance(dt); });
  keep_or(s.record_last_position, +[](entity* e) { e->update_last_po(); });

  // An animation the entity stops leaves the world's list.
  world_hooks w = get_world_hooks();
  keep_or(w.remove_anim, +[](entity_anim* a) {
    if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->remove_anim(a);
  });
  set_world_hooks(w);

  frontend_services f = get_frontend_services();
  keep_or(f.set_hero_name, +[](const char* name) {
    std::strncpy(hero_name, name, sizeof hero_name - 1);
    hero_name[sizeof hero_name - 1] = '\0';
  });
  keep_or(f.get_hero_name, +[]() -> const char* { return hero_name; });
  set_frontend_services(f);
}

}  // namespace zv
