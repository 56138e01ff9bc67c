#pragma once
// AUD: the sound layer as the engine calls it.
//
// Rules of the room:
// - Sounds are sources (a definition by name, loaded once: sample data in memory, or the path of a
//   streamed file), instances (one playing copy of a source, with its own volume, pitch and
//   distance range) and emitters (a point that instances follow). Ids are plain integers:
//     audSourceId    1..4095, 0 none;
//     audInstanceId  slot (1..255) in the low byte, source id above it, 0 none. An id is valid
//                    while its slot holds exactly that id, so a stopped sound's id stays dead;
//     audEmitterId   1..255 for positioned emitters; 0 is the unpositioned emitter every sound
//                    starts on, and the operations that take an emitter id refuse it.
// - There is no panning and no 3-D effect: an emitter's distance from the listener only scales
//   the volume, once per audFrameAdvance. Nothing is heard before the next audFrameAdvance after
//   a play request.
// - The layer never fails loudly: a bad id does nothing and answers 0 or false, a missing file
//   answers 0 after a message through the layer's print hook. When the output device cannot be
//   opened the layer stays silent: no definitions are read, every lookup answers 0.
// - Every call goes through one installed aud_layer (set_aud_layer). Until one is installed, the
//   silent base answers everything with 0, so code below the platform layer runs without sound.
//   The platform's layer lives in hwl/sound/aud_pc.h; tests install the recording double of
//   hwl/sound/testing/aud_double.h.
// - Main thread only. Streamed sources decode on threads of their own, which only ever touch
//   their own stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base/debug_print.h"
#include "core/config/localizer.h"
#include "core/math/vector3d.h"
#include "world/game_modes.h"

namespace zv {

using audSourceId = int32_t;
using audInstanceId = int32_t;
using audEmitterId = int32_t;

// Which type volume applies to a sound. The names are those audGetSoundTypeByName knows.
enum audSoundType : int32_t {
  AUD_TYPE_SFX = 0,      // "SFX", every source by default
  AUD_TYPE_AMBIENT = 1,  // "AMBIENT"
  AUD_TYPE_MUSIC = 2,    // "MUSIC"
  AUD_TYPE_VOICE = 3,    // "VOICE"
  AUD_TYPE_MOVIE = 4,    // "MOVIE", read by the movie player
  AUD_TYPE_USER1 = 5,    // "USER1"
  AUD_TYPE_USER2 = 6,    // "USER2"
  AUD_TYPE_COUNT = 7,    // also the answer for an unknown name
};

// The type of a name (any case), AUD_TYPE_COUNT when none matches: what every layer answers for
// audGetSoundTypeByName.
inline int32_t aud_sound_type_of_name(const char* name) {
  static constexpr const char* names[AUD_TYPE_COUNT] = {"SFX", "AMBIENT", "MUSIC", "VOICE", "MOVIE", "USER1", "USER2"};
  if (name == nullptr) return AUD_TYPE_COUNT;
  for (int32_t t = 0; t < AUD_TYPE_COUNT; ++t) {
    const char* a = name;
    const char* b = names[t];
    while (*a != '\0' && (*a == *b || (*a >= 'a' && *a <= 'z' && *a - 'a' + 'A' == *b))) ++a, ++b;
    if (*a == '\0' && *b == '\0') return t;
  }
  return AUD_TYPE_COUNT;
}

// audGetSoundStatus.
enum audSoundStatus : int32_t {
  AUD_STATUS_FREE = 0,       // free or invalid id
  AUD_STATUS_REQUESTED = 1,  // play requested
  AUD_STATUS_READY = 2,      // made, not started (a new instance answers this at once)
  AUD_STATUS_PLAYING = 3,
  AUD_STATUS_PAUSED = 4,
};

// Parameter codes of audSetSoundParam, audGetSoundParam and audSetSourceParam.
enum audParam : int32_t {
  AUD_PARAM_VOLUME = 0,
  AUD_PARAM_PITCH = 1,
  AUD_PARAM_MIN_DISTANCE = 2,
  AUD_PARAM_MAX_DISTANCE = 3,
};

// Language folder rows (audGetLanguageByName); 12 passed to audLoadSoundFile keeps the current one.
constexpr int32_t AUD_LANGUAGE_ENGLISH = 1;
constexpr int32_t AUD_LANGUAGE_KEEP = 12;

constexpr int32_t aud_max_sources = 4096;   // ids 1..4095
constexpr int32_t aud_max_instances = 256;  // slots 1..255
constexpr int32_t aud_max_emitters = 256;   // ids 1..255, 0 the unpositioned emitter

inline constexpr int32_t aud_instance_slot(audInstanceId id) { return id & 0xFF; }
inline constexpr audSourceId aud_instance_source(audInstanceId id) { return id >> 8; }
inline constexpr audInstanceId aud_make_instance_id(int32_t slot, audSourceId source) {
  return slot | (source << 8);
}

// A whole file as the read-file hook hands it over.
struct audFileData {
  void* data = nullptr;
  uint32_t size = 0;
};

// The six hooks through which the layer reads files, prints and takes memory. A null slot selects
// the layer's own default (files under the sound root, stderr, the engine allocator).
struct audFileHooks {
  // Fills the record with the whole file; false when it is not found (the record is then unusable).
  bool (*read_file)(const char* name, audFileData* record, int flags) = nullptr;
  // Gives back what read_file handed out.
  void (*release_file)(audFileData* record) = nullptr;
  // The layer's own messages ("AUD ERROR: ...", "Sound not loaded: %s.\n").
  void (*print)(const char* text) = nullptr;
  // The device start-up line and the audio file messages.
  void (*platform_print)(const char* text) = nullptr;
  void* (*alloc)(size_t size, size_t alignment) = nullptr;
  void (*free)(void* block) = nullptr;
};

// The layer's operations. The base answers every query with 0 and does nothing, which is the
// behaviour of a layer whose device could not be opened.
class aud_layer {
public:
  virtual ~aud_layer() = default;

