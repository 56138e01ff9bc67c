#pragma once
// section_tokens: the token reading that every section reader of the entity files shares.
//
// Rules of the room:
// - A section ends at its "chunkend" or with the file, whichever comes first; a section left open
//   at the end of the file is not an error here (the reader decides what it lacks).
// - The end test is exact: "chunkend" in another case ends a section only where the reader takes
//   its keywords lower-case.
// - Main thread only.

#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"

namespace zv::section_tokens {

// The next token of the file, lower-cased with lower; the empty text at its end.
inline pooled_string next_token(chunk_file& file, bool lower = false) {
  pooled_string k;
  if (file.at_end()) return k;
  file.read_string(k);
  if (lower) k.to_lower();
  return k;
}

// "chunkend", or the end of the file.
inline bool at_section_end(const pooled_string& k) { return k.empty() || k == "chunkend"; }

// The loop form: token takes the next token (lower-cased with lower); false at the section's end.
inline bool next_in_section(chunk_file& file, pooled_string& token, bool lower = false) {
  token = next_token(file, lower);
  return !at_section_end(token);
}

}  // namespace zv::section_tokens
