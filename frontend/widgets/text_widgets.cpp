/*
 * Looks up, measures, wraps and draws texts. The font gives sizes in pixels, which become
 * fractions of the screen for placing and wrapping, and text_widget::render turns the final
 * position back into pixels for the font. A block's layout measures growing candidate lines with
 * its own font and makes one text_widget child for each finished line. Every such child loads the
 * font by name for itself, so block and lines release their fonts independently. The last two
 * classes work per frame and move existing widgets.
 */
#include "frontend/widgets/text_widgets.h"

#include <algorithm>
#include <cstring>

#include "core/base/random.h"
#include "core/config/localizer.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

namespace {

// A load is paired with one release_font by the widget that keeps the pointer. The result is null
// without a font manager, so the measuring and drawing code tests font_ first.
font* load_font(const char* name) {
  return font_manager::instance != nullptr ? font_manager::instance->load_font(pooled_string(name)) : nullptr;
}

void release_font(font* f) {
  if (f != nullptr && font_manager::instance != nullptr) font_manager::instance->release_font(f);
}

pooled_string localized(const pooled_string& raw) {
  // An empty text fails the '$' test on its terminator and comes back as it is. Without a
  // localizer a key is shown as written, '$' included.
  if (raw.c_str()[0] != '$' || localizer::instance == nullptr) return raw;
  pooled_string out;
  localizer::instance->resolve(raw, out);
  return out;
}

// Only a "$" text is looked up, so a plain text of any length stays out of the string pool.
void localize_into(const char* text, node_string& out) {
  // Null counts as the empty text, which leaves a block without lines.
  if (text == nullptr) text = "";
  if (text[0] == '$') out = localized(pooled_string(text)).c_str();
  else out = text;
}

// A float, so that pixel widths divide into fractions: 320 pixels on a screen 640 wide give 0.5.
float screen_width() { return static_cast<float>(gfxGetScreenWidth()); }
float screen_height() { return static_cast<float>(gfxGetScreenHeight()); }

}  // namespace

// --- text_widget --------------------------------------------------------------------------------------

text_widget::text_widget(const char* name, widget* parent, float x, float y, float scale, const char* text,
                         const char* font_name, float shear)
    : widget(name, parent, x, y), font_(load_font(font_name)), raw_text_(text), shear_(shear) {
  text_ = localized(raw_text_);
  // The scale is kept in the widget, so the measurements below, which use the absolute scale,
  // follow the parent's scale too.
  widget::set_scale(scale, scale);
}

text_widget::~text_widget() { release_font(font_); }

float text_widget::get_width() const {
  if (font_ == nullptr) return 0.0f;
  return font_->text_width(text_.c_str(), text_.length()) / screen_width() * get_abs_scale(0);
}

float text_widget::get_height() const {
  if (font_ == nullptr) return 0.0f;
  return font_->max_glyph_height(text_.c_str(), text_.length()) / screen_height() * get_abs_scale(1);
}

void text_widget::set_text(const char* text) {
  raw_text_ = text;
  text_ = localized(raw_text_);
}

void text_widget::set_font(const char* font_name) {
  release_font(font_);
  font_ = load_font(font_name);
}

void text_widget::render() {
  if (!is_shown()) return;
  // One colour serves the whole text, that of corner 0; the other three corners have no effect
  // here.
  const uint32_t color = pack_argb(get_abs_corner_color(0));
  update_abs_position();
  const float w = get_width(), h = get_height();
  float x = 0.0f, y = 0.0f;
  // Any other alignment value leaves the coordinate at 0, which puts the text at the parent's
  // origin on that axis.
  switch (align_x) {
    case 0: x = get_x(); break;
    case 1: x = get_x() - w; break;
    case 2: x = get_x() - w * 0.5f; break;
    default: break;
  }
  // The font is given the lower edge of the text and y grows downwards, so a top anchor adds the
  // full height. With y 0.5 and h 0.12 the four cases give 0.62, 0.5, 0.56 and 0.54.
  switch (align_y) {
    case 0: y = get_y() + h; break;
    case 1: y = get_y(); break;
    case 2: y = get_y() + h * 0.5f; break;
    case 3: y = get_y() + h * 0.3333333f; break;
    default: break;
  }
  x += get_parent_x();
  y += get_parent_y();
  if (font_ != nullptr) {
    font_->draw_text(text_.c_str(), color, x * screen_width(), y * screen_height(), layer_z(), get_abs_scale(0),
                     get_abs_scale(1));
  }
  render_children();
}

// --- text_block_widget ---------------------------------------------------------------------------------

