#pragma once
// camera_boxes: the volumes of the level in which a chase camera may stand although the world
// blocks its view line (vents and niches), and the small view geometry the hero's cameras share.
//
// Rules of the room:
// - The boxes are the world's (world_dynamics_system::camera_boxes, read from the scene's
//   "camera_boxes:" section); only enabled ones count.
// - While the player plays a grelk character, boxes count only after
//   set_grelk_camera_boxes(true); otherwise they always count.
// - Main thread only.

#include "core/math/vector3d.h"

namespace zv {

struct camera_box;

void set_grelk_camera_boxes(bool on);
bool grelk_camera_boxes();
// Whether camera boxes count now.
bool camera_boxes_count();

// Enabled and not outside any of its six planes.
bool camera_box_contains(const camera_box& box, const vector3d& point);
// The first box of the world's list that contains the point; null while boxes do not count.
camera_box* find_camera_box(const vector3d& point);

// Pitch and yaw (absolute values, third component 0) of to - from; yaw 0 straight up or down.
vector3d angles_between_points(const vector3d& from, const vector3d& to);
// (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch) times length.
vector3d direction_from_angles(float length, float pitch, float yaw);

}  // namespace zv
