/*
 * Draws a path of points as a round tube or as a flat ribbon turned to the hero, and moves the
 * points over time. Each frame advance scrolls the texture and runs the point animations, which
 * write into the control points and mark the curve dirty. Drawing rebuilds the smoothed curve if
 * it is in use and dirty, then passes the points to draw_polytube, which builds a scratch mesh
 * quad by quad. Code that changes a control point must set the dirty flag, or the smoothed curve
 * keeps its old shape. Region filing follows the control points, so one polytube can lie in
 * several regions.
 */
#include "entity/kinds/polytube.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/base/random.h"
#include "core/math/matrix4x4.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/material.h"
#include "world/entity_lists.h"
#include "world/level_space.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float inv_rand_max = 1.0f / 32767.0f;

// Each component (2 rand / 32767 - 1) times scale, drawn for z, y and x in that order.
vector3d random_offset(float scale) {
  // A draw of 0 gives -scale and 32767 gives +scale. The order of the draws decides which
  // component gets which random number, so changing it changes the result for the same seed.
  vector3d v;
  v.z = (2.0f * static_cast<float>(zv_rand()) * inv_rand_max - 1.0f) * scale;
  v.y = (2.0f * static_cast<float>(zv_rand()) * inv_rand_max - 1.0f) * scale;
  v.x = (2.0f * static_cast<float>(zv_rand()) * inv_rand_max - 1.0f) * scale;
  return v;
}

// A zero vector comes back as it is, which spares callers a division by zero; unit_if_long below
// also leaves vectors of length 1e-5 or less alone.
vector3d unit_or_same(const vector3d& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : v;
}

