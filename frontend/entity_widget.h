#pragma once
// entity_widget: the widget of the menus that shows one entity and plays that entity's animations
// itself, as the entity system sees it. The front end builds the real one and derives it from this
// (entity_view_widget, frontend/kinds/entity_view_widget.h).
//
// Rules of the room:
// - An entity whose owner widget is set has its animations advanced by that widget, not by the
//   world; the widget holds the instances in its own list but does not own them.
// - The script class "entity_widget" drives it through the members below; a widget without an
//   entity answers null and its stop does nothing.
// - An entity whose owner widget is set tells that widget of its end, whoever destroys it.
// - Main thread only.

namespace zv {

class entity;
class entity_anim;

class entity_widget {
public:
  entity_widget() = default;
  entity_widget(const entity_widget&) = delete;
  entity_widget& operator=(const entity_widget&) = delete;
  virtual ~entity_widget() = default;

  // Puts the instance into the first empty slot of the widget's list, or appends it.
  virtual void add_anim(entity_anim* anim) = 0;
  // When the instance is in the list: its entity's release_anim, then that slot of the list empty.
  virtual void remove_anim(entity_anim* anim) = 0;

  // The entity shown; null when its file failed to load.
  virtual entity* get_entity() const = 0;
  // The three turns about x, y and z (radians) after the widget's own rotation, applied at once.
  virtual void set_angles(float angle_x, float angle_y, float angle_z) = 0;
  // The widget's scale at once, with no transition.
  virtual void scale_now(float sx, float sy) = 0;
  // kill_anim of the entity's animation slots 0 to 14.
  virtual void stop_animations() = 0;
  // e, one of the entities this widget owns (the one shown or a member of it), is being destroyed,
  // by the widget or by anyone else: the widget forgets it and every instance in its list that
  // plays on it. Called first thing in e's destruction.
  virtual void entity_ended(entity* e) = 0;
};

}  // namespace zv
