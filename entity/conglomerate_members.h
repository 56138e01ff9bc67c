#pragma once
// What the layers above ask of a conglomerate (an entity made of named member entities): a member
// by name, a member's name, its members in order, and whether it is a character. The
// conglomerate's code (entity/kinds) fills the table; while nothing is installed (a test's) every
// member is missing.
//
// Rules of the room:
// - Names are the members' names in upper case.
// - A missing member is null, a missing name the empty text; callers treat both as "no member".
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class entity;

struct conglomerate_members {
  // The member of that name of the conglomerate, or null.
  entity* (*get_member)(entity* conglomerate, const pooled_string& name) = nullptr;
  // The name under which member belongs to the conglomerate, or the empty text.
  pooled_string (*get_member_name)(entity* conglomerate, const entity* member) = nullptr;
  // The number of members, and the member at index (0 .. count - 1) in the conglomerate's order.
  int (*get_member_count)(entity* conglomerate) = nullptr;
  entity* (*get_member_at)(entity* conglomerate, int index) = nullptr;
  // The conglomerate's character flag: it is a character's body (it has the skeleton that the
  // reader makes for a skinned mesh).
  bool (*is_character)(entity* conglomerate) = nullptr;
};

inline conglomerate_members& installed_conglomerate_members() {
  static conglomerate_members table;
  return table;
}

inline entity* conglomerate_member(entity* conglomerate, const pooled_string& name) {
  auto* f = installed_conglomerate_members().get_member;
  return f != nullptr ? f(conglomerate, name) : nullptr;
}

inline pooled_string conglomerate_member_name(entity* conglomerate, const entity* member) {
  auto* f = installed_conglomerate_members().get_member_name;
  return f != nullptr ? f(conglomerate, member) : pooled_string();
}

// 0 until the conglomerate kind fills the table.
inline int conglomerate_member_count(entity* conglomerate) {
  auto* f = installed_conglomerate_members().get_member_count;
  return f != nullptr ? f(conglomerate) : 0;
}

inline bool conglomerate_is_character(entity* conglomerate) {
  auto* f = installed_conglomerate_members().is_character;
  return f != nullptr && f(conglomerate);
}

inline entity* conglomerate_member_at(entity* conglomerate, int index) {
  auto* f = installed_conglomerate_members().get_member_at;
  return f != nullptr ? f(conglomerate, index) : nullptr;
}

}  // namespace zv
