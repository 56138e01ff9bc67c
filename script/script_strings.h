#pragma once
// str values: the strings scripts hold.
//
// Rules of the room:
// - A str value is a 4-byte handle that designates one script_string, a pooled_string object that
//   scripts can name. Every str a script sees is one: a string constant of the code (a link
//   string), a string read from data for an instance argument, a slot of the result ring, a
//   library's own static string. The handle lives exactly as long as its object; afterwards it
//   designates nothing, and taking such a handle from a stack or a data block is a fatal script
//   error with the thread's prefix (vm_stack::pop_str).
// - Each script_string is its own object: emptying one ("clear_string(str)") changes that object
//   and every later use of its handle, never another object with the same text (texts still share
//   their pooled buffers underneath).
// - The result ring: the library functions that compute a text put it in the next of 64 slots and
//   answer that slot's handle. A script that keeps such a handle while 64 more results are made sees
//   the slot's new text, as the library promises; restart_result_ring() starts again at slot 0.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class script_string {
public:
  script_string();
  explicit script_string(const pooled_string& text);
  ~script_string();  // the handle designates nothing from now on
  script_string(const script_string&) = delete;
  script_string& operator=(const script_string&) = delete;

  uint32_t handle() const { return handle_; }
  // The live string a handle designates, or null (0, the marker, a stale handle).
  static script_string* find(uint32_t handle);

  pooled_string text;

private:
  uint32_t handle_;
};

constexpr int result_ring_size = 64;

// The slot under the ring's cursor; the cursor moves on (from 63 back to 0).
script_string& next_result_string();
// The next slot holding text; its handle is what a text result pushes.
script_string& result_string(const pooled_string& text);
// The cursor goes back to slot 0 ("lock_string_pool()").
void restart_result_ring();
// Every slot becomes empty, so that no slot holds a string buffer (level unload, shutdown).
void clear_result_strings();

}  // namespace zv
