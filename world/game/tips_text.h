#pragma once
// The tips text of a level: one tip a line (CR LF or LF), a zero byte ending a line's text; lines
// of one character or none are not tips. Only the first max_lines lines of the file are read.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

node_vector<pooled_string> tips_from_text(const char* text, int32_t size, int max_lines);

}  // namespace zv
