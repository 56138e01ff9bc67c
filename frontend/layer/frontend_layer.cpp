/*
 * Connects the front end to the rest of the game by filling tables of functions that other code
 * calls. install_frontend_layer takes a copy of the current service table, has one helper each for
 * settings, style bonuses and the HUD write its entries, and puts the table back at the end. The
 * entries hold no game state: they look up the game, the world, the settings or the HUD at the
 * time of the call and give a plain fallback when it is absent, so installing can come before
 * these exist. What the code keeps itself is one settings host and one name buffer.
 */
#include "frontend/layer/frontend_layer.h"

#include <cstring>

#include "frontend/frontend_services.h"
#include "frontend/hud/compass_shell.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/hud/widget_layout.h"
#include "frontend/kinds/entity_view_widget.h"
#include "frontend/menus/focus_manager.h"
#include "frontend/settings/game_settings.h"
#include "frontend/style/style_bonus.h"
#include "hero/hero_services.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "entity/base/entity.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/game/game.h"
#include "world/game/game_services.h"

namespace zv {

namespace {

// The script layer is a timer widget; every other kind is a HUD widget. Both are made without a
// parent, at the top left.
ui_widget* make_layer(ui_layer_kind kind, const char* name) {
  if (kind == ui_layer_kind::script_widgets) return new game_timer_widget(name, nullptr, 0, 0);
  return new hud_widget(name, nullptr, 0, 0);
}

ui_widget* make_bitmap(const ui_bitmap_desc& d) {
  auto* b = new bitmap_widget(d.name, nullptr, d.x, d.y);
  // A null or empty texture name is allowed and leaves the bitmap without one.
  if (d.texture != nullptr && d.texture[0] != '\0') b->set_texture(d.texture);
  b->set_layer(d.layer);
  b->set_scale(d.scale_x, d.scale_y);
  b->set_origin(d.origin_x, d.origin_y);
  return b;
}

ui_widget* make_entity_widget(const ui_entity_desc& d) {
  auto* w = new entity_view_widget(d.name, nullptr, 0, 0, d.entity_file);
  // The layer first: it leaves the entity unplaced until the move places it.
  w->set_layer(d.layer);
  w->move_to(d.x, d.y);
  return w;
}

ui_widget* make_text(const ui_text_desc& d) {
  auto* t = new text_widget(d.name, nullptr, d.x, d.y, d.scale, d.text, d.font, 0.0f);
  t->set_layer(d.layer);
  // The colour is packed as alpha, red, green, blue from the top byte down, and set_color takes
  // red first and alpha last. 0x80FF4000 becomes 1.0, 0.251, 0.0 and 0.502.
  const float rgba[4] = {static_cast<float>((d.color >> 16) & 0xFF) / 255.0f, static_cast<float>((d.color >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(d.color & 0xFF) / 255.0f, static_cast<float>(d.color >> 24) / 255.0f};
  t->set_color(rgba[0], rgba[1], rgba[2], rgba[3]);
  // The two axes number their choices differently: across, 1 and 2 pass through and anything else
  // is 0; down, 1 becomes 0, 2 becomes 1 and anything else is 2.
  t->align_x = d.justify_x == 1 ? 1 : (d.justify_x == 2 ? 2 : 0);
  t->align_y = d.justify_y == 1 ? 0 : (d.justify_y == 2 ? 1 : 2);
  // The overall scale multiplies both text scales: 2.0 with 0.5 across gives 1.0.
  t->set_scale(d.scale * d.text_scale_x, d.scale * d.text_scale_y);
  return t;
}

// The game as a save and a load see it: the mission a level request recorded is the level the
// game is on (its last one is the final level), and the request's mark of a started mission is
// the progress not yet saved. Without a game, fields of its own.
class game_host final : public settings_host {
public:
  // These return references, so a write lands in the live game. Ask again for each use: once the
  // game is created or destroyed the same call refers to a different variable.
  bool& advance_to_next_level() override {
    return game::instance != nullptr ? game::instance->advance_to_next_level : advance_;
  }
  bool& progress_unsaved() override { return game::instance != nullptr ? game::instance->mission_started : unsaved_; }
  int32_t& last_loaded_level() override { return game::instance != nullptr ? game::instance->current_mission : level_; }
  bool& at_final_level() override { return game::instance != nullptr ? game::instance->last_mission : final_; }
  save_file_image::save_time clock() override {
    save_file_image::save_time t;
    // Without a game the time is left as its constructor made it.
    if (game::instance == nullptr) return t;
    const calendar_stamp& c = game::instance->calendar;
    // Copied by position, with the weekday between the month and the day; a change of order here
    // would change what a save records.
    const uint16_t parts[7] = {c.year, c.month, c.weekday, c.day, c.hour, c.minute, c.second};
    for (int i = 0; i < 7; ++i) t.part[i] = static_cast<int16_t>(parts[i]);
    return t;
  }
  bool hero_present() override { return hero() != nullptr; }
  bool hero_hit_points(float& out) override {
    entity* h = hero();
    // Hit points are asked for only when the hero has a damage part. On false, out is not written.
    if (h == nullptr || h->damage.base() == nullptr) return false;
    out = h->get_hit_points();
    return true;
  }
  bool hero_webbing(float& out) override {
    entity* h = hero();
    // The webbing comes through a hero service that may not be installed, so the function is
    // tested before it is called.
    auto* ask = get_hero_services().goal_webbing;
    return h != nullptr && ask != nullptr && ask(h, out);
  }

private:
  // The hero is the first of the world's hero slots, looked up each time because the world and its
  // heroes come and go with levels.
  static entity* hero() {
    world_dynamics_system* w = world_dynamics_system::instance;
    return w != nullptr ? w->heroes[0] : nullptr;
  }
  bool advance_ = false, unsaved_ = false, final_ = false;
  int32_t level_ = 0;
};

// The settings are given this object's address, so it has static storage and outlives them.
game_host g_game_host;
char g_hero_name[save_slot::hero_name_size] = {};

game_settings* settings() { return game_settings::instance; }

// The SHOW_STYLE_SCORE option, read where both the style messages and the HUD ask.
bool style_score_shown() {
  float on = 0.0f;
  return settings() != nullptr && settings()->get_num(packed_name("SHOW_STYLE_SCORE"), on) && on != 0.0f;
}

bool demo_is_playing() { return game::instance != nullptr && game::instance->demo_playing; }

void install_settings_entries(frontend_services& f) {
  f.create_settings = [] {
    // The host goes in before the settings are made, so it is already there for anything their
    // constructor asks.
    set_settings_host(&g_game_host);
    // The result of new is not stored here: the constructor has to set game_settings::instance,
    // which the next line uses. Settings that already exist are kept and only lose their bonuses.
    if (settings() == nullptr) new game_settings();
    settings()->clear_bonuses();
  };
  // Deleting null does nothing, so no check is needed.
  f.destroy_settings = [] { delete settings(); };
  f.get_bonus = [](int i) -> uint8_t { return settings() != nullptr ? settings()->get_bonus(i) : 0; };
  f.set_bonus = [](int i, bool on) {
    if (settings() != nullptr) settings()->set_bonus(i, on ? 1 : 0);
  };
  f.select_costume = [](int i, bool on) {
    if (settings() != nullptr) settings()->select_costume(i, on ? 1 : 0);
  };
  f.set_hero_name = [](const char* name) {
    if (settings() != nullptr) settings()->current.set_hero_name(name);
  };
  f.get_max_level_unlocked = []() -> int { return settings() != nullptr ? settings()->get_max_level_unlocked() : 0; };
  f.set_max_level_unlocked = [](int level) {
    if (settings() != nullptr) settings()->set_max_level_unlocked(static_cast<float>(level));
  };
  // The game's one widescreen flag, which option 5 also sets and reads.
  f.get_widescreen = [] { return get_widescreen(); };
  f.set_widescreen = [](bool on) { set_widescreen(on); };
  // Vibration reads as off when the settings or the option are absent.
  f.vibration_option = [] {
    float on = 0.0f;
    return settings() != nullptr && settings()->get_num(packed_name("VIBRATION"), on) && on != 0.0f;
  };
  // The pointer is to one shared buffer. The next call overwrites it, so a caller that keeps the
  // name must copy it.
  f.get_hero_name = []() -> const char* {
    // A copy that always ends: a slot read from a file may fill all 32 bytes.
    const pooled_string name = settings() != nullptr ? settings()->current.hero_name() : pooled_string();
    // strncpy writes no end mark when the name fills the space it is given, so the last byte is
    // set by hand below.
    std::strncpy(g_hero_name, name.c_str(), sizeof g_hero_name - 1);
    g_hero_name[sizeof g_hero_name - 1] = '\0';
    return g_hero_name;
  };
}

// The style bonus messages over the player's option and the game's demo playback (the HUD fills
// the score text's entry itself), and the message list: no front-end piece draws it, so it is an
// empty board whose post only lets its text go.
void install_style_bonus_entries(frontend_services& f) {
  // Starts from the hooks already set and changes two of them; a fresh table would drop the
  // entries that others filled.
  style_bonus_hooks h = get_style_bonus_hooks();
  h.show_style_score = style_score_shown;
  h.demo_playing = demo_is_playing;
  set_style_bonus_hooks(h);
  // The style messages take no time step, so the one passed in is dropped.
  f.advance_bonus_messages = [](float) { style_bonus_frame_advance(); };
  f.award_style_bonus = award_style_bonus;
  f.reset_bonus_messages = style_bonus_level_init;
  f.create_message_list = [] {};
  f.destroy_message_list = [] {};
  f.update_messages = [] {};
  f.draw_messages = [] {};
  f.post_message = [](const char*, float, uint32_t) {};
}

// --- The HUD: its layouts and what it asks of the game -----------------------------------------------

entity* hud_hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

// Used for the hero and for other creatures. On false neither output is written.
bool entity_hit_points(entity* e, float& hit_points, float& max) {
  if (e == nullptr || e->damage.base() == nullptr) return false;
  hit_points = e->get_hit_points();
  max = e->get_max_hit_points();
  return true;
}

// A widget made outside the front end, drawn and advanced as a child of a front-end widget and
// destroyed with it.
class hosted_widget : public widget {
public:
  // Takes over the inner widget: from here on its only delete is the one in the destructor.
  hosted_widget(widget* parent, ui_widget* inner) : widget("hosted", parent, 0.0f, 0.0f), inner_(inner) {}
  ~hosted_widget() override { delete inner_; }
  void frame_advance(float dt) override {
    widget::frame_advance(dt);
    // The inner widget advances even while hidden; only its drawing depends on being shown.
    inner_->frame_advance(dt);
  }
  void render() override {
    if (inner_->is_shown()) inner_->render();
  }

private:
  ui_widget* inner_;
};

// A widget made outside the front end that the HUD draws while it lives, without owning it: the
// widget is found by its script handle at every draw, so either may go first.
class drawn_widget : public widget {
public:
  // Keeps the handle and not the pointer, so inner must be alive here but may die at any later
  // time. The layer is taken over at once, so the first draw is already in the right order.
  drawn_widget(widget* parent, ui_widget* inner) : widget("drawn", parent, 0.0f, 0.0f), handle_(inner->script_handle()) {
    follow_layer(inner);
  }
  void frame_advance(float dt) override {
    // Repeated every frame because the inner widget can change layer at any time. A handle that no
    // longer finds a widget gives null, which follow_layer ignores.
    follow_layer(ui_widget::from_script_handle(handle_));
    widget::frame_advance(dt);
  }
  void render() override {
    ui_widget* inner = ui_widget::from_script_handle(handle_);
    // Once the inner widget is gone this draws nothing, and the empty holder stays until the HUD
    // destroys it.
    if (inner != nullptr && inner->is_shown()) inner->render();
  }

private:
  // Drawn in the HUD's order of layers where the inner widget is its kind's.
  void follow_layer(ui_widget* inner) {
    // A dynamic_cast of null gives null, so one test covers both a dead widget and one of another
    // kind, which has no layer to follow.
    const auto* fw = dynamic_cast<const widget*>(inner);
    if (fw != nullptr && fw->get_layer() != get_layer()) set_layer(fw->get_layer());
  }
  uint32_t handle_;
};

void install_hud_entries(frontend_services& f) {
  f.draw_hud_bar = [](const ui_bar_draw& b) {
    if (b.shape == nullptr) return;
    // The bar's scale applies to the left and right extents only; top and bottom go through
    // unchanged.
    const bar_geometry g{b.shape->left * b.scale, b.shape->right_top * b.scale, b.shape->right_bottom * b.scale,
                         b.shape->top, b.shape->bottom};
    // The place comes in pixels of a 640 by 480 screen and is passed on as fractions: x 320
    // becomes 0.5.
    draw_bar_quad(g, b.x / 640.0f, b.y / 480.0f, 1.0f, b.fill, b.depth, b.rgba);
  };
  // True means the status display now owns the child through its host and will delete it. False
  // means nothing was taken and the child stays with the caller.
  f.adopt_hero_status_child = [](ui_widget* child) {
    hud_widget* hud = current_hud();
    if (hud == nullptr || hud->hero_status == nullptr || child == nullptr) return false;
    auto* host = new hosted_widget(hud->hero_status, child);
    host->show();
    return true;
  };
  // The hero's AI file names his pictures while the level loads, after the HUD is built.
  f.set_head_icon = [](const char* name) {
    // With no HUD the name is dropped, not kept for a later one.
    if (hud_widget* hud = current_hud()) hud->hero_status->set_head_icon(name);
  };
  f.set_stealth_icon = [](const char* name) {
    if (hud_widget* hud = current_hud()) hud->hero_status->set_stealth_icon(name);
  };
  // Unlike adoption, true here passes no ownership: the caller still has to destroy w, before or
  // after the HUD.
  f.draw_with_hud = [](ui_widget* w) {
    hud_widget* hud = current_hud();
    if (hud == nullptr || w == nullptr) return false;
    (new drawn_widget(hud, w))->show();
    return true;
  };
  f.widget_depth = [](const ui_widget& w) {
    // A widget of another kind has no layer depth and reports 0.
    const auto* fw = dynamic_cast<const widget*>(&w);
    return fw != nullptr ? fw->layer_z() : 0.0f;
  };
  f.create_hud_layouts = hud_layouts_create;
  f.load_hud_layout = [](const char* name, int) { hud_layouts_load(name); };
  f.destroy_hud_layouts = hud_layouts_destroy;
  f.find_hud_layout = [](const char* name, ui_layout_values& out) {
    const widget_layout* layout = hud_layouts();
    // The name is packed only after the null tests have passed. If no layout is loaded or the name
    // is not in it, the result is false and out is not written.
    const widget_layout_entry* e = layout != nullptr && name != nullptr ? layout->find(packed_name(name)) : nullptr;
    if (e == nullptr) return false;
    out = ui_layout_values{e->pos_x, e->pos_y, e->width, e->height, e->scale, e->layer, static_cast<uint32_t>(e->flags)};
    return true;
  };

  // This table starts from its defaults and replaces the whole set, so a hook not filled here goes
  // back to its default when the table is set.
  hud_hooks h;
  h.hero_hit_points = [](float& hit_points, float& max) { return entity_hit_points(hud_hero(), hit_points, max); };
  h.critter_hit_points = entity_hit_points;
  h.hero_po = [](po& out) {
    entity* hero = hud_hero();
    if (hero == nullptr) return false;
    out = *hero->get_abs_po();
    return true;
  };
  h.hero_webbing = [](float& value, float& min, float& max) {
    entity* hero = hud_hero();
    const hero_services& hs = get_hero_services();
    // All four conditions must hold, in this order, since each call relies on the tests before it.
    // value may already be written when the range fails, so callers must go by the result.
    return hero != nullptr && hs.goal_webbing != nullptr && hs.goal_webbing_range != nullptr &&
           hs.goal_webbing(hero, value) && hs.goal_webbing_range(hero, min, max);
  };
  h.height_range = [](float& lo, float& hi) {
    entity* hero = hud_hero();
    auto* ask = get_hero_services().locomotion_height_range;
    return hero != nullptr && ask != nullptr && ask(hero, lo, hi);
  };
  h.hero_region = []() -> const void* {
    entity* hero = hud_hero();
    return hero != nullptr ? hero->get_primary_region() : nullptr;
  };
  h.regions_near = [](const vector3d& centre, float radius, node_vector<const void*>& out) {
    world_dynamics_system* w = world_dynamics_system::instance;
    level_terrain* space = w != nullptr ? w->get_terrain() : nullptr;
    // The search spreads from the region that holds the centre. If the centre lies in none,
    // nothing is added, even when regions are within the radius.
    level_region_entry* start = space != nullptr ? space->find_region_entry(centre) : nullptr;
    if (start == nullptr) return;
    node_vector<level_region_entry*> found;
    space->gather_regions_in_sphere(found, start, centre, radius, false);
    // Regions are added to what out already holds; it is not cleared. They go out as plain
    // addresses, like hero_region's, so the HUD can compare the two without knowing the type.
    for (level_region_entry* r : found) out.push_back(r);
  };
  h.demo_playing = demo_is_playing;
  h.show_style_score = style_score_shown;
  h.make_compass_shell = make_entity_compass_shell;
  set_hud_hooks(h);
}

}  // namespace

void install_frontend_layer() {
  install_script_widget_makers();
  widget_game_hooks g;
  // Without a game the widgets see step 0 and no pause; without a world the time is 0.
  g.state_step = [] { return game::instance != nullptr ? game::instance->get_state_step() : 0; };
  g.paused = [] { return game::instance != nullptr && game::instance->paused; };
  g.world_time = [] {
    return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->get_world_time() : 0.0f;
  };
  set_widget_game_hooks(g);

  // Working on a copy keeps the entries other code has set. Nothing written to f takes effect
  // until set_frontend_services at the end, so new entries must go before that call.
  frontend_services f = get_frontend_services();
  f.make_layer = make_layer;
  f.make_bitmap = make_bitmap;
  f.make_entity_widget = make_entity_widget;
  f.make_text = make_text;
  f.interface_render_begin = interface_render_begin;
  f.setup_subtitles = subtitles_init;
  f.clear_subtitles = subtitles_clear;
  f.advance_subtitles = subtitles_frame_advance;
  f.render_subtitle = subtitles_render;
  install_settings_entries(f);
  install_style_bonus_entries(f);
  install_hud_entries(f);
  // Only the focus manager has signals to register here; other class names, and null, are passed
  // over.
  f.register_signal_names = [](const char* class_name) {
    if (class_name != nullptr && std::strcmp(class_name, "focus_manager") == 0) register_focus_manager_signals();
  };
  set_frontend_services(f);
}

}  // namespace zv
