#pragma once
// A stand-in for the front end (frontend/frontend_services.h): a settings block of 23 bonus bytes,
// a hero entity name, the highest level unlocked and the widescreen switch, the HUD layout entries
// a test gives it, the colour of the last message posted, widgets that keep their position and
// shown state (a bitmap or entity widget also its maker, layer and origin) and log what is done to
// them ("render(Tips)"), and a line in the shared call log for every other service call. widgets
// lists every widget alive, made in order. The previous table comes back on destruction.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "frontend/frontend_services.h"

namespace zv::testing_support {

class fake_widget : public ui_widget {
public:
  fake_widget(std::string widget_name, std::string made_with)
      : name(std::move(widget_name)), detail(std::move(made_with)) {
    live().push_back(this);
  }
  ~fake_widget() override {
    log_call("~widget(" + name + ")");
    auto& l = live();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool is_shown() const override { return shown; }
  void frame_advance(float dt) override { log_callf("advance(%s,%.3f)", name.c_str(), dt); }
  void render() override { log_call("render(" + name + ")"); }
  void set_position(float nx, float ny) override {
    x = nx;
    y = ny;
  }
  float get_x() const override { return x; }
  float get_y() const override { return y; }
  void set_look(float s, const float c[4], int l) override {
    scale = s;
    for (int k = 0; k < 4; ++k) rgba[k] = c[k];
    layer = l;
  }
  ui_widget* overlay_child() override { return overlay; }

  static std::vector<fake_widget*>& live() {
    static std::vector<fake_widget*> l;
    return l;
  }
  static fake_widget* find(const std::string& wanted) {
    for (fake_widget* w : live())
      if (w->name == wanted) return w;
    return nullptr;
  }
  static int count(const std::string& wanted) {
    return static_cast<int>(
        std::count_if(live().begin(), live().end(), [&](fake_widget* w) { return w->name == wanted; }));
  }

  std::string name;
  std::string detail;  // texture, entity file or text, as made
  std::string kind;    // "bitmap" or "entity" for those makers, else empty
  float x = 0.0f, y = 0.0f;
  int layer = 0;
  float origin_x = 0.0f, origin_y = 0.0f;
  float scale = 1.0f;
  float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool shown = false;
  ui_widget* overlay = nullptr;
};

class frontend_double {
public:
  frontend_double() : saved_(get_frontend_services()) {
    current() = this;
    frontend_services t;
    t.create_settings = [] { log_call("game_settings()"); };
    t.destroy_settings = [] { log_call("~game_settings"); };
    t.get_bonus = [](int i) -> uint8_t { return i >= 0 && i < 23 ? current()->bonus[i] : 0; };
    t.set_bonus = [](int i, bool on) {
      log_callf("set_bonus(%d,%d)", i, on ? 1 : 0);
      if (i >= 0 && i < 23) current()->bonus[i] = on ? 1 : 0;
    };
    t.select_costume = [](int i, bool on) {
      log_callf("select_costume(%d,%d)", i, on ? 1 : 0);
      if (i >= 0 && i < 23) current()->bonus[i] = on ? 1 : 0;
    };
    t.set_hero_name = [](const char* name) { current()->hero_name = std::string(name).substr(0, 31); };
    t.get_hero_name = [] { return current()->hero_name.c_str(); };
    t.get_max_level_unlocked = [] { return current()->max_level_unlocked; };
    t.set_max_level_unlocked = [](int level) {
      log_callf("set_max_level_unlocked(%d)", level);
      current()->max_level_unlocked = level;
    };
    t.get_widescreen = [] { return current()->widescreen; };
    t.vibration_option = [] { return current()->vibration; };
    t.set_widescreen = [](bool on) {
      log_callf("set_widescreen(%d)", on ? 1 : 0);
      current()->widescreen = on;
    };
    t.create_hud_layouts = [] { log_call("hud_layout_list()"); };
    t.load_hud_layout = [](const char* name, int mode) { log_callf("hud_layout(%s,%d)", name, mode); };
    t.destroy_hud_layouts = [] { log_call("~hud_layout_list"); };
    t.setup_subtitles = [] { log_call("subtitles_setup"); };
    t.clear_subtitles = [] { log_call("subtitles_clear"); };
    t.advance_subtitles = [] { log_call("subtitles_step"); };
    t.render_subtitle = [] { log_call("render(subtitle)"); };
    t.create_message_list = [] { log_call("message_list()"); };
    t.destroy_message_list = [] { log_call("~message_list"); };
    t.update_messages = [] { log_call("message_list::update"); };
    t.draw_messages = [] { log_call("message_list::draw"); };
    t.post_message = [](const char* text, float seconds, uint32_t color) {
      log_callf("post_message(%s,%g)", text, seconds);
      current()->last_message_color = color;
    };
    t.find_hud_layout = [](const char* name, ui_layout_values& out) {
      auto it = current()->hud_layouts.find(name);
      if (it == current()->hud_layouts.end()) return false;
      out = it->second;
      return true;
    };
    t.make_layer = [](ui_layer_kind kind, const char* name) -> ui_widget* {
      log_call(std::string("layer(") + name + ")");
      return new fake_widget(name, kind == ui_layer_kind::hud ? "hud" : "script widgets");
    };
    t.make_bitmap = [](const ui_bitmap_desc& d) -> ui_widget* {
      auto* w = new fake_widget(d.name, d.texture);
      w->kind = "bitmap";
      w->x = d.x;
      w->y = d.y;
      w->layer = d.layer;
      w->origin_x = d.origin_x;
      w->origin_y = d.origin_y;
      return w;
    };
    t.make_entity_widget = [](const ui_entity_desc& d) -> ui_widget* {
      auto* w = new fake_widget(d.name, d.entity_file);
      w->kind = "entity";
      w->x = d.x;
      w->y = d.y;
      w->layer = d.layer;
      return w;
    };
    t.make_text = [](const ui_text_desc& d) -> ui_widget* {
      auto* w = new fake_widget(d.name, d.text);
      w->x = d.x;
      w->y = d.y;
      return w;
    };
    t.draw_hud_bar = [](const ui_bar_draw& b) {
      recorded_bar r{b.shape != nullptr ? *b.shape : ui_bar_shape{}, b.x, b.y, b.scale, b.fill, b.depth,
                     {b.rgba[0], b.rgba[1], b.rgba[2], b.rgba[3]}};
      current()->bars.push_back(r);
    };
    t.adopt_hero_status_child = [](ui_widget* child) {
      if (!current()->has_hero_status) return false;
      current()->hero_status_children.push_back(child);
      return true;
    };
    t.draw_with_hud = [](ui_widget* w) {
      if (!current()->has_hud) return false;
      current()->hud_drawn.push_back(w);
      return true;
    };
    t.widget_depth = [](const ui_widget&) { return current()->depth_of_widgets; };
    t.interface_render_begin = [] { log_call("interface_render_begin"); };
    t.register_signal_names = [](const char* name) { log_call(std::string("signal_names(") + name + ")"); };
    t.advance_bonus_messages = [](float dt) { log_callf("bonus_messages::frame_advance(%.3f)", dt); };
    set_frontend_services(t);
  }
  ~frontend_double() {
    for (ui_widget* w : hero_status_children) delete w;
    set_frontend_services(saved_);
    current() = nullptr;
  }
  frontend_double(const frontend_double&) = delete;
  frontend_double& operator=(const frontend_double&) = delete;

  std::array<uint8_t, 23> bonus{};
  std::string hero_name;
  // The HUD layout list's entries by widget name (none: no entry answers).
  std::map<std::string, ui_layout_values> hud_layouts;
  uint32_t last_message_color = 0;
  // The two settings values the game flow's functions read and write.
  int max_level_unlocked = 0;
  bool widescreen = false;
  bool vibration = false;  // the VIBRATION option
  // The HUD bars drawn, in order.
  struct recorded_bar {
    ui_bar_shape shape;
    float x, y, scale, fill, depth;
    float rgba[4];
  };
  std::vector<recorded_bar> bars;
  // A hero status panel that adopts widgets (deleted with the double); false: there is none.
  bool has_hero_status = true;
  std::vector<ui_widget*> hero_status_children;
  // The widgets handed to the HUD to draw, in order (not owned); with no HUD none is taken.
  bool has_hud = true;
  std::vector<ui_widget*> hud_drawn;
  float depth_of_widgets = 1.0f;

  static frontend_double*& current() {
    static frontend_double* d = nullptr;
    return d;
  }

private:
  frontend_services saved_;
};

}  // namespace zv::testing_support
