/*
 * Sweeps a flat fan of light through the level, works out where it meets surfaces and signals when
 * a target enters or leaves it. On each step frame_advance follows the carrier if there is one,
 * gathers nearby triangles when needed, turns the frame, cuts the triangles with the fan's plane
 * and then looks for a target. The geometry is done in the plane x = 0 of beam_frame, with z along
 * the beam. The resulting segments hold the nearest surface pieces by angle; the target test and
 * the drawing read them, so they must be built first.
 */
#include "items/level_objects/scanner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "core/files/chunk_file.h"
#include "entity/base/link_interface.h"
#include "hwl/graphics/gfx_api.h"
#include "items/triggers/trigger.h"
#include "visual/visual_rep.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/terrain/region.h"

namespace zv {

// Called through a pointer so that the source of surfaces can be exchanged; with null the scanner
// simply has none.
scanner::surface_gatherer scanner::gatherer = &scanner::gather_region_surfaces;
// The number of scanners holding a lock. set_locked and the destructor keep it in step with each
// scanner's locked flag.
int scanner::locked_count = 0;

namespace {

// In radians. Overlaps and widths below this count as nothing, which keeps rounding from leaving
// sliver segments behind.
constexpr float angle_eps = 1e-7f;
constexpr float near_z = 0.01f;

// The angle is zero along the beam's z axis and grows toward y, so the point y = 1, z = 1 gives
// about 0.785. This is why y comes first.
float angle_of(float y, float z) { return std::atan2(y, z); }

// Puts the ends in order of angle and fills in the squared distances. The overlap tests in against
// rely on a0 <= a1. Ends (1, 1) and (-1, 1) have angles 0.785 and -0.785, so they are swapped, and
// both distances become 2.
void finish(beam_segment& s) {
  s.a0 = angle_of(s.y0, s.z0);
  s.a1 = angle_of(s.y1, s.z1);
  if (s.a0 > s.a1) {
    std::swap(s.y0, s.y1);
    std::swap(s.z0, s.z1);
    std::swap(s.a0, s.a1);
  }
  s.d0 = s.y0 * s.y0 + s.z0 * s.z0;
  s.d1 = s.y1 * s.y1 + s.z1 * s.z1;
}

// Where the segments p0-p1 and q0-q1 of the plane (y, z) meet, within both.
bool intersect(float py0, float pz0, float py1, float pz1, float qy0, float qz0, float qy1, float qz1, float& y,
               float& z) {
  const float ry = py1 - py0, rz = pz1 - pz0, sy = qy1 - qy0, sz = qz1 - qz0;
  const float denom = ry * sz - rz * sy;
  const float scale = std::sqrt((ry * ry + rz * rz) * (sy * sy + sz * sz));
  // denom is the cross product of the two directions, so comparing it with the product of their
  // lengths makes the test independent of scale. A zero length segment is refused here too, before
  // the divisions.
  if (std::fabs(denom) <= 1e-6f * scale || scale == 0.0f) return false;  // parallel
  const float t = ((qy0 - py0) * sz - (qz0 - pz0) * sy) / denom;
  const float u = ((qy0 - py0) * rz - (qz0 - pz0) * ry) / denom;
  // The small tolerance lets segments that only touch at an end still count as meeting.
  constexpr float tol = 1e-5f;
  if (t < -tol || t > 1.0f + tol || u < -tol || u > 1.0f + tol) return false;
  y = py0 + ry * t;
  z = pz0 + rz * t;
  return true;
}

bool cross_edge(const beam_segment& s, float ey, float ez, float& y, float& z) {
  return intersect(s.y0, s.z0, s.y1, s.z1, 0.0f, 0.0f, ey, ez, y, z);
}

// The point of s on the ray of angle theta (false when the ray misses it).
bool cut_at(const beam_segment& s, float theta, float max_len, float& y, float& z) {
  // The ray has to be a finite segment for intersect, so it is made longer than the distance to
  // either end of s.
  const float reach = 2.0f * max_len + std::sqrt(std::max(s.d0, s.d1));
  return intersect(s.y0, s.z0, s.y1, s.z1, 0.0f, 0.0f, std::sin(theta) * reach, std::cos(theta) * reach, y, z);
}

// The angle is passed in rather than worked out from y and z. After a cut the end then carries
// exactly the other segment's bound, and the two no longer overlap. d0 must follow the point,
// since behind compares it.
void set_start(beam_segment& s, float y, float z, float a) {
  s.y0 = y;
  s.z0 = z;
  s.a0 = a;
  s.d0 = y * y + z * z;
}
void set_end(beam_segment& s, float y, float z, float a) {
  s.y1 = y;
  s.z1 = z;
  s.a1 = a;
  s.d1 = y * y + z * z;
}

// Cuts s at the ray of angle theta, keeping the part before (keep_start) or after it. False when
// the ray misses.
bool trim(beam_segment& s, float theta, float max_len, bool keep_start) {
  float y, z;
  // On a miss s is left untouched, so callers must check the result before using it.
  if (!cut_at(s, theta, max_len, y, z)) return false;
  if (keep_start) {
    set_end(s, y, z, theta);
  } else {
    set_start(s, y, z, theta);
  }
  return true;
}

// Tells whether n is hidden by s, for two segments that share some angles. Clear cases are settled
// by squared distance; otherwise n is behind when the line from the origin to its middle crosses
// s. With s from (-1, 2) to (1, 2), both distances are 5. For n from (0, 2.1) to (1, 2.5) they are
// 4.41 and 7.25, so the middle (0.5, 2.3) decides: its line crosses s at z = 2, and n is behind.
bool behind(const beam_segment& n, const beam_segment& s) {
  const float s_min = std::min(s.d0, s.d1), s_max = std::max(s.d0, s.d1);
  if (n.d0 < s_min && n.d1 < s_min) return false;
  if (n.d0 > s_max && n.d1 > s_max) return true;
  float y, z;
  return intersect(0.0f, 0.0f, 0.5f * (n.y0 + n.y1), 0.5f * (n.z0 + n.z1), s.y0, s.z0, s.y1, s.z1, y, z);
}

// One new segment against the list. With a list to change (store), stored segments are cut or
// removed and their parts beyond n are appended to set_aside; without, only n's fate counts. The
// parts of n split off as segments of their own go to own. False when n is dropped.
bool against(node_vector<beam_segment>* store, const node_vector<beam_segment>& list, beam_segment& n,
             node_vector<beam_segment>& set_aside, node_vector<beam_segment>& own, float max_len) {
  for (size_t i = 0; i < list.size(); ++i) {
    const beam_segment& s = list[i];
    // Removal is only marked during the loop and done later by drop_removed, so indexes and
    // references into the list stay valid.
    if (s.entry == -2) continue;  // removed
    const float overlap = std::min(n.a1, s.a1) - std::max(n.a0, s.a0);
    if (overlap < angle_eps) continue;
    const bool n_behind = behind(n, s);
    const bool equal = std::fabs(n.a0 - s.a0) < angle_eps && std::fabs(n.a1 - s.a1) < angle_eps;
    const bool n_within = n.a0 >= s.a0 - angle_eps && n.a1 <= s.a1 + angle_eps;
    const bool s_within = s.a0 >= n.a0 - angle_eps && s.a1 <= n.a1 + angle_eps;
    beam_segment* changed = store != nullptr ? &(*store)[i] : nullptr;
    if (n_within) {
      if (n_behind) return false;
      // A read-only pass has nothing to cut: n is in front of this segment and goes on to the
      // next.
      if (changed == nullptr) continue;
      if (equal) {
        changed->entry = -2;
        continue;
      }
      // s and changed are the same element when called from merge, so the tail must be copied
      // before the head is trimmed in place. With s from -0.4 to 0.4 and n in front from -0.1 to
      // 0.2, the piece from 0.2 to 0.4 is set aside and s becomes -0.4 to -0.1.
      if (n.a1 < s.a1 - angle_eps) {
        beam_segment tail = s;
        if (trim(tail, n.a1, max_len, false) && tail.a1 - tail.a0 >= angle_eps) set_aside.push_back(tail);
      }
      if (n.a0 > s.a0 + angle_eps && trim(*changed, n.a0, max_len, true) && changed->a1 - changed->a0 >= angle_eps) {
        continue;
      }
      // Reached when no usable head is left before n; a tail already set aside lives on as its own
      // segment.
      changed->entry = -2;
    } else if (s_within) {
      if (!n_behind) {
        if (changed != nullptr) changed->entry = -2;
        continue;
      }
      if (equal) return false;
      // A wide n behind a narrower s shows on both sides of it. The far part goes to own, to be
      // tested from the start of the list, while n itself shrinks to the near part and carries on.
      // With n from -0.3 to 0.3 and s from -0.1 to 0.1, own gets 0.1 to 0.3 and n becomes -0.3 to
      // -0.1.
      if (n.a1 > s.a1 + angle_eps) {
        beam_segment tail = n;
        if (trim(tail, s.a1, max_len, false) && tail.a1 - tail.a0 >= angle_eps) own.push_back(tail);
      }
      // False drops only the near part; whatever went into own is still tested by the caller.
      if (!(n.a0 < s.a0 - angle_eps && trim(n, s.a0, max_len, true) && n.a1 - n.a0 >= angle_eps)) return false;
    } else if (n_behind) {
      // Partly overlapping: the one behind loses the overlapped part.
      const bool cut = n.a0 < s.a0 ? trim(n, s.a0, max_len, true) : trim(n, s.a1, max_len, false);
      if (!cut || n.a1 - n.a0 < angle_eps) return false;
    } else if (changed != nullptr) {
      const bool cut = s.a0 < n.a0 ? trim(*changed, n.a0, max_len, true) : trim(*changed, n.a1, max_len, false);
      if (!cut || changed->a1 - changed->a0 < angle_eps) changed->entry = -2;
    }
  }
  return true;
}

void drop_removed(node_vector<beam_segment>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const beam_segment& s) { return s.entry == -2; }),
             list.end());
}

