// The chase camera on a level's camera tracks: entering TRACK, finding the nearest track point,
// sliding along the track to the point at the wanted distance from the hero, leaving it when he
// gets too far or too close, and the record the orbit placement stands the camera by.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using M = chase_camera_mode;

constexpr uint32_t note_green = 0xff00ff00u;
constexpr float note_seconds = 2.0f;
constexpr float solve_resolution = 0.05f;
// Together they bound the penalty in track_sample_error: the squared move is capped at 0.005, so
// the factor runs from 1 to 1 + 2000 * 0.005 = 11 and is full once a point lies about 0.07 units
// from the camera.
constexpr float move_weight = 2000.0f, move_weight_cap = 0.005f;
constexpr float floating_band = 0.2f;
constexpr float switch_error = 0.1f;

// A track edge's geometry: straight from its node A to B, or a spline through its nodes.
path_spline_edge* spline_of(path_edge* e) { return e->is_spline() ? static_cast<path_spline_edge*>(e) : nullptr; }

float edge_length(path_edge* e) {
  const path_spline_edge* s = spline_of(e);
  return s != nullptr ? s->total_length : e->length;
}

int32_t segment_count(path_edge* e) {
  const path_spline_edge* s = spline_of(e);
  return s != nullptr ? static_cast<int32_t>(s->segments.size()) : 1;
}

// The polyline stretch i of the edge: its ends and its arc position at the start.
void segment_of(path_edge* e, int32_t i, vector3d& from, vector3d& to, float& start) {
  if (path_spline_edge* s = spline_of(e)) {
    const size_t k = static_cast<size_t>(i);
    from = s->nodes[k]->position;
    to = s->nodes[k + 1]->position;
    start = s->segments[k].start;
    return;
  }
  from = e->a->position;
  to = e->b->position;
  start = 0.0f;
}

// segment is a starting hint as well as a result: a spline gives it to the cursor and takes back
// the one the cursor ended on. A straight edge clamps the arc to its ends, and one of zero length
// gives node A.
vector3d eval_point(path_edge* e, float arc, int32_t& segment) {
  if (path_spline_edge* s = spline_of(e)) {
    path_cursor c{arc, segment};
    vector3d out;
    s->point_at_distance(c, out);
    segment = c.segment;
    return out;
  }
  segment = 0;
  const float len = e->length;
  const float t = len > 0.0f ? std::fmax(0.0f, std::fmin(1.0f, arc / len)) : 0.0f;
  return e->a->position + (e->b->position - e->a->position) * t;
}

// The nearest point on the segment from a to b, and the distance to it.
float distance_to_segment(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& nearest) {
  const vector3d ab = b - a;
  const float l2 = ab.length2();
  float t = l2 > 0.0f ? vector3d_dot(p - a, ab) / l2 : 0.0f;
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  nearest = a + ab * t;
  return (p - nearest).length();
}

void post_note(const char* text) {
  if (auto post = get_frontend_services().post_message) post(text, note_seconds, note_green);
}

}  // namespace

// The edge, position and segment left by attach_to_nearest_track are kept if that edge belongs to
// new_track; otherwise the camera starts at the beginning of the first edge. So attach first, then
// call this.
void chase_camera::set_mode_track(float blend, path_graph* new_track, bool forced) {
  track_distance = distance;
  relock_pending = false;
  set_mode(M::TRACK);
  set_blend_time(blend);
  // An edge kept from another track, or none after a detach, would leave the camera off this track.
  if (new_track != nullptr && !new_track->edges.empty() &&
      std::find(new_track->edges.begin(), new_track->edges.end(), track_edge) == new_track->edges.end()) {
    track_edge = new_track->edges.front();
    track_position = 0.0f;
    track_segment = 0;
  }
  track = new_track;
  track_forced = forced;
  camera_mode_record& r = record(M::TRACK);
  const camera_track* t = track != nullptr ? track->track : nullptr;
  // Without track settings both values are -1, so neither branch below runs and the record keeps
  // its distances. With 3 and 4 track_distance becomes 5; with y at 0 or less it is x alone.
  const float x = t != nullptr ? t->xz_distance : -1.0f, y = t != nullptr ? t->y_distance : -1.0f;
  if (x > 0.0f) {
    r.xz_distance.set_target(x, 0.0f);
    r.y_distance.set_target(y > 0.0f ? y : 0.0f, 0.0f);
    track_distance = y > 0.0f ? std::sqrt(x * x + y * y) : x;
  } else if (y > 0.0f) {
    r.xz_distance.set_target(0.0f, 0.0f);
    r.y_distance.set_target(y, 0.0f);
    track_distance = y;
  }
  turn_to_own_heading(r, blend);
  r.focus_offset = vector3d(0.0f, 0.0f, 0.0f);
  r.shake = true;
  r.collide = t == nullptr || t->correct_collision != 0;
}

