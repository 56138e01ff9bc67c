#pragma once
// debug_draw: what engine code draws to show what it is doing (lines, triangles, boxes and text in
// the 3D scene) and the debug font. Geometry is assembled into the debug vertex list and handed to
// the platform's debug line renderer, which on this platform draws nothing: its only lasting effect
// is the geometry manager's world matrix reset to identity. Debug text is drawn through the
// renderer's strings, only with the start-up flag SHOW_DEBUG_TEXT.
//
// Rules of the room:
// - Text is formatted with a bound and cut at 2047 characters.
// - Without a hero, lines and 3D text (which turn toward or test against the hero) draw nothing.
// - Main thread only.

#include <cstdint>
#include <span>

#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class colgeom;
class font;

struct debug_vertex {
  vector3d position;
  uint32_t color;
  float u, v;
};

inline constexpr const char* debug_font_name = "interface\\font\\debugfont";
inline constexpr int debug_text_limit = 2047;
inline constexpr int debug_trail_size = 20;
inline constexpr const char* tool_marker_name = "TOOL_MARKER";

// The platform's debug line renderer: it takes each assembled triangle or quad with its index
// count. This platform has none (the geometry is dropped); tests install one to see what is drawn.
using debug_line_renderer = void (*)(std::span<const debug_vertex> vertices, int index_count);
void set_debug_line_renderer(debug_line_renderer renderer);

// Zeroes the counters and loads the debug font (when the font manager exists); true.
bool debug_init();
// Releases the debug font when one is held; true.
bool debug_shutdown();
font* debug_font();

// The three vertices; the index count handed over (6 two-sided, else 3).
int debug_draw_triangle(const vector3d& a, const vector3d& b, const vector3d& c, uint32_t color, bool two_sided);
// The four vertices; 12 indices two-sided, else 6.
int debug_draw_quad(const vector3d& a, const vector3d& b, const vector3d& c, const vector3d& d, uint32_t color,
                    bool two_sided);
// A quad along the segment, turned toward the hero; nothing for a zero segment or one that points
// at the hero.
void debug_draw_line(const vector3d& from, const vector3d& to, uint32_t color, float width);
// The 12 edges of the box as lines.
void debug_draw_box(const vector3d& min, const vector3d& max, uint32_t color, float width);
// The box of the cube inside the sphere of radius.
void debug_draw_cube(const vector3d& centre, float radius, uint32_t color, float width);
// The 12 edges of a box turned and moved by frame.
void debug_draw_box_po(const po& frame, const vector3d& min, const vector3d& max, uint32_t color, float width);
// printf-style text at a world position in front of the hero and the camera, line by line.
void debug_print_3d(const vector3d& position, uint32_t color, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Text at a screen position in renderer font slot 0.
void debug_draw_text(const pooled_string& text, const int32_t position[2], color32 color, int, float);
// A screen quad from (left, top) to (right, bottom) at z = 1 - depth, added to the render list.
void debug_draw_rect(int left, int top, int right, int bottom, float depth, uint32_t color);
// A screen quad given in clip space: the centre (x, -y) and the half extents (w, -h) taken through
// the viewport matrix; nothing without a geometry manager.
void debug_draw_rect_3d(const float centre[2], const float half_size[2], float depth, uint32_t color);
void debug_mark_point(const vector3d&);
void debug_path_hook(const void*, const void*, const void*, int);
// Appends to the point list while it holds fewer than 32; empties it.
void debug_add_point(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void debug_clear_points();
int debug_point_count();
// Turns the tool marker by dt x 180 degrees, wrapped below 360.
void debug_marker_spin(float dt);
float debug_marker_angle();
void debug_set_marker_transform(const po& where);
// Shows the world's TOOL_MARKER at the marker transform turned about y by the spin, draws it once
// and hides it again; nothing when the world has none.
void debug_draw_tool_marker();

// The collision trail: a ring of the last 20 shapes added. Each is kept as a box in a frame (a
// capsule's world box, a mesh's own box in its owner's placement, else the enclosing cube of its
// radius), so the trail outlives the shapes. Drawn newest first at strength 0.5, each older entry
// 0.9 of the one before, as the alpha of a white outline.
void debug_trail_clear();
void debug_trail_add(const colgeom& shape);
void debug_trail_draw();
int debug_trail_count();

// What the last triangle or quad wrote (for tests).
std::span<const debug_vertex> debug_last_vertices();

// Fills the visual services' debug entries.
void install_debug_draw();

}  // namespace zv