// A look frame along d: z axis d, x axis up x d, y axis d x x.
po look_frame(const vector3d& d, const vector3d& position) {
  // For a direction close to vertical the usual up vector is nearly parallel to it and the cross
  // product would almost vanish, so the x axis stands in for it.
  const vector3d up = std::fabs(d.y) >= 0.95f ? vector3d(1, 0, 0) : vector3d(0, 1, 0);
  vector3d x = vector3d_cross(up, d);
  const float len = x.length();
  if (len > 1e-5f) x = x * (1.0f / len);
  const vector3d y = vector3d_cross(d, x);
  po p;
  p.from_axes(x, y, d, position);
  return p;
}

// A zero vector comes back unchanged instead of being divided by zero.
vector3d normalised(const vector3d& v) {
  const float len = v.length();
  return len > 0.0f ? v * (1.0f / len) : v;
}

}  // namespace

namespace beam_geometry {

// Limits s to the angles from -a to a, where (ey, ez) and (-ey, ez) are the far ends of the fan's
// edges. With a = 0.5, the segment from (-2, 2) to (2, 2) is cut at y = -1.09 and y = 1.09. An
// edge stops at its far end, so a crossing beyond it is a miss and s is rejected.
bool clip_to_fan(beam_segment& s, float a, float ey, float ez, bool last_test) {
  s.a0 = angle_of(s.y0, s.z0);
  s.a1 = angle_of(s.y1, s.z1);
  const bool out0 = std::fabs(s.a0) > a || s.z0 < near_z;
  const bool out1 = std::fabs(s.a1) > a || s.z1 < near_z;
  float py, pz, ny, nz;
  if (out0 && out1) {
    // Both ends are out on the same side, so the segment does not pass through the fan.
    if ((s.a0 < 0.0f) == (s.a1 < 0.0f)) return false;
    if (!cross_edge(s, ey, ez, py, pz) || !cross_edge(s, -ey, ez, ny, nz)) return false;
    s.y0 = py;
    s.z0 = pz;
    s.y1 = ny;
    s.z1 = nz;
  } else if (out0 || out1) {
    // One end is inside, so only one edge should be crossed; whichever gives a point replaces the
    // outer end.
    if (!cross_edge(s, ey, ez, py, pz) && !cross_edge(s, -ey, ez, py, pz)) return false;
    if (out0) {
      s.y0 = py;
      s.z0 = pz;
    } else {
      s.y1 = py;
      s.z1 = pz;
    }
  }
  // The ends have moved and may be in reverse order, so angles, order and distances are all worked
  // out again.
  finish(s);
  return !last_test || s.a1 - s.a0 >= angle_eps;
}

// Adds a segment while keeping the list free of angular overlap, with the nearer surface winning.
// Pieces split off the new segment go back into the queue, because they have not yet met every
// stored segment. Pieces set aside come from a stored segment that was already clear of the
// others, so they are added directly.
void merge(node_vector<beam_segment>& list, const beam_segment& first, float max_len) {
  node_vector<beam_segment> queue{first}, set_aside, own;
  while (!queue.empty()) {
    beam_segment n = queue.back();
    queue.pop_back();
    set_aside.clear();
    own.clear();
    const bool kept = against(&list, list, n, set_aside, own, max_len);
    drop_removed(list);
    if (kept) list.push_back(n);
    list.insert(list.end(), set_aside.begin(), set_aside.end());
    queue.insert(queue.end(), own.begin(), own.end());
  }
}

// Runs the same test as merge without changing the list, and stops with true as soon as one piece
// is not hidden. An empty list hides nothing. set_aside stays empty, since against fills it only
// when given a store.
bool survives(const node_vector<beam_segment>& list, const beam_segment& first, float max_len) {
  node_vector<beam_segment> queue{first}, set_aside, own;
  while (!queue.empty()) {
    beam_segment n = queue.back();
    queue.pop_back();
    own.clear();
    if (against(nullptr, list, n, set_aside, own, max_len)) return true;
    queue.insert(queue.end(), own.begin(), own.end());
  }
  return false;
}

}  // namespace beam_geometry

