/*
 * Turns debug requests into two kinds of output. World-space shapes end up as triangles or quads:
 * boxes split into lines, each line becomes a quad facing the hero, and hand_over keeps the latest
 * shape in the shared state and passes it to the renderer if one is set. Rectangles and text go to
 * the gfx list instead, 3D text only after it is tested for visibility and projected with the
 * geometry manager's matrices. The font, point list, marker spin and shape trail live in that same
 * state, so they last from call to call until cleared or overwritten.
 */
#include "visual/debug/debug_draw.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/config/startup_options.h"
#include "core/math/matrix4x4.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/camera/mic_sky.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_services.h"
#include "world/collision/colgeom.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

namespace {

struct debug_state {
  font* font_held = nullptr;
  int counters[3] = {0, 0, 0};
  // Room for one quad, the largest shape drawn here; hand_over relies on its count being at most
  // 4.
  debug_vertex vertices[4] = {};
  int vertex_count = 0;
  uint32_t points[32][4] = {};
  int point_count = 0;
  // In degrees; converted to radians only when the marker is drawn.
  float marker_spin = 0.0f;
  po marker_transform;
  debug_line_renderer renderer = nullptr;
  struct trail_record {
    po frame;
    vector3d lo, hi;
  };
  trail_record trail[debug_trail_size] = {};
  int trail_write = 0;
  int trail_read = 0;  // entries held, up to the ring's size
};
debug_state state;

constexpr float trail_width = 0.05f;
constexpr float pi = 3.14159265358979f;

bool show_debug_text() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::SHOW_DEBUG_TEXT];
}

// The debug line renderer of this platform draws nothing; the world matrix is still reset.
void hand_over(const debug_vertex* v, int count) {
  // The vertices are already world positions, so an identity world matrix leaves them where they
  // are.
  if (geometry_manager::instance != nullptr) geometry_manager::instance->set_xform(geometry_manager::WORLD, matrix4x4());
  state.vertex_count = count;
  std::memcpy(state.vertices, v, sizeof(debug_vertex) * static_cast<size_t>(count));
}

// The renderer is given the caller's own array, which lives only as long as the draw call, so a
// renderer that keeps vertices must copy them.
void hand_over(const debug_vertex* v, int count, int index_count) {
  hand_over(v, count);
  if (state.renderer != nullptr) state.renderer({v, static_cast<size_t>(count)}, index_count);
}

void add_screen_quad(float left, float top, float right, float bottom, float depth, uint32_t color) {
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadZ(&q, 1.0f - depth);
  gfxSetQuadRect(&q, left, top, right, bottom);
  gfxSetQuadColor(&q, color);
  gfxListAddQuad(q);
}

