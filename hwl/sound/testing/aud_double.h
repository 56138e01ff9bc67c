/*
 * Simulates the sound layer in plain arrays, so tests can drive sounds and inspect the outcome
 * without a device. A test defines a name, then the code under test loads it, makes an instance of
 * it and asks for play; the request only sets a flag, and frame_advance turns flags into starts,
 * ends and emitter releases. Calls on an instance go through find(), so a stale or zero id does
 * nothing or gets a neutral answer. The state is public for tests to read or set directly.
 */
#pragma once
// A recording stand-in for the sound layer, installed through set_aud_layer.
//
// It keeps the layer's id rules without any audio: sources are the names given to define_sound,
// numbered 1.. in that order and loaded on the first load_sound; instances take the first free slot
// 1..255 and have the id slot | source << 8; emitters are 1..255 and 0 is refused; status runs
// 2 (new), 3 after the frame advance that follows a play request, 4 while paused, 0 once stopped.
// A non-looping sound never ends by itself: call finish() to end it at the next frame advance.
// Every call that changes something is appended to `calls` as one line ("play 769").

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "hwl/sound/aud_api.h"

namespace zv::testing_support {

class aud_double : public aud_layer {
public:
  struct source {
    std::string name;  // upper case
    bool loaded = false;
    bool loadable = true;
    float volume = 1.0f, pitch = 1.0f, min_distance = 10.0f, max_distance = 30.0f;
  };
  // An id of 0 marks a free slot. A play request sets requested, and the next frame advance sets
  // playing, which stays set through a pause; pauses counts nested pauses.
  struct instance {
    audInstanceId id = 0;
    audEmitterId emitter = 0;
    bool requested = false, playing = false, exempt = false, finished = false;
    int pauses = 0;
    float volume = 0, pitch = 0, min_distance = 0, max_distance = 0;
  };
  struct emitter {
    bool active = false, auto_release = false;
    vector3d position{0, 0, 0};
  };

  aud_double() { install(); }
  ~aud_double() override {
    // Uninstalls only itself: if another layer was installed since, that one stays.
    if (&aud() == this) set_aud_layer(nullptr);
  }
  // The layer is registered by address, so a copy would not be the installed one.
  aud_double(const aud_double&) = delete;
  aud_double& operator=(const aud_double&) = delete;

  void install() { set_aud_layer(this); }

  // Makes a name known (as a definition line would); unloadable ones fail to load.
  audSourceId define_sound(const char* name, bool loadable = true) {
    source s;
    s.name = upper(name);
    s.loadable = loadable;
    sources.push_back(s);
    // The size after the push is the 1-based id, so the first name gets 1. A name defined twice
    // gets two ids, but load_sound settles on the first.
    return static_cast<audSourceId>(sources.size());
  }
  // The instance ends (as a finished one-shot sound) at the next frame advance.
  void finish(audInstanceId id) {
    if (instance* in = find(id)) in->finished = true;
  }
  instance* find(audInstanceId id) {
    const int slot = aud_instance_slot(id);
    // The whole id is compared, not just the slot: once slot 1 passes from source 3 (id 769) to
    // source 2 (id 513), 769 finds nothing. Reuse by the same source gives the same id again.
    if (id == 0 || slot == 0 || slots[slot].id != id) return nullptr;
    return &slots[slot];
  }
  int live_instances() const {
    int n = 0;
    for (int s = 1; s < aud_max_instances; ++s) n += slots[s].id != 0;
    return n;
  }

  std::vector<std::string> calls;
  std::vector<source> sources;  // id - 1
  std::array<instance, aud_max_instances> slots{};
  std::array<emitter, aud_max_emitters> emitters{};
  std::array<float, AUD_TYPE_COUNT> type_volumes{1, 1, 1, 1, 1, 1, 1};
  float master_volume = 1.0f;
  int32_t speaker_mode = 0;
  uint32_t dampen = 0;
  vector3d listener{0, 0, 0};
  std::vector<std::pair<std::string, int32_t>> definition_files;  // name, language

