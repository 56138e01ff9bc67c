#pragma once
// Reading helpers the AI's block readers share.

#include "core/base/pooled_string.h"

namespace zv {

class chunk_file;

// The next token, or the empty text at the end of the file.
pooled_string next_ai_token(chunk_file& file);
// Reads over a block whose keys this build does not take yet, up to its closing "chunkend": a
// token ending in ':' opens a nested block that its own "chunkend" closes. The end of the file
// ends it too.
void skip_ai_block(chunk_file& file);

}  // namespace zv