// --- scanner ------------------------------------------------------------------------------------

// The fan is the scanner's own drawing: without the has-mesh bit no region lists it for drawing
// and the beam would never show.
scanner::scanner(const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  flag_word1 |= F1_HAS_MESH;
}

scanner::scanner(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : entity(identity, entity_flavor::SCANNER, construction_flags) {
  // Reading happens in this body because virtual calls reach scanner's own overrides only once the
  // base constructor has finished.
  read_entity_chunk(file);
  flag_word1 |= F1_HAS_MESH;
}

// The has-mesh bit is set after the base reset, so it holds whatever flags the caller passes.
void scanner::reset(uint32_t new_flags) {
  entity::reset(new_flags);
  flag_word1 |= F1_HAS_MESH;
}

scanner::~scanner() {
  // A locked scanner that is destroyed leaves the count without raising LEAVE.
  if (locked) --locked_count;
}

// These names must match the ones register_level_object_signals registers.
pooled_string scanner::get_signal_name(int index) {
  if (index == ENTER) return pooled_string("scanner::ENTER");
  if (index == LEAVE) return pooled_string("scanner::LEAVE");
  return entity::get_signal_name(index);
}

bool scanner::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label != "scan_offset") return entity::handle_enx_chunk(file, label);
  file.read_float(scan_offset.x);
  file.read_float(scan_offset.y);
  file.read_float(scan_offset.z);
  return true;
}

