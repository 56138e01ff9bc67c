/*
 * Maps body part and skeleton node names to shared 16-bit indices. The constructor enters the body
 * parts first, so that their positions become the indices, then adds the skeleton names as further
 * keys to the same numbers. Lookups by name go through the map, while lookups by index use the
 * list, which holds no aliases.
 */
#include "entity/base/body_part_table.h"

namespace zv {

body_part_table* body_part_table::instance = nullptr;

namespace {

// The position is the index, so inserting or reordering names shifts the numbers and breaks the
// match with skeleton_aliases.
const char* const body_parts[] = {
    "WAIST",          "RIGHT_UPPER_LEG", "RIGHT_LOWER_LEG", "RIGHT_FOOT",     "RIGHT_TOE", "LEFT_UPPER_LEG",
    "LEFT_LOWER_LEG", "LEFT_FOOT",       "LEFT_TOE",        "ABDOMEN",        "CHEST",     "RIGHT_SHOULDER",
    "RIGHT_UPPER_ARM", "RIGHT_LOWER_ARM", "RIGHT_HAND",     "LEFT_SHOULDER",  "LEFT_UPPER_ARM",
    "LEFT_LOWER_ARM", "LEFT_HAND",       "NECK",            "HEAD",           "JAW",
};

// Skeleton node names, aliases of the body parts 0..18 in order (NECK and HEAD keep their own).
const char* const skeleton_aliases[] = {
    "PELVIS",  "R_THIGH",    "R_CALF",    "R_FOOT",  "R_TOE0",     "L_THIGH",   "L_CALF",
    "L_FOOT",  "L_TOE0",     "SPINE1",    "SPINE2",  "R_CLAVICLE", "R_UPPERARM", "R_FOREARM",
    "R_HAND",  "L_CLAVICLE", "L_UPPERARM", "L_FOREARM", "L_HAND",
};

}  // namespace

body_part_table::body_part_table() {
  for (const char* name : body_parts) find_or_add(name);
  uint16_t index = 0;
  // Counts along with the aliases: SPINE1 is tenth and gets 9, the index of ABDOMEN.
  for (const char* name : skeleton_aliases) add_alias(pooled_string(name), index++);
  instance = this;
}

body_part_table::~body_part_table() {
  // An older object must not clear the pointer of a newer one.
  if (instance == this) instance = nullptr;
}

uint16_t body_part_table::find_or_add(const pooled_string& name) {
  auto it = indices_.find(name);
  if (it != indices_.end()) return it->second;
  names_.push_back(name);
  const auto index = static_cast<uint16_t>(names_.size() - 1);
  indices_.emplace(name, index);
  return index;
}

uint16_t body_part_table::add_alias(const pooled_string& name, uint16_t index) {
  // emplace leaves an existing entry alone and returns it, so the stored index is answered.
  return indices_.emplace(name, index).first->second;
}

uint16_t body_part_table::find(const pooled_string& name) const {
  auto it = indices_.find(name);
  return it != indices_.end() ? it->second : not_found;
}

const pooled_string& body_part_table::name_of(uint16_t index) const {
  return index < names_.size() ? names_[index] : default_name;
}

void body_part_table::clear() {
  names_.clear();
  indices_.clear();
}

}  // namespace zv
