#pragma once
// widget_world_matrix: where a widget's 3-D content (an entity, a mesh) stands in the interface
// space that interface_render_begin sets up: x from -1 at the left edge to 1 at the right, y from 1
// at the top to -1 at the bottom, the widget's layer depth as z. Main thread only.

#include "core/math/matrix4x4.h"
#include "frontend/widgets/widget.h"

namespace zv {

// base x the translation ((abs_x - 0.5) * 2, (0.5 - abs_y) * 2, layer_z).
matrix4x4 widget_world_matrix(const widget& w, const matrix4x4& base);

// The rotation by angle about axis, which is made unit length here; a zero axis turns nothing.
matrix4x4 widget_axis_rotation(const vector3d& axis, float angle);

}  // namespace zv
