// The class "polytube": a polytube entity's control points, its curve, its tube's looks, texture
// scrolling and point animations, over the entity class (every entity function takes a polytube).
#include <cstdio>

#include "core/base/ftol.h"
#include "entity/base/entity_names.h"
#include "entity/kinds/polytube.h"
#include "entity/maker/entity_maker.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "scriptlib/level_objects/level_object_classes.h"
#include "visual/material.h"

namespace zv {

template <>
struct script_handle_kind<polytube> {
  static constexpr const char* class_name = "polytube";
  static polytube* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    return e != nullptr && e->flavor == entity_flavor::POLYTUBE ? static_cast<polytube*>(e) : nullptr;
  }
  static uint32_t handle_of(polytube& p) { return p.script_handle(); }
};

namespace {

// More control points than any level draws; a larger reservation is a script fault, not a request.
constexpr float max_reserved_points = 65536.0f;

bool is_polytube(const entity& e) { return e.flavor == entity_flavor::POLYTUBE; }

// The index a script number names, or -1 for a number outside every index (never a wrapped one).
int index_of(float n) {
  if (!(n > -1.0f && n < 2147483648.0f)) return -1;
  return ftol_truncate(n);
}

int count_of(const node_vector<vector3d>& points) { return static_cast<int>(points.size()); }

[[noreturn]] void index_fault(script_call& call, const char* function, float n, int count) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: index %g outside the %d control points", function, static_cast<double>(n),
                count);
  call.fail(pooled_string(text));
}

// The index of n when it names one of count points, else the fatal report of function.
int checked_index(script_call& call, const char* function, float n, int count) {
  const int i = index_of(n);
  if (i < 0 || i >= count) index_fault(call, function, n, count);
  return i;
}

// The index of a point animation: a negative one is the fatal report (it would write before the
// records), one past the points is -1 (nothing to do).
int anim_index(script_call& call, const char* function, float n, int count) {
  if (!(n > -1.0f)) index_fault(call, function, n, count);
  const int i = index_of(n);
  return i < count ? i : -1;
}

void delete_points(polytube& p) {
  p.curve.control_pts.clear();
  p.curve.control_pts.shrink_to_fit();
  p.curve.curve_pts.clear();
  p.curve.curve_pts.shrink_to_fit();
  p.curve.dirty = true;
}

spline& rebuilt(polytube& p) {
  if (p.curve.dirty) p.curve.rebuild();
  return p.curve;
}

polytube* create_polytube() {
  entity_maker* maker = entity_maker::instance;
  entity* e = maker != nullptr ? maker->create_polytube(entity_maker::SCRIPT_FLAGS) : nullptr;
  if (e == nullptr || !is_polytube(*e)) return nullptr;
  auto& p = static_cast<polytube&>(*e);
  p.set_default_active();
  p.kill_point_anim(-1, false);
  delete_points(p);
  p.set_visible(true);
  return &p;
}

}  // namespace

