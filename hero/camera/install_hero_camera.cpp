#include "hero/camera/install_hero_camera.h"

#include "hero/camera/chase_camera.h"
#include "hero/hero_services.h"
#include "world/entity_kinds.h"

namespace zv {

namespace {

using camera_maker = decltype(entity_kind_makers::camera);
camera_maker previous_maker = nullptr;

chase_camera* as_chase_camera(entity* e) {
  return e != nullptr && e->flavor == entity_flavor::ZELVAN_CAMERA ? dynamic_cast<chase_camera*>(e) : nullptr;
}

entity* make_hero_camera(camera_class c, entity_flavor kind, const entity_id& id, entity* target) {
  if (c == camera_class::chase) return new chase_camera(id, target);
  return previous_maker != nullptr ? previous_maker(c, kind, id, target) : nullptr;
}

}  // namespace

void install_hero_camera() {
  entity_kind_makers& m = get_entity_kind_makers();
  if (m.camera != make_hero_camera) {
    previous_maker = m.camera;
    m.camera = make_hero_camera;
  }

  hero_services s = get_hero_services();
  // --- The camera's entries ---
  s.set_camera_mode_normal = [](entity* camera, float blend, int) {
    if (chase_camera* c = as_chase_camera(camera)) c->set_mode_normal(blend, false);
  };
  s.snap_chase_camera = [](entity* camera) {
    if (chase_camera* c = as_chase_camera(camera)) c->snap_behind_hero();
  };
  // A warp moved the camera: the base's placement is forgotten, as the base's own hold is.
  s.clear_camera_hold = [](entity* camera) {
    if (chase_camera* c = as_chase_camera(camera)) c->valid = false;
  };
  set_hero_services(s);
}

}  // namespace zv