// Reads key and value pairs up to "chunkend". Angles are in degrees in the file and in radians in
// memory, so a sweep of 90 becomes about 1.571.
bool scanner::parse_instance(const pooled_string& label, chunk_file& file) {
  if (label != "scanner") return entity::parse_instance(label, file);
  constexpr float degrees = pi / 180.0f;
  pooled_string k;
  for (file.read_string(k); k != "chunkend"; file.read_string(k)) {
    float f = 0.0f;
    if (k == "lookat") {
      file.read_float(lookat.x);
      file.read_float(lookat.y);
      file.read_float(lookat.z);
    } else if (k == "aperture") {
      file.read_float(f);
      aperture = current_aperture = f * degrees;
    } else if (k == "sweep") {
      file.read_float(f);
      // A full turn is stored as the exact constant because frame_advance recognises it by
      // equality; a converted value could differ by rounding.
      sweep = current_sweep = f == 360.0f ? full_circle : f * degrees;
    } else if (k == "speed") {
      file.read_float(f);
      speed = f * degrees;
    } else if (k == "max_len") {
      file.read_float(max_len);
    } else if (k == "flags") {
      file.read_uint(scan_flags);
    } else if (k == "thicknes") {
      file.read_float(thickness);
    } else if (k == "color") {
      file.read_uint(colour.word);
    }
  }
  // Must follow the loop: the start direction depends on both speed and flags, which may come in
  // any order.
  reset_sweep();
  return true;
}

// frame_advance flips the sign of speed at each turning point, so the magnitude is taken first and
// the direction set again from the flags.
void scanner::reset_sweep() {
  sweep_angle = 0.0f;
  speed = std::fabs(speed);
  if ((scan_flags & NEGATIVE_START) != 0) speed = -speed;
}

// Only drops what is held; the gathering itself waits for the next step on which the scanner is
// active.
void scanner::request_surfaces() {
  scan_flags |= SURFACES;
  surfaces.clear();
  surfaces_gathered = false;
}

void scanner::post_load() {
  entity::post_load();
  request_surfaces();
}

// Copies the settings and the present point of the sweep, including the direction in speed. The
// carrier, target, lock and surfaces are left out, so a copy does not inherit a lock that
// locked_count never counted.
void scanner::copy_settings(const scanner& from) {
  lookat = from.lookat;
  aperture = from.aperture;
  sweep = from.sweep;
  max_len = from.max_len;
  scan_flags = from.scan_flags;
  current_aperture = from.current_aperture;
  current_sweep = from.current_sweep;
  speed = from.speed;
  sweep_angle = from.sweep_angle;
  thickness = from.thickness;
  colour = from.colour;
  scan_offset = from.scan_offset;
}

entity* scanner::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<scanner>(identity, entity_flavor::SCANNER, construction_flags);
  entity::copy_instance_data(*copy, *this);
  copy->copy_settings(*this);
  return copy.release();
}

// Acts only on a change, so it can be called on every step and still raise one signal per entry or
// exit. The flag and count are updated first, so anything reacting to the signal sees the new
// state.
void scanner::set_locked(bool on) {
  if (on == locked) return;
  locked = on;
  locked_count += on ? 1 : -1;
  raise_signal(on ? ENTER : LEAVE);
}

void scanner::set_active(bool on) {
  entity::set_active(on);
  // An inactive scanner leaves frame_advance before the target search, so the lock has to be
  // released here or it would stay on.
  if (!on && locked) set_locked(false);
}

void scanner::set_visible(bool on) {
  const bool was = is_visible();
  entity::set_visible(on);
  // The regions' lists need refreshing only when visibility really changed, not on each call.
  if (was == is_visible()) return;
  for (level_region_entry* entry : regions) {
    if (entry != nullptr && entry->get_region() != nullptr) entry->get_region()->update_frame_list(this);
  }
}