// Measures the polyline stretches of the graph's edges against the camera's present position and
// writes the track fields after the whole search, so a failed call leaves the old edge in place.
// It does not set track or the mode; set_mode_track does that.
bool chase_camera::attach_to_nearest_track(path_graph* candidate) {
  const camera_track* t = candidate != nullptr ? candidate->track : nullptr;
  if (t == nullptr || t->type == camera_track::SPECIAL) return false;
  const vector3d c = get_abs_position();
  path_edge* best_edge = nullptr;
  int32_t best_segment = 0;
  float best = 0.0f, best_position = 0.0f, best_error = 0.0f;
  for (path_edge* e : candidate->edges) {
    const int32_t n = segment_count(e);
    for (int32_t i = 0; i < n; ++i) {
      vector3d from, to, q;
      float start = 0.0f;
      segment_of(e, i, from, to, start);
      const float d = distance_to_segment(c, from, to, q);
      const float to_target2 = (q - target_point).length2();
      if (d > t->attach_distance || to_target2 >= t->detach_max_distance_sq || to_target2 <= t->detach_min_distance_sq) {
        continue;
      }
      if (best_edge == nullptr || d < best) {
        best_edge = e;
        best_segment = i;
        best = d;
        best_position = start + (q - from).length();
        best_error = to_target2;
      }
    }
  }
  if (best_edge == nullptr) return false;
  track_edge = best_edge;
  track_segment = best_segment;
  track_position = best_position;
  track_error = best_error;
  return true;
}

// Signed and in squared units: negative means the point is nearer than wanted, positive further.
// With track_distance2 at 25 a point 6 away gives 36 - 25 = 11 before weighting.
// update_track_record sets track_distance2 before the search.
float chase_camera::track_sample_error(const vector3d& point) {
  ++track_evaluations;
  vector3d d = target_point - point;
  const camera_track* t = track != nullptr ? track->track : nullptr;
  if (t != nullptr && t->y_distance < 0.0f) {
    d.y = 0.0f;
  } else if (t != nullptr && t->xz_distance < 0.0f) {
    d.x = d.z = 0.0f;
  }
  // A point far from where the camera is counts for more: the camera keeps to its stretch.
  const float moved2 = std::fmin((get_abs_position() - point).length2(), move_weight_cap);
  return (d.length2() - track_distance2) * (1.0f + move_weight * moved2);
}

// Recursive halving between two samples whose errors must already be filled in. An interval
// shorter than solve_resolution ends it with the sample a, so a window of 6 units is done after
// seven halvings, at about 0.047.
chase_camera::track_sample chase_camera::solve_track_position(path_edge* edge, const track_sample& a,
                                                              const track_sample& b) {
  // Written so that arcs that are not numbers (a track's bad search distance) end the search too.
  if (!(std::fabs(a.arc - b.arc) >= solve_resolution)) return a;
  track_sample m{(a.arc + b.arc) * 0.5f, a.segment, 0.0f};
  m.error = track_sample_error(eval_point(edge, m.arc, m.segment));
  auto better = [](const track_sample& first, const track_sample& second) {
    return std::fabs(first.error) < std::fabs(second.error) ? first : second;
  };
  // A change of sign means the wanted distance is passed somewhere inside. Both halves are
  // searched, since a curved track can cross it in each.
  const bool crosses = (a.error < 0.0f) != (m.error < 0.0f) || (m.error < 0.0f) != (b.error < 0.0f);
  if (crosses) return better(solve_track_position(edge, a, m), solve_track_position(edge, m, b));
  if (a.error == 0.0f) return a;
  if (m.error == 0.0f) return m;
  if (b.error == 0.0f) return b;
  const float ea = std::fabs(a.error), em = std::fabs(m.error), eb = std::fabs(b.error);
  // No crossing: follow the half with the smaller errors. Sizes 9, 4, 16 lead into the first half
  // alone and 16, 4, 9 into the second; 4, 9, 4 have both halves compared.
  if (ea < eb && eb > em) return solve_track_position(edge, a, m);
  const track_sample second = solve_track_position(edge, m, b);
  if (eb < ea && em < ea) return second;
  return better(solve_track_position(edge, a, m), second);
}

