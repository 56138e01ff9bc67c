#include "ai/voice/voice.h"

#include "ai/component/ai_blocks.h"

namespace zv {

void voice::read_block(chunk_file& file) { skip_ai_block(file); }

}  // namespace zv
