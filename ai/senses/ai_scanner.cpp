#include "ai/senses/ai_scanner.h"

#include "ai/component/ai_blocks.h"

namespace zv {

ai_scanner::ai_scanner(ai_component* owning_ai, float period) : owner(owning_ai), update_freq(period) {
  held_cue.id = cue::take_id();
  held_cue.flags = cue::DEAD;
}

void ai_scanner::read_block(chunk_file& file) { skip_ai_block(file); }

void ai_scanner::copy_settings(const ai_scanner& from) {
  update_freq = from.update_freq;
  max_dist = from.max_dist;
}

}  // namespace zv
