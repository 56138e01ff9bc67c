// Sound instances and emitters.
#include <algorithm>
#include <cstdio>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/sound/bink_stream.h"

namespace zv {

// Finds the record behind an id. The slot number only says where to look; the whole id must equal
// the one stored there, so an id whose slot has since been given a different id finds nothing.
// Slot 0 is refused, which lets id 0 mean no instance throughout the layer.
aud_pc::instance_record* aud_pc::valid_instance(audInstanceId id) {
  const int slot = aud_instance_slot(id);
  if (id == 0 || slot == 0) return nullptr;
  instance_record& in = instances_[slot];
  return in.allocated && in.id == id ? &in : nullptr;
}

const aud_pc::instance_record* aud_pc::valid_instance(audInstanceId id) const {
  return const_cast<aud_pc*>(this)->valid_instance(id);
}

// Takes the first free slot from 1 up, gives it a stream or a device voice, and lists it under
// emitter 0, the list of sounds without a position. A source that is not loaded, a full table and
// a failed voice all answer 0.
audInstanceId aud_pc::new_instance(audSourceId source) {
  if (source <= 0 || source >= aud_max_sources || !sources_[source].loaded) return 0;
  int slot = 1;
  while (slot < aud_max_instances && instances_[slot].allocated) ++slot;
  if (slot == aud_max_instances) return 0;
  const source_record& src = sources_[source];
  instance_record& in = instances_[slot];
  // Puts every field back to its default before filling. The slot is not marked allocated until
  // the stream or voice exists, so the early return below leaves it free for the next caller.
  free_slot(in);
  if (src.streamed) {
    in.stream = std::make_unique<bink_stream>();
    in.stream->set_file_name(src.stream_path.c_str());
  } else {
    in.voice = output_.make_voice(src.format, src.data, src.data_size);
    if (in.voice == 0) {
      // No buffer, no instance: the caller sees 0 as for a full table.
      device_failure(__LINE__);
      return 0;
    }
  }
  in.allocated = true;
  in.id = aud_make_instance_id(slot, source);
  in.emitter = 0;
  in.source = source;
  // The id must stand in the list of the emitter that in.emitter names, because detach looks there
  // and nowhere else.
  emitters_[0].instances.push_back(in.id);
  // The instance gets its own copy of the source's settings, so a later set_source_param does not
  // change sounds already made.
  in.volume = src.volume;
  in.pitch = src.pitch;
  in.min_distance = src.min_distance;
  in.max_distance = src.max_distance;
  in.ready = true;
  return in.id;
}

// Only raises the request; no device call is made here.
void aud_pc::play_sound(audInstanceId id) {
  if (instance_record* in = valid_instance(id)) in->play_requested = true;
}

// The request is raised before the emitter is checked, so when all emitters are taken the sound
// still plays, on the emitter it already had.
void aud_pc::play_sound_at(audInstanceId id, const vector3d& position) {
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  const audEmitterId emitter = new_emitter(position);
  in->play_requested = true;
  if (emitter == 0) return;
  attach_to_emitter(emitter, id);
  set_emitter_auto_release(emitter);
}

// Takes the id out of its emitter's list but leaves in.emitter as it was, so a caller that keeps
// the instance must set the new emitter itself. It needs in.id, so it has to run before free_slot
// clears the record.
void aud_pc::detach(instance_record& in) {
  node_vector<audInstanceId>& list = emitters_[in.emitter].instances;
  list.erase(std::remove(list.begin(), list.end(), in.id), list.end());
}

// Ends the sound and gives its slot back; from here on the id is no longer valid and its status
// reads as free. A device that fails to stop the voice is only reported, and the slot is freed all
// the same.
void aud_pc::stop_sound(audInstanceId id) {
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  detach(*in);
  if (in->stream != nullptr) {
    in->stream->stop();
  } else if (in->playing && !output_.stop(in->voice)) {
    device_failure(__LINE__);
  }
  free_slot(*in);
}

// Releases the stream and the voice, then resets the record. The voice is a plain number that
// nothing else would release, so it must be destroyed before the record is overwritten. Emitter
// lists are not touched here.
void aud_pc::free_slot(instance_record& in) {
  if (in.stream != nullptr) {
    in.stream->stop();
    in.stream.reset();
  }
  if (in.voice != 0) {
    output_.destroy_voice(in.voice);
    in.voice = 0;
  }
  // Emitter and source outlive the reset, while the id and the allocated flag do not.
  const audEmitterId emitter = in.emitter;
  const audSourceId source = in.source;
  in = instance_record{};
  in.emitter = emitter;
  in.source = source;
}

// Instances go first, because their voices were made from the sample data that unload_all_sources
// frees. Unused slots hold id 0, which stop_sound ignores.
void aud_pc::stop_all_sounds() {
  for (int slot = 0; slot < aud_max_instances; ++slot) stop_sound(instances_[slot].id);
  free_all_emitters();
  unload_all_sources();
}

// The first matching state wins: paused hides playing, and playing hides ready. An instance that
// is both ready and requested therefore answers ready.
int32_t aud_pc::get_sound_status(audInstanceId id) {
  if (id < 256) return AUD_STATUS_FREE;
  const instance_record* in = valid_instance(id);
  if (in == nullptr) return AUD_STATUS_FREE;
  if (in->pause_count > 0) return AUD_STATUS_PAUSED;
  if (in->playing) return AUD_STATUS_PLAYING;
  if (in->ready) return AUD_STATUS_READY;
  if (in->play_requested) return AUD_STATUS_REQUESTED;
  return AUD_STATUS_FREE;
}

bool aud_pc::is_sound_playing(audInstanceId id) {
  const instance_record* in = valid_instance(id);
  return in != nullptr && in->playing;
}

bool aud_pc::is_sound_ready(audInstanceId id) {
  const instance_record* in = valid_instance(id);
  return in != nullptr && in->ready;
}

// Pauses nest through pause_count, so two pauses need two unpauses. An exemption covers one pause:
// exempt, pause, pause leaves the sound running after the first and paused after the second. A
// sound that is not playing is not counted, and it loses its exemption too.
void aud_pc::pause_step(instance_record& in) {
  if (in.exempt_from_pause || !in.playing) {
    in.exempt_from_pause = false;
    return;
  }
  ++in.pause_count;
  if (in.stream != nullptr) in.stream->set_paused(true);
  else output_.pause(in.voice);
}

void aud_pc::pause_sound(audInstanceId id) {
  if (instance_record* in = valid_instance(id)) pause_step(*in);
}

void aud_pc::pause_all_sounds() {
  for (int slot = 1; slot < aud_max_instances; ++slot) {
    instance_record& in = instances_[slot];
    if (in.allocated) pause_step(in);
  }
}

// Resumes only when the last pause is undone: with a count of 2 the first call leaves 1 and
// returns, the second reaches 0 and resumes.
void aud_pc::unpause_sound(audInstanceId id) {
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  --in->pause_count;
  if (in->pause_count > 0 || !in->playing) return;
  // An unpause without a pause before it brings the count of a playing sound to -1; setting it to
  // 0 keeps the next pause from being lost.
  in->pause_count = 0;
  if (in->stream != nullptr) {
    in->stream->set_paused(false);
  } else if (!output_.resume(in->voice)) {
    device_failure(__LINE__);
  }
}

void aud_pc::unpause_all_sounds() {
  for (int slot = 0; slot < aud_max_instances; ++slot) unpause_sound(instances_[slot].id);
}

// Clears the count without a device call; pause_step uses the flag up at the next pause.
void aud_pc::exempt_from_pause(audInstanceId id) {
  if (instance_record* in = valid_instance(id)) {
    in->exempt_from_pause = true;
    in->pause_count = 0;
  }
}

// Volume and distances are only stored here; pitch goes to the voice at once.
void aud_pc::set_sound_param(audInstanceId id, int32_t code, float value) {
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  switch (code) {
    case AUD_PARAM_VOLUME: in->volume = value; break;
    case AUD_PARAM_PITCH: {
      // A streamed instance has no device voice to retune, so its pitch is left alone and
      // get_sound_param goes on returning the old value.
      if (in->stream != nullptr) break;
      in->pitch = value;
      // Pitch is a factor on the source's own rate: 2.0 on a 22050 Hz source gives 44100 Hz, while
      // 0.001 gives 22.05 and is raised to 100.
      const int rate = sources_[in->source].format.samples_per_second;
      // Held to 100..200000 Hz before the truncation, so any pitch (NaN at the bottom) gives a rate.
      float hz = value * static_cast<float>(rate);
      // The test is negated because NaN fails every comparison; written as hz < 100 it would let
      // NaN through to the truncation.
      if (!(hz >= 100.0f)) hz = 100.0f;
      if (hz > 200000.0f) hz = 200000.0f;
      in->last_frequency = ftol_truncate(hz);
      if (!output_.set_frequency(in->voice, in->last_frequency, rate)) device_failure(__LINE__);
      break;
    }
    // A negative or NaN distance is ignored and the old one stays.
    case AUD_PARAM_MIN_DISTANCE: if (value >= 0.0f) in->min_distance = value; break;
    case AUD_PARAM_MAX_DISTANCE: if (value >= 0.0f) in->max_distance = value; break;
    default:
      std::fputs("unknown parameter\n", stderr);
      debug_output_hook("unknown parameter\n");
      break;
  }
}

// A dead id and an unknown code both answer 0; only the unknown code prints a message.
float aud_pc::get_sound_param(audInstanceId id, int32_t code) {
  const instance_record* in = valid_instance(id);
  if (in == nullptr) return 0.0f;
  switch (code) {
    case AUD_PARAM_VOLUME: return in->volume;
    case AUD_PARAM_PITCH: return in->pitch;
    case AUD_PARAM_MIN_DISTANCE: return in->min_distance;
    case AUD_PARAM_MAX_DISTANCE: return in->max_distance;
    default:
      std::fputs("unknown parameter\n", stderr);
      debug_output_hook("unknown parameter\n");
      return 0.0f;
  }
}

// Keeps the maximum from falling below a given minimum: 10 and 5 store 10 and 10. A negative
// minimum leaves the old one in place, so -1 and 20 change only the maximum.
void aud_pc::set_sound_ranges(audInstanceId id, float minimum, float maximum) {
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  if (minimum >= 0.0f) in->min_distance = minimum;
  if (maximum < minimum) in->max_distance = minimum;
  else if (maximum >= 0.0f) in->max_distance = maximum;
}

void aud_pc::set_dampen_guard(audInstanceId id) {
  if (instance_record* in = valid_instance(id)) in->dampen_guard = true;
}

// The search starts at 1 because entry 0 is the list for unpositioned sounds and is never handed
// out. That also leaves 0 free to mean that the table is full.
audEmitterId aud_pc::new_emitter(const vector3d& position) {
  for (audEmitterId e = 1; e < aud_max_emitters; ++e) {
    emitter_record& em = emitters_[e];
    if (em.active) continue;
    em.active = true;
    em.id = e;
    em.auto_release = false;
    em.position = position;
    em.instances.clear();
    return e;
  }
  return 0;
}

// The active check makes a second free of the same emitter do nothing.
void aud_pc::free_emitter(audEmitterId emitter) {
  if (emitter <= 0 || emitter >= aud_max_emitters) return;
  const emitter_record& em = emitters_[emitter];
  if (em.id != emitter || !em.active) return;
  reset_emitter(emitter);
}

void aud_pc::free_all_emitters() {
  for (audEmitterId e = 1; e < aud_max_emitters; ++e) free_emitter(e);
}

void aud_pc::reset_emitter(audEmitterId emitter) {
  if (emitter <= 0 || emitter >= aud_max_emitters) return;
  emitter_record& em = emitters_[emitter];
  // Its sounds go on unpositioned, so they are still started, stopped and released.
  for (const audInstanceId id : em.instances) {
    instance_record& in = instances_[aud_instance_slot(id)];
    if (!in.allocated || in.id != id) continue;
    in.emitter = 0;
    emitters_[0].instances.push_back(id);
  }
  // With the id at 0 the position, auto-release and attach calls refuse this emitter until
  // new_emitter gives it out again.
  em.id = 0;
  em.active = false;
  em.auto_release = false;
  em.position = vector3d{0, 0, 0};
  em.instances.clear();
}

void aud_pc::set_emitter_position(audEmitterId emitter, const vector3d& position) {
  if (emitter <= 0 || emitter >= aud_max_emitters || emitters_[emitter].id != emitter) return;
  emitters_[emitter].position = position;
}

void aud_pc::set_emitter_auto_release(audEmitterId emitter) {
  if (emitter <= 0 || emitter >= aud_max_emitters || emitters_[emitter].id != emitter) return;
  emitters_[emitter].auto_release = true;
}

// Moves the sound from its present list to this one, so it stands in one emitter's list at a time.
// Attaching it again to the same emitter leaves a single entry, now at the end.
void aud_pc::attach_to_emitter(audEmitterId emitter, audInstanceId id) {
  if (emitter <= 0 || emitter >= aud_max_emitters) return;
  emitter_record& em = emitters_[emitter];
  if (em.id != emitter || !em.active) return;
  instance_record* in = valid_instance(id);
  if (in == nullptr) return;
  detach(*in);
  em.instances.erase(std::remove(em.instances.begin(), em.instances.end(), id), em.instances.end());
  em.instances.push_back(id);
  in->emitter = emitter;
}

// --- Inspection ------------------------------------------------------------------------------------

int aud_pc::last_volume(audInstanceId id) const {
  const instance_record* in = valid_instance(id);
  return in != nullptr ? in->last_volume : 1;
}

int aud_pc::last_frequency(audInstanceId id) const {
  const instance_record* in = valid_instance(id);
  return in != nullptr ? in->last_frequency : 0;
}

// A dead id answers -1, since 0 is a real answer: the sound has no positioned emitter.
audEmitterId aud_pc::instance_emitter(audInstanceId id) const {
  const instance_record* in = valid_instance(id);
  return in != nullptr ? in->emitter : -1;
}

int aud_pc::emitter_list_count(audEmitterId emitter, audInstanceId id) const {
  if (emitter < 0 || emitter >= aud_max_emitters) return 0;
  const auto& list = emitters_[emitter].instances;
  return static_cast<int>(std::count(list.begin(), list.end(), id));
}

bool aud_pc::emitter_active(audEmitterId emitter) const {
  return emitter >= 0 && emitter < aud_max_emitters && emitters_[emitter].active;
}

bool aud_pc::source_loaded(audSourceId s) const { return s > 0 && s < aud_max_sources && sources_[s].loaded; }
bool aud_pc::source_loops(audSourceId s) const { return s > 0 && s < aud_max_sources && sources_[s].loop; }
bool aud_pc::source_streamed(audSourceId s) const {
  return s > 0 && s < aud_max_sources && sources_[s].streamed;
}
int32_t aud_pc::source_type(audSourceId s) const {
  return s > 0 && s < aud_max_sources ? sources_[s].type : -1;
}
// Reads the record whether or not the source is loaded, so settings from the definition file show
// before the audio is read.
float aud_pc::source_param(audSourceId s, int32_t code) const {
  if (s <= 0 || s >= aud_max_sources) return 0.0f;
  const source_record& r = sources_[s];
  switch (code) {
    case AUD_PARAM_VOLUME: return r.volume;
    case AUD_PARAM_PITCH: return r.pitch;
    case AUD_PARAM_MIN_DISTANCE: return r.min_distance;
    case AUD_PARAM_MAX_DISTANCE: return r.max_distance;
    default: return 0.0f;
  }
}
const char* aud_pc::source_stream_path(audSourceId s) const {
  return s > 0 && s < aud_max_sources ? sources_[s].stream_path.c_str() : "";
}
uint32_t aud_pc::source_data_size(audSourceId s) const {
  return s > 0 && s < aud_max_sources ? sources_[s].data_size : 0;
}
// The block stays the layer's own; the pointer is good until the source is unloaded.
const uint8_t* aud_pc::source_data(audSourceId s) const {
  return s > 0 && s < aud_max_sources ? sources_[s].data : nullptr;
}
int aud_pc::source_rate(audSourceId s) const {
  return s > 0 && s < aud_max_sources ? sources_[s].format.samples_per_second : 0;
}
// The instance keeps ownership, so the pointer dies when the sound is stopped.
bink_stream* aud_pc::instance_stream(audInstanceId id) const {
  const instance_record* in = valid_instance(id);
  return in != nullptr ? in->stream.get() : nullptr;
}

}  // namespace zv