vector3d unit_if_long(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

// Drops whole tiles once v is beyond 16 either way, which keeps the coordinate small on long paths
// and leaves a repeating texture in place: 17.25 becomes 0.25 and -17.25 becomes -0.25.
float wrap_v(float v) {
  if (std::fabs(v) > 16.0f) {
    if (v > 1.0f) {
      v -= std::floor(v);
    } else if (v < -1.0f) {
      v += std::floor(std::fabs(v));
    }
  }
  return v;
}

// One quad: four vertices in order, drawn as a strip whose repeated ends keep it apart from the
// quads beside it.
struct quad_vertex {
  vector3d position;
  vector3d normal;
  float u, v;
};

// Returns false when the section gets no storage; the callers then stop, and the quads added so
// far are still drawn.
bool add_quad(const quad_vertex (&q)[4], uint32_t color) {
  gfxIndexPair* pairs = nullptr;
  gfxPositionRecord* positions = nullptr;
  gfxAttributeRecord* attributes = nullptr;
  gfxMeshAddSection(6, 4, 4, &pairs, &positions, &attributes);
  if (pairs == nullptr || positions == nullptr || attributes == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    const quad_vertex& c = q[i];
    positions[i] = {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z};
    attributes[i] = gfxAttributeRecord{color, {{c.u, c.v}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
  }
  // Doubling the first and last corner makes triangles without area between neighbouring quads, so
  // nothing shows there.
  static constexpr uint16_t offsets[6] = {0, 0, 1, 2, 3, 3};
  for (int i = 0; i < 6; ++i) {
    // The offset is added to the value gfxMeshAddSection left in the pair, which thus serves as
    // the quad's base index; a plain assignment would lose it.
    pairs[i].position = static_cast<uint16_t>(pairs[i].position + offsets[i]);
    pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + offsets[i]);
  }
  return true;
}

// Needs at least two points and 3 to max_sides sides, which draw_polytube sees to; more sides
// would overrun the tables.
void draw_tube(const vector3d* points, int count, float r, int sides, uint32_t color, float tiles, float max_length) {
  // The tables are shared by all calls and refilled at the start of each; four sides give the
  // angles 0, 90, 180 and 270 degrees.
  static float sin_table[polytube::max_sides];
  static float cos_table[polytube::max_sides];
  for (int i = 0; i < sides; ++i) {
    const float a = static_cast<float>(i) * two_pi / static_cast<float>(sides);
    sin_table[i] = std::sin(a);
    cos_table[i] = std::cos(a);
  }
  float v = 0.0f, drawn = 0.0f;
  vector3d prev = points[0];
  // A negative max_length means no limit. Otherwise drawing ends once the drawn length, overlaps
  // included, reaches it.
  for (int k = 1; k < count && (max_length < 0.0f || drawn < max_length); ++k) {
    const vector3d q = points[k];
    const vector3d d = q - prev;
    const float length = d.length();
    // Repeated points have no direction and would divide by zero, so they are passed over.
    if (length == 0.0f) {
      prev = q;
      continue;
    }
    const vector3d dir = d * (1.0f / length);
    // The reference axis must not run along the segment, or the cross product would vanish. Within
    // about 26 degrees of the z axis, y is taken instead.
    const vector3d ref = std::fabs(dir.z) >= 0.9f ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
    const vector3d a = unit_if_long(vector3d_cross(dir, ref));
    const vector3d b = unit_if_long(vector3d_cross(a, dir));
    // Each segment is lengthened by a tenth of the radius at both ends so that neighbours overlap
    // at bends. With radius 0.5, a segment of length 2 is drawn 2.1 long.
    const float e = 0.1f * r;
    float drawn_length = length + 2.0f * e;
    // The last piece is cut to what is left: with a limit of 3 and 2.1 already drawn, 0.9 remains.
    if (max_length >= 0.0f && drawn + drawn_length > max_length) drawn_length = max_length - drawn;
    const vector3d start = prev - dir * e;
    const vector3d end = start + dir * drawn_length;
    const float dv = drawn_length * tiles;
    const float du = 1.0f / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
      // The last side closes the ring by going back to corner 0. Its u is still ui + du, thus 1
      // and not 0, so the texture does not run backwards across that side.
      const int j = i + 1 < sides ? i + 1 : 0;
      const vector3d ni = unit_or_same(a * sin_table[i] + b * cos_table[i]);
      const vector3d nj = unit_or_same(a * sin_table[j] + b * cos_table[j]);
      const float ui = static_cast<float>(i) / static_cast<float>(sides);
      const quad_vertex quad[4] = {{start + ni * r, ni, ui, v},
                                   {start + nj * r, nj, ui + du, v},
                                   {end + ni * r, ni, ui, v + dv},
                                   {end + nj * r, nj, ui + du, v + dv}};
      if (!add_quad(quad, color)) return;
    }
    drawn += drawn_length;
    v = wrap_v(v + dv);
    prev = q;
  }
}

void draw_ribbon(const vector3d* points, int count, float r, uint32_t color, float tiles, const po& placement,
                 float max_length, float start_v) {
  // The viewer (the player's hero) in the polytube's space; its origin when there is none.
  vector3d viewer(0.0f, 0.0f, 0.0f);
  if (auto get_hero = get_world_hooks().get_hero) {
    if (entity* hero = get_hero(0)) {
      const vector3d rel = hero->get_abs_position() - placement.get_position();
      // Dot products with the three axes turn the world offset into local coordinates, the space
      // the path points are in.
      viewer = vector3d(vector3d_dot(rel, placement.get_x_facing()), vector3d_dot(rel, placement.get_y_facing()),
                        vector3d_dot(rel, placement.get_z_facing()));
    }
  }
  float v = start_v, drawn = 0.0f;
  vector3d prev = points[0];
  bool have_previous = false;
  vector3d previous_side, previous_s;
  for (int k = 1; k < count && (max_length < 0.0f || drawn < max_length); ++k) {
    const vector3d q = points[k];
    const vector3d d = q - prev;
    float length = d.length();
    if (length == 0.0f) {
      prev = q;
      continue;
    }
    const vector3d dir = d * (1.0f / length);
    // The side vector is at right angles to both the path and the line from the viewer, so the
    // ribbon shows its flat face. It is worked out per segment, as the view changes along the
    // path.
    const vector3d side = unit_if_long(vector3d_cross(dir, prev - viewer));
    // Segments join when their side vectors differ by less than about 45 degrees. A joined segment
    // starts with its neighbour's side vector, so the edge does not jump; a sharper change starts
    // a separate piece with a small overlap.
    bool joins = have_previous && vector3d_dot(side, previous_side) > 0.7f;
    if (max_length >= 0.0f && drawn + length > max_length) {
      length = max_length - drawn;
      joins = false;
    }
    vector3d start = prev;
    if (!joins) {
      const float e = 0.05f * r;
      // With radius 0.5 the overlap is 0.025 at each end, so the piece grows by 0.05.
      length += 2.0f * e;
      start = prev - dir * e;
    }
    const vector3d end = start + dir * length;
    const vector3d s = side * r;
    const vector3d s0 = joins ? previous_s : s;
    const float dv = length * tiles;
    const quad_vertex quad[4] = {
        {start + s0, s, 0.0f, v}, {start - s0, s, 1.0f, v}, {end + s, s, 0.0f, v + dv}, {end - s, s, 1.0f, v + dv}};
    if (!add_quad(quad, color)) return;
    have_previous = true;
    previous_side = side;
    previous_s = s;
    drawn += length;
    v = wrap_v(v + dv);
    prev = q;
  }
}

}  // namespace

