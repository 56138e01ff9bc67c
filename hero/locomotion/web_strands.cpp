// The hero's short-lived web strands: loose strands that curl down and fade, yank strands between
// his left hand and a target, tie strands that quiver while tied and fade when let go, and the
// splatter a tie strand leaves where it meets a surface.

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "core/math/color32.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/kinds/polytube.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/level_world.h"

namespace zv {

namespace {

using crawl_support::world_up;

// Gives null for a handle whose entity is gone as well as for an entity that is not a polytube, so
// one null test at each caller covers both.
polytube* tube_of(const entity_handle& h) { return dynamic_cast<polytube*>(h.get()); }

// Cast to int so that n - 1 on an empty curve gives -1 and the loops below simply don't run, where
// an unsigned size would wrap to a huge count.
int point_count(const polytube& t) { return static_cast<int>(t.curve.control_pts.size()); }

// Control points live in the tube's own space; the strands are worked in world space.
vector3d world_point(polytube& t, int i) { return t.get_abs_po()->xform_point(t.curve.control_pts[static_cast<size_t>(i)]); }
// The conversion uses the tube's frame as it stands at this moment. A point that is not written
// again keeps its place in the tube's own space, and so shifts in the world whenever that frame
// moves.
void set_world_point(polytube& t, int i, const vector3d& w) { t.curve.set_control_pt(i, t.get_abs_po()->inverse_xform_point(w)); }

// To be called after a batch of point changes, not after each one. The curve is marked dirty and
// rebuilt first, because the sector has to be worked out from the new shape; without a level the
// terrain passed is null.
void file_into_regions(polytube& t) {
  t.curve.dirty = true;
  t.curve.rebuild();
  t.compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
}

// An entity without render data counts as opaque white.
color32 colour_of(const entity& e) { return e.ext != nullptr && e.ext->render ? e.ext->render->color : color32(255, 255, 255, 255); }

// Changes the alpha only and keeps the tube's red, green and blue. The clamp comes before the cast
// because converting a float outside 0..255 to uint8_t is undefined.
void set_alpha(polytube& t, float alpha) {
  const color32 c = colour_of(t);
  const float a = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
  t.set_render_color(color32(c.r(), c.g(), c.b(), static_cast<uint8_t>(a)));
}

// Where a strand meets an entity: an AI's aim point, else its position.
vector3d end_on(entity& target) {
  return target.ai != nullptr ? ai_entity_aim_point(&target, false) : target.get_abs_position();
}

// The inner points evenly on the straight line from point 0 to the last.
void lay_straight(polytube& t, const vector3d& from, const vector3d& to) {
  // Point 0 takes from, which callers pass as the far end, and the last point takes to, the hand.
  // With 6 points, point 2 lies 2/5 of the way. Fewer than two points would make the divisor n - 1
  // zero or negative.
  const int n = point_count(t);
  if (n < 2) return;
  set_world_point(t, 0, from);
  for (int i = 1; i < n - 1; ++i) set_world_point(t, i, from + (to - from) * (static_cast<float>(i) / static_cast<float>(n - 1)));
  set_world_point(t, n - 1, to);
}

// The fallback is returned as it is, so it must already be of unit length.
vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  const float l = v.length();
  return l > 1e-6f ? v * (1.0f / l) : fallback;
}

// Turns p about the axis through the centre by angle.
vector3d turned_about(const vector3d& p, const vector3d& centre, const vector3d& axis, float angle) {
  // Rodrigues' rotation formula. The axis must be of unit length, or the point's distance from the
  // centre would change with each turn.
  const vector3d v = p - centre;
  const float c = std::cos(angle), s = std::sin(angle);
  return centre + v * c + vector3d_cross(axis, v) * s + axis * (vector3d_dot(axis, v) * (1.0f - c));
}

void release_tie(web_strand& s, float time) {
  s.total_time = s.time_left = time;
  if (time > 0.0001f) s.fade_rate = 1.0f / time;
  s.active = 0;
  s.tension = 0.0f;
}

}  // namespace

