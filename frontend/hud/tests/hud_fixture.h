#pragma once
// The set-up of the HUD tests: the widget tests' fixture (the recording renderer, the test font)
// with a file manager over its folder, the HUD's two fonts ("frontendfont" and the button font, both
// the test font: cells of 8 x 12 pixels, the space and "w" 32 wide, "H" 16 high) and the game as the
// HUD asks for it as plain fields: a fake hero (hit points, web energy, po, region), the regions round
// a destination, the height range, the demo flag and the score option. The hooks and the layout go
// back to what they were afterwards.

#include <map>
#include <memory>
#include <vector>

#include "core/files/file_manager.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/hud/widget_layout.h"
#include "frontend/testing/widget_test_fixture.h"

namespace zv::testing_support {

class hud_test : public widget_test {
protected:
  hud_test()
      : files(std::make_unique<file_manager>(file_manager_modes{false, false})), saved_hooks_(get_hud_hooks()),
        saved_values_(hud_values()) {
    files->set_root_name(pooled_string(dir.engine().c_str()));
    dir.write("frontendfont.fon", test_font_text());
    dir.write("interface/font/E_button_icons_PC_36px.fon", test_font_text());
    fake() = this;
    hud_hooks h;
    h.hero_hit_points = [](float& hp, float& max) {
      if (!fake()->has_hero) return false;
      hp = fake()->hero_hp, max = fake()->hero_max_hp;
      return true;
    };
    h.hero_webbing = [](float& v, float& lo, float& hi) {
      if (!fake()->has_goal) return false;
      v = fake()->web, lo = fake()->web_min, hi = fake()->web_max;
      return true;
    };
    h.hero_po = [](po& out) {
      if (!fake()->has_hero) return false;
      out = fake()->hero_po;
      return true;
    };
    h.hero_region = []() -> const void* { return fake()->hero_region; };
    h.regions_near = [](const vector3d&, float radius, node_vector<const void*>& out) {
      fake()->gather_radius = radius;
      for (const void* r : fake()->regions_near_dest) out.push_back(r);
    };
    h.height_range = [](float& lo, float& hi) {
      if (!fake()->has_locomotion) return false;
      lo = fake()->min_height, hi = fake()->max_height;
      return true;
    };
    h.demo_playing = [] { return fake()->demo_playing; };
    h.show_style_score = [] { return fake()->show_style_score; };
    h.critter_hit_points = [](entity* e, float& hp, float& max) {
      auto it = fake()->critters.find(e);
      if (it == fake()->critters.end()) return false;
      hp = it->second.first, max = it->second.second;
      return true;
    };
    set_hud_hooks(h);
  }
  ~hud_test() override {
    hud_layouts_destroy();
    set_hud_hooks(saved_hooks_);
    hud_values() = saved_values_;
    fake() = nullptr;
  }

  static hud_test*& fake() {
    static hud_test* t = nullptr;
    return t;
  }

  // The hero stands at p facing along z, x to its right.
  void place_hero(const vector3d& p) { hero_po.set_position(p); }

  std::unique_ptr<file_manager> files;
  bool has_hero = true;
  float hero_hp = 100.0f, hero_max_hp = 100.0f;
  bool has_goal = true;
  float web = 50.0f, web_min = 0.0f, web_max = 100.0f;
  po hero_po;
  const void* hero_region = nullptr;
  std::vector<const void*> regions_near_dest;
  float gather_radius = 0.0f;
  bool has_locomotion = false;
  float min_height = 0.0f, max_height = 100.0f;
  bool demo_playing = false;
  bool show_style_score = false;
  std::map<entity*, std::pair<float, float>> critters;

private:
  hud_hooks saved_hooks_;
  hud_layout_values saved_values_;
};

}  // namespace zv::testing_support
