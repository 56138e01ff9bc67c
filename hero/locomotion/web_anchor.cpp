// The web anchor search (ceilings, ahead, along the surface the crawling hero clings to) and the
// fit of a probed hit into a web anchor: room for the web's end around it on the surface.

#include <cmath>

#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physics_world.h"
#include "hero/controls/control_processing.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

namespace {

constexpr uint32_t clearance_flags = 0x2003;

// The segment from `from` toward `from + offset`: the distance to its hit, or -1 without one.
float hit_distance(const vector3d& from, const vector3d& offset, level_region_entry* region) {
  vector3d hit, normal;
  if (!physics_detail::segment_query(from, from + offset, region, clearance_flags, hit, normal)) return -1.0f;
  return (hit - from).length();
}

using M = zelvan_mode;
using crawl_support::noncrawl;
using crawl_support::world_up;

constexpr uint32_t anchor_flags = 0x2603;
constexpr int32_t kind_crouch_vert = 0, kind_vert = 1, kind_front = 4, kind_grapple_up = 6, kind_grapple_down = 7,
                  kind_grapple_side = 8, kind_grapple_quick = 9;
constexpr int32_t web_button = 187;

bool run_probe(line_query& q, const vector3d& from, const vector3d& to, bool allow_swap) {
  q.clear_result();
  q.start = from;
  q.end = to;
  return q.check(anchor_flags, allow_swap);
}

vector3d normalised(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

}  // namespace

bool zelvan_locomotion::find_web_anchor(bool from_button) {
  entity* body = get_entity();
  if (body == nullptr) return false;
  // 1. Not enough web for a zip: no probe at all.
  if (hero_goal != nullptr && hero_goal->web_zip_cost() > hero_goal->webbing()) return false;
  const po& frame = *body->get_abs_po();
  const vector3d P = frame.get_position();
  const vector3d F = frame.get_z_facing();
  const vector3d U = frame.get_y_facing();
  line_query& q = surface_probe;
  // 2. A probe the caller prepared.
  if (zip_query_override != nullptr && !from_button) {
    q = *zip_query_override;
    q.update_local_points();
    const vector3d d = normalised(q.hit_point - P);
    if (vector3d_dot(q.hit_normal, U) > 0.9f) {
      zip_kind = kind_grapple_quick;
    } else {
      zip_kind = vector3d_dot(d, U) >= std::cos(0.7853982f) ? kind_vert : kind_front;
    }
    return q.hit;
  }
  const M m = current_mode;
  const float L = grapple_zip_length, Z = zip_length;
  // 3. Standing, hanging or from the button: up to a ceiling or straight up along the hero.
  if (!running || m == M::HANG || from_button) {
    bool ceiling = false;
    if (classic_controls) {
      if (hero_goal != nullptr) {
        ceiling = (m == M::ZIP && zip_stage == 1 && zip_kind == kind_vert && hero_goal->goal_button_down(web_button)) ||
                  (hero_goal->hang_requested() && zip_pressed);
      }
    } else {
      ceiling = web_modifier_button.down && zip_button.positive && zip_query_override == nullptr;
    }
    if (m == M::CRAWL && !(U.y < ceiling_y)) ceiling = false;
    if (m == M::HANG) {
      zip_kind = kind_vert;
      return true;
    }
    if (ceiling) {
      const float k = m == M::CRAWL ? 0.37f : 0.3f;
      const vector3d start = body->get_last_position() + F * (k * crawl_support::render_scale(*body).z);
      return run_probe(q, start, start + world_up * Z, false) && !noncrawl(q) && is_ceiling_y(q.hit_normal.y) &&
             fit_web_anchor(q);
    }
    const vector3d start = body->get_last_position();
    zip_kind = m == M::CRAWL ? kind_crouch_vert : kind_vert;
    if (!run_probe(q, start, start + U * Z, false) || noncrawl(q)) return false;
    if (m != M::JUMP && m != M::FALL && (q.hit_point - start).length2() <= 0.64f) return false;
    return fit_web_anchor(q);
  }
  // 4.1 A running zip: along the flat facing turned toward the stick.
  if (m != M::CRAWL) {
    const float s = get_stick_turn_angle();
    vector3d D(F.x, 0.0f, F.z);
    D = normalised(D);
    // Turned toward the stick: the heading less the turn angle.
    const float c = std::cos(s), sn = std::sin(s);
    D = vector3d(D.x * c - D.z * sn, 0.0f, D.x * sn + D.z * c);
    zip_kind = kind_vert;
    if (stick_magnitude > 0.0f && classify_stick_turn(*this, 1.25664f) != STICK_NONE) zip_kind = kind_front;
    return run_probe(q, P, P + D * Z, false) && !noncrawl(q) && fit_web_anchor(q);
  }
  // 4.2 The crawl's grapple: ahead, over the edge ahead, then back along the surface under it.
  web_attached = 0;
  const auto usable = [](const line_query& h) { return !noncrawl(h) || is_floor_y(h.hit_normal.y); };
  bool found = false;
  const bool a_hit = run_probe(q, P, P + F * L, false);
  if (a_hit) {
    if (usable(q) && fit_web_anchor(q)) {
      found = true;
    } else {
      // B: a step down past what A hit; its failure ends the search.
      const vector3d from = q.hit_point + q.hit_normal;
      if (!run_probe(q, from, from - U * 2.0f, false) || (q.hit_point - P).length2() <= 4.0f || !usable(q) ||
          !fit_web_anchor(q)) {
        return false;
      }
      found = true;
    }
  } else {
    // C: down onto what lies ahead.
    const vector3d ahead = P + F * L;
    found = run_probe(q, ahead + U, ahead - U * 2.0f, false) && !noncrawl(q) && fit_web_anchor(q);
  }
  if (!found) {
    // D: back from below the far point toward the hero, under the surface he clings to.
    const vector3d ahead = P + F * L;
    if (!run_probe(q, ahead - U, P - U, true) || noncrawl(q)) return false;
    if (is_floor_y(q.hit_normal.y) && std::fabs(vector3d_dot(q.hit_normal, U)) < 0.35f) web_attached = 1;
    const vector3d H = q.hit_point, N = q.hit_normal;
    const vector3d q_at = H + N * 0.1f;
    if (!run_probe(q, H - N + U * 2.0f, H - N, true)) {
      web_attached = 0;
      return false;
    }
    line_query room;
    if (run_probe(room, q_at + U * 2.0f, q_at, false)) {
      web_attached = 0;
    } else if ((q.hit_point - P).length2() < 4.0f) {
      q.clear_result();
      web_attached = 0;
      return false;
    }
    if (web_attached) {
      const vector3d from = q.hit_point + q.hit_normal * 0.1f;
      line_query headroom;
      web_attached = run_probe(headroom, from, from + world_up * (1.9f * crawl_support::render_scale(*body).y), false)
                         ? 0
                         : 1;
    }
    if (!q.hit || (!web_attached && noncrawl(q)) || !fit_web_anchor(q)) return false;
  }
  // The kind of the grapple by the room the hero has along his facing.
  if (disable_cosmetic_zip) {
    zip_kind = kind_grapple_quick;
  } else {
    const vector3d along = F.y > 0.0f ? F * -1.0f : F;
    if (crawl_support::segment_hits(*body, P, P + along * 6.0f, 3)) {
      zip_kind = kind_grapple_quick;
    } else if (is_floor_y(F.y)) {
      zip_kind = kind_grapple_up;
    } else {
      zip_kind = is_ceiling_y(F.y) ? kind_grapple_down : kind_grapple_side;
    }
  }
  return true;
}

bool zelvan_locomotion::clear_along_axis(const vector3d& point, const vector3d& axis, float r,
                                         level_region_entry* region, vector3d& displacement) {
  displacement = vector3d(0.0f, 0.0f, 0.0f);
  vector3d from_plus = point, from_minus = point;
  level_region_entry* region_plus = region;
  level_region_entry* region_minus = region;
  if (physics_detail::region_at(point) == nullptr) {
    // A point on the boundary of its region: each side starts a little inside, when that is in one.
    from_plus = point + axis * 0.15f;
    from_minus = point - axis * 0.15f;
    region_plus = physics_detail::region_at(from_plus);
    region_minus = physics_detail::region_at(from_minus);
  }
  const float plus = region_plus != nullptr ? hit_distance(from_plus, axis * r, region_plus) : -1.0f;
  const float minus = region_minus != nullptr ? hit_distance(from_minus, axis * -r, region_minus) : -1.0f;
  if (plus >= 0.0f && minus >= 0.0f) return false;
  if (plus >= 0.0f) {
    const vector3d hit = from_plus + axis * plus;
    displacement = hit - axis * r - point;
  } else if (minus >= 0.0f) {
    const vector3d hit = from_minus - axis * minus;
    displacement = hit + axis * r - point;
  }
  return true;
}

bool zelvan_locomotion::fit_web_anchor(line_query& probe) {
  if (!probe.hit || probe.hit_point.y < min_height) return false;
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d n = probe.hit_normal;
  const vector3d facing = std::fabs(vector3d_dot(n, up)) > 0.99f ? vector3d(1.0f, 0.0f, 0.0f) : up;
  const po frame = build_po(facing, n, probe.hit_point);
  const vector3d p = probe.hit_point + n * 0.025f;
  level_region_entry* region = physics_detail::region_at(p);
  if (region == nullptr) return false;
  vector3d dx, dz;
  if (!clear_along_axis(p, frame.get_x_facing(), 0.5f, region, dx)) return false;
  if (!clear_along_axis(p, frame.get_z_facing(), 0.5f, region, dz)) return false;
  const vector3d shift = dx + dz;
  if (shift.length2() == 0.0f) return true;
  // Still on the surface after the move.
  const vector3d moved = p + shift;
  vector3d hit, normal;
  if (!physics_detail::segment_query(moved, moved - n * 0.1f, physics_detail::region_at(moved), clearance_flags, hit,
                                     normal)) {
    return false;
  }
  probe.hit_point = probe.hit_point + shift;
  probe.local_hit_point = probe.hit_entity != nullptr ? probe.hit_entity->get_abs_po()->inverse_xform_point(probe.hit_point)
                                                      : probe.hit_point;
  return true;
}

}  // namespace zv