// ---- construction ----

polytube::polytube(const entity_id& identity, uint32_t construction_flags)
    : entity(identity, entity_flavor::POLYTUBE, construction_flags) {
  set_defaults();
}

polytube::polytube(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  read_entity_chunk(file);
  // The defaults come after the reading, so the curve settings they assign replace any set before.
  // The dirty flag makes the first smoothed drawing build the curve.
  set_defaults();
}

polytube::~polytube() {
  // The polytube owns its material, a clone or one it made itself, and so deletes it here.
  delete mat;
  mat = nullptr;
}

void polytube::set_defaults() {
  curve.subdivisions = 5;
  curve.type = 2;
  curve.end_points = true;
  curve.dirty = true;
  flag_word1 |= F1_HAS_MESH;
}

void polytube::frame_advance(float dt) {
  // The points move before the base step, so that step already works with this frame's positions.
  advance(dt);
  entity::frame_advance(dt);
}

void polytube::render(render_context*, int, float) { draw(); }

entity* polytube::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<polytube>(identity, construction_flags);
  copy->flavor = entity_flavor::POLYTUBE;
  copy->copy_instance_data(*this);
  return copy.release();
}

// The curve points and the dirty flag are copied together, so a clean curve needs no rebuilding in
// the copy. Point animations are not taken over: the copy starts at the prototype's current points
// with nothing added to run.
void polytube::copy_instance_data(polytube& p) {
  set_material(p.mat);
  curve.control_pts = p.curve.control_pts;
  curve.curve_pts = p.curve.curve_pts;
  curve.subdivisions = p.curve.subdivisions;
  curve.type = p.curve.type;
  curve.end_points = p.curve.end_points;
  curve.num_segments = p.curve.num_segments;
  curve.dirty = p.curve.dirty;
  tiles_per_meter = p.tiles_per_meter;
  num_sides = p.num_sides;
  tube_radius = p.tube_radius;
  use_curve = p.use_curve;
  max_length = p.max_length;
  additive = p.additive;
  v_speed = p.v_speed;
  start_v = p.start_v;
  entity::copy_instance_data(*this, p);
}

// ---- materials ----

void polytube::set_material(material* m) {
  // The old material goes before the new one is cloned, so m must not be this polytube's own
  // material. Null leaves it without one.
  delete mat;
  mat = m != nullptr ? m->clone() : nullptr;
}

void polytube::set_material_texture(const pooled_string& name) {
  if (mat == nullptr) {
    auto make = get_material_hooks().new_material;
    // With no material and no hook to make one, the texture name is dropped.
    if (make == nullptr) return;
    mat = make();
  }
  mat->set_texture(name);
}

// ---- point animations ----

void polytube::sync_point_anims(bool force) {
  // The animation list is either empty or at least as long as the control points. Unless forced it
  // stays empty, so polytubes without animations carry no list.
  if (point_anims.empty() && !force) return;
  while (point_anims.size() < curve.control_pts.size()) point_anims.emplace_back();
}

void polytube::add_control_pt(const vector3d& p) {
  curve.control_pts.push_back(p);
  curve.dirty = true;
  sync_point_anims(false);
}

