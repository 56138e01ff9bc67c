#pragma once
// aud_pc: the platform's sound layer behind aud_api.h, on OpenAL.
//
// Rules of the room:
// - One object holds the whole layer state: 4096 source records, 256 instance slots, 256 emitter
//   slots, all allocated once when the object is made; ids index them directly.
// - The layer reads files only through its hooks (or, without a read hook, from the sound root on
//   disk), prints only through its print hooks, and never ends the program: bad files, bad ids and
//   device failures are printed and answered with 0 or false.
// - Device failures are reported once per call site and kind ("DirectSound failure: %s, %s line
//   %d"), then the layer carries on as if the call had worked.
// - Sources marked "bink" stream their file on a thread of their own (bink_stream.h); everything
//   else runs on the main thread.

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "hwl/sound/aud_api.h"
#include "hwl/sound/aud_output.h"

namespace zv {

class bink_stream;

// Volume to hundredths of a decibel: 2000 log10(v), held to -10000..0 (0 and below give -10000).
int aud_volume_to_hundredths_db(float volume);
// The text of a device result code (the table of the layer's failure reports).
const char* aud_result_text(uint32_t result);

class aud_pc final : public aud_layer {
public:
  explicit aud_pc(const aud_output_options& options = {});
  ~aud_pc() override;
  aud_pc(const aud_pc&) = delete;
  aud_pc& operator=(const aud_pc&) = delete;

  // The layer as aud_api.h calls it.
  void set_window(void* window) override { window_ = window; }
  void set_file_hooks(const audFileHooks& hooks) override { hooks_ = hooks; }
  void init() override;
  void set_sound_root(const char* folder) override;
  void shutdown() override;
  void* get_direct_sound() override { return output_.device(); }

  void set_master_volume(float volume) override { master_volume_ = volume; }
  float get_master_volume() override { return master_volume_; }
  void set_type_volume(int32_t type, float volume) override;
  float get_type_volume(int32_t type) override;
  int32_t get_sound_type_by_name(const char* name) override;
  void set_speaker_mode(int32_t mode) override { speaker_mode_ = mode; }
  int32_t get_speaker_mode() override { return speaker_mode_; }
  void set_listener_position(const vector3d& position) override { listener_ = position; }
  void set_listener_orientation(const vector3d& forward, const vector3d& up) override {}
  void set_listener_matrix(const float matrix[16]) override;

  void frame_advance(float step) override;

  void load_sound_file(const char* file_name, int32_t language) override;
  audSourceId load_sound(const char* name) override;
  audSourceId find_source(const char* name, bool report) override;
  const char* get_source_name(audSourceId source) override;
  void set_source_param(audSourceId source, int32_t code, float value) override;
  void unload_all_sources() override;
  int32_t get_language_by_name(const char* name) override;

  audInstanceId new_instance(audSourceId source) override;
  void play_sound(audInstanceId id) override;
  void play_sound_at(audInstanceId id, const vector3d& position) override;
  void stop_sound(audInstanceId id) override;
  void stop_all_sounds() override;
  int32_t get_sound_status(audInstanceId id) override;
  bool is_sound_playing(audInstanceId id) override;
  bool is_sound_ready(audInstanceId id) override;
  void pause_sound(audInstanceId id) override;
  void unpause_sound(audInstanceId id) override;
  void pause_all_sounds() override;
  void unpause_all_sounds() override;
  void exempt_from_pause(audInstanceId id) override;
  void set_sound_param(audInstanceId id, int32_t code, float value) override;
  float get_sound_param(audInstanceId id, int32_t code) override;
  void set_sound_ranges(audInstanceId id, float minimum, float maximum) override;
  void set_dampen_guard(audInstanceId id) override;
  void dampen_all(uint32_t value) override { dampen_ = value; }
  void undampen_all() override { dampen_ = 0; }

  audEmitterId new_emitter(const vector3d& position) override;
  void free_emitter(audEmitterId emitter) override;
  void free_all_emitters() override;
  void reset_emitter(audEmitterId emitter) override;
  void set_emitter_position(audEmitterId emitter, const vector3d& position) override;
  void set_emitter_auto_release(audEmitterId emitter) override;
  void attach_to_emitter(audEmitterId emitter, audInstanceId id) override;

  // The layer's own services (used by every operation above; public for the hooks' tests).
  void audPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void audPlatformPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void audPrintWhere(const char* message, const char* file, int line);
  bool audReadFile(const char* name, audFileData* record, int flags);
  void audReleaseFile(audFileData* record);
  void* audAlloc(size_t size);
  void audFree(void* block);
  // The first of prefix + L\P\ name, P\ name, L\ name, name that exists (L and P the language and
  // platform folders): 0 with the path and the sub-folder used, or -1 and nothing written.
  int audFindLocalizedFile(const char* prefix, const char* file_name, int32_t language,
                           int32_t platform, node_string* path_out, node_string* sub_folder_out);

