/*
 * Registers each script_string in a handle table for as long as it exists, and keeps a ring of
 * reusable strings for computed texts. result_string() takes its slot through
 * next_result_string(), so both advance one cursor.
 */
#include "script/script_strings.h"

#include "core/base/handle_table.h"

namespace zv {

namespace {

// Lives as long as the process, as the ring and the libraries' static strings do.
handle_table<script_string>& string_table() {
  static auto* table = new handle_table<script_string>("live script strings");
  return *table;
}

struct result_ring {
  script_string slots[result_ring_size];
  int cursor = 0;
};

result_ring& ring() {
  static auto* r = new result_ring;
  return *r;
}

}  // namespace

script_string::script_string() : handle_(string_table().add(this)) {}

script_string::script_string(const pooled_string& initial) : text(initial), handle_(string_table().add(this)) {}

script_string::~script_string() { string_table().remove(handle_); }

script_string* script_string::find(uint32_t handle) { return string_table().find(handle); }

// The slot still holds its previous text; the caller has to overwrite it.
script_string& next_result_string() {
  result_ring& r = ring();
  script_string& slot = r.slots[r.cursor];
  r.cursor = (r.cursor + 1) % result_ring_size;
  return slot;
}

script_string& result_string(const pooled_string& text) {
  script_string& slot = next_result_string();
  slot.text = text;
  return slot;
}

void restart_result_ring() { ring().cursor = 0; }

// The slots themselves stay, so their handles remain valid and now designate empty strings; the
// cursor does not move.
void clear_result_strings() {
  for (script_string& s : ring().slots) s.text = pooled_string();
}

}  // namespace zv
