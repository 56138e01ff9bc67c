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

class font;

struct debug_vertex {
  vector3d position;
  uint32_t color;
  float u, v;
};

inline constexpr const char* debug_font_name = "interface\\font\\debugfont";
inline constexpr int debug_text_limit = 2047;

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
void debug_mark_point(const vector3d&);
// Appends to the point list while it holds fewer than 32; empties it.
void debug_add_point(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void debug_clear_points();
int debug_point_count();
// Turns the tool marker by dt x 180 degrees, wrapped below 360.
void debug_marker_spin(float dt);
float debug_marker_angle();

// What the last triangle or quad wrote (for tests).
std::span<const debug_vertex> debug_last_vertices();

// Fills the visual services' debug entries.
void install_debug_draw();

}  // namespace zv
