#pragma once
// Logs the making and destroying of the renderer's global managers (hwl/graphics/gfx_managers.h)
// in the shared call log ("display_object()", "~texture_list"). The previous table comes back on
// destruction.

#include "core/testing/call_log.h"
#include "hwl/graphics/gfx_managers.h"

namespace zv::testing_support {

class gfx_managers_double {
public:
  gfx_managers_double() : saved_(get_gfx_manager_makers()) {
    gfx_manager_makers t;
    t.create_display_object = [] { log_call("display_object()"); };
    t.destroy_display_object = [] { log_call("~display_object"); };
    t.create_texture_list = [] { log_call("texture_list()"); };
    t.destroy_texture_list = [] { log_call("~texture_list"); };
    t.create_font_manager = [] { log_call("font_manager()"); };
    t.destroy_font_manager = [] { log_call("~font_manager"); };
    t.restore_file_hooks = [] { log_call("gfx_file_hooks::restore"); };
    set_gfx_manager_makers(t);
  }
  ~gfx_managers_double() { set_gfx_manager_makers(saved_); }
  gfx_managers_double(const gfx_managers_double&) = delete;
  gfx_managers_double& operator=(const gfx_managers_double&) = delete;

private:
  gfx_manager_makers saved_;
};

}  // namespace zv::testing_support
