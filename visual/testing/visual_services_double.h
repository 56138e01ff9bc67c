/*
 * Installs a visual service table whose entries are lambdas without captures, so each reaches the
 * test's state through the static current() pointer. Calls that act on the visual system mostly
 * leave a line in the call log, while queries about cameras, the view and lights answer from
 * public fields that the test fills in. The objects handed out log their own destruction, which
 * lets a test check the order of start-up and shutdown as well as the calls between. The double
 * must outlive any use of its table, because many entries dereference current() without a check.
 */
#pragma once
// Logs every visual service the game loop calls (visual/visual_services.h) in the shared call log,
// by the service's name ("geometry_manager()", "mesh_bank::clear"). Materials are records of the
// double's own, counted, so a test sees whether each one made was deleted. The previous table comes
// back on destruction.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/math/po.h"
#include "core/testing/call_log.h"
#include "entity/base/entity.h"
#include "visual/visual_services.h"

namespace zv::testing_support {

class logged_lipsync_players : public lipsync_player_list {
public:
  ~logged_lipsync_players() override { log_call("~lipsync_players"); }
  // Three decimals keep the log text stable: a dt of 1/60 is written as 0.017, so an expected line
  // must be rounded the same way.
  void frame_advance(float dt) override { log_callf("lipsync_players::frame_advance(%.3f)", dt); }
};
class logged_anim_bank : public anim_bank {
public:
  ~logged_anim_bank() override { log_call("~anim_bank"); }
};

// A scene animation known by the path it was loaded from; logs its end ("~scene_anim(cut1)").
class logged_scene_anim : public scene_anim_data {
public:
  explicit logged_scene_anim(std::string p) : path(std::move(p)) {}
  ~logged_scene_anim() override { log_call("~scene_anim(" + path + ")"); }
  std::string path;
};

class visual_services_double {
public:
  // Owns a copy of the texture name, so the caller's buffer may go away before the material is
  // deleted.
  struct fake_material {
    std::string texture;
    int blend_mode;
  };

