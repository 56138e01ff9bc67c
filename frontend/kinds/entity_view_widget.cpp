/*
 * Shows a game entity as a widget: the constructor has the entity maker build it from a file, and
 * the widget then places, animates and draws it. Changes of position, rotation or scale end in
 * place_entity, which turns the widget's world matrix and base_orientation_ into the entity's
 * placement. frame_advance steps the entity, its conglomerate members and the listed animations,
 * and render draws the entity before the child widgets. The entity can also end elsewhere;
 * entity_ended then clears the pointers to it, and a widget without an entity goes on working as
 * an empty one.
 */
#include "frontend/kinds/entity_view_widget.h"

#include <cstring>
#include <numbers>

#include "core/math/color32.h"
#include "core/math/po.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/components/time_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/maker/entity_maker.h"
#include "frontend/script_widget_makers.h"
#include "frontend/widgets/widget_event.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

// The entity's members when it is a conglomerate, copied: a step may change the member list.
node_vector<entity*> members_of(entity* e) {
  node_vector<entity*> out;
  if (!e->is_a_conglomerate()) return out;
  const int n = conglomerate_member_count(e);
  // A negative count cast to size_t would ask for a huge reserve, so it is taken as 0.
  out.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i)
    if (entity* m = conglomerate_member_at(e, i)) out.push_back(m);
  return out;
}

void advance_one(entity* e, float dt) {
  // Each entity runs on its own time scale: with dt 0.02 and a scale of 0.5, both its step and its
  // age advance by 0.01.
  const float s = dt * entity_time_scale(*e);
  e->frame_advance(s);
  e->advance_age(s);
}

void draw_one(entity* e, color32 c, float scale, float alpha) {
  e->set_render_color(c);
  e->set_render_scale(vector3d(scale, scale, scale));
  e->render(nullptr, 0x40, alpha);
}

po as_po(const matrix4x4& m) {
  // The memory is left unset because the copy below fills the whole matrix.
  po p{po::uninitialized_tag{}};
  std::memcpy(p.m, m.m, sizeof p.m);
  return p;
}

}  // namespace

entity_view_widget::entity_view_widget(const char* name, widget* parent, int16_t x, int16_t y,
                                       const char* entity_file)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  entity_maker* maker = entity_maker::instance;
  if (entity_file != nullptr && entity_file[0] != '\0' && maker != nullptr) {
    path_parts parts;
    split_path(parts, pooled_string(entity_file));
    parts.name.to_upper();
    // The maker leaves widget mode also when a fatal report returns through here (under a test's
    // trap): later entities must not name a widget that never was.
    struct widget_mode {
      // The previous owner is saved and put back, not set to null, so creating one widget's entity
      // inside another's keeps the outer owner.
      widget_mode(entity_maker& m, entity_widget* w) : maker(m), saved(m.owner_widget) { m.owner_widget = w; }
      ~widget_mode() { maker.owner_widget = saved; }
      entity_maker& maker;
      entity_widget* saved;
    } mode(*maker, this);
    // The directory and the upper-case name are passed separately, as split_path left them. The
    // result can be null, and the rest of the class checks for that.
    entity_ = maker->create_from_file(parts.name, entity_id::make_unique(), po(), entity_maker::SCRIPT_FLAGS, nullptr,
                                      parts.directory);
    if (entity_ != nullptr) entity_->set_rel_po(po());
  }
  // A widget without an entity starts with the same turns: a script reads and sets them alike.
  angle_x_ = std::numbers::pi_v<float> / 2.0f;
  angle_y_ = std::numbers::pi_v<float>;
  angle_z_ = 0.0f;
  // Builds base_orientation_ from the angles just set and places the entity by it.
  update_abs_rotation();
}

entity_view_widget::~entity_view_widget() {
  // The list is emptied before the entity goes, so no pointer to one of its animations outlasts it
  // here.
  anims_.clear();
  anims_.shrink_to_fit();
  if (entity_ != nullptr) {
    entity* e = entity_;
    // Cleared before the destruction, so a call to entity_ended on the way finds nothing left to
    // match.
    entity_ = nullptr;
    if (entity_maker::instance != nullptr) {
      entity_maker::instance->destroy_entity(e);
    } else {
      // With the maker already gone, the widget has to free the entity itself.
      delete e;
    }
  }
}

void entity_view_widget::place_entity() {
  if (entity_ == nullptr) return;
  entity_->set_rel_po(as_po(widget_world_matrix(*this, base_orientation_)));
}

void entity_view_widget::show() {
  widget::show();
  // Rebuilds the orientation and places the entity anew each time the widget is shown.
  update_abs_rotation();
}

void entity_view_widget::update_abs_rotation() {
  widget::update_abs_rotation();
  matrix4x4 rx, ry, rz;
  rx.make_rotate_axis(vector3d(1.0f, 0.0f, 0.0f), angle_x_);
  ry.make_rotate_axis(vector3d(0.0f, 1.0f, 0.0f), angle_y_);
  rz.make_rotate_axis(vector3d(0.0f, 0.0f, 1.0f), angle_z_);
  // The widget's own turn about axis_ is combined with the three fixed turns. Matrix products
  // depend on their order, so swapping the factors changes how the entity faces.
  base_orientation_ = widget_axis_rotation(axis_, get_rotation()) * rx * ry * rz;
  place_entity();
}

void entity_view_widget::update_abs_position() {
  widget::update_abs_position();
  place_entity();
}

