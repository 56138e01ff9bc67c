/*
 * Turns a type name into a locomotion through one shared table: a lookup hands back a row, makers
 * are written into the rows in place, and construction goes through whatever maker the row holds
 * at that moment.
 */
#include "ai/locomotion/locomotion_kinds.h"

#include <cstring>

#include "ai/locomotion/crawl_locomotion.h"
#include "ai/locomotion/direct_locomotion.h"
#include "ai/locomotion/locomotion.h"

namespace zv {

std::span<locomotion_kind_row> locomotion_kind_table() {
  static locomotion_kind_row rows[] = {
      {"walk", locomotion::WALK},       {"helicopter", locomotion::HELICOPTER}, {"heli", locomotion::HELICOPTER},
      {"direct", locomotion::DIRECT, direct_locomotion::make},
      {"winged", locomotion::WINGED},
      {"crawl", locomotion::CRAWL, crawl_locomotion::make},
      {"zelvan", locomotion::HERO},
  };
  return rows;
}

const locomotion_kind_row* find_locomotion_kind(const char* type_name) {
  for (const locomotion_kind_row& row : locomotion_kind_table()) {
    // The pointer leads into the function's static table, so it stays valid and shows a maker set
    // later.
    if (std::strcmp(row.type_name, type_name) == 0) return &row;
  }
  return nullptr;
}

bool set_locomotion_maker(int32_t kind, locomotion* (*make)(ai_component* owner)) {
  bool found = false;
  for (locomotion_kind_row& row : locomotion_kind_table()) {
    if (row.kind != kind) continue;
    // The loop runs on after a match because HELICOPTER has two rows, "helicopter" and "heli".
    row.make = make;
    found = true;
  }
  return found;
}

locomotion* make_locomotion(const locomotion_kind_row& row, ai_component* owner) {
  if (row.make != nullptr) return row.make(owner);
  auto* base = new locomotion(owner);
  base->kind = row.kind;
  return base;
}

}  // namespace zv
