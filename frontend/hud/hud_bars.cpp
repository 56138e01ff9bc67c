/*
 * Draws value bars for the hero and for enemies as flat quads over bitmap frames, and keeps the
 * table of HUD hooks. Each render lets the base class draw first, then turns current values into
 * fractions and passes them to draw_bar_quad. The hero's panel also keeps a pulse, which
 * frame_advance moves and render turns into a colour. Enemy bars share a base class whose
 * direction sets the origin, the side of the face and the way the bar grows; a concrete class must
 * call make_frame in its constructor, since flip_horiz and the renders use the border unchecked.
 */
#include "frontend/hud/hud_bars.h"

#include <algorithm>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/pooled_string.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/hud/widget_layout.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

namespace {

constexpr int max_icon_path = 255;
constexpr float pulse_threshold = 0.4f;
constexpr float max_pulse_speed = 3.0f;

// The hero's hit points over their maximum; false without a hero.
bool hero_health(float& f) {
  // f is written only on success, so each caller picks its own value for a missing hero: full
  // health for the pulse, an empty bar for drawing.
  float hp = 0.0f, max = 0.0f;
  auto* ask = get_hud_hooks().hero_hit_points;
  if (ask == nullptr || !ask(hp, max)) return false;
  f = bar_fraction(hp, max);
  return true;
}

}  // namespace

void draw_bar_quad(const bar_geometry& g, float x, float y, float direction, float fill, float z, const float color[4]) {
  const float X = x * 640.0f, Y = y * 480.0f;
  float L = X + direction * g.left;
  const float R1 = X + direction * g.right_top;
  const float R2 = X + direction * g.right_bottom;
  float T = Y + g.top, B = Y + g.bottom;
  // Top and bottom edges are filled separately, which keeps the end slanted in proportion. For the
  // upper bar at X 0 and direction 1, L is 71 and the right ends are 147 and 137; a fill of 0.5
  // puts them at 109 and 104. Scaling to the real screen comes last, so everything above stays in
  // 640 x 480 pixels.
  float F1 = L + (R1 - L) * fill;
  float F2 = L + (R2 - L) * fill;
  const float sx = static_cast<float>(gfxGetScreenWidth()) / 640.0f;
  const float sy = static_cast<float>(gfxGetScreenHeight()) / 480.0f;
  L *= sx, F1 *= sx, F2 *= sx;
  T *= sy, B *= sy;
  gfxQuad q;
  gfxInitQuad(&q);
  // Vertices go top left, top right, bottom left, bottom right. With a negative direction the
  // filled end lies left of L, so the two swap places to keep that order.
  if (direction > 0.0f) {
    gfxSetQuadVPos(&q, 0, L, T);
    gfxSetQuadVPos(&q, 1, F1, T);
    gfxSetQuadVPos(&q, 2, L, B);
    gfxSetQuadVPos(&q, 3, F2, B);
  } else {
    gfxSetQuadVPos(&q, 0, F1, T);
    gfxSetQuadVPos(&q, 1, L, T);
    gfxSetQuadVPos(&q, 2, F2, B);
    gfxSetQuadVPos(&q, 3, L, B);
  }
  gfxSetQuadUV(&q, 0.0f, 0.0f, 1.0f, 1.0f);
  gfxSetQuadZ(&q, z);
  gfxSetQuadColor(&q, pack_argb(color));
  gfxListAddQuad(q);
}

// --- hero_status_widget ----------------------------------------------------------------------------

hero_status_widget::hero_status_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  head_icon_ = new bitmap_widget("info-web", this, 0.0f, 0.0f);
  head_icon_->set_layer(8);
  head_icon_->set_origin(0.5f, 0.0f);
  background_ = new bitmap_widget("health-web bkgd", this, 0.0f, 0.0f);
  background_->set_texture("interface\\tga\\E_healthbar_2_rows");
  background_->set_layer(1);
  background_->move_to(0.0f, 0.0f);
  stealth_icon_ = new bitmap_widget("info-stealth", this, 0.0f, 0.0f);
  stealth_icon_->set_layer(9);
  stealth_icon_->set_origin(0.5f, 0.0f);
  // An icon without its picture draws nothing (not a plain quad over the screen).
  head_icon_->set_flag(BITMAP_VALID, false);
  stealth_icon_->set_flag(BITMAP_VALID, false);
}

