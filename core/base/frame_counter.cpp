#include "core/base/frame_counter.h"

namespace zv {

float frame_counter_rate = 30.0f;

int frame_counter::get_frame(int count) const {
  if (count == 1) return 0;
  int frame = static_cast<int>(time * frame_counter_rate) + offset;
  if (count == 0) return frame;
  if (count == -1) return 0;  // the remainder by -1, without the INT_MIN trap
  return frame % count;
}

void frame_counter::apply_wanted(int count) {
  if (wanted_frame < 0 || count < 1) return;
  int o = wanted_frame - static_cast<int>(time * frame_counter_rate) % count;
  if (o < 0) o += count;
  offset = o;
  wanted_frame = -1;
}

}  // namespace zv
