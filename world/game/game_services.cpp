/*
 * Answers questions about the hero, camera, HUD layout and fog, and turns analog input into button
 * state. The grelk queries share one rule function that takes the hero from the settings before a
 * level runs and from the hero entity once it does. Most functions work on the game passed in and
 * accept a game without a world; settings, bonuses and layouts come through the front end's hook
 * table, where a missing hook yields a default. The hero freeze changes state that must be undone
 * by a matching release.
 */
#include "world/game/game_services.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "ai/ai_interface.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "frontend/frontend_services.h"
#include "hero/hero_services.h"
#include "hwl/input/input_api.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/hook_calls.h"

namespace zv {
namespace {

bool g_last_grelk = false;
bool g_last_tamm_grelk = false;
bool g_widescreen = false;

// A null on either side counts as no match, since strcasecmp may not be given one.
bool same_any_case(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

const char* settings_hero() { return ask_hook<const char*>(get_frontend_services().get_hero_name, ""); }

bool bonus_on(int index) { return ask_hook<uint8_t>(get_frontend_services().get_bonus, 0, index) != 0; }

// Whether the running level's hero rides the grelk as its own mount.
bool hero_rides_grelk(game& g) {
  if (g.world == nullptr || g.world->heroes[0] == nullptr) return false;
  const hero_services& hs = get_hero_services();
  entity* hero = g.world->heroes[0];
  return ask_hook(hs.is_glider_rider, false, hero) && !ask_hook(hs.is_alternate_rider, false, hero);
}

// The rules run in order: a special hero outside the front end answers false even with the bonus
// on, and the bonus then answers true whatever hero is set. Both of these return early and leave
// the stored answer unchanged.
bool grelk_mode(game& g, const char* hero_name, bool bonus_rule, bool& last) {
  if (g.hero_special && !g.level_is_front_end()) return false;
  if (bonus_rule && bonus_on(bonus_grelk)) return true;
  if (!g.level_running) {
    last = same_any_case(settings_hero(), hero_name);
  } else {
    last = hero_rides_grelk(g);
  }
  return last;
}

}  // namespace

// A repeated call with the same value must return at once, because the AI's disable is pushed and
// popped in pairs: two freezes followed by one release would otherwise leave the AI disabled.
void freeze_hero(game& g, bool on) {
  if (on == g.hero_frozen) return;
  if (g.world != nullptr) {
    for (int i = 0; i < g.world->hero_count && i < world_dynamics_system::hero_slots; ++i) {
      entity* hero = g.world->heroes[i];
      if (hero == nullptr) continue;
      // Only bit 0x2000 changes; the hero's other flags in this word are kept.
      hero->flag_word1 = on ? hero->flag_word1 | hero_frozen_flag : hero->flag_word1 & ~hero_frozen_flag;
      if (hero->ai != nullptr) {
        if (on) {
          hero->ai->push_disable();
        } else {
          hero->ai->pop_disable();
        }
      }
    }
  }
  // Set even when there is no world, so a later call with the same value returns early.
  g.hero_frozen = on;
}

bool in_grelk_mode(game& g) { return grelk_mode(g, "plrgrelk", true, g_last_grelk); }

bool in_tamm_grelk_mode(game& g) { return grelk_mode(g, "plrtammgrelk", false, g_last_tamm_grelk); }

bool use_tamm_grelk_as_enemy(game& g) {
  path_parts parts;
  // Only the name part of the package is compared, so "levels\bridge_a" is looked up as
  // "bridge_a".
  split_path(parts, g.level_package);
  bool listed = false;
  for (const char* package : {"bridge_a", "bridge_c", "bridge_z", "city_b", "city_d", "city_r"}) {
    listed = listed || same_any_case(parts.name.c_str(), package);
  }
  if (!listed) return false;
  return (!g.hero_special && bonus_on(bonus_tamm_costume)) || std::strcmp(settings_hero(), "tammzelvy") == 0;
}

// The index matters only while hero camera 0 is current. With another camera current, or an index
// outside the hero slots, the current camera is returned; the chosen slot may itself be null.
entity* get_view_camera(game& g, int index) {
  entity* camera = g.current_camera.get();
  if (g.world == nullptr || camera == nullptr || camera != g.world->hero_cameras[0]) return camera;
  if (index < 0 || index >= world_dynamics_system::hero_slots) return camera;
  return g.world->hero_cameras[index];
}

float get_widget_value(const char* name, layout_value which) {
  ui_layout_values v;
  if (!ask_hook(get_frontend_services().find_hud_layout, false, name, v)) {
    // A missing layout gives scale 1 rather than 0, so a caller that multiplies by it keeps the
    // widget's size.
    return which == layout_value::scale ? 1.0f : 0.0f;
  }
  switch (which) {
    case layout_value::pos_x: return v.pos_x;
    case layout_value::pos_y: return v.pos_y;
    case layout_value::width: return v.width;
    case layout_value::height: return v.height;
    case layout_value::scale: return v.scale;
    case layout_value::layer: return static_cast<float>(v.layer);
    case layout_value::flags: return static_cast<float>(v.flags);
  }
  return 0.0f;
}

void set_fog_color(game& g, float r, float g_, float b, float a) {
  if (g.world != nullptr) g.world->set_fog_color(r, g_, b, a);
}

void set_fog_distances(game& g, float near_distance, float far_distance) {
  if (g.world != nullptr) g.world->set_fog_distances(near_distance, far_distance);
}

// The caller's array must hold four floats; without a world all four become 0.
void get_fog_color(game& g, float out[4]) {
  static const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(out, g.world != nullptr ? g.world->fog_color : none, sizeof none);
}

float get_fog_near(game& g) { return g.world != nullptr ? g.world->fog_near : 0.0f; }

float get_fog_distance(game& g) { return g.world != nullptr ? g.world->fog_far : 0.0f; }

void set_widescreen(bool on) { g_widescreen = on; }
bool get_widescreen() { return g_widescreen; }

void reset_control_mappings() {
  if (input_manager::instance != nullptr) {
    // Clearing has to come before the hook at the end, which registers the controls and binds the
    // defaults; the other way round the new bindings would be wiped.
    input_manager::instance->clear_bindings();
    input_manager::instance->enumerate_devices();
  }
  call_hook(get_game_part_hooks().register_controls);
}

// Without an input manager the control reads as 0, which releases the button. The result is true
// just on a frame whose change is -0.5 or lower.
bool axis_button::update(float dt) {
  input_manager* im = input_manager::instance;
  update(dt, im != nullptr ? im->get_control_state(control_id) : 0.0f,
         im != nullptr ? im->get_control_delta(control_id) : 0.0f);
  return negative != 0;
}

void axis_button::update(float dt, float new_value, float new_change) {
  // Read before down is overwritten, since the held time depends on both the old and the new
  // state.
  const bool was_down = down != 0;
  value = new_value;
  change = new_change;
  down = std::fabs(value) >= 0.5f ? 1 : 0;
  positive = change >= 0.5f ? 1 : 0;
  negative = change <= -0.5f ? 1 : 0;
  // With dt 0.1 and three frames down, held_time goes 0, 0.1, 0.2. The first frame up keeps 0.2,
  // so a caller can still read how long the press lasted, and the second frame up sets it to 0.
  if (down) {
    held_time = was_down ? held_time + dt : 0.0f;
  } else if (!was_down) {
    held_time = 0.0f;
  }
}

}  // namespace zv