  void load_sound_file(const char* file_name, int32_t language) override {
    definition_files.emplace_back(file_name, language);
    log("load_sound_file %s %d", file_name, language);
  }
  audSourceId load_sound(const char* name) override {
    for (size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].name != upper(name)) continue;
      if (!sources[i].loadable) return 0;
      // Loading a loaded name again is harmless and returns the same id.
      sources[i].loaded = true;
      return static_cast<audSourceId>(i + 1);
    }
    return 0;
  }
  audSourceId find_source(const char* name, bool report) override {
    // Unlike load_sound, this finds only names already loaded and never loads one.
    for (size_t i = 0; i < sources.size(); ++i)
      if (sources[i].name == upper(name) && sources[i].loaded) return static_cast<audSourceId>(i + 1);
    return 0;
  }
  const char* get_source_name(audSourceId id) override {
    if (id <= 0 || id > static_cast<audSourceId>(sources.size())) return "INVALID";
    return sources[id - 1].name.c_str();
  }
  void set_source_param(audSourceId id, int32_t code, float value) override {
    if (id <= 0 || id > static_cast<audSourceId>(sources.size())) return;
    source& s = sources[id - 1];
    // The code is the index into this table, so the order matters: 0 volume, 1 pitch, 2 minimum
    // and 3 maximum distance. Other codes are ignored.
    float* fields[] = {&s.volume, &s.pitch, &s.min_distance, &s.max_distance};
    if (code >= 0 && code < 4) *fields[code] = value;
  }

  audInstanceId new_instance(audSourceId id) override {
    if (id <= 0 || id > static_cast<audSourceId>(sources.size()) || !sources[id - 1].loaded) return 0;
    for (int slot = 1; slot < aud_max_instances; ++slot) {
      if (slots[slot].id != 0) continue;
      const source& s = sources[id - 1];
      // Starts from a blank slot, then copies the source's values; a later set_source_param
      // reaches only instances made after it.
      slots[slot] = instance{};
      slots[slot].id = aud_make_instance_id(slot, id);
      slots[slot].volume = s.volume;
      slots[slot].pitch = s.pitch;
      slots[slot].min_distance = s.min_distance;
      slots[slot].max_distance = s.max_distance;
      log("new %d", slots[slot].id);
      return slots[slot].id;
    }
    return 0;
  }
  void play_sound(audInstanceId id) override {
    if (instance* in = find(id)) {
      in->requested = true;
      log("play %d", id);
    }
  }
  void play_sound_at(audInstanceId id, const vector3d& at) override {
    instance* in = find(id);
    if (in == nullptr) return;
    // With no emitter free this is 0: the sound is still requested, and the instance keeps
    // whatever emitter it had.
    const audEmitterId e = new_emitter(at);
    in->requested = true;
    if (e != 0) {
      in->emitter = e;
      // Nobody else holds this emitter's number, so it must free itself once the instance is gone.
      emitters[e].auto_release = true;
    }
    log("play_at %d %g %g %g", id, at.x, at.y, at.z);
  }
  void stop_sound(audInstanceId id) override {
    if (instance* in = find(id)) {
      *in = instance{};
      log("stop %d", id);
    }
  }
  void stop_all_sounds() override {
    for (auto& in : slots) in = instance{};
    for (int e = 1; e < aud_max_emitters; ++e) emitters[e] = emitter{};
    // Sources keep their ids but must be loaded again before new_instance accepts them.
    for (auto& s : sources) s.loaded = false;
    log("stop_all");
  }
  int32_t get_sound_status(audInstanceId id) override {
    const instance* in = find(id);
    if (in == nullptr) return AUD_STATUS_FREE;
    // Tested before playing, because a paused instance still has playing set; is_sound_playing
    // therefore stays true during a pause.
    if (in->pauses > 0) return AUD_STATUS_PAUSED;
    return in->playing ? AUD_STATUS_PLAYING : AUD_STATUS_READY;
  }
  bool is_sound_playing(audInstanceId id) override {
    const instance* in = find(id);
    return in != nullptr && in->playing;
  }
  bool is_sound_ready(audInstanceId id) override { return find(id) != nullptr; }
  void pause_sound(audInstanceId id) override {
    instance* in = find(id);
    if (in == nullptr) return;
    // An exemption is used up by the first pause that meets it. An instance that has not started
    // yet is not paused either, so its request still takes effect at the next frame advance.
    if (in->exempt || !in->playing) {
      in->exempt = false;
      return;
    }
    // Pauses nest: a playing instance paused twice needs two unpauses to resume.
    ++in->pauses;
  }
  void unpause_sound(audInstanceId id) override {
    instance* in = find(id);
    if (in == nullptr) return;
    if (--in->pauses > 0 || !in->playing) return;
    in->pauses = 0;
  }
  void pause_all_sounds() override {
    // Free slots pass id 0, which find() refuses, so no test is needed here.
    for (auto& in : slots) pause_sound(in.id);
    log("pause_all");
  }
  void unpause_all_sounds() override {
    for (auto& in : slots) unpause_sound(in.id);
    log("unpause_all");
  }
  void exempt_from_pause(audInstanceId id) override {
    if (instance* in = find(id)) {
      in->exempt = true;
      // Drops all nested pauses at once, so a paused instance resumes right away as well as
      // skipping its next pause.
      in->pauses = 0;
    }
  }
  void set_sound_param(audInstanceId id, int32_t code, float value) override {
    instance* in = find(id);
    if (in == nullptr) return;
    switch (code) {
      case AUD_PARAM_VOLUME: in->volume = value; break;
      case AUD_PARAM_PITCH: in->pitch = value; break;
      // A negative distance leaves the old value, yet the call is still logged.
      case AUD_PARAM_MIN_DISTANCE: if (value >= 0) in->min_distance = value; break;
      case AUD_PARAM_MAX_DISTANCE: if (value >= 0) in->max_distance = value; break;
      default: return;
    }
    log("param %d %d %g", id, code, value);
  }
  float get_sound_param(audInstanceId id, int32_t code) override {
    const instance* in = find(id);
    if (in == nullptr) return 0.0f;
    switch (code) {
      case AUD_PARAM_VOLUME: return in->volume;
      case AUD_PARAM_PITCH: return in->pitch;
      case AUD_PARAM_MIN_DISTANCE: return in->min_distance;
      case AUD_PARAM_MAX_DISTANCE: return in->max_distance;
      default: return 0.0f;
    }
  }
  void set_sound_ranges(audInstanceId id, float minimum, float maximum) override {
    instance* in = find(id);
    if (in == nullptr) return;
    if (minimum >= 0) in->min_distance = minimum;
    // The maximum is raised to the minimum when it falls below it: 20 and 5 give 20 and 20.
    if (maximum < minimum) in->max_distance = minimum;
    else if (maximum >= 0) in->max_distance = maximum;
  }
  void dampen_all(uint32_t value) override { dampen = value; }
  void undampen_all() override { dampen = 0; }

  audEmitterId new_emitter(const vector3d& at) override {
    for (int e = 1; e < aud_max_emitters; ++e) {
      if (emitters[e].active) continue;
      emitters[e] = emitter{true, false, at};
      return e;
    }
    return 0;
  }
  void free_emitter(audEmitterId e) override {
    if (e <= 0 || e >= aud_max_emitters || !emitters[e].active) return;
    reset_emitter(e);
  }
  void free_all_emitters() override {
    for (int e = 1; e < aud_max_emitters; ++e) free_emitter(e);
  }
  void reset_emitter(audEmitterId e) override {
    if (e <= 0 || e >= aud_max_emitters) return;
    emitters[e] = emitter{};
    // Instances are detached too, or they would follow whichever sound gets this emitter number
    // next.
    for (auto& in : slots)
      if (in.id != 0 && in.emitter == e) in.emitter = 0;
  }
  void set_emitter_position(audEmitterId e, const vector3d& at) override {
    if (e > 0 && e < aud_max_emitters && emitters[e].active) emitters[e].position = at;
  }
  void set_emitter_auto_release(audEmitterId e) override {
    if (e > 0 && e < aud_max_emitters && emitters[e].active) emitters[e].auto_release = true;
  }
  void attach_to_emitter(audEmitterId e, audInstanceId id) override {
    instance* in = find(id);
    if (in == nullptr || e <= 0 || e >= aud_max_emitters || !emitters[e].active) return;
    in->emitter = e;
    log("attach %d %d", e, id);
  }

  // Instances are handled before emitters, so an auto-release emitter whose last sound ends here
  // is freed in the same call. Paused instances are skipped and neither start nor end.
  void frame_advance(float step) override {
    for (auto& in : slots) {
      if (in.id == 0 || in.pauses > 0) continue;
      // An instance starts or ends in one pass, never both: finish() called before the start still
      // gives one advance of playing, and the next one ends it.
      if (in.playing && in.finished) {
        stop_sound(in.id);
      } else if (!in.playing && in.requested) {
        in.playing = true;
      }
    }
    for (int e = 1; e < aud_max_emitters; ++e) {
      if (!emitters[e].active || !emitters[e].auto_release) continue;
      bool used = false;
      for (auto& in : slots) used = used || (in.id != 0 && in.emitter == e);
      if (!used) emitters[e] = emitter{};
    }
  }

  void set_master_volume(float v) override { master_volume = v; }
  float get_master_volume() override { return master_volume; }
  void set_type_volume(int32_t type, float v) override {
    if (type >= 0 && type < AUD_TYPE_COUNT) type_volumes[type] = v;
  }
  float get_type_volume(int32_t type) override {
    return type >= 0 && type < AUD_TYPE_COUNT ? type_volumes[type] : 0.0f;
  }
  int32_t get_sound_type_by_name(const char* name) override { return aud_sound_type_of_name(name); }
  void set_speaker_mode(int32_t mode) override { speaker_mode = mode; }
  int32_t get_speaker_mode() override { return speaker_mode; }
  void set_listener_position(const vector3d& at) override { listener = at; }

private:
  static std::string upper(const char* text) {
    std::string s = text != nullptr ? text : "";
    // Only a to z are changed, so the result does not depend on the locale.
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  // The attribute counts the hidden this as argument 1, so the format is 2 and its values begin at
  // 3.
  void log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, fmt);
    // A line longer than 255 characters is cut, not overrun.
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    calls.emplace_back(line);
  }
};

}  // namespace zv::testing_support