void entity_view_widget::update_abs_scale() {
  widget::update_abs_scale();
  place_entity();
}

void entity_view_widget::set_layer(int layer) {
  widget::set_layer(layer);
  if (entity_ != nullptr) entity_->set_rel_po(po());
}

void entity_view_widget::rotate_about(float start, float duration, float angle, float ax, float ay, float az) {
  // The axis is set first, because update_abs_rotation reads it whenever the running rotation is
  // applied. A new axis therefore also applies to the turn already reached.
  axis_ = vector3d(ax, ay, az);
  rotate_to(start, duration, angle);
}

void entity_view_widget::set_angles(float angle_x, float angle_y, float angle_z) {
  angle_x_ = angle_x, angle_y_ = angle_y, angle_z_ = angle_z;
  update_abs_rotation();
}

void entity_view_widget::set_base_orientation(const matrix4x4& m) {
  // Holds only until the next update_abs_rotation, which rebuilds the matrix from the axis and the
  // angles; show and set_angles both cause one.
  base_orientation_ = m;
  place_entity();
}

void entity_view_widget::stop_animations() {
  if (entity_ == nullptr) return;
  // Clears the slots of the entity itself, not those of its conglomerate members.
  for (int slot = 0; slot < entity::ANIM_SLOT_COUNT; ++slot) entity_->kill_anim(slot);
}

// Drops the pointers without deleting anything. The animation entries are set to null and not
// erased, so the indices of a running frame_advance loop stay valid.
void entity_view_widget::entity_ended(entity* e) {
  if (e == nullptr) return;
  if (entity_ == e) entity_ = nullptr;
  for (entity_anim*& entry : anims_) {
    if (entry != nullptr && entry->owner == e) entry = nullptr;
  }
}

void entity_view_widget::add_anim(entity_anim* anim) {
  // Reuses the first empty place, so the list grows only when all places are taken.
  for (entity_anim*& entry : anims_) {
    if (entry == nullptr) {
      entry = anim;
      return;
    }
  }
  anims_.push_back(anim);
}

void entity_view_widget::remove_anim(entity_anim* anim) {
  for (entity_anim*& entry : anims_) {
    if (entry == anim) {
      // The owner releases the animation before the entry is cleared. An animation without an
      // owner is only forgotten.
      if (anim != nullptr && anim->owner != nullptr) anim->owner->release_anim(anim);
      entry = nullptr;
      return;
    }
  }
}

void entity_view_widget::frame_advance(float dt) {
  if (is_shown()) {
    if (entity_ != nullptr) {
      advance_one(entity_, dt);
      for (entity* m : members_of(entity_)) advance_one(m, dt);
    }
    const size_t end = anims_.size();
    // Goes by index, because a step may add to the list and move its storage. The end is fixed
    // beforehand, so animations appended during the loop wait for the next frame, and the second
    // test covers a list that got shorter.
    for (size_t i = 0; i < end && i < anims_.size(); ++i) {
      entity_anim* a = anims_[i];
      if (a == nullptr) continue;
      if (!(a->flags & anim_ctrl::PAUSED) && !a->played_out()) {
        if (a->control & entity_anim::CONTROL_ROOT) a->update_root();
        const float scale = a->owner != nullptr ? entity_time_scale(*a->owner) : 1.0f;
        a->frame_advance(dt * scale, false);
        // Sets the widget's placement again after each animation step, so whatever the step did to
        // it does not last.
        place_entity();
      }
      // Tested outside the block above, so an animation that had already played out, or is paused
      // at its end, is released too.
      if ((a->flags & anim_ctrl::AUTO_RELEASE) && a->played_out()) remove_anim(a);
    }
  }
  // Runs for a hidden widget as well; only the entity and its animations stand still while hidden.
  widget::frame_advance(dt);
}

void entity_view_widget::render() {
  // Written as a negated comparison so that an alpha that is not a number also skips the drawing.
  if (!is_shown() || !(get_abs_corner_color(0)[3] > 0.0f)) return;
  float point[2] = {0.0f, 0.0f};
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Called for the colour; the point is not used afterwards, since the entity already has its
  // placement from place_entity.
  to_screen(point, color, 0);
  if (entity_ != nullptr) {
    color32 c;
    c.word = pack_argb(color);
    const float s = get_abs_scale(0);
    draw_one(entity_, c, s, color[3]);
    // The members get the same colour, scale and alpha as the entity, so a conglomerate fades and
    // scales as one.
    for (entity* m : members_of(entity_)) draw_one(m, c, s, color[3]);
  }
  render_children();
}

entity_view_widget* create_script_entity_widget(widget* holder, const char* entity_file) {
  auto* w = new entity_view_widget("script ent widg", holder, 0, 0, entity_file);
  w->set_layer(3);
  return w;
}

void install_script_widget_makers() {
  // Fills the shared table through which scripts make entity widgets, so this has to run before a
  // script asks for one.
  script_widget_makers& t = script_widget_makers_table();
  // A holder that is no widget of this library holds nothing made here.
  t.entity_widget = [](ui_widget* holder, const char* file) -> ui_widget* {
    // The cast gives null both for a null holder and for one of another kind, and the maker then
    // answers null without creating anything.
    auto* parent = dynamic_cast<widget*>(holder);
    return parent != nullptr ? create_script_entity_widget(parent, file) : nullptr;
  };
}

}  // namespace zv
