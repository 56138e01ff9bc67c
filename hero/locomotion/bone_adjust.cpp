// The hero's late pass of each frame, after animation, physics and collision: he is kept inside
// the terrain, what lies ahead is measured for the next frame's wall pushes and vaults, and his head
// is shrunk out of the first-person view.

#include "ai/component/ai_component.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/level_world.h"

namespace zv {

using M = zelvan_mode;
using crawl_support::cast;
using crawl_support::noncrawl;
using crawl_support::world_up;

void zelvan_locomotion::adjust_bones(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* phys = physics();
  // 1. The terrain guard: back to the last place that lay in a sector.
  if ((body->flag_word2 & F2_IN_SCENE_ANIM) == 0) {
    const vector3d p = body->get_abs_position();
    if (crawl_support::sector_of(p) != nullptr || valid_position_pending) {
      last_valid_position = p;
      valid_position_pending = 0;
    } else if (!rides_vehicle()) {
      entity* parent = body->link->parent;
      body->set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(last_valid_position)
                                               : last_valid_position);
    }
  }
  const po& m = *body->get_abs_po();
  const vector3d pos = m.get_position(), F = m.get_z_facing();
  const vector3d S = crawl_support::render_scale(*body);
  const bool carrying = carries_anything();
  const bool free_hands = !grapple_linked() && !carrying && !action_running();
  entity* floor_entity = phys != nullptr ? phys->floor_entity.get() : nullptr;
  // 2.
  switch (current_mode) {
    case M::UNSET:
    case M::AUTO:
      wall_push_time = obstacle_time = 0.0f;
      break;
    case M::RUN: {
      // 3. Pressing toward a climbable wall ahead.
      bool pushing_wall = false;
      if (!disable_crawl && !in_special_move && !is_jockeying() && running && free_hands) {
        const vector3d a = pos + world_up * (0.5f * S.y);
        pushing_wall = cast(surface_probe, a, a + F * S.z) && !noncrawl(surface_probe) &&
                       vector3d_dot(surface_probe.hit_normal, F) < -0.9f && inside_play_area(surface_probe.hit_point) &&
                       !last_po_differs(floor_entity, surface_probe.hit_entity.get());
      }
      wall_push_time = pushing_wall ? wall_push_time + dt : 0.0f;
      // 4. A hurdle to jump or a ledge to climb, met head on.
      bool vaultable = false;
      if (wall_push_time == 0.0f && running && !in_special_move && free_hands) {
        line_query q;
        const vector3d b = pos - world_up * (0.35f * S.y);
        if (cast(q, b, b + F * S.z) && vector3d_dot(q.hit_normal, F) <= -0.95f) {
          const vector3d h = q.hit_point;
          const vector3d c = h + world_up * (0.4f * S.y) - F * (0.5f * S.z);
          if (!cast(q, c, c + F * (2.0f * S.z))) {
            vector3d top = h + F * (0.5f * S.z);
            top.y = q.end.y;
            obstacle_is_ledge = cast(q, top, top - world_up) ? 1 : 0;
            const vector3d from = obstacle_is_ledge ? q.hit_point + world_up * S.y : top;
            vaultable = !cast(q, from, from + F * (1.5f * S.z));
          }
        }
      }
      obstacle_time = vaultable ? obstacle_time + dt : 0.0f;
      break;
    }
    case M::JUMP:
    case M::FALL: {
      // 5. Flying at a climbable wall.
      const bool at_wall = stick_magnitude > 0.1f && !grapple_linked() && !carrying &&
                           cast(surface_probe, pos, pos + F * S.z) && !noncrawl(surface_probe) &&
                           vector3d_dot(surface_probe.hit_normal, F) < -0.75f &&
                           inside_play_area(surface_probe.hit_point);
      wall_push_time = at_wall ? wall_push_time + dt : 0.0f;
      break;
    }
    case M::SWING: {
      // 6. The swing line leaves the posed hand and is drawn out toward the anchor.
      auto* line = dynamic_cast<polytube*>(web_line_2.get());
      if (line == nullptr || !line->is_visible() || swing_hand_member == nullptr) break;
      const int n = static_cast<int>(line->curve.control_pts.size());
      if (n < 3) break;
      const vector3d q = hand_point(swing_hand_member, hand_offset);
      const po& lp = *line->get_abs_po();
      line->curve.set_control_pt(0, lp.inverse_xform_point(q));
      if (swing_line_reveal < 1.0f) {
        swing_line_reveal += dt * (last_swing_fast ? 6.0f : 1.5f);
        line->max_length = swing_line_reveal * (swing_anchor - q).length();
      } else {
        line->max_length = -1.0f;
      }
      const vector3d bend(web_top.x, web_top.y + 0.75f * (q.y - web_top.y), web_top.z);
      line->curve.set_control_pt(1, lp.inverse_xform_point(bend));
      line->curve.set_control_pt(n - 1, lp.inverse_xform_point(web_top));
      line->curve.rebuild();
      line->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
      break;
    }
    case M::ZIP:
    case M::HANG: {
      // 7. The zip line's hand end follows the hand while the hero hangs on it.
      auto* line = dynamic_cast<polytube*>(web_line.get());
      if (line == nullptr || zip_stage != 2 || line->curve.control_pts.empty()) break;
      const char* hand = right_side ? "BIP01 R HAND" : "BIP01 L HAND";
      if (crawl_support::member_of(*body, hand) == nullptr) break;
      const int last = static_cast<int>(line->curve.control_pts.size()) - 1;
      line->curve.set_control_pt(last, line->get_abs_po()->inverse_xform_point(hand_point(hand)));
      line->curve.rebuild();
      line->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
      line->set_visible(true);
      break;
    }
    default:
      // CRAWL and VEHICLE keep what RUN measured.
      break;
  }
  // 8.
  if (current_mode != M::RUN || carrying) obstacle_time = 0.0f;
  // 9. The strands follow the hands; the web lines take the hero's scale.
  update_yank_strands(dt);
  update_tie_strands(dt);
  for (entity_handle* h : {&web_line, &web_line_2}) {
    if (auto* t = dynamic_cast<polytube*>(h->get())) t->tube_radius = 0.05f * S.y;
  }
  // 10. The first-person view sees past his head.
  auto bonus = get_frontend_services().get_bonus;
  chase_camera* first = world_chase_camera();
  if (bonus != nullptr && bonus(21) != 0 && first != nullptr && camera.get() == first) {
    if (entity* head = crawl_support::member_of(*body, "BIP01 HEAD")) {
      po r = head->rel_po;
      const vector3d p = r.get_position();
      r.set_position(vector3d(0.0f, 0.0f, 0.0f));
      r.orthonormalize();
      po scale;
      scale.make_scale(vector3d(0.01f, 0.01f, 0.01f));
      po shrunk = r * scale;
      shrunk.set_position(p);
      head->set_rel_po(shrunk);
    }
  }
}

}  // namespace zv
