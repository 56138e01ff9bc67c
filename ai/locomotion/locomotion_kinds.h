#pragma once
// The locomotion kinds by the type names of the "locomotion:" block: the registration table that
// each kind's code fills with its maker (the AI kinds in ai/locomotion, "zelvan" in hero/).
//
// Rules of the room:
// - Seven rows: "walk" 2, "helicopter" and "heli" 4, "direct" 1, "winged" 3, "crawl" 5, "zelvan" 6
//   (the hero's), in the order the reader tests them; names are compared lower-case.
// - A row without a maker makes a base locomotion carrying the row's kind number, so an AI file
//   naming a kind whose maker is not installed (a test's) still reads (its keys go to the base).
// - Main thread only.

#include <cstdint>
#include <span>

namespace zv {

class ai_component;
class locomotion;

struct locomotion_kind_row {
  const char* type_name;
  int32_t kind;
  locomotion* (*make)(ai_component* owner) = nullptr;
};

std::span<locomotion_kind_row> locomotion_kind_table();
// The row of a lower-case type name, or null.
const locomotion_kind_row* find_locomotion_kind(const char* type_name);
// Puts the kind's maker into every row of that kind number; false when no row has it.
bool set_locomotion_maker(int32_t kind, locomotion* (*make)(ai_component* owner));
// A new locomotion of the row's kind for owner.
locomotion* make_locomotion(const locomotion_kind_row& row, ai_component* owner);

}  // namespace zv