bool hero_status_widget::set_icon(bitmap_widget* icon, const char* name) {
  if (name == nullptr) name = "";
  const pooled_string path = pooled_string("interface\\tga\\") + name;
  // The prefix takes 14 characters, so a name may have up to 241. The check comes before the icon
  // is touched, so a refusal changes nothing.
  if (path.length() > max_icon_path) {
    warningf("HUD icon '%s': its path \"interface\\tga\\\" + name is longer than %d characters", name, max_icon_path);
    return false;
  }
  icon->set_texture(path.c_str());
  icon->move_to(38.0f, 0.0f);
  icon->resize(hud_values().hero_status_width, hud_values().hero_status_height);
  return true;
}

void hero_status_widget::set_head_icon(const char* name) { set_icon(head_icon_, name); }

void hero_status_widget::set_stealth_icon(const char* name) {
  // After a refused name the icon also keeps its present visibility.
  if (!set_icon(stealth_icon_, name)) return;
  stealth_icon_->hide();
  stealth_icon_->set_keeps_visibility();
}

void hero_status_widget::frame_advance(float dt) {
  if (!is_shown()) return;
  float f = 1.0f;
  if (!hero_health(f)) f = 1.0f;  // no hero: nothing to warn of
  // Above the threshold the pulse rests at 0, which render shows as plain red, and the next
  // warning starts by rising.
  if (f > pulse_threshold) {
    pulse = 0.0f;
    pulse_rising = true;
  } else {
    // Lower health pulses faster: a fraction of 0.4 gives speed 1, 0.2 gives 2, and about 0.133 or
    // less gives the cap of 3. At 0.2 with the default rates, the rise takes 0.25 of dt's unit and
    // the fall 0.5. The first test keeps zero and negative fractions out of the division.
    const float c = f <= 0.001f ? max_pulse_speed : std::min(pulse_threshold / f, max_pulse_speed);
    if (pulse_rising) {
      pulse += dt * c * pulse_rise_rate;
      if (pulse >= 1.0f) {
        pulse = 1.0f;
        pulse_rising = false;
      }
    } else {
      pulse -= dt * c * pulse_fall_rate;
      if (pulse <= 0.0f) {
        pulse = 0.0f;
        pulse_rising = true;
      }
    }
  }
  widget::frame_advance(dt);
}

void hero_status_widget::render() {
  widget::render();
  float health = 0.0f;
  if (!hero_health(health)) health = 0.0f;
  float color[4];
  // Red and yellow differ only in green, so that is the one channel that moves: a pulse of 0.5
  // gives green 0.3.
  for (int k = 0; k < 4; ++k) color[k] = bar_yellow[k] * pulse + bar_red[k] * (1.0f - pulse);
  draw_bar_quad(upper_bar_geometry, get_abs_x(), get_abs_y(), 1.0f, health, background_->layer_z() * 0.95f, color);
  float web = 0.0f, lo = 0.0f, hi = 0.0f, fill = 0.0f;
  auto* ask = get_hud_hooks().hero_webbing;
  // Web energy is measured from the low end of its range: 30 in a range of 10 to 50 fills 20 / 40
  // = 0.5.
  if (ask != nullptr && ask(web, lo, hi)) fill = bar_fraction(web - lo, hi - lo);
  draw_bar_quad(lower_bar_geometry, get_abs_x(), get_abs_y(), 1.0f, fill, background_->layer_z() * 0.99f, bar_blue);
}

// --- enemy bars ------------------------------------------------------------------------------------

enemy_bar_widget::enemy_bar_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)), critter_(critter) {
  set_origin(1.0f, 0.0f);
}

void enemy_bar_widget::set_origins() {
  // The origin is the edge the bar grows from: left for direction 1, right otherwise. The border
  // needs the same origin to stay aligned with the quads.
  const float ox = direction_ == 1 ? 0.0f : 1.0f;
  set_origin(ox, 0.0f);
  border_->set_origin(ox, 0.0f);
}

void enemy_bar_widget::make_frame(int32_t direction, const char* texture) {
  border_ = new bitmap_widget("health Border", this, 0.0f, 0.0f);
  border_->set_texture(texture);
  border_->set_layer(0);
  border_->move_to(0.0f, 0.0f);
  // Has to be set before set_origins, which reads it along with border_.
  direction_ = direction;
  set_origins();
  if (direction_ != 1) border_->flip_horiz();
}

void enemy_bar_widget::set_layer(int n) {
  // Applies only to a face that already exists; set_head_icon puts each new one on layer 3.
  if (face_ != nullptr) face_->set_layer(n + 2);
  if (border_ != nullptr) border_->set_layer(n);
}

void enemy_bar_widget::frame_advance(float dt) {
  if (is_shown()) widget::frame_advance(dt);
}

