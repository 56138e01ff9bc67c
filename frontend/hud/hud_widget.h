#pragma once
// hud_widget: the in-game interface "interface": the hero's status panel, the compass and the
// altimeter, the style score, the combo texts and the button-prompt line. The level load builds it
// after the layouts (its constructor places its parts from them) and shows it; the unload deletes
// it. The enemy bars that scripts make hang under it.
//
// Rules of the room:
// - The HUD itself counts as shown during the pause step; its parts keep the pause hiding.
// - The compass and altimeter show only while switched on (compass_enabled, altimeter_enabled,
//   which the hero's script functions set): a show of the whole HUD keeps them as the scripts left
//   them. The score shows only with SHOW_STYLE_SCORE on and no demo playing.
// - The button-prompt line is owned but not a child: the HUD draws it first and does not advance
//   it.
// - At most one HUD is current (the latest built); scripts reach it through current_hud(), and
//   the style bonus messages write its score text.
// - Main thread only.

#include <cstdint>

#include "frontend/hud/compass_widget.h"
#include "frontend/hud/hud_bars.h"
#include "frontend/hud/text_with_buttons_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/widget.h"

namespace zv {

class hud_widget : public widget {
public:
  hud_widget(const char* name, widget* parent, int16_t x, int16_t y);
  ~hud_widget() override;

  void show() override;
  void frame_advance(float dt) override;
  void render() override;

  // The button-prompt line lays the text out and centres it.
  void set_button_text(const char* text);

  hero_status_widget* hero_status = nullptr;
  text_widget* score_text = nullptr;
  text_widget* combo_text = nullptr;
  text_widget* combo_buttons = nullptr;
  text_with_buttons_widget* button_text = nullptr;
  bool compass_enabled = false;
  bool altimeter_enabled = false;
  compass_widget* compass = nullptr;
  altimeter_widget* altimeter = nullptr;
};

// The HUD built last and not yet deleted, or null.
hud_widget* current_hud();

// The script library's makers of the enemy bars, children of the current HUD at (0, 0) over the
// critter; null without a HUD.
enemy_health_widget* create_enemy_health_widget(entity* critter);
enemy_status_widget* create_enemy_status_widget(entity* critter);
one_bar_enemy_status_widget* create_one_bar_enemy_status_widget(entity* critter);
// The bottom edge of the hero status panel's background; 0 without a HUD.
float get_hero_status_widget_bottom();

}  // namespace zv
