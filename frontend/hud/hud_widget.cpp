/*
 * Builds the in-game HUD from the loaded layouts and connects it to the scripts and the style
 * score. The constructor copies layout positions into the shared hud_values(), makes the parts
 * from them and then becomes the current HUD, which the score hook and the free functions at the
 * end reach through one file-level pointer. After that show() decides which parts appear, from the
 * two enabled flags and the hooks. The layouts have to be loaded first, since their positions are
 * read during construction.
 */
#include "frontend/hud/hud_widget.h"

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/hud/widget_layout.h"
#include "frontend/style/style_bonus.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {

namespace {

// Does not own the HUD: the latest constructor sets it, and a destructor clears it if it still
// names the HUD being deleted.
hud_widget* g_current_hud = nullptr;

// Truncated as the widgets' 16-bit constructors take it (the low 16 bits of the integer).
int16_t to_i16(float v) { return static_cast<int16_t>(ftol_truncate(v)); }

bool ask(bool (*hook)()) { return hook != nullptr && hook(); }

}  // namespace

hud_widget::hud_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  set_flag(WIDGET_HIDDEN_DURING_PAUSE, false);
  // Layout files that leave out one of the HUD's own elements (a name misspelt, a block lost)
  // put it at 0, 0: told, naming the files.
  if (const widget_layout* layout = hud_layouts(); layout != nullptr && !layout->files().empty()) {
    pooled_string files;
    for (const pooled_string& f : layout->files()) files += (files.empty() ? "" : ", ") + f;
    for (const char* element : {"interface-hero_status", "interface-compass"}) {
      if (layout->find(element) == nullptr) warningf("%s: no HUD element '%s'; it sits at 0, 0", files.c_str(), element);
    }
  }
  // A reference to shared values, so these writes outlast the constructor. They come before the
  // parts are made because the positions below are taken from v.
  hud_layout_values& v = hud_values();
  v.hero_status_x = get_widget_pos_x("interface-hero_status");
  v.hero_status_y = get_widget_pos_y("interface-hero_status");
  v.hero_status_width = get_widget_width("interface-hero_status");
  v.hero_status_height = get_widget_height("interface-hero_status");
  v.compass_x = get_widget_pos_x("interface-compass");
  v.compass_y = get_widget_pos_y("interface-compass");

  hero_status = new hero_status_widget("interface-hero_status", this, to_i16(v.hero_status_x), to_i16(v.hero_status_y));
  // The 177 is taken off in float, before truncation: a compass at y 400.5 puts the altimeter at
  // 223.
  altimeter = new altimeter_widget("interface-altimeter", this, to_i16(v.compass_x), to_i16(v.compass_y - 177.0f));
  altimeter->hide();
  compass = new compass_widget("interface-compass", this, to_i16(v.compass_x), to_i16(v.compass_y));
  compass->hide();

  score_text = new text_widget("score", this, v.hero_status_x, 372.0f, 1.5f, "0", "frontendfont", 0.0f);
  score_text->align_x = 0, score_text->align_y = 1;
  score_text->hide();
  score_text->set_layer(8);

  if (text_block_widget* subtitle = subtitle_widget()) subtitle->hide();

  combo_text = new text_widget("combotext", this, 320.0f, 210.0f, 1.0f, "", "frontendfont", 0.0f);
  combo_text->align_x = 2, combo_text->align_y = 0;
  combo_text->set_keeps_visibility();
  combo_text->hide();
  combo_text->set_layer(8);

  combo_buttons = new text_widget("combobuttons", this, 0.0f, 0.1f, 0.66f, "", button_font_name, 0.0f);
  combo_buttons->align_x = 0, combo_buttons->align_y = 0;
  combo_buttons->hide();
  combo_buttons->set_keeps_visibility();
  combo_buttons->set_layer(8);

  // With a null parent no widget tree reaches this line, so render() draws it and the destructor
  // deletes it by hand.
  button_text = new text_with_buttons_widget("strbuttonstext", nullptr, 0, 0);
  button_text->hide();
  button_text->set_layer(8);

  compass_enabled = altimeter_enabled = false;
  g_current_hud = this;
  // The style bonus messages count the score up in this HUD's text.
  set_style_score_text_hook([](const char* text) {
    // Captures nothing and looks the HUD up when called, so the text goes to whichever HUD is
    // current then, not to the one that installed the hook.
    if (g_current_hud != nullptr) g_current_hud->score_text->set_text(text);
  });
}

hud_widget::~hud_widget() {
  delete button_text;
  button_text = nullptr;
  // A newer HUD may have been built before this one goes; its pointer and hook then have to stay.
  if (g_current_hud == this) {
    g_current_hud = nullptr;
    set_style_score_text_hook(nullptr);
  }
}

void hud_widget::show() {
  // The base show runs first so that the choices below have the last word on the parts.
  widget::show();
  if (compass_enabled) compass->show();
  else compass->hide();
  if (altimeter_enabled) {
    // The destination is unchanged; setting it again makes the altimeter choose its pointer afresh
    // before it shows.
    altimeter->set_dest(altimeter->destination());
    altimeter->show();
  } else {
    altimeter->hide();
  }
  const hud_hooks& h = get_hud_hooks();
  if (ask(h.show_style_score) && !ask(h.demo_playing)) score_text->show();
  else score_text->hide();
  if (text_block_widget* subtitle = subtitle_widget()) subtitle->show();
}

void hud_widget::frame_advance(float dt) {
  if (is_shown()) widget::frame_advance(dt);
}

void hud_widget::render() {
  if (button_text->is_shown()) button_text->render();
  widget::render();
}

void hud_widget::set_button_text(const char* text) { button_text->layout_text(text); }

hud_widget* current_hud() { return g_current_hud; }

enemy_health_widget* create_enemy_health_widget(entity* critter) {
  if (g_current_hud == nullptr) return nullptr;
  return new enemy_health_widget("Enemy Health Widget", g_current_hud, 0, 0, critter);
}

// Shares its widget name with the one-bar form below, so the name alone does not tell the two
// apart.
enemy_status_widget* create_enemy_status_widget(entity* critter) {
  if (g_current_hud == nullptr) return nullptr;
  return new enemy_status_widget("interface-enemy_status", g_current_hud, 0, 0, critter);
}

one_bar_enemy_status_widget* create_one_bar_enemy_status_widget(entity* critter) {
  if (g_current_hud == nullptr) return nullptr;
  return new one_bar_enemy_status_widget("interface-enemy_status", g_current_hud, 0, 0, critter);
}

float get_hero_status_widget_bottom() {
  return g_current_hud != nullptr ? g_current_hud->hero_status->get_background_bottom() : 0.0f;
}

}  // namespace zv
