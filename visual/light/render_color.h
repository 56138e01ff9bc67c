#pragma once
// The entity's render colour as four floats of 0..1 (white when it has none), the tint the lights
// and flares of an entity are drawn with.

#include "core/math/colorf.h"
#include "entity/base/entity.h"

namespace zv {

inline colorf render_color_of(const entity& e) {
  const color32 c = e.ext != nullptr && e.ext->render ? e.ext->render->color : color32(255, 255, 255, 255);
  return colorf(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f);
}

}  // namespace zv
