/*
 * Fills the per-category byte budgets from one constant table, which also supplies the category
 * names.
 */
#include "core/base/memory_budget.h"

namespace zv {

memory_budget* memory_budget::instance = nullptr;

namespace {

struct budget_row {
  const char* name;
  int bytes;
};

// Rows must follow the enum's order, since both lookups go by position: SOUNDS is 1, giving
// 5200000.
constexpr budget_row budget_table[memory_budget::CATEGORY_COUNT] = {
    {"TEXTURES", 6000000}, {"SOUNDS", 5200000}, {"MESHES", 3000000},
    {"ANIMS", 4000000},    {"SCRIPTS", 500000}, {"OTHER", 2000000},
};

}  // namespace

memory_budget::memory_budget() : used(CATEGORY_COUNT, 0) {
  for (const budget_row& row : budget_table) budgets.push_back(row.bytes);
  instance = this;
}

memory_budget::~memory_budget() {
  // If a newer object has taken over the pointer, destroying an older one leaves it set.
  if (instance == this) instance = nullptr;
}

const char* memory_budget::category_name(int index) {
  return index >= 0 && index < CATEGORY_COUNT ? budget_table[index].name : nullptr;
}

}  // namespace zv
