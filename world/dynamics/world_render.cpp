// The world render: the level seen from one camera. A walk from the camera's region through the open
// portals narrows a screen rectangle at every portal; it finds the regions that can be seen and
// makes exactly those active for the next world frame. Their meshes go to the frame's render list,
// their visible entities are culled against the clip planes the walk left in each region and drawn
// with a fade for distance, and their lights are added.
//
// Screen rectangles are in normalised device coordinates, (-1, -1) to (1, 1), y up: a projected
// point keeps the sign of its y, since the clip planes built from a rectangle take its y upward in
// the camera's frame (a portal above the centre of the view narrows the view upward).
#include <algorithm>
#include <cmath>

#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/conglomerate_members.h"
#include "entity/entity_services.h"
#include "hero/hero_services.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/light_queries.h"
#include "visual/visual_rep.h"
#include "visual/visual_services.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/hook_calls.h"
#include "world/terrain/terrain.h"

namespace zv {

namespace {

// A portal is seen through from no nearer than this in front of the eye.
constexpr float portal_near = 0.02f;
// Standing in a portal's opening: the eye moved this far ahead, as a sphere of this radius.
constexpr float opening_step = 0.015f;
constexpr float opening_radius = 0.03f;
constexpr float camera_sphere_radius = 0.25f;
// The level meshes are drawn in the lights of list 1 (level geometry).
constexpr uint32_t level_geometry_lights = 0x2000000;

bool flag(int index) {
  return startup_options::instance != nullptr && startup_options::instance->flags[index];
}

// What the walk and the culls need of the camera's view.
struct view_frame {
  vector3d eye, right, up, axis;  // the eye and its axes in world space (axis: the way it looks)
  matrix4x4 world_to_view;
  matrix4x4 view_projection;
  float near_distance = portal_near;
  float far_distance = 300.0f;
  float scale_x = 1.0f, scale_y = 1.0f;    // the projection's x and y scales
  float offset_x = 0.0f, offset_y = 0.0f;  // and centre shifts (off-centre projections)
  bool exact_planes = false;  // the camera stands in its own region: planes through the rectangle
};

view_frame make_view_frame(const view_transforms& v) {
  view_frame f;
  f.world_to_view = v.world_to_view;
  f.view_projection = v.world_to_view * v.projection;
  matrix4x4 to_world;
  v.world_to_view.inverse(to_world);
  f.right = vector3d(to_world.m[0], to_world.m[1], to_world.m[2]);
  f.up = vector3d(to_world.m[4], to_world.m[5], to_world.m[6]);
  f.axis = vector3d(to_world.m[8], to_world.m[9], to_world.m[10]);
  f.eye = vector3d(to_world.m[12], to_world.m[13], to_world.m[14]);
  f.near_distance = v.near_distance;
  const float q = v.projection.m[10];
  if (q > 1.0f) f.far_distance = q * v.near_distance / (q - 1.0f);
  f.scale_x = v.projection.m[0];
  f.scale_y = v.projection.m[5];
  f.offset_x = v.projection.m[8];
  f.offset_y = v.projection.m[9];
  return f;
}

// The point of the screen position (x, y) at view depth z, in world space.
vector3d on_screen(const view_frame& f, float x, float y, float z) {
  return f.eye + f.right * ((x - f.offset_x) * z / f.scale_x) + f.up * ((y - f.offset_y) * z / f.scale_y) + f.axis * z;
}

// The four planes through the eye and the edges of the rectangle seen at the near distance, normals
// inward.
void add_side_planes(convex_volume& v, const view_frame& f, const float rect[4]) {
  const float z = f.near_distance;
  const vector3d corners[4] = {on_screen(f, rect[0], rect[1], z), on_screen(f, rect[2], rect[1], z),
                               on_screen(f, rect[2], rect[3], z), on_screen(f, rect[0], rect[3], z)};
  const vector3d inside = on_screen(f, 0.5f * (rect[0] + rect[2]), 0.5f * (rect[1] + rect[3]), 2.0f * z);
  for (int i = 0; i < 4; ++i) {
    vector3d n = vector3d_cross(corners[i] - f.eye, corners[(i + 1) % 4] - f.eye);
    if (vector3d_dot(n, inside - f.eye) < 0.0f) n = -n;
    plane p;
    v.add_plane(p.set(f.eye, n));
  }
}

void build_clip_planes(region& r, const view_frame& f, const float rect[4]) {
  r.clip_planes.planes.clear();
  plane near_plane;
  near_plane.set(f.eye + f.axis * f.near_distance, f.axis);
  if (f.exact_planes) {
    add_side_planes(r.clip_planes, f, rect);
    r.clip_planes.add_plane(near_plane);
    return;
  }
  // The view frustum: the whole screen's sides, the plane of the eye moved to the near distance,
  // and the far plane.
  static constexpr float whole_screen[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  add_side_planes(r.clip_planes, f, whole_screen);
  r.clip_planes.add_plane(near_plane);
  plane far_plane;
  r.clip_planes.add_plane(far_plane.set(f.eye + f.axis * f.far_distance, -f.axis));
}

bool sphere_seen(const region& r, const vector3d& centre, float radius) {
  return r.clip_planes.touches_sphere(sphere{centre, radius});
}

class region_walk {
public:
  region_walk(world_dynamics_system& world, const view_frame& frame, bool exact)
      : world_(world), frame_(frame), exact_(exact) {}

  void walk(region_entry* entry, const float rect[4]) {
    region& r = *entry->reg;
    const bool was_active = r.is_active();
    r.visit_stamp = region_visit_stamp;
    r.set_active(true);
    if (!r.is_active()) return;  // held inactive by a script
    visible_region* record = find(r);
    if (record == nullptr) {
      world_.visible_regions.push_back({&r, {rect[0], rect[1], rect[2], rect[3]}});
    } else if (exact_) {
      record->rect[0] = std::min(record->rect[0], rect[0]);
      record->rect[1] = std::min(record->rect[1], rect[1]);
      record->rect[2] = std::max(record->rect[2], rect[2]);
      record->rect[3] = std::max(record->rect[3], rect[3]);
    }
    if (exact_) {
      build_clip_planes(r, frame_, rect);
    } else if (!was_active) {
      view_frame frustum = frame_;
      frustum.exact_planes = false;
      build_clip_planes(r, frustum, rect);
    }
    for (const level_portal_link& link : entry->links) {
      const portal& p = *portal_of(link);
      region_entry* beyond = far_entry_of(link);
      region& next = *beyond->reg;
      if (p.closed || next.visit_stamp == region_visit_stamp) continue;
      if (!exact_ && next.is_active()) continue;
      follow(r, p, beyond, rect);
    }
    r.visit_stamp = region_visit_stamp - 1;
  }

private:
  visible_region* find(const region& r) {
    for (visible_region& v : world_.visible_regions) {
      if (v.region == &r) return &v;
    }
    return nullptr;
  }

  void follow(const region& from, const portal& p, region_entry* beyond, const float rect[4]) {
    if (!sphere_seen(from, p.centre, p.radius)) return;
    const vector3d n = beyond == p.second ? -p.normal : p.normal;
    const vector3d d = frame_.eye - p.centre;
    const float centre_depth = frame_.world_to_view.m[2] * p.centre.x + frame_.world_to_view.m[6] * p.centre.y +
                               frame_.world_to_view.m[10] * p.centre.z + frame_.world_to_view.m[14];
    if (p.radius + centre_depth < portal_near) return;  // wholly behind the eye
    const float along = vector3d_dot(d, n);
    if (d.length2() * p.margin_factor > along * along) return;
    if (p.touches_sphere(frame_.eye + frame_.axis * opening_step, opening_radius)) {
      walk(beyond, rect);  // in the opening: the next region is seen through the whole rectangle
      return;
    }
    if (p.vertices.size() < 4) return;
    const vector3d* corners[5] = {&p.vertices[0], &p.vertices[1], &p.vertices[2], &p.vertices[3], nullptr};
    vector3d spare[2];
    plane in_front;
    in_front.set(frame_.eye + frame_.axis * portal_near, frame_.axis);
    clip_quad_by_plane(corners, in_front, spare);
    if (corners[0] == nullptr) return;
    float seen[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const vector3d* c : corners) {
      if (c == nullptr) break;
      const matrix4x4& m = frame_.view_projection;
      const float x = c->x * m.m[0] + c->y * m.m[4] + c->z * m.m[8] + m.m[12];
      const float y = c->x * m.m[1] + c->y * m.m[5] + c->z * m.m[9] + m.m[13];
      const float w = c->x * m.m[3] + c->y * m.m[7] + c->z * m.m[11] + m.m[15];
      seen[0] = std::min(seen[0], x / w);
      seen[1] = std::min(seen[1], y / w);
      seen[2] = std::max(seen[2], x / w);
      seen[3] = std::max(seen[3], y / w);
    }
    const float narrowed[4] = {std::max(seen[0], rect[0]), std::max(seen[1], rect[1]), std::min(seen[2], rect[2]),
                               std::min(seen[3], rect[3])};
    if (narrowed[2] - narrowed[0] > 0.0f && narrowed[3] - narrowed[1] > 0.0f) walk(beyond, narrowed);
  }

  world_dynamics_system& world_;
  const view_frame& frame_;
  bool exact_;
};

bool has_motion_trail(entity* e) { return ask_hook(get_entity_services().has_motion_trail, false, e); }

}  // namespace

// --- The render -----------------------------------------------------------------------------------

void world_dynamics_system::render(entity* camera, int hero_index) {
  if (auto* stand_in = get_world_part_hooks().render) {
    stand_in(*this, camera, hero_index);
    return;
  }
  // 1, 2.
  if (++render_stamp == 0) render_stamp = 1;
  environment_pass = !flag(startup_flag::DISABLE_ENV_PASS);
  decal_pass = !flag(startup_flag::DISABLE_DECAL_PASS);
  detail_pass = !flag(startup_flag::DISABLE_DETAIL_PASS);
  render_camera = camera;
  for (const sorted_draw_entry& d : sorted_draw_list) {
    if (d.e != nullptr) d.e->flag_word1 &= ~F1_DRAWN;
  }
  visible_regions.clear();
  sorted_draw_list.clear();
  terrain* level = level_terrain_data;
  const visual_services& vs = get_visual_services();
  view_transforms view;
  if (camera == nullptr || level == nullptr || !ask_hook(vs.get_view, false, view)) return;
  // 3, 4.
  camera->compute_sector(level_space, false);
  entity* hero = hero_index >= 0 && hero_index < hero_slots ? heroes[hero_index] : nullptr;
  if (flag(startup_flag::BSP_SPRAY_PAINT) && hero != nullptr && entity_registry::instance != nullptr) {
    if (entity* filler = entity_registry::instance->find_entity(entity_id("SPACE_FILLER"), entity_flavor::IGNORE_FLAVOR, true)) {
      filler->set_rel_position(hero->get_abs_position());
      filler->compute_sector(level_space, false);
      filler->set_active(true);
      filler->set_visible(true);
    }
  }
  // 5.
  view_frame frame = make_view_frame(view);
  const vector3d at = camera->get_abs_position();
  auto* camera_entry = static_cast<region_entry*>(camera->get_primary_region());
  const sector* s = level->find_sector(at);
  region_entry* start = camera_entry;
  if (s == nullptr || s->entry == nullptr || camera_entry == nullptr || s->entry->reg != camera_entry->reg) {
    start = hero != nullptr ? static_cast<region_entry*>(hero->get_primary_region()) : nullptr;
  }
  frame.exact_planes = camera_entry != nullptr && s != nullptr && s->entry != nullptr && s->entry->reg == camera_entry->reg;
  if (start == nullptr) return;
  // 6-8.
  gfxSetViewMatrix(view.world_to_view);
  for (const std::unique_ptr<region>& r : level->regions) r->set_active(false);
  ++region_visit_stamp;
  visible_regions.reserve(level->regions.size() + 1);
  static constexpr float whole_screen[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  region_walk(*this, frame, options == nullptr || options->portal_view_culling).walk(start, whole_screen);
  // 9, 10.
  view_position = at;
  for (const visible_region& v : visible_regions) collect_region_entities(v, camera, hero_index);
  vector3d stop(0.0f, 0.0f, 0.0f);
  camera_clear = world_sphere_sweep(at, camera_sphere_radius, vector3d(0.0f, 0.0f, 0.0f), camera_entry, stop, true);
  // 11, 12.
  gfxRenderParams level_mesh;
  level_mesh.flags = GFX_RP_ENTITY;
  for (const visible_region& v : visible_regions) {
    const node_vector<gfxMesh*>& meshes = static_cast<region*>(v.region)->meshes;
    for (size_t i = meshes.size(); i-- > 0;) {
      if (meshes[i] == nullptr) continue;
      meshes[i]->flags |= level_geometry_lights;
      gfxListAddMesh(meshes[i], matrix4x4(), &level_mesh);
    }
  }
  const entity_services& es = get_entity_services();
  for (const sorted_draw_entry& d : sorted_draw_list) {
    if (d.e != nullptr) call_hook(es.render, d.e, 3, d.fade);
  }
  // 13-15.
  if (hero != nullptr) call_hook(get_hero_services().draw_goal_overlay, hero);
  add_region_lights(camera);
}

void world_dynamics_system::collect_visible_entities(entity* camera, int hero_index) {
  if (camera == nullptr) return;
  view_position = camera->get_abs_position();
  for (const visible_region& v : visible_regions) collect_region_entities(v, camera, hero_index);
}

void world_dynamics_system::collect_region_entities(const visible_region& record, entity* camera, int hero_index) {
  auto& r = *static_cast<region*>(record.region);
  entity* hero = hero_index >= 0 && hero_index < hero_slots ? heroes[hero_index] : nullptr;
  level_region_entry* hero_region = hero != nullptr ? hero->get_primary_region() : nullptr;
  const vector3d eye = camera->get_abs_position();
  for (size_t i = 0; i < r.render.size(); ++i) {
    entity* e = r.render[i];
    if (e == nullptr || (e->flag_word1 & F1_DRAWN) != 0) continue;
    const bool trail = has_motion_trail(e);
    if (!((e->is_rendered() && (e->flag_word1 & F1_HAS_MESH) != 0) || trail)) continue;
    float fade = 1.0f;
    const entity_flavor kind = e->flavor;
    const bool always = (kind == entity_flavor::NEOLIGHT && (ask_hook(get_visual_services().neolight_type, 0, e) & ~1) == 2) ||
                        kind == entity_flavor::BEAM || kind == entity_flavor::SCANNER || kind == entity_flavor::POLYTUBE ||
                        (e->flag_word2 & F2_IN_SCENE_ANIM) != 0 || trail;
    if (!always) {
      if (e->get_flag12() && (hero_region == nullptr || e->regions.count(hero_region) == 0)) continue;
      const vector3d centre = e->get_visual_center();
      // An entity drawn by its visual rep alone has no mesh radius: the rep's own radius bounds what
      // it draws, or a billboard whose centre has just left the view would vanish while in sight.
      float visual_radius = e->get_visual_radius();
      if (e->get_mesh() == nullptr && e->vrep != nullptr) visual_radius = std::max(visual_radius, e->vrep->get_radius(0.0f));
      const float radius = visual_radius * e->get_abs_po()->get_x_facing().length();
      if (!sphere_seen(r, centre, radius)) continue;
      const float distance = (centre - eye).length();
      if (kind == entity_flavor::PARTICLE) {
        if (options != nullptr && options->particle_culling && distance > radius + options->particle_cull_distance) continue;
      } else if (kind == entity_flavor::CONGLOMERATE && options != nullptr && options->conglomerate_culling &&
                 conglomerate_is_character(e)) {
        if (distance > radius + options->conglomerate_cull_distance) continue;
      } else if (options != nullptr && options->distance_fading) {
        const float s = options->fade_scale;
        const float near_limit = s > 0.0f ? radius + options->fade_min_distance * (s * radius) : radius + options->fade_min_distance;
        const float far_limit = s > 0.0f ? radius + s * radius * options->fade_max_distance : radius + options->fade_max_distance;
        if (distance > far_limit) continue;
        if (distance > near_limit) fade = 1.0f - (distance - near_limit) / (far_limit - near_limit);
      }
    }
    e->flag_word1 |= F1_DRAWN;
    if (is_hero(e)) fade = std::min(fade, ask_hook(get_hero_services().camera_fade, 1.0f, e));
    sorted_draw_list.push_back({e, fade});
  }
}

void world_dynamics_system::add_region_lights(entity* camera) {
  const int stamp = ++entity::pass_counter;
  entity* view_entity = scripted_camera && quillo_cam != nullptr ? quillo_cam : heroes[0];
  // The view camera is the camera drawn: the game renders with its current camera.
  if (options != nullptr && options->force_view_camera_lighting && camera != nullptr) view_entity = camera;
  const level_region_entry* view_region = view_entity != nullptr ? view_entity->get_primary_region() : nullptr;
  const light_queries& queries = installed_light_queries();
  if (queries.light_entity == nullptr || queries.light_description == nullptr) return;
  for (const visible_region& v : visible_regions) {
    auto& r = *static_cast<region*>(v.region);
    for (light* l : r.lights) {
      if (l == nullptr) continue;
      entity* source = queries.light_entity(l);
      gfxLightDesc desc;
      if (source == nullptr || source->pass_stamp == stamp || !queries.light_description(l, desc)) continue;
      desc.near_dist = source->get_light_near_range();
      desc.far_dist = source->get_light_cutoff_range();
      const po& placement = *source->get_abs_po();
      if (desc.kind == 0) {  // a point light; any other kind shines one way
        const vector3d p = placement.get_position();
        gfxListAddLight(desc, gfxVec4{p.x, p.y, p.z, 1.0f}, gfxVec4{});
      } else {
        if (view_region == nullptr || view_region->get_region() != &r) continue;
        desc.kind = 2;
        const vector3d d = -placement.get_y_facing();
        gfxListAddLight(desc, gfxVec4{}, gfxVec4{d.x, d.y, d.z, 0.0f});
      }
      source->pass_stamp = stamp;
    }
  }
}

}  // namespace zv
