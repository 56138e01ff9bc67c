#include "frontend/layer/frontend_layer.h"

#include "frontend/frontend_services.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace {

ui_widget* make_layer(ui_layer_kind kind, const char* name) {
  if (kind == ui_layer_kind::script_widgets) return new game_timer_widget(name, nullptr, 0, 0);
  return new widget(name, nullptr, 0.0f, 0.0f);
}

ui_widget* make_bitmap(const ui_bitmap_desc& d) {
  auto* b = new bitmap_widget(d.name, nullptr, d.x, d.y);
  if (d.texture != nullptr && d.texture[0] != '\0') b->set_texture(d.texture);
  b->set_layer(d.layer);
  b->set_scale(d.scale_x, d.scale_y);
  return b;
}

ui_widget* make_text(const ui_text_desc& d) {
  auto* t = new text_widget(d.name, nullptr, d.x, d.y, d.scale, d.text, d.font, 0.0f);
  t->set_layer(d.layer);
  const float rgba[4] = {static_cast<float>((d.color >> 16) & 0xFF) / 255.0f, static_cast<float>((d.color >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(d.color & 0xFF) / 255.0f, static_cast<float>(d.color >> 24) / 255.0f};
  t->set_color(rgba[0], rgba[1], rgba[2], rgba[3]);
  t->align_x = d.justify_x == 1 ? 1 : (d.justify_x == 2 ? 2 : 0);
  t->align_y = d.justify_y == 1 ? 0 : (d.justify_y == 2 ? 1 : 2);
  t->set_scale(d.scale * d.text_scale_x, d.scale * d.text_scale_y);
  return t;
}

}  // namespace

void install_frontend_layer() {
  widget_game_hooks g;
  g.state_step = [] { return game::instance != nullptr ? game::instance->get_state_step() : 0; };
  g.paused = [] { return game::instance != nullptr && game::instance->paused; };
  g.world_time = [] {
    return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->get_world_time() : 0.0f;
  };
  set_widget_game_hooks(g);

  frontend_services f = get_frontend_services();
  f.make_layer = make_layer;
  f.make_bitmap = make_bitmap;
  f.make_text = make_text;
  f.interface_render_begin = interface_render_begin;
  f.setup_subtitles = subtitles_init;
  f.clear_subtitles = subtitles_clear;
  f.advance_subtitles = subtitles_frame_advance;
  f.render_subtitle = subtitles_render;
  set_frontend_services(f);
}

}  // namespace zv
