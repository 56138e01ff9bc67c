/*
 * Keeps one text block and a deadline for it in a single file-local state. subtitle_show fills the
 * block and stamps the world time, subtitles_frame_advance compares that stamp with the clock and
 * hides the block, and subtitles_render draws it while it is shown. The block is owned here,
 * between subtitles_init and subtitles_clear, while the enable switch outlives both.
 */
#include "frontend/subtitles/subtitles.h"

#include <cstring>

#include "core/base/error_report.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {

namespace {

struct subtitle_state {
  text_block_widget* widget = nullptr;
  bool active = false;
  bool enabled = false;
  bool enable_initialised = false;
  float shown_at = 0.0f;
  float duration = 0.0f;
};
subtitle_state g_subtitles;

constexpr size_t longest_subtitle = 1023;

float world_time() {
  const widget_game_hooks& game = get_widget_game_hooks();
  // Without a clock hook the time stays 0, so no text ever runs out.
  return game.world_time != nullptr ? game.world_time() : 0.0f;
}

}  // namespace

void subtitles_init() {
  g_subtitles.active = true;
  // Runs once per program. A subtitles_disable made before the first init is overwritten here, a
  // later one is kept.
  if (!g_subtitles.enable_initialised) {
    g_subtitles.enabled = true;
    g_subtitles.enable_initialised = true;
  }
  text_block_params params;
  params.scale = 1.0f;
  params.align_x = 2;
  delete g_subtitles.widget;  // an init without a clear between: the old block goes
  g_subtitles.widget = new text_block_widget("subtitle", nullptr, 0.5f, 0.85f, params);
  g_subtitles.widget->hide();
}

void subtitles_clear() {
  delete g_subtitles.widget;
  g_subtitles.widget = nullptr;
  g_subtitles.active = false;
}

void subtitle_show(const char* text, float r, float g, float b, float a) {
  if (!g_subtitles.enabled || g_subtitles.widget == nullptr) return;
  if (text == nullptr) text = "";
  text_block_widget& w = *g_subtitles.widget;
  // The block's own colour, which its lines take on.
  w.widget::set_color(r, g, b, a);
  // The count stops at 1024, enough to tell a text that is too long. At 1023 the copy below still
  // has room for the terminator.
  const size_t length = strnlen(text, longest_subtitle + 1);
  if (length > longest_subtitle) fatal_errorf("Subtitle too long: %s", text);
  char copy[longest_subtitle + 1];
  std::memcpy(copy, text, length + 1);
  text_block_params params;
  params.align_x = 2;
  params.align_y = 1;
  params.separator = " ";
  params.max_width = 0.7f;
  params.line_spacing = 16.0f;
  params.scale = 1.0f;
  w.set_params(params);
  w.set_text(copy);
  w.set_layer(11);
  w.show();
  g_subtitles.duration = static_cast<float>(length) * 0.083333336f;
  g_subtitles.shown_at = world_time();
}

void subtitles_frame_advance() {
  if (!g_subtitles.enabled || !g_subtitles.active || g_subtitles.widget == nullptr) return;
  if (!g_subtitles.widget->is_shown()) return;
  // Strictly greater: 24 characters last 2.0 s and are still up at exactly 2.0.
  if (world_time() - g_subtitles.shown_at > g_subtitles.duration) g_subtitles.widget->hide();
}

void subtitles_enable() { g_subtitles.enabled = true; }
void subtitles_disable() { g_subtitles.enabled = false; }

void subtitles_render() {
  // The enable switch is not asked, so a text already up when subtitles go off keeps being drawn.
  if (g_subtitles.widget != nullptr && g_subtitles.widget->is_shown()) g_subtitles.widget->render();
}

text_block_widget* subtitle_widget() { return g_subtitles.widget; }
bool subtitles_enabled() { return g_subtitles.enabled; }

}  // namespace zv
