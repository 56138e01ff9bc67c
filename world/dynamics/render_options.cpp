/*
 * Lets the rendering options be set and read by name, with every value passed as a float. Both
 * methods compare the given name with one shared table of packed names and then touch the matching
 * member. A name that neither knows gives a warning and false, and changes nothing.
 */
#include "world/dynamics/render_options.h"

#include "core/base/error_report.h"
#include "core/base/ftol.h"

namespace zv {

namespace {

struct option_names {
  packed_name portal_view_culling{"PORTAL_VIEW_CULLING"};
  packed_name animation_cull_dist{"ANIMATION_CULL_DIST"};
  packed_name distance_fading{"DISTANCE_FADING"};
  packed_name fade_min_dist{"FADE_MIN_DIST"};
  packed_name fade_max_dist{"FADE_MAX_DIST"};
  packed_name init_defaults{"INIT_DEFAULTS"};
  packed_name force_view_camera_lighting{"FORCE_VIEW_CAMERA_LIGHTING"};
};

// The table is built on the first call and kept, so the names are packed only once.
const option_names& names() {
  static const option_names n;
  return n;
}

// The fraction is cut off first: 0.5 counts as off, 1 and -1 as on.
bool switch_of(float value) { return ftol_truncate(value) != 0; }

}  // namespace

bool render_options::set_num(const packed_name& name, float value) {
  const option_names& n = names();
  if (name == n.portal_view_culling) {
    portal_view_culling = switch_of(value);
  } else if (name == n.animation_cull_dist) {
    animation_cull_distance = value;
  } else if (name == n.distance_fading) {
    distance_fading = switch_of(value);
  } else if (name == n.fade_min_dist) {
    fade_min_distance = value;
  } else if (name == n.fade_max_dist) {
    fade_max_distance = value;
  } else if (name == n.init_defaults) {
    // The value is ignored here. This name is a command, not an option, so get_num does not know
    // it.
    reset();
  } else if (name == n.force_view_camera_lighting) {
    force_view_camera_lighting = switch_of(value);
  } else {
    warningf("BAD render optimization num (set): %s", name.c_str());
    return false;
  }
  return true;
}

bool render_options::get_num(const packed_name& name, float& value) const {
  const option_names& n = names();
  if (name == n.portal_view_culling) {
    value = portal_view_culling ? 1.0f : 0.0f;
  } else if (name == n.animation_cull_dist) {
    value = animation_cull_distance;
  } else if (name == n.distance_fading) {
    value = distance_fading ? 1.0f : 0.0f;
  } else if (name == n.fade_min_dist) {
    value = fade_min_distance;
  } else if (name == n.fade_max_dist) {
    value = fade_max_distance;
  } else if (name == n.force_view_camera_lighting) {
    value = force_view_camera_lighting ? 1.0f : 0.0f;
  } else {
    // The caller's value is left as it was.
    warningf("BAD render optimization num (get): %s", name.c_str());
    return false;
  }
  return true;
}

}  // namespace zv
