#pragma once
// render_options: the world's render switches and distances. The world render reads them; level
// scripts set and read six of them by name (set_render_opt_num(str,num), get_render_opt_num(str));
// every level load puts all of them back at their defaults.
//
// Rules of the room:
// - Names are packed names, compared whole: PORTAL_VIEW_CULLING, FORCE_VIEW_CAMERA_LIGHTING,
//   ANIMATION_CULL_DIST, DISTANCE_FADING, FADE_MIN_DIST, FADE_MAX_DIST; set_num also knows
//   INIT_DEFAULTS (every field back at its default, the value ignored).
// - A switch set by number is on when the number truncated toward zero is not 0 (0.9 is off).
// - A name that is not an option is a warning, never fatal: "BAD render optimization num (set): %s"
//   or "(get): %s", and the answer false.
// - The particle and conglomerate culls and the fade scale have no names: nothing but their
//   defaults reaches them, which leave particles and conglomerates to the other culls and the fade
//   limits at the plain distances.
// - Main thread only.

#include "core/text/packed_name.h"

namespace zv {

class render_options {
public:
  render_options() = default;
  void reset() { *this = render_options(); }

  // True when the name is an option (INIT_DEFAULTS included).
  bool set_num(const packed_name& name, float value);
  // True when the name is an option; the value then holds it (a switch as 0 or 1), else it is
  // left alone.
  bool get_num(const packed_name& name, float& value) const;

  bool portal_view_culling = true;
  bool force_view_camera_lighting = false;
  float animation_cull_distance = 75.0f;
  bool distance_fading = false;
  float fade_min_distance = 1000.0f;
  float fade_max_distance = 1001.0f;
  // A particle generator farther than its radius plus the distance is not drawn, while switched on.
  bool particle_culling = false;
  float particle_cull_distance = 1000.0f;
  // Likewise a character conglomerate.
  bool conglomerate_culling = false;
  float conglomerate_cull_distance = 1000.0f;
  // Above 0, the fade limits grow with the entity's radius: r + distance * (scale * r).
  float fade_scale = 0.0f;
};

}  // namespace zv