void polytube::start_point_anim(int index, const vector3d& point, const vector3d& vector, float duration,
                                int32_t anim_flags) {
  if (point_anims.empty()) point_anims.reserve(curve.control_pts.size());
  sync_point_anims(true);
  if (index < 0 || static_cast<size_t>(index) >= point_anims.size()) return;
  point_anim& a = point_anims[static_cast<size_t>(index)];
  // A duration of 0 or less stops the animation, which also keeps the divisions below away from
  // zero.
  if (duration <= 0.0f) {
    a.flags &= ~point_anim::RUNNING;
  } else {
    a.flags = anim_flags;
    a.origin = point;
    if (anim_flags & point_anim::RANDOM) {
      // For a random animation vector.x is the largest offset per axis and the other components
      // are ignored. Otherwise the vector is the whole path: (0, 3, 4) over 2 seconds gives
      // distance 5 and speed 2.5.
      a.distance = vector.x;
      const vector3d d = random_offset(a.distance);
      const float l = d.length();
      a.direction = unit_or_same(d);
      a.speed = l / duration;
    } else {
      a.distance = vector.length();
      a.direction = unit_or_same(vector);
      a.speed = a.distance / duration;
    }
    a.duration = duration;
    a.time_left = duration;
    a.flags |= point_anim::RUNNING;
  }
  update_region_frame_lists();
}

void polytube::advance_anim(point_anim& a, vector3d& p, float dt) {
  // The step is cut to the time left so that the point stops at its target. With 0.1 left and dt
  // 0.25 it moves for 0.1, and the remaining 0.15 is dropped.
  const float step = dt > a.time_left ? a.time_left : dt;
  a.time_left = dt > a.time_left ? 0.0f : a.time_left - dt;
  p += a.direction * (step * a.speed);
  if (a.time_left > 0.0f) return;
  if ((a.flags & (point_anim::REPEAT | point_anim::REPEAT_DOUBLE)) == 0) {
    a.flags &= ~point_anim::RUNNING;
  } else if (a.flags & point_anim::RANDOM) {
    // The new target is measured from the origin, not from the present position, so the point does
    // not wander off however often it repeats.
    const vector3d target = a.origin + random_offset(a.distance);
    const vector3d d = target - p;
    a.direction = unit_or_same(d);
    a.time_left = a.duration;
    a.speed = d.length() / a.duration;
  } else {
    a.direction = -a.direction;
    // Plain repeating goes out and back between the start and the end. The double form takes twice
    // as long per leg and so passes through the start: with distance 5 it swings from +5 to -5 and
    // back.
    a.time_left = (a.flags & point_anim::REPEAT_DOUBLE) ? 2.0f * a.duration : a.duration;
  }
}

// A negative index stops every animation and frees the list. With snap the points return to their
// origins, which must happen before the list is cleared.
void polytube::kill_point_anim(int index, bool snap) {
  auto kill = [&](size_t i) {
    if (i >= point_anims.size() || i >= curve.control_pts.size()) return;
    if (snap) {
      curve.control_pts[i] = point_anims[i].origin;
      curve.dirty = true;
    }
    point_anims[i].flags &= ~point_anim::RUNNING;
  };
  if (index >= 0) {
    kill(static_cast<size_t>(index));
    return;
  }
  for (size_t i = 0; i < point_anims.size(); ++i) kill(i);
  point_anims.clear();
  point_anims.shrink_to_fit();
  update_region_frame_lists();
}

void polytube::advance(float dt) {
  if (v_speed != 0.0f) {
    start_v += dt * v_speed;
    // Whole tiles are dropped in either direction, so 1.25 becomes 0.25 and -1.25 becomes -0.25; a
    // single long step is covered too, as 3.5 becomes 0.5.
    if (start_v > 1.0f) {
      start_v -= std::floor(start_v);
    } else if (start_v < -1.0f) {
      start_v += std::floor(std::fabs(start_v));
    }
  }
  for (size_t i = 0; i < point_anims.size() && i < curve.control_pts.size(); ++i) {
    point_anim& a = point_anims[i];
    if ((a.flags & point_anim::RUNNING) == 0) continue;
    advance_anim(a, curve.control_pts[i], dt);
    curve.dirty = true;
  }
}

// ---- drawing ----

int polytube::render_passes() {
  const bool faded = ext != nullptr && ext->render && ext->render->color.a() < 255;
  // A translucent material, an alpha below 255 or additive blending each suffices for the value 2.
  return (mat != nullptr && mat->is_translucent()) || faded || additive != 0 ? 2 : 1;
}