void register_polytube_class() {
  auto* made = new named_entity_class("polytube", "entity", "polytube ", " is not a polytube", is_polytube);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("polytube"));
  }
  // A tube is filed by its control points, so the bodies that change them refile it at once: one
  // made by create_polytube and placed before its points were given is in no region until then,
  // and nothing would ever advance or draw it.
  bind_member(cls, "clear()", [](polytube& p) {
    p.kill_point_anim(-1, false);
    delete_points(p);
    entity_script::refile_now(p);
  });
  bind_member(cls, "reserve_control_pts(num)", [](script_call& call, polytube& p, float n) {
    if (!(n >= 0.0f && n <= max_reserved_points)) {
      char text[120];
      std::snprintf(text, sizeof text, "reserve_control_pts(): %g control points is not a count to reserve",
                    static_cast<double>(n));
      call.fail(pooled_string(text));
    }
    delete_points(p);
    p.curve.control_pts.reserve(static_cast<size_t>(ftol_truncate(n)));
  });
  bind_member(cls, "add_control_pt(vector3d)", [](polytube& p, finite_vector3d v) {
    p.add_control_pt(v);
    entity_script::refile_now(p);
  });
  bind_member(cls, "set_control_pt(num,vector3d)", [](polytube& p, float n, finite_vector3d v) {
    const int i = index_of(n);
    if (i < 0 || i >= count_of(p.curve.control_pts)) return;
    p.curve.set_control_pt(i, v);
    entity_script::refile_now(p);
  });
  bind_member(cls, "get_control_pt(num)", [](script_call& call, polytube& p, float n) {
    return p.curve.control_pts[static_cast<size_t>(
        checked_index(call, "get_control_pt()", n, count_of(p.curve.control_pts)))];
  });
  bind_member(cls, "get_curve_pt(num)", [](script_call& call, polytube& p, float n) {
    spline& s = rebuilt(p);
    return s.curve_pts[static_cast<size_t>(checked_index(call, "get_curve_pt()", n, count_of(s.curve_pts)))];
  });
  bind_member(cls, "get_num_control_pts()",
              [](polytube& p) { return static_cast<float>(p.curve.control_pts.size()); });
  bind_member(cls, "get_num_curve_pts()", [](polytube& p) { return static_cast<float>(rebuilt(p).curve_pts.size()); });
  bind_member(cls, "build(num,num)", [](polytube& p, float subdivisions, float kind) {
    const int t = ftol_truncate(kind);
    if (t < 0 || t > 3) fatal_errorf("Unknown spline type %d", t);
    p.curve.subdivisions = ftol_truncate(subdivisions);
    p.curve.type = t;
    p.curve.num_segments = t == 3 ? (count_of(p.curve.control_pts) - 1) / 3 : 1;
    p.curve.dirty = true;
    p.curve.rebuild();
  });
  bind_member(cls, "rebuild()", [](polytube& p) { p.curve.rebuild(); });
  bind_member(cls, "set_force_start(num)", [](polytube& p, float on) {
    const bool end_points = on != 0.0f;
    if (end_points != p.curve.end_points) p.curve.dirty = true;
    p.curve.end_points = end_points;
  });
  bind_member(cls, "set_material(str)", [](polytube& p, const pooled_string& name) {
    p.set_material_texture(name);
    if (p.mat != nullptr) p.mat->set_blend_mode(2);
  });
  bind_member(cls, "get_tube_radius()", [](polytube& p) { return p.tube_radius; });
  bind_member(cls, "set_tube_radius(num)", [](polytube& p, float r) { p.tube_radius = r; });
  bind_member(cls, "set_additive(num)", [](polytube& p, float on) { p.additive = on != 0.0f ? 1 : 0; });
  bind_member(cls, "get_num_sides()", [](polytube& p) { return static_cast<float>(p.num_sides); });
  bind_member(cls, "set_num_sides(num)", [](polytube& p, float n) { p.num_sides = ftol_truncate(n); });
  bind_member(cls, "get_tiles_per_meter()", [](polytube& p) { return p.tiles_per_meter; });
  bind_member(cls, "set_tiles_per_meter(num)", [](polytube& p, float t) { p.tiles_per_meter = t; });
  bind_member(cls, "get_max_length()", [](polytube& p) { return p.max_length; });
  bind_member(cls, "set_max_length(num)", [](polytube& p, float l) { p.max_length = l; });
  // Filed for the frame advance, which scrolls the texture.
  bind_member(cls, "v_animate(num)", [](polytube& p, float speed) {
    p.v_speed = -speed;
    p.update_region_frame_lists();
  });
  bind_member(cls, "set_start_v(num)", [](polytube& p, float v) { p.start_v = v; });
  bind_member(cls, "set_pt_anim(num,vector3d,num,num)",
              [](script_call& call, polytube& p, float n, finite_vector3d offset, float period, float flags) {
                const int i = anim_index(call, "set_pt_anim()", n, count_of(p.curve.control_pts));
                if (i < 0) return;
                p.start_point_anim(i, p.curve.control_pts[static_cast<size_t>(i)], offset, period,
                                   ftol_truncate(flags));
              });
  bind_member(cls, "set_random_pt_anim(num,num,num,num)",
              [](script_call& call, polytube& p, float n, float amplitude, float period, float flags) {
                const int i = anim_index(call, "set_random_pt_anim()", n, count_of(p.curve.control_pts));
                if (i < 0) return;
                p.start_point_anim(i, p.curve.control_pts[static_cast<size_t>(i)], vector3d(amplitude, 0.0f, 0.0f),
                                   period, ftol_truncate(flags) | point_anim::RANDOM);
              });
  // Any negative index is every point animation.
  bind_member(cls, "kill_pt_anim(num,num)", [](polytube& p, float n, float snap) {
    if (n < 0.0f) return p.kill_point_anim(-1, snap != 0.0f);
    const int i = index_of(n);
    if (i >= 0 && i < count_of(p.curve.control_pts)) p.kill_point_anim(i, snap != 0.0f);
  });
  bind_global("create_polytube()", [] { return create_polytube(); });
  bind_global("to_polytube(entity)", [](script_call& call, entity& e) -> polytube& {
    return static_cast<polytube&>(convert_entity(call, e, is_polytube(e), "to_polytube(): ", " is not a polytube"));
  });
}

}  // namespace zv
