/*
 * Fills the tables through which the rest of the game makes and queries cameras without knowing
 * their classes. The maker entries and the items entry are written in place, while the visual
 * services are read as a copy, changed and set back whole. The camera entries first narrow the
 * entity through its is_a answers, so null or another kind of entity gives a neutral result
 * instead of a bad cast.
 */
#include "visual/camera/camera_kinds.h"

#include "entity/base/entity.h"
#include "items/items_services.h"
#include "visual/camera/cameras.h"
#include "visual/camera/mic_sky.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"
#include "world/game/game.h"

namespace zv {

camera* as_camera(entity* e) { return e != nullptr && e->is_a_camera() ? static_cast<camera*>(e) : nullptr; }
quillo_camera* as_quillo_camera(entity* e) {
  return e != nullptr && e->is_a_quillo_camera() ? static_cast<quillo_camera*>(e) : nullptr;
}

namespace {

game_camera* as_game_camera(entity* e) {
  return e != nullptr && e->is_a_game_camera() ? static_cast<game_camera*>(e) : nullptr;
}

entity* make_camera(camera_class c, entity_flavor kind, const entity_id& id, entity* target) {
  switch (c) {
    case camera_class::camera: return new camera(nullptr, id, kind);
    case camera_class::station: return new station_camera(nullptr, id, kind);
    case camera_class::mouselook: return new mouselook_camera(id, target, kind);
    case camera_class::ai: return new ai_camera(id, target, kind);
    case camera_class::sniper: return new sniper_camera(id, target, kind);
    case camera_class::quillo: return new quillo_camera(id, kind);
    case camera_class::chase: break;
  }
  // The hero's chase camera stands in as a plain entity where a warp puts a hero camera.
  auto* stand_in = new entity(id, kind, 0u);
  if (target != nullptr) {
    po behind = *target->get_abs_po();
    behind.set_position(target->get_abs_po()->xform_point(vector3d(0.0f, 1.0f, -2.0f)));
    stand_in->set_rel_po(behind);
  }
  return stand_in;
}

// The scripted camera's priority is the claim the world holds while it is on; free otherwise.
float scripted_priority(quillo_camera& q) {
  world_dynamics_system* w = world_dynamics_system::instance;
  // Asking for the priority also stores it in the camera. A quillo camera that is not the world's
  // current one keeps the value it has.
  if (w != nullptr && w->quillo_cam == &q) q.priority = w->scripted_camera ? w->quillo_priority : quillo_camera::free_priority;
  return q.priority;
}

}  // namespace

void install_camera_kinds() {
  entity_kind_makers& m = get_entity_kind_makers();
  m.camera = make_camera;
  m.microphone = [](const entity_id& id, entity* holder) -> entity* { return new mic(holder, id, entity_flavor::MIC); };
  m.sky = [](chunk_file& file, const entity_id& id, uint32_t flags) -> entity* {
    return new sky(file, id, entity_flavor::SKY, flags);
  };

  items_services& items = items_services_table();
  items.update_listener = [](entity* e) {
    if (e != nullptr && e->flavor == entity_flavor::MIC) static_cast<mic*>(e)->update_listener();
  };

  visual_services s = get_visual_services();
  s.camera_microphone = [](entity* e) -> entity* {
    camera* c = as_camera(e);
    return c != nullptr ? c->microphone.get() : nullptr;
  };
  s.clear_camera_auto_flag = [](entity* e) {
    if (game_camera* g = as_game_camera(e)) g->valid = false;
  };
  s.camera_is_held = [](entity*) { return false; };
  s.camera_sync_to = [](entity* e, entity* from) {
    if (camera* c = as_camera(e)) c->sync_to(from);
  };
  s.camera_priority = [](entity* e) {
    quillo_camera* q = as_quillo_camera(e);
    return q != nullptr ? scripted_priority(*q) : 0.0f;
  };
  s.camera_blend_time = [](entity* e) {
    quillo_camera* q = as_quillo_camera(e);
    return q != nullptr ? q->return_blend : 0.0f;
  };
  s.set_camera_blend_time = [](entity* e, float seconds) {
    if (quillo_camera* q = as_quillo_camera(e)) q->return_blend = seconds;
  };
  set_visual_services(s);
}

}  // namespace zv
