/*
 * Packs text into four words through a table built at compile time, and unpacks it by the reverse
 * look-up. Packing fills slots from the top of each word downwards and leaves unused bits zero, so
 * equal names have equal words and an unsigned compare follows code order. The constructor and the
 * string helpers start from cleared words, while append continues at the stored length.
 */
#include "core/text/packed_name.h"

#include <cstdio>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

namespace {

constexpr int max_chars = 40;
constexpr int chars_per_word = 10;
// The first character takes bits 58 to 63 and each later one sits 6 bits lower, so the tenth takes
// bits 4 to 9, just above the count.
constexpr int top_shift = 58;

// Code 0 ends a name; the index of a character in this table is its code.
constexpr char code_chars[65] =
    "\0"
    "123456789"
    "0"
    " _:\"'"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "()[]<>"
    "=+-*/%&|"
    "!#$?.,;\\";

struct code_table {
  signed char codes[256];
};

constexpr code_table make_code_table() {
  code_table t{};
  for (signed char& c : t.codes) c = -1;
  // Starting at code 1 leaves the zero byte at -1, so the end mark never counts as a character.
  for (int code = 1; code < 64; ++code) t.codes[static_cast<unsigned char>(code_chars[code])] = static_cast<signed char>(code);
  for (int c = 'a'; c <= 'z'; ++c) t.codes[c] = t.codes[c - 'a' + 'A'];
  return t;
}

constexpr code_table g_codes = make_code_table();

static_assert(sizeof(code_chars) == 65, "the code table has 64 codes");

inline uint64_t count_of(uint64_t word) { return word & 0xf; }

uint64_t code_for(char c, const char* whole) {
  // The cast keeps characters above 127 from becoming a negative index where char is signed.
  const int code = g_codes.codes[static_cast<unsigned char>(c)];
  if (code < 0) fatal_errorf("Character cannot be packed: %c (%s)", c, whole);
  return static_cast<uint64_t>(code);
}

// Packs text from character position `stored` (0..40) on; the caller has checked the length.
void pack_from(uint64_t* words, int stored, const char* text, int n, const char* whole) {
  for (int i = 0; i < n; ++i, ++stored) {
    const int w = stored / chars_per_word;
    const int slot = stored % chars_per_word;
    uint64_t word = words[w];
    // The slot must still be zero, since the code is only or-ed in. Position 12, for example, is
    // word 1, slot 2, shift 46.
    word |= code_for(text[i], whole) << (top_shift - 6 * slot);
    // The old count is cleared first: or-ing 2 onto 1 would give 3.
    word = (word & ~uint64_t{0xf}) | static_cast<uint64_t>(slot + 1);
    words[w] = word;
  }
}

void pack(uint64_t* words, const char* text) {
  words[0] = words[1] = words[2] = words[3] = 0;
  if (text == nullptr) return;
  const int length = static_cast<int>(std::strlen(text));
  int n = length;
  // Characters past the fortieth are never looked up, so an unpackable one there is not fatal.
  if (n > max_chars) n = max_chars;
  pack_from(words, 0, text, n, text);
  if (length > max_chars) std::printf("String is too long (%d) '%s'\n", length, text);
}

constexpr packed_name make_null_name() {
  packed_name n;
  uint64_t word = 0;
  for (int slot = 0; slot < chars_per_word; ++slot) word |= uint64_t{12} << (top_shift - 6 * slot);  // '_'
  n.words[0] = word | chars_per_word;
  return n;
}

char g_unpacked[12][max_chars + 1];
int g_next_unpacked = 0;

}  // namespace

constinit const packed_name packed_name::null_name = make_null_name();

packed_name::packed_name(const char* text) { pack(words, text); }

packed_name packed_name::from_string(const pooled_string& s) { return packed_name(s.c_str()); }

void packed_name::assign_string(const pooled_string& s) { pack(words, s.c_str()); }

// The string is packed first, so an unpackable character in it is fatal here too.
bool packed_name::equals_string(const pooled_string& s) const { return *this == packed_name(s.c_str()); }

bool packed_name::operator<(const packed_name& o) const {
  // The count is in the lowest bits, so the characters decide first.
  for (int i = 0; i < 4; ++i) {
    if (words[i] != o.words[i]) return words[i] < o.words[i];
  }
  return false;
}

int packed_name::length() const {
  int n = 0;
  for (uint64_t w : words) {
    const int c = static_cast<int>(count_of(w));
    // Words fill in order, so the first empty one ends the name.
    if (c == 0) break;
    n += c;
  }
  return n;
}

bool packed_name::append(const char* text) {
  if (text == nullptr) return true;
  const int stored = length();
  const int n = static_cast<int>(std::strlen(text));
  if (stored + n > max_chars) return false;
  // Unpackable characters are found before anything changes.
  for (int i = 0; i < n; ++i) code_for(text[i], text);
  pack_from(words, stored, text, n, text);
  return true;
}

const char* packed_name::c_str() const {
  check_main_thread("packed_name::c_str");
  char* out = g_unpacked[g_next_unpacked];
  g_next_unpacked = (g_next_unpacked + 1) % 12;
  int k = 0;
  for (uint64_t w : words) {
    for (int slot = 0; slot < chars_per_word; ++slot) {
      const int code = static_cast<int>((w >> (top_shift - 6 * slot)) & 0x3f);
      // This leaves only the inner loop, but the words after a partly filled one are zero and add
      // nothing.
      if (code == 0) break;
      out[k++] = code_chars[code];
    }
  }
  out[k] = 0;
  return out;
}

}  // namespace zv
