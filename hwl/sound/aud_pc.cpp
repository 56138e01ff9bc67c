// The sound layer's core: start-up and shut-down, volumes, the listener, the frame advance, and the
// file, print and memory services every other operation uses.
#include "hwl/sound/aud_pc.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/files/host_path.h"
#include "hwl/sound/bink.h"
#include "hwl/sound/bink_stream.h"

namespace zv {

namespace {

// OpenAL's error codes as the layer's result codes, for the failure report's text.
uint32_t result_of_al_error(int error) {
  // Any other code, 0 included, becomes the undetermined error, so a report has text in every
  // case.
  switch (error) {
    case 0xA001: return 0x80070057;  // invalid name: an invalid parameter
    case 0xA002: return 0x80070057;  // invalid enum
    case 0xA003: return 0x80070057;  // invalid value
    case 0xA004: return 0x88780032;  // invalid operation: not valid in the object's state
    case 0xA005: return 0x8007000E;  // out of memory
    default: return 0x80004005;
  }
}

}  // namespace

// Squaring makes this 2000 x log10 of the magnitude, the inverse of aud_gain_of_hundredths_db():
// 0.5 gives -602. Silence gives minus infinity, which must be clamped before the cast because an
// int cannot hold it. Volumes above 1 are held at 0, so nothing is amplified.
int aud_volume_to_hundredths_db(float volume) {
  const long double v = volume;
  long double h = 1000.0L * std::log10(v * v);
  if (std::isnan(h) || h < -10000.0L) h = -10000.0L;
  if (h > 0.0L) h = 0.0L;
  return static_cast<int>(h);
}

const char* aud_result_text(uint32_t result) {
  switch (result) {
    case 0x80004001: return "DirectSound: The function called is not supported at this time.\n";
    case 0x80004002: return "DirectSound: The requested COM interface is not available.\n";
    case 0x80004005: return "An undetermined error occurred inside the DirectSound subsystem.\n";
    case 0x80040110: return "DirectSound: The object does not support aggregation.\n";
    case 0x8007000E:
      return "The DirectSound subsystem could not allocate sufficient memory to complete the caller's request.\n";
    case 0x80070057: return "DirectSound: An invalid parameter was passed.\n";
    case 0x8878000A:
      return "The request failed because resources, such as a priority level, were already in use by another caller.\n";
    case 0x8878001E:
      return "The control (volume, pan, and so forth) requested by the caller is not available.\n";
    case 0x88780032: return "DirectSound: This function is not valid for the current state of this object.\n";
    case 0x88780046:
      return "DirectSound: The caller does not have the priority level required for the function to succeed.\n";
    case 0x88780064: return "The specified wave format is not supported.\n";
    case 0x88780078: return "No sound driver is available for use.\n";
    case 0x88780082: return "DirectSound: The object is already initialized.\n";
    case 0x88780096: return "DirectSound: The buffer memory has been lost and must be restored.\n";
    case 0x887800A0:
      return "Another application has a higher priority level, preventing this call from succeeding.\n";
    case 0x887800AA:
      return "The IDirectSound::Initialize method has not been called or has not been called successfully before other methods were called.\n";
    default: return "Encountered unknown DirectSound result code.";
  }
}

aud_pc::aud_pc(const aud_output_options& options)
    : options_(options),
      sources_(new source_record[aud_max_sources]),
      instances_(new instance_record[aud_max_instances]),
      emitters_(new emitter_record[aud_max_emitters]) {
  // Reserving now spares frame_advance() from growing the stop list in the middle of a frame.
  // Emitter 0 gets room for every instance, the others for 8 to begin with.
  stop_list_.reserve(aud_max_instances);
  for (int e = 0; e < aud_max_emitters; ++e) emitters_[e].instances.reserve(8);
  emitters_[0].instances.reserve(aud_max_instances);
}

// Instances go before sources, since an instance record refers to its source by index. This runs
// even if init() never succeeded.
aud_pc::~aud_pc() {
  if (initialised_) shutdown();
  for (int i = 0; i < aud_max_instances; ++i) free_slot(instances_[i]);
  unload_all_sources();
}

// When the device cannot be opened, initialised_ stays as it was and frame_advance() does nothing
// on a fresh object. A successful call resets the sound root and the type volumes, so set those
// afterwards.
void aud_pc::init() {
  if (!output_.open(options_)) return;
  audPlatformPrintf("DirectSound primary buffer: %d hz, %d bit, %s", output_.frequency(), output_.bits(),
                    output_.channels() > 1 ? "Stereo" : "Mono");
  // Streamed sources play through this device unless a movie sets another.
  bink_set_sound_system(output_.device());
  initialised_ = true;
  master_volume_ = 1.0f;
  sound_root_.clear();
  type_volumes_.fill(1.0f);
  emitters_[0].active = true;
  language_ = AUD_LANGUAGE_ENGLISH;
}

void aud_pc::set_sound_root(const char* folder) {
  sound_root_ = folder != nullptr ? folder : "";
  if (sound_root_.size() > 259) sound_root_.resize(259);
  // audReadFile() adds its own backslash, so one at the end is dropped here: "snd\" is kept as
  // "snd". This comes after the cut to 259 characters, which may itself leave one at the end.
  if (!sound_root_.empty() && sound_root_.back() == '\\') sound_root_.pop_back();
}

// Sounds are stopped while the device is still open, and the movie library lets go of the device
// before it is closed.
void aud_pc::shutdown() {
  stop_all_sounds();
  bink_set_sound_system(nullptr);
  output_.close();
  initialised_ = false;
  path_map_.clear();
  index_map_.clear();
  definition_files_.clear();
}

void aud_pc::set_type_volume(int32_t type, float volume) {
  if (type >= 0 && type < AUD_TYPE_COUNT) type_volumes_[type] = volume;
}

// An unknown type reads as 0, whereas frame_advance() plays a sound of unknown type at the volume
// of type 0.
float aud_pc::get_type_volume(int32_t type) {
  return type >= 0 && type < AUD_TYPE_COUNT ? type_volumes_[type] : 0.0f;
}

int32_t aud_pc::get_sound_type_by_name(const char* name) { return aud_sound_type_of_name(name); }

void aud_pc::set_listener_matrix(const float matrix[16]) {
  std::memcpy(listener_matrix_.data(), matrix, sizeof(float) * 16);
}

// For each instance of an active emitter this first notes whether it has ended or starts it if it
// is due, then works out its volume from distance and type and hands that to the stream or voice.
// Volume changes made elsewhere are therefore heard at the next call.
void aud_pc::frame_advance(float step) {
  if (!initialised_) return;
  for (int e = 0; e < aud_max_emitters; ++e) {
    emitter_record& em = emitters_[e];
    if (!em.active) continue;
    if (em.instances.empty()) {
      // An emitter marked for release is freed only once its last instance is gone.
      if (em.auto_release) free_emitter(e);
      continue;
    }
    const float dx = em.position.x - listener_.x;
    const float dy = em.position.y - listener_.y;
    const float dz = em.position.z - listener_.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (const audInstanceId id : em.instances) {
      instance_record& in = instances_[aud_instance_slot(id)];
      if (!in.allocated) continue;
      // This must come before the test for ended sounds: a paused voice is not playing and would
      // otherwise be stopped as finished.
      if (in.pause_count > 0) continue;
      source_record& src = sources_[in.source];
      if (in.playing) {
        if (in.stream != nullptr) {
          if (in.stream->get_state() == -1) stop_list_.push_back(id);
        } else if (!output_.is_playing(in.voice) && !src.loop) {
          stop_list_.push_back(id);
        }
      } else if (in.play_requested && in.ready) {
        if (in.stream != nullptr) {
          in.stream->start(src.loop);
        } else if (!output_.play(in.voice, src.loop)) {
          device_failure(__LINE__);
        }
        // Set even when the play call failed, so the start is not tried every frame. A voice that
        // does not loop is then found silent next frame and stopped.
        in.playing = true;
      }
      float volume = in.volume;
      // Emitter 0 has no place in the world: its sounds skip the distance fall-off.
      if (e != 0) {
        if (d < in.min_distance) {
          volume = in.volume;
        } else if (d > in.max_distance) {
          volume = 0.0f;
        } else if (ftol_truncate(in.max_distance - in.min_distance) == 0) {
          volume = in.volume;
        } else {
          // Linear fall-off. With distances 10 to 50, a volume of 0.8 and d = 20, this gives (1 -
          // 10/40) x 0.8 = 0.6. The branch above keeps a zero range from reaching the division.
          volume = (1.0f - (d - in.min_distance) * (1.0f / (in.max_distance - in.min_distance))) * in.volume;
        }
      }
      volume *= type_volumes_[src.type >= 0 && src.type < AUD_TYPE_COUNT ? src.type : 0];
      if (in.stream != nullptr) {
        in.stream->set_volume(volume);
        // last_volume has two scales: ten-thousandths of linear volume for a stream, hundredths of
        // a decibel for a voice. A volume of 0.5 is stored as 5000 or as -602.
        in.last_volume = ftol_truncate(volume * 10000.0f);
      } else {
        const int h = aud_volume_to_hundredths_db(volume);
        in.last_volume = h;
        if (!output_.set_volume(in.voice, h)) device_failure(__LINE__);
      }
    }
  }
  // Stops wait until the walk is over, so stop_sound() cannot disturb an instance list while it is
  // being iterated.
  for (const audInstanceId id : stop_list_) stop_sound(id);
  stop_list_.clear();
}

// Each pair of call site and error is reported once per object; otherwise a lasting fault would
// print every frame. The line fills the upper 32 bits of the key and the error the lower, so two
// pairs cannot collide.
void aud_pc::device_failure(int line) {
  const int error = output_.last_error();
  const uint64_t key = static_cast<uint64_t>(line) << 32 | static_cast<uint32_t>(error);
  if (!reported_failures_.insert(key).second) return;
  audPrintf("DirectSound failure: %s, %s line %d", aud_result_text(result_of_al_error(error)), __FILE__, line);
}

// Text beyond 2047 characters is cut. A hook replaces the default output entirely and gets the
// text without the added newline.
void aud_pc::print_to(void (*hook)(const char*), const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  if (hook != nullptr) {
    hook(text);
    return;
  }
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  debug_output_hook(text);
  debug_output_hook("\n");
}

void aud_pc::audPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_to(hooks_.print, format, args);
  va_end(args);
}