// Without a body the result is the world origin, so a caller that must not draw there has to check
// for the body itself.
vector3d zelvan_locomotion::hand_point(const char* member, const vector3d& add) {
  entity* body = get_entity();
  if (body == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return crawl_support::scaled_member_point(*body, member, add);
}

// ---- Loose strands -------------------------------------------------------------------------------

void zelvan_locomotion::start_loose_strand(entity* line_entity, float fade_time) {
  // Copies a visible web line into the next loose strand, which then lives on its own while the
  // source line is free to change or hide.
  auto* line = dynamic_cast<polytube*>(line_entity);
  if (line == nullptr || !line->is_visible()) return;
  // The four strands are used in turn, so a fifth start within the fade time takes over the oldest
  // one. The index moves on before the tube is tested, so a slot that has lost its tube doesn't
  // block the next start.
  web_strand& s = loose_strands[loose_strand_next];
  polytube* t = tube_of(s.tube);
  loose_strand_next = (loose_strand_next + 1) % 4;
  if (t == nullptr) return;
  s.fade_rate = fade_time > 0.0001f ? 1.0f / fade_time : 10000.0f;
  s.time_left = fade_time;
  const color32 c = colour_of(*line);
  t->set_render_color(c);
  // The cap keeps the point count within what a strand can hold. The resize must come before the
  // copy, since the points are then written by index, each going from the line's space through the
  // world into this tube's space.
  const int n = point_count(*line) < web_strand::max_points ? point_count(*line) : web_strand::max_points;
  t->curve.control_pts.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) set_world_point(*t, i, world_point(*line, i));
  t->tube_radius = line->tube_radius;
  t->curve.type = line->curve.type;
  t->curve.subdivisions = line->curve.subdivisions;
  t->tiles_per_meter = line->tiles_per_meter;
  t->max_length = -1.0f;
  s.points = n;
  s.start_alpha = c.a();
  // Each joint swings its segment down through the angle it makes with the one below it.
  s.joints = 0;
  // Runs from the hand end to the free end, so joint 0 belongs to point n-1 and joint j to point
  // n-1-j; update_loose_strands relies on that numbering. The hand joint is measured against
  // straight down, each later one against the segment before it.
  for (int i = n - 1; i >= 1; --i) {
    const vector3d pi = world_point(*t, i);
    const vector3d d = unit_or(world_point(*t, i - 1) - pi, vector3d(0.0f, -1.0f, 0.0f));
    const vector3d r = i == n - 1 ? vector3d(0.0f, -1.0f, 0.0f) : unit_or(pi - world_point(*t, i + 1), vector3d(0.0f, -1.0f, 0.0f));
    float dot = vector3d_dot(d, r);
    // Rounding can push the dot product of two unit vectors slightly past 1, and acos would then
    // return NaN.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    const float angle = std::acos(dot);
    // The rate spreads the whole angle over the fade. A level segment at the hand makes an angle
    // of 1.571 with straight down, so a fade of 2 seconds turns it by 0.785 radians per second.
    s.joint_rates[s.joints] = angle * s.fade_rate;
    // Nearly parallel segments have a cross product too short to give a direction, so a fixed axis
    // stands in; the angle is then so small that the choice hardly shows.
    s.joint_axes[s.joints] = std::fabs(angle) > 0.01f ? unit_or(vector3d_cross(r, d), vector3d(0.0f, 1.0f, 0.0f))
                                                      : vector3d(0.0f, 1.0f, 0.0f);
    ++s.joints;
  }
  file_into_regions(*t);
  t->set_visible(true);
}

// Fades each running strand and bends it joint by joint. Joint 0 goes first and carries all the
// points beyond it along, so the centre of the next joint is read after it has been moved.
void zelvan_locomotion::update_loose_strands(float dt) {
  entity* body = get_entity();
  const float thickness = 0.05f * (body != nullptr ? crawl_support::render_scale(*body).y : 1.0f);
  for (web_strand& s : loose_strands) {
    polytube* t = tube_of(s.tube);
    if (t == nullptr) continue;
    t->tube_radius = thickness;
    if (s.time_left <= 0.0f) continue;
    s.time_left = s.time_left > dt ? s.time_left - dt : 0.0f;
    if (s.time_left == 0.0f) {
      t->set_visible(false);
      continue;
    }
    // With a fade of 2 seconds and a starting alpha of 200, half a second left gives 0.5 * 0.5 *
    // 200 = 50.
    set_alpha(*t, s.fade_rate * s.time_left * s.start_alpha);
    const int n = point_count(*t);
    // Joint j turns the points beyond point n-1-j (the hand end is the last point).
    for (int j = 0; j < s.joints; ++j) {
      const int joint = n - 1 - j;
      if (joint < 1) break;
      const vector3d centre = world_point(*t, joint);
      // Against the sense of r x d, which brings the segment toward the one above it.
      const float angle = -dt * s.joint_rates[j];
      if (angle == 0.0f) continue;
      for (int k = joint - 1; k >= 0; --k) set_world_point(*t, k, turned_about(world_point(*t, k), centre, s.joint_axes[j], angle));
    }
    file_into_regions(*t);
  }
}

