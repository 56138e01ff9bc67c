#pragma once
// frontend_services: what the game and the world ask of the front end, HUD and game settings,
// which sit above them (frontend/layer fills it): the player's settings block, the HUD layouts,
// the two interface layers, the message list, subtitles, the loading screen's widgets and the
// on-screen bonus messages.
//
// Rules of the room:
// - Widgets are owned by whoever made them through make_*; deleting one deletes its children.
//   Positions are screen fractions (0 to 1 across and down); layers order the 2-D drawing.
// - Every widget has its 4-byte script value from its construction on (ui_widget::script_handle);
//   its destruction forgets it, so a handle a script still holds afterwards designates nothing.
// - The settings block holds eight saved slots, a stamp and the current settings; the game makes
//   it once and reads the current settings' bonus bytes and hero entity name (at most 31
//   characters are kept).
// - The front end installs its entries with set_frontend_services; tests install the double of
//   frontend/testing/frontend_double.h. A null entry does nothing, a null maker makes nothing, a
//   null query answers 0 or the empty text.
// - Main thread only.

#include <cstdint>

#include "core/base/handle_table.h"

namespace zv {

// A widget of the menus and the in-game interface, as the game drives it.
class ui_widget {
public:
  ui_widget() : script_handle_(handles().add(this)) {}
  ui_widget(const ui_widget&) = delete;
  ui_widget& operator=(const ui_widget&) = delete;
  virtual ~ui_widget() { handles().remove(script_handle_); }

