// Where an entity is and which way it faces, its parent, and the members of a conglomerate: bodies
// that act at once. A po's rows are the x, y and z axes and the position; z is forward, y up.
#include <cmath>

#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/physics/physical_interface.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv::entity_script {

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The po with these axes at the entity's relative position.
po axes_at_rel_position(const entity& e, const vector3d& x, const vector3d& y, const vector3d& z) {
  po p;
  p.from_axes(x, y, z, e.rel_po.get_position());
  return p;
}

// An absolute po made relative to the entity's parent (itself for a root).
po relative_to_parent(entity& e, const po& absolute) {
  entity* parent = e.link->parent;
  return parent != nullptr ? absolute * parent->get_abs_po()->inverse() : absolute;
}

// Faces z with world up (z horizontal), keeping position; nothing for a z too short to be a
// direction, which would leave every axis zero.
bool horizontal_axes(vector3d z, vector3d& x, vector3d& out_z) {
  if (!normalize_checked(z)) return false;
  x = vector3d_cross(world_up, z);
  x.normalize();
  out_z = z;
  return true;
}

void require_conglomerate(script_call& call, entity& e, const pooled_string& what) {
  if (!e.is_a_conglomerate()) call.fail(what + ": bad entity flavor; this function only works on conglomerates");
}

// get_hidey_pos: a random point about the centre, pulled in front of the first thing between.
vector3d hidey_point(const vector3d& centre, float radius) {
  const float k = 1.0f + zv_rand_unit();
  const float scales[3] = {1.0f, 0.01f, -1.0f};
  float offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = (2.0f * zv_rand_unit() - 1.0f) * radius * scales[i] * k;
  const vector3d point(centre.x + offset[0], centre.y + offset[1], centre.z + offset[2]);
  level_world* w = level_world::instance;
  if (w == nullptr) return point;
  level_terrain* t = w->get_terrain();
  level_region_entry* start = t != nullptr ? t->find_region_entry(centre) : nullptr;
  vector3d hit, normal;
  constexpr uint32_t hidey_query = 0x2003;
  if (w->world_segment_query(centre, point, start, hidey_query, hit, normal, nullptr, nullptr)) return hit + normal;
  return point;
}

}  // namespace

