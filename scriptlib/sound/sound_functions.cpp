// The class "sound_instance" and the global sound functions.
#include <cmath>
#include <cstring>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/text/split_path.h"
#include "entity/entity_services.h"
#include "hwl/sound/aud_api.h"
#include "script/script_binding.h"
#include "scriptlib/sound/script_sounds.h"
#include "world/game/game.h"

namespace zv {

namespace {

constexpr const char* volume_warning = "Bad scripter!  set_volume call has crazy value %g (needs to be in 0..1)\n";
constexpr const char* pitch_warning = "Bad scripter!  set_pitch call has crazy value %g (needs to be in >0.0)\n";
// wait_for_play gives up after 60 calls (a counter of 0.1 a call reaching 6), kept as a count of
// tenths so that no rounding of the sum adds a call.
constexpr uint32_t wait_for_play_tenths = 60;

// Script speaker modes 0, 1, 2 and the layer's.
constexpr int32_t layer_speaker_modes[] = {1, 0, 4};

// Shared by create_static_sound and get_static_sound. It holds an id and no claim on the instance,
// so the id can go stale while it is kept here.
sound_ref static_sound;

// The guard of the members below. An id may outlive its instance, so it is asked again on each
// call and not remembered.
bool valid(sound_ref s) { return audGetSoundStatus(s.id) != AUD_STATUS_FREE; }

// The name part of a sound's text: no folder, no extension.
pooled_string sound_name(const pooled_string& text) {
  // For example theme.wav becomes theme, so scripts may give a full file name or the bare name.
  path_parts parts;
  split_path(parts, text);
  return parts.name;
}

// A new instance of a loaded sound, 0 when it is not loaded or no instance can be had. The
// warnings are create_sound's.
audInstanceId new_instance(const pooled_string& text, bool warn = false) {
  // Two lookups can fail, the source by name and then the instance from that source, and both come
  // back as 0. Callers must test for 0 before they set parameters or play.
  const pooled_string name = sound_name(text);
  const audSourceId source = audFindSource(name.c_str(), false);
  if (source == 0) {
    if (warn) warningf("Script bug.  Could not find sound source for %s", name.c_str());
    return 0;
  }
  const audInstanceId id = new_sound_instance(source);
  if (id == 0 && warn) warningf("Script bug.  Could not acquire resources for sound instance %s", name.c_str());
  return id;
}

// Held to 0..1 with the warning; a value that is not a number is no volume at all.
float checked_volume(float v) {
  // A NaN fails both comparisons here and the one below, so it is warned about and becomes 0. In
  // numbers, 1.5 becomes 1 and -0.2 becomes 0, each with the warning.
  if (v >= 0.0f && v <= 1.0f) return v;
  warningf(volume_warning, static_cast<double>(v));
  return v > 1.0f ? 1.0f : 0.0f;
}
float checked_pitch(float p) {
  // Written as a test for the good range so that NaN falls through to the warning and 0, as a
  // negative pitch does. There is no upper limit.
  if (p >= 0.0f) return p;
  warningf(pitch_warning, static_cast<double>(p));
  return 0.0f;
}
// The silent counterpart of checked_volume, for the volumes by type: same limits and NaN to 0, but
// no warning.
float unit_volume(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }

// Null when no game is running, so each caller tests it before use.
game* the_game() { return game::instance; }

// Binds each script signature to a function whose first sound_ref is the instance the script
// called on. Several members accept their arguments and do nothing, or give a fixed 0, so that
// scripts calling them still run.
void register_members(script_library_class* cls) {
  bind_member(cls, "release()", [](sound_ref) {});
  bind_member(cls, "play()", [](sound_ref s) {
    if (valid(s)) {
      debug_print("Play scripted sound 0x%x (script_sound_inst)", static_cast<unsigned>(s.id));
      audPlaySound(s.id);
    } else {
      debug_print("Failed play a sound from script 0x%x (script_sound_inst)", static_cast<unsigned>(s.id));
    }
  });
  // A call that spans several passes of the script thread. The first entry clears the counter and
  // waits without looking at the sound; each resumption counts one up and then either ends or
  // waits again.
  bind_member(cls, "wait_for_play()", [](script_call& call, sound_ref s) {
    if (!call.resumed()) {
      // State word 0 is the one thing kept between resumptions, so it has to be set before the
      // first wait.
      call.set_state_word(0, 0);
      call.wait();
      return;
    }
    const uint32_t tenths = call.state_word(0) + 1;
    call.set_state_word(0, tenths);
    // Tested before the status: resumptions 1 to 59 can start the sound, and the 60th gives up
    // even if it has just become ready. A null or stale sound is never ready, so the script waits
    // the full count.
    if (tenths >= wait_for_play_tenths) return;
    if (audGetSoundStatus(s.id) == AUD_STATUS_READY) {
      audPlaySound(s.id);
      return;
    }
    call.wait();
  });
  bind_member(cls, "play_looped()", [](sound_ref s) {
    if (valid(s)) audPlaySound(s.id);
  });
  bind_member(cls, "queue()", [](sound_ref) { debug_print("Preload is not supported."); });
  bind_member(cls, "stop()", [](sound_ref s) {
    if (valid(s)) audStopSound(s.id);
  });
  bind_member(cls, "rewind()", [](sound_ref) { warning_cstr("Rewind is not supported under AUD, so please stop using it."); });
  bind_member(cls, "is_playing()", [](sound_ref s) { return audIsSoundPlaying(s.id); });
  // Needs no valid() guard: the status of a free instance is neither READY nor REQUESTED, so this
  // and is_queuing() answer false.
  bind_member(cls, "is_ready()", [](sound_ref s) { return audGetSoundStatus(s.id) == AUD_STATUS_READY; });
  bind_member(cls, "is_queuing()", [](sound_ref s) { return audGetSoundStatus(s.id) == AUD_STATUS_REQUESTED; });
  bind_member(cls, "is_valid()", [](sound_ref s) { return valid(s); });
  bind_member(cls, "set_pos(num)", [](sound_ref, float) {});
  bind_member(cls, "get_pos()", [](sound_ref) { return 0.0f; });
  bind_member(cls, "get_scaled_pos()", [](sound_ref) { return 0.0f; });
  bind_member(cls, "set_volume(num)", [](sound_ref s, float v) {
    // Checked before the instance is, so the scripter gets the warning even when the sound is
    // already gone.
    const float volume = checked_volume(v);
    if (valid(s)) audSetSoundParam(s.id, AUD_PARAM_VOLUME, volume);
  });
  // A dead instance reads as 0, which a script cannot tell from a real volume of 0 without asking
  // is_valid().
  bind_member(cls, "get_volume()", [](sound_ref s) { return valid(s) ? audGetSoundParam(s.id, AUD_PARAM_VOLUME) : 0.0f; });
  bind_member(cls, "set_pitch(num)", [](sound_ref s, float p) {
    const float pitch = checked_pitch(p);
    if (valid(s)) audSetSoundParam(s.id, AUD_PARAM_PITCH, pitch);
  });
  bind_member(cls, "get_pitch()", [](sound_ref s) { return valid(s) ? audGetSoundParam(s.id, AUD_PARAM_PITCH) : 0.0f; });
  bind_member(cls, "set_ranges(num,num)", [](sound_ref s, float minimum, float maximum) {
    if (valid(s)) audSetSoundRanges(s.id, minimum, maximum);
  });
  bind_member(cls, "undampen()", [](sound_ref) {});
  bind_member(cls, "dampen()", [](sound_ref) {});
  bind_member(cls, "dampen_guard()", [](sound_ref s) {
    if (valid(s)) audSetDampenGuard(s.id);
  });
}

void register_globals() {
  // The layer has no line emitter: the sound plays from a plain one at the start point.
  bind_global("create_line_sound(str,vector3d,vector3d,num,num)",
              [](const pooled_string& text, finite_vector3d start, vector3d, float minimum, float maximum) {
                const audEmitterId emitter = audNewEmitter(start);
                // The script receives just the instance and nothing here keeps the emitter's id,
                // so its release is left to the layer.
                audSetEmitterAutoRelease(emitter);
                const audInstanceId id = new_instance(text);
                if (id != 0) {
                  // The sound is placed but not started; the script has to call play() on the
                  // result.
                  audSetSoundRanges(id, minimum, maximum);
                  audAttachToEmitter(emitter, id);
                }
                return sound_ref{id};
              });
  bind_global("load_sound(str)", [](const pooled_string& text) {
    // Gives the id of the loaded source as a plain number, not a sound_instance. An empty text
    // gives 0 without reaching the loader.
    return text.empty() ? 0 : sound_load(sound_name(text).c_str());
  });
  bind_global("play_sound(str)", [](const pooled_string& text) {
    if (text.empty()) return;
    // The id is dropped after the start, so a script that wants to stop or adjust the sound has to
    // use create_sound instead.
    const audInstanceId id = new_instance(text);
    if (id != 0) audPlaySound(id);
  });
  bind_global("play_3d_sound(str,vector3d,num,num,num,num)",
              [](const pooled_string& text, finite_vector3d at, float volume, float pitch, float minimum, float maximum) {
                const audInstanceId id = new_instance(text);
                if (id == 0) return;
                audSetSoundParam(id, AUD_PARAM_VOLUME, volume);
                audSetSoundParam(id, AUD_PARAM_PITCH, pitch);
                // A negative minimum or maximum leaves the ranges alone. All settings go in before
                // audPlaySoundAt, so the sound starts with them.
                if (minimum >= 0.0f && maximum >= 0.0f) audSetSoundRanges(id, minimum, maximum);
                audPlaySoundAt(id, at);
              });
  bind_global("create_sound(str)", [](const pooled_string& text) { return sound_ref{new_instance(text, true)}; });
  bind_global("create_static_sound(str)", [](const pooled_string& text) {
    // Assigned before the result is known: when the new sound cannot be made, the old id is
    // replaced by the null sound and the script gets false.
    static_sound = sound_ref{new_instance(text)};
    return static_sound.id != 0;
  });
  bind_global("get_static_sound()", [] { return static_sound; });
  bind_global("create_null_sound()", [] { return sound_ref{}; });
  bind_global("play_music(str)", [](const pooled_string& text) {
    if (game* g = the_game()) g->play_music(game::music_track_name(text));
  });
  bind_global("play_music_now(str)", [](const pooled_string&) {});
  bind_global("stop_music()", [] {
    if (game* g = the_game()) g->stop_music();
  });
  // Only a pause, and one short step of the layer: a script that thinks it stopped everything
  // still has its sounds.
  bind_global("stop_all_sounds()", [] {
    audPauseAllSounds();
    audFrameAdvance(0.1f);
  });
  bind_global("set_master_volume(num)", [](float v) { audSetMasterVolume(v); });
  bind_global("is_music_playing()", [] { return the_game() != nullptr && the_game()->is_music_playing(); });
  bind_global("is_music_playing_now()", [] { return the_game() != nullptr && the_game()->is_music_playing_now(); });
  bind_global("is_music_queued()", [] { return 0.0f; });
  bind_global("undampen_all_instances()", [] { audUndampenAll(); });
  // A negative level is held to 0 before the cast, since -1 as an unsigned number would be
  // 4294967295.
  bind_global("dampen_all_instances(num)", [](int level) { audDampenAll(level > 0 ? static_cast<uint32_t>(level) : 0u); });
  bind_global("set_dampen_value(num)", [](float) {});
  bind_global("set_volume_by_type(str,num)", [](const pooled_string& name, float v) {
    const int32_t type = audGetSoundTypeByName(name.c_str());
    // Guards the type index against names the layer does not know. The volume goes through as
    // given, without the 0..1 limits of set_sfx_volume and the like.
    if (type >= 0 && type < AUD_TYPE_COUNT) audSetTypeVolume(type, v);
  });
  bind_global("get_volume_by_type(str)", [](const pooled_string& name) {
    const int32_t type = audGetSoundTypeByName(name.c_str());
    // An unknown type gives -1, so a script can tell it from a type that is silent at 0.
    return type >= 0 && type < AUD_TYPE_COUNT ? audGetTypeVolume(type) : -1.0f;
  });
  bind_global("set_sfx_volume(num)", [](float v) {
    // One script volume drives both effects and ambience; get_sfx_volume() reads back the effects
    // alone.
    sound_set_type_volume(AUD_TYPE_SFX, unit_volume(v));
    sound_set_type_volume(AUD_TYPE_AMBIENT, unit_volume(v));
  });
  bind_global("set_music_volume(num)", [](float v) { sound_set_type_volume(AUD_TYPE_MUSIC, unit_volume(v)); });
  bind_global("set_movie_volume(num)", [](float v) { sound_set_type_volume(AUD_TYPE_MOVIE, unit_volume(v)); });
  bind_global("set_voice_volume(num)", [](float v) { sound_set_type_volume(AUD_TYPE_VOICE, unit_volume(v)); });
  bind_global("get_sfx_volume()", [] { return sound_get_type_volume(AUD_TYPE_SFX); });
  bind_global("get_music_volume()", [] { return sound_get_type_volume(AUD_TYPE_MUSIC); });
  bind_global("get_movie_volume()", [] { return sound_get_type_volume(AUD_TYPE_MOVIE); });
  bind_global("get_voice_volume()", [] { return sound_get_type_volume(AUD_TYPE_VOICE); });
  bind_global("unpause_all_sounds()", [] { audUnpauseAllSounds(); });
  bind_global("pause_all_sounds()", [] { audPauseAllSounds(); });
  bind_global("load_sound_ranges(str,num,num)", [](const pooled_string& text, int minimum, int maximum) {
    const audSourceId id = sound_load(sound_name(text).c_str());
    if (id != 0) {
      // Set on the source, where set_ranges(num,num) changes one instance. The source id is
      // returned, 0 when the load failed.
      audSetSourceParam(id, AUD_PARAM_MIN_DISTANCE, static_cast<float>(minimum));
      audSetSourceParam(id, AUD_PARAM_MAX_DISTANCE, static_cast<float>(maximum));
    }
    return id;
  });
  bind_global("set_speaker_mode(num)", [](int mode) {
    // The range test protects the table index: mode 2 becomes the layer's 4, while 3 or -1 changes
    // nothing.
    if (mode >= 0 && mode < 3) audSetSpeakerMode(layer_speaker_modes[mode]);
  });
  bind_global("enable_all_sound_interfaces(num)", [](bool on) {
    // An optional service: when no function is installed the call does nothing.
    if (auto* enable = get_entity_services().enable_all_sounds) enable(on);
  });
  bind_global("get_speaker_mode()", [] {
    const int32_t mode = audGetSpeakerMode();
    // Undoes layer_speaker_modes: 1 gives 0, 0 gives 1, and whatever else the layer reports, 4
    // included, gives 2.
    return mode == 1 ? 0 : (mode == 0 ? 1 : 2);
  });
  bind_global("get_default_speaker_mode()", [] {
    // Without a game the layer's current mode is used in place of the one noted at the start.
    const int32_t mode = the_game() != nullptr ? the_game()->speaker_mode_at_start : audGetSpeakerMode();
    return mode == 1 ? 0 : (mode == 3 ? 2 : 1);
  });
}

}  // namespace

void register_sound_instance_class() {
  // The value size of 4 must match sound_ref as its arg and result bindings move it. The class has
  // to exist before its members are bound to it, and each call of this function makes a new one.
  register_members(new script_library_class("sound_instance", 4));
  register_globals();
}

}  // namespace zv
