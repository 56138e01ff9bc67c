// The text form of signal tracks: the input read as a chunk file section by signal_track::read.
#include <string>

#include "core/files/chunk_file.h"
#include "fuzz/fuzz_files.h"
#include "visual/anim/signal_track.h"

// Each input becomes a scratch file that is opened as text and parsed into keys and an end time; a
// fatal_trap on the way counts as a normal end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("signal_track_text");
  static zv::file_manager* files = zv::fuzzing::make_scratch_file_manager(folder, "");
  (void)files;
  // 65536 bytes still pass; 65537 return before the file is written.
  if (size > (1u << 16)) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "track.txt", data, size)) return 0;
  try {
    zv::chunk_file file;
    // The bare name has to match the one written under folder above.
    file.open(zv::pooled_string("track.txt"), zv::chunk_file::open_read | zv::chunk_file::text_only);
    if (file.not_open()) return 0;
    zv::node_vector<zv::signal_key> keys;
    float end_time = 0.0f;
    zv::signal_track::read(file, keys, end_time);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
