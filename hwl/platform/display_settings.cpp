/*
 * Holds the one settings record and moves it between memory and the settings file. Loading reads
 * the keys, lets the detail level override the texture values, picks the mouse factor and saves at
 * once, so the file ends up with the values in force. Saving also takes detail bits from the
 * adapter through a pointer handed in from outside.
 */
#include "hwl/platform/display_settings.h"

#include <cstdio>

#include "hwl/graphics/gfx_api.h"
#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

// Only the pointer is kept and each save reads through it, so the flags must stay valid until
// another pointer or null is set.
const uint32_t* adapter_flags = nullptr;

struct sensitivity {
  const char* name;
  float factor;
};
constexpr sensitivity sensitivities[3] = {{"Low", 0.025f}, {"Medium", 0.045f}, {"High", 0.1f}};

}  // namespace

display_settings& display() {
  static display_settings settings;
  return settings;
}

void display_set_adapter_flags(const uint32_t* detail_flags) { adapter_flags = detail_flags; }

void display_select_mouse_sensitivity(int32_t index) {
  // The index may come straight from the file and selects an array entry: -1 becomes 0 (Low), 7
  // becomes 2 (High).
  if (index < 0) index = 0;
  if (index > 2) index = 2;
  display().mouse_index = index;
  display().mouse_factor = sensitivities[index].factor;
  gfxPrintf("Mouse Sensitivity Set To: %s\n", sensitivities[index].name);
}

void display_settings_load() {
  display_settings& d = display();
  settings_file_build_path();
  char resolution[32];
  settings_get_flag_text("GAME_RESOLUTION", "640x480", resolution, sizeof resolution);
  int w = 0, h = 0;
  // Both numbers must parse before either is stored: "800x" yields one and leaves the size alone.
  if (std::sscanf(resolution, "%ix%i", &w, &h) == 2) d.width = w, d.height = h;
  d.depth = settings_get_flag("GAME_DEPTH", 16);
  d.texture_max_size = settings_get_flag("TEXTURE_MAX_SIZE", 0);
  d.texture_16bpp = settings_get_flag("TEXTURE_DEPTH_16BPP", 0);
  d.detail_level = settings_get_flag("DETAIL_LEVEL", 0);
  // What the file says about texture limits is replaced by the detail level's rule.
  d.texture_max_size = d.detail_level == 0 ? 128 : 0;
  d.texture_16bpp = d.detail_level == 0 ? 1 : 0;
  d.depth_buffer_16 = false;
  display_select_mouse_sensitivity(settings_get_flag("MOUSE_SENSITIVITY", 1));
  display_settings_save();
}

void display_settings_save() {
  const settings_batch one_replace;
  const display_settings& d = display();
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "%ix%i", d.width, d.height);
  settings_set_flag_text("GAME_RESOLUTION", resolution);
  settings_set_flag("GAME_DEPTH", d.depth);
  settings_set_flag("TEXTURE_MAX_SIZE", d.texture_max_size);
  settings_set_flag("TEXTURE_DEPTH_16BPP", d.texture_16bpp);
  if (adapter_flags != nullptr) {
    const uint32_t f = *adapter_flags;
    settings_set_flag("DETAIL_LEVEL", d.detail_level);
    // For example, flags of 0x4D0 give lighting 1, environment map 1 and shadow detail 3.
    settings_set_flag("DYNAMIC_LIGHTING_ON", static_cast<int32_t>((f >> 4) & 3));
    settings_set_flag("ENVMAP_ON", static_cast<int32_t>((f >> 10) & 1));
    settings_set_flag("SHADOW_DETAIL", static_cast<int32_t>((f >> 6) & 3));
  }
  settings_set_flag("MOUSE_SENSITIVITY", d.mouse_index);
}

}  // namespace zv
