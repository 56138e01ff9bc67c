#pragma once
// light_set: the lighting state an entity carries: the ambient colour it is lit with, which follows
// its region's ambient colour scaled by the entity's own ambient factor, and the number of lights
// that may light it.
//
// Rules of the room:
// - One record serves both callers: the entity system reaches it through light_manager
//   (visual/visual_rep.h: take_region_ambient, frame_advance with the drawn flag, the three colours
//   and the light count) and the light code through set_ambient_now and frame_advance with a
//   source of ambient colour. Colour 0 is ambient_color, 1 target_ambient, 2 ambient_factor; the
//   light count is max_lights.
// - A region's ambient source is its ambient colour; a region the terrain did not make, or none,
//   gives the default (0.125, 0.125, 0.125, 1).
// - max_lights is stored and answered, and read by nothing else: the renderer gathers up to eight
//   lights per mesh instance by its own rule.
// - Main thread only.

#include "core/math/colorf.h"
#include "visual/visual_rep.h"

namespace zv {

class light_set : public light_manager {
public:
  static constexpr colorf default_ambient{0.125f, 0.125f, 0.125f, 1.0f};

  // One step toward the source's ambient (null: the default): with blend the target is clamped to
  // 0..1 and the colour moves at most about 2 a second; without, the colour is the unclamped target.
  void frame_advance(const colorf* source, float dt, bool blend);
  // Jumps to the source's ambient, clamped to 0..1.
  void set_ambient_now(const colorf* source);

  unsigned get_light_count() const override { return max_lights; }
  void set_light_count(unsigned n) override { max_lights = n; }
  void take_region_ambient(level_region* region) override { set_ambient_now(ambient_of(region)); }
  void frame_advance(level_region* region, float dt, bool drawn) override {
    frame_advance(ambient_of(region), dt, drawn);
  }
  colorf get_color(int which) const override;

  // The ambient colour of a region of the terrain; null for any other.
  static const colorf* ambient_of(level_region* region);

  colorf ambient_color{0.0f, 0.0f, 0.0f, 0.0f};
  colorf target_ambient{0.0f, 0.0f, 0.0f, 0.0f};
  colorf ambient_factor{1.0f, 1.0f, 1.0f, 1.0f};
  unsigned max_lights = 1;
};

}  // namespace zv
