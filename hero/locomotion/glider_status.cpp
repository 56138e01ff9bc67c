/*
 * Draws three stacked bars beside a small icon, reading the rider's heat and reload lists afresh
 * at render time through an entity handle. The icon is both picture and anchor: its position and
 * depth place the bars, so without it nothing is drawn. The locomotion creates the panel at most
 * once at a time, offers it to the HUD's status panel and records whether it still has to own it.
 */
#include "hero/locomotion/glider_status.h"

#include <algorithm>

#include "hero/locomotion/zelvan_locomotion.h"
#include "world/level_world.h"

namespace zv {

namespace {

// The icon's place in 640 x 480 reference pixels.
constexpr float icon_x = 2.0f, icon_y = 55.0f;

// Three ready and one reloading give 0.75; with both lists empty the bar is empty instead of
// dividing by zero.
float fraction(size_t ready, size_t reloading) {
  const size_t all = ready + reloading;
  return all == 0 ? 0.0f : static_cast<float>(ready) / static_cast<float>(all);
}

}  // namespace

glider_status_widget::glider_status_widget(zelvan_locomotion& loco) : hero_(loco.get_entity()) {
  if (auto make = get_frontend_services().make_bitmap) {
    ui_bitmap_desc d;
    d.name = "glider_bomb_icon";
    d.texture = "interface\\tga\\E_Healthbar_glider";
    d.layer = 0;
    d.x = icon_x / 640.0f;
    d.y = icon_y / 480.0f;
    icon_ = make(d);
    if (icon_ != nullptr) icon_->show();
  }
}

glider_status_widget::~glider_status_widget() { delete icon_; }

void glider_status_widget::frame_advance(float dt) {
  if (icon_ != nullptr) icon_->frame_advance(dt);
}

// Red climbs first, then green falls: h = 0.375 gives red 0.3 with green 0.6, h from 0.5 up to
// 0.75 is plain yellow, and h = 0.875 gives red 0.6 with green 0.3.
void glider_status_widget::heat_colour(float h, float rgba[4]) {
  float r = 0.6f, g = 0.6f;
  if (h < 0.25f) {
    r = 0.0f;
  } else if (h < 0.5f) {
    r = (h - 0.25f) * 4.0f * 0.6f;
  } else if (h >= 0.75f) {
    g = (1.0f - (h - 0.75f) * 4.0f) * 0.6f;
  }
  rgba[0] = r;
  rgba[1] = g;
  rgba[2] = 0.0f;
  rgba[3] = 1.0f;
}

void glider_status_widget::render() {
  if (icon_ != nullptr) icon_->render();
  const zelvan_locomotion* loco = zelvan_locomotion::of(hero_.get());
  const frontend_services& fe = get_frontend_services();
  if (loco == nullptr || icon_ == nullptr || fe.draw_hud_bar == nullptr) return;
  ui_bar_draw bar;
  bar.x = icon_->get_x() * 640.0f;
  bar.y = icon_->get_y() * 480.0f;
  bar.scale = 1.0f;
  bar.depth = 0.95f * (fe.widget_depth != nullptr ? fe.widget_depth(*icon_) : 0.0f);

  bar.fill = std::clamp(loco->glider_heat / loco->max_glider_heat, 0.0f, 1.0f);
  if (loco->glider_overheated) {
    const float step = level_world::instance != nullptr ? level_world::instance->get_frame_step() : 0.0f;
    pulse += step * pulse_direction * 0.7f;
    // Clamping before the sign flips puts the value back on the limit, so a long frame cannot
    // leave it outside and flip it again next time.
    if (pulse < 0.3f) {
      pulse = 0.3f;
      pulse_direction = -pulse_direction;
    } else if (pulse > 0.6f) {
      pulse = 0.6f;
      pulse_direction = -pulse_direction;
    }
    bar.shape = &overheat_shape;
    bar.rgba[0] = pulse;
    bar.rgba[1] = bar.rgba[2] = 0.0f;
    bar.rgba[3] = 1.0f;
  } else {
    bar.shape = &heat_shape;
    heat_colour(bar.fill, bar.rgba);
  }
  fe.draw_hud_bar(bar);

  // The same bar is reused, so position, scale and depth carry over; shape, fill and colour must
  // be set before each draw.
  bar.shape = &blades_shape;
  bar.fill = fraction(loco->blade_ready.size(), loco->blade_reloading.size());
  const float blades[4] = {0.51f, 0.4f, 0.55f, 1.0f};
  std::copy(blades, blades + 4, bar.rgba);
  fe.draw_hud_bar(bar);

  bar.shape = &napalm_shape;
  bar.fill = fraction(loco->napalm_ready.size(), loco->napalm_reloading.size());
  const float napalm[4] = {0.84f, 0.42f, 0.0f, 1.0f};
  std::copy(napalm, napalm + 4, bar.rgba);
  fe.draw_hud_bar(bar);
}

// ---- The locomotion's panel ---------------------------------------------------------------------

void zelvan_locomotion::create_glider_status_widget() {
  if (glider_status() != nullptr) return;
  auto* panel = new glider_status_widget(*this);
  glider_status_handle = panel->script_handle();
  auto adopt = get_frontend_services().adopt_hero_status_child;
  // Ownership stays here (1) when there is no adopter or it refuses the panel; an accepted panel
  // gives 0.
  glider_status_owned = adopt == nullptr || !adopt(panel) ? 1 : 0;
  panel->show();
}

}  // namespace zv
