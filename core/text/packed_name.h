#pragma once
// packed_name: a case-insensitive key of at most 40 characters, packed as 6-bit codes into four
// 64-bit words (ten characters and a count nibble each). Equality is four word compares and order
// is word-by-word unsigned, so name look-ups never touch characters.
//
// A character outside the code table is a fatal error; a name over 40 characters keeps its first 40
// and a note goes to standard output. c_str() answers one of twelve rotating static buffers: use or
// copy it at once, and never combine two results in one expression.

#include <cstdint>

namespace zv {

class pooled_string;

class packed_name {
public:
  uint64_t words[4] = {0, 0, 0, 0};

  packed_name() = default;                 // the empty name
  packed_name(const char* text);           // NOLINT: packs text
  static packed_name packed_name_empty() { return packed_name(); }
  static packed_name from_string(const pooled_string& s);
  void assign_string(const pooled_string& s);

  bool operator==(const packed_name& o) const {
    return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
  }
  bool operator!=(const packed_name& o) const { return !(*this == o); }
  bool equals_string(const pooled_string& s) const;
  bool operator<(const packed_name& o) const;   // packed_name_less

  // Appends text; false (name unchanged) when the result would exceed 40 characters.
  bool append(const char* text);
  int length() const;
  const char* c_str() const;

  static const packed_name null_name;      // "__________": the default of unread name fields
};

inline bool packed_name_less(const packed_name& a, const packed_name& b) { return a < b; }

}  // namespace zv
