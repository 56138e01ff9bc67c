/*
 * Keeps a tree of widgets and the queue of timed events that each one owns. A setter changes a
 * relative value, then an update_abs method combines it with the parent's absolute value and walks
 * down the children, so a parent is finished before its children read it. frame_advance runs the
 * events, which act through the same setters, and then advances the children; render draws the
 * shown children in layer order. A parent owns its children and deletes them with itself. The two
 * functions at the end set up the shared transforms for interface drawing and put the projection
 * back.
 */
#include "frontend/widgets/widget.h"

#include <algorithm>
#include <cmath>

#include "core/base/ftol.h"
#include "frontend/widgets/widget_event.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/view/geometry_manager.h"

namespace zv {

namespace {

// The hooks may be unset, so users test each function pointer before calling it.
widget_game_hooks g_game_hooks;

uint32_t channel_byte(float c) {
  // The value is cut and then clamped: 0.5 gives 127, 1.5 gives 255 and a negative value gives 0.
  const int32_t v = ftol_truncate(c * 255.0f);
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

}  // namespace

uint32_t pack_argb(const float rgba[4]) {
  // The input runs red, green, blue, alpha, but alpha goes into the top byte: {1, 0.5, 0, 1} packs
  // to 0xFFFF7F00.
  return channel_byte(rgba[3]) << 24 | channel_byte(rgba[0]) << 16 | channel_byte(rgba[1]) << 8 | channel_byte(rgba[2]);
}

void set_widget_game_hooks(const widget_game_hooks& hooks) { g_game_hooks = hooks; }
const widget_game_hooks& get_widget_game_hooks() { return g_game_hooks; }

// --- Events -----------------------------------------------------------------------------------------

float widget_event::progress(float dt) const {
  // elapsed already includes this frame's dt when frame_advance asks.
  if (elapsed < start) return 0.0f;
  if (duration == 0.0f) return 1.0f;
  if (end() <= elapsed) return 1.0f;
  // This is the share of the way still left, not of the whole way. For a duration of 1 and frames
  // of 0.25 it gives 1/3, 1/2 and 1, so a move from 0 to 12 goes through 4 and 8 and arrives on
  // the third frame. The returns above keep the divisor positive.
  const float p = dt / (end() - elapsed);
  return p > 1.0f ? 1.0f : (p < 0.0f ? 0.0f : p);
}

color_event::color_event(widget* w, float s, float d, float r, float g, float b, float a)
    : widget_event(COLOR, w, s, d), to{r, g, b, a} {
  // The starting colours are taken when the event is queued, not when it begins.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) start_color[c][k] = w->get_rel_corner_color(c)[k];
}

void color_event::apply(float p) {
  // This blends from the stored colours, unlike the events below, which go on from the current
  // value. While the event waits p is 0 and the stored colours are written back, so a set_color
  // made meanwhile does not last.
  float out[16];
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) out[c * 4 + k] = start_color[c][k] * (1.0f - p) + to[k] * p;
  target->set_corner_colors(out);
}

void move_event::apply(float p) {
  // No starting point is kept: each step covers a share of the distance from wherever the widget
  // stands now, so a position set in between is taken up smoothly.
  const float x = target->get_x(), y = target->get_y();
  target->move_to(x + (to_x - x) * p, y + (to_y - y) * p);
}

void rotation_event::apply(float p) {
  const float a = target->get_rotation();
  target->set_rotation(a + (to - a) * p);
}

void scale_event::apply(float p) {
  const float sx = target->get_scale(0), sy = target->get_scale(1);
  target->set_scale(sx + (to_x - sx) * p, sy + (to_y - sy) * p);
}

// --- Construction and destruction ---------------------------------------------------------------

widget::widget(const char* name, widget* parent, float x, float y)
    : name_(name), parent_(parent), x_(pixel_rule_x(x)), y_(pixel_rule_y(y)) {
  // White with full alpha is neutral under the multiplication in update_abs_color.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) color_[c][k] = abs_color_[c][k] = parent_color_[c][k] = 1.0f;
  // This sets layer and depth too. The virtual calls it makes on this widget still reach the base
  // versions, because the derived part is not built yet.
  if (parent_ != nullptr) parent_->add_child(this);
  // A detached widget does not take its parent's values and keeps its own parent_ members as they
  // are.
  if (parent_ != nullptr && !is_detached()) {
    parent_x_ = parent_->abs_x_, parent_y_ = parent_->abs_y_;
    parent_scale_x_ = parent_->abs_scale_x_, parent_scale_y_ = parent_->abs_scale_y_;
  }
  abs_x_ = parent_x_ + x_, abs_y_ = parent_y_ + y_;
  abs_scale_x_ = parent_scale_x_ * scale_x_, abs_scale_y_ = parent_scale_y_ * scale_y_;
  update_abs_rotation();
  update_abs_color();
}

widget::~widget() {
  // Events are finished while the children still exist, because both clear_events and the setters
  // it triggers walk down to them.
  widget::clear_events();
  destroy_children();
  if (parent_ != nullptr) parent_->drop_from_children(this);
}

void widget::destroy_children() {
  node_vector<widget*> doomed;
  // The list is emptied before the first delete, so code run by a child's destructor finds no
  // half-deleted siblings in it.
  doomed.swap(children_);
  for (widget* child : doomed) {
    child->parent_ = nullptr;  // nothing to take it off: the list is gone already
    delete child;
  }
}

void widget::drop_from_children(widget* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void widget::delete_child(widget* child) {
  // Null and widgets that are not direct children are ignored and not deleted.
  if (child == nullptr || std::find(children_.begin(), children_.end(), child) == children_.end()) return;
  drop_from_children(child);
  child->parent_ = nullptr;
  delete child;
}

void widget::delete_children() { destroy_children(); }

// --- Visibility -------------------------------------------------------------------------------------

bool widget::is_shown() const {
  // Only the widget's own flags count. A hidden parent keeps its children off the screen by not
  // being rendered itself.
  if ((flags_ & WIDGET_SHOWN) == 0) return false;
  const int32_t step = g_game_hooks.state_step != nullptr ? g_game_hooks.state_step() : 0;
  return step != game_pause_step || (flags_ & WIDGET_HIDDEN_DURING_PAUSE) == 0;
}

void widget::show() {
  if ((flags_ & WIDGET_SHOWN) == 0) {
    flags_ |= WIDGET_SHOWN;
    // The mark is used up by the show, so the next hide has to set it again.
    if (keeps_visibility()) flags_ &= ~WIDGET_WAS_VISIBLE;
  }
  // A child's show may add or remove children of this one (a kind that lays itself out again).
  for (size_t i = 0; i < children_.size(); ++i) {
    widget* child = children_[i];
    if (child->is_detached()) continue;
    // The mark is read before child->show clears it. A child that was already hidden when its
    // parent was hidden has no mark and stays hidden now.
    if (child->keeps_visibility() && !child->was_visible()) continue;
    child->show();
  }
}

void widget::hide() {
  if ((flags_ & WIDGET_SHOWN) != 0) {
    // Running events jump to their end values and a delayed show or hide is dropped, for the
    // children as well.
    clear_events();
    // is_shown must be asked before the flag goes. It is also false for a widget hidden by the
    // pause, which therefore gets no mark.
    if (is_shown() && keeps_visibility()) flags_ |= WIDGET_WAS_VISIBLE;
    flags_ &= ~WIDGET_SHOWN;
  }
  // Children are hidden even if this widget already was.
  for (size_t i = 0; i < children_.size(); ++i) {
    widget* child = children_[i];
    if (!child->is_detached()) child->hide();
  }
}

void widget::set_flag_recursive(uint32_t bits, bool on) {
  set_flag(bits, on);
  // Detached children are included, unlike in show and hide.
  for (widget* child : children_) child->set_flag_recursive(bits, on);
}

void widget::set_delayed_visibility(int action, float seconds) {
  // Action 1 shows, 2 hides and 0 means nothing is waiting. There is one slot, so a new call
  // replaces the one before.
  delayed_visibility_ = action;
  delayed_visibility_time_ = seconds;
}

bool widget::is_faded() const {
  // Absolute colours are tested, so a faded parent makes its children count as faded. The exact
  // comparison works because products of 1 stay exactly 1.
  for (const auto& corner : abs_color_)
    if (corner[3] != 1.0f) return true;
  return false;
}

// --- Events -----------------------------------------------------------------------------------------

void widget::clear_events() {
  node_list<widget_event*> finished;
  // The queue is moved to a local list first, so the events applied below cannot disturb the loop
  // if they touch the queue.
  finished.swap(events_);
  // This tells a frame_advance further up the call stack that its iterator and its event are no
  // longer valid.
  ++queue_generation_;
  for (widget_event* e : finished) {
    // Events are applied in queue order, so among several of one kind the last one decides the
    // final value.
    e->apply(1.0f);
    delete e;
  }
  delayed_visibility_ = 0;
  delayed_visibility_time_ = 0.0f;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->clear_events();
}

// The events are dropped where they stand, without reaching their targets. Children and a delayed
// show or hide are left alone.
void widget::remove_wevents() {
  node_list<widget_event*> dropped;
  dropped.swap(events_);
  ++queue_generation_;
  for (widget_event* e : dropped) delete e;
}

void widget::add_event(widget_event* added) {
  // The queue takes ownership of the event and deletes it once it has ended or been cleared.
  if (added == nullptr) return;
  // The queue is ordered by waiting time; an event with an equal wait goes behind those already
  // there.
  auto at = events_.begin();
  while (at != events_.end() && (*at)->wait() <= added->wait()) ++at;
  // Same-kind events in front that would still run when the new one begins end where it begins.
  for (auto it = events_.begin(); it != at; ++it) {
    widget_event& e = **it;
    if (e.kind != added->kind || !(e.remaining() > added->wait()) || e.ended()) continue;
    if (!e.started() && e.wait() > added->wait()) {
      e.start = e.elapsed + added->wait();
      e.duration = 0.0f;
    } else {
      // An event with start 0, duration 2 and elapsed 0.5 meets a new one that waits 1: its
      // duration becomes 1 + 0.5 - 0 = 1.5, so it ends in one second. It still reaches its own
      // target, only sooner.
      e.duration = added->wait() + e.elapsed - e.start;
    }
  }
  // The new one ends where a later same-kind event begins.
  for (auto it = at; it != events_.end(); ++it) {
    const widget_event& e = **it;
    if (e.kind != added->kind || !(added->remaining() > e.wait()) || added->ended()) continue;
    if (!added->started() && added->wait() > e.wait()) {
      added->start = added->elapsed + e.wait();
      added->duration = 0.0f;
    } else {
      // A new event with start 0 and duration 3 in front of one that waits 2 is cut to a duration
      // of 2.
      added->duration = e.wait() + added->elapsed - added->start;
    }
  }
  events_.insert(at, added);
}

void widget::move_to(float start, float duration, float x, float y) {
  // The pixel rule is applied when the move is queued, in the same way as the immediate move_to
  // does it.
  add_event(new move_event(this, start, duration, pixel_rule_x(x), pixel_rule_y(y)));
}

void widget::scale_to(float start, float duration, float s) { scale_to(start, duration, s, s); }

void widget::scale_to(float start, float duration, float sx, float sy) {
  add_event(new scale_event(this, start, duration, sx, sy));
}

void widget::rotate_to(float start, float duration, float angle) {
  add_event(new rotation_event(this, start, duration, angle));
}

void widget::color_to(float start, float duration, float r, float g, float b, float a) {
  add_event(new color_event(this, start, duration, r, g, b, a));
}

void widget::fade_to(float start, float duration, float alpha) {
  // The target colour is that of corner 0 at this moment, for all four corners; colour events
  // still waiting in the queue are not considered.
  add_event(new color_event(this, start, duration, color_[0][0], color_[0][1], color_[0][2], alpha));
}

// --- Frame and drawing --------------------------------------------------------------------------

void widget::frame_advance(float dt) {
  // There is no test for being shown, because a hidden widget must still count down to its delayed
  // show.
  if (delayed_visibility_ != 0) {
    delayed_visibility_time_ -= dt;
    if (delayed_visibility_time_ <= 0.0f) {
      // The slot is emptied before the call, so a show or hide that sets a new delay does not have
      // it wiped out.
      const int32_t action = delayed_visibility_;
      delayed_visibility_ = 0;
      delayed_visibility_time_ = 0.0f;
      if (action == 1) show();
      else if (action == 2) hide();
    }
  }
  for (auto it = events_.begin(); it != events_.end();) {
    widget_event* e = *it;
    e->elapsed += dt;
    const float p = e->progress(dt);
    const uint32_t generation = queue_generation_;
    e->apply(p);
    // This must come before e->ended(), since a cleared queue has already deleted e.
    if (generation != queue_generation_) break;  // the apply finished or dropped the queue
    if (e->ended()) {
      it = events_.erase(it);
      delete e;
    } else {
      ++it;
    }
  }
  // Children come after the widget's own events and so start from its new position, scale and
  // colour. The index and the size are read again each time because a child may change the list.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->frame_advance(dt);
}

void widget::render() { render_children(); }

void widget::render_children() {
  // Insertion sort: children of one layer keep their order, and a list sorted last frame costs one
  // pass.
  for (size_t i = 1; i < children_.size(); ++i) {
    widget* w = children_[i];
    size_t j = i;
    // The strict comparison leaves equal layers in place. Low layers come first, so higher ones
    // are drawn later.
    while (j > 0 && children_[j - 1]->layer_ > w->layer_) {
      children_[j] = children_[j - 1];
      --j;
    }
    children_[j] = w;
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    widget* child = children_[i];
    if (child->is_shown()) child->render();
  }
}

float widget::layer_z() const {
  // A higher layer gives a smaller z: layer 0 at depth 0 lies at about 1000, layer 1 at about
  // 916.7. One depth step takes off a hundredth of a layer step, so nesting less than 100 levels
  // deep stays within its layer.
  return static_cast<float>(12 - layer_) * 83.33333f - static_cast<float>(depth_) * 0.8333333f + 0.0001f;
}

void widget::to_screen(float point[2], float color[4], int corner) const {
  // The order matters: scale and rotation act around the widget's own origin, then its position is
  // added. With scale 2, no rotation, position 0.5 and a width of 640, x 0.1 becomes 0.7 and then
  // 448 pixels.
  const float x = point[0] * abs_scale_x_, y = point[1] * abs_scale_y_;
  const float rx = x * rotation_matrix_[0] + y * rotation_matrix_[1];
  const float ry = x * rotation_matrix_[2] + y * rotation_matrix_[3];
  point[0] = (rx + abs_x_) * static_cast<float>(gfxGetScreenWidth());
  point[1] = (ry + abs_y_) * static_cast<float>(gfxGetScreenHeight());
  for (int k = 0; k < 4; ++k) color[k] *= abs_color_[corner & 3][k];
}

// --- Geometry and colour ------------------------------------------------------------------------

void widget::move_to(float x, float y) {
  x_ = pixel_rule_x(x);
  y_ = pixel_rule_y(y);
  update_abs_position();
}

void widget::set_scale(float s) { set_scale(s, s); }

void widget::set_scale(float sx, float sy) {
  scale_x_ = sx;
  scale_y_ = sy;
  update_abs_scale();
}

void widget::set_rotation(float angle) {
  rotation_ = angle;
  update_abs_rotation();
}

vector3d widget::get_corner_color(int corner) const {
  // An index outside 0 to 3 gives black.
  if (corner < 0 || corner > 3) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(color_[corner][0], color_[corner][1], color_[corner][2]);
}

// All four corners receive the alpha of corner 0.
void widget::set_color(float r, float g, float b) { set_color(r, g, b, color_[0][3]); }

void widget::set_corner_colors(const float colors[16]) {
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) color_[c][k] = colors[c * 4 + k];
  update_abs_color();
}

void widget::set_color(float r, float g, float b, float a) {
  for (auto& corner : color_) corner[0] = r, corner[1] = g, corner[2] = b, corner[3] = a;
  update_abs_color();
}

void widget::set_alpha(float a) {
  // Each corner keeps its own red, green and blue, so a gradient survives.
  for (auto& corner : color_) corner[3] = a;
  update_abs_color();
}

void widget::set_subrect(float x0, float y0, float x1, float y1) {
  subrect_[0] = x0, subrect_[1] = y0, subrect_[2] = x1, subrect_[3] = y1;
}

void widget::update_abs_position() {
  // A detached widget skips this and goes on with the parent values it last held; the same holds
  // for scale, rotation and colour below.
  if (parent_ != nullptr && !is_detached()) parent_x_ = parent_->abs_x_, parent_y_ = parent_->abs_y_;
  // Positions are only added up. The parent's scale and rotation do not move a child, so code that
  // wants that has to work out the offset itself.
  abs_x_ = parent_x_ + x_;
  abs_y_ = parent_y_ + y_;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->update_abs_position();
}

void widget::update_abs_scale() {
  if (parent_ != nullptr && !is_detached()) parent_scale_x_ = parent_->abs_scale_x_, parent_scale_y_ = parent_->abs_scale_y_;
  abs_scale_x_ = parent_scale_x_ * scale_x_;
  abs_scale_y_ = parent_scale_y_ * scale_y_;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->update_abs_scale();
}

void widget::update_abs_rotation() {
  if (parent_ != nullptr && !is_detached()) parent_rotation_ = parent_->abs_rotation_;
  // Angles add up, and the matrix for to_screen is stored here so that the sine and cosine are not
  // computed for every point.
  abs_rotation_ = parent_rotation_ + rotation_;
  const float c = std::cos(abs_rotation_), s = std::sin(abs_rotation_);
  rotation_matrix_[0] = c, rotation_matrix_[1] = -s, rotation_matrix_[2] = s, rotation_matrix_[3] = c;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->update_abs_rotation();
}

void widget::update_abs_color() {
  if (parent_ != nullptr && !is_detached()) {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) parent_color_[c][k] = parent_->abs_color_[c][k];
  }
  // Each channel of each corner is multiplied: a parent alpha of 0.5 and an own alpha of 0.5 give
  // 0.25.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) abs_color_[c][k] = parent_color_[c][k] * color_[c][k];
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->update_abs_color();
}

