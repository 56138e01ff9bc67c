// demo_writer: writes a demo recording of presses of digital controls, as the demo recorder would
// have recorded them: a press at frame F reads state 1 and delta 1 at F, state 1 at F + 1 and
// delta -1 at F + 2; every other read is 0.
//   demo_writer OUTPUT.dem FRAMES FRAME:CONTROL ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hwl/input/demo_recorder_impl.h"
#include "hwl/input/demo_stream.h"

namespace {

struct frame_reads {
  std::map<int32_t, float> states, deltas;
};

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

bool put_list(zv::demo_stream& s, const std::map<int32_t, float>& list) {
  bool ok = true;
  for (const auto& [id, value] : list) ok = ok && s.put(bits(value)) && s.put(static_cast<uint32_t>(id));
  return ok && s.put(0) && s.put(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: demo_writer OUTPUT.dem FRAMES FRAME:CONTROL ...\n");
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  if (frames <= 0 || frames > 100000) return std::fprintf(stderr, "demo_writer: bad frame count %s\n", argv[2]), 2;
  std::vector<frame_reads> reads(static_cast<size_t>(frames));
  for (int i = 3; i < argc; ++i) {
    int frame = -1, control = -1;
    if (std::sscanf(argv[i], "%d:%d", &frame, &control) != 2 || frame < 0 || frame + 2 >= frames || control < 0) {
      return std::fprintf(stderr, "demo_writer: bad press %s\n", argv[i]), 2;
    }
    reads[static_cast<size_t>(frame)].states[control] = 1.0f;
    reads[static_cast<size_t>(frame)].deltas[control] = 1.0f;
    reads[static_cast<size_t>(frame) + 1].states[control] = 1.0f;
    reads[static_cast<size_t>(frame) + 2].deltas[control] = -1.0f;
  }
  zv::demo_stream stream;
  stream.init(zv::demo_recorder_impl::stream_capacity);
  bool ok = true;
  for (const frame_reads& f : reads) ok = ok && put_list(stream, f.states) && put_list(stream, f.deltas);
  const uint32_t end = zv::demo_recorder_impl::end_word;
  const char end_bytes[4] = {static_cast<char>(end), static_cast<char>(end >> 8), static_cast<char>(end >> 16),
                             static_cast<char>(end >> 24)};
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(stream.data()), stream.byte_count());
  out.write(end_bytes, 4);
  if (!ok || !out) return std::fprintf(stderr, "demo_writer: cannot write %s\n", argv[1]), 1;
  return 0;
}
