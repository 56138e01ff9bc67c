/*
 * Sets the default perspective projection, queues debug text through the gfx calls and keeps a
 * small text console in a fixed ring of lines. Printing only stores text in the ring; drawing
 * walks it from oldest to newest and sends one display list. The console's state is one unlocked
 * global, and set-up is separate from content: printing works before initialisation, and drawing
 * initialises on demand.
 */
#include "hwl/platform/render_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/base/debug_print.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

float projection_fov_factor = 1.0f;
float projection_far_distance = 300.0f;
render_platform* render_platform::instance = nullptr;

namespace {

constexpr int console_font = 0;
constexpr uint8_t console_none = 255;

struct console_state {
  char lines[console_lines][console_line_chars + 1] = {};
  // Both indices mean something only while used is true; readers test used first, so console_none
  // never indexes lines.
  uint8_t oldest = console_none;
  uint8_t newest = console_none;
  bool used = false;
  bool initialised = false;
};
console_state g_console;

}  // namespace

int get_screen_width() { return gfxGetScreenWidth(); }
int get_screen_height() { return gfxGetScreenHeight(); }

void gfx_set_default_projection() {
  // Radians to degrees: a factor of 1 gives about 90.
  const float degrees = static_cast<float>(projection_fov_factor * 1.570795 * 57.29577791868204);
  gfxSetPerspectiveMatrix(degrees, static_cast<float>(get_screen_width() / 2), static_cast<float>(get_screen_height() / 2),
                          0.02f, projection_far_distance, 0.0f, 1.0f);
}

void render_platform::print_text(int x, int y, const char* text, const uint8_t colour[4]) {
  gfxSetFont(console_font);
  // Packs colour[2], colour[1], colour[0], colour[3] from the high byte down: {1, 2, 3, 4} becomes
  // 0x03020104.
  gfxSetFontColor(static_cast<uint32_t>(colour[2]) << 24 | static_cast<uint32_t>(colour[1]) << 16 |
                  static_cast<uint32_t>(colour[0]) << 8 | colour[3]);
  gfxSetFontZ(1.0f);
  gfxSetFontScale(1.2f, 1.2f);
  gfxListAddString(static_cast<float>(x + 20), static_cast<float>(y - 10), "%s", text);
}

void debug_draw_unlock() {}

void low_level_console_init() {
  if (g_console.initialised) return;
  gfxSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  g_console.initialised = true;
}

// Stored lines survive; only the next init sets the clear colour again.
void low_level_console_shutdown() { g_console.initialised = false; }

bool low_level_console_initialised() { return g_console.initialised; }

void low_level_console_clear() {
  g_console.used = false;
  g_console.oldest = g_console.newest = console_none;
}

void low_level_console_print(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  console_state& c = g_console;
  const size_t length = std::strlen(text);
  // Text longer than a line continues on following ring lines; an empty text adds none. Formatting
  // has already cut it to 1023 characters.
  for (size_t at = 0; at < length; at += console_line_chars) {
    if (!c.used) {
      c.used = true;
      c.oldest = c.newest = 0;
    } else {
      const uint8_t next = static_cast<uint8_t>((c.newest + 1) % console_lines);
      // A full ring gives up its oldest line to make room.
      if (next == c.oldest) c.oldest = static_cast<uint8_t>((c.oldest + 1) % console_lines);
      c.newest = next;
    }
    // strncpy writes no terminator for a full-length piece; the zeroed extra byte ends it.
    std::memset(c.lines[c.newest], 0, sizeof c.lines[c.newest]);
    std::strncpy(c.lines[c.newest], text + at, console_line_chars);
  }
}

const char* low_level_console_line(int n) {
  const console_state& c = g_console;
  if (!c.used || n < 0) return nullptr;
  // Adding console_lines keeps the difference non-negative after wrapping: oldest 3, newest 2
  // counts console_lines, a full ring.
  const int count = (c.newest - c.oldest + console_lines) % console_lines + 1;
  if (n >= count) return nullptr;
  return c.lines[(c.oldest + n) % console_lines];
}

void low_level_console_draw() {
  if (!g_console.used) return;
  if (!g_console.initialised) {
    debug_print("warning: low level console wasn't initialised");
    low_level_console_init();
  }
  gfxListInit();
  int y = 30;
  // Room for at most 30 lines, at y 30 to 407, starting from the oldest.
  for (int n = 0; y < 418; ++n, y += 13) {
    const char* line = low_level_console_line(n);
    if (line == nullptr) break;
    gfxSetFont(console_font);
    gfxSetFontColor(0x80808080u);
    gfxSetFontZ(1.0f);
    gfxSetFontScale(2.0f, 2.0f);
    gfxListAddString(15.0f, static_cast<float>(y), "%s", line);
  }
  gfxListSend(true);
}

}  // namespace zv
