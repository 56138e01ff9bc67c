/*
 * Connects the chase camera to the rest of the game through replaceable function pointers.
 * Installing sets the camera's hero lookup, chains a maker in front of the one already in the
 * entity kind table, and fills the camera entries of the hero services. After that, the camera
 * reaches its hero's locomotion through one shared adapter, and service calls given some other
 * kind of camera do nothing.
 */
#include "hero/camera/install_hero_camera.h"

#include "ai/component/ai_component.h"
#include "hero/camera/chase_camera.h"
#include "hero/hero_services.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"

namespace zv {

namespace {

using camera_maker = decltype(entity_kind_makers::camera);
camera_maker previous_maker = nullptr;

// The camera's view of a hero's locomotion: one at a time, refilled by every lookup.
class locomotion_view final : public chase_camera_hero {
public:
  // Set by hero_view before the view is handed out; the methods below use it without a null test.
  zelvan_locomotion* loco = nullptr;

  bool inside_camera_bounds(const vector3d& p) override { return loco->inside_camera_bounds(p); }
  vector3d clamp_to_camera_bounds(const vector3d& p) override {
    vector3d q = p;
    loco->clamp_to_camera_bounds(&q);
    return q;
  }
  bool in_crawl_mode() override { return loco->current_mode == zelvan_mode::CRAWL; }
  bool is_attached() override { return loco->is_attached(); }
  bool is_crawling() override { return loco->is_crawling(); }
  bool is_grapple_zipping() override { return loco->is_grapple_zipping(); }
  void set_lock_camera(bool on) override { loco->set_lock_camera(on); }
};

// The returned view is shared: the next lookup points it at another hero, so use the result at
// once and do not store it.
chase_camera_hero* hero_view(entity* target) {
  static locomotion_view view;
  view.loco = zelvan_locomotion::of(target);
  return view.loco != nullptr ? &view : nullptr;
}

entity* make_hero_camera(camera_class c, entity_flavor kind, const entity_id& id, entity* target) {
  if (c == camera_class::chase) return new chase_camera(id, target);
  return previous_maker != nullptr ? previous_maker(c, kind, id, target) : nullptr;
}

}  // namespace

void install_hero_camera() {
  chase_camera::hero_of = hero_view;
  entity_kind_makers& m = get_entity_kind_makers();
  // Without this test a second install would save make_hero_camera as its own predecessor, and any
  // class other than chase would recurse without end.
  if (m.camera != make_hero_camera) {
    previous_maker = m.camera;
    m.camera = make_hero_camera;
  }

  // Works on a copy of the current services, so entries not assigned here survive the set at the
  // end.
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
  // The world's distance fading draws a hero no more opaque than his player's chase camera lets it.
  s.camera_fade = [](entity* hero) {
    const world_dynamics_system* w = world_dynamics_system::instance;
    // A slot whose camera is not a chase camera does not end the search; with no limit found the
    // answer is 1, fully opaque.
    for (int i = 0; w != nullptr && hero != nullptr && i < world_dynamics_system::hero_slots; ++i) {
      if (w->heroes[i] != hero) continue;
      if (const chase_camera* c = as_chase_camera(w->hero_cameras[i])) return c->hero_alpha_limit;
    }
    return 1.0f;
  };
  set_hero_services(s);
}

void attach_chase_camera(entity* hero, entity* camera) {
  // The target test makes a repeated call harmless: target_point is reset only when the hero
  // really changes.
  if (chase_camera* c = as_chase_camera(camera); c != nullptr && hero != nullptr && c->target != hero) {
    c->target = hero;
    c->target_point = ai_entity_aim_point(hero, false);
  }
}

}  // namespace zv
