// Sound definition files: line splitting, comments, includes and the option scan, read into the
// sound layer's maps, and the sounds they name looked up.
#include <cstring>

#include "fuzz/sound_harness.h"

namespace {

const uint8_t* input = nullptr;
size_t input_size = 0;

bool read_input(const char* name, zv::audFileData* record, int) {
  record->data = const_cast<uint8_t*>(input);
  record->size = static_cast<uint32_t>(input_size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::aud_pc& layer = zv::fuzzing::sound_layer("snd_file", read_input);
  input = data;
  input_size = size;
  layer.load_sound_file("sounds\\fuzz.snd", static_cast<int32_t>(size % 13));
  // The first token names a sound; loading it reads the same bytes as its audio file.
  char name[64] = {};
  size_t n = 0;
  while (n < size && n < sizeof name - 1 && data[n] > ' ' && data[n] != ';') {
    name[n] = static_cast<char>(data[n]);
    ++n;
  }
  const zv::audSourceId id = layer.load_sound(name);
  layer.find_source(name, true);
  layer.get_source_name(id);
  layer.unload_all_sources();
  return 0;
}
