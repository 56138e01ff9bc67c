#include "ai/component/ai_blocks.h"

#include "core/files/chunk_file.h"

namespace zv {

pooled_string next_ai_token(chunk_file& file) {
  pooled_string token;
  if (!file.at_end()) file.read_string(token);
  return token;
}

void skip_ai_block(chunk_file& file) {
  int depth = 1;
  for (pooled_string t = next_ai_token(file); !t.empty(); t = next_ai_token(file)) {
    if (t == "chunkend") {
      if (--depth == 0) return;
    } else if (t.length() > 1 && t.c_str()[t.length() - 1] == ':') {
      ++depth;
    }
  }
}

}  // namespace zv