// Collects the triangles of static region meshes within max_len into one surface. It has no mesh
// entity, which tells build_footprint that the points are already in world space. Without a world,
// terrain or starting region nothing is added.
void scanner::gather_region_surfaces(scanner& s) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  if (t == nullptr) return;
  const vector3d at = s.get_abs_position();
  level_region_entry* start = s.get_region() != nullptr ? s.get_region() : t->find_region_entry(at);
  if (start == nullptr) return;
  node_vector<level_region_entry*> reached;
  t->gather_regions_in_sphere(reached, start, at, s.max_len, false);
  scan_surface world_geometry;
  for (level_region_entry* entry : reached) {
    auto* r = entry != nullptr ? dynamic_cast<region*>(entry->get_region()) : nullptr;
    if (r == nullptr) continue;
    for (const gfxMesh* m : r->meshes) {
      if (m == nullptr || m->bone_count != 0 || m->positions == nullptr || m->index_pairs == nullptr) continue;
      const auto* p = static_cast<const gfxPositionRecord*>(m->positions);
      for (uint32_t si = 0; si < m->section_count; ++si) {
        const gfxSection& sec = m->sections[si];
        // Sections are read as strips, each vertex after the second closing a triangle: five
        // vertices give (0, 1, 2), (1, 2, 3) and (2, 3, 4). Writing i + 2 on the left avoids
        // unsigned wrap when a section has fewer than two.
        for (uint32_t i = 0; i + 2 < sec.vertex_count; ++i) {
          const uint32_t v = sec.first_vertex + i;
          if (v + 2 >= m->vertex_count) break;
          uint16_t idx[3] = {m->index_pairs[v].position, m->index_pairs[v + 1].position, m->index_pairs[v + 2].position};
          if (idx[0] >= m->position_count || idx[1] >= m->position_count || idx[2] >= m->position_count) continue;
          if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) continue;  // a strip's joint
          scan_triangle tri;
          for (int k = 0; k < 3; ++k) {
            const gfxPositionRecord& rec = p[idx[k]];
            tri.v[k] = vector3d(rec.x, rec.y, rec.z);
          }
          // The vertex normals are the lighting's (an unlit mesh's say nothing): any surface stops
          // the light, so the triangle's own normal is taken, turned toward the scanner.
          vector3d n = vector3d_cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
          // A triangle with almost no area has no usable normal.
          if (n.length2() < 1e-12f) continue;
          // Winding alternates along a strip, so the raw normal may point either way;
          // build_footprint would drop the triangles whose normal points away.
          if (vector3d_dot(n, at - tri.v[0]) < 0.0f) n = -n;
          tri.normal = normalised(n);
          // build_footprint skips unmarked triangles unless mark_all_surfaces is set.
          tri.mark = 1;
          world_geometry.triangles.push_back(tri);
        }
      }
    }
  }
  if (!world_geometry.triangles.empty()) s.surfaces.push_back(std::move(world_geometry));
}