  // --- Start-up and shut-down -------------------------------------------------------------
  // Stores the main window (kept; the output device needs none).
  virtual void set_window(void* window) {}
  // Copies the whole hook table (the caller's need not stay alive).
  virtual void set_file_hooks(const audFileHooks& hooks) {}
  // Opens the output device (44100 Hz, 16 bits, stereo) and prints its format; on failure the
  // layer stays uninitialised and silent. Volumes 1.0, language ENGLISH, sound root empty.
  virtual void init() {}
  // The folder under which sound files lie on disk; one trailing "\" is removed, null is empty.
  virtual void set_sound_root(const char* folder) {}
  // Stops every sound, frees every emitter but 0, unloads every source, closes the device.
  virtual void shutdown() {}
  // The output device, null before a successful init. The movie player hands it to the movie
  // library as its sound output.
  virtual void* get_direct_sound() { return nullptr; }

  // --- Volumes, speaker mode, listener ------------------------------------------------------
  // Stored and answered; it enters no sound's volume.
  virtual void set_master_volume(float volume) {}
  virtual float get_master_volume() { return 0.0f; }
  // Multiplies the volume of every sound of the type; a type outside 0..6 is ignored (0 read).
  virtual void set_type_volume(int32_t type, float volume) {}
  virtual float get_type_volume(int32_t type) { return 0.0f; }
  // The type named (any case), 7 when no name matches.
  virtual int32_t get_sound_type_by_name(const char* name) { return AUD_TYPE_COUNT; }
  // Stored and answered; the layer gives it no meaning.
  virtual void set_speaker_mode(int32_t mode) {}
  virtual int32_t get_speaker_mode() { return 0; }
  // The point distances are measured from.
  virtual void set_listener_position(const vector3d& position) {}
  // Accepted, no effect (sounds are not panned).
  virtual void set_listener_orientation(const vector3d& forward, const vector3d& up) {}
  // Copied; nothing reads it.
  virtual void set_listener_matrix(const float matrix[16]) {}

  // --- Per frame ------------------------------------------------------------------------------
  // Starts requested sounds, frees finished ones and auto-released empty emitters, and sets every
  // unpaused sound's volume from its emitter's distance and its type volume. The step is unused.
  virtual void frame_advance(float step) {}

