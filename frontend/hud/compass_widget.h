#pragma once
// The HUD's two gauges toward a destination a level script sets: compass_widget (a 3-D dial, the
// entity "interface\entities\compass_shell", tilted with the hero's view of the ground, its arrow
// turned toward the destination and a blue arrow lit when the hero is close) and altimeter_widget
// (a vertical scale with a pointer for the destination's height and one for the hero's).
//
// Rules of the room:
// - Both do nothing at all in frame_advance while hidden. Without a hero they keep their last
//   placement.
// - The compass's dial comes from the hud_hooks' shell maker; without one the compass still
//   computes its angles and draws nothing.
// - The altimeter's range is the hero locomotion's MIN_HEIGHT to MAX_HEIGHT, 0 to 100 without a
//   locomotion; an empty range (hi - lo not above 0) puts the pointer at the top (m 0).
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/widget.h"

namespace zv {

inline constexpr const char* compass_shell_entity = "interface\\entities\\compass_shell";
inline constexpr float compass_min_pitch = -0.610865f;  // 35 degrees down

class compass_widget : public widget {
public:
  compass_widget(const char* name, widget* parent, int16_t x, int16_t y);

  void frame_advance(float dt) override;
  // The shell only.
  void render() override;

  void set_dest(const vector3d& v);
  const vector3d& get_target() const { return target_; }
  const node_vector<const void*>& get_regions() const { return regions_; }
  compass_shell* get_shell() const { return shell_; }
  const po& get_arrow_rest() const { return arrow_rest_; }
  // The yaw, pitch and horizontal direction of the last frame step.
  float get_yaw() const { return yaw_; }
  float get_pitch() const { return pitch_; }
  const vector3d& get_direction() const { return direction_; }
  bool blue_arrow_visible() const { return blue_visible_; }

  float max_dist = 15.0f;
  float min_dist = 5.0f;

private:
  compass_shell* shell_ = nullptr;
  vector3d target_{0.0f, 0.0f, 0.0f};
  node_vector<const void*> regions_;
  po arrow_rest_;
  float yaw_ = 0.0f, pitch_ = 0.0f;
  vector3d direction_{0.0f, 0.0f, 1.0f};
  bool blue_visible_ = false;
};

class altimeter_widget : public widget {
public:
  altimeter_widget(const char* name, widget* parent, int16_t x, int16_t y);

  // The base show, then among the destination pointers only the one the last set_dest chose.
  void show() override;
  void frame_advance(float dt) override;
  // The scale, the destination pointers, then the height pointers.
  void render() override;

  void set_dest(const vector3d& v);
  const vector3d& destination() const { return destination_; }

  // Pointer i of 1..3 of the destination or height triple.
  bitmap_widget* dest_pointer(int i) const { return dest_[i - 1]; }
  bitmap_widget* height_pointer(int i) const { return height_[i - 1]; }
  bitmap_widget* scale_top() const { return scale_top_; }
  bitmap_widget* scale_bottom() const { return scale_bottom_; }
  bool dest_flipped(int i) const { return dest_flipped_[i - 1]; }
  bool height_flipped(int i) const { return height_flipped_[i - 1]; }
  // The step m of the last placement of each triple.
  float dest_step() const { return dest_step_; }
  float height_step() const { return height_step_; }

private:
  // Places the triple for height y; answers m.
  float place(bitmap_widget* const pointers[3], bool flipped[3], float y);

  bitmap_widget* dest_[3] = {};
  bitmap_widget* height_[3] = {};
  bitmap_widget* scale_top_ = nullptr;
  bitmap_widget* scale_bottom_ = nullptr;
  vector3d destination_{0.0f, 0.0f, 0.0f};
  bool dest_flipped_[3] = {};
  bool height_flipped_[3] = {};
  float dest_step_ = 0.0f, height_step_ = 0.0f;
  int dest_choice_ = 0;  // the destination pointer the last set_dest showed
};

}  // namespace zv
