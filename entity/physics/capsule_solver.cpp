// The capsule solver: a body moves by the displacement it wants, and a capsule body is kept out of
// the level geometry. Each iteration places the capsule at the end of the move, tests its two end
// spheres (after one test of a sphere around the whole capsule), confirms a contact with segment
// probes and pushes the offending sphere out; the next iteration starts again from where the body
// stands with the corrected displacement.

#include <algorithm>
#include <cmath>

#include "core/base/error_report.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/physics_world.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {

namespace physics_detail {

float nudge_time(const entity& e) {
  const level_world* w = world();
  return entity_time_scale(e) * (w != nullptr ? w->get_frame_step() : 0.0f);
}

void place_absolute(entity& e, const po& abs) {
  entity* parent = e.link != nullptr ? e.link->parent : nullptr;
  if (parent != nullptr) {
    e.set_rel_po(abs * parent->get_abs_po()->inverse());
  } else {
    e.set_rel_po(abs);
  }
}

}  // namespace physics_detail

namespace {

using namespace physics_detail;

constexpr int hero_iterations = 20;
constexpr int body_iterations = 5;
constexpr float push_margin = 0.01f;
constexpr float behind_probe_offset = 0.1f;
constexpr float standing_floor = 0.75f;  // up . normal above this: a floor under a standing body
constexpr float landing_floor = 0.95f;   // normal.y above this: a floor met in the air

enum class outcome { dismissed, pushed, abort };

// One call of the solver on a capsule body.
class capsule_solve {
public:
  capsule_solve(physical_interface& body, vector3d& disp, level_terrain& t)
      : body_(body), e_(*body.owner), disp_(disp), terrain_(t), up_(e_.get_abs_po()->get_y_facing()) {}

  bool run(capsule_colgeom& capsule) {
    const int limit = e_.is_hero() ? hero_iterations : body_iterations;
    const vector3d requested = disp_;
    int count = 0;
    bool first = true;
    bool result = true;
    while (count < limit) {
      const po p = moved_po(e_, e_.get_abs_position() + disp_);
      e_.update_colgeom_po(&p);
      result = true;
      if (!e_.collides_with_objects()) break;
      base_ = capsule.world_base;
      end_ = capsule.world_end;
      radius_ = capsule.world_radius;
      axis_ = end_ - base_;
      const float length = axis_.length();
      axis_.normalize();
      vector3d n, c;
      if (first) {
        first = false;
        // A capsule clear of everything finishes with this one sweep. A step longer than the end
        // spheres are wide may carry one of them through a surface that the middle passes beside:
        // then their paths must be clear too.
        if (terrain_.sweep_sphere(base_ + axis_ * (length / 2.0f), length / 2.0f + radius_, disp_, n, c) &&
            (disp_.length2() <= 4.0f * radius_ * radius_ ||
             (terrain_.path_clear(base_, disp_, n, c) && terrain_.path_clear(end_, disp_, n, c)))) {
          break;
        }
      }
      if (!terrain_.sweep_sphere(base_, radius_, disp_, n, c)) {
        const outcome o = contact(base_, n, c, 1.0f, result);
        if (o == outcome::abort) return abort();
        if (o == outcome::pushed) {
          ++count;
          continue;
        }
      }
      if (terrain_.sweep_sphere(end_, radius_, disp_, n, c)) break;
      const outcome o = contact(end_, n, c, -1.0f, result);
      if (o == outcome::abort) return abort();
      if (o == outcome::dismissed) {
        result = true;
        break;
      }
      ++count;
    }
    if (count == 0) {
      place_absolute(e_, moved_po(e_, e_.get_abs_position() + disp_));
      return result;
    }
    body_.flags |= physical_interface::COLLIDED;
    if (count == limit) disp_ = zero_vector;
    const vector3d d = disp_ - requested;
    const float dl = d.length();
    if (dl > 0.0f) {
      // A correction that lifts the body (onto a ledge, up a slope) is damped, so a body does not
      // hop up what it walks into; one of 0.8 straight up cancels the move.
      const vector3d n = d * (1.0f / dl);
      const float s = n.y >= 0.5f ? std::min(1.0f, 2.5f * dl * (n.y - 0.5f)) : 0.0f;
      disp_ *= 1.0f - s;
    }
    place_absolute(e_, moved_po(e_, e_.get_abs_position() + disp_));
    return result;
  }

private:
  // Sphere s touches the level at c with normal n; k is +1 for the base sphere, -1 for the end.
  outcome contact(const vector3d& s, const vector3d& n, const vector3d& c, float k, bool& result) {
    body_.contact_normal = n;
    result = false;
    vector3d r = s - c;
    float r2 = r.length2();
    bool surface_hit = false;
    vector3d hit, hit_normal = zero_vector;
    if (r2 > 0.0f && vector3d_dot(n, r) < 0.0f) {
      // The centre has passed the contact plane: find the surface between it and the open side.
      const vector3d q = c + n * behind_probe_offset;
      if (level_region_entry* entry = terrain_.find_region_entry(q)) {
        if (segment_query(q, s, entry, level_world::qf_terrain, hit, hit_normal)) {
          r = hit - s;
          r2 = r.length2();
          surface_hit = true;
        }
      }
    }
    if (r2 > 0.0f && !surface_hit) {
      // Confirm the contact with a probe from the centre through the contact point.
      const vector3d mirrored = c - r;
      if (!segment_query(s, mirrored, e_.get_primary_region(), level_world::qf_terrain, hit, hit_normal)) {
        result = true;
        return outcome::dismissed;
      }
      // Floors under a standing body are the floor update's.
      if ((body_.flags & physical_interface::FLOOR_FOLLOWING) && body_.on_floor &&
          vector3d_dot(up_, hit_normal) > standing_floor) {
        result = true;
        return outcome::dismissed;
      }
      const float dist = std::sqrt(r2);
      const vector3d out = r * (1.0f / dist);
      disp_ += out * (radius_ - dist + push_margin);
      nudge(out, s, k);
      return outcome::pushed;
    }
    // Deep contact: the centre lies on the contact point or behind the surface.
    vector3d out;
    bool probed = false;
    if (surface_hit) {
      out = hit_normal;
      probed = true;
    } else {
      const vector3d across(disp_.x, 0.0f, disp_.z), along(0.0f, disp_.y, 0.0f);
      hit_normal = zero_vector;
      if (segment_query(s - across, s + across, e_.get_primary_region(), level_world::qf_terrain, hit, hit_normal) ||
          segment_query(s - along, s + along, e_.get_primary_region(), level_world::qf_terrain, hit, hit_normal)) {
        r = hit - s;
        r2 = r.length2();
        probed = true;
      }
    }
    if (!probed || r2 <= 0.0f) return outcome::abort;
    const float dist = std::sqrt(r2);
    if (!surface_hit) out = r * (1.0f / dist);
    if (hit_normal.length2() > 0.001f) {
      body_.contact_normal = hit_normal;
    } else if (out.length2() > 0.001f) {
      body_.contact_normal = out;
    }
    // Through the surface to radius + margin beyond it.
    disp_ += out * (dist + radius_ + push_margin);
    nudge(out, s, k);
    return outcome::pushed;
  }

