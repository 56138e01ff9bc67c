#pragma once
// entity_view_widget: the entity widget of the menus and the HUD, an entity drawn in the
// interface. The widget owns the entity (made from its entity file in the entity maker's widget
// mode), places it at its own screen position and layer depth in the interface space, turns it by
// three fixed angles and by its rotation about an axis, tints and fades it with its colour, scales
// it by its absolute x scale, and advances it and its own list of animation instances every frame
// while it is shown. It is the real class behind the entity system's entity_widget.
//
// Rules of the room:
// - Placement: the entity's relative po is widget_world_matrix (this, base_orientation), the
//   orientation followed by the widget's place in the interface space. base_orientation =
//   A x Rx x Ry x Rz (row vectors: A first), A the turn about the axis by the widget's relative
//   rotation (a parent's rotation does not turn the entity). set_layer puts the entity at the
//   identity po until the next placement (show, a position, scale or rotation update,
//   set_base_orientation, or an animation step).
// - The animation list holds the instances, never owns them; a removed instance leaves a null entry
//   that the next add_anim reuses. An instance that played out with AUTO_RELEASE leaves the list.
// - Nothing of the entity is advanced while the widget is hidden, and nothing at all is drawn
//   (children neither) unless it is shown with corner 0's absolute alpha above 0.
// - A widget made without a file, or without an entity maker, has no entity; it still advances its
//   events and draws its children. An entity destroyed by someone else is forgotten (the widget
//   then has none), and so is a member of it; the widget's end destroys only what is left.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "frontend/entity_widget.h"
#include "frontend/kinds/widget_world_matrix.h"
#include "frontend/widgets/widget.h"

namespace zv {

class entity;

class entity_view_widget : public widget, public entity_widget {
public:
  // x, y through the pixel rule; entity_file null or empty: no entity.
  entity_view_widget(const char* name, widget* parent, int16_t x, int16_t y, const char* entity_file);
  ~entity_view_widget() override;

  void show() override;
  void frame_advance(float dt) override;
  void render() override;
  void update_abs_position() override;
  void update_abs_scale() override;
  void update_abs_rotation() override;
  void set_layer(int layer) override;
  // axis = (ax, ay, az), then a timed rotation toward angle as rotate_to.
  virtual void rotate_about(float start, float duration, float angle, float ax, float ay, float az);

  void add_anim(entity_anim* anim) override;
  void remove_anim(entity_anim* anim) override;

  // The fixed turns about x, y and z, then update_abs_rotation.
  void set_angles(float angle_x, float angle_y, float angle_z) override;
  void scale_now(float sx, float sy) override { set_scale(sx, sy); }
  // base_orientation = m, then the entity placed.
  void set_base_orientation(const matrix4x4& m);
  // kill_anim of the entity's animation slots 0 to 14 (nothing without an entity).
  void stop_animations() override;
  void entity_ended(entity* e) override;

  entity* get_entity() const override { return entity_; }
  const matrix4x4& get_base_orientation() const { return base_orientation_; }
  const vector3d& get_axis() const { return axis_; }
  const node_vector<entity_anim*>& get_anims() const { return anims_; }

private:
  void place_entity();

  entity* entity_ = nullptr;
  node_vector<entity_anim*> anims_;
  vector3d axis_{0.0f, -1.0f, 0.0f};
  float angle_x_ = 0.0f, angle_y_ = 0.0f, angle_z_ = 0.0f;
  matrix4x4 base_orientation_;
};

// The script's create_entity_widget(str): "script ent widg" under the holder at (0, 0) with the
// file, then layer 3.
entity_view_widget* create_script_entity_widget(widget* holder, const char* entity_file);

// Fills the script's widget makers (frontend/script_widget_makers.h) with the kinds built here.
void install_script_widget_makers();

}  // namespace zv