  uint32_t script_handle() const { return script_handle_; }
  // The live widget a script value designates, or null (0, the marker, stale handles).
  static ui_widget* from_script_handle(uint32_t handle) { return handles().find(handle); }

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_shown() const = 0;
  virtual void frame_advance(float dt) = 0;
  virtual void render() = 0;
  virtual void set_position(float x, float y) = 0;
  virtual float get_x() const = 0;
  virtual float get_y() const = 0;
  // The widget's scale on both axes, its colour (red, green, blue, alpha) and its drawing layer, in
  // one call; a kind without them ignores it.
  virtual void set_look(float scale, const float rgba[4], int layer) {
    (void)scale, (void)rgba, (void)layer;
  }
  // The interface layer's overlay child, drawn alone while the interface is switched off by the
  // start-up options; null when the widget has none.
  virtual ui_widget* overlay_child() { return nullptr; }

private:
  // Lives as long as the process: widgets owned by static objects may go late.
  static handle_table<ui_widget>& handles() {
    static auto* table = new handle_table<ui_widget>("live widgets");
    return *table;
  }
  uint32_t script_handle_;
};

struct ui_bitmap_desc {
  const char* name = "";
  const char* texture = "";
  int layer = 0;
  float x = 0.0f, y = 0.0f;
  float scale_x = 1.0f, scale_y = 1.0f;
  // The point of the picture that sits at (x, y), as fractions of its size (0.5, 0.5: the centre).
  float origin_x = 0.0f, origin_y = 0.0f;
};

// A widget that shows an entity made from its file (a path in engine form, no extension).
struct ui_entity_desc {
  const char* name = "";
  const char* entity_file = "";
  int layer = 0;
  float x = 0.0f, y = 0.0f;
};

struct ui_text_desc {
  const char* name = "";
  const char* text = "";  // a "$" text is localised by the widget
  const char* font = "";
  float x = 0.0f, y = 0.0f;  // the centre of the text's area
  float width = 0.0f, height = 0.0f;
  int layer = 0;
  uint32_t color = 0xFFFFFFFF;  // ARGB
  float scale = 1.0f;
  // Justification across (0 left, 1 right, 2 centre) and down (0 centre, 1 top, 2 bottom), and
  // the glyph scale on each axis.
  int justify_x = 0;
  int justify_y = 0;
  float text_scale_x = 1.0f;
  float text_scale_y = 1.0f;
};

// One widget entry of the HUD layouts (".fe" files), as scripts ask for it.
struct ui_layout_values {
  float pos_x = 0.0f, pos_y = 0.0f, width = 0.0f, height = 0.0f, scale = 1.0f;
  int layer = 0;
  uint32_t flags = 0;
};

enum class ui_layer_kind { hud, script_widgets };

// One bar of a HUD panel in 640 x 480 reference pixels: a quadrilateral with a vertical left side at
// left and a slanted right end (right_top on the top edge, right_bottom on the bottom one).
struct ui_bar_shape {
  float left = 0.0f, right_top = 0.0f, right_bottom = 0.0f, top = 0.0f, bottom = 0.0f;
};

// A bar drawn at (x, y) (reference pixels): its x offsets times scale, filled to fill (0 draws no
// width, 1 the whole shape), at depth, in one colour (red, green, blue, alpha) for all corners.
struct ui_bar_draw {
  const ui_bar_shape* shape = nullptr;
  float x = 0.0f, y = 0.0f, scale = 1.0f, fill = 0.0f, depth = 0.0f;
  float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct frontend_services {
  // The settings block.
  void (*create_settings)() = nullptr;
  void (*destroy_settings)() = nullptr;
  uint8_t (*get_bonus)(int index) = nullptr;
  void (*set_bonus)(int index, bool on) = nullptr;
  void (*select_costume)(int index, bool on) = nullptr;
  void (*set_hero_name)(const char* name) = nullptr;
  const char* (*get_hero_name)() = nullptr;
  // The highest level unlocked on the current difficulty (game info DIFFICULTY), and its store.
  int (*get_max_level_unlocked)() = nullptr;
  void (*set_max_level_unlocked)(int level) = nullptr;
  // The widescreen switch of the display options.
  bool (*get_widescreen)() = nullptr;
  void (*set_widescreen)(bool on) = nullptr;
  // The player's VIBRATION option (the game info value is not 0); false without the settings.
  bool (*vibration_option)() = nullptr;
  // The HUD layout list: made by the level load, which then loads layouts into it by name.
  void (*create_hud_layouts)() = nullptr;
  void (*load_hud_layout)(const char* name, int mode) = nullptr;
  void (*destroy_hud_layouts)() = nullptr;
  // The named widget's entry of the HUD layout list; false when there is no list or no such entry.
  bool (*find_hud_layout)(const char* name, ui_layout_values& out) = nullptr;
  // Subtitles: set up at level load, cleared at unload, timed once a frame; the active one drawn.
  void (*setup_subtitles)() = nullptr;
  void (*clear_subtitles)() = nullptr;
  void (*advance_subtitles)() = nullptr;
  void (*render_subtitle)() = nullptr;
  // The on-screen message list of the level.
  void (*create_message_list)() = nullptr;
  void (*destroy_message_list)() = nullptr;
  void (*update_messages)() = nullptr;
  void (*draw_messages)() = nullptr;
  void (*post_message)(const char* text, float seconds, uint32_t color) = nullptr;
  // Widgets.
  ui_widget* (*make_layer)(ui_layer_kind kind, const char* name) = nullptr;
  ui_widget* (*make_bitmap)(const ui_bitmap_desc& desc) = nullptr;
  ui_widget* (*make_entity_widget)(const ui_entity_desc& desc) = nullptr;
  ui_widget* (*make_text)(const ui_text_desc& desc) = nullptr;
  // The HUD's bar drawing.
  void (*draw_hud_bar)(const ui_bar_draw& bar) = nullptr;
  // The in-game HUD's hero status panel takes the widget as its child: it draws it after itself and
  // deletes it with its tree. False without such a panel, and the caller keeps the widget.
  bool (*adopt_hero_status_child)(ui_widget* child) = nullptr;
  // The in-game HUD draws the widget among its own parts, by the widget's layer and while it is
  // shown, for as long as both live; the caller keeps the widget and may delete it at any time.
  // False without a HUD (nothing draws the widget then).
  bool (*draw_with_hud)(ui_widget* w) = nullptr;
  // A widget's drawing depth (0 without an entry).
  float (*widget_depth)(const ui_widget& w) = nullptr;
  // The 2-D interface projection, before interface frames are drawn.
  void (*interface_render_begin)() = nullptr;
  // The signal names of the focus manager.
  void (*register_signal_names)(const char* class_name) = nullptr;
  // The style bonus messages and their score tally, once per world frame.
  void (*advance_bonus_messages)(float dt) = nullptr;
  // Awards style bonus number bonus with its value (the points shown and tallied).
  void (*award_style_bonus)(int bonus, int value) = nullptr;
  // Drops the bonus messages on screen and their tally (a new scene is loading).
  void (*reset_bonus_messages)() = nullptr;
  // The hero status panel's head and stealth pictures: "interface\tga\" followed by the name.
  void (*set_head_icon)(const char* name) = nullptr;
  void (*set_stealth_icon)(const char* name) = nullptr;
};

inline frontend_services& frontend_services_table() {
  static frontend_services table;
  return table;
}
inline const frontend_services& get_frontend_services() { return frontend_services_table(); }
inline void set_frontend_services(const frontend_services& table) { frontend_services_table() = table; }

}  // namespace zv
