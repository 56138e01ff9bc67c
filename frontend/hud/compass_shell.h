#pragma once
// entity_compass_shell: the compass's dial as the game draws it, an entity widget showing the
// conglomerate "interface\entities\compass_shell" whose members COMPASS_OUTER_RING,
// COMPASS_ZELVAR_ARROW, COMPASS_ZELVAR_ARROW_BLUE and COMPASS_RED_BUBBLE the compass moves.
//
// Rules of the room:
// - A member the entity lacks (or an entity that is not a conglomerate, or none) is left alone:
//   its po reads as not there and changes to it do nothing.
// - The entity has no render sort value of its own yet, so the dial's sort values are kept here
//   and answered only.
// - Main thread only.

#include "frontend/hud/hud_hooks.h"
#include "frontend/kinds/entity_view_widget.h"

namespace zv {

class entity_compass_shell : public entity_view_widget, public compass_shell {
public:
  entity_compass_shell(const char* name, widget* parent, const char* entity_file);

  widget* shell_widget() override { return this; }
  bool get_member_rel_po(int m, po& out) override;
  void set_member_rel_po(int m, const po& p) override;
  void set_member_sort_value(int m, float v) override;
  void set_member_visible(int m, bool on) override;
  void set_base_orientation(const matrix4x4& m) override { entity_view_widget::set_base_orientation(m); }

  entity* member(int m) const;
  float sort_value(int m) const { return m >= 0 && m < member_count ? sort_[m] : 0.0f; }

private:
  float sort_[member_count] = {};
};

// The hud_hooks' shell maker over the entity widget.
compass_shell* make_entity_compass_shell(const char* name, widget* parent, const char* entity_file);

}  // namespace zv
