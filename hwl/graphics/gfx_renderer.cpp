#include "hwl/graphics/gfx_renderer.h"

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/display_info.h"
#include "hwl/graphics/gfx_core.h"

namespace zv {

void gfx_install_renderer(device_backend* device) {
  set_device_backend(device);
  static gfx_api t;
  t.set_file_hooks = gfx_set_file_hooks;
  t.set_window = gfx_set_window;
  t.init = gfx_init;
  t.shutdown = gfx_shutdown;
  t.reset_device = gfx_reset_device;
  t.flip = gfx_flip;
  t.no_tnl = gfx_no_tnl;
  t.desktop_color_too_low = gfx_desktop_color_too_low;
  t.add_reset_callback = gfx_add_reset_callback;
  t.remove_reset_callback = gfx_remove_reset_callback;
  t.get_screen_width = gfx_screen_width;
  t.get_screen_height = gfx_screen_height;
  t.print = gfx_print;
  t.critical_error = gfx_critical_error;
  t.get_display_info = gfx_get_display_info;
  t.set_display_info = gfx_set_display_info;
  t.set_ignore_texture_limits = gfx_set_ignore_texture_limits;
  t.switch_resolution = gfx_switch_resolution;
  gfx_install_api(&t);
}

}  // namespace zv