// Row vector times matrix, with the translation in m[12] to m[14]. The result is not divided by w;
// that is left to the caller, since only the projection step needs it.
vector3d row_transform(const matrix4x4& m, const vector3d& p, float& w) {
  w = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + m.m[15];
  return vector3d(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                  p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

}  // namespace

bool debug_init() {
  state.counters[0] = state.counters[1] = state.counters[2] = 0;
  // Loads only when no font is held, because debug_shutdown releases just one.
  if (font_manager::instance != nullptr && state.font_held == nullptr) {
    state.font_held = font_manager::instance->load_font(pooled_string(debug_font_name));
  }
  return true;
}

bool debug_shutdown() {
  if (state.font_held != nullptr && font_manager::instance != nullptr) font_manager::instance->release_font(state.font_held);
  // Dropped even when the font manager is already gone, so that a later debug_init loads afresh.
  state.font_held = nullptr;
  return true;
}

font* debug_font() { return state.font_held; }

int debug_draw_triangle(const vector3d& a, const vector3d& b, const vector3d& c, uint32_t color, bool two_sided) {
  const debug_vertex v[3] = {{a, color, 0.0f, 0.0f}, {b, color, 0.5f, 0.86f}, {c, color, 1.0f, 0.0f}};
  // Two-sided doubles only the index count; the vertices stay the same three.
  const int indices = two_sided ? 6 : 3;
  hand_over(v, 3, indices);
  return indices;
}

int debug_draw_quad(const vector3d& a, const vector3d& b, const vector3d& c, const vector3d& d, uint32_t color,
                    bool two_sided) {
  const debug_vertex v[4] = {{a, color, 0.0f, 0.0f}, {b, color, 0.0f, 1.0f}, {c, color, 1.0f, 1.0f}, {d, color, 1.0f, 0.0f}};
  const int indices = two_sided ? 12 : 6;
  hand_over(v, 4, indices);
  return indices;
}

void debug_draw_line(const vector3d& from, const vector3d& to, uint32_t color, float width) {
  const vector3d d = to - from;
  const float length = d.length();
  if (length < 1e-9f) return;
  entity* hero = first_hero();
  if (hero == nullptr) return;
  const vector3d dir = d * (1.0f / length);
  const vector3d mid = (from + to) * 0.5f;
  // The cross product of the view vector and the line direction is at right angles to both, so the
  // quad shows its full width to the hero. With the hero at (0, 0, -10) and a line from (-1, 0, 0)
  // to (1, 0, 0), v is (0, 0, 10), dir is (1, 0, 0) and side lies along y.
  const vector3d v = mid - hero->get_abs_position();
  vector3d side = vector3d_cross(v, dir);
  const float side2 = side.length2();
  // The length of side is the hero's distance from the infinite line, so a line passing through
  // the hero has no usable direction to widen in.
  if (side2 < 1e-9f) return;
  if (side2 > 1e-10f) side = side * (1.0f / std::sqrt(side2));
  // Half the width goes to each side of the segment.
  side = side * (width * 0.5f);
  debug_draw_quad(from - side, from + side, to + side, to - side, color, false);
}

void debug_draw_box(const vector3d& lo, const vector3d& hi, uint32_t color, float width) {
  // Corners 0 to 3 go round the lo.y face and 4 to 7 round the hi.y face in the same order, so
  // corner 4 + i is directly above corner i. The edge loops depend on this.
  const vector3d c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                         {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  for (int i = 0; i < 4; ++i) debug_draw_line(c[i], c[(i + 1) % 4], color, width);
  for (int i = 0; i < 4; ++i) debug_draw_line(c[4 + i], c[4 + (i + 1) % 4], color, width);
  for (int i = 0; i < 4; ++i) debug_draw_line(c[i], c[4 + i], color, width);
}

void debug_draw_cube(const vector3d& centre, float radius, uint32_t color, float width) {
  // The factor is 1 / sqrt(3): the cube's corners lie on the sphere, so a radius of sqrt(3) gives
  // a half edge of 1.
  const float r = radius * 0.57735026f;
  debug_draw_box(centre - vector3d(r, r, r), centre + vector3d(r, r, r), color, width);
}

void debug_draw_box_po(const po& frame, const vector3d& lo, const vector3d& hi, uint32_t color, float width) {
  vector3d c[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the corner number choose hi over lo for x, y and z: corner 5 is (hi.x,
    // lo.y, hi.z). This order differs from debug_draw_box, and the edge table joins corners whose
    // numbers differ in one bit.
    const vector3d local((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    c[i] = frame.xform_point(local);
  }
  static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges) debug_draw_line(c[e[0]], c[e[1]], color, width);
}

void debug_draw_text(const pooled_string& text, const int32_t position[2], color32 color, int, float) {
  if (!show_debug_text()) return;
  gfxSetFont(0);
  gfxSetFontColor(color.word);
  gfxSetFontZ(0.0f);
  gfxSetFontScale(1.0f, 1.0f);
  // Passed as an argument to "%s" so that a percent sign in the text is printed, not read as a
  // format.
  gfxListAddString(static_cast<float>(position[0]), static_cast<float>(position[1]), "%s", text.c_str());
}

void debug_print_3d(const vector3d& position, uint32_t color, const char* format, ...) {
  if (!show_debug_text() || format == nullptr) return;
  entity* hero = first_hero();
  geometry_manager* gm = geometry_manager::instance;
  if (hero == nullptr || gm == nullptr) return;
  // Without a held font the height is 0 and the lines of a text share one position.
  const float line_height = state.font_held != nullptr ? state.font_held->max_glyph_height("M", 1) : 0.0f;
  const po& at = *hero->get_abs_po();
  vector3d d = position - at.get_position();
  if (d.length2() == 0.0f) return;
  if (d.length2() > 1e-10f) d = d * (1.0f / d.length());
  // Drops positions 90 degrees or more away from the hero's facing.
  if (vector3d_dot(at.get_z_facing(), d) <= 0.0f) return;
  if (level_world* w = level_world::instance) {
    vector3d hit, normal;
    // World geometry hit between the hero and the position hides the text.
    if (w->world_segment_query(at.get_position(), position, hero->get_region(), 5, hit, normal, nullptr, nullptr)) return;
  }
  float w_view = 1.0f;
  const vector3d in_camera = row_transform(gm->xforms[geometry_manager::RENDER_VIEW], position, w_view);
  // Written as a negation so that a NaN depth is rejected too.
  if (!(in_camera.z > 0.0f)) return;
  float w = 1.0f;
  vector3d screen = row_transform(gm->xforms[geometry_manager::PROJECTION_VIEWPORT], in_camera, w);
  // The perspective divide; a w of 0 falls back to the screen origin.
  screen = w == 0.0f ? vector3d(0.0f, 0.0f, 0.0f) : screen * (1.0f / w);
  char text[debug_text_limit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  int32_t place[2] = {static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y)};
  color32 c;
  c.word = color;
  char* line = text;
  for (;;) {
    // Splits the buffer in place. An empty line still moves the next one down.
    char* end = std::strchr(line, '\n');
    if (end != nullptr) *end = '\0';
    debug_draw_text(pooled_string(line), place, c, 0, 1.0f);
    if (end == nullptr) break;
    line = end + 1;
    // The fraction is cut at each line: from 100 with a height of 12.6 the lines land at 112 and
    // then 124.
    place[1] = static_cast<int32_t>(static_cast<float>(place[1]) + line_height);
  }
}

void debug_draw_rect(int left, int top, int right, int bottom, float depth, uint32_t color) {
  add_screen_quad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom),
                  depth, color);
}

void debug_draw_rect_3d(const float centre[2], const float half_size[2], float depth, uint32_t color) {
  geometry_manager* gm = geometry_manager::instance;
  if (gm == nullptr) return;
  const matrix4x4& m = gm->xforms[geometry_manager::VIEWPORT];
  // Both y values are negated to suit a viewport matrix that flips y, so ey comes out positive and
  // top stays above bottom. With a scale of (320, -240) and an offset of (320, 240), centre (0.5,
  // 0.5) maps to (480, 360), and half size (0.25, 0.25) to (80, 60).
  const float cx = centre[0], cy = -centre[1], hx = half_size[0], hy = -half_size[1];
  // The centre is a point (w 1), the half extents a vector (w 0): only the centre is moved.
  const float sx = cx * m.m[0] + cy * m.m[4] + m.m[8] + m.m[12];
  const float sy = cx * m.m[1] + cy * m.m[5] + m.m[9] + m.m[13];
  const float ex = hx * m.m[0] + hy * m.m[4];
  const float ey = hx * m.m[1] + hy * m.m[5];
  add_screen_quad(sx - ex, sy - ey, sx + ex, sy + ey, depth, color);
}

void debug_mark_point(const vector3d&) {}
void debug_path_hook(const void*, const void*, const void*, int) {}

void debug_add_point(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (state.point_count >= 32) return;
  uint32_t* p = state.points[state.point_count++];
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
}
void debug_clear_points() { state.point_count = 0; }
int debug_point_count() { return state.point_count; }

void debug_marker_spin(float dt) {
  state.marker_spin = std::fmod(state.marker_spin + dt * 180.0f, 360.0f);
  // fmod keeps the sign of its input, so a backward turn from 0 to -90 becomes 270.
  if (state.marker_spin < 0.0f) state.marker_spin += 360.0f;
}
float debug_marker_angle() { return state.marker_spin; }
void debug_set_marker_transform(const po& where) { state.marker_transform = where; }

void debug_draw_tool_marker() {
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* marker = w != nullptr ? w->find_entity(pooled_string(tool_marker_name)) : nullptr;
  if (marker == nullptr) return;
  po turn, placed;
  turn.make_rotate_y(state.marker_spin * (pi / 180.0f));
  // Spin first, then the transform: the marker turns about its own y axis and keeps the
  // transform's position instead of swinging round the origin.
  turn.multiply(state.marker_transform, placed);
  marker->set_rel_po(placed);
  marker->set_visible(true);
  marker->render(nullptr, 0, 1.0f);
  marker->set_visible(false);
}

// The old records stay in the array, but with a count of 0 they are never drawn.
void debug_trail_clear() { state.trail_write = state.trail_read = 0; }

void debug_trail_add(const colgeom& shape) {
  debug_state::trail_record& r = state.trail[state.trail_write];
  r.frame = po();
  if (shape.get_type() == colgeom::CAPSULE) {
    shape.get_bbox_min(r.lo);
    shape.get_bbox_max(r.hi);
  } else if (shape.get_type() == colgeom::MESH && shape.owner != nullptr) {
    shape.get_bbox_min(r.lo);
    shape.get_bbox_max(r.hi);
    // Copied, so the entry stays put when the owner moves later.
    r.frame = *shape.owner->get_abs_po();
  } else {
    // A mesh without an owner also lands here.
    const float radius = shape.get_radius();
    const vector3d c = shape.get_center();
    r.lo = c - vector3d(radius, radius, radius);
    r.hi = c + vector3d(radius, radius, radius);
  }
  // Once 20 entries are held, the next write replaces the oldest.
  state.trail_write = (state.trail_write + 1) % debug_trail_size;
  if (state.trail_read < debug_trail_size) ++state.trail_read;
}

void debug_trail_draw() {
  float strength = 0.5f;
  for (int i = 0; i < state.trail_read; ++i) {
    // Steps back from the newest entry; adding the ring size keeps the index from going negative.
    // After 25 adds trail_write is 5, so i = 0 reads slot 4, i = 5 reads slot 19 and i = 19 reads
    // slot 5, the oldest.
    const debug_state::trail_record& r = state.trail[(state.trail_write - 1 - i + debug_trail_size) % debug_trail_size];
    // Truncated, so the first alphas are 127 (from 127.5) and 114 (from 114.75).
    const uint32_t alpha = static_cast<uint32_t>(strength * 255.0f);
    debug_draw_box_po(r.frame, r.lo, r.hi, (alpha << 24) | 0x00ffffffu, trail_width);
    strength *= 0.9f;
  }
}

int debug_trail_count() { return state.trail_read; }

void set_debug_line_renderer(debug_line_renderer renderer) { state.renderer = renderer; }

std::span<const debug_vertex> debug_last_vertices() {
  // A view of the shared state: the next triangle or quad overwrites what it shows.
  return {state.vertices, static_cast<size_t>(state.vertex_count)};
}

void install_debug_draw() {
  // Starts from a copy of the current services, so entries not set here survive the write back.
  visual_services s = get_visual_services();
  s.load_debug_font = [] { debug_init(); };
  s.release_debug_font = [] { debug_shutdown(); };
  s.draw_debug_line = debug_draw_line;
  s.draw_debug_text = [](const vector3d& position, uint32_t color, const char* text) {
    // The text goes in as an argument, never as the format, since callers pass finished strings.
    debug_print_3d(position, color, "%s", text);
  };
  s.draw_debug_triangle = [](const vector3d& a, const vector3d& b, const vector3d& c, uint32_t color) {
    debug_draw_triangle(a, b, c, color, true);
  };
  // The platform's debug line renderer draws nothing.
  s.draw_debug_lines = [] {};
  set_visual_services(s);
}

}  // namespace zv
