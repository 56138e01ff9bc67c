// One body's frame: the step (behaviour, integration, bounce and stick, release of a stuck body),
// the velocity of a platform moved by script, and the floor following that keeps characters and
// objects on the ground or on the surface they crawl on.

#include <algorithm>
#include <cmath>

#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/physics_world.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {

namespace {

using namespace physics_detail;

constexpr float no_floor = -10000.0f;
constexpr float surface_probe_lift = 0.1f;  // as find_elevation lifts its start
constexpr uint32_t hit_filter = level_world::qf_terrain | level_world::qf_beamable;  // 5
constexpr uint32_t ceiling_filter = level_world::qf_colliders | level_world::qf_no_capsules;  // 0x2002

void zero_motion(physical_interface& b) {
  b.velocity = zero_vector;
  b.pending_change = zero_vector;
  b.pending_half = zero_vector;
  b.previous_half = zero_vector;
}

bool has_capsule(const entity& e) {
  const colgeom* g = e.get_colgeom();
  return g != nullptr && g->get_type() == colgeom::CAPSULE;
}

// Turns p upright on a floor of normal n (unit): its y axis becomes n, its facing kept as far as
// it can be.
void stand_on(po& p, const vector3d& n) {
  vector3d f = p.get_z_facing();
  f.normalize();
  if (std::fabs(vector3d_dot(f, n)) > 0.99f) {
    f = p.get_y_facing();
    f.normalize();
  }
  vector3d x = vector3d_cross(n, f);
  x.normalize();
  const vector3d z = vector3d_cross(x, n);
  p.from_axes(x, n, z, p.get_position());
  p.orthonormalize();
}

// A segment probe as a line query makes it: from the start's region (nothing without one), mesh
// triangles from both sides.
bool line_probe(const vector3d& start, const vector3d& end, uint32_t filter, vector3d& hit, vector3d& normal) {
  level_region_entry* entry = region_at(start);
  if (entry == nullptr) return false;
  normal = z_axis;
  return segment_query(start, end, entry, filter | level_world::qf_two_sided, hit, normal);
}

}  // namespace

void physical_interface::frame_advance(float dt) {
  entity& e = *owner;
  if (e.ai != nullptr && !e.is_visible()) {
    zero_motion(*this);
    angular_velocity = zero_vector;
    return;
  }
  if (behaviour && !(flags & IS_STUCK)) behaviour->update(dt);
  flags &= ~HAS_BOUNCED;
  if (!(flags & (BOUNCY | STICKY))) {
    integrate(dt);
    return;
  }
  if (!(flags & IS_STUCK)) {
    level_region_entry* region = e.get_primary_region();
    const vector3d p0 = e.get_abs_position();
    integrate(dt);
    const vector3d p1 = e.get_abs_position();
    vector3d d = p1 - p0;
    d.normalize();
    // The body's own shape must not be what the probe finds.
    const bool collisions = e.are_collisions_enabled();
    e.enable_collisions(false, false);
    vector3d start = p0 - d * 0.1f;
    if (level_region_entry* behind = region_at(start)) {
      region = behind;
    } else {
      start = p0;
    }
    const float reach = std::max(0.75f * e.get_visual_radius(), 0.1f);
    vector3d hit, normal = zero_vector;
    entity* met = nullptr;
    if (segment_query(start, p1 + d * reach, region, hit_filter, hit, normal, &met)) {
      normal.normalize();
      respond_to_hit(hit, normal, met);
    }
    e.enable_collisions(collisions, false);
  }
  if (flags & IS_STUCK) {
    entity* parent = e.link->parent;
    // Let go of what the body stuck to once it dies (not when it was dead already last step).
    if (parent != nullptr && !parent->is_alive() && stuck_parent_alive) {
      const po absolute = *e.get_abs_po();
      e.link->set_parent(nullptr);
      e.rel_po = absolute;
      e.dirty_family(false);
      e.po_changed();
      velocity = zero_vector;
      angular_velocity = zero_vector;
      flags |= GRAVITY;
      flags &= ~IS_STUCK;
    }
    parent = e.link->parent;
    stuck_parent_alive = parent != nullptr ? parent->is_alive() : true;
  }
}

