#pragma once
// The one thing the new-combo prompt asks of the hero's melee combo table, which its own item
// builds: the style bonus index of a combo by name. The table's owner installs the look-up; a name
// the table lacks is the table's own fatal report. Without a look-up installed the prompt is a
// fatal script error naming itself. Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

struct hero_combo_lookup {
  int (*style_bonus_of)(const pooled_string& combo_name) = nullptr;
};

inline hero_combo_lookup& hero_combo_lookup_table() {
  static hero_combo_lookup table;
  return table;
}

}  // namespace zv
