#pragma once
// render_options: the world's render switches and distances, back at their defaults at every level
// load. The world render reads them, and scripts set and read them by name.

namespace zv {

class render_options {
public:
  render_options() { reset(); }
  void reset() { *this = defaults(); }

  bool portal_view_culling = true;
  bool force_view_camera_lighting = false;
  float animation_cull_distance = 75.0f;
  bool distance_fading = false;
  float fade_min_distance = 1000.0f;
  float fade_max_distance = 1001.0f;

private:
  struct defaults_tag {};
  explicit render_options(defaults_tag) {}
  static render_options defaults() { return render_options(defaults_tag{}); }
};

}  // namespace zv