// ---- Yank strands --------------------------------------------------------------------------------

web_strand* zelvan_locomotion::start_yank_strand(entity* target, const vector3d& from, const vector3d& end_offset,
                                                 int32_t param, bool track_target, float time) {
  // Takes the next of the four strands in turn. The returned pointer refers to that pool slot: it
  // stays the locomotion's, and after four more starts it describes another strand.
  web_strand& s = yank_strands[yank_strand_next];
  yank_strand_next = (yank_strand_next + 1) % 4;
  s.target = entity_handle(target);
  s.end_offset = end_offset;
  s.param = param;
  s.track_target = track_target && target != nullptr ? 1 : 0;
  s.total_time = s.time_left = time;
  s.fade_rate = time > 0.0001f ? 1.0f / time : 10000.0f;
  polytube* t = tube_of(s.tube);
  if (t == nullptr) return &s;
  t->set_render_color(color32(255, 255, 255, 255));
  // An earlier fade may have left a shortened length on this reused tube, so the limit is reset
  // before the tube is shown.
  t->max_length = -1.0f;
  s.far_end = track_target && target != nullptr ? end_on(*target) : from;
  const vector3d hand = hand_point("BIP01 L HAND");
  // Kept as the full length, from which the second half of the fade shortens the tube.
  s.length = (hand - s.far_end).length();
  const int n = point_count(*t);
  s.spacing = n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f;
  lay_straight(*t, s.far_end, hand);
  file_into_regions(*t);
  t->set_visible(true);
  // A new strand starts out fading: counting lets its time run down, and attached, while set,
  // would hold it at full alpha with its hand end on the hand.
  s.counting = 1;
  s.attached = 0;
  return &s;
}

void zelvan_locomotion::update_yank_strands(float dt) {
  entity* body = get_entity();
  const float thickness = 0.05f * (body != nullptr ? crawl_support::render_scale(*body).y : 1.0f);
  for (web_strand& s : yank_strands) {
    polytube* t = tube_of(s.tube);
    if (t == nullptr) continue;
    t->tube_radius = thickness;
    if (s.time_left <= 0.0f) continue;
    // With counting off the time stands still, and the strand stays until it is turned on again or
    // the target is lost.
    if (s.counting) {
      s.time_left = s.time_left > dt ? s.time_left - dt : 0.0f;
      if (s.time_left == 0.0f) {
        t->set_visible(false);
        continue;
      }
    }
    entity* target = s.target.get();
    if (s.track_target && target == nullptr) {
      // The target is gone: the strand stops following it and fades from where it is.
      s.track_target = 0;
      s.attached = 0;
      s.counting = 1;
      s.target = entity_handle();
    }
    const int n = point_count(*t);
    if (n < 2) continue;
    const vector3d hand = hand_point("BIP01 L HAND");
    if (s.attached) {
      set_alpha(*t, 255.0f);
      if (s.track_target) {
        s.far_end = end_on(*target);
        lay_straight(*t, s.far_end, hand);
      } else {
        // Without tracking, only the hand end is rewritten; the far end and the inner points are
        // left as they are.
        set_world_point(*t, n - 1, hand);
      }
    } else {
      set_alpha(*t, s.time_left * s.fade_rate * 255.0f);
      const bool second_half = s.time_left <= s.total_time * 0.5f;
      // Draws the strand in from its full length to half of it. With a total of 2 seconds the rate
      // is 0.5: at 1 second left the factor is 0.5 + 0.5 = 1, at 0.5 seconds 0.75, and near the
      // end it approaches 0.5. Starting at exactly 1 avoids a jump at the halfway point.
      if (second_half) t->max_length = (s.time_left * s.fade_rate + 0.5f) * s.length;
      // Scales a point's index into its share of a movement. With 6 points the spacing is 0.2 and
      // k is 0.24.
      const float k = s.spacing * (1.0f + s.spacing);
      if (s.track_target) {
        // How far the target has moved since the last update; far_end must still hold the old
        // place when this is read.
        const vector3d moved = end_on(*target) - s.far_end;
        s.far_end = s.far_end + moved;
        set_world_point(*t, 0, s.far_end);
        set_world_point(*t, n - 1, hand);
        for (int i = 1; i <= n - 2; ++i) {
          // The share falls off toward the hand: with 6 points, points 1 to 4 take 0.96, 0.72,
          // 0.48 and 0.24 of the target's movement. The strand thus bends after the target while
          // keeping the shape it had.
          set_world_point(*t, i, world_point(*t, i) + moved * (static_cast<float>(n - 1 - i) * k));
        }
      } else if (!second_half) {
        set_world_point(*t, n - 1, hand);
      } else {
        // In the second half the hand lets go: the far end stays pinned and the rest sinks, faster
        // toward the loose end. With 6 points the last one drops at 5 * 0.24 = 1.2 units per
        // second and point 1 at 0.24.
        set_world_point(*t, 0, s.far_end);
        for (int i = n - 1; i >= 1; --i) {
          set_world_point(*t, i, world_point(*t, i) - world_up * (dt * static_cast<float>(i) * k));
        }
      }
    }
    file_into_regions(*t);
  }
}

