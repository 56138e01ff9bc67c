/*
 * Keeps the names of the work in progress and joins them into one text for reports. The
 * constructor publishes the stack as the global instance.
 */
#include "core/base/context_stack.h"

#include <cstring>

namespace zv {

constinit context_stack* context_stack::instance = nullptr;

context_stack::context_stack() {
  names.reserve(64);
  instance = this;
}

context_stack::~context_stack() {
  // A stack that is no longer the instance leaves its successor registered.
  if (instance == this) instance = nullptr;
}

void context_stack::push(const pooled_string& name) { names.push_back(name); }

void context_stack::pop() {
  if (!names.empty()) names.pop_back();
}

const char* context_stack::get_text() const {
  static char text[1024];
  size_t used = 0;
  const size_t limit = sizeof text - 1;
  auto put = [&](const char* s, size_t n) {
    // used never exceeds limit, so the subtraction cannot wrap and the last byte stays free for
    // the terminator.
    if (used + n > limit) n = limit - used;
    std::memcpy(text + used, s, n);
    used += n;
  };
  for (const pooled_string& name : names) {
    put("[", 1);
    put(name.c_str(), static_cast<size_t>(name.length()));
    put("]->", 3);
  }
  text[used] = 0;
  return text;
}

bool context_stack::contains(const char* name) const {
  for (const pooled_string& entry : names) {
    if (entry == name) return true;
  }
  return false;
}

}  // namespace zv
