// Movie files as the movie library opens them (any content FFmpeg can probe): frame counting,
// decoding a few frames with their sound, and copies into a small image in every format.
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "hwl/sound/bink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("movie_file");
  const std::string file = folder + "input.bik";
  if (!zv::fuzzing::write_scratch_file(file, data, size)) return 0;
  zv::bink* movie = zv::bink_open(file.c_str(), 0);
  if (movie == nullptr) return 0;
  std::vector<uint8_t> image(32 * 4 * 24);
  const uint32_t formats[] = {zv::BINK_COPY_24, zv::BINK_COPY_32, zv::BINK_COPY_32_ALPHA,
                              zv::BINK_COPY_5551, zv::BINK_COPY_555, zv::BINK_COPY_565};
  for (int i = 0; i < 6; ++i) {
    zv::bink_do_frame(movie);
    zv::bink_copy_to_buffer(movie, image.data(), 32 * 4, 24, static_cast<uint32_t>(i * 3),
                            i * 7 - 12, formats[i]);
    zv::bink_next_frame(movie);
  }
  zv::bink_close(movie);
  return 0;
}
