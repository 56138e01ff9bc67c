#include "scriptlib/conventions/static_strings.h"

namespace zv {

namespace {

constexpr int static_count = static_cast<int>(static_result::count);
const char* const none_text = "none";

// Made on first use and kept to the end of the process, as the result ring is.
script_string* statics() {
  static script_string* all = [] {
    auto* s = new script_string[static_count];
    s[static_cast<int>(static_result::entity_none)].text = none_text;
    return s;
  }();
  return all;
}

}  // namespace

script_string& static_result_string(static_result which) { return statics()[static_cast<int>(which)]; }

void slf_clear_static_strings() {
  clear_result_strings();
  script_string* s = statics();
  for (int i = 0; i < static_count; ++i) s[i].text = pooled_string();
  s[static_cast<int>(static_result::entity_none)].text = none_text;
}

}  // namespace zv
