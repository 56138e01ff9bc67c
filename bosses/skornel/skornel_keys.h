#pragma once
// The key tables of the skornel goals: each row names a float or an integer field of the goal by
// its AI-file key (lower case) and its named value (upper case). Integers set by name are truncated
// through core's float-to-int rule.

#include <cstdint>
#include <span>

#include "core/base/ftol.h"
#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"
#include "core/text/packed_name.h"

namespace zv::skornel_keys {

template <class G>
struct row {
  const char* key;   // null: no key (named value only)
  const char* name;  // null: no named value (key only)
  float G::*f;
  int32_t G::*i;
};

template <class G>
const row<G>* by_key(std::span<const row<G>> rows, const pooled_string& key) {
  for (const row<G>& r : rows) {
    if (r.key != nullptr && key == r.key) return &r;
  }
  return nullptr;
}

template <class G>
const row<G>* by_name(std::span<const row<G>> rows, const packed_name& name) {
  for (const row<G>& r : rows) {
    if (r.name != nullptr && name == packed_name(r.name)) return &r;
  }
  return nullptr;
}

// Reads the row's field from file; false for a key the table lacks.
template <class G>
bool read(std::span<const row<G>> rows, G& g, chunk_file& file, const pooled_string& key) {
  const row<G>* r = by_key(rows, key);
  if (r == nullptr) return false;
  if (r->f != nullptr) {
    file.read_float(g.*(r->f));
  } else {
    file.read_int(g.*(r->i));
  }
  return true;
}

template <class G>
bool set(std::span<const row<G>> rows, G& g, const packed_name& name, float value) {
  const row<G>* r = by_name(rows, name);
  if (r == nullptr) return false;
  if (r->f != nullptr) {
    g.*(r->f) = value;
  } else {
    g.*(r->i) = ftol_truncate(value);
  }
  return true;
}

template <class G>
bool get(std::span<const row<G>> rows, G& g, const packed_name& name, float& out) {
  const row<G>* r = by_name(rows, name);
  if (r == nullptr) return false;
  out = r->f != nullptr ? g.*(r->f) : static_cast<float>(g.*(r->i));
  return true;
}

}  // namespace zv::skornel_keys