  // --- Sources --------------------------------------------------------------------------------
  // Reads a definition file (".snd", relative to the sound root or through the read-file hook) and
  // makes its lines the known sounds, numbered 1.. in line order; language 12 keeps the current
  // language folder. Nothing while the layer is uninitialised; "Couldn't load %s" when unreadable.
  virtual void load_sound_file(const char* file_name, int32_t language) {}
  // The source id of a defined sound (any case), loading its audio on first use; 0 when the name
  // is not defined or its audio cannot be loaded (a later call tries again).
  virtual audSourceId load_sound(const char* name) { return 0; }
  // The id of an already loaded source (any case); 0 otherwise, with "Sound not loaded: %s.\n"
  // when report is set. Loads nothing.
  virtual audSourceId find_source(const char* name, bool report) { return 0; }
  // The upper-cased name the source was loaded under; "INVALID" for 0.
  virtual const char* get_source_name(audSourceId source) { return "INVALID"; }
  // Sets a source's default for new instances: code 0 volume, 1 pitch, 2 minimum and 3 maximum
  // distance; other codes and source 0 do nothing.
  virtual void set_source_param(audSourceId source, int32_t code, float value) {}
  // Frees every source's audio and clears every source's settings; the definitions stay known.
  virtual void unload_all_sources() {}
  // The language folder row of a name (any case): 0 "NONE", 1 "ENGLISH" ... 11 "RDSPA"; 12 none.
  virtual int32_t get_language_by_name(const char* name) { return AUD_LANGUAGE_KEEP; }

  // --- Instances (an invalid id does nothing and answers 0 or false) --------------------------
  // A new instance of a loaded source on emitter 0 with the source's defaults, status 2 at once;
  // 0 for source 0, an unloaded source, no free slot, or when its buffer cannot be made.
  virtual audInstanceId new_instance(audSourceId source) { return 0; }
  // Requests playback; the next frame_advance starts it.
  virtual void play_sound(audInstanceId id) {}
  // Takes a new emitter at the position (auto-released once empty), attaches the instance and
  // requests playback. With no free emitter the instance stays where it is and is still requested.
  virtual void play_sound_at(audInstanceId id, const vector3d& position) {}
  // Stops the instance and frees its slot (a streamed one after its thread has ended).
  virtual void stop_sound(audInstanceId id) {}
  // Stops every instance, frees every emitter but 0 and unloads every source.
  virtual void stop_all_sounds() {}
  // 0 free or invalid, else 4 paused, 3 playing, 2 ready, 1 requested.
  virtual int32_t get_sound_status(audInstanceId id) { return AUD_STATUS_FREE; }
  // Started (also while paused).
  virtual bool is_sound_playing(audInstanceId id) { return false; }
  virtual bool is_sound_ready(audInstanceId id) { return false; }
  // Pauses count up: two pauses need two unpauses. A sound that is not playing, or is exempt
  // (which the pause clears), is not paused.
  virtual void pause_sound(audInstanceId id) {}
  // Counts one pause down; at 0 (or with none outstanding) a playing sound resumes.
  virtual void unpause_sound(audInstanceId id) {}
  virtual void pause_all_sounds() {}
  virtual void unpause_all_sounds() {}
  // The next pause leaves this instance alone; its pause count becomes 0.
  virtual void exempt_from_pause(audInstanceId id) {}
  // Code 0 volume (any value), 1 pitch (frequency = pitch x the source's rate, held to 100..200000
  // Hz; ignored for streamed sources), 2 minimum and 3 maximum distance (negative ignored);
  // another code prints "unknown parameter\n" and changes nothing.
  virtual void set_sound_param(audInstanceId id, int32_t code, float value) {}
  virtual float get_sound_param(audInstanceId id, int32_t code) { return 0.0f; }
  // A non-negative minimum is stored; a maximum below the given minimum takes that minimum, else
  // a non-negative maximum is stored.
  virtual void set_sound_ranges(audInstanceId id, float minimum, float maximum) {}
  // Dampening is stored and never heard.
  virtual void set_dampen_guard(audInstanceId id) {}
  virtual void dampen_all(uint32_t value) {}
  virtual void undampen_all() {}

