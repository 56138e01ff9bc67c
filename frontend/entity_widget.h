#pragma once
// entity_widget: the widget of the menus that shows one entity and plays that entity's animations
// itself, as the entity system sees it. The front end builds the real one and derives it from this
// (entity_view_widget, frontend/kinds/entity_view_widget.h).
//
// Rules of the room:
// - An entity whose owner widget is set has its animations advanced by that widget, not by the
//   world; the widget holds the instances in its own list but does not own them.
// - Main thread only.

namespace zv {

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
};

}  // namespace zv
