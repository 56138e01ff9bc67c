/*
 * Decides whether a point lies in one of the world's camera boxes and converts between directions
 * and pitch and yaw angles. find_camera_box first asks whether boxes count in the current game
 * mode, then walks the world's list. The one piece of state kept here is the grelk switch, which
 * matters only in the two grelk modes.
 */
#include "hero/camera/camera_boxes.h"

#include <cmath>
#include <numbers>

#include "world/dynamics/world_dynamics_system.h"
#include "world/game_modes.h"

namespace zv {

namespace {
bool grelk_boxes_on = false;
constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
}  // namespace

void set_grelk_camera_boxes(bool on) { grelk_boxes_on = on; }
bool grelk_camera_boxes() { return grelk_boxes_on; }

bool camera_boxes_count() {
  if (game_in_grelk_mode() || game_in_tamm_grelk_mode()) return grelk_boxes_on;
  return true;
}

bool camera_box_contains(const camera_box& box, const vector3d& point) {
  // The planes are relative to the box position, so the point is shifted, not rotated, before the
  // test.
  return box.enabled != 0 && box.box.contains(point - box.position);
}

camera_box* find_camera_box(const vector3d& point) {
  world_dynamics_system* w = world_dynamics_system::instance;
  if (w == nullptr || !camera_boxes_count()) return nullptr;
  for (camera_box* b : w->camera_boxes) {
    if (b != nullptr && camera_box_contains(*b, point)) return b;
  }
  return nullptr;
}

vector3d angles_between_points(const vector3d& from, const vector3d& to) {
  const vector3d d = to - from;
  float yaw = 0.0f;  // straight up or down: no horizontal direction to take a yaw from
  if (d.z > 0.0f) {
    // For (1, 0, 1) this gives pi + pi/4, about 3.93.
    yaw = std::numbers::pi_v<float> - std::atan(d.x / -d.z);
  } else if (d.z < 0.0f) {
    yaw = std::atan(d.x / d.z);
  } else if (d.x > 0.0f) {
    yaw = -half_pi;
  } else if (d.x < 0.0f) {
    yaw = half_pi;
  }
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // Two equal points end up here with a pitch of pi/2 and yaw 0.
  const float pitch = h > 0.0f ? std::atan(d.y / h) : (d.y > 0.0f ? half_pi : -half_pi);
  // Dropping the signs makes +x and -x both yield pi/2, so direction_from_angles cannot always
  // restore the direction.
  return vector3d(std::fabs(pitch), std::fabs(yaw), 0.0f);
}

vector3d direction_from_angles(float length, float pitch, float yaw) {
  return vector3d(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)) * length;
}

}  // namespace zv
