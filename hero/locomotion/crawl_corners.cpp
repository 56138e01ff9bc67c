// The crawl's corner moves: over a concave edge (a wall rising ahead, a ceiling over a wall, the
// floor met head first) and a convex one (a floor's rim, a wall's top, a fence to hop), each
// probed for a landing, headroom and a clear path before its animation and slide start; a corner
// that cannot be passed holds the hero at the edge.

#include <cmath>
#include <string>

#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/control_processing.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

using crawl_support::cast;
using crawl_support::noncrawl;
using crawl_support::smallcrawl;
using crawl_support::world_up;

namespace {

constexpr float max_steer = 0.17453293f;     // 10 degrees: a sharper turn holds the hero at the edge
constexpr float same_surface = 0.7986355f;   // cos 37 degrees: the surface found continues this one
constexpr float shallow_edge = 0.3826834f;   // cos 67.5 degrees: the "_135" moves
constexpr float side_turn = 0.08726647f;     // 5 degrees toward an edge met at an angle
constexpr float standing_room2 = 0.64f;      // 0.8 squared
constexpr uint32_t play_once = 0xa01;

// The room over the floor the probe found: false when something hangs closer than 0.8 over it;
// to_idle set when nothing is within the height, so that the hero can stand there.
bool room_over_floor(line_query& other, const line_query& probe, float height, uint8_t& to_idle) {
  const vector3d from = probe.hit_point + probe.hit_normal * 0.025f;
  if (!cast(other, from, from + world_up * height)) {
    to_idle = 1;
    return true;
  }
  return (other.hit_point - from).length2() >= standing_room2;
}

// A crawling-on move's name: "_135" over a shallow edge, then the side of an edge met at an angle
// (c = X . n at most -0.5 names the first side, at least 0.5 the second).
std::string crawl_on_name(const char* base, float up_dot_n, float c, const char* first, const char* second,
                          bool& first_side, bool& second_side) {
  std::string name = base;
  if (up_dot_n >= shallow_edge) name += "_135";
  first_side = c <= -0.5f;
  second_side = !first_side && c >= 0.5f;
  if (first_side) name += first;
  if (second_side) name += second;
  return name;
}

// The outer check's sense of clear: nothing hit, from a start inside a sector.
bool clear_from_sector(line_query& q, const vector3d& from, const vector3d& to) {
  return !cast(q, from, to) && crawl_support::sector_of(from) != nullptr;
}

po turned_about(const po& m, const vector3d& axis, float angle) {
  po r;
  r.make_rotate_axis(axis, angle);
  return m * r;
}

// The camera sense of the stick: none while the player's camera looks freely around.
chase_camera_mode camera_mode(entity* cam) {
  chase_camera* c = as_chase_camera(cam);
  return c != nullptr ? c->effective_mode() : chase_camera_mode::UNSET;
}

}  // namespace