void physical_interface::integrate(float dt) {
  entity& e = *owner;
  e.flag_word2 |= F2_REFILE_PENDING;
  const vector3d spin = angular_velocity;
  if ((flags & FROZEN) || e.is_stationary()) {
    velocity = zero_vector;
    angular_velocity = zero_vector;
  } else {
    velocity += pending_change;
    // With gravity gathered as a spread force this is v dt + g dt^2 / 2 over the step.
    vector3d disp = (velocity - pending_half) * dt;
    const float own_y = disp.y;
    const bool scripted = e.has_last_po();
    vector3d move = zero_vector;
    bool upward_dropped = false;
    if (scripted) {
      // The frame's scripted move is taken back out of the position and passed through the solver
      // with the body's own move.
      move = e.get_last_po().get_position();
      place_absolute(e, moved_po(e, e.get_abs_position() - move));
      disp += move;
      // An upward scripted move is not given to a falling body.
      if ((flags & GRAVITY) && !(flags & SKIP_GRAVITY) && !on_floor && (flags & FLOOR_FOLLOWING) && move.y > 0.0f) {
        disp.y = own_y;
        upward_dropped = true;
      }
    }
    const vector3d requested = disp;
    const bool free = collide(disp, (flags & ONE_SHOT_SOLVE) != 0);
    flags &= ~ONE_SHOT_SOLVE;
    if (scripted && vector3d_dot(requested, disp) > 0.0f) {
      disp -= upward_dropped ? vector3d(move.x, 0.0f, move.z) : move;
      if (vector3d_dot(requested, disp) < 0.0f) disp = zero_vector;
    }
    po p{po::uninitialized_tag{}};
    bool place = true;
    if (has_capsule(e)) {
      if (!free) {
        velocity = zero_vector;
        place = false;
      } else {
        // A step of 0 seconds keeps the velocity.
        if (dt > 0.0f) velocity = disp * (1.0f / dt) + pending_half;
        p = *e.get_abs_po();
      }
    } else {
      // The solver has moved a body without a capsule by disp already; it moves by disp once more
      // here, so such a body advances twice its displacement per step. Kept: the game's tuning of
      // thrown and falling objects counts on it.
      p = moved_po(e, e.get_abs_position() + disp);
    }
    if (place) {
      po turn;
      turn.make_rotate_vector(spin * dt);
      p.add_transform(turn);
      if (entity* parent = e.link->parent) p = p * parent->get_abs_po()->inverse();
      p.orthonormalize();
      e.rel_po = p;
      e.dirty_family(false);
      e.po_changed();
    }
  }
  previous_half = pending_half;
  pending_half = zero_vector;
  pending_change = zero_vector;
}

void physical_interface::respond_to_hit(const vector3d& point, const vector3d& normal, entity* hit) {
  entity& e = *owner;
  bounce_position = point;
  bounce_normal = normal;
  bounce_entity = hit;
  if (flags & STICKY) {
    velocity = zero_vector;
    flags &= ~GRAVITY;
    angular_velocity = zero_vector;
    if (flags & STICKY_ORIENT) {
      po p;
      p.look_at(normal);
      p.set_position(point + normal * sticky_offset);
      e.rel_po = p;
    } else {
      e.rel_po.set_position(point - e.get_abs_po()->get_z_facing() * sticky_offset);
    }
    e.dirty_family(false);
    e.po_changed();
    if (hit != nullptr && e.link != nullptr) {
      const po relative = *e.get_abs_po() * hit->get_abs_po()->inverse();
      e.link->set_parent(hit);
      e.rel_po = relative;
      e.dirty_family(false);
      e.po_changed();
      stuck_parent_alive = hit->is_alive();
    }
    flags |= IS_STUCK;
  } else if (flags & BOUNCY) {
    const float speed = velocity.length();
    const float vr = e.get_visual_radius();
    const float off = vr > 0.0f ? 0.75f * vr : 0.1f;
    if (speed > 0.0f) {
      const vector3d u = velocity * (-1.0f / speed);
      e.rel_po.set_position(point + u * off);
      // The incoming direction mirrored about the normal (a normal of no length sends it on).
      const float nn = vector3d_dot(normal, normal);
      const float k = nn > 0.0f ? 2.0f * vector3d_dot(u, normal) / nn : 0.0f;
      const vector3d out = (normal * k - u) * speed;
      velocity = vector3d(out.x * slide_factor, out.y * bounce_factor, out.z * slide_factor);
    } else {
      e.rel_po.set_position(point + normal * off);
    }
    e.dirty_family(false);
    e.po_changed();
  }
  flags |= HAS_BOUNCED;
  e.raise_signal(entity::BOUNCED);
}

void physical_interface::update_stationary_velocity(float dt) {
  entity& e = *owner;
  if (!e.is_stationary() || has_capsule(e)) return;
  if (!e.has_last_po()) {
    velocity = zero_vector;
  } else if (dt > 0.0f) {
    velocity = e.get_last_po().get_position() * (1.0f / dt);
  }
}

void install_physics_services() {
  entity_services_table().update_motion_velocity = [](entity* e, float dt) {
    physical_interface* body = e != nullptr ? get_physical_interface(*e) : nullptr;
    if (body != nullptr) body->update_stationary_velocity(dt);
  };
}

void physical_interface::update_floor(bool force) {
  if (!(flags & FLOOR_FOLLOWING)) return;
  entity& e = *owner;
  // An AI standing still on the terrain costs no probe.
  if (!force && !(flags & SURFACE_FLOOR) && !e.is_hero() && e.ai != nullptr && !(e.flag_word1 & F1_DRAWN)) {
    if (!e.is_visible()) return;
    if (on_floor && floor_entity == nullptr && velocity.length2() < 1e-4f &&
        !(e.has_last_po() && e.get_last_po().get_position().length2() >= 1e-4f)) {
      return;
    }
  }
  const bool snap = force || (flags & SNAP_TO_FLOOR);
  const vector3d position = e.get_abs_position();
  // A body in solid space searches from where it was at the start of the frame.
  vector3d from = position;
  level_region_entry* region = region_at(from);
  if (region == nullptr) {
    from = e.get_last_position();
    region = region_at(from);
    if (region == nullptr) return;
  }
  if (flags & SURFACE_FLOOR) {
    land_on_surface(position, from, region, snap);
  } else if (flags & GRAVITY) {
    land_under_gravity(position, from, region, snap);
  } else {
    on_floor = false;
    if (e.ai != nullptr) set_floor_entity(nullptr);
  }
  was_on_floor = on_floor;
}

