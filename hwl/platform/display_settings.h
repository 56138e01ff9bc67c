#pragma once
// display_settings: the player's display, detail and mouse settings, kept in Game.ini's section
// "Flags" and read when the renderer starts.
//
// Rules of the room:
// - One process-wide record with the values below until the file is read. Missing keys give the
//   defaults; a GAME_RESOLUTION that does not parse as "%ix%i" keeps the size.
// - The detail rule for textures holds at every load: detail level 0 limits textures to 128 texels
//   and reduces them to 16 bits; any other level lifts both. The file's TEXTURE_MAX_SIZE and
//   TEXTURE_DEPTH_16BPP are therefore never used.
// - display_settings_save writes GAME_RESOLUTION ("%ix%i"), GAME_DEPTH, TEXTURE_MAX_SIZE and
//   TEXTURE_DEPTH_16BPP; then, only while the renderer has a current adapter, DETAIL_LEVEL and from
//   the adapter's detail flags DYNAMIC_LIGHTING_ON (bits 4-5), ENVMAP_ON (bit 10) and SHADOW_DETAIL
//   (bits 6-7); last MOUSE_SENSITIVITY.
// - Messages go to the renderer's debug print (gfxPrintf). Main thread only.

#include <cstdint>

namespace zv {

struct display_settings {
  int32_t width = 640;
  int32_t height = 480;
  int32_t depth = 16;             // full-screen colour depth in bits
  int32_t texture_max_size = 0;   // 0: no limit beyond the card's
  int32_t texture_16bpp = 0;      // 1: textures reduced to 16-bit formats
  int32_t detail_level = 0;       // 0, 1 or 2
  bool depth_buffer_16 = false;   // the depth buffer found has 16 bits
  int32_t mouse_index = 1;        // Low, Medium, High
  float mouse_factor = 0.045f;
  bool ignore_texture_limits = true;
};

display_settings& display();

// The detail flags of the renderer's current adapter, or null while there is none.
void display_set_adapter_flags(const uint32_t* detail_flags);

// Builds the settings file path, reads the keys, applies the detail rule, clears the 16-bit depth
// flag, selects the mouse sensitivity and saves everything back.
void display_settings_load();
void display_settings_save();
// Clamps index to 0..2, selects the factor (Low 0.025, Medium 0.045, High 0.1) and prints
// "Mouse Sensitivity Set To: %s".
void display_select_mouse_sensitivity(int32_t index);

}  // namespace zv
