#pragma once
// memory_budget: the per-category memory budgets kept for the whole run. Made by the program entry
// among its first objects and destroyed at shutdown; nothing reads it during play.

#include "core/base/memory.h"

namespace zv {

class memory_budget {
public:
  enum category : int { TEXTURES, SOUNDS, MESHES, ANIMS, SCRIPTS, OTHER, CATEGORY_COUNT };

  memory_budget();            // fills the budget table, used all zero; becomes the instance
  virtual ~memory_budget();   // clears the instance
  memory_budget(const memory_budget&) = delete;  // one table: a copy would not be the instance
  memory_budget& operator=(const memory_budget&) = delete;

  // "TEXTURES", "SOUNDS", "MESHES", "ANIMS", "SCRIPTS", "OTHER"; null outside the table.
  static const char* category_name(int index);

  node_vector<int> budgets;  // bytes, by category
  node_vector<int> used;     // bytes, by category

  static memory_budget* instance;  // null when none exists
};

}  // namespace zv
