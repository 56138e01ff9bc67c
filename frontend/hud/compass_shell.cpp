/*
 * Finds the dial's moving members by index in a conglomerate entity and applies poses and
 * visibility to them. Pose and visibility calls all go through one lookup, which answers null for
 * whatever cannot be found, while sort values go to a local array and need no entity.
 */
#include "frontend/hud/compass_shell.h"

#include "core/base/pooled_string.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"

namespace zv {

namespace {

// Indexed by member number, so the order here must match compass_shell's member constants.
constexpr const char* member_names[compass_shell::member_count] = {
    "COMPASS_OUTER_RING", "COMPASS_ZELVAR_ARROW", "COMPASS_ZELVAR_ARROW_BLUE", "COMPASS_RED_BUBBLE"};

}  // namespace

entity_compass_shell::entity_compass_shell(const char* name, widget* parent, const char* entity_file)
    : entity_view_widget(name, parent, 0, 0, entity_file) {}

entity* entity_compass_shell::member(int m) const {
  entity* e = get_entity();
  if (m < 0 || m >= member_count || e == nullptr || !e->is_a_conglomerate()) return nullptr;
  return static_cast<conglomerate*>(e)->get_member(pooled_string(member_names[m]));
}

bool entity_compass_shell::get_member_rel_po(int m, po& out) {
  entity* e = member(m);
  if (e == nullptr) return false;
  out = e->rel_po;
  return true;
}

void entity_compass_shell::set_member_rel_po(int m, const po& p) {
  entity* e = member(m);
  if (e == nullptr) return;
  // rel_po is written directly, so the two calls after it have to follow to report the change.
  e->rel_po = p;
  e->dirty_family(false);
  e->po_changed();
}

void entity_compass_shell::set_member_sort_value(int m, float v) {
  if (m >= 0 && m < member_count) sort_[m] = v;
}

void entity_compass_shell::set_member_visible(int m, bool on) {
  if (entity* e = member(m)) e->set_visible(on);
}

compass_shell* make_entity_compass_shell(const char* name, widget* parent, const char* entity_file) {
  return new entity_compass_shell(name, parent, entity_file);
}

}  // namespace zv
