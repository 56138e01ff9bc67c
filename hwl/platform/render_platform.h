#pragma once
// render_platform: the platform operations that the engine's portable drawing code calls and that,
// on this renderer, do little or nothing, together with the screen size queries, the default
// projection, the debug overlay's text print and a 16-line low-level debug console.
//
// Rules of the room:
// - Everything draws through the renderer's export table (hwl/graphics/gfx_api.h).
// - The hooks marked "nothing" are kept so their callers need no platform test; they have no effect.
// - One render_platform, made by the application (which sets the default projection) and deleted
//   with it. The console's state is process-wide, empty and not initialised at start.
// - Main thread only.

#include <cstdint>

namespace zv {

// The back buffer's size (gfxGetScreenWidth, gfxGetScreenHeight).
int get_screen_width();
int get_screen_height();

// The cameras' field-of-view factor (1.0 at start) and far distance (300.0 at start).
extern float projection_fov_factor;
extern float projection_far_distance;
// The perspective of the whole screen: projection_fov_factor x 90 degrees, centred on the integer
// halves of the screen size, near 0.02, far projection_far_distance, depth range 0 to 1.
void gfx_set_default_projection();

class render_platform {
public:
  render_platform() = default;
  render_platform(const render_platform&) = delete;
  render_platform& operator=(const render_platform&) = delete;

  void set_draw_mode(int32_t mode) { draw_mode_ = mode; }  // the front end sets 2 for its 2-D drawing
  int32_t draw_mode() const { return draw_mode_; }
  // The debug overlay's text at (x + 20, y - 10), console font, scale 1.2. The font colour is the
  // colour's bytes taken in the order 2, 1, 0, 3 from the top byte down.
  void print_text(int x, int y, const char* text, const uint8_t colour[4]);

  // Nothing.
  void draw_primitive_hook(void* block, int primitive, const void* vertices, int count, uint32_t flags) {}
  void material_frame_hook(void* record, int a, int b) {}
  void material_index_hook(int index, int value) {}
  void front_end_begin_hook() {}
  void viewport_hook(int x, int y, int width, int height) {}

  static render_platform* instance;  // null when none exists

private:
  int32_t draw_mode_ = 0;
};

// The placeholder vertex block of the debug drawing and the mesh code: one word, 0.
struct debug_vertex_block {
  uint32_t word = 0;
  void lock(int mode, uint32_t flags) {}  // nothing
};
void debug_draw_unlock();  // nothing

// The low-level console: 16 lines of at most 39 characters, kept as a ring.
constexpr int console_lines = 16;
constexpr int console_line_chars = 39;
// The first call after start or after a shutdown sets the clear colour to black (alpha 1) and marks
// the console initialised; later calls do nothing. Level loads call it.
void low_level_console_init();
void low_level_console_shutdown();  // not initialised; level unloads call it
bool low_level_console_initialised();
// Empties the console.
void low_level_console_clear();
// Formats the text and adds it as lines of 39 characters; when the ring is full the oldest goes.
void low_level_console_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The console's lines from the oldest, null past the last (tests and the draw).
const char* low_level_console_line(int n);
// When the console has lines: one frame of them from the oldest down at (15, 30 + 13k) while
// y < 418, colour 0x80808080, scale 2, then sent and presented. An uninitialised console is
// initialised first.
void low_level_console_draw();

}  // namespace zv
