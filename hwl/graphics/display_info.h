#pragma once
// display_info: the renderer's side of the display settings: queries and updates by code, the
// texture-limit switch and the full-screen mode switch (the settings themselves are
// hwl/platform/display_settings.h). Entries of the export table; main thread only.

namespace zv {

int gfx_get_display_info(int code, int index);
void gfx_set_display_info(int code, int value);
bool gfx_set_ignore_texture_limits(int flag);
void gfx_switch_resolution(int width, int height, int depth);

// What a mode switch does around the device reset besides the buffers (render hooks 9 and 10, the
// buffer textures, the viewport and default states); installed by the renderer core.
struct mode_switch_hooks {
  void (*before)() = nullptr;  // releases what lives on the old buffers
  void (*after)() = nullptr;   // makes it again on the new ones
};
void set_mode_switch_hooks(const mode_switch_hooks& hooks);

}  // namespace zv
