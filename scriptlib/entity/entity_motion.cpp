// Timed motion: rotations, pivot rotations, translations and look-ats that wait until they are
// done, and the scale. Each repetition advances by the entity frame step (slowed by its time
// scale); the rotations and translations keep what is left of their angle or offset and of their
// time in their own argument words, the look-ats and the scale wait in state words. The motion is
// written straight into the relative po, so nothing keeps running once the thread is gone.
//
// A duration of 0 (or NaN) does the whole motion on the first call and finishes; the forms that
// are not cosmetic report each step to the entity as a timed move (start_timed_transform), from
// which the physics takes the entity's velocity, an instant one over one second.
#include <algorithm>
#include <array>
#include <cmath>

#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "hwl/graphics/gfx_api.h"
#include "scriptlib/conventions/interpolating_wait.h"
#include "scriptlib/entity/entity_script_rules.h"

namespace zv::entity_script {

namespace {

constexpr float instant_move_seconds = 1.0f;

// Neither above nor below 0: the ratio of a step would be 0 / 0.
bool at_once(float duration) { return !(duration > 0.0f) && !(duration < 0.0f); }

// One step of a motion of duration seconds still to go: dt is the entity frame step cut to what is
// left, remaining what is left after it.
struct motion_step {
  float dt;
  float remaining;
};

motion_step take_step(const script_call& call, const entity& e, float duration) {
  float dt = entity_step(call, e);
  float remaining = duration - dt;
  if (remaining < 0.0f) {
    dt += remaining;
    remaining = 0.0f;
  }
  return {dt, remaining};
}

void report_move(entity& e, const po& delta, float seconds) { e.start_timed_transform(delta, seconds); }

// --- Rotations -------------------------------------------------------------------------------------

// A timed rotation of angle over duration: the whole turn at once for no duration; else the first
// call waits and each repetition turns by its share of what is left (nothing while the guard holds)
// and keeps the rest of the angle and of the time in its argument words angle_arg and angle_arg + 1.
// turn(angle, seconds) makes one turn.
template <class Turn>
void timed_rotation(script_call& call, entity& e, float angle, float duration, int angle_arg, Turn turn) {
  if (at_once(duration)) {
    if (!camera_guarded(call, e)) turn(angle, instant_move_seconds);
    return;
  }
  if (!call.resumed()) return call.wait();
  const motion_step s = take_step(call, e, duration);
  float share = 0.0f;
  if (!camera_guarded(call, e)) {
    share = angle * s.dt / duration;
    turn(share, s.dt);
  }
  if (s.remaining == 0.0f) return;
  call.set_arg_num(angle_arg, angle - share);
  call.set_arg_num(angle_arg + 1, s.remaining);
  call.wait();
}

// rel = R x rel: the turn about the axis read in the entity's own axes; the position stays.
template <bool Cosmetic>
void rotate(script_call& call, entity& e, vector3d axis, float angle, float duration) {
  timed_rotation(call, e, angle, duration, 1, [&](float a, float seconds) {
    const po r = rotation_about(axis, a);
    if (!Cosmetic) report_move(e, r, seconds);
    place_rel_po(e, r * e.rel_po);
  });
}

enum class pivot_form { plain, with_compute_sector, cosmetic };

// rel = rel x R about the pivot: the turn in the parent's axes, which turns the position too.
template <pivot_form Form>
void rotate_about_pivot(script_call& call, entity& e, vector3d pivot, vector3d axis, float angle, float duration) {
  timed_rotation(call, e, angle, duration, 2, [&](float a, float seconds) {
    const po r = rotation_about(axis, a);
    place_rel_position(e, e.rel_po.get_position() - pivot);
    if (Form != pivot_form::cosmetic) report_move(e, r, seconds);
    place_rel_po(e, e.rel_po * r);
    place_rel_position(e, e.rel_po.get_position() + pivot);
    if (Form == pivot_form::with_compute_sector) refile_now(e);
    move_emitter(e);
  });
}

// --- Translations --------------------------------------------------------------------------------

struct translation_form {
  bool in_parent_axes;  // WCS: the offset is read in the parent's axes, else in the entity's own
  bool reports;         // the timed move is reported
  bool refiles_now;     // with_compute_sector; the others leave the region stale
};

void move_by(entity& e, const translation_form& f, const vector3d& s, float seconds) {
  leave_floor(e);
  po t;
  t.make_translate(s);
  if (f.reports) report_move(e, t, seconds);
  place_rel_po(e, f.in_parent_axes ? e.rel_po * t : t * e.rel_po);
  after_placing(e, f.refiles_now ? refiling::now : refiling::later);
}

void translate(script_call& call, entity& e, vector3d offset, float duration, const translation_form& f) {
  if (at_once(duration)) {
    if (!camera_guarded(call, e)) move_by(e, f, offset, instant_move_seconds);
    return;
  }
  if (!call.resumed()) return call.wait();
  const motion_step s = take_step(call, e, duration);
  vector3d share(0.0f, 0.0f, 0.0f);
  if (!camera_guarded(call, e)) {
    share = offset * (s.dt / duration);
    move_by(e, f, share, s.dt);
  }
  if (s.remaining == 0.0f) return;
  call.set_arg_vector3d(0, offset - share);
  call.set_arg_num(1, s.remaining);
  call.wait();
}

void bind_translation(script_library_class& cls, const char* signature, translation_form f) {
  bind_member(&cls, signature, [f](script_call& call, entity& e, finite_vector3d offset, float duration) {
    translate(call, e, offset, duration, f);
  });
}

// --- Look-ats --------------------------------------------------------------------------------------

// rel = rel x R with the position held out: the turn in the parent's axes, about the entity's place.
void turn_in_place(entity& e, const po& r) {
  const vector3d position = e.rel_po.get_position();
  po p = e.rel_po;
  p.set_position(vector3d(0.0f, 0.0f, 0.0f));
  p = p * r;
  p.set_position(position);
  place_rel_po(e, p);
}

// Rounding may carry a cosine or sine of unit vectors just past 1, where acos and asin give NaN.
float clamp_unit(float c) { return std::clamp(c, -1.0f, 1.0f); }

// wait_lookat's state words: 0 the angle still to turn, 1 the rate, 2 to 4 the axis.
void look_at_over_time(script_call& call, entity& e, vector3d target, float duration) {
  if (!call.resumed()) {
    const po& abs = *e.get_abs_po();
    vector3d d = target - abs.get_position();
    normalize_checked(d);
    const vector3d f = abs.get_z_facing();
    // A po turns a row vector the other way round the axis from the vector product's sense, so the
    // axis that carries f onto d is d x f (about f x d the entity would turn away from the target).
    vector3d axis = vector3d_cross(d, f);
    // A target straight behind gives no axis: the half turn goes about the entity's own up axis.
    if (!normalize_checked(axis)) axis = abs.get_y_facing();
    const float angle = std::acos(clamp_unit(vector3d_dot(d, f)));
    // A duration that is not above 0 turns the whole angle at once (a negative one would turn away).
    if (!(duration > 0.0f)) {
      const po r = rotation_about(axis, angle);
      report_move(e, r, instant_move_seconds);
      turn_in_place(e, r);
      return;
    }
    call.set_state_num(0, angle);
    call.set_state_num(1, angle / duration);
    call.set_state_num(2, axis.x);
    call.set_state_num(3, axis.y);
    call.set_state_num(4, axis.z);
    return call.wait();
  }
  const motion_step s = take_step(call, e, duration);
  const float step_angle = s.dt * call.state_num(1);
  const vector3d axis(call.state_num(2), call.state_num(3), call.state_num(4));
  const po r = rotation_about(axis, step_angle);
  report_move(e, r, s.dt);
  turn_in_place(e, r);
  if (s.remaining == 0.0f) return;
  call.set_arg_num(1, s.remaining);
  call.set_state_num(0, call.state_num(0) - step_angle);
  call.wait();
}

// The yaw entity turns about the world's up axis, the pitch entity about its own x axis, each
// keeping its place: the turned absolute po made relative again and orthonormalised.
void turn_keeping_place(entity& e, const vector3d& axis, float angle) {
  const bool child = e.link->parent != nullptr;
  const vector3d position = child ? e.rel_po.get_position() : e.get_abs_position();
  po p = *e.get_abs_po();
  p.set_position(vector3d(0.0f, 0.0f, 0.0f));
  p.add_transform(rotation_about(axis, angle));
  if (child) p = p * e.link->parent->get_abs_po()->inverse();
  p.orthonormalize();
  p.set_position(position);
  place_rel_po(e, p);
}

void apply_yaw_pitch(entity& yaw, entity& pitch, float yaw_angle, float pitch_angle) {
  turn_keeping_place(yaw, vector3d(0.0f, 1.0f, 0.0f), yaw_angle);
  turn_keeping_place(pitch, pitch.get_abs_po()->get_x_facing(), pitch_angle);
}

// The angles at which the viewer sees the target: about the world's up axis, and up or down.
void sight_angles(entity& viewer, const vector3d& target, float& yaw, float& pitch) {
  const po& abs = *viewer.get_abs_po();
  const vector3d to_target = target - abs.get_position();
  vector3d f(abs.m[8], 0.0f, abs.m[10]);
  vector3d d(to_target.x, 0.0f, to_target.z);
  f.normalize();
  d.normalize();
  yaw = 0.0f;
  if (!(f.length2() < 0.9f) && !(d.length2() < 0.9f)) {
    const float c = vector3d_dot(f, d);
    if (c >= -1.0f && c <= 1.0f) {
      yaw = std::acos(c);
      if (f.x * d.z - f.z * d.x < 0.0f) yaw = -yaw;
    }
  }
  vector3d f_full = abs.get_z_facing();
  vector3d d_full = to_target;
  f_full.normalize();
  d_full.normalize();
  pitch = std::asin(clamp_unit(d_full.y)) - std::asin(clamp_unit(f_full.y));
}

// wait_lookat2's state words: 0 the yaw rate, 1 the pitch rate.
void look_at_by_yaw_pitch(script_call& call, entity& e, entity& yaw, entity& pitch, vector3d target,
                          float duration) {
  if (!call.resumed()) {
    float yaw_angle, pitch_angle;
    sight_angles(e, target, yaw_angle, pitch_angle);
    if (!(duration > 0.0f)) return apply_yaw_pitch(yaw, pitch, yaw_angle, pitch_angle);
    call.set_state_num(0, yaw_angle / duration);
    call.set_state_num(1, pitch_angle / duration);
    return call.wait();
  }
  const motion_step s = take_step(call, e, duration);
  apply_yaw_pitch(yaw, pitch, call.state_num(0) * s.dt, call.state_num(1) * s.dt);
  if (s.remaining == 0.0f) return;
  call.set_arg_num(3, s.remaining);
  call.wait();
}

// --- Scale ---------------------------------------------------------------------------------------

float scale_of(const entity& e) { return e.rel_po.get_x_facing().length(); }

void set_scale(entity& e, float s) {
  const float now = scale_of(e);
  if (!(s > 0.0f) || !(now > 0.0f)) return;
  po p = e.rel_po;
  p.scale_rotation(s / now);
  place_rel_po(e, p);
}

}  // namespace

void register_motion_functions(script_library_class& cls) {
  // Null is taken: a debug notice, and the call is done.
  bind_member(&cls, "wait_rotate(vector3d,num,num)",
              [](script_call& call, entity* e, finite_vector3d axis, float angle, float duration) {
                if (e == nullptr) {
                  gfxPrintf("wait_rotate(): called on a null entity\n");
                  return;
                }
                rotate<false>(call, *e, axis, angle, duration);
              });
  bind_member(&cls, "wait_rotate_cosmetic(vector3d,num,num)",
              [](script_call& call, entity& e, finite_vector3d axis, float angle, float duration) {
                rotate<true>(call, e, axis, angle, duration);
              });
  bind_member(&cls, "wait_rotate_WCS(vector3d,vector3d,num,num)",
              [](script_call& call, entity& e, finite_vector3d pivot, finite_vector3d axis, float angle, float duration) {
                rotate_about_pivot<pivot_form::plain>(call, e, pivot, axis, angle, duration);
              });
  bind_member(&cls, "wait_rotate_WCS_with_compute_sector(vector3d,vector3d,num,num)",
              [](script_call& call, entity& e, finite_vector3d pivot, finite_vector3d axis, float angle, float duration) {
                rotate_about_pivot<pivot_form::with_compute_sector>(call, e, pivot, axis, angle, duration);
              });
  bind_member(&cls, "wait_rotate_WCS_cosmetic(vector3d,vector3d,num,num)",
              [](script_call& call, entity& e, finite_vector3d pivot, finite_vector3d axis, float angle, float duration) {
                rotate_about_pivot<pivot_form::cosmetic>(call, e, pivot, axis, angle, duration);
              });

  bind_translation(cls, "wait_translate(vector3d,num)", {false, true, false});
  bind_translation(cls, "wait_translate_with_compute_sector(vector3d,num)", {false, true, true});
  // Cosmetic in name only: it reports its motion as wait_translate does.
  bind_translation(cls, "wait_translate_cosmetic(vector3d,num)", {false, true, false});
  bind_translation(cls, "wait_translate_WCS(vector3d,num)", {true, true, false});
  bind_translation(cls, "wait_translate_WCS_with_compute_sector(vector3d,num)", {true, true, true});
  bind_translation(cls, "wait_translate_WCS_cosmetic(vector3d,num)", {true, false, false});

  bind_member(&cls, "wait_lookat(vector3d,num)", [](script_call& call, entity& e, finite_vector3d target, float duration) {
    look_at_over_time(call, e, target, duration);
  });
  bind_member(&cls, "wait_lookat2(entity,entity,vector3d,num)",
              [](script_call& call, entity& e, entity& yaw, entity& pitch, finite_vector3d target, float duration) {
                look_at_by_yaw_pitch(call, e, yaw, pitch, target, duration);
              });

  bind_member(&cls, "set_scale(num)", [](entity& e, float s) { set_scale(e, s); });
  bind_member(&cls, "wait_set_scale(num,num)", [](script_call& call, entity& e, float s, float duration) {
    if (!(s > 0.0f)) return;
    interpolating_wait<1>(
        call, duration, {s}, [&e] { return std::array<float, 1>{scale_of(e)}; },
        [&e](const std::array<float, 1>& now) { set_scale(e, now[0]); }, entity_step(call, e));
  });
}

}  // namespace zv::entity_script
