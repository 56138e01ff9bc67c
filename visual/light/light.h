#pragma once
// light: an entity of kind LIGHT_SOURCE that carries a set of light properties (type, colour,
// additive colour, a near and a cutoff range with a quadratic falloff between them, categories and
// flags). Lights come from "light" nodes of entity files, the light blocks of a scene's _OMNI_LIGHT
// and _DIR_LIGHT entries and create_light; each files itself in the light list of every region it
// occupies, and the world render hands the lights of the visible regions to the renderer.
//
// Rules of the room:
// - The light owns its properties; a light never moves or changes by itself.
// - Every change of the near or the cutoff range recomputes the inverse range.
// - Categories are 1..32 (category n is bit n - 1); any other number is ignored, by the reader and
//   by add_light_category and remove_light_category alike.
// - Bad data is fatal and names the file: an unknown key of a light block, a light node of an
//   entity file not closed by its own "chunkend".
// - Main thread only.

#include <cstdint>

#include "core/math/colorf.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class chunk_file;

struct light_properties {
  enum : int32_t { POINT = 0, DIRECTIONAL = 2 };
  enum : uint32_t { COUNTED_BY_REGIONS = 0x1 };

  int32_t type = POINT;  // read as a 16-bit value; the render step treats every non-zero type as directional
  colorf color{1.0f, 1.0f, 1.0f, 1.0f};
  colorf additive_color{0.0f, 0.0f, 0.0f, 0.0f};
  float near_range = 1.0f;
  float cutoff_range = 16.0f;
  float inverse_range = 1.0f / 15.0f;
  uint32_t categories = 1;  // category 1
  uint32_t flags = 0;
  vector3d scale{0.0f, 0.0f, 0.0f};  // carried from the data, read by nothing

  light_properties() = default;
  light_properties(int32_t light_type, const colorf& c, const colorf& additive, float near_at, float cutoff_at);

  void set_near_range(float r);
  void set_cutoff_range(float r);
  // 1 / (cutoff - near), or 1e10 when the two are equal.
  void update_inverse_range();
  // Directional (type 2): 1. Else 1 up to the near range, 0 from the cutoff on, and
  // (1 - (distance - near) x inverse range) squared between.
  float attenuation(float distance) const;
  // attenuation x (|r| + |g| + |b|) of the colour.
  float intensity_at(float distance) const;
  void add_category(int n);
  void remove_category(int n);
  bool is_directional() const { return type == DIRECTIONAL; }
};

// Reads the keys of a light block up to its "chunkend" into props; a near range above the cutoff is
// swapped with it at the end.
void read_light_node(chunk_file& file, light_properties& props);

// The record of a scene entry's "light" block, made and freed through the world's makers.
struct light_parameters {
  light_properties properties;
};

class light : public entity {
public:
  light(const entity_id& identity, uint32_t creation_flags);
  light(const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  // The scene's lights: a copy of props, linked under parent when there is one.
  light(const light_properties& props, entity* parent, const entity_id& identity);
  // A light node of an entity file: the light block, then the node's own "chunkend".
  light(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  // A light made by name has default properties; the name is its identity only.
  light(const pooled_string& name, const entity_id& identity, uint32_t creation_flags);
  ~light() override;

  void frame_advance(float dt) override {}
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_light() const override { return true; }
  float get_bounding_radius() override { return properties.cutoff_range * 0.5f; }
  void add_to_region(level_region* r) override;
  void remove_from_region(level_region* r) override;
  colorf get_light_color() override { return properties.color; }
  void set_light_color(const colorf& c) override { properties.color = c; }
  colorf get_light_additive_color() override { return properties.additive_color; }
  void set_light_additive_color(const colorf& c) override { properties.additive_color = c; }
  float get_light_near_range() override { return properties.near_range; }
  void set_light_near_range(float r) override { properties.set_near_range(r); }
  float get_light_cutoff_range() override { return properties.cutoff_range; }
  void set_light_cutoff_range(float r) override { properties.set_cutoff_range(r); }
  void add_light_category(int n) override { properties.add_category(n); }
  void remove_light_category(int n) override { properties.remove_category(n); }

  // Directional: 0. Else how far the sphere's surface is from the light (0 when it holds the light).
  float distance_to_sphere(const vector3d& centre, float sphere_radius);
  // Directional: 0. Else the distance from the light.
  float distance_to_point(const vector3d& point);

  // Kept by value: the light's lifetime is the record's.
  light_properties properties;
};

}  // namespace zv
