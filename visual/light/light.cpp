/*
 * Holds a light's colour, ranges and categories, reads them from chunk data and answers how
 * strongly the light acts at a distance. The falloff relies on a stored inverse range, so code
 * that writes near_range or cutoff_range directly has to call update_inverse_range afterwards, as
 * read_light_node does. On the entity side, a light passes its region changes on to the terrain's
 * regions and measures distances from its absolute position.
 */
#include "visual/light/light.h"

#include <cmath>
#include <utility>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/link_interface.h"
#include "world/terrain/region.h"

namespace zv {

namespace {

bool valid_category(int n) { return n >= 1 && n <= 32; }

void read_color(chunk_file& file, colorf& c) {
  file.read_float(c.r);
  file.read_float(c.g);
  file.read_float(c.b);
  file.read_float(c.a);
}

}  // namespace

light_properties::light_properties(int32_t light_type, const colorf& c, const colorf& additive, float near_at,
                                   float cutoff_at)
    : type(light_type), color(c), additive_color(additive), near_range(near_at), cutoff_range(cutoff_at) {
  update_inverse_range();
}

void light_properties::update_inverse_range() {
  // Equal ranges would divide by zero. attenuation does not get as far as using the large
  // substitute, since every distance is then either within the near range or at the cutoff and
  // beyond.
  inverse_range = cutoff_range == near_range ? 1e10f : 1.0f / (cutoff_range - near_range);
}

void light_properties::set_near_range(float r) {
  near_range = r;
  update_inverse_range();
}

void light_properties::set_cutoff_range(float r) {
  cutoff_range = r;
  update_inverse_range();
}

float light_properties::attenuation(float distance) const {
  if (is_directional() || distance <= near_range) return 1.0f;
  if (distance >= cutoff_range) return 0.0f;
  // With the default ranges of 1 and 16, a distance of 8.5 gives 1 - 7.5 / 15 = 0.5, squared to
  // 0.25.
  const float f = 1.0f - (distance - near_range) * inverse_range;
  return f * f;
}

float light_properties::intensity_at(float distance) const {
  const float a = attenuation(distance);
  if (a == 0.0f) return 0.0f;
  // Absolute values let a light with negative colour components count by its strength instead of
  // cancelling out. Alpha plays no part.
  return a * (std::fabs(color.r) + std::fabs(color.g) + std::fabs(color.b));
}

void light_properties::add_category(int n) {
  // The check also keeps the shift within the 32 bits of the mask: category 1 is bit 0 and
  // category 32 is bit 31.
  if (valid_category(n)) categories |= 1u << (n - 1);
}

void light_properties::remove_category(int n) {
  if (valid_category(n)) categories &= ~(1u << (n - 1));
}

// Keys act in file order on whatever props already holds, so values without a key keep their
// earlier setting, and each lightcat adds to the categories already there.
void read_light_node(chunk_file& file, light_properties& props) {
  chunk_id key;
  for (file.read_id(key); key != chunk_end_id; file.read_id(key)) {
    if (key == "type") {
      int16_t t = 0;
      file.read_short(t);
      props.type = t;
    } else if (key == "color") {
      read_color(file, props.color);
    } else if (key == "addcolor") {
      read_color(file, props.additive_color);
    } else if (key == "nearr") {
      // A near range also sets the cutoff, so 2 gives 32. A cutoff key therefore has to come after
      // this one to have effect.
      float v = 0.0f;
      file.read_float(v);
      props.near_range = v;
      // Near ranges of 0 or below reach no further than themselves.
      props.cutoff_range = std::fmax(16.0f * v, 1.001f * v);
      props.update_inverse_range();
    } else if (key == "cutoff") {
      float v = 0.0f;
      file.read_float(v);
      props.cutoff_range = v;
      // A near range that reaches the cutoff is pulled in slightly, so 10 and 10 become 9.99001
      // and 10 and the falloff keeps some width. One well above the cutoff stays above it and is
      // left to the swap at the end.
      if (props.near_range * 1.001f >= v) props.near_range *= 0.999001f;
      props.update_inverse_range();
    } else if (key == "lightcat") {
      uint32_t n = 0;
      file.read_uint(n);
      // The test is made on the unsigned value, before the cast could turn a huge number negative.
      // Zero passes here and is ignored by add_category.
      if (n <= 32) props.add_category(static_cast<int>(n));
    } else if (key == "flags") {
      file.read_uint(props.flags);
    } else if (key == "scale") {
      file.read_float(props.scale.x);
      file.read_float(props.scale.y);
      file.read_float(props.scale.z);
    } else if (key == "texture") {
      pooled_string ignored;
      file.read_string(ignored);
    } else {
      fatal_errorf("Unknown chunk type %s in %s", key.c_str(), file.get_name().c_str());
    }
  }
  // For example, near 20 followed by cutoff 10 arrives here as 19.98002 and 10, and leaves as near
  // 10 and cutoff 19.98002.
  if (props.near_range > props.cutoff_range) {
    std::swap(props.near_range, props.cutoff_range);
    props.update_inverse_range();
  }
}

light::light(const entity_id& identity, uint32_t creation_flags)
    : entity(identity, entity_flavor::LIGHT_SOURCE, creation_flags) {}

light::light(const entity_id& identity, entity_flavor kind, uint32_t creation_flags)
    : entity(identity, kind, creation_flags) {}

light::light(const light_properties& props, entity* parent, const entity_id& identity)
    : entity(identity, entity_flavor::LIGHT_SOURCE, 0u), properties(props) {
  if (parent != nullptr) link->set_parent(parent);
}

light::light(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags)
    : entity(identity, kind, creation_flags) {
  read_light_node(file, properties);
  chunk_id token;
  file.read_id(token);
  if (token != chunk_end_id)
    fatal_errorf("%s: unexpected chunk '%s' in light node", file.get_name().c_str(), token.c_str());
}

light::light(const pooled_string& name, const entity_id& identity, uint32_t creation_flags)
    : entity(identity, entity_flavor::LIGHT_SOURCE, creation_flags) {
  (void)name;
}

light::~light() {
  // The regions' light lists go first: the entity part only knows their entity lists.
  remove_from_regions();
}

entity* light::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto* made = new light(identity, entity_flavor::LIGHT_SOURCE, construction_flags);
  entity::copy_instance_data(*made, *this);
  // The properties are held by value, so later changes to the copy do not reach the original.
  made->properties = properties;
  return made;
}

void light::add_to_region(level_region* r) {
  // Only the terrain's own region type keeps a light list; for any other region, or null, the cast
  // fails and nothing is done. remove_from_region follows the same rule, so the two stay paired.
  if (auto* cell = dynamic_cast<region*>(r)) cell->add_light(this);
}

void light::remove_from_region(level_region* r) {
  if (auto* cell = dynamic_cast<region*>(r)) cell->remove_light(this);
}

float light::distance_to_sphere(const vector3d& centre, float sphere_radius) {
  if (properties.is_directional()) return 0.0f;
  // A sphere of radius 3 whose centre is 10 away gives 7; with radius 12 it holds the light, and
  // the clamp turns -2 into 0.
  return std::fmax(0.0f, (centre - get_abs_position()).length() - sphere_radius);
}

float light::distance_to_point(const vector3d& point) {
  if (properties.is_directional()) return 0.0f;
  return (point - get_abs_position()).length();
}

}  // namespace zv