void scanner::frame_advance(float dt) {
  if (carrier != nullptr) {
    entity* c = carrier->owner;
    const bool on = c != nullptr && c->is_alive() && (carrier->get_flags() & ai_interface::ACTIVE) != 0;
    // The carrier decides on every step, so losing its owner, its life or its ACTIVE flag also
    // releases the lock.
    set_active(on);
    auto* brain = dynamic_cast<ai_component*>(carrier);
    if (on && brain != nullptr && (brain->get_flags() & ai_component::DETECTOR) == 0 && brain->eye != nullptr) {
      const po* cp = c->get_abs_po();
      // The eye's look point is given in the owner's frame and lookat is a world position, hence
      // the transform.
      if (cp != nullptr) lookat = cp->xform_point(brain->eye->scanner_lookat);
      set_rel_position(c->get_abs_position() + brain->eye->scanner_offset);
    }
  }
  if (!is_active()) return;

  // The scan surfaces stay with the place they were gathered at.
  const vector3d here = get_abs_position();
  // Moving one unit or more from the gathering place makes the triangles stale. Smaller moves keep
  // them, which spares a gathering on each step of a slow carrier.
  if (surfaces_gathered && (here - surfaces_position).length2() >= 1.0f) {
    scan_flags &= ~SURFACES;
    surfaces.clear();
    surfaces_gathered = false;
  }
  if (!surfaces_gathered) {
    surfaces.clear();
    if (gatherer != nullptr) gatherer(*this);
    // Set even when nothing was found, so an empty place is not searched again on each step.
    surfaces_gathered = true;
    surfaces_position = here;
  }

  // While locked, the fan turns toward the target instead of sweeping. The target is held by a
  // handle, so if its entity has gone the normal sweep resumes.
  if (locked && target.get() != nullptr) {
    vector3d a = lookat - here, b = target.get()->get_abs_position() - here;
    // Only the horizontal direction counts, since panning turns about the vertical.
    a.y = b.y = 0.0f;
    a = normalised(a);
    b = normalised(b);
    // Rounding can push the product of unit vectors just past 1, where acos would give no number.
    float angle = std::acos(std::clamp(vector3d_dot(a, b), -1.0f, 1.0f));
    // The angle is not negative yet, so this one limit holds the fan within its sweep on both
    // sides.
    angle = std::min(angle, current_sweep / 2);
    if (vector3d_cross(a, b).y > 0.0f) angle = -angle;
    sweep_angle = angle;
    pulse_phase += 2.0f * dt;
    if (pulse_phase >= 2.0f) pulse_phase -= 2.0f;
  } else {
    sweep_angle += dt * speed;
    const bool full = current_sweep == full_circle;
    if (speed > 0.0f && sweep_angle > current_sweep / 2) {
      if (full) {
        sweep_angle -= current_sweep;
      } else {
        // The overshoot is reflected so that no movement is lost at the turn. With a sweep of 1.0
        // the limit is 0.5, and an angle of 0.55 becomes 0.45 with the speed reversed. A full
        // circle wraps round instead and keeps its direction.
        sweep_angle = current_sweep - sweep_angle;
        speed = -speed;
      }
    } else if (speed < 0.0f && sweep_angle < -current_sweep / 2) {
      if (full) {
        sweep_angle += current_sweep;
      } else {
        sweep_angle = -current_sweep - sweep_angle;
        speed = -speed;
      }
    }
  }

  // Orientation: panning turns the look direction about the vertical; spinning turns the frame
  // about its own z axis.
  const vector3d d = normalised(lookat - here);
  po frame;
  if ((scan_flags & SPIN) == 0) {
    po turn;
    turn.make_rotate_y(sweep_angle);
    frame = look_frame(normalised(turn.xform_vector(d)), here);
  } else {
    po spin;
    spin.make_rotate_z(sweep_angle);
    frame = spin * look_frame(d, here);
    frame.set_position(here);
  }
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (parent != nullptr && parent->get_abs_po() != nullptr) {
    // The frame was built in world space but set_rel_po takes one relative to the parent. Rounding
    // from the product is removed by making the axes orthonormal again.
    frame = frame * parent->get_abs_po()->inverse();
    frame.orthonormalize();
  }
  set_rel_po(frame);

  const po* abs = get_abs_po();
  beam_frame = abs != nullptr ? *abs : frame;
  // The beam starts at scan_offset, given in the scanner's own frame, so the point is transformed
  // before the origin moves.
  beam_frame.set_position(beam_frame.xform_point(scan_offset));
  const float half = current_aperture / 2;
  const float ey = std::sin(half) * max_len, ez = std::cos(half) * max_len;
  // The footprint comes first because find_target checks whether a candidate is hidden behind
  // these segments. find_target also stores target before set_locked raises its signal.
  build_footprint(half, ey, ez);
  set_locked(find_target(beam_frame, half, ey, ez));

  // Neighbours on one surface become one segment.
  for (size_t i = 0; i + 1 < segments.size();) {
    beam_segment& s = segments[i];
    const beam_segment& n = segments[i + 1];
    // Exact comparison joins only pieces that share an end point and a normal. The index stays put
    // after a join, so one segment can absorb several in a row.
    if (s.y1 == n.y0 && s.z1 == n.z0 && s.normal.x == n.normal.x && s.normal.y == n.normal.y &&
        s.normal.z == n.normal.z) {
      set_end(s, n.y1, n.z1, n.a1);
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else {
      ++i;
    }
  }
  if (mark_all_surfaces) {
    for (const beam_segment& s : segments) {
      if (s.entry < 0 || s.triangle < 0 || static_cast<size_t>(s.entry) >= surfaces.size()) continue;
      scan_surface& entry = surfaces[static_cast<size_t>(s.entry)];
      // Records which triangles the beam has met, so they are still used once mark_all_surfaces is
      // off. Surfaces tied to a mesh entity are left alone.
      if (!entry.mesh.is_set()) entry.triangles[static_cast<size_t>(s.triangle)].mark = 1;
    }
  }
}

// Cuts each triangle with the plane x = 0 of the beam frame, clips the line to the fan and merges
// it into segments, so nearer surfaces hide farther ones whatever order they come in.
void scanner::build_footprint(float half, float ey, float ez) {
  segments.clear();
  for (size_t e = 0; e < surfaces.size(); ++e) {
    const scan_surface& entry = surfaces[e];
    entity* mesh_entity = entry.mesh.get();
    if (entry.mesh.is_set() && mesh_entity == nullptr) continue;  // its entity has gone
    const po* mesh_po = mesh_entity != nullptr ? mesh_entity->get_abs_po() : nullptr;
    for (size_t ti = 0; ti < entry.triangles.size(); ++ti) {
      const scan_triangle& tri = entry.triangles[ti];
      if (tri.mark == 0 && !mark_all_surfaces) continue;
      vector3d v[3];
      for (int k = 0; k < 3; ++k) {
        const vector3d world = mesh_po != nullptr ? mesh_po->xform_point(tri.v[k]) : tri.v[k];
        v[k] = beam_frame.inverse_xform_point(world);
      }
      const int below = (v[0].x < 0.0f) + (v[1].x < 0.0f) + (v[2].x < 0.0f);
      // All three vertices are on one side, so the plane misses the triangle.
      if (below == 0 || below == 3) continue;
      // The vertex alone on its side of the plane.
      int lone = 0;
      for (int k = 0; k < 3; ++k) {
        const bool k_below = v[k].x < 0.0f;
        const int others = (v[(k + 1) % 3].x < 0.0f) + (v[(k + 2) % 3].x < 0.0f);
        if ((k_below && others == 0) || (!k_below && others == 2)) lone = k;
      }
      const vector3d& V = v[lone];
      const vector3d& P = v[(lone + 1) % 3];
      const vector3d& Q = v[(lone + 2) % 3];
      // The plane crosses the two edges that leave the lone vertex. With V.x = -1 and P.x = 3 the
      // point lies 1 / 4 of the way from V to P. One of the two is strictly below zero, so the
      // divisor is never zero.
      const vector3d s0 = V + (P - V) * (std::fabs(V.x) / (std::fabs(V.x) + std::fabs(P.x)));
      const vector3d s1 = V + (Q - V) * (std::fabs(V.x) / (std::fabs(V.x) + std::fabs(Q.x)));
      beam_segment seg;
      seg.y0 = s0.y;
      seg.z0 = s0.z;
      seg.y1 = s1.y;
      seg.z1 = s1.z;
      vector3d n = mesh_po != nullptr ? mesh_po->xform_vector(tri.normal) : tri.normal;
      seg.normal = beam_frame.inverse_xform_vector(n);
      if (seg.z0 < near_z && seg.z1 < near_z) continue;
      const vector3d e0 = normalised(vector3d(0.0f, seg.y0, seg.z0)), e1 = normalised(vector3d(0.0f, seg.y1, seg.z1));
      // The surface faces away from the beam's origin at both ends, so it cannot be lit.
      if (vector3d_dot(seg.normal, e0) >= 0.0f && vector3d_dot(seg.normal, e1) >= 0.0f) continue;
      if (std::fabs(angle_of(seg.y0, seg.z0) - angle_of(seg.y1, seg.z1)) < angle_eps) continue;
      if (!beam_geometry::clip_to_fan(seg, half, ey, ez, true)) continue;
      // The indexes must be set before merging, because pieces cut from this segment copy them and
      // entry also serves as the removal mark.
      seg.entry = static_cast<int>(e);
      seg.triangle = static_cast<int>(ti);
      beam_geometry::merge(segments, seg, max_len);
    }
  }
}

// Treats the entity as an upright line from one unit below its position to one above, cuts that
// down to a piece in the fan's plane and asks whether any of it is in front of the surfaces.
bool scanner::in_beam(entity* e, const po& beam, float half, float ey, float ez) {
  if (e == nullptr || !e->is_alive() || !e->is_visible()) return false;
  const vector3d at = e->get_abs_position();
  const vector3d L = beam.inverse_xform_point(at - vector3d(0.0f, 1.0f, 0.0f));
  const vector3d U = beam.inverse_xform_point(at + vector3d(0.0f, 1.0f, 0.0f));
  if (L.z <= 0.001f || U.z <= 0.001f) return false;
  beam_segment piece;
  // The line runs nearly along the plane, as with an upright fan: it must be within half a unit of
  // it, and its whole length is the piece.
  if (std::fabs(L.x - U.x) < 0.5f) {
    if (std::fabs(L.x) >= 0.5f) return false;
    piece.y0 = L.y;
    piece.z0 = L.z;
    piece.y1 = U.y;
    piece.z1 = U.z;
  } else {
    if ((L.x < 0.0f) == (U.x < 0.0f)) return false;
    const vector3d C = L + (U - L) * (std::fabs(L.x) / (std::fabs(L.x) + std::fabs(U.x)));
    // The line passes through the plane, so the crossing point is widened into a piece up to one
    // unit across. In a level fan with L.x = -1, U.x = 1 and equal y, w is -1 and the piece
    // reaches 0.5 to each side.
    const float w = (L.x - U.x) / std::sqrt((U.y - L.y) * (U.y - L.y) + (L.x - U.x) * (L.x - U.x));
    piece.y0 = C.y + w / 2;
    piece.z0 = C.z;
    piece.y1 = C.y - w / 2;
    piece.z1 = C.z;
  }
  if (!beam_geometry::clip_to_fan(piece, half, ey, ez, false)) return false;
  piece.normal = vector3d(0.0f, 0.0f, -1.0f);
  return beam_geometry::survives(segments, piece, max_len);
}

// With a carrier the visible enemy of highest priority wins; without one, the first hero slot that
// is in the beam. target is overwritten either way, so it becomes null when nobody is found.
bool scanner::find_target(const po& beam, float half, float ey, float ez) {
  entity* found = nullptr;
  auto* brain = dynamic_cast<ai_component*>(carrier);
  if (carrier != nullptr) {
    uint32_t best = 0;
    const uint32_t team = carrier->get_team(), enemies = carrier->get_enemy_teams();
    for (size_t i = 0; ai_component::ai_list != nullptr && i < ai_component::ai_list->size(); ++i) {
      ai_component* other = (*ai_component::ai_list)[i];
      if (other == nullptr || other == brain) continue;
      const uint32_t their = other->get_team();
      // An equal low byte means the same side, except that zero matches nobody.
      if ((their & 0xffu) == (team & 0xffu) && (team & 0xffu) != 0) continue;
      if ((their & 0xffffff00u & enemies) == 0) continue;
      // The priority is the sum of the three upper bytes: 0x00020105 gives 1 + 2 + 0 = 3.
      const uint32_t priority = ((their >> 8) & 0xffu) + ((their >> 16) & 0xffu) + ((their >> 24) & 0xffu);
      // Checked before in_beam to save the geometry for candidates that could not win. On a tie
      // the earlier one in the list stays.
      if (priority <= best) continue;
      if (in_beam(other->owner, beam, half, ey, ez)) {
        best = priority;
        found = other->owner;
      }
    }
  } else {
    for (int slot = 0; slot < max_hero_slots && found == nullptr; ++slot) {
      entity* hero = level_hero(slot);
      if (hero != nullptr && hero->is_alive() && in_beam(hero, beam, half, ey, ez)) found = hero;
    }
  }
  target = found;
  return found != nullptr;
}

uint32_t scanner::get_render_passes() {
  // The fan needs the translucent pass even when the scanner has no visual rep.
  return PASS_TRANSLUCENT | (vrep != nullptr ? entity::get_render_passes() : 0u);
}

void scanner::render(render_context* context, int pass_flags, float alpha) {
  if (vrep != nullptr) entity::render(context, pass_flags, alpha);
  if ((pass_flags & PASS_TRANSLUCENT) == 0 || !is_active() || segments.empty()) return;
  const po* abs = get_abs_po();
  if (abs == nullptr) return;
  color32 c = colour;
  if (locked) {
    // The phase runs from 0 to 2, so red falls from 255 to 191 at phase 1 and rises again, once
    // per second.
    const auto red = static_cast<uint8_t>(std::fabs(pulse_phase - 1.0f) * 64.0f + 191.0f);
    c = color32(red, 0, 0, c.a());
  }
  const auto fan_alpha = static_cast<uint8_t>(std::clamp(static_cast<float>(c.a()) * alpha * 0.25f, 0.0f, 255.0f));
  const color32 fan_colour(c.r(), c.g(), c.b(), fan_alpha);
  // Wound to face the camera: the two ends swap with the side of the scanner's x axis it is on.
  vector3d eye = abs->get_position();
  if (world_dynamics_system::instance != nullptr) eye = world_dynamics_system::instance->view_position;
  const bool flip = vector3d_dot(eye - abs->get_position(), abs->get_x_facing()) < 0.0f;

  const int n = static_cast<int>(segments.size());
  // Each segment takes three vertices for its fan triangle and four for its line, so three
  // segments need 21.
  const int scratch = gfxCreateMesh(n * 7);
  if (scratch == -1) return;
  static gfxMaterial beam_state = [] {
    gfxMaterial m;
    m.flags = 0x1;  // translucent
    m.blend_mode = 2;
    return m;
  }();
  gfxMeshSetMaterial(beam_state);
  auto section = [](int count, const vector3d* points, color32 colour_of) {
    gfxIndexPair* pairs = nullptr;
    gfxPositionRecord* positions = nullptr;
    gfxAttributeRecord* attributes = nullptr;
    gfxMeshAddSection(count, count, count, &pairs, &positions, &attributes);
    if (pairs == nullptr || positions == nullptr || attributes == nullptr) return;
    for (int i = 0; i < count; ++i) {
      positions[i] = {points[i].x, points[i].y, points[i].z, 0.0f, 0.0f, 0.0f};
      attributes[i] = gfxAttributeRecord{colour_of.word, {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
      // The offset is added to the value already in the pair, so that value serves as the
      // section's base index.
      pairs[i].position = static_cast<uint16_t>(pairs[i].position + i);
      pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + i);
    }
  };
  // Segment ends are in the beam's frame, whose origin is the scan offset in the scanner's.
  auto local = [this](float y, float z) { return scan_offset + vector3d(0.0f, y, z); };
  for (const beam_segment& s : segments) {
    const vector3d a = local(s.y0, s.z0), b = local(s.y1, s.z1);
    const vector3d fan[3] = {scan_offset, flip ? b : a, flip ? a : b};
    section(3, fan, fan_colour);
  }
  for (const beam_segment& s : segments) {
    const vector3d a = local(s.y0, s.z0), b = local(s.y1, s.z1);
    // The line is lifted slightly off the surface so that the two do not lie in the same plane and
    // flicker.
    const vector3d raise = s.normal * 0.003f;
    vector3d side = vector3d_cross(s.normal, normalised(b - a));
    side = normalised(side) * (thickness * 0.5f);
    const vector3d line[4] = {a - side + raise, a + side + raise, b - side + raise, b + side + raise};
    section(4, line, c);
  }
  // The vertices are in the scanner's frame, so the sphere is too; the matrix below places both in
  // the world.
  gfxMeshSetSphere(gfxVec4{scan_offset.x, scan_offset.y, scan_offset.z + max_len * 0.5f, 1.0f}, max_len);
  gfxCloseMesh();
  gfxListAddScratchMesh(scratch, matrix4x4(*abs), nullptr);
}

// Takes the constructor that reads the chunk, so the settings come from the file; the caller
// receives the new entity.
entity* make_scanner_entity(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new scanner(file, id, creation_flags);
}

}  // namespace zv
