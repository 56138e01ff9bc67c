/*
 * Pulls single tokens from a chunk file, testing for its end before the read.
 */
#include "ai/component/ai_blocks.h"

#include "core/files/chunk_file.h"

namespace zv {

pooled_string next_ai_token(chunk_file& file) {
  pooled_string token;
  if (!file.at_end()) file.read_string(token);
  return token;
}

}  // namespace zv