void register_position_functions(script_library_class& cls) {
  bind_member(&cls, "get_abs_position()", [](entity& e) { return e.get_abs_position(); });
  bind_member(&cls, "get_detonate_position()", [](entity& e) {
    vector3d p;
    e.get_detonate_position(p);
    return p;
  });
  // A particle generator emits along its y axis, and that is its facing.
  bind_member(&cls, "get_facing()", [](entity& e) {
    const po& abs = *e.get_abs_po();
    return e.is_a_particle_generator() ? abs.get_y_facing() : abs.get_z_facing();
  });
  bind_member(&cls, "get_x_facing()", [](entity& e) { return e.get_abs_po()->get_x_facing(); });
  bind_member(&cls, "get_y_facing()", [](entity& e) { return e.get_abs_po()->get_y_facing(); });
  bind_member(&cls, "get_z_facing()", [](entity& e) { return e.get_abs_po()->get_z_facing(); });
  bind_member(&cls, "get_rel_position()", [](entity& e) { return e.rel_po.get_position(); });
  bind_member(&cls, "get_hidey_pos(vector3d,num)", [](entity&, finite_vector3d centre, float radius) {
    return hidey_point(centre, radius);
  });
  // atan2(-x, z) of the point in the entity's own axes: ahead 0, to the left (negative x) positive.
  bind_member(&cls, "rel_angle(vector3d)", [](entity& e, finite_vector3d point) {
    const vector3d l = e.get_abs_po()->inverse_xform_point(point);
    return l.x == 0.0f && l.z == 0.0f ? 0.0f : std::atan2(-l.x, l.z);
  });
  bind_member(&cls, "get_rel_velocity(entity)", [](entity& e, entity& other) {
    vector3d v;
    e.get_velocity(v);
    return other.get_abs_po()->xform_vector(v);
  });

  bind_member(&cls, "set_rel_position(vector3d)", [](script_call& call, entity& e, finite_vector3d p) {
    if (camera_guarded(call, e)) return;
    leave_floor(e);
    place_rel_position(e, p);
    after_placing(e, refiling::now);
    e.update_last_po();
  });
  // A direction in the entity's own axes.
  bind_member(&cls, "set_velocity(vector3d)", [](script_call& call, entity& e, finite_vector3d v) {
    if (camera_guarded(call, e) || !e.physical) return;
    e.physical.base()->velocity = e.get_abs_po()->xform_vector(v);
  });
  bind_member(&cls, "look_at(vector3d)", [](script_call& call, entity& e, finite_vector3d target) {
    if (camera_guarded(call, e)) return;
    e.look_at(target);
    e.flag_word2 |= F2_REFILE_PENDING;
  });
  // Not guarded; y is not made orthogonal to z. A forward too short to be a direction, or an up
  // along it (no x axis), leaves the orientation as it was.
  bind_member(&cls, "set_facing(vector3d,vector3d)", [](entity& e, finite_vector3d forward, finite_vector3d up) {
    vector3d z = forward, y = up;
    if (!normalize_checked(z)) return;
    y.normalize();
    vector3d x = vector3d_cross(y, z);
    if (!normalize_checked(x)) return;
    place_rel_po(e, axes_at_rel_position(e, x, y, z));
  });
  // A direction in the parent's axes, flattened; one that points up by 0.95 or more (the raw y)
  // changes nothing.
  bind_member(&cls, "set_xz_facing(vector3d)", [](script_call& call, entity& e, finite_vector3d d) {
    if (camera_guarded(call, e) || !(d.y < 0.95f)) return;
    vector3d x, z;
    if (!horizontal_axes(vector3d(d.x, 0.0f, d.z), x, z)) return;
    place_rel_po(e, axes_at_rel_position(e, x, world_up, z));
  });
  bind_member(&cls, "set_abs_xz_facing(vector3d)", [](script_call& call, entity& e, finite_vector3d target) {
    if (camera_guarded(call, e)) return;
    const vector3d a = e.get_abs_position();
    vector3d x, z;
    if (!horizontal_axes(vector3d(target.x - a.x, 0.0f, target.z - a.z), x, z)) return;
    po abs;
    abs.from_axes(x, world_up, z, a);
    place_rel_po(e, relative_to_parent(e, abs));
  });
  bind_member(&cls, "set_po_facing(vector3d)", [](script_call& call, entity& e, finite_vector3d d) {
    if (camera_guarded(call, e)) return;
    d.normalize();
    po abs;
    abs.look_at(d);
    abs.set_position(e.get_abs_position());
    place_rel_po(e, relative_to_parent(e, abs));
  });
  // The other's absolute po as this one's relative po, whatever this one's parent.
  bind_member(&cls, "snap_to(entity)", [](script_call& call, entity& e, entity& other) {
    if (camera_guarded(call, e)) return;
    leave_floor(e);
    const po target = *other.get_abs_po();
    place_rel_po(e, target);
    after_placing(e, refiling::now);
  });
  // Exactly onto the other's absolute po.
  bind_member(&cls, "abs_snap_to(entity)", [](script_call& call, entity& e, entity& other) {
    if (camera_guarded(call, e)) return;
    leave_floor(e);
    const po target = *other.get_abs_po();
    place_rel_po(e, relative_to_parent(e, target));
    after_placing(e, refiling::now);
  });
  // Both keep the relative po, so the world placement follows the new parent; null unlinks.
  bind_member(&cls, "set_parent(entity)", [](script_call& call, entity& e, entity* parent) {
    if (camera_guarded(call, e)) return;
    if (parent == nullptr) {
      e.link->unlink();
      return;
    }
    e.link->set_parent(parent);
    refile_now(e);
  });
  bind_member(&cls, "set_parent_rel(entity)", [](script_call& call, entity& e, entity* parent) {
    if (camera_guarded(call, e)) return;
    e.link->set_parent(parent);
  });

  bind_member(&cls, "get_member(str)", [](script_call& call, entity& e, const pooled_string& name) -> entity& {
    require_conglomerate(call, e, pooled_string("get_member('") + name + "')");
    entity* member = conglomerate_member(&e, name);
    if (member == nullptr) call.fail(pooled_string("conglomerate ") + e.id.get_name() + " does not have a member " + name);
    return *member;
  });
  bind_member(&cls, "get_member(num)", [](script_call& call, entity& e, int index) -> entity* {
    require_conglomerate(call, e, pooled_string("get_nth_member()"));
    if (!(index > -1 && index < conglomerate_member_count(&e))) call.fail(pooled_string("get_nth_member(): index out of range"));
    return conglomerate_member_at(&e, index);
  });
  bind_member(&cls, "get_num_members()", [](script_call& call, entity& e) {
    require_conglomerate(call, e, pooled_string("get_num_members()"));
    return conglomerate_member_count(&e);
  });
}

}  // namespace zv::entity_script
