/*
 * Turns the hero's pose and a destination into gauge positions. In both gauges set_dest stores the
 * destination, frame_advance asks the hooks for the hero and works out angles or a scale step, and
 * render draws the pieces directly, without the base render. The compass derives yaw and pitch
 * from the hero's facings and hands poses to its shell, which may be null. The altimeter runs both
 * of its pointer triples through place, which relies on the caller having shown the first pointer
 * and hidden the other two.
 */
#include "frontend/hud/compass_widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zv {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
const vector3d unit_x{1.0f, 0.0f, 0.0f};
const vector3d unit_y{0.0f, 1.0f, 0.0f};

constexpr float shell_x = -0.015f, shell_y = -0.03f, shell_scale = 0.1f;

matrix4x4 rotation(const vector3d& axis, float angle) {
  matrix4x4 r;
  r.make_rotate_axis(axis, angle);
  return r;
}

// The altimeter's scale: the pointer's inset at each end, one step, the pointer's x offset.
constexpr float alt_inset = 0.0145833f;
constexpr float alt_step = 0.0125f;
constexpr float alt_x = 0.0796875f;
constexpr float alt_last_step = 23.0f;

bitmap_widget* alt_bitmap(const char* name, widget* parent, int layer, const char* texture) {
  auto* b = new bitmap_widget(name, parent, 0.0f, 0.0f);
  b->set_texture(texture);
  b->set_layer(layer);
  return b;
}

void flip_both(bitmap_widget* b) {
  b->flip_horiz();
  b->flip_vert();
}

}  // namespace

// --- compass_widget ----------------------------------------------------------------------------------

compass_widget::compass_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  // The shell is asked for only here, so the hook has to be installed before the compass is built;
  // otherwise shell_ stays null and later code skips every drawing call.
  auto* make = get_hud_hooks().make_compass_shell;
  shell_ = make != nullptr ? make("interface-compass_shell", this, compass_shell_entity) : nullptr;
  if (shell_ == nullptr) return;
  widget* w = shell_->shell_widget();
  w->set_layer(5);
  w->set_scale(shell_scale, shell_scale);
  w->move_to(shell_x, shell_y);
  // Every member sits at the entity's origin.
  for (int m = 0; m < compass_shell::member_count; ++m) {
    po p;
    if (!shell_->get_member_rel_po(m, p)) continue;
    p.set_position(vector3d(0.0f, 0.0f, 0.0f));
    shell_->set_member_rel_po(m, p);
  }
  shell_->set_member_sort_value(compass_shell::outer_ring, 0.99f);
  shell_->set_member_sort_value(compass_shell::arrow, 0.98f);
  shell_->set_member_sort_value(compass_shell::arrow_blue, 0.97f);
  // Read after the loop above, so that the rest pose already sits at the origin. frame_advance
  // turns the arrow from this pose each time, so rotations do not add up.
  shell_->get_member_rel_po(compass_shell::arrow, arrow_rest_);
}

void compass_widget::set_dest(const vector3d& v) {
  target_ = v;
  // Regions are gathered with max_dist as it is now; a later change to it takes effect at the next
  // set_dest.
  regions_.clear();
  if (auto* gather = get_hud_hooks().regions_near) gather(v, max_dist, regions_);
}

