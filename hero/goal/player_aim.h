#pragma once
// What the two other playable characters share when they aim: the free-look point and the points
// straight ahead of the body.
//
// Rules of the room: pure queries of the hero's camera, locomotion and the level; main thread only.

#include "core/math/vector3d.h"

namespace zv {

class entity;
class zelvan_locomotion;

// While the hero's chase camera looks freely (effective mode FREE_LOOK): the point the camera's
// zip probe finds along its view, up to the zip length (the far end when it hits nothing); true.
// False in every other camera mode, or without a camera.
bool free_look_aim_point(const zelvan_locomotion* loco, vector3d& out);

// The entity's position plus distance times the facing row of its absolute matrix.
vector3d point_ahead(entity& e, float distance);

}  // namespace zv