// ---- Tie strands ---------------------------------------------------------------------------------

void zelvan_locomotion::start_tie_strand(entity* target, bool right_hand) {
  // Ties to the target when there is one, and otherwise to whatever surface the aim or the hero's
  // facing meets. The strands are used in turn, and fade_web_line relies on the index having moved
  // one past the newest.
  web_strand& s = tie_strands[tie_strand_next];
  tie_strand_next = (tie_strand_next + 1) % 4;
  s.target = entity_handle(target);
  s.right_hand = right_hand ? 1 : 0;
  s.active = 1;
  polytube* t = tube_of(s.tube);
  entity* body = get_entity();
  if (t == nullptr || body == nullptr) return;
  t->set_render_color(color32(255, 255, 255, 255));
  t->max_length = -1.0f;
  s.tension = 5.0f;
  const vector3d hand = hand_point(right_hand ? "BIP01 R HAND" : "BIP01 L HAND");
  // Starting at the hand makes a free-look aim that hits nothing give a strand of zero length,
  // which is let go further down.
  vector3d far_end = hand;
  bool splat = false;
  vector3d splat_at, splat_normal;
  if (target != nullptr) {
    far_end = end_on(*target);
  } else if (hero_goal != nullptr) {
    chase_camera* cam = as_chase_camera(camera.get());
    vector3d aim_from, aim_to;
    // The aim line is asked for last, and only when the hero's camera is the world's chase camera
    // in free look. In every other case the strand goes straight along the hero's facing.
    if (cam != nullptr && cam == world_chase_camera() && cam->effective_mode() == chase_camera_mode::FREE_LOOK &&
        hero_goal->aim_line(aim_from, aim_to)) {
      line_query q;
      q.start = aim_from;
      q.end = aim_from + unit_or(aim_to - aim_from, body->get_abs_po()->get_z_facing()) * 300.0f;
      if (q.check(0x2605, false)) {
        far_end = q.hit_point;
        splat = true;
        splat_at = q.hit_point;
        splat_normal = q.hit_normal;
      }
    } else {
      // Here a miss still gives a strand: it runs the full 300 units ahead and leaves no splatter.
      far_end = hand + body->get_abs_po()->get_z_facing() * 300.0f;
      vector3d hit, normal;
      if (crawl_support::segment_hits(*body, hand, far_end, 0x2005, &hit, &normal)) {
        far_end = hit;
        splat = true;
        splat_at = hit;
        splat_normal = normal;
      }
    }
  }
  if (splat) {
    // The effect record is filled in on the first splatter and kept for later ones; the name
    // serves as the mark that this has been done.
    if (splatter_effect.entity_name.empty()) {
      splatter_effect.entity_name = pooled_string(web_splatter.name);
      splatter_effect.lifetime = web_splatter.lifetime;
      splatter_effect.cache_count = web_splatter.cache_size;
    }
    const effect_hooks& fx = get_effect_hooks();
    if (fx.fill_cache != nullptr) fx.fill_cache(splatter_effect);
    // Spawned 0.05 out along the normal, just clear of the surface that was hit.
    if (fx.spawn != nullptr) fx.spawn(splatter_effect, splat_at + splat_normal * 0.05f, splat_normal, body, nullptr);
  }
  s.far_end = far_end;
  s.length = (far_end - hand).length();
  if (s.length <= 0.0001f) {
    // Nothing to tie across: let go at once.
    release_tie(s, 0.0f);
    return;
  }
  // The inner points index the strand's per-point arrays, so the count is capped at max_points.
  const int n = point_count(*t) < web_strand::max_points ? point_count(*t) : web_strand::max_points;
  lay_straight(*t, far_end, hand);
  for (int i = 1; i < n - 1; ++i) {
    // The resting place in world space, around which update_tie_strands lets the point wander.
    s.point_offsets[i] = world_point(*t, i);
    s.point_velocities[i] = s.point_offsets[i];
    s.point_weights[i] = 0.0f;
  }
  // Zero makes the first update draw new goals at once instead of waiting out an interval.
  s.jitter_time = 0.0f;
  file_into_regions(*t);
  t->set_visible(true);
  s.time_left = 0.0f;
}