  // saved_ copies the installed table before it is replaced, and current() is set before the new
  // table goes in, so no entry can run without a double behind it.
  visual_services_double() : saved_(get_visual_services()) {
    current() = this;
    visual_services t;
    t.create_geometry_manager = [] { log_call("geometry_manager()"); };
    t.destroy_geometry_manager = [] { log_call("~geometry_manager"); };
    t.set_geometry_defaults = [] { log_call("geometry_manager::defaults"); };
    t.set_viewport = [](float cx, float cy, float n, float f) {
      log_callf("geometry_manager::set_viewport(%g,%g,%g,%g)", cx, cy, n, f);
    };
    t.set_xform = [](int index, const matrix4x4& m) {
      // Elements 0, 5 and 10 are the first three on the diagonal; an identity matrix at index 2
      // logs as (2,1,1,1), and a change elsewhere in the matrix does not show.
      log_callf("geometry_manager::set_xform(%d,%g,%g,%g)", index, m.m[0], m.m[5], m.m[10]);
    };
    t.alloc_mesh_buffers = [] { log_call("pmesh_alloc_static_buffers"); };
    t.free_mesh_buffers = [] { log_call("pmesh_free_static_buffers"); };
    t.clear_mesh_bank = [] { log_call("mesh_bank::clear"); };
    t.clear_visual_rep_bank = [] { log_call("visual_rep_bank::clear"); };
    t.clear_texture_bank = [] { log_call("texture_bank::clear"); };
    t.new_material = [](const char* texture, int blend) {
      ++current()->live_materials;
      log_callf("material(%s,%d)", texture, blend);
      // The pointer is only a handle: no material object lies behind it, so it must not be used as
      // one, and it has to come back through delete_material.
      return reinterpret_cast<material*>(new fake_material{texture, blend});
    };
    t.delete_material = [](material* m) {
      auto* f = reinterpret_cast<fake_material*>(m);
      --current()->live_materials;
      // Logged before the delete because the line reads the record's texture name.
      log_call("~material(" + f->texture + ")");
      delete f;
    };
    t.draw_debug_lines = [] { log_call("debug_lines_draw"); };
    t.draw_debug_line = [](const vector3d& a, const vector3d& b, uint32_t color, float width) {
      // Colours are padded to eight hex digits, so 0xFF00 appears as 0000FF00.
      log_callf("debug_draw_line(%g,%g,%g,%g,%g,%g,%08X,%g)", a.x, a.y, a.z, b.x, b.y, b.z, color, width);
    };
    t.draw_debug_text = [](const vector3d& at, uint32_t color, const char* text) {
      log_callf("debug_print_3d(%g,%g,%g,%08X,%s)", at.x, at.y, at.z, color, text);
    };
    t.draw_debug_triangle = [](const vector3d& a, const vector3d& b, const vector3d& c, uint32_t color) {
      log_callf("debug_draw_triangle(%g,%g,%g,%g,%g,%g,%g,%g,%g,%08X)", a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z,
                color);
    };
    t.camera_microphone = [](entity*) -> entity* { return current()->microphone; };
    t.clear_camera_auto_flag = [](entity*) { log_call("camera::clear_auto_flag"); };
    t.camera_is_held = [](entity* c) { return current()->held.count(c) != 0; };
    t.camera_sync_to = [](entity* c, entity* from) {
      log_call("camera::sync_to(" + name_of(c) + "," + name_of(from) + ")");
    };
    t.camera_view = [](entity* c, int which) { log_callf("camera::view(%s,%d)", name_of(c).c_str(), which); };
    // operator[] adds a zero entry for a camera not asked about before, so the map's size says
    // nothing about what the test set.
    t.camera_priority = [](entity* c) { return current()->priorities[c]; };
    t.camera_blend_time = [](entity* c) { return current()->blend_times[c]; };
    t.set_camera_blend_time = [](entity* c, float seconds) { current()->blend_times[c] = seconds; };
    t.scene_analyzer_mode = [] { return current()->scene_analyzer; };
    t.get_view = [](view_transforms& out) {
      // Without a view, out is left untouched and the caller must go by the result.
      if (!current()->has_view) return false;
      out = current()->view;
      return true;
    };
    t.neolight_type = [](entity* e) { return current()->neolight_types[e]; };
    t.make_lipsync_players = []() -> lipsync_player_list* { return new logged_lipsync_players; };
    t.make_anim_bank = []() -> anim_bank* { return new logged_anim_bank; };
    t.load_scene_anim = [](const char* path) -> scene_anim_data* {
      log_callf("load_scene_anim(%s)", path);
      // The request is already logged here, so a failed load still shows in the log. Paths must
      // match exactly, including case.
      if (current()->unreadable_scene_anims.count(path) != 0) return nullptr;
      return new logged_scene_anim(path);
    };
    t.start_scene_anim = [](scene_anim_data* anim, scene_anim_mode mode, node_vector<entity*>& driven) {
      // The cast holds only for animations made by load_scene_anim. The cast list is appended to
      // driven, whose earlier entries stay.
      log_callf("start_scene_anim(%s,%d)", static_cast<logged_scene_anim*>(anim)->path.c_str(), static_cast<int>(mode));
      for (entity* e : current()->scene_cast) driven.push_back(e);
    };
    t.release_debug_font = [] { log_call("debug_font::release"); };
    t.register_beam_signal_names = [] { log_call("signal_names(beam)"); };
    set_visual_services(t);
  }
  ~visual_services_double() {
    // The old table returns before current() is cleared, so this double's entries are no longer
    // installed when the pointer becomes null.
    set_visual_services(saved_);
    current() = nullptr;
  }
  visual_services_double(const visual_services_double&) = delete;
  visual_services_double& operator=(const visual_services_double&) = delete;

  int live_materials = 0;
  entity* microphone = nullptr;  // every camera's microphone
  // The cameras' own state: held cameras, priorities and blend times (0 unless set).
  std::set<entity*> held;
  std::map<entity*, float> priorities;
  std::map<entity*, float> blend_times;
  bool scene_analyzer = false;
  // The frame's view; look_from sets it up as a camera placed at p would.
  bool has_view = false;
  view_transforms view;
  std::map<entity*, int> neolight_types;
  // The entities every scene animation drives, and the paths that cannot be read.
  std::vector<entity*> scene_cast;
  std::set<std::string> unreadable_scene_anims;

  // The view of a camera placed by p (z forward), with a 90-degree perspective from 0.02 to 300.
  void look_from(const po& p) {
    // p maps camera space to the world, so the view needs its inverse: with an unrotated camera at
    // (0,0,-5), the world origin lands at z = 5.
    view.world_to_view = matrix4x4(p.inverse());
    view.projection.make_perspective(1.5707964f, 1.0f, 0.02f, 300.0f, 0.0f);
    // Must equal the near plane given to make_perspective above, or the view would disagree with
    // its own projection.
    view.near_distance = 0.02f;
    has_view = true;
  }

  static std::string name_of(entity* e) { return e != nullptr ? e->id.get_name().c_str() : "null"; }

  static visual_services_double*& current() {
    static visual_services_double* d = nullptr;
    return d;
  }

private:
  visual_services saved_;
};

}  // namespace zv::testing_support
