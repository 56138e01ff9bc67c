/*
 * Finds the points on a hero that a camera can aim at, and keeps small rotation, ground and
 * terrain helpers beside them. Both hero lookups fetch named parts through one helper that answers
 * null for anything but a conglomerate. Failure comes back as an ordinary value (the origin, -1, 0
 * or null), so a caller has to know each fallback. The ground and region lookups read the current
 * level world afresh on each call.
 */
#include "hero/camera/hero_points.h"

#include <cmath>
#include <numbers>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "entity/kinds/conglomerate.h"
#include "hero/hero_services.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// Compared with the y of the hero's up axis, which for a unit axis is the cosine of its tilt:
// about 50.6 degrees from vertical.
constexpr float upright_y = 0.634765625f;
constexpr uint32_t ground_query_flags = 3;

struct bone_names {
  const char* alternate;
  const char* standard;
};
// The index is the public bone number, so the order must stay. Repeats are deliberate slots: 1, 3
// and 7 are all the left fist, 0 and 4 the right.
constexpr bone_names hero_bones[] = {
    {"ZELVY_ZELVY_RIGHT_FIST01", "BIP01 R HAND"}, {"ZELVY_ZELVY_LEFT_FIST01", "BIP01 L HAND"},
    {"ZELVY_ZELVY_PELVIS01", "BIP01 PELVIS"},     {"ZELVY_ZELVY_LEFT_FIST01", "BIP01 L HAND"},
    {"ZELVY_ZELVY_RIGHT_FIST01", "BIP01 R HAND"}, {"ZELVY_ZELVY_RIGHT_FOOT01", "BIP01 R FOOT"},
    {"ZELVY_ZELVY_LEFT_FOOT01", "BIP01 L FOOT"},  {"ZELVY_ZELVY_LEFT_FIST01", "BIP01 L HAND"},
    {"ZELVY_ZELVY_HEAD01", "BIP01 HEAD"},
};

entity* member(entity* e, const char* name) {
  if (e == nullptr || !e->is_a_conglomerate()) return nullptr;
  return static_cast<conglomerate*>(e)->get_member(pooled_string(name));
}

vector3d turned(const vector3d& v, const vector3d& axis, float angle) {
  po r;
  r.make_rotate_axis(axis, angle);
  return r.xform_vector(v);
}

}  // namespace

void hero_focus_point(entity* hero, vector3d& point, vector3d& direction) {
  if (hero == nullptr) {
    point = direction = vector3d(0.0f, 0.0f, 0.0f);
    return;
  }
  const vector3d up = hero->get_abs_po()->get_y_facing();
  entity* spine = member(hero, "BIP01 SPINE2");
  point = ai_entity_aim_point(hero, false);
  if (up.y > upright_y || spine == nullptr) {
    direction = up;
    return;
  }
  // Kept before the spine's position overwrites the point, since only x and z come from the spine.
  const float aim_y = point.y;
  point = spine->get_abs_position();
  point.y = aim_y;
  direction = spine->get_abs_po()->get_z_facing();
}

vector3d hero_bone_position(entity* hero, int32_t number) {
  if (hero == nullptr || number < 0 || number >= static_cast<int32_t>(std::size(hero_bones))) return vector3d(0.0f, 0.0f, 0.0f);
  const bool alternate = hero->id.get_name() == pooled_string("ZELVY");
  entity* bone = member(hero, alternate ? hero_bones[number].alternate : hero_bones[number].standard);
  return bone != nullptr ? bone->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
}

float ground_height_below(const vector3d& point, float up, float down) {
  level_world* w = level_world::instance;
  if (w == nullptr) return -1.0f;
  vector3d hit, normal;
  // With point.y 5, up 1 and down 10 the line runs from y 6 to y -5.
  const vector3d from(point.x, point.y + up, point.z), to(point.x, point.y - down, point.z);
  return w->world_segment_query(from, to, nullptr, ground_query_flags, hit, normal, nullptr, nullptr) ? hit.y : -1.0f;
}

// Turns about different axes do not commute, so axis1 must stay first. Setting both flags of one
// axis cancels out.
vector3d turn_direction_45(const vector3d& direction, const vector3d& axis1, const vector3d& axis2, bool plus2,
                           bool minus2, bool plus1, bool minus1) {
  constexpr float quarter = std::numbers::pi_v<float> / 4.0f;
  vector3d d = direction;
  if (plus1) d = turned(d, axis1, quarter);
  if (minus1) d = turned(d, axis1, -quarter);
  if (plus2) d = turned(d, axis2, quarter);
  if (minus2) d = turned(d, axis2, -quarter);
  return d.normalize();
}

po euler_to_po(float a, float b, float c) {
  po x, y, z, xy, out;
  x.make_rotate_x(a);
  y.make_rotate_y(b);
  z.make_rotate_z(c);
  x.multiply(y, xy);
  xy.multiply(z, out);
  return out;
}

void sin_cos(float angle, float& sine, float& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

// The test also keeps the remainder from dividing by zero.
int32_t random_below(int32_t n) { return n <= 0 ? 0 : zv_rand() % n; }

level_region_entry* find_sector_of_either(const vector3d& a, const vector3d& b) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  if (t == nullptr) return nullptr;
  level_region_entry* e = t->find_region_entry(a);
  return e != nullptr ? e : t->find_region_entry(b);
}

}  // namespace zv