void zelvan_locomotion::check_inner_corner(float dt) {
  entity* body = get_entity();
  physical_interface* phys = physics();
  // 1.
  corner_hop_fence = 0;
  if (in_special_move || !body->has_last_po() || body->get_last_po().get_position().length2() == 0.0f) return;
  const po& abs = *body->get_abs_po();
  const vector3d U = abs.get_y_facing(), F = abs.get_z_facing(), X = abs.get_x_facing(), P = abs.get_position();
  const vector3d s = crawl_support::render_scale(*body);
  const float reach = (crawl_tight ? 0.95f : 1.05f) * s.z;
  line_query& probe = surface_probe;
  auto drop = [&] { probe.clear_result(); };
  auto refuse = [&](const vector3d& d) {
    body->push_out_along(d, 0.0f);
    corner_free = 0;
  };
  // 2.
  if (!cast(probe, P, P + F * reach)) return;
  // 3.
  if (std::fabs(get_steer_turn(*this, dt)) > max_steer) {
    body->push_out_along(probe.hit_normal, 0.0f);
    drop();
    return;
  }
  // 4. A floor ahead, met head first down a wall: is there room to stand?
  corner_to_idle = 0;
  line_query other;
  if (is_floor_y(probe.hit_normal.y)) {
    const vector3d nf = probe.hit_normal;
    cast(probe, P, P - world_up * reach);
    if (!room_over_floor(other, probe, 1.9f * s.y, corner_to_idle)) {
      body->push_out_along(-nf, 0.0f);
      drop();
      return;
    }
  }
  const vector3d H = probe.hit_point, n = probe.hit_normal;
  const bool stand = is_floor_y(n.y) && corner_to_idle;
  // 5.
  if (noncrawl(probe) && !stand) {
    drop();
    return;
  }
  // 6.
  if (vector3d_dot(U, n) > same_surface) {
    drop();
    return;
  }
  // 7.
  if (!probe.hit) return;
  // 8.
  corner_tight = crawl_tight || smallcrawl(probe);
  // 9.
  const po M0 = build_po(U, n, P);
  const float c = vector3d_dot(X, n);
  po M = M0;
  if (c >= 0.5f) M = turned_about(M0, n, -side_turn);
  if (c <= -0.5f) M = turned_about(M0, n, side_turn);
  const vector3d Mf = M.get_z_facing(), M0f = M0.get_z_facing();
  // 10. Something to land on ahead along the new facing.
  auto lands = [&](float d) {
    const vector3d from = P + Mf * d;
    return cast(other, from, from - n * 1.2f) && !noncrawl(other);
  };
  if (!lands(stand ? 0.5f : corner_tight ? 0.7f : 1.2f)) {
    if (corner_tight) return refuse(n);
    corner_tight = 1;
    if (!lands(0.7f)) return refuse(n);
  }
  // 11. A surface moving against the one under the hero is no corner.
  if (last_po_differs(phys != nullptr ? phys->floor_entity.get() : nullptr, other.hit_entity.get())) return refuse(n);
  // 12.
  const vector3d L = other.hit_point, m = other.hit_normal;
  if (cast(other, L + m * 0.1f, L + m * (stand ? 2.0f : 1.0f))) return refuse(n);
  // 13.
  const vector3d path_from = H + n * (stand ? 1.0f : 0.5f);
  if (cast(other, path_from, path_from + M0f * ((corner_tight ? 0.7f : 1.2f) + 0.1f))) return refuse(n);
  // 14.
  const float r = (corner_tight ? 0.95f : 1.05f) * s.z;
  if (stand) {
    body->set_abs_po(build_po(vector3d(0.0f, -1.0f, 0.0f), U, P));
    play(corner_tight ? "CRAWL_INT_TRANS_TO_IDLE_TIGHT" : "CRAWL_INT_TRANS_TO_IDLE", 9, play_once);
    crawl_support::pose_now(*body, 9);
    start_surface_slide(r, false, false, false, false);
  } else {
    bool left = false, right = false;
    const std::string name = crawl_on_name(corner_tight ? "CRAWL_INT_TRANS_TIGHT" : "CRAWL_INT_TRANS",
                                           vector3d_dot(U, n), c, "_R", "_L", right, left);
    play(name.c_str(), 9, play_once);
    crawl_support::pose_now(*body, 9);
    start_surface_slide(r, false, true, left, right);
  }
  // 15. Onto or off a ceiling the stick's vertical sense follows the view.
  const chase_camera_mode view = camera_mode(camera.get());
  if (view != chase_camera_mode::FREE_LOOK && is_ceiling_y(n.y) != is_ceiling_y(U.y)) {
    crawl_reverse = crawl_reverse ? (stick_y > 0.0f) : (stick_y < 0.0f);
    entity* cam = camera.get();
    if (cam != nullptr && view == chase_camera_mode::AXIS && is_ceiling_y(n.y) &&
        vector3d_dot(cam->get_abs_po()->get_z_facing(), U) > 0.0f) {
      crawl_reverse = !crawl_reverse;
    }
  }
  // 16.
  right_side = corner_outer = 0;
  in_special_move = corner_move = 1;
  crawl_entry_facing = U;
}

