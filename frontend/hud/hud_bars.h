#pragma once
// The HUD's bars: draw_bar_quad (an untextured quad from a widget's position, filled in proportion
// to a value, its right end slanted), the two bar shapes and three colours, the hero's status
// panel (health pulsing from red to yellow when low, web energy, the head and stealth icons) and
// the enemy bars that scripts hang under the HUD over a critter.
//
// Rules of the room:
// - Geometry offsets are pixels of a 640 x 480 screen from the drawing widget's position; the x
//   offsets are multiplied by the direction (+1 grows to the right, -1 to the left). A fill is not
//   clamped: armour over its maximum draws past the frame.
// - A fill whose divisor is 0 or less (no maximum hit points, no armour maximum, an empty web
//   range) is 0, and so is a hero or critter that is not there.
// - The enemy bar holds its critter by handle and reads its hit points each frame: once the
//   critter has gone the bar draws empty.
// - The head and stealth icons draw nothing until their pictures are set.
// - Icon paths are "interface\tga\" + the name, at most 255 characters; a longer one is refused
//   with a warning and the icon keeps what it had.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity_handle.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/widget.h"

namespace zv {

struct bar_geometry {
  float left, right_top, right_bottom, top, bottom;
};
inline constexpr bar_geometry upper_bar_geometry{71.0f, 147.0f, 137.0f, 31.0f, 41.0f};
inline constexpr bar_geometry lower_bar_geometry{67.0f, 134.0f, 130.0f, 45.0f, 49.0f};
inline constexpr float bar_red[4] = {0.6f, 0.0f, 0.0f, 1.0f};
inline constexpr float bar_yellow[4] = {0.6f, 0.6f, 0.0f, 1.0f};
inline constexpr float bar_blue[4] = {0.0625f, 0.234f, 0.5f, 1.0f};

// x, y: screen fractions; z: the quad's depth; color: r, g, b, a.
void draw_bar_quad(const bar_geometry& g, float x, float y, float direction, float fill, float z, const float color[4]);

// a / b, or 0 when b is 0 or less.
inline float bar_fraction(float a, float b) { return b > 0.0f ? a / b : 0.0f; }

class hero_status_widget : public widget {
public:
  hero_status_widget(const char* name, widget* parent, int16_t x, int16_t y);

  void frame_advance(float dt) override;
  void render() override;

  void set_head_icon(const char* name);
  // As the head icon, then hidden until something shows it.
  void set_stealth_icon(const char* name);
  bitmap_widget* get_stealth_icon() const { return stealth_icon_; }
  bitmap_widget* get_head_icon() const { return head_icon_; }
  bitmap_widget* get_background() const { return background_; }
  // The bottom edge of the background.
  float get_background_bottom() const { return background_->get_bottom(); }

  float pulse = 0.0f;
  float pulse_rise_rate = 2.0f;
  float pulse_fall_rate = 1.0f;
  bool pulse_rising = true;

private:
  bool set_icon(bitmap_widget* icon, const char* name);

  bitmap_widget* background_ = nullptr;
  bitmap_widget* head_icon_ = nullptr;
  bitmap_widget* stealth_icon_ = nullptr;
};

class enemy_bar_widget : public widget {
public:
  enemy_bar_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter);

  float get_width() const override { return border_ != nullptr ? border_->get_width() : 1.0f; }
  float get_height() const override { return border_ != nullptr ? border_->get_height() : 1.0f; }
  // The face takes n + 2 and the border n; the widget keeps its own layer.
  void set_layer(int n) override;
  void frame_advance(float dt) override;

  void set_critter(entity* critter) { critter_ = critter; }
  entity* get_critter() const { return critter_.get(); }
  void set_max_armor(float v) { max_armor_ = v; }
  void set_current_armor(float v) { current_armor_ = v; }
  float get_max_armor() const { return max_armor_; }
  float get_current_armor() const { return current_armor_; }
  // A new face each time; an earlier one stays a child and is still drawn.
  void set_head_icon(const char* texture);
  // Nothing before the first face.
  void scale_head_icon(float s);
  void flip_horiz();
  int32_t get_direction() const { return direction_; }
  bitmap_widget* get_face() const { return face_; }
  bitmap_widget* get_border() const { return border_; }
  // The critter's hit points over their maximum (0 when it has gone), and the armour's.
  float health_fill() const;
  float armor_fill() const { return bar_fraction(current_armor_, max_armor_); }

protected:
  void make_frame(int32_t direction, const char* texture);
  // Shown and not in the game's pause step.
  bool draws_bars() const;
  void set_origins();

  float max_armor_ = 100.0f;
  float current_armor_ = 100.0f;
  bitmap_widget* face_ = nullptr;
  bitmap_widget* border_ = nullptr;
  entity_handle critter_;
  int32_t direction_ = -1;
};

class enemy_health_widget : public enemy_bar_widget {
public:
  enemy_health_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter);
  void render() override;
};

class enemy_status_widget : public enemy_bar_widget {
public:
  enemy_status_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter);
  void render() override;
};

class one_bar_enemy_status_widget : public enemy_bar_widget {
public:
  one_bar_enemy_status_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter);
  void render() override;
};

}  // namespace zv