void zelvan_locomotion::fade_web_line(float time) {
  // Picks the strand started last: with the index at 0 this gives 3. Adding 3 instead of
  // subtracting 1 keeps the remainder from going negative. Older strands that are still tied are
  // not touched.
  web_strand& s = tie_strands[(tie_strand_next + 3) % 4];
  if (s.active) release_tie(s, time);
}

void zelvan_locomotion::update_tie_strands(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  const float thickness = 0.05f * crawl_support::render_scale(*body).y;
  const po& frame = *body->get_abs_po();
  for (web_strand& s : tie_strands) {
    polytube* t = tube_of(s.tube);
    if (t == nullptr) continue;
    t->tube_radius = thickness;
    const int n = point_count(*t) < web_strand::max_points ? point_count(*t) : web_strand::max_points;
    // A handle that is set but yields no entity means the target has been deleted. Testing is_set
    // keeps a strand that was started without a target from being let go here.
    if (s.active && s.target.is_set() && s.target.get() == nullptr) {
      // The tied entity is gone: the strand is let go and fades.
      s.target = entity_handle();
      release_tie(s, 0.5f);
    }
    if (s.active) {
      // New goals are drawn every 0.1 seconds; in between, the points travel steadily toward the
      // last ones.
      s.jitter_time = s.jitter_time > dt ? s.jitter_time - dt : 0.0f;
      if (s.jitter_time == 0.0f) {
        s.jitter_time = 0.1f;
        for (int i = 1; i < n - 1; ++i) {
          const float up_draw = 2.0f * zv_rand_unit() - 1.0f;
          const float side_draw = 2.0f * zv_rand_unit() - 1.0f;
          // The goal lies up to 0.2 either way along the hero's up and side axes, measured from
          // the resting place and not from where the point is now, so the wandering cannot add up
          // to a drift.
          const vector3d goal_point =
              s.point_offsets[i] + frame.get_y_facing() * (0.2f * up_draw) + frame.get_x_facing() * (0.2f * side_draw);
          const vector3d to = goal_point - world_point(*t, i);
          const float d = to.length();
          if (d <= 0.001f) {
            s.point_weights[i] = 0.0f;
          } else {
            // The direction and the speed are kept apart: the speed covers the distance in one
            // interval. A goal 0.15 away gives 1.5 units per second and is reached as the next
            // draw falls due. The test above keeps d from dividing by zero.
            s.point_velocities[i] = to * (1.0f / d);
            s.point_weights[i] = d / 0.1f;
          }
        }
      }
      const vector3d hand = hand_point(s.right_hand ? "BIP01 R HAND" : "BIP01 L HAND");
      // Only a strand with a living target has its ends and inner points moved; one tied to a
      // surface keeps its points and is just rebuilt.
      if (entity* target = s.target.get()) {
        s.far_end = end_on(*target);
        set_world_point(*t, 0, s.far_end);
        set_world_point(*t, n - 1, hand);
        for (int i = 1; i < n - 1; ++i) {
          set_world_point(*t, i, world_point(*t, i) + s.point_velocities[i] * (s.point_weights[i] * dt));
        }
      }
      file_into_regions(*t);
    } else if (t->is_visible()) {
      s.time_left = s.time_left > dt ? s.time_left - dt : 0.0f;
      if (s.time_left == 0.0f) {
        t->set_visible(false);
      } else {
        set_alpha(*t, s.time_left * s.fade_rate * 255.0f);
        // Unlike a yank strand, a tie strand shortens all the way to nothing. Let go over 0.5
        // seconds, at 0.25 seconds left it shows half its length at alpha 127.
        t->max_length = s.length * s.time_left * s.fade_rate;
      }
    }
  }
}

}  // namespace zv
