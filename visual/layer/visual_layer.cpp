#include "visual/layer/visual_layer.h"

#include "entity/base/entity.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/camera/camera_kinds.h"
#include "visual/camera/cameras.h"
#include "visual/debug/debug_draw.h"
#include "visual/effects/effect_kinds.h"
#include "visual/light/light_kinds.h"
#include "visual/material.h"
#include "visual/scene/scene_anim.h"
#include "visual/mesh/pmesh.h"
#include "visual/mesh_text_reader.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_rep.h"
#include "visual/visual_services.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

bool view_set = false;  // a camera has handed its view since the geometry manager was made

geometry_manager* gm() { return geometry_manager::instance; }

// A rep draws its record at once, so the entity drawing takes the first record of the pool; before
// the application is made (a level run by a test), one record of the layer's own.
draw_record* take_draw_record() {
  static draw_record own;
  draw_record* pool = application::instance != nullptr ? application::instance->get_draw_record_pool() : nullptr;
  if (pool == nullptr) pool = &own;
  *pool = draw_record();
  return pool;
}

}  // namespace

void install_visual_layer() {
  visual_hooks h = get_visual_hooks();
  h.find_visual_rep = find_visual_rep;
  h.load_new_visual_rep = [](const pooled_string& file, uint32_t flags) {
    return load_new_visual_rep(file, static_cast<int>(flags));
  };
  h.share_visual_rep = visual_rep_add_ref;
  h.copy_visual_rep = clone_visual_rep;
  h.set_fog_distance = [](float distance) {
    if (gm() != nullptr) gm()->set_far_plane(distance);
  };
  set_visual_hooks(h);

  world_hooks w = get_world_hooks();
  if (w.take_draw_record == nullptr) w.take_draw_record = take_draw_record;
  // Motion trails are drawn with the game's alpha material, which its level load makes.
  w.get_trail_material = []() -> const gfxMaterial* {
    const game* g = game::instance;
    return g != nullptr && g->alpha_material != nullptr ? &g->alpha_material->record() : nullptr;
  };
  set_world_hooks(w);

  material_hooks m;
  m.new_material = []() { return new material; };
  set_material_hooks(m);

  installed_mesh_text_reader().read = pmesh::read_geometry;

  visual_services s = get_visual_services();
  s.create_geometry_manager = [] {
    view_set = false;
    new geometry_manager();
  };
  s.destroy_geometry_manager = [] { delete gm(); };
  s.set_geometry_defaults = [] {
    if (gm() != nullptr) gm()->update_projection_at_start();
  };
  // The game gives the centre in fractions of the screen.
  s.set_viewport = [](float cx, float cy, float near_z, float far_z) {
    reset_billboard_batches();
    if (gm() == nullptr) return;
    gm()->set_viewport(cx * static_cast<float>(gfxGetScreenWidth()), cy * static_cast<float>(gfxGetScreenHeight()),
                       near_z, far_z);
  };
  s.set_xform = [](int index, const matrix4x4& matrix) {
    if (gm() != nullptr) gm()->set_xform(index, matrix);
  };
  s.alloc_mesh_buffers = pmesh_alloc_static_buffers;
  s.free_mesh_buffers = pmesh_free_static_buffers;
  s.clear_mesh_bank = clear_mesh_bank;
  s.clear_visual_rep_bank = clear_billboard_bank;
  // Textures are the renderer's bank, which the level unload empties right after.
  s.clear_texture_bank = [] {};
  s.new_material = [](const char* texture, int blend_mode) -> material* {
    auto* made = new material;
    made->set_texture(pooled_string(texture));
    made->set_blend_mode(blend_mode);
    return made;
  };
  s.delete_material = [](material* doomed) { delete doomed; };
  s.camera_view = [](entity* camera, int which) {
    if (which != 0 || camera == nullptr || gm() == nullptr) return;
    if (zv::camera* c = as_camera(camera)) {
      c->apply_view();
    } else {
      // An entity that is not a camera is looked from along its own facing.
      const po& at = *camera->get_abs_po();
      const vector3d eye = at.get_position();
      gm()->set_view(eye, eye + at.get_z_facing(), at.get_y_facing());
    }
    view_set = true;
  };
  s.get_view = [](view_transforms& out) {
    if (gm() == nullptr || !view_set) return false;
    out.world_to_view = gm()->xforms[geometry_manager::VIEW];
    out.projection = gm()->camera_projection;
    out.near_distance = geometry_manager::near_distance;
    return true;
  };
  s.reset_camera_zoom = [] {
    geometry_manager::zoom = 1.0f;
    if (gm() != nullptr) gm()->update_projection();
  };
  s.scene_analyzer_mode = [] { return false; };
  s.scene_analyzer_on = [] { return false; };
  set_visual_services(s);
  install_camera_kinds();
  install_scene_anims();
  install_debug_draw();
  install_lights();
  install_effect_kinds();
}

}  // namespace zv
