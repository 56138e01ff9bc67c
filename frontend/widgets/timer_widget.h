#pragma once
// timer_widget: the level timer scripts show, an m:ss.t clock of digit images that counts down (or
// up) in game time, stands still while the game is paused, and starts level-script functions when
// the time left falls to given values. game_timer_widget: the script widget holder "script widg
// holder", the root that owns the one timer and under which every widget a level script makes is
// placed.
//
// Rules of the room:
// - The timer's pieces are bitmap children: ten digit images "interface\tga\bombnumber0".."9"
//   (190 x 190 pixels), the colon's two dots and the point ("tga\alpha", 20 x 20) and a background
//   (200 x 75) it never draws. It draws minutes, tens, seconds and tenths with the digit images
//   (one image may stand at two places in a frame); a time of 600 s or more shows 9:59.9.
// - It starts hidden and stopped; show sets it running (a show of a shown timer changes nothing),
//   freeze and run stop and restart it, and while hidden its whole frame waits. The time never goes
//   below 0 and, counting up, stops at 599.999 (halted from then on).
// - Callbacks: records (time, name) wait in pending until the time left is at or below their time;
//   then "name()" (lower-cased) is started as a thread of the level's global script on its "__auto"
//   instance and the record moves to passed. A record added at or above the current time goes to
//   passed at once; raising the time with set_time_left makes the passed records below it pending
//   again. A function the script lacks is warned about ("Timer widget: script function '%s' not
//   found") and passed like the others. Without a level script nothing is started or reported.
// - The holder reaches its timer by handle: a timer a script deleted is gone for it too.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/widget.h"

namespace zv {

struct timer_function {
  float time;
  pooled_string name;  // without the parentheses
};

class timer_widget : public widget {
public:
  timer_widget(const char* name, widget* parent, int16_t x, int16_t y);
  ~timer_widget() override;

  void show() override;
  void frame_advance(float dt) override;
  void render() override;
  void update_abs_scale() override;
  void set_layer(int layer) override;

  void set_time_left(float t);
  void inc_time_left(float d) { set_time_left(time + d); }
  void add_function(const char* name, float t);
  // Every record with lo <= time <= hi, from passed, then from pending.
  void remove_functions(float lo, float hi);
  void clear_functions() { remove_functions(-1.0f, 3.4028235e38f); }
  void set_digit_color(float r, float g, float b, float a);
  void set_bg_color(float r, float g, float b, float a);
  void freeze() { running = false; }
  void run() { running = true; }
  void count_up() { counting_down = false; }
  void count_down() { counting_down = true; }
  float get_time_left() const { return time; }
  bool is_timer_halted() const { return halted; }
  // Minutes, tens of seconds, seconds, tenths on display.
  const int32_t* get_shown_digits() const { return shown_digits_; }
  const node_vector<timer_function>& get_pending() const { return pending_; }
  const node_vector<timer_function>& get_passed() const { return passed_; }
  const bitmap_widget* digit(int i) const { return digits_[i % 10]; }
  const bitmap_widget* background() const { return background_; }

  // The script view reads and sets these directly.
  float time = 0.0f;
  bool running = false;
  bool counting_down = true;
  bool halted = false;

private:
  void layout();
  void update_digits();
  static void call_function(const pooled_string& name);

  bitmap_widget* digits_[10] = {};
  bitmap_widget* colon_top_ = nullptr;
  bitmap_widget* colon_bottom_ = nullptr;
  bitmap_widget* point_ = nullptr;
  bitmap_widget* background_ = nullptr;
  int32_t shown_digits_[4] = {};
  bool digits_valid_ = false;
  node_vector<timer_function> pending_;
  node_vector<timer_function> passed_;
};

class game_timer_widget : public widget {
public:
  game_timer_widget(const char* name, widget* parent, int16_t x, int16_t y);
  // The holder's timer; null once it was destroyed.
  timer_widget* get_timer() const;
  // hide on every child.
  void hide_all_widgets();

private:
  uint32_t timer_handle_ = 0;
};

}  // namespace zv