void compass_widget::frame_advance(float dt) {
  if (!is_shown()) return;
  if (shell_ != nullptr) {
    shell_->shell_widget()->move_to(shell_x, shell_y);
    shell_->shell_widget()->set_scale(shell_scale, shell_scale);
  }
  po hero;
  auto* hero_po = get_hud_hooks().hero_po;
  if (hero_po == nullptr || !hero_po(hero)) {
    widget::frame_advance(dt);
    return;
  }
  const vector3d d = target_ - hero.get_position();
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // Straight above or below the destination there is no length to divide by, so +z stands in.
  direction_ = h > 0.0001f ? vector3d(d.x / h, 0.0f, d.z / h) : vector3d(0.0f, 0.0f, 1.0f);
  const vector3d X = hero.get_x_facing(), Z = hero.get_z_facing();
  const vector3d& u = direction_;

  // acos gives only 0 to pi, so the sign comes from the y of a cross product. With X (1, 0, 0) and
  // u (0, 0, 1), c is 0 and cross_y is -1, so yaw is pi/2; with u (0, 0, -1), cross_y is 1 and yaw
  // is -pi/2. Rounding can push c past 1 or -1, where acos would give NaN, hence the other branch.
  const float c = X.x * u.x + X.y * u.y + X.z * u.z;
  if (c > -1.0f && c < 1.0f) {
    yaw_ = std::acos(c);
    const float cross_y = X.z * u.x - X.x * u.z;
    if (cross_y > 0.0f) yaw_ = -yaw_;
  } else {
    yaw_ = c > 0.0f ? 0.0f : pi;
  }

  // Pitch is the angle between Z and its own flattened copy. Looking straight down, w stays near
  // zero, c2 is about 0 and the result is still -pi/2.
  vector3d w(Z.x, 0.0f, Z.z);
  const float len2 = w.x * w.x + w.z * w.z;
  if (len2 > 1e-10f) {
    const float len = std::sqrt(len2);
    w = vector3d(w.x / len, 0.0f, w.z / len);
  }
  const float c2 = w.x * Z.x + w.y * Z.y + w.z * Z.z;
  if (c2 > -1.0f && c2 < 1.0f) {
    pitch_ = std::acos(c2);
    if (Z.y < 0.0f) pitch_ = -pitch_;
    // This is an upper bound: a level or raised view gives -0.610865, while a view 60 degrees down
    // gives about -1.047 and is kept.
    pitch_ = std::min(pitch_, compass_min_pitch);
  } else {
    pitch_ = compass_min_pitch;
  }

  if (shell_ != nullptr) {
    shell_->set_base_orientation(rotation(unit_y, -pi / 2.0f) * rotation(unit_x, pitch_ + pi / 2.0f));
    // A yaw of pi/2 leaves the arrow in its rest pose.
    const matrix4x4 arrow = matrix4x4(arrow_rest_) * rotation(unit_x, yaw_ - pi / 2.0f);
    po arrow_po;
    std::memcpy(arrow_po.m, arrow.m, sizeof arrow_po.m);
    shell_->set_member_rel_po(compass_shell::arrow, arrow_po);
    shell_->set_member_rel_po(compass_shell::arrow_blue, arrow_po);
  }

  bool near = h <= min_dist;
  // Without gathered regions the distance alone decides; otherwise the hero's region must also be
  // among them.
  if (near && !regions_.empty()) {
    auto* region = get_hud_hooks().hero_region;
    const void* r = region != nullptr ? region() : nullptr;
    near = std::find(regions_.begin(), regions_.end(), r) != regions_.end();
  }
  blue_visible_ = near;
  if (shell_ != nullptr) shell_->set_member_visible(compass_shell::arrow_blue, near);
  widget::frame_advance(dt);
}

void compass_widget::render() {
  if (shell_ != nullptr) shell_->shell_widget()->render();
}

// --- altimeter_widget --------------------------------------------------------------------------------

altimeter_widget::altimeter_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  dest_[0] = alt_bitmap("alt_dest_pointer", this, 1, "interface\\tga\\alt_dest_001");
  dest_[1] = alt_bitmap("alt_dest_pointer 2", this, 1, "interface\\tga\\alt_dest_002");
  dest_[2] = alt_bitmap("alt dest pointer 3 ", this, 1, "interface\\tga\\alt_dest_003");
  height_[0] = alt_bitmap("alt_cur_pointer", this, 2, "interface\\tga\\alt_sp_001");
  height_[1] = alt_bitmap("alt_cur_pointer", this, 2, "interface\\tga\\alt_sp_002");
  height_[2] = alt_bitmap("alt_cur_pointer", this, 2, "interface\\tga\\alt_sp_003");
  scale_top_ = alt_bitmap("altimiter", this, 0, "interface\\tga\\altimiter");
  scale_bottom_ = alt_bitmap("altimiter_b", this, 0, "interface\\tga\\altimiter_b");
  scale_bottom_->move_to(0.0f, scale_top_->get_height());
}

