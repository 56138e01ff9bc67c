#pragma once
// body_part_table: the body part and skeleton node names with their 16-bit indices, through which
// an entity's nodes and the tracks of animation files agree.
//
// Rules of the room:
// - One object, made at start-up: it holds the 22 body part names (WAIST 0 ... JAW 21) in index
//   order, and the skeleton node names (PELVIS, R_THIGH ...) as aliases of the same indices.
// - Names are compared as pooled_strings (exact). A name that is not there is 0xffff (not_found).
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class body_part_table {
public:
  static constexpr uint16_t not_found = 0xffff;

  // Fills the body part names and their aliases; becomes the instance.
  body_part_table();
  ~body_part_table();  // clears the instance
  body_part_table(const body_part_table&) = delete;
  body_part_table& operator=(const body_part_table&) = delete;

  // The index of name; a new name is appended and gets the next index.
  uint16_t find_or_add(const pooled_string& name);
  uint16_t find_or_add(const char* name) { return find_or_add(pooled_string(name)); }
  // Enters name for index (lookups only: the index order is not extended); a name already present
  // keeps its own index, which is answered.
  uint16_t add_alias(const pooled_string& name, uint16_t index);
  uint16_t find(const pooled_string& name) const;
  uint16_t find(const char* name) const { return find(pooled_string(name)); }
  // The name of index in index order; default_name when there is none.
  const pooled_string& name_of(uint16_t index) const;
  // Empties the names and the lookups (end of the program).
  void clear();

  int size() const { return static_cast<int>(names_.size()); }

  pooled_string default_name{"NO_ID"};

  static body_part_table* instance;  // null when none exists

private:
  node_vector<pooled_string> names_;
  node_map<pooled_string, uint16_t> indices_;
};

}  // namespace zv
