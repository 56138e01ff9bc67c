#pragma once
// widget_layout: where the level's HUD elements sit, read from the layout files ".fe" of
// "interface\" ("global_widgets" first, then the level's own) and answered by element name.
//
// Rules of the room:
// - A layout file is a text chunk file of "widget <name> <key> <value> ... chunkend" blocks up to
//   a final "chunkend". The nine keys are alignx, aligny, pos_x, pos_y, width, height, scale
//   (floats), layer and flags (integers); keys and the word "widget" match in any letter case,
//   names too (packed names). Anything else, a file cut inside a block, a float that is not a
//   number or infinite and a width or height below 0 are fatal and name the file; a file of no
//   blocks, or one that ends without its final "chunkend", keeps what it holds with a warning.
// - At the end of every block the element's position is pulled into the screen-safe area: x below
//   256 gains 32, then x above 384 loses 32; y below 192 gains 40, then y above 288 loses 40. An
//   element named again, in the same file or a later one, is adjusted again.
// - A name no entry has answers the default: 1.0 for the scale, 0 for everything else. A missing
//   layout file reads nothing.
// - The level load makes the current layout (hud_layouts_create), loads the two files into it and
//   the unload deletes it; the queries of the game, the scripts and the HUD go to it and answer the
//   defaults while none exists. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"

namespace zv {

class chunk_file;

struct widget_layout_entry {
  packed_name name;
  float alignx = 0.0f;
  float aligny = 0.0f;
  float pos_x = 0.0f;
  float pos_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  int32_t layer = 0;
  int32_t flags = 0;
};

class widget_layout {
public:
  widget_layout() = default;
  ~widget_layout();
  widget_layout(const widget_layout&) = delete;
  widget_layout& operator=(const widget_layout&) = delete;

  // Reads "interface\" + base + ".fe" when the file exists.
  void load(const char* base);
  // The same over a file already open; name is the one the fatal reports give.
  void read(chunk_file& file, const char* name);

  float get_pos_x(const packed_name& name) const;
  float get_pos_y(const packed_name& name) const;
  float get_width(const packed_name& name) const;
  float get_height(const packed_name& name) const;
  float get_scale(const packed_name& name) const;
  int32_t get_layer(const packed_name& name) const;
  int32_t get_flags(const packed_name& name) const;
  // The entry of that name, or null.
  const widget_layout_entry* find(const packed_name& name) const;
  // The entries in the order their names first appeared.
  const node_vector<widget_layout_entry*>& entries() const { return entries_; }
  // The files read into the layout, in order.
  const node_vector<pooled_string>& files() const { return files_; }

private:
  node_vector<widget_layout_entry*> entries_;
  node_vector<pooled_string> files_;
  mutable const widget_layout_entry* cached_ = nullptr;
};

// The screen-safe rectangle, pixels of a 640 x 480 screen.
constexpr float screensafe_left = 60.0f;
constexpr float screensafe_top = 40.0f;
constexpr float screensafe_right = 580.0f;
constexpr float screensafe_bottom = 440.0f;
inline float get_screensafe_left() { return screensafe_left; }
inline float get_screensafe_top() { return screensafe_top; }
inline float get_screensafe_right() { return screensafe_right; }
inline float get_screensafe_bottom() { return screensafe_bottom; }

// The values the HUD and its hero status panel share, filled from the layout each time a HUD is
// built (pixels of a 640 x 480 screen); the defaults stand until the first HUD.
struct hud_layout_values {
  float hero_status_x = 0.0f;
  float hero_status_y = 0.0f;
  float hero_status_width = 64.0f;
  float hero_status_height = 64.0f;
  float compass_x = 550.0f;
  float compass_y = 460.0f;
};
hud_layout_values& hud_values();

// The current level's layout.
void hud_layouts_create();  // a new empty layout in place of the current one
void hud_layouts_load(const char* base);
void hud_layouts_destroy();
widget_layout* hud_layouts();  // null while none exists

// The queries of the game and the scripts over the current layout.
float get_widget_pos_x(const char* name);
float get_widget_pos_y(const char* name);
float get_widget_width(const char* name);
float get_widget_height(const char* name);
float get_widget_scale(const char* name);
int32_t get_widget_layer(const char* name);
int32_t get_widget_flags(const char* name);

}  // namespace zv