float altimeter_widget::place(bitmap_widget* const p[3], bool flipped[3], float y) {
  float lo = 0.0f, hi = 100.0f;
  if (auto* range = get_hud_hooks().height_range) {
    if (!range(lo, hi)) lo = 0.0f, hi = 100.0f;
  }
  const float H = scale_top_->get_height() + scale_bottom_->get_height();
  // With a total height of 0.32 and a range of 0 to 100, y 50 gives 0.2908 * 0.5 / 0.0125 = 11.63,
  // cut to step 11; y 100 gives 0 and y 0 gives 23.
  float m = hi - lo > 0.0f ? std::trunc((H - 2.0f * alt_inset) * (hi - y) / (hi - lo) / alt_step) : 0.0f;
  if (std::isnan(m)) m = 0.0f;
  float dx = 0.0f, dy = 0.0f;
  auto only = [&](int shown) {
    for (int i = 0; i < 3; ++i) {
      if (i == shown) p[i]->show();
      else p[i]->hide();
    }
  };
  // flip_both toggles, so flipped[] keeps the state between calls and stops a repeated call from
  // undoing the flip.
  auto unflip = [&](int i) {
    if (!flipped[i]) return;
    flip_both(p[i]);
    flipped[i] = false;
  };
  auto flip = [&](int i) {
    if (flipped[i]) return;
    flip_both(p[i]);
    flipped[i] = true;
  };
  // Steps 0 and 23 use pointer 2, steps 1 and 22 pointer 1, with the bottom pair flipped and
  // shifted. Steps 2 to 21 match no branch and leave the caller's pointer 0 showing.
  if (m <= 0.0f) {
    m = 0.0f;
    only(2);
    unflip(2);
  } else if (m <= 1.0f) {
    only(1);
    unflip(1);
  } else if (m >= alt_last_step) {
    m = alt_last_step;
    only(2);
    dx = -0.0328125f, dy = -0.0541667f;
    flip(2);
  } else if (m >= alt_last_step - 1.0f) {
    only(1);
    dx = -0.0328125f, dy = -0.05625f;
    flip(1);
  }
  for (int i = 0; i < 3; ++i) {
    p[i]->move_to(scale_top_->get_x() + alt_x + dx, scale_top_->get_y() + alt_inset + dy + alt_step * m);
  }
  return m;
}

void altimeter_widget::set_dest(const vector3d& v) {
  destination_ = v;
  dest_[0]->show();
  dest_[1]->hide();
  dest_[2]->hide();
  dest_step_ = place(dest_, dest_flipped_, v.y);
  // place answers only the step, so its choice of pointer is read back from the flags for show to
  // restore.
  for (int i = 0; i < 3; ++i) {
    if ((dest_[i]->get_flags() & WIDGET_SHOWN) != 0) dest_choice_ = i;
  }
}

void altimeter_widget::show() {
  widget::show();
  for (int i = 0; i < 3; ++i) {
    if (i == dest_choice_) dest_[i]->show();
    else dest_[i]->hide();
  }
}

void altimeter_widget::frame_advance(float dt) {
  if (!is_shown()) return;
  height_[0]->show();
  height_[1]->hide();
  height_[2]->hide();
  po hero;
  auto* hero_po = get_hud_hooks().hero_po;
  if (hero_po != nullptr && hero_po(hero)) {
    float y = hero.get_position().y;
    float lo = 0.0f, hi = 0.0f;
    auto* range = get_hud_hooks().height_range;
    // std::clamp needs a low bound not above the high one, hence min and max in case the range
    // comes reversed.
    if (range != nullptr && range(lo, hi)) y = std::clamp(y, std::min(lo, hi), std::max(lo, hi));
    height_step_ = place(height_, height_flipped_, y);
  }
  widget::frame_advance(dt);
}

void altimeter_widget::render() {
  scale_top_->render();
  scale_bottom_->render();
  for (bitmap_widget* b : dest_) b->render();
  for (bitmap_widget* b : height_) b->render();
}

}  // namespace zv
