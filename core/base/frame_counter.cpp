#include "core/base/frame_counter.h"

#include <cstdint>

#include "core/base/ftol.h"

namespace zv {

float frame_counter_rate = 30.0f;

int frame_counter::get_frame(int count) const {
  if (count == 1) return 0;
  // Wraps like the conversion itself instead of overflowing.
  int frame = static_cast<int>(static_cast<uint32_t>(ftol_truncate(time * frame_counter_rate)) +
                               static_cast<uint32_t>(offset));
  if (count == 0) return frame;
  if (count == -1) return 0;  // the remainder by -1, without the INT_MIN trap
  return frame % count;
}

void frame_counter::apply_wanted(int count) {
  if (wanted_frame < 0 || count < 1) return;
  int64_t o = int64_t{wanted_frame} - ftol_truncate(time * frame_counter_rate) % count;
  if (o < 0) o += count;
  offset = static_cast<int>(o);
  wanted_frame = -1;
}

}  // namespace zv