void aud_pc::audPlatformPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_to(hooks_.platform_print, format, args);
  va_end(args);
}

void aud_pc::audPrintWhere(const char* message, const char* file, int line) {
  audPrintf("%s in %s:%d\n", message, file, line);
}

// A block must go back through audFree() under the same hooks it was allocated with, or it reaches
// the wrong allocator.
void* aud_pc::audAlloc(size_t size) {
  if (hooks_.alloc != nullptr) return hooks_.alloc(size, 1);
  return mem_alloc(static_cast<int>(size));
}

void aud_pc::audFree(void* block) {
  if (block == nullptr) return;
  if (hooks_.free != nullptr) {
    hooks_.free(block);
    return;
  }
  mem_free(block);
}

// A read_file hook takes over completely, and only it sees flags. Otherwise a file that cannot be
// opened fails silently, while one that cannot be read in full prints an error. On success the
// caller owns the block until audReleaseFile().
bool aud_pc::audReadFile(const char* name, audFileData* record, int flags) {
  if (hooks_.read_file != nullptr) return hooks_.read_file(name, record, flags);
  node_string path = sound_root_;
  path += '\\';
  path += name;
  std::FILE* file = std::fopen(host_path(path.c_str()).c_str(), "rb");
  if (file == nullptr) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  // A failed seek leaves size at -1 and ends here too. The upper limit keeps size + 1 within the
  // int given to mem_alloc().
  if (size < 0 || size > 0x7FFFFFFF - 1) {
    std::fclose(file);
    audPrintf("AUD ERROR: Can't read \"%s\" !\n", name);
    return false;
  }
  void* block = audAlloc(static_cast<size_t>(size) + 1);
  const size_t got = std::fread(block, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  if (got != static_cast<size_t>(size)) {
    audPrintf("AUD ERROR: Can't read \"%s\" !\n", name);
    audFree(block);
    return false;
  }
  // The extra zero lets text files be used as C strings. It is not counted in record->size.
  static_cast<char*>(block)[size] = '\0';
  record->data = block;
  record->size = static_cast<uint32_t>(size);
  return true;
}

void aud_pc::audReleaseFile(audFileData* record) {
  if (hooks_.release_file != nullptr) {
    hooks_.release_file(record);
    return;
  }
  audFree(record->data);
  // Emptying the record makes a second release harmless on this path, as audFree() ignores null.
  record->data = nullptr;
  record->size = 0;
}

// Looks from the most specific folder to the plainest and takes the first hit. For English on PC
// and "a.wav" that is ENGLISH\PC\a.wav, PC\a.wav, ENGLISH\a.wav, then a.wav. The prefix must bring
// its own trailing separator. On -1 the output strings are unchanged.
int aud_pc::audFindLocalizedFile(const char* prefix, const char* file_name, int32_t language,
                                 int32_t platform, node_string* path_out, node_string* sub_folder_out) {
  static constexpr const char* languages[12] = {"NONE",     "ENGLISH",   "FRENCH",   "GERMAN",
                                                "SPANISH",  "JAPANESE",  "CANTONESE", "MANDARIN",
                                                "RDENG",    "RDFRE",     "RDGER",    "RDSPA"};
  static constexpr const char* platforms[4] = {"PS2", "XBOX", "GAMECUBE", "PC"};
  // Values outside the tables fall back to English and PC, so the lookups below stay in range.
  if (language < 0 || language >= 12) language = AUD_LANGUAGE_ENGLISH;
  if (platform < 0 || platform >= 4) platform = 3;
  const node_string l = node_string(languages[language]) + "\\";
  const node_string p = node_string(platforms[platform]) + "\\";
  const node_string subs[4] = {l + p, p, l, node_string()};
  for (const node_string& sub : subs) {
    const node_string candidate = node_string(prefix) + sub + file_name;
    struct stat st {};
    // This tests only that the path exists, not that it can be opened.
    if (::stat(host_path(candidate.c_str()).c_str(), &st) != 0) continue;
    if (path_out != nullptr) *path_out = candidate;
    if (sub_folder_out != nullptr) *sub_folder_out = sub;
    return 0;
  }
  return -1;
}

}  // namespace zv
