/*
 * Runs a clock and the callbacks hung on it. frame_advance moves the time, refreshes the four
 * digits if they are stale and fires the waiting records that the time has reached; render then
 * places digit images from those stored digits. Code that changes the time marks the digits stale.
 * Records wait in pending_ while they lie below the current time and go to passed_ once fired or
 * skipped, and set_time_left moves them between the two lists without calling anything. The holder
 * at the end reaches its timer by script handle.
 */
#include "frontend/widgets/timer_widget.h"

#include <algorithm>
#include <cstdio>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "script/script_calls.h"
#include "script/script_object.h"

namespace zv {

namespace {

// Where the four digits stand, in pixels at scale 1: minutes, tens, seconds, tenths.
constexpr float digit_x[4] = {-321.0f, -163.0f, -22.0f, 127.0f};
constexpr float digit_y = -23.0f;
// 599.999 as the float that counting up stops at (599.9990234375).
constexpr float count_up_cap = 599.999f;

bitmap_widget* piece(widget* parent, const char* name, int layer, const char* texture, float w, float h,
                     bool resize_first) {
  // The new widget adds itself to the parent's children, so the parent deletes it and the pointers
  // kept by the timer do not own it.
  auto* b = new bitmap_widget(name, parent, 0.0f, 0.0f);
  b->set_layer(layer);
  if (resize_first) b->resize(w, h);
  b->set_texture(texture);
  if (!resize_first) b->resize(w, h);
  return b;
}

}  // namespace

timer_widget::timer_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  for (int i = 0; i < 10; ++i) {
    char texture[48];
    std::snprintf(texture, sizeof texture, "%s%d", "interface\\tga\\bombnumber", i);
    digits_[i] = piece(this, "timer-digit", 8, texture, 190.0f, 190.0f, true);
  }
  colon_top_ = piece(this, "timer-colon1", 8, "tga\\alpha", 20.0f, 20.0f, false);
  colon_bottom_ = piece(this, "timer-colon2", 8, "tga\\alpha", 20.0f, 20.0f, false);
  point_ = piece(this, "timer-point", 8, "tga\\alpha", 20.0f, 20.0f, false);
  background_ = piece(this, "timer-bg", 0, "tga\\alpha", 200.0f, 75.0f, false);
  set_digit_color(1.0f, 1.0f, 1.0f, 1.0f);
  background_->set_color(0.0f, 0.0f, 0.0f, 1.0f);
  // The colon and the point get their places only here; piece leaves them at the origin.
  layout();
}

// The pieces are children and are deleted by the base destructor, so the members pointing to them
// need no delete.
timer_widget::~timer_widget() {
  pending_.clear();
  passed_.clear();
}

void timer_widget::layout() {
  const float s = get_abs_scale(0);
  for (bitmap_widget* d : digits_) d->resize(190.0f, 190.0f);
  for (bitmap_widget* b : {colon_top_, colon_bottom_, point_}) b->resize(20.0f, 20.0f);
  // A child's position is added to the parent's without the parent's scale, so the offsets are
  // scaled by hand: at scale 0.5 the upper dot stands at -77.5, -27.
  colon_top_->move_to(-155.0f * s, -54.0f * s);
  colon_bottom_->move_to(-155.0f * s, 37.0f * s);
  point_->move_to(140.0f * s, 70.0f * s);
}

void timer_widget::update_abs_scale() {
  // point_ is made after the digits and the colon, so once it is set every piece that layout
  // touches exists.
  widget::update_abs_scale();
  // The pieces exist only once the constructor has made them.
  if (point_ != nullptr) layout();
}

void timer_widget::set_layer(int layer) {
  // The cap keeps the pieces at layer 11 or below, where layer_z still leaves them well above 0.
  // Layer 0 puts them on layer 1. The background keeps its own layer.
  const int m = std::min(layer, 10);
  for (bitmap_widget* d : digits_) d->set_layer(m + 1);
  for (bitmap_widget* b : {colon_top_, colon_bottom_, point_}) b->set_layer(m + 1);
}

void timer_widget::show() {
  // Leaving early keeps a frozen timer frozen when a script shows it again.
  if ((flags_ & WIDGET_SHOWN) != 0) return;
  running = true;
  digits_valid_ = false;
  widget::show();
}

void timer_widget::set_digit_color(float r, float g, float b, float a) {
  for (bitmap_widget* p : {colon_top_, colon_bottom_, point_}) p->set_color(r, g, b, a);
  for (bitmap_widget* d : digits_) d->set_color(r, g, b, a);
}

void timer_widget::set_bg_color(float r, float g, float b, float a) { background_->set_color(r, g, b, a); }

void timer_widget::update_digits() {
  if (time >= 600.0f) {
    // One minutes digit: ten minutes and more have no image.
    shown_digits_[0] = 9, shown_digits_[1] = 5, shown_digits_[2] = 9, shown_digits_[3] = 9;
  } else {
    // At 125.37 w is 125, which gives 2 minutes, 0 tens and 5 seconds. The rest of 0.37 gives 3
    // tenths, so 2:05.3 is shown; tenths are cut, not rounded.
    const int32_t w = ftol_truncate(time);
    shown_digits_[0] = ftol_truncate(time * 0.016666668f);
    shown_digits_[1] = (w % 60) / 10;
    shown_digits_[2] = (w % 60) % 10;
    shown_digits_[3] = ftol_truncate((time - static_cast<float>(w)) * 10.0f);
  }
  // render uses these values as indices into the ten digit images, so they must stay within 0 to
  // 9.
  for (int32_t& d : shown_digits_) d = std::clamp(d, 0, 9);
  digits_valid_ = true;
}

