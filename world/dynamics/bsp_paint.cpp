/*
 * Casts a fan of rays from an entity and puts one decal where each ray meets the terrain. Decals
 * are found again by an id built from row and column, so no pointers are kept between calls. The
 * only state kept here is the grid size that tells the next call which decals to hide.
 */
#include "world/dynamics/bsp_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/ftol.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/maker/entity_maker.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float quarter_pi = 0.78539816f;
constexpr float ray_length = 1000.0f;

// The grid size of the previous call.
int previous_count = -1;

entity_id decal_id(int row, int column) {
  char name[32];
  // The longest name, with two ten-digit numbers, has 31 characters and just fits with its
  // terminator.
  std::snprintf(name, sizeof name, "BSP_PAINT_%d_%d", row, column);
  return entity_id(name);
}

entity* find_decal(int row, int column) {
  if (entity_registry::instance == nullptr) return nullptr;
  return entity_registry::instance->find_entity(decal_id(row, column), entity_flavor::IGNORE_FLAVOR, true);
}

// The fan's angle for a place v in -1 .. 1 of the grid: denser toward the middle.
float fan_angle(float v) {
  // Halfway out, 0.5 to the power 1.3 is about 0.41, or 18 degrees where an even spread would give
  // 22.5.
  const float a = std::pow(std::fabs(v), 1.3f) * quarter_pi;
  return v < 0.0f ? -a : a;
}

vector3d turned(const vector3d& v, const vector3d& axis, float angle) {
  po rotation;
  rotation.make_rotate_axis(axis, angle);
  return rotation.xform_vector(v);
}

}  // namespace

void paint_web_splats(entity* hero, int count) {
  // 1.
  for (int i = 0; i <= previous_count; ++i) {
    for (int j = 0; j <= previous_count; ++j) {
      if (entity* e = find_decal(i, j)) e->set_visible(false);
    }
  }
  // Keeps the largest size so far: after 8 and then 4, the next call still hides up to 8.
  if (count >= previous_count) previous_count = count;
  // 2.
  level_world* world = level_world::instance;
  // Comes after the hiding, so a count of 0 just clears the decals; it also keeps the division
  // below from meeting 0.
  if (hero == nullptr || world == nullptr || count <= 0) return;
  level_region_entry* region = hero->get_primary_region();
  if (region == nullptr) return;
  const float half = static_cast<float>(count) * 0.5f;
  const float inverse = 1.0f / half;
  const vector3d from = hero->get_abs_position();
  const po& axes = *hero->get_abs_po();
  const vector3d x = axes.get_x_facing(), y = axes.get_y_facing(), z = axes.get_z_facing();
  // 3, 4.
  for (int i = 0; i <= count; ++i) {
    // With count 4 the rows run from -1 to 1, the columns from -1 to 0.5.
    const vector3d d = turned(z, x, fan_angle((static_cast<float>(i) - half) * inverse));
    for (int j = 0; j < count; ++j) {
      const vector3d dir = turned(d, y, fan_angle((static_cast<float>(j) - half) * inverse));
      vector3d hit(0.0f, 0.0f, 0.0f), normal(0.0f, 1.0f, 0.0f);
      if (!world->world_segment_query(from, from + dir * ray_length, region, level_world::qf_terrain, hit, normal,
                                      nullptr, nullptr)) {
        continue;
      }
      // 5.
      po placement;
      placement.look_at(normal);
      // The small offset keeps the decal from lying exactly in the wall's plane.
      placement.set_position(hit + normal * 0.001f);
      entity* decal = find_decal(i, j);
      if (decal == nullptr) {
        if (entity_maker::instance == nullptr) continue;
        decal = entity_maker::instance->create_from_file(pooled_string("fx\\zlvywebsplatter"), decal_id(i, j), placement, 0);
      }
      decal->set_rel_po(placement);
      decal->set_visible(true);
      decal->compute_sector(world->get_terrain(), false);
      const float shade = 255.0f - 20.0f * (hit - from).length();
      // At distance 5 the shade is 155; at 20 it is -145, which must be clamped before the
      // narrowing cast.
      const uint8_t c = static_cast<uint8_t>(std::clamp(ftol_truncate(shade), 0, 255));
      decal->set_render_color(color32(c, c, c, 196));
    }
  }
}

}  // namespace zv
