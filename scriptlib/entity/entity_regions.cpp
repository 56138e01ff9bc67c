// An entity's regions: its sector and the side of a plane it is on, forcing, door portals, and the
// waits on where it is. A region name from a script matches only exactly (case included). The
// proximity waits keep no state: every call tests, and one whose condition holds finishes at once.
#include <cmath>

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/level_space.h"

namespace zv::entity_script {

namespace {

// Near: strictly inside the distance.
bool near(const vector3d& a, const vector3d& p, float distance) { return distance * distance > (a - p).length2(); }

// The entity's region; one in no region (in solid space) ends the program, since a wait on it
// would never be decided.
const pooled_string& region_name(entity& e) {
  level_region_entry* r = e.get_region();
  if (r == nullptr) fatal_errorf("%s is out of the world.", e.id.get_name().c_str());
  return r->get_region()->get_name();
}

void door(script_call& call, entity& e, bool closed, const char* function) {
  if ((e.flag_word2 & F2_DOOR) == 0) {
    call.fail(pooled_string("$") + e.id.get_name() + "." + function + "(): this entity is not a DOOR");
  }
  e.set_door_closed(closed);
}

void wait_unless(script_call& call, bool done) {
  if (!done) call.wait();
}

}  // namespace

void register_region_functions(script_library_class& cls) {
  bind_member(&cls, "compute_sector()", [](entity& e) { refile_now(e); });
  // The region's name, or the library's "none" for an entity in no region.
  bind_member(&cls, "get_sector_name()", [](entity& e) -> script_string& {
    level_region_entry* r = e.get_primary_region();
    if (r == nullptr) return static_result_string(static_result::entity_none);
    return result_string(r->get_region()->get_name());
  });
  // The arc cosine of "beyond the plane by more than d": 0 beyond, pi/2 otherwise.
  bind_member(&cls, "in_sector(vector3d,vector3d,num)", [](entity& e, finite_vector3d point, finite_vector3d normal, float d) {
    const float beyond = vector3d_dot(e.get_abs_position() - point, normal) > d ? 1.0f : 0.0f;
    return std::acos(beyond);
  });
  bind_member(&cls, "force_region(entity)", [](script_call& call, entity& e, entity& other) {
    if (camera_guarded(call, e)) return;
    e.unforce_regions();
    force_into_regions_of(e, other);
  });
  bind_member(&cls, "force_current_region()", [](script_call& call, entity& e) {
    if (camera_guarded(call, e)) return;
    e.force_current_region();
  });
  bind_member(&cls, "unforce_regions()", [](script_call& call, entity& e) {
    if (camera_guarded(call, e)) return;
    e.unforce_regions();
    refile_now(e);
  });
  bind_member(&cls, "portal_open()", [](script_call& call, entity& e) { door(call, e, false, "portal_open"); });
  bind_member(&cls, "portal_close()", [](script_call& call, entity& e) { door(call, e, true, "portal_close"); });

  bind_member(&cls, "wait_for_sector(str)", [](script_call& call, entity& e, const pooled_string& name) {
    wait_unless(call, region_name(e) == name);
  });
  bind_member(&cls, "wait_for_not_sector(str)", [](script_call& call, entity& e, const pooled_string& name) {
    wait_unless(call, region_name(e) != name);
  });
  bind_member(&cls, "wait_prox_sector(vector3d,num,str)",
              [](script_call& call, entity& e, finite_vector3d p, float r, const pooled_string& name) {
                const bool in_region = region_name(e) == name;
                wait_unless(call, in_region && near(e.get_abs_position(), p, r));
              });
  bind_member(&cls, "wait_prox(entity,num)", [](script_call& call, entity& e, entity& other, float r) {
    wait_unless(call, near(e.get_abs_position(), other.get_abs_position(), r));
  });
  bind_member(&cls, "wait_prox(vector3d,num)", [](script_call& call, entity& e, finite_vector3d p, float r) {
    wait_unless(call, near(e.get_abs_position(), p, r));
  });
  bind_member(&cls, "wait_prox(vector3d,num,vector3d,num)",
              [](script_call& call, entity& e, finite_vector3d p1, float r1, finite_vector3d p2, float r2) {
                const vector3d a = e.get_abs_position();
                wait_unless(call, near(a, p1, r1) || near(a, p2, r2));
              });
  bind_member(&cls, "wait_prox_minY(vector3d,num,num)", [](script_call& call, entity& e, finite_vector3d p, float r, float y) {
    const vector3d a = e.get_abs_position();
    wait_unless(call, near(a, p, r) && a.y > y);
  });
  bind_member(&cls, "wait_prox_maxY(vector3d,num,num)", [](script_call& call, entity& e, finite_vector3d p, float r, float y) {
    const vector3d a = e.get_abs_position();
    wait_unless(call, near(a, p, r) && a.y < y);
  });
}

}  // namespace zv::entity_script