void timer_widget::call_function(const pooled_string& name) {
  // Functions are looked up by signature, so a record named "TimeUp" searches for "timeup()".
  pooled_string signature = name + "()";
  signature.to_lower();
  if (global_script_object == nullptr || global_script_instance == nullptr) return;
  const int f = global_script_object->find_function(signature);
  if (f < 0) {
    warning(pooled_string("Timer widget: script function '") + signature + "' not found");
    return;
  }
  global_script_instance->spawn_thread(global_script_object->functions[static_cast<size_t>(f)].get());
}

void timer_widget::frame_advance(float dt) {
  // While hidden, callbacks and the events of the timer and its pieces wait along with the clock.
  if (!is_shown()) return;
  const widget_game_hooks& game = get_widget_game_hooks();
  const bool paused = game.paused != nullptr && game.paused();
  // A pause stops the clock alone; callbacks and the base frame below still run. A clock standing
  // at 0 does not move in either direction until its time is set above 0.
  if (running && time > 0.0f && !paused) {
    if (counting_down) {
      time -= dt;
    } else {
      time += dt;
      if (time >= 600.0f) {
        // halted does not stop the clock here: later frames add dt again and are cut back to the
        // same value.
        time = count_up_cap;
        halted = true;
      }
    }
    // Stopping at exactly 0 lets a record set for time 0 fire in the check below.
    if (time < 0.0f) time = 0.0f;
    digits_valid_ = false;
  }
  if (!digits_valid_) update_digits();
  for (size_t i = 0; i < pending_.size();) {
    if (time <= pending_[i].time) {
      // The record is copied and taken out before the call, so no reference into pending_ is held
      // while the function is started. i stays, because the next record has moved into its place.
      const timer_function fired = pending_[i];
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!fired.name.empty()) call_function(fired.name);
      passed_.push_back(fired);
    } else {
      ++i;
    }
  }
  widget::frame_advance(dt);
}

// The base render is not used, since it would draw the children in their own places: all ten digit
// images and the background, if shown.
void timer_widget::render() {
  const float s = get_abs_scale(0);
  colon_top_->render();
  colon_bottom_->render();
  point_->render();
  for (int k = 0; k < 4; ++k) {
    bitmap_widget* d = digits_[shown_digits_[k]];
    // The image is moved right before each draw because several places may share it: 1:11.0 draws
    // image 1 three times.
    d->move_to(digit_x[k] * s, digit_y);
    d->render();
  }
}

void timer_widget::add_function(const char* name, float t) {
  timer_function record{t, pooled_string(name)};
  // A record equal to the current time counts as passed and does not fire, which matches the tests
  // in set_time_left.
  if (t >= time) {
    passed_.push_back(record);
    pending_.reserve(std::max(pending_.capacity(), passed_.size()));
  } else {
    pending_.push_back(record);
    passed_.reserve(std::max(passed_.capacity(), pending_.size()));
  }
}

void timer_widget::remove_functions(float lo, float hi) {
  const auto inside = [lo, hi](const timer_function& f) { return lo <= f.time && f.time <= hi; };
  passed_.erase(std::remove_if(passed_.begin(), passed_.end(), inside), passed_.end());
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), inside), pending_.end());
}

void timer_widget::set_time_left(float t) {
  if (t > time) {
    for (size_t i = 0; i < passed_.size();) {
      // Raising the time from 10 to 30 makes a passed record at 20 wait again, while one at
      // exactly 30 stays passed.
      if (passed_[i].time < t) {
        pending_.push_back(passed_[i]);
        passed_.erase(passed_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  } else if (t < time) {
    for (size_t i = 0; i < pending_.size();) {
      // Lowering the time skips callbacks: going from 30 to 10 moves a record at 20 to passed_
      // without starting its function.
      if (pending_[i].time >= t) {
        passed_.push_back(pending_[i]);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  digits_valid_ = false;
  // The lists were sorted by the t as given, so a negative value also passes the records at 0
  // before the time is raised to 0.
  time = t < 0.0f ? 0.0f : t;
}

// --- The holder -------------------------------------------------------------------------------------

game_timer_widget::game_timer_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  auto* timer = new timer_widget("timer", this, 320, 210);
  timer->set_layer(0);
  // With this set, showing the holder leaves the timer alone unless it was visible when it was
  // hidden, so the holder's show does not start an unused clock.
  timer->set_keeps_visibility();
  timer_handle_ = timer->script_handle();
}

timer_widget* game_timer_widget::get_timer() const {
  // The cast is sound because the handle was taken from the timer_widget made in the constructor;
  // null stays null.
  return static_cast<timer_widget*>(ui_widget::from_script_handle(timer_handle_));
}

void game_timer_widget::hide_all_widgets() {
  // The holder itself stays as it is, and detached children are hidden too, unlike in
  // widget::hide.
  for (size_t i = 0; i < children().size(); ++i) children()[i]->hide();
}

}  // namespace zv
