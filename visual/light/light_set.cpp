/*
 * Works out the ambient colour an entity is lit with: a source colour, or the default when there
 * is none, multiplied by the entity's own factor. frame_advance eases the current colour toward
 * that target or takes it at once, and set_ambient_now jumps to it.
 */
#include "visual/light/light_set.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "core/base/context_stack.h"
#include "world/terrain/region.h"

namespace zv {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

colorf scaled(const colorf& base, const colorf& factor) {
  return colorf(base.r * factor.r, base.g * factor.g, base.b * factor.b, base.a * factor.a);
}

colorf clamped(const colorf& c) { return colorf(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)); }

}  // namespace

// The result points into the region itself, so it must not be kept beyond the region's life.
const colorf* light_set::ambient_of(level_region* r) {
  // Every region of a level is the terrain's; one type comparison spares a cast's search.
  if (r == nullptr) return nullptr;
  if (typeid(*r) == typeid(region)) return &static_cast<region*>(r)->ambient;
  auto* cell = dynamic_cast<region*>(r);
  return cell != nullptr ? &cell->ambient : nullptr;
}

void light_set::frame_advance(const colorf* source, float dt, bool blend) {
  static const pooled_string context_name("light_manager::frame_advance");
  const context_guard context(context_name);
  const colorf& base = source != nullptr ? *source : default_ambient;
  if (!blend) {
    // Nothing is clamped here: 0.5 with a factor of 4 is stored as 2, and a later blended step
    // eases it back toward 1.
    ambient_color = target_ambient = scaled(base, ambient_factor);
    return;
  }
  target_ambient = clamped(scaled(base, ambient_factor));
  const colorf d(target_ambient.r - ambient_color.r, target_ambient.g - ambient_color.g,
                 target_ambient.b - ambient_color.b, target_ambient.a - ambient_color.a);
  // A step back in time does not push the colour away from its target.
  const float limit = std::fmax(dt, 0.0f) * 3.0f * 0.6667f;
  // Distance is measured on red, green and blue only; alpha moves by the same fraction, and jumps
  // when it alone differs.
  const float square = d.r * d.r + d.g * d.g + d.b * d.b;
  if (square > limit * limit) {
    // With dt 0.1 the limit is about 0.2, so a distance of 0.5 gives f = 0.4. The strict
    // comparison above keeps the root from being zero.
    const float f = limit / std::sqrt(square);
    ambient_color.r += d.r * f;
    ambient_color.g += d.g * f;
    ambient_color.b += d.b * f;
    ambient_color.a += d.a * f;
  } else {
    // Close enough to arrive in this step, so the colour lands exactly on the target and does not
    // swing past it.
    ambient_color = target_ambient;
  }
}

void light_set::set_ambient_now(const colorf* source) {
  const colorf& base = source != nullptr ? *source : default_ambient;
  ambient_color = target_ambient = clamped(scaled(base, ambient_factor));
}

colorf light_set::get_color(int which) const {
  switch (which) {
    case 0: return ambient_color;
    case 1: return target_ambient;
    case 2: return ambient_factor;
    default: return colorf(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

}  // namespace zv