void physical_interface::land_on_surface(const vector3d& position, const vector3d& probe_from,
                                         level_region_entry* region, bool snap) {
  entity& e = *owner;
  level_terrain& t = *terrain();
  previous_floor_height = floor_height;
  floor_normal = e.get_abs_po()->get_y_facing();
  entity* hit = nullptr;
  // The probe starts a little above the body, as the gravity floor search does: a body with no
  // floor offset stands exactly on its surface, where a probe from its position finds nothing.
  const vector3d q = t.find_surface_along(probe_from + floor_normal * surface_probe_lift, floor_normal, region, &hit);
  floor_height = q.y;
  const float offset = get_floor_offset();
  const float dist = (q - position).length() - offset;
  if (floor_height > no_floor && dist < 10.0f && (snap || dist < 0.25f)) {
    const vector3d axis = hit != nullptr ? e.get_abs_po()->get_y_facing() : floor_normal;
    po p = *e.get_abs_po();
    // The hero follows every change of slope; others only a noticeable one.
    const float threshold = e.is_hero() ? 1.0f : 0.9999f;
    if (vector3d_dot(p.get_y_facing(), floor_normal) < threshold) {
      vector3d n = floor_normal;
      n.normalize();
      stand_on(p, n);
    }
    p.set_position(q + axis * offset);
    place_absolute(e, p);
    on_floor = true;
    flags &= ~LAUNCHED;
    zero_motion(*this);
    if (e.ai != nullptr) {
      attach_in_place(hit);
      if (hit != floor_entity) set_floor_entity(hit);
    }
  } else {
    on_floor = false;
    if (e.ai != nullptr) {
      attach_in_place(nullptr);
      if (floor_entity != nullptr) set_floor_entity(nullptr);
    }
  }
}

void physical_interface::land_under_gravity(const vector3d& position, const vector3d& probe_from,
                                            level_region_entry* region, bool snap) {
  entity& e = *owner;
  level_terrain& t = *terrain();
  previous_floor_height = floor_height;
  entity* hit = nullptr;
  floor_height = t.find_elevation(probe_from, floor_normal, region, &hit);
  const float h = position.y - get_floor_offset() - floor_height;
  bool lands = snap && floor_height > no_floor;
  if (!lands) {
    // Falling: caught 0.2 above the floor; standing: kept on floors up to 1.0 below (steps down);
    // rising: only when the feet are under the floor.
    const float threshold = velocity.y > 0.0f ? 0.0f : was_on_floor ? 1.0f : 0.2f;
    lands = h < threshold;
  }
  if (!lands) {
    on_floor = false;
    if (e.ai != nullptr) set_floor_entity(nullptr);
    return;
  }
  po p = *e.get_abs_po();
  if (vector3d_dot(p.get_y_facing(), y_axis) < 0.9999f) stand_on(p, y_axis);
  const vector3d target(position.x, position.y - h, position.z);
  vector3d down = target - e.get_abs_position();
  colgeom* g = e.get_colgeom();
  capsule_colgeom* capsule = g != nullptr && g->get_type() == colgeom::CAPSULE ? static_cast<capsule_colgeom*>(g) : nullptr;
  const vector3d base0 = capsule != nullptr ? capsule->world_base : zero_vector;
  const vector3d end0 = capsule != nullptr ? capsule->world_end : zero_vector;
  const float c = capsule != nullptr ? capsule->world_radius : 0.0f;
  collide(down, false);
  if (capsule != nullptr) {
    // Landing must not lift the capsule into a ceiling: probe from where each sphere was to just
    // above where it is now, and back the body off a downward-facing surface.
    e.update_colgeom_po(nullptr);
    const auto ceiling = [&](const vector3d& from, const vector3d& now) {
      const vector3d to = now + vector3d(0.0f, c, 0.0f);
      vector3d hit_point, hit_normal;
      if (line_probe(from, to, ceiling_filter, hit_point, hit_normal) && hit_normal.y < -0.5f) {
        vector3d back = hit_point - to;
        collide(back, false);
        e.update_colgeom_po(nullptr);
      }
    };
    ceiling(end0, capsule->world_end);
    ceiling(base0, capsule->world_base);
  }
  p.set_position(e.get_abs_position());
  if (entity* parent = e.link->parent) p = p * parent->get_abs_po()->inverse();
  e.set_rel_po(p);
  on_floor = true;
  flags &= ~LAUNCHED;
  zero_motion(*this);
  if (e.ai != nullptr) set_floor_entity(hit);
}

}  // namespace zv
