/*
 * Reads and changes display values by numeric code and carries out the full-screen mode switch.
 * The values are split between the display settings and the current adapter, which holds the mode
 * list, detail bits and presentation parameters. Storing a width, height or depth does not touch
 * the device; gfx_switch_resolution applies them when it is passed 0.
 */
#include "hwl/graphics/display_info.h"

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/platform/display_settings.h"

namespace zv {
namespace {

// Both pointers are null until hooks are installed, so the switch tests each before calling it.
mode_switch_hooks switch_hooks;

d3d_adapter* current() { return adapters().current; }

// A mode of the current adapter by index; null outside 0..count - 1 (the index comes from scripts).
const display_mode* mode_at(int index) {
  // The sign is tested before the cast to size_t, where -1 would become a huge index.
  d3d_adapter* a = current();
  if (a == nullptr || index < 0 || index >= static_cast<int>(a->modes.size())) return nullptr;
  return &a->modes[static_cast<size_t>(index)];
}

}  // namespace

void set_mode_switch_hooks(const mode_switch_hooks& hooks) { switch_hooks = hooks; }

// For codes 1 to 3, index -1 reads the stored setting and other indices read a mode of the
// adapter. Bad indices, unknown codes and a missing adapter's values give 0.
int gfx_get_display_info(int code, int index) {
  const display_settings& d = display();
  d3d_adapter* a = current();
  const uint32_t f = a != nullptr ? a->detail_flags : 0;
  switch (code) {
    case 0:
      return a != nullptr ? static_cast<int>(a->modes.size()) : 0;
    case 1:
      if (index == -1) return d.width;
      return mode_at(index) ? static_cast<int>(mode_at(index)->width) : 0;
    case 2:
      if (index == -1) return d.height;
      return mode_at(index) ? static_cast<int>(mode_at(index)->height) : 0;
    case 3:
      if (index == -1) return d.depth;
      return mode_at(index) ? d3d_format_bits(mode_at(index)->format) : 0;
    case 4:
      return d.texture_max_size;
    case 5:
      return d.texture_16bpp;
    case 6:
      return a != nullptr ? static_cast<int>(a->caps.max_texture_width) : 0;
    case 7:
      return d.detail_level;
    case 8:
      // Reads two flag bits as a number from 0 to 3: 0x20 alone gives 2, both bits give 3.
      return ((f & 0x10) ? 1 : 0) + ((f & 0x20) ? 2 : 0);
    case 9:
      if (f & 0x40) return 1;
      return (f & 0x80) ? 2 : 0;
    case 10:
      return (f & detail_env_maps) ? 1 : 0;
    case 11:
      return d.depth_buffer_16 ? 1 : 0;
    case 12:
      return d.mouse_index;
    default:
      return 0;
  }
}

// Codes without a case change nothing, yet the settings are still saved at the end.
void gfx_set_display_info(int code, int value) {
  display_settings& d = display();
  d3d_adapter* a = current();
  switch (code) {
    case 1: d.width = value; break;
    case 2: d.height = value; break;
    case 3: d.depth = value; break;
    case 4: d.texture_max_size = value; break;
    case 5: d.texture_16bpp = value; break;
    case 7:
      d.detail_level = value;
      if (a != nullptr) a->set_detail_level(value);
      break;
    case 8:
      if (a != nullptr) {
        // Both bits are cleared first so the old choice cannot mix with the new; a value outside 1
        // to 3 leaves them off.
        a->detail_flags &= ~0x30u;
        if (value == 1) a->detail_flags |= 0x10;
        else if (value == 2) a->detail_flags |= 0x20;
        else if (value == 3) a->detail_flags |= 0x30;
      }
      break;
    case 9:
      if (a != nullptr) {
        a->detail_flags &= ~0xC0u;
        if (value == 1) a->detail_flags |= 0x40;
        else if (value == 2) a->detail_flags |= 0x80;
      }
      break;
    case 10:
      if (a != nullptr) {
        if (value != 0) a->detail_flags |= detail_env_maps;
        else a->detail_flags &= ~detail_env_maps;
      }
      break;
    case 11: d.depth_buffer_16 = value != 0; break;
    case 12: display_select_mouse_sensitivity(value); break;
    default: break;
  }
  display_settings_save();
}

// Returns the previous setting so that a caller can put it back afterwards. Nothing is saved here.
bool gfx_set_ignore_texture_limits(int flag) {
  const bool previous = display().ignore_texture_limits;
  display().ignore_texture_limits = flag != 0;
  return previous;
}

void gfx_switch_resolution(int width, int height, int depth) {
  display_settings& d = display();
  d3d_adapter* a = current();
  if (a == nullptr) return;
  if (width == 0) width = d.width;
  if (height == 0) height = d.height;
  if (depth == 0) depth = d.depth;
  if (a->present.windowed) {
    gfxPrintf("-------------------No-Switch Resolution-On-Windowed---------------------\n");
    return;
  }
  // An empty mode list gives format 0, which counts as 0 bits and so does not match a real depth.
  const uint32_t selected_format = a->modes.empty() ? 0 : a->modes[a->selected_mode].format;
  if (width == gfx().screen_width && height == gfx().screen_height && depth == d3d_format_bits(selected_format)) {
    gfxPrintf("---------------------No-Switch Resolution-On-Same-----------------------\n");
    return;
  }
  gfxPrintf("---------------------------Switch Resolution----------------------------\n");
  // The before hook and the release callbacks must run ahead of the device reset, and their
  // counterparts after it, because what lives on the old buffers has to be gone by then.
  if (switch_hooks.before != nullptr) switch_hooks.before();
  gfx_run_release_callbacks();

  present_params& pp = a->present;
  pp.back_buffer_width = static_cast<uint32_t>(width);
  pp.back_buffer_height = static_cast<uint32_t>(height);
  // The back-buffer format changes only if its bit depth differs from the request. Depth 32
  // accepts modes of 24 or 32 bits, depth 16 only those of 16. The first match supplies the
  // format; without one the old format stays.
  if (depth != d3d_format_bits(pp.back_buffer_format)) {
    for (const display_mode& m : a->modes) {
      const int bits = d3d_format_bits(m.format);
      const bool match = (depth == 32 && (bits == 24 || bits == 32)) || (depth == 16 && bits == 16);
      if (static_cast<int>(m.width) != width || !match) continue;
      pp.back_buffer_format = m.format;
      // Takes bits 6 and 7 as a number: 0x40 gives 1, which is too low, and 0x80 gives 2, which is
      // enough if the mode also has a render-target format.
      const bool shadows = ((a->detail_flags >> 6) & 3) >= 2 && m.render_target_format != 0;
      adapters().hires_shadows_enabled = shadows;
      gfxPrintf(shadows ? "Enabling hires shadows after display mode change.\n"
                        : "Disabling hires shadows after display mode change.\n");
      break;
    }
  }
  // Keeps selected_mode in step with the new parameters, since the same-resolution test above
  // reads it on the next switch. Without an exact match the old index stays.
  for (uint32_t i = 0; i < a->modes.size(); ++i) {
    const display_mode& m = a->modes[i];
    if (m.width == pp.back_buffer_width && m.height == pp.back_buffer_height && m.format == pp.back_buffer_format) {
      a->selected_mode = i;
      break;
    }
  }
  gfx().screen_width = static_cast<int>(pp.back_buffer_width);
  gfx().screen_height = static_cast<int>(pp.back_buffer_height);
  gfxPrintf("Setting Mode: %lux%lux%lu\n", static_cast<unsigned long>(pp.back_buffer_width),
            static_cast<unsigned long>(pp.back_buffer_height),
            static_cast<unsigned long>(d3d_format_bits(pp.back_buffer_format)));

  // Tried in order until a reset succeeds, with the four 32-bit formats ahead of the two 16-bit
  // ones.
  static const uint32_t depth_formats[] = {fmt_d32, fmt_d24s8, fmt_d24x4s4, fmt_d24x8, fmt_d16, fmt_d15s1};
  int tries = 0;
  pp.auto_depth_stencil = true;
  for (uint32_t f : depth_formats) {
    ++tries;
    pp.depth_stencil_format = f;
    if (get_device_backend()->reset_device(pp) == d3d_ok) {
      gfxPrintf("ZBuffer Size: %d\n", d3d_format_bits(f));
      break;
    }
  }
  // fmt_d16 is the fifth entry, so a count of 5 or more means that all the 32-bit formats were
  // refused. Reordering the table means changing this number too.
  if (tries >= 5) d.depth_buffer_16 = true;

  if (switch_hooks.after != nullptr) switch_hooks.after();
  gfx_run_restore_callbacks();
  gfxPrintf("-----------------------Switch Resolution Complete-----------------------\n");
}

}  // namespace zv
