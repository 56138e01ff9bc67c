#pragma once
// glider_status_widget: the glider rider's HUD panel, three bars under the hero's status: the
// glider heat (green through yellow to red, a pulsing red while overheated), the blade salvos
// ready and the bombs ready.
//
// Rules of the room:
// - Made once per hero locomotion by zelvan_locomotion::create_glider_status_widget; the HUD's
//   hero status panel owns it when there is one (else the locomotion does). It keeps no game state:
//   each render reads the hero's glider heat and reload records.
// - It finds the hero through a checked entity handle, so a hero that went first draws nothing.
// - Its icon is a bitmap made through the front end's services, its bars go through draw_hud_bar.
// - The overheat pulse is one value shared by every panel. Main thread only.

#include "entity/base/entity_handle.h"
#include "frontend/frontend_services.h"

namespace zv {

class zelvan_locomotion;

class glider_status_widget : public ui_widget {
public:
  explicit glider_status_widget(zelvan_locomotion& loco);
  ~glider_status_widget() override;

  void show() override { shown_ = true; }
  void hide() override { shown_ = false; }
  bool is_shown() const override { return shown_; }
  void frame_advance(float dt) override;
  void render() override;
  void set_position(float x, float y) override {
    x_ = x;
    y_ = y;
  }
  float get_x() const override { return x_; }
  float get_y() const override { return y_; }
  ui_widget* icon() const { return icon_; }

  // The heat bar's colour (red, green, blue, alpha) for the fraction h of the heat, not overheated.
  static void heat_colour(float h, float rgba[4]);

  static constexpr ui_bar_shape heat_shape{63.0f, 122.0f, 117.0f, 3.0f, 8.0f};
  static constexpr ui_bar_shape overheat_shape{63.0f, 122.0f, 117.0f, 3.0f, 8.0f};
  static constexpr ui_bar_shape blades_shape{63.0f, 114.0f, 108.0f, 11.0f, 16.0f};
  static constexpr ui_bar_shape napalm_shape{63.0f, 106.0f, 101.0f, 19.0f, 24.0f};
  // The overheat pulse: its red and its direction.
  static inline float pulse = 0.6f;
  static inline float pulse_direction = -1.0f;

private:
  entity_handle hero_;
  ui_widget* icon_ = nullptr;  // owned
  bool shown_ = false;
  float x_ = 0.0f, y_ = 0.0f;
};

}  // namespace zv
