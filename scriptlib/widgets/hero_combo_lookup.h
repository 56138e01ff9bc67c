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

// The look-up of the first player's hero: the move of his AI's combo table whose lock name is the
// combo's name gives its style bonus. No hero, no AI or no table is fatal, "No melee combo table
// for combo '%s'!". Installed with the script library.
int hero_combo_style_bonus(const pooled_string& combo_name);
void install_hero_combo_lookup();

}  // namespace zv