void enemy_bar_widget::set_head_icon(const char* texture) {
  face_ = new bitmap_widget("face indicator", this, 0.0f, 0.0f);
  face_->set_texture(texture != nullptr ? texture : "");
  face_->set_layer(3);
  face_->resize(64.0f, 64.0f);
  face_->set_origin(0.5f, 0.0f);
  face_->move_to(static_cast<float>(direction_) * 38.0f, 0.0f);
}

void enemy_bar_widget::scale_head_icon(float s) {
  if (face_ != nullptr) face_->set_scale(s);
}

void enemy_bar_widget::flip_horiz() {
  // The sign change turns the bars at the next render, while the face, border and origins must be
  // moved here. The face changes sides but is not mirrored, and a second call restores the first
  // state.
  direction_ = -direction_;
  if (face_ != nullptr) face_->move_to(static_cast<float>(direction_) * 38.0f, 0.0f);
  border_->flip_horiz();
  set_origins();
}

float enemy_bar_widget::health_fill() const {
  float hp = 0.0f, max = 0.0f;
  auto* ask = get_hud_hooks().critter_hit_points;
  entity* critter = critter_.get();
  if (critter == nullptr || ask == nullptr || !ask(critter, hp, max)) return 0.0f;
  return bar_fraction(hp, max);
}

bool enemy_bar_widget::draws_bars() const {
  auto* step = get_widget_game_hooks().state_step;
  const bool pausing = step != nullptr && step() == game_pause_step;
  return is_shown() && !pausing;
}

enemy_health_widget::enemy_health_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter)
    : enemy_bar_widget(name, parent, x, y, critter) {
  make_frame(-1, "interface\\tga\\E_healthbar_1_row");
}

void enemy_health_widget::render() {
  if (!draws_bars()) return;
  widget::render();
  const float d = static_cast<float>(direction_);
  draw_bar_quad(upper_bar_geometry, get_abs_x(), get_abs_y(), d, health_fill(), border_->layer_z() * 0.99f, bar_red);
}

enemy_status_widget::enemy_status_widget(const char* name, widget* parent, int16_t x, int16_t y, entity* critter)
    : enemy_bar_widget(name, parent, x, y, critter) {
  max_armor_ = current_armor_ = 100.0f;
  set_origin(1.0f, 0.0f);
  make_frame(-1, "interface\\tga\\E_healthbar_2_rows");
}

void enemy_status_widget::render() {
  if (!draws_bars()) return;
  widget::render();
  const float d = static_cast<float>(direction_);
  draw_bar_quad(upper_bar_geometry, get_abs_x(), get_abs_y(), d, health_fill(), border_->layer_z() * 0.99f, bar_red);
  draw_bar_quad(lower_bar_geometry, get_abs_x(), get_abs_y(), d, armor_fill(), layer_z() * 0.99f, bar_blue);
}

one_bar_enemy_status_widget::one_bar_enemy_status_widget(const char* name, widget* parent, int16_t x, int16_t y,
                                                         entity* critter)
    : enemy_bar_widget(name, parent, x, y, critter) {
  max_armor_ = current_armor_ = 100.0f;
  set_origin(1.0f, 0.0f);
  make_frame(-1, "interface\\tga\\E_healthbar_1_row");
}

void one_bar_enemy_status_widget::render() {
  if (!draws_bars()) return;
  widget::render();
  const float d = static_cast<float>(direction_);
  const float h = health_fill(), a = armor_fill();
  // Health and armour each own half of the bar. The blue quad spans both and the red one is then
  // drawn over its start: health 0.5 and armour 1 give blue to 0.75 and red to 0.25, so the blue
  // left showing is the armour's half.
  draw_bar_quad(upper_bar_geometry, get_abs_x(), get_abs_y(), d, h / 2.0f + a / 2.0f, border_->layer_z() * 0.99f, bar_blue);
  draw_bar_quad(upper_bar_geometry, get_abs_x(), get_abs_y(), d, h / 2.0f, border_->layer_z() * 0.98f, bar_red);
}

// --- hooks -----------------------------------------------------------------------------------------

namespace {
hud_hooks& hooks_table() {
  // A local static is built on first use, so hooks can be set even while other static objects are
  // being initialised.
  static hud_hooks table;
  return table;
}
}  // namespace

// Replaces the whole table, so a caller changing one hook should start from a copy of
// get_hud_hooks().
void set_hud_hooks(const hud_hooks& hooks) { hooks_table() = hooks; }
const hud_hooks& get_hud_hooks() { return hooks_table(); }

}  // namespace zv
