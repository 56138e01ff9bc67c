#pragma once
// hero_points: the points on a hero that cameras and scripts aim at (the focus point of a hero on a
// wall, the fists, feet, pelvis and head), and the small geometric helpers kept with them.
//
// Rules of the room:
// - Bone names are the conglomerate's member names; a hero named "ZELVY" uses the alternate
//   skeleton's names.
// - A missing bone, member or entity answers the world origin (or the entity's own point).
// - Main thread only.

#include <cstdint>

#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class level_region_entry;

// The point and direction a camera uses for the hero: his aim point and up axis while he stands
// upright, else the spine's position at the aim point's height and the spine's z axis.
void hero_focus_point(entity* hero, vector3d& point, vector3d& direction);
// World position of bone number 0..8 (fists, pelvis, feet, head) of the hero; the origin otherwise.
vector3d hero_bone_position(entity* hero, int32_t number);
// Height of the first surface a vertical line from up above to down below the point meets; -1
// when it meets nothing.
float ground_height_below(const vector3d& point, float up, float down);
// direction turned by +45 or -45 degrees about axis1 (third flag +, fourth -), then about axis2
// (first flag +, second -), normalised.
vector3d turn_direction_45(const vector3d& direction, const vector3d& axis1, const vector3d& axis2, bool plus2,
                           bool minus2, bool plus1, bool minus1);
// rotate_x(a) * rotate_y(b) * rotate_z(c).
po euler_to_po(float a, float b, float c);
void sin_cos(float angle, float& sine, float& cosine);
// zv_rand() mod n; 0 for n of 0 or less.
int32_t random_below(int32_t n);
// The terrain's region entry of a; when a has none, that of b (null when neither has one).
level_region_entry* find_sector_of_either(const vector3d& a, const vector3d& b);

}  // namespace zv