text_block_widget::text_block_widget(const char* name, widget* parent, float x, float y, const text_block_params& p)
    : widget(name, parent, x, y),
      scale_(p.scale),
      font_name_(p.font),
      max_lines_(p.max_lines),
      line_spacing_(p.line_spacing),
      max_width_(p.max_width),
      separator_(p.separator),
      color_{p.color[0], p.color[1], p.color[2], p.color[3]},
      align_x_(p.align_x),
      align_y_(p.align_y) {
  // Text and font must both be in place before layout, which measures the one with the other.
  localize_into(p.text.c_str(), text_);
  font_ = load_font(font_name_.c_str());
  layout();
}

// The lines hold fonts of their own and are deleted afterwards, by the base destructor.
text_block_widget::~text_block_widget() { release_font(font_); }

text_block_params text_block_widget::get_params() const {
  text_block_params p;
  p.scale = scale_;
  p.font = font_name_;
  p.max_lines = max_lines_;
  p.line_spacing = line_spacing_;
  p.max_width = max_width_;
  p.separator = separator_;
  // This is the text after any lookup, so a key that was resolved comes back as its value.
  p.text = pooled_string(text_.c_str());
  std::copy(color_, color_ + 4, p.color);
  p.align_x = align_x_;
  p.align_y = align_y_;
  return p;
}

const text_widget* text_block_widget::line(int i) const {
  // The cast is unchecked and rests on the block's children being the text_widgets that add_line
  // makes.
  return i >= 0 && i < static_cast<int>(children().size()) ? static_cast<const text_widget*>(children()[i]) : nullptr;
}

float text_block_widget::get_width() const {
  float w = 0.0f;
  for (const widget* l : children()) w = std::max(w, l->get_width());
  return w;
}

float text_block_widget::get_height() const {
  float h = 0.0f;
  // Only heights are summed; line_spacing_ does not enter.
  for (const widget* l : children()) h += l->get_height();
  return h;
}

void text_block_widget::set_color(float r, float g, float b, float a) {
  color_[0] = r, color_[1] = g, color_[2] = b, color_[3] = a;
  for (widget* l : children()) l->set_color(r, g, b, a);
}

void text_block_widget::set_shear_angle(float angle) {
  for (widget* l : children()) l->set_shear_angle(angle);
}

void text_block_widget::set_text_scale(float s) {
  scale_ = s;
  // Breaks and line positions stay as they are; the next layout measures with the new scale.
  for (widget* l : children()) l->set_scale(s, s);
}

void text_block_widget::set_line_spacing(int16_t n) {
  line_spacing_ = n;
  int i = 0;
  for (widget* l : children()) l->move_to(0.0f, static_cast<float>(i++) * static_cast<float>(n));
}

void text_block_widget::set_params(const text_block_params& p) {
  scale_ = p.scale;
  // The comparison needs the old name, so font_name_ is overwritten only after this block. With an
  // equal name the loaded font simply stays.
  if (!(p.font == font_name_)) {
    font* old = font_;
    font_ = load_font(p.font.c_str());
    release_font(old);
  }
  font_name_ = p.font;
  max_lines_ = p.max_lines;
  line_spacing_ = p.line_spacing;
  max_width_ = p.max_width;
  separator_ = p.separator;
  // A "$" text stays a key in text_ here. The measuring in layout and the constructor of the line
  // widget each look it up for themselves.
  text_ = p.text.c_str();
  std::copy(p.color, p.color + 4, color_);
  align_x_ = p.align_x;
  align_y_ = p.align_y;
  layout();
}

void text_block_widget::set_text(const char* text) {
  localize_into(text, text_);
  layout();
}

void text_block_widget::add_line(const char* text) {
  // lines_used_ is still the index of the new line: with a spacing of 10 the third line is placed
  // at 20.
  const float y = static_cast<float>(lines_used_) * line_spacing_;
  // The line registers itself with the block through the parent argument, and the block then owns
  // and deletes it.
  auto* line = new text_widget("block text", this, 0.0f, y, scale_, text, font_name_.c_str(), 0.0f);
  line->set_color(color_[0], color_[1], color_[2], color_[3]);
  line->align_x = align_x_;
  // A centred block has its lines placed one by one at the end of layout, so each line is anchored
  // at its top.
  line->align_y = align_y_ == 2 ? 0 : align_y_;
  // A block that is already shown gets no further show call for lines made later, so they take
  // over its state here.
  line->set_flag(WIDGET_SHOWN, (flags_ & WIDGET_SHOWN) != 0);
  line->set_flag(WIDGET_HIDDEN_DURING_PAUSE, (flags_ & WIDGET_HIDDEN_DURING_PAUSE) != 0);
  ++lines_used_;
}