  // --- Emitters (0 and stale ids are refused) -------------------------------------------------
  // The first free emitter 1..255 at the position, 0 when all are in use.
  virtual audEmitterId new_emitter(const vector3d& position) { return 0; }
  // Frees the emitter; its instances go on playing on emitter 0.
  virtual void free_emitter(audEmitterId emitter) {}
  virtual void free_all_emitters() {}
  // Clears the emitter slot without any check (its instances move to emitter 0).
  virtual void reset_emitter(audEmitterId emitter) {}
  virtual void set_emitter_position(audEmitterId emitter, const vector3d& position) {}
  // Frees the emitter in the first frame_advance that finds it empty.
  virtual void set_emitter_auto_release(audEmitterId emitter) {}
  // Moves the instance from the emitter it follows to this one (once in its list).
  virtual void attach_to_emitter(audEmitterId emitter, audInstanceId id) {}
};

// The installed layer: the silent base until set_aud_layer is called. Null puts the base back.
inline aud_layer& aud_silent_layer() {
  static aud_layer silent;
  return silent;
}
inline aud_layer*& aud_layer_slot() {
  static aud_layer* current = &aud_silent_layer();
  return current;
}
inline aud_layer& aud() { return *aud_layer_slot(); }
inline void set_aud_layer(aud_layer* layer) {
  aud_layer_slot() = layer != nullptr ? layer : &aud_silent_layer();
}

// --- The aud* calls ------------------------------------------------------------------------------
inline void audSetWindow(void* window) { aud().set_window(window); }
inline void audSetFileHooks(const audFileHooks& hooks) { aud().set_file_hooks(hooks); }
inline void audInit() { aud().init(); }
inline void audSetSoundRoot(const char* folder) { aud().set_sound_root(folder); }
inline void audShutdown() { aud().shutdown(); }
inline void* audGetDirectSound() { return aud().get_direct_sound(); }

inline void audSetMasterVolume(float volume) { aud().set_master_volume(volume); }
inline float audGetMasterVolume() { return aud().get_master_volume(); }
inline void audSetTypeVolume(int32_t type, float volume) { aud().set_type_volume(type, volume); }
inline float audGetTypeVolume(int32_t type) { return aud().get_type_volume(type); }
inline int32_t audGetSoundTypeByName(const char* name) { return aud().get_sound_type_by_name(name); }
inline void audSetSpeakerMode(int32_t mode) { aud().set_speaker_mode(mode); }
inline int32_t audGetSpeakerMode() { return aud().get_speaker_mode(); }
inline void audSetListenerPosition(const vector3d& position) { aud().set_listener_position(position); }
inline void audSetListenerOrientation(const vector3d& forward, const vector3d& up) {
  aud().set_listener_orientation(forward, up);
}
inline void audSetListenerMatrix(const float matrix[16]) { aud().set_listener_matrix(matrix); }

inline void audFrameAdvance(float step) { aud().frame_advance(step); }

inline void audLoadSoundFile(const char* file_name, int32_t language) {
  aud().load_sound_file(file_name, language);
}
inline audSourceId audLoadSound(const char* name) { return aud().load_sound(name); }
inline audSourceId audFindSource(const char* name, bool report) { return aud().find_source(name, report); }
inline const char* audGetSourceName(audSourceId source) { return aud().get_source_name(source); }
inline void audSetSourceParam(audSourceId source, int32_t code, float value) {
  aud().set_source_param(source, code, value);
}
inline void audUnloadAllSources() { aud().unload_all_sources(); }
inline int32_t audGetLanguageByName(const char* name) { return aud().get_language_by_name(name); }

inline audInstanceId audNewInstance(audSourceId source) { return aud().new_instance(source); }
inline void audPlaySound(audInstanceId id) { aud().play_sound(id); }
inline void audPlaySoundAt(audInstanceId id, const vector3d& position) { aud().play_sound_at(id, position); }
inline void audStopSound(audInstanceId id) { aud().stop_sound(id); }
inline void audStopAllSounds() { aud().stop_all_sounds(); }
inline int32_t audGetSoundStatus(audInstanceId id) { return aud().get_sound_status(id); }
inline bool audIsSoundPlaying(audInstanceId id) { return aud().is_sound_playing(id); }
inline bool audIsSoundReady(audInstanceId id) { return aud().is_sound_ready(id); }
inline void audPauseSound(audInstanceId id) { aud().pause_sound(id); }
inline void audUnpauseSound(audInstanceId id) { aud().unpause_sound(id); }
inline void audPauseAllSounds() { aud().pause_all_sounds(); }
inline void audUnpauseAllSounds() { aud().unpause_all_sounds(); }
inline void audExemptFromPause(audInstanceId id) { aud().exempt_from_pause(id); }
inline void audSetSoundParam(audInstanceId id, int32_t code, float value) {
  aud().set_sound_param(id, code, value);
}
inline float audGetSoundParam(audInstanceId id, int32_t code) { return aud().get_sound_param(id, code); }
inline void audSetSoundRanges(audInstanceId id, float minimum, float maximum) {
  aud().set_sound_ranges(id, minimum, maximum);
}
inline void audSetDampenGuard(audInstanceId id) { aud().set_dampen_guard(id); }
inline void audDampenAll(uint32_t value) { aud().dampen_all(value); }
inline void audUndampenAll() { aud().undampen_all(); }

inline audEmitterId audNewEmitter(const vector3d& position) { return aud().new_emitter(position); }
inline void audFreeEmitter(audEmitterId emitter) { aud().free_emitter(emitter); }
inline void audFreeAllEmitters() { aud().free_all_emitters(); }
inline void audResetEmitter(audEmitterId emitter) { aud().reset_emitter(emitter); }
inline void audSetEmitterPosition(audEmitterId emitter, const vector3d& position) {
  aud().set_emitter_position(emitter, position);
}
inline void audSetEmitterAutoRelease(audEmitterId emitter) { aud().set_emitter_auto_release(emitter); }
inline void audAttachToEmitter(audEmitterId emitter, audInstanceId id) {
  aud().attach_to_emitter(emitter, id);
}

// --- The game's wrappers ---------------------------------------------------------------------------
// The game loads and instances sounds only through these.

// The source of a defined sound, loaded on first use; 0 when it cannot be had.
inline audSourceId sound_load(const char* name) { return audLoadSound(name); }

// A new instance of the source, 0 for source 0 (the layer is not asked) or when none can be made.
inline audInstanceId new_sound_instance(audSourceId source) {
  if (source == 0) return 0;
  const audInstanceId id = audNewInstance(source);
  if (id == 0) debug_print("Ugh, what now? this source 0x%x generated an invalid id\n", source);
  return id;
}

// The sound language row for a game language (0 English ... 4 "pig"): English, French, German and
// Spanish rows, 7 further on while the player plays the grelk; any other language is English.
inline int32_t sound_language_index(int32_t language) {
  int32_t row;
  switch (language) {
    case 0:
    case 4: row = 1; break;
    case 1: row = 2; break;
    case 2: row = 3; break;
    case 3: row = 4; break;
    default: return AUD_LANGUAGE_ENGLISH;
  }
  if (game_in_grelk_mode() || game_in_tamm_grelk_mode()) row += 7;
  return row;
}

// Reads "sounds\global.snd" in the current sound language. Both arguments are unused.
inline void sound_load_global_definitions(const char* level_name, int flag) {
  audLoadSoundFile("sounds\\global.snd", sound_language_index(get_language()));
}

inline void sound_set_type_volume(int32_t type, float volume) { audSetTypeVolume(type, volume); }
inline float sound_get_type_volume(int32_t type) { return audGetTypeVolume(type); }
inline audSourceId sound_find_source(const char* name, bool report) { return audFindSource(name, report); }

// The source's name; for a game language other than English, cut at the first occurrence of the
// language's code (the name is copied into a buffer of the wrapper's own, valid until the next call).
inline const char* sound_get_name(audSourceId source) {
  const char* name = audGetSourceName(source);
  const int32_t language = get_language();
  if (language == 0) return name;
  pooled_string code;
  if (!append_language_code(pooled_string(), code, language)) return name;
  static char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", name);
  char* at = std::strstr(buffer, code.c_str());
  if (at == nullptr) return name;
  *at = '\0';
  return buffer;
}

// The part of the path after its last "\" (the whole path when it has none), from a buffer of the
// wrapper's own, valid until the next call.
inline const char* sound_file_name_of(const char* path) {
  static char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", path != nullptr ? path : "");
  const char* last = std::strrchr(buffer, '\\');
  return last != nullptr ? last + 1 : buffer;
}

// Level and named-number notices of the game; nothing to do on this platform.
inline void sound_level_hook(const char* level_name, const void* settings) {}
inline void sound_numbers_hook(int32_t value) {}

}  // namespace zv