  // Inspection, for tests and benchmarks.
  bool initialised() const { return initialised_; }
  const char* sound_root() const { return sound_root_.c_str(); }
  const vector3d& listener_position() const { return listener_; }
  int32_t language_index() const { return language_; }
  int32_t source_count() const { return source_count_; }
  uint32_t dampen_value() const { return dampen_; }
  // The last volume given to the instance's device voice, in hundredths of a decibel (for a
  // streamed instance: the stream's last pending volume x 10000); 1 when none was set yet.
  int last_volume(audInstanceId id) const;
  // The frequency last given to the instance's voice in Hz, 0 when none.
  int last_frequency(audInstanceId id) const;
  // The instance's emitter and whether it is in that emitter's list.
  audEmitterId instance_emitter(audInstanceId id) const;
  int emitter_list_count(audEmitterId emitter, audInstanceId id) const;
  bool emitter_active(audEmitterId emitter) const;
  bool source_loaded(audSourceId source) const;
  bool source_loops(audSourceId source) const;
  bool source_streamed(audSourceId source) const;
  int32_t source_type(audSourceId source) const;
  float source_param(audSourceId source, int32_t code) const;
  const char* source_stream_path(audSourceId source) const;
  uint32_t source_data_size(audSourceId source) const;
  const uint8_t* source_data(audSourceId source) const;
  int source_rate(audSourceId source) const;
  const node_vector<node_string>& definition_files() const { return definition_files_; }
  bink_stream* instance_stream(audInstanceId id) const;
  // The loopback device's next frames (see aud_output::render).
  void render(float* out, int frames) { output_.render(out, frames); }
  int output_channels() const { return output_.channels(); }

private:
  struct source_record {
    int32_t id = 0;
    bool loaded = false;
    bool loop = false;
    aud_pcm_format format;
    uint32_t average_bytes_per_second = 0;
    uint16_t block_alignment = 0;
    uint32_t data_size = 0;
    uint8_t* data = nullptr;  // audAlloc'd
    float volume = 0, pitch = 0, min_distance = 0, max_distance = 0;
    int32_t type = AUD_TYPE_SFX;
    node_string stream_path;
    bool streamed = false;
    char name[264] = {};
  };
  struct instance_record {
    audInstanceId id = 0;
    audEmitterId emitter = 0;
    audSourceId source = 0;
    std::unique_ptr<bink_stream> stream;
    uint32_t voice = 0;
    bool allocated = false, play_requested = false, playing = false, ready = false;
    bool exempt_from_pause = false, dampen_guard = false;
    int pause_count = 0;
    float volume = 0, pitch = 0, min_distance = 0, max_distance = 0;
    int last_volume = 1;
    int last_frequency = 0;
  };
  struct emitter_record {
    audEmitterId id = 0;
    bool active = false;
    bool auto_release = false;
    vector3d position{0, 0, 0};
    node_vector<audInstanceId> instances;
  };
  class definition_reader;

  instance_record* valid_instance(audInstanceId id);
  const instance_record* valid_instance(audInstanceId id) const;
  bool load_source_data(const char* path, audSourceId index);
  bool read_wave(source_record& record, const uint8_t* bytes, size_t size);
  void free_slot(instance_record& in);
  void detach(instance_record& in);
  void pause_step(instance_record& in);
  // Records a failed device call once per call site and error.
  void device_failure(int line);
  void print_to(void (*hook)(const char*), const char* format, va_list args);

  aud_output_options options_;
  aud_output output_;
  audFileHooks hooks_;
  void* window_ = nullptr;
  bool initialised_ = false;
  node_string sound_root_;
  vector3d listener_{0, 0, 0};
  std::array<float, 16> listener_matrix_{};
  float master_volume_ = 0.0f;
  std::array<float, AUD_TYPE_COUNT> type_volumes_{};
  uint32_t dampen_ = 0;
  int32_t speaker_mode_ = 0;
  int32_t language_ = AUD_LANGUAGE_ENGLISH;

  std::unique_ptr<source_record[]> sources_;
  int32_t source_count_ = 0;
  node_map<node_string, node_string> path_map_;
  node_map<node_string, int32_t> index_map_;
  node_vector<node_string> definition_files_;
  bool overflow_reported_ = false;

  std::unique_ptr<instance_record[]> instances_;
  std::unique_ptr<emitter_record[]> emitters_;
  node_vector<audInstanceId> stop_list_;
  node_set<uint64_t> reported_failures_;
};

}  // namespace zv