void polytube::draw() {
  if (mat != nullptr) {
    gfxMaterial& m = mat->gfx_record();
    m.blend_mode = additive != 0 ? 3u : 2u;
    m.flags |= 0x1u | 0x4000u;
  }
  const node_vector<vector3d>* points = &curve.control_pts;
  if (use_curve != 0) {
    // The rebuild waits until drawing, so several point changes in one frame cost one rebuild.
    // While the curve is not in use the flag stays set.
    if (curve.dirty) curve.rebuild();
    points = &curve.curve_pts;
  }
  const color32 color = ext != nullptr && ext->render ? ext->render->color : color32(255, 255, 255, 255);
  draw_polytube(points->data(), static_cast<int>(points->size()), tube_radius, num_sides, color, mat, tiles_per_meter,
                *get_abs_po(), max_length, start_v);
}

void draw_polytube(const vector3d* points, int count, float radius, int sides, color32 color, material* m,
                   float tiles_per_meter, const po& placement, float max_length, float start_v) {
  if (count < 2 || sides < 1) return;
  const bool tube = sides >= 3;
  // The side count is cut before the mesh size is computed, so the size matches the quads
  // draw_tube adds.
  if (sides > polytube::max_sides) sides = polytube::max_sides;
  // Room for six index pairs per quad: 8 sides and 5 points need 6 * 8 * 4 = 192, a ribbon through
  // the same points 24. Skipped segments use less.
  const int mesh = gfxCreateMesh(tube ? 6 * sides * (count - 1) : 6 * (count - 1));
  if (mesh == -1) return;
  if (tube) {
    draw_tube(points, count, radius, sides, color.word, tiles_per_meter, max_length);
  } else {
    draw_ribbon(points, count, radius, color.word, tiles_per_meter, placement, max_length, start_v);
  }
  // The calls up to gfxCloseMesh name no mesh and act on the one just created, so no other mesh
  // may be started in between.
  if (m != nullptr) gfxMeshSetMaterial(m->gfx_record());
  const vector3d first = points[0], last = points[count - 1];
  const vector3d middle = (first + last) * 0.5f;
  // Ends at (0, 0, 0) and (4, 0, 0) give a sphere around (2, 0, 0) with radius 2, in the space of
  // the points.
  gfxMeshSetSphere(gfxVec4{middle.x, middle.y, middle.z, 1.0f}, (last - first).length() * 0.5f);
  gfxCloseMesh();
  gfxListAddScratchMesh(mesh, matrix4x4(placement), nullptr);
}

// ---- regions ----

void polytube::compute_sector(level_terrain* terrain, bool) {
  flag_word2 &= ~F2_REFILE_PENDING;
  if (flag_word1 & F1_REGIONS_FORCED) return;
  node_vector<level_region_entry*> reached;
  // A new stamp makes all earlier marks stale at once, so no region has to be cleared. A region
  // bearing it was reached in this pass, which also filters out several points in the same region.
  ++region_visit_stamp;
  const po& placement = *get_abs_po();
  if (terrain != nullptr) {
    for (const vector3d& p : curve.control_pts) {
      level_region_entry* entry = terrain->find_region_entry(placement.xform_point(p));
      if (entry == nullptr || entry->get_region()->visit_stamp == region_visit_stamp) continue;
      entry->get_region()->visit_stamp = region_visit_stamp;
      reached.push_back(entry);
    }
  }
  // Regions that no control point reaches any more are left before new ones are joined. Without a
  // terrain nothing is reached, so the polytube leaves them all.
  for (auto it = regions.begin(); it != regions.end();) {
    level_region* r = (*it)->get_region();
    if (r->visit_stamp != region_visit_stamp) {
      remove_from_region(r);
      it = regions.erase(it);
    } else {
      ++it;
    }
  }
  for (level_region_entry* r : reached)
    if (add_region(r)) add_to_region(r->get_region());
}

// ---- the world's makers ----

entity* read_polytube(chunk_file& file, const entity_id& id, uint32_t construction_flags) {
  auto p = std::make_unique<polytube>(file, id, entity_flavor::POLYTUBE, construction_flags);
  if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_entity_to_list(p.get());
  return p.release();
}

// Unlike read_polytube, this does not file the object in a world list; the caller receives it
// unfiled.
entity* new_polytube(const entity_id& id, uint32_t construction_flags) { return new polytube(id, construction_flags); }

}  // namespace zv