void zelvan_locomotion::check_outer_corner(float dt) {
  entity* body = get_entity();
  physical_interface* phys = physics();
  // 1.
  if (in_special_move || !body->has_last_po() || body->get_last_po().get_position().length2() == 0.0f) return;
  const po& abs = *body->get_abs_po();
  const vector3d U = abs.get_y_facing(), F = abs.get_z_facing(), X = abs.get_x_facing(), P = abs.get_position();
  const vector3d s = crawl_support::render_scale(*body);
  const float fo = phys != nullptr ? phys->get_floor_offset() : 0.0f;
  const float reach = (crawl_tight ? 0.84f : 0.93f) * s.z;
  line_query& probe = surface_probe;
  auto drop = [&] { probe.clear_result(); };
  // 2. Just inside the surface, looking back from beyond the edge at the face that falls away.
  const vector3d B = P - U * (fo + 0.1f);
  if (!cast(probe, B + F * reach, B)) return;
  // 3.
  if (std::fabs(get_steer_turn(*this, dt)) > max_steer) {
    body->push_out_along(-probe.hit_normal, 0.0f);
    drop();
    return;
  }
  // 4. The top of what the hero climbs: is there room to stand on it?
  corner_to_idle = 0;
  line_query other;
  if (is_floor_y(probe.hit_normal.y)) {
    const vector3d nf = probe.hit_normal;
    if (!cast(probe, B + world_up * reach, B)) {
      body->push_out_along(-nf, 0.0f);
      drop();
      return;
    }
    if (!room_over_floor(other, probe, 1.9f * s.y, corner_to_idle)) {
      body->push_out_along(-nf, 0.0f);
      drop();
      return;
    }
  }
  const vector3d H = probe.hit_point, n = probe.hit_normal;
  const bool stand = is_floor_y(n.y) && corner_to_idle;
  auto refuse = [&] {
    body->push_out_along(-n, 0.0f);
    corner_free = 0;
  };
  // 5. An entity's face: nothing may stand in front of it.
  if (entity* e = probe.hit_entity.get()) {
    const bool was = e->are_collisions_enabled();
    e->enable_collisions(false, false);
    vector3d from = H - n * 0.1f;
    if (crawl_support::sector_of(from) == nullptr) from = H;
    const bool blocked = cast(other, from, from + n * 1.5f);
    e->enable_collisions(was, false);
    if (blocked) {
      drop();
      return;
    }
  }
  // 6.
  if (!probe.hit || (noncrawl(probe) && !stand)) {
    drop();
    return;
  }
  // 7.
  if (vector3d_dot(U, n) > same_surface) {
    drop();
    return;
  }
  // 8.
  {
    const vector3d from = H + n * 0.025f;
    if (!clear_from_sector(other, from, from + U * 0.2f)) {
      drop();
      return;
    }
  }
  // 9.
  corner_tight = crawl_tight || smallcrawl(probe);
  // 10.
  const vector3d back = -U;
  const po M0 = build_po(std::fabs(vector3d_dot(back, n)) > 0.99f ? F : back, n, P);
  const float c = vector3d_dot(X, n);
  po M = M0;
  if (!stand) {
    if (c >= 0.5f) M = turned_about(M0, n, side_turn);
    if (c <= -0.5f) M = turned_about(M0, n, -side_turn);
  }
  const vector3d Mf = M.get_z_facing(), M0f = M0.get_z_facing();
  // 11. Room along the new face.
  auto face_clear = [&](float d) {
    const vector3d from = H + n * 0.2f - Mf * 0.5f;
    return clear_from_sector(other, from, from + Mf * d);
  };
  if (!face_clear(corner_tight ? 0.7f : 1.4f)) {
    if (corner_tight) return refuse();
    corner_tight = 1;
    if (!face_clear(0.7f)) return refuse();
  }
  // 12. The new face, d down from the edge.
  auto lands = [&](float d) {
    const vector3d from = H + n * 0.1f + Mf * d;
    return cast(other, from, from - n * 0.3f) && crawl_support::sector_of(from) != nullptr && !noncrawl(other);
  };
  auto headroom = [&] {
    const vector3d L = other.hit_point, m = other.hit_normal;
    return !cast(other, L + m * 0.1f, L + m * (stand ? 2.0f : 1.0f));
  };
  corner_hop_fence = 0;
  line_query fence;
  bool ready = false;  // step 16 reached
  bool to_retry = false;
  if (lands(corner_tight ? 0.7f : 1.4f)) {
    to_retry = false;
  } else if (!is_floor_y(n.y)) {
    to_retry = true;
  } else {
    corner_tight = crawl_tight || smallcrawl(probe);
    const vector3d from = H + n * 0.1f + Mf * 0.5f;
    const bool fence_hit = cast(fence, from, from - n * 0.9f);
    corner_hop_fence = !fence_hit && crawl_support::sector_of(from) != nullptr;
    if (corner_hop_fence) {
      to_retry = false;
    } else if (fence_hit && std::fabs(fence.hit_point.y - H.y) <= 0.1f) {
      other = fence;  // a level top narrower than the reach serves as the landing
      to_retry = false;
    } else {
      to_retry = true;
    }
  }
  if (!to_retry) {
    // 13.
    if (last_po_differs(phys != nullptr ? phys->floor_entity.get() : nullptr, other.hit_entity.get())) {
      to_retry = true;
    } else if (corner_hop_fence) {
      // 14, over a fence.
      to_retry = cast(other, fence.end, fence.end + M0f);
    } else {
      to_retry = !headroom();
    }
    ready = !to_retry;
  }
  // 15. The tight retry.
  if (!ready) {
    if (corner_hop_fence || corner_tight) return refuse();
    corner_tight = 1;
    if (!lands(0.7f) || !headroom()) return refuse();
  }
  // 16.
  auto path_clear = [&](float b) {
    const vector3d from = H + n * (corner_hop_fence ? 0.1f : stand ? 1.0f : 0.5f);
    return clear_from_sector(other, from, from + M0f * b);
  };
  if (!path_clear(corner_hop_fence ? 1.5f : corner_tight ? 0.8f : 1.5f)) {
    if (corner_tight) return refuse();
    corner_tight = 1;
    if (!path_clear(corner_hop_fence ? 1.5f : 0.8f)) return refuse();
  }
  // 17.
  if (stand) {
    body->set_abs_po(build_po(world_up, U, P));
    play(corner_hop_fence ? "CRAWL_EXT_TRANS_HOP_FENCE_TO_IDLE"
         : corner_tight   ? "CRAWL_EXT_TRANS_TO_IDLE_TIGHT"
                          : "CRAWL_EXT_TRANS_TO_IDLE",
         9, play_once);
    crawl_support::pose_now(*body, 9);
    start_surface_slide((corner_hop_fence ? 1.25f : corner_tight ? 0.84f : 0.93f) * s.z, true, false, false, false);
  } else {
    bool left = false, right = false;
    const std::string name = crawl_on_name(corner_tight ? "CRAWL_EXT_TRANS_TIGHT" : "CRAWL_EXT_TRANS",
                                           vector3d_dot(U, n), c, "_L", "_R", left, right);
    play(name.c_str(), 9, play_once);
    crawl_support::pose_now(*body, 9);
    start_surface_slide((corner_tight ? 0.84f : 0.93f) * s.z, true, true, left, right);
  }
  // 18.
  if (camera_mode(camera.get()) != chase_camera_mode::FREE_LOOK && is_ceiling_y(n.y) != is_ceiling_y(U.y)) {
    crawl_reverse = crawl_reverse ? (stick_y < 0.0f) : (stick_y > 0.0f);
  }
  // 19.
  right_side = 0;
  in_special_move = corner_outer = corner_move = 1;
  crawl_entry_facing = -U;
}

}  // namespace zv