// --- Tree -------------------------------------------------------------------------------------------

void widget::add_child(widget* child) {
  // parent_ is not set here; the widget constructor has set it before the call.
  children_.push_back(child);
  child->set_layer(layer_);
  child->set_depth(depth_ + 1);
}

void widget::set_layer(int layer) {
  layer_ = layer;
  // The whole subtree takes the same layer, so a child that needs a different one must get it
  // after its parent.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->set_layer(layer);
}

void widget::set_depth(int depth) {
  depth_ = depth;
  for (widget* child : children_) child->set_depth(depth + 1);
}

// --- The interface projection ---------------------------------------------------------------------

namespace {
// There is one saved matrix, so a begin and end pair cannot be nested inside another.
matrix4x4 saved_projection;
}

void interface_render_begin() {
  // The renderer's scene sees the interface space through the identity view as well: entity
  // widgets place their meshes there (a new scene's view is the root's, which no camera sets).
  gfxSetViewMatrix(matrix4x4());
  geometry_manager* gm = geometry_manager::instance;
  if (gm == nullptr) return;
  // Saved before it is replaced below. World and view are not saved and remain the identity after
  // the end call.
  saved_projection = gm->get_xform(geometry_manager::PROJECTION);
  gm->set_xform(geometry_manager::WORLD, matrix4x4());
  gm->set_xform(geometry_manager::VIEW, matrix4x4());
  gm->set_xform(geometry_manager::PROJECTION, matrix4x4().make_scale(vector3d(1.0f, 1.3333334f, 1.0f)));
}

void interface_render_end() {
  // This relies on an earlier begin having filled saved_projection.
  if (geometry_manager::instance != nullptr) geometry_manager::instance->set_xform(geometry_manager::PROJECTION, saved_projection);
}

}  // namespace zv
