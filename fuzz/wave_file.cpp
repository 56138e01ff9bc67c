// RIFF WAVE files: the reader, then the loaded source played as an instance of the sound layer.
#include <cstring>

#include "fuzz/sound_harness.h"
#include "hwl/sound/aud_files.h"

namespace {

// Runs one input through the wave reader directly, then through the sound layer, which loads,
// plays, renders and unloads it. The layer reads its files through read_input, which answers from
// the two variables here, so they are set before load_sound.
const uint8_t* input = nullptr;
size_t input_size = 0;
const char definitions[] = "sfx\\fuzz volume 50\n";

bool read_input(const char* name, zv::audFileData* record, int) {
  // A ".snd" name gets the fixed definitions text, any other name the current input.
  const bool snd = std::strstr(name, ".snd") != nullptr;
  record->data = const_cast<void*>(snd ? static_cast<const void*>(definitions) : input);
  // The -1 leaves out the literal's terminating null.
  record->size = static_cast<uint32_t>(snd ? sizeof definitions - 1 : input_size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::aud_pc& layer = [] () -> zv::aud_pc& {
    zv::aud_pc& l = zv::fuzzing::sound_layer("wave_file", read_input);
    l.load_sound_file("sounds\\fuzz.snd", 1);
    return l;
  }();
  zv::aud_wave wave;
  zv::aud_read_wave(data, size, wave, nullptr, nullptr);
  input = data;
  input_size = size;
  const zv::audSourceId source = layer.load_sound("fuzz");
  const zv::audInstanceId id = layer.new_instance(source);
  layer.set_sound_param(id, zv::AUD_PARAM_PITCH, 2.0f);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  float out[64 * 2];
  layer.render(out, 64);
  layer.stop_sound(id);
  layer.unload_all_sources();
  return 0;
}
