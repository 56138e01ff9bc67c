#pragma once
// camera_ramps: a float, or an angle kept in [0, 2pi), moving linearly to a goal over a time. The
// chase camera's mode records and the hero's camera distance and height are made of them.
//
// Rules of the room:
// - The field order of both records is the one stored files and the camera records keep.
// - A time of 0 or less jumps to the target at once.
// - Angles wrap with a floating modulo; a non-finite angle is refused (the last value stays, with
//   one warning for the program's run).
// - Main thread only.

namespace zv {

// The angle wrapped into [0, 2pi); a non-finite angle answers fallback.
float wrap_angle_2pi(float a, float fallback = 0.0f);
// The angle wrapped into (-pi, pi].
float wrap_angle_pi(float a);

struct value_ramp {
  float value = 0.0f;
  float rate = 0.0f;
  float target = 0.0f;
  float time_left = 0.0f;

  void set_target(float new_target, float time);
  void update(float dt);
};

struct angle_ramp {
  float value = 0.0f;
  float time_left = 0.0f;
  float rate = 0.0f;
  float target = 0.0f;

  // The shorter way round the circle.
  void set_target(float new_target, float time);
  void update(float dt);
  void set_at_rest(float a);
};

}  // namespace zv
