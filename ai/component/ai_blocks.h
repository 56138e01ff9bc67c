#pragma once
// Reading helpers the AI's block readers share.

#include "core/base/pooled_string.h"

namespace zv {

class chunk_file;

// The next token, or the empty text at the end of the file.
pooled_string next_ai_token(chunk_file& file);

}  // namespace zv