bool chase_camera::follow_track() {
  track_evaluations = 0;
  const camera_track* t = track != nullptr ? track->track : nullptr;
  if (track_edge == nullptr || t == nullptr) return true;
  path_edge* edge = track_edge;
  const float length = edge_length(edge);
  path_node* end_reached = nullptr;
  // The window is clamped to the edge and remembers which node it ran past: position 1 with search
  // distance 3 on a length of 10 searches 0 to 4 and notes node A. If both ends are passed, node B
  // is the one kept.
  track_sample a{track_position - t->search_distance, track_segment, 0.0f};
  track_sample b{track_position + t->search_distance, track_segment, 0.0f};
  if (a.arc <= 0.0f) {
    a.arc = 0.0f;
    end_reached = edge->a;
  }
  if (b.arc >= length) {
    b.arc = length;
    end_reached = edge->b;
  }
  a.error = track_sample_error(eval_point(edge, a.arc, a.segment));
  b.error = track_sample_error(eval_point(edge, b.arc, b.segment));
  track_sample s = solve_track_position(edge, a, b);
  if (end_reached != nullptr && std::fabs(s.error) > switch_error) {
    // The search ran off the edge: the edges joined there may have a better point.
    for (path_edge* other : end_reached->edges) {
      if (other == edge) continue;
      // A joined edge is searched for half the distance, inward from the shared node. Its
      // direction decides whether that is the start of its arcs or their end, hence the two sample
      // pairs.
      const float half = t->search_distance * 0.5f, other_length = edge_length(other);
      track_sample oa, ob;
      if (other->a == end_reached) {
        oa = {0.0f, 0, 0.0f};
        ob = {half, 0, 0.0f};
      } else {
        const int32_t last = segment_count(other) - 1;
        oa = {other_length - half, last, 0.0f};
        ob = {other_length, last, 0.0f};
      }
      oa.error = track_sample_error(eval_point(other, oa.arc, oa.segment));
      ob.error = track_sample_error(eval_point(other, ob.arc, ob.segment));
      const track_sample o = solve_track_position(other, oa, ob);
      if (std::fabs(o.error) < std::fabs(s.error)) {
        edge = other;
        s = o;
      }
    }
  }
  track_edge = edge;
  track_position = s.arc;
  track_segment = s.segment;
  track_error = s.error;
  desired_position = eval_point(edge, track_position, track_segment);
  vector3d d = desired_position - target_point;
  float l2 = d.length2();
  // A floating track lets the camera leave its line: the position slides along the ray from the
  // target until it is distance away. l2 is not recomputed, so the limits below still judge the
  // point on the track.
  if (t->floating && (l2 > track_distance2 + floating_band || l2 < track_distance2 - floating_band) && l2 > 0.0f) {
    desired_position = target_point + d * (distance / std::sqrt(l2));
  }
  if (track_forced || 1.0f - blend_left * blend_rate < 1.0f) return true;
  if (l2 >= t->detach_min_distance_sq && l2 <= t->detach_max_distance_sq) return true;
  char note[64];
  // Another stretch of the same track may still lie within the limits. Its edge is used from the
  // next call on; desired_position keeps this frame's point.
  if (attach_to_nearest_track(track)) {
    std::snprintf(note, sizeof note, "Re-attached %g", static_cast<double>(std::sqrt(l2)));
    post_note(note);
    return true;
  }
  std::snprintf(note, sizeof note, "Detach %g%s", static_cast<double>(std::sqrt(l2)),
                l2 > t->detach_max_distance_sq ? " too far" : " too close");
  post_note(note);
  track_edge = nullptr;
  return false;
}

void chase_camera::update_track_record(float) {
  track_distance2 = distance * distance;
  if (!follow_track()) {
    if (chase_camera_hero* h = hero()) h->set_lock_camera(true);
    relock_pending = false;
    set_mode(M::NORMAL);
    set_blend_time(0.2f);
    camera_mode_record& n = record(M::NORMAL);
    turn_to_own_heading(n, 0.2f);
    n.collide = n.shake = true;
    update_normal();
    return;
  }
  const camera_track* t = track->track;
  vector3d s = target_point - (desired_position + state.focus_offset);
  const float h = t->focus_lock;
  const path_spline_edge* spline = spline_of(track_edge);
  const bool straight = spline == nullptr || spline->nodes.size() == 2;
  auto unit = [](const vector3d& v) { return v.length2() > 0.0f ? v * (1.0f / v.length()) : v; };
  if (h > 0.0f && straight) {
    const float length = edge_length(track_edge);
    int32_t seg = track_segment;
    // a is the track's direction, sampled one unit ahead and turned to the side the target is on.
    // At the far end of a straight edge the clamped point ahead equals the position, the dot
    // product is 0, and the point behind is used.
    vector3d a = eval_point(track_edge, std::fmin(track_position + 1.0f, length + 0.00009f), seg) - desired_position;
    if (vector3d_dot(a, s) <= 0.0f) {
      // At position 0 the point behind would be the same point and give no direction, so the
      // camera is first nudged along.
      if (track_position == 0.0f) {
        track_position = 0.001f;
        desired_position = eval_point(track_edge, track_position, track_segment);
      }
      seg = track_segment;
      a = eval_point(track_edge, std::fmax(track_position - 1.0f, 0.0f), seg) - desired_position;
    }
    a = unit(a);
    // A focus_lock of 0.25 mixes three parts of the look toward the target with one part of the
    // track's direction; from 1 up the target's direction drops out.
    s = h >= 1.0f ? a * h : unit(s) * (1.0f - h) + a * h;
  } else {
    s = unit(s);
  }
  camera_mode_record& r = record(M::TRACK);
  r.heading.set_at_rest(s.x == 0.0f && s.z == 0.0f ? 0.0f : std::atan2(s.x, s.z));
  // The look vector is split into the record's two distances: a unit s of (0.6, -0.8, 0) with
  // track_distance 5 gives 3 across and 4 in height, the height's sign being dropped.
  s = s * track_distance;
  r.xz_distance.set_target(std::sqrt(s.x * s.x + s.z * s.z), 0.0f);
  r.y_distance.set_target(std::fabs(s.y), 0.0f);
}

}  // namespace zv