  // A floor met in the air: a lying capsule slides along its axis towards the other sphere, a
  // standing one is moved a little towards its origin, so a body landing on an edge does not
  // balance on it.
  void nudge(const vector3d& n, const vector3d& s, float k) {
    if (!(body_.flags & physical_interface::FLOOR_FOLLOWING) || body_.on_floor || n.y <= landing_floor) return;
    const float t = nudge_time(e_);
    if (std::fabs(vector3d_dot(up_, axis_)) < 0.5f) {
      disp_ += axis_ * (k * t);
    } else if (!(body_.flags & physical_interface::SURFACE_FLOOR)) {
      vector3d h = e_.get_abs_position() - s;
      h.y = 0.0f;
      const float h2 = h.length2();
      if (h2 > 0.001f) disp_ += h * (t / std::sqrt(h2));
    }
  }

  // No probe finds a way out: the body stays, stops, and the move counts as free (callers read
  // false only as "blocked in every iteration").
  bool abort() {
    disp_ = zero_vector;
    body_.velocity = zero_vector;
    body_.flags |= physical_interface::COLLIDED;
    return true;
  }

  physical_interface& body_;
  entity& e_;
  vector3d& disp_;
  level_terrain& terrain_;
  const vector3d up_;
  vector3d base_{0, 0, 0}, end_{0, 0, 0}, axis_{0, 0, 0};
  float radius_ = 0.0f;
};

}  // namespace

bool physical_interface::collide(vector3d& disp, bool force) {
  entity& e = *owner;
  // A move that is no number would put the body nowhere (and file it in a region from there): it
  // is dropped, and the body stops.
  if (!vector3d_finite(disp)) {
    warningf("%s: a move that is not a number was dropped", e.id.get_name().c_str());
    disp = zero_vector;
    velocity = zero_vector;
    return false;
  }
  if (!force && disp.length2() <= 0.0f) return true;
  colgeom* g = e.get_colgeom();
  level_terrain* t = terrain();
  // Without a capsule the owner just moves; without a terrain nothing can block it.
  if (g == nullptr || g->get_type() != colgeom::CAPSULE || !e.are_collisions_enabled() || t == nullptr) {
    place_absolute(e, moved_po(e, e.get_abs_position() + disp));
    return true;
  }
  return capsule_solve(*this, disp, *t).run(*static_cast<capsule_colgeom*>(g));
}

}  // namespace zv
