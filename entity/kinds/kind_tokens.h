#pragma once
// The token reading the kinds' chunk and extension readers share. Main thread only.

#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"

namespace zv::kind_tokens {

// The next token of the file; the empty text at its end.
inline pooled_string next_token(chunk_file& file) {
  pooled_string k;
  if (file.at_end()) return k;
  file.read_string(k);
  return k;
}

// "chunkend", or the end of the file.
inline bool at_section_end(const pooled_string& k) { return k.empty() || k == "chunkend"; }

}  // namespace zv::kind_tokens
