#include "core/config/localizer.h"

#include <cctype>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/os_file.h"

namespace zv {

localizer* localizer::instance = nullptr;

namespace {

struct language {
  const char* code;
  const char* extension;
};
constexpr language languages[language_count] = {
    {"eng", ".txt"}, {"fre", ".fre"}, {"ger", ".ger"}, {"spa", ".spa"}, {"pig", ".pig"}};

constexpr const char* table_file = "locales\\english.lng";

// Up to the first zero byte: a pooled_string cannot hold one. A text longer than a pooled_string
// holds is reported here, where the file is known.
pooled_string text_of(const char* begin, int32_t n) {
  constexpr size_t longest_text = 1022;
  size_t length = strnlen(begin, static_cast<size_t>(n));
  if (length > longest_text) {
    fatal_errorf("%s: string too long for buffer: %.*s", table_file, static_cast<int>(length), begin);
  }
  return pooled_string(begin, static_cast<int>(length));
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

localizer::localizer() { instance = this; }

localizer::~localizer() {
  if (instance == this) instance = nullptr;
}

bool localizer::load() {
  table_.clear();
  os_file file(pooled_string(table_file), os_open_read);
  if (!file.is_open()) return true;
  const int32_t size = file.get_size();  // fatal over 2 GB
  node_vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  int32_t got = file.read(text.data(), size > 0 ? size : 0);
  if (got < 0) got = 0;
  file.close();
  // A zero byte would end a key or value early, without a word.
  if (const void* zero = std::memchr(text.data(), 0, static_cast<size_t>(got))) {
    int line = 1;
    for (const char* c = text.data(); c < zero; ++c) line += *c == '\n';
    fatal_errorf("%s: zero byte on line %d", table_file, line);
  }
  load_text(text.data(), got);
  return true;
}

void localizer::load_text(const char* text, int32_t n) {
  table_.clear();
  // A byte-order mark is what an editor puts first, not a part of the first key.
  int32_t i = n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (i < n) {
    // The key: everything before "=", trimmed. (Its whole name: the last character is kept even
    // when no space stands before the "=".)
    int32_t equals = i;
    while (equals < n && text[equals] != '=') ++equals;
    if (equals >= n) break;  // trailing text without "=" is ignored
    int32_t key_begin = i, key_end = equals;
    while (key_begin < key_end && is_space(text[key_begin])) ++key_begin;
    while (key_end > key_begin && is_space(text[key_end - 1])) --key_end;

    // The value: from the first quote after "=" to the next quote not after a backslash.
    int32_t j = equals + 1;
    while (j < n && text[j] != '"') ++j;
    if (j < n) ++j;
    int32_t value_begin = j;
    char previous = '"';
    while (j < n && !(text[j] == '"' && previous != '\\')) previous = text[j++];
    int32_t value_end = j;
    if (j < n) ++j;

    // The rest of the line is ignored; the next entry starts after its line end.
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    i = j + 1;

    pooled_string key = text_of(text + key_begin, key_end - key_begin);
    if (table_.find(key) == table_.end()) {
      table_.emplace(key, text_of(text + value_begin, value_end - value_begin));
    }
  }
}

bool localizer::resolve(const pooled_string& text, pooled_string& out) const {
  const char* s = text.c_str();
  if (s[0] != '$') {
    out = text;
    return true;
  }
  if (s[1] == '$') {
    out = text.substr(1);
    return true;
  }
  if (table_.empty()) {
    out = text;
    return true;
  }
  auto found = table_.find(text.substr(1));
  if (found == table_.end()) {
    out = text;
    return false;
  }
  out = found->second;
  return true;
}

int32_t get_language() { return 0; }

bool append_language_code(const pooled_string& name, pooled_string& out, int32_t language) {
  if (language < 0 || language >= language_count) return false;
  out = name + "_" + languages[language].code;
  return true;
}

bool language_file_name(const pooled_string& name, pooled_string& out, int32_t language) {
  if (language < 0 || language >= language_count) return false;
  int point = name.find_char(0, '.');
  out = (point < 0 ? name : name.substr(0, point)) + languages[language].extension;
  return true;
}

pooled_string legal_text_name() { return pooled_string("legalpc.txt"); }

pooled_string tips_file_path(const pooled_string& name, bool training) {
  pooled_string base = name.substr(name.rfind_char('\\') + 1);
  int point = base.find_char(0, '.');
  if (point >= 0) base = base.substr(0, point);
  pooled_string path("tips\\english\\");
  if (training) path += "training\\";
  return path + base + ".txt";
}

pooled_string localized_script_name(const pooled_string& name) { return name; }

}  // namespace zv