void text_block_widget::layout() {
  // Finishing the events first brings a running move to its target, so get_y below is the final
  // position. It also cancels a delayed show or hide.
  clear_events();
  delete_children();
  lines_used_ = 0;
  const size_t n = text_.size();
  // Any other text gives at least one line, even one made of spaces alone.
  if (n == 0) return;
  // What a text widget of the block's scale and font, without a parent, would measure.
  const auto measure = [this](const node_string& candidate) -> float {
    if (font_ == nullptr) return 0.0f;
    // The line widget will show the value of a key, so the value is what has to fit.
    if (candidate[0] == '$') {
      const pooled_string shown = localized(pooled_string(candidate.c_str()));
      return font_->text_width(shown.c_str(), shown.length()) / screen_width() * scale_;
    }
    return font_->text_width(candidate.data(), static_cast<int>(candidate.size())) / screen_width() * scale_;
  };
  node_string built;
  node_string candidate;
  size_t pos = 0;
  while (pos < n) {
    const size_t start = pos;
    while (pos < n && text_[pos] == ' ') ++pos;
    const size_t word_start = pos;
    while (pos < n && text_[pos] != ' ') ++pos;
    if (start >= pos) continue;
    // With room for five characters, "aa bb cc" goes like this: built grows to "aa", then to "aa
    // bb". "aa bb cc" is too wide, so "aa bb" becomes a line and built restarts as "cc", which is
    // added after the loop.
    candidate.assign(built).append(text_, start, pos - start);
    if (measure(candidate) <= max_width_) {
      built.swap(candidate);
    } else if (!built.empty()) {
      add_line(built.c_str());
      // The word opens the next line without its leading spaces and without being measured. If it
      // is too wide by itself, the next word or the end of the text sends it out alone.
      built.assign(text_, word_start, pos - word_start);
    } else if (lines_used_ == 0) {
      // A too wide word at the very start keeps its leading spaces; in the branch below they are
      // dropped.
      add_line(node_string(text_, start, pos - start).c_str());
    } else {
      add_line(node_string(text_, word_start, pos - word_start).c_str());
    }
  }
  if (!built.empty()) add_line(built.c_str());
  if (align_y_ == 2) {
    const float h_all = get_height();
    // The average line height serves as the step, in place of line_spacing_: three lines of 0.12
    // together stand 0.04 apart.
    const float h = h_all / static_cast<float>(lines_used_);
    int i = 0;
    for (widget* l : children()) l->set_rel_y_raw(get_y() - h_all * 0.5f + static_cast<float>(i++) * h);
  }
}

// --- vibe_text_block_widget ------------------------------------------------------------------------------

void vibe_text_block_widget::frame_advance(float dt) {
  if (enabled_) {
    countdown_ -= dt;
    timer_ += dt;
    // Both clocks run from the start, so with a countdown of 2 and an interval of 0.5 the first
    // jump comes just after 2 seconds. After it the countdown stays negative and the interval
    // alone decides.
    if (countdown_ < 0.0f && timer_ > interval_) {
      // Two named draws fix which number goes to x and which to y; as call arguments their order
      // would be unspecified.
      const float r1 = zv_rand_unit();
      const float r2 = zv_rand_unit();
      move_to(center_x_ + r1 * range_x_, center_y_ + r2 * range_y_);
      timer_ = 0.0f;
    }
  }
  text_block_widget::frame_advance(dt);
}

// --- blur_text_widget -------------------------------------------------------------------------------------

void blur_text_widget::add_text_widget(ui_widget* w, int slot) {
  if (slot < 0 || slot >= trail_count) return;
  // 0 marks an empty slot, so a null widget clears it.
  trails_[slot] = w != nullptr ? w->script_handle() : 0;
}

void blur_text_widget::clear_trails() { std::fill(trails_, trails_ + trail_count, 0u); }

ui_widget* blur_text_widget::trail(int slot) const {
  return slot >= 0 && slot < trail_count && trails_[slot] != 0 ? ui_widget::from_script_handle(trails_[slot]) : nullptr;
}

void blur_text_widget::frame_advance(float) {
  // Going from last to first, each leader still stands where the previous frame left it. The other
  // direction would pull the whole chain along with trail 0 in a single frame.
  for (int i = trail_count - 1; i >= 1; --i) {
    ui_widget* follower = trail(i);
    ui_widget* leader = trail(i - 1);
    // An empty slot breaks the chain: neither it nor the trail after it is moved.
    if (follower != nullptr && leader != nullptr)
      follower->set_position(leader->get_x() + offset_x_, leader->get_y() + offset_y_);
  }
}

}  // namespace zv
