/*
 * Play requests become calls on the sound layer here. A public play operation tests the global
 * switch, finds a source or a group entry, and passes it to play_source_with or play_entry, which
 * start an instance, set its values and play it. Voice sounds played from the emitter then go to
 * add_voice, which stops older ones to stay within max_voices. The group table is shared between
 * components, so a pick by one moves the cycle of all. Sharing replaces a component's table while
 * reading adds to it, so groups read before sharing are dropped.
 */
#include "entity/sound/sound_ifc.h"

#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"
#include "entity/entity_services.h"

namespace zv {

namespace {

bool instance_live(audInstanceId instance) { return audGetSoundStatus(instance) != AUD_STATUS_FREE; }

// Folder and extension are dropped before the lookup, so sfx\step1.wav and step1 ask for the same
// source.
audSourceId source_named_by(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  return audFindSource(parts.name.c_str(), true);
}

}  // namespace

sound_ifc::sound_ifc(entity* owner_entity) : sound_ifc_base(owner_entity) {}

sound_ifc::~sound_ifc() {
  if (emitter != 0) audFreeEmitter(emitter);
  sound_group_table::release(groups);
}

audEmitterId sound_ifc::get_emitter() {
  if (emitter == 0) emitter = audNewEmitter(owner->get_abs_position());
  return emitter;
}

void sound_ifc::share_groups(const sound_ifc& other) {
  // Equal tables also cover a component sharing with itself: releasing its last reference first
  // would free the table before it could be acquired again.
  if (other.groups == groups) return;
  sound_group_table::release(groups);
  groups = sound_group_table::acquire(other.groups);
}

void sound_ifc::frame_advance(float) {
  if (emitter != 0) audSetEmitterPosition(emitter, owner->get_abs_position());
  // add_voice copes with ended ids by itself, but it counts them as entries; clearing them each
  // frame keeps them from making the list look full.
  if (max_voices > 0) std::erase_if(voices, [](audInstanceId v) { return !instance_live(v); });
}

void sound_ifc::read(chunk_file& file) {
  pooled_string id;
  while (section_tokens::next_in_section(file, id)) {
    if (id == "max_voices") {
      file.read_int(max_voices);
      // No more sounds than the sound layer's instance slots ever play at once: a larger limit
      // limits nothing, and it sizes the voice list.
      if (max_voices > max_playing_voices) {
        warningf("%s: max_voices %d is more than the %d sounds that can play at once", file.get_name().c_str(),
                 max_voices, max_playing_voices);
        max_voices = max_playing_voices;
      }
    } else if (id == "sound_groups:") {
      // A table already shared with a prototype is added to, not replaced, so the new groups
      // appear for every component that holds it.
      if (groups == nullptr) groups = sound_group_table::create();
      node_vector<sound_group> read;
      read_sound_groups(file, read);
      groups->add_groups(read);
    }
    // Other tokens are skipped one by one.
  }
  // The last max_voices in the section wins, so the space is reserved after the loop.
  if (max_voices > 0) voices.reserve(static_cast<size_t>(max_voices) + 1);
}

// With max_voices 3 and a list of ended a, live b and live c, adding d drops a, stops b and leaves
// c, d.
void sound_ifc::add_voice(audInstanceId instance) {
  if (max_voices <= 0) return;
  // An ended voice's id comes back for the next sound of its source in its slot. Such an entry
  // counts as ended (it is this very sound now), so it is never stopped to make room for itself.
  const auto live = [instance](audInstanceId v) { return v != instance && instance_live(v); };
  // One round is enough for a list that is just full. More are needed when max_voices was lowered
  // below the list's length; each round removes at least one entry, so the loop ends.
  while (static_cast<int32_t>(voices.size()) >= max_voices) {
    // Take entries off the front until one live sound has been stopped (or none is left).
    while (!voices.empty()) {
      const audInstanceId oldest = voices.front();
      voices.erase(voices.begin());
      if (live(oldest)) {
        audStopSound(oldest);
        break;
      }
    }
  }
  // A list that was not full skips the loop and may still hold this id from an ended sound.
  // Removing it keeps ids unique and puts the new sound at the young end.
  std::erase(voices, instance);
  voices.push_back(instance);
}

sound_group* sound_ifc::find_group(const packed_name& group) const {
  return groups != nullptr ? groups->find(group) : nullptr;
}

// ---- single sounds ----

audInstanceId sound_ifc::play_source_with(audSourceId source, bool positioned, float volume, float pitch) {
  const audInstanceId instance = new_sound_instance(source);
  if (instance == 0) return 0;
  // The zeros that play_sound and play_source pass for volume and pitch are never applied, because
  // an unpositioned sound skips this block.
  if (positioned) {
    audSetSoundParam(instance, AUD_PARAM_VOLUME, volume);
    audSetSoundParam(instance, AUD_PARAM_PITCH, pitch);
    // Without a free emitter the sound still plays, unattached.
    if (const audEmitterId e = get_emitter(); e != 0) audAttachToEmitter(e, instance);
  }
  audPlaySound(instance);
  return instance;
}

audInstanceId sound_ifc::play_sound(const pooled_string& path) {
  if (!all_enabled) return 0;
  return play_source_with(source_named_by(path), false, 0.0f, 0.0f);
}

audInstanceId sound_ifc::play_source(audSourceId source) {
  if (!all_enabled) return 0;
  return play_source_with(source, false, 0.0f, 0.0f);
}

audInstanceId sound_ifc::play_3d_sound(const pooled_string& path, float volume, float pitch) {
  if (!all_enabled) return 0;
  return play_source_with(source_named_by(path), true, volume, pitch);
}

audInstanceId sound_ifc::play_3d_source(audSourceId source, float volume, float pitch) {
  if (!all_enabled) return 0;
  return play_source_with(source, true, volume, pitch);
}

// ---- group sounds ----

sound_entry* sound_ifc::play_entry(sound_entry* entry, group_play how, float volume_factor, float pitch_factor,
                                   const vector3d& at) {
  if (entry == nullptr) return nullptr;
  const audInstanceId instance = new_sound_instance(entry->source);
  // The start failed, but the pick has already been taken from the group's cycle. The caller still
  // gets the entry and can tell the failure by its instance 0.
  if (!instance_live(instance)) {
    entry->instance = 0;
    return entry;
  }
  const bool limited = how == group_play::EMITTER;
  if (how == group_play::LOOPED) {
    // The looped sound follows the emitter before its values are set.
    if (const audEmitterId e = get_emitter(); e != 0) audAttachToEmitter(e, instance);
  }
  // Volume 0.5 with volume_var 0.1 gives 0.4 to 0.6, and a factor of 2 then makes it 0.8 to 1.2.
  // Both numbers are drawn even when a spread is 0, so each started sound takes the same number of
  // draws.
  const float volume = entry->volume + zv_rand_signed() * entry->volume_var;
  const float pitch = entry->pitch + zv_rand_signed() * entry->pitch_var;
  audSetSoundParam(instance, AUD_PARAM_VOLUME, volume * volume_factor);
  audSetSoundParam(instance, AUD_PARAM_PITCH, pitch * pitch_factor);
  if (limited) {
    // With min_dist 2 and max_dist -1, an emitter sound gets its minimum set here, while a looped
    // or placed one gets neither distance.
    if (entry->min_dist >= 0.0f) audSetSoundParam(instance, AUD_PARAM_MIN_DISTANCE, entry->min_dist);
    if (entry->max_dist >= 0.0f) audSetSoundParam(instance, AUD_PARAM_MAX_DISTANCE, entry->max_dist);
  } else if (how != group_play::PLAIN && entry->min_dist >= 0.0f && entry->max_dist >= 0.0f) {
    audSetSoundParam(instance, AUD_PARAM_MIN_DISTANCE, entry->min_dist);
    audSetSoundParam(instance, AUD_PARAM_MAX_DISTANCE, entry->max_dist);
  }
  switch (how) {
    case group_play::PLAIN:
    case group_play::LOOPED: audPlaySound(instance); break;
    case group_play::EMITTER:
      if (const audEmitterId e = get_emitter(); e != 0) audAttachToEmitter(e, instance);
      audPlaySound(instance);
      break;
    case group_play::AT: audPlaySoundAt(instance, at); break;
  }
  // Entries belong to the shared group, so a later play of the same entry, even by another entity,
  // overwrites this id.
  entry->instance = instance;
  // Plain, looped and placed sounds never enter the list, so add_voice cannot stop them to make
  // room.
  if (limited && entry->voice && max_voices > 0) add_voice(instance);
  return entry;
}

sound_entry* sound_ifc::play_sound_grp(const packed_name& group, float volume_factor, float pitch_factor) {
  // The switch is tested before the pick, so a silenced request takes nothing out of the group's
  // cycle.
  if (!all_enabled) return nullptr;
  sound_group* g = find_group(group);
  return g == nullptr ? nullptr : play_entry(g->pick_sound(), group_play::PLAIN, volume_factor, pitch_factor, {});
}

sound_entry* sound_ifc::play_3d_sound_grp(const packed_name& group, float volume_factor, float pitch_factor) {
  if (!all_enabled) return nullptr;
  sound_group* g = find_group(group);
  return g == nullptr ? nullptr : play_entry(g->pick_sound(), group_play::EMITTER, volume_factor, pitch_factor, {});
}

sound_entry* sound_ifc::play_3d_sound_grp_index(const packed_name& group, int index, float volume_factor,
                                                float pitch_factor) {
  if (!all_enabled) return nullptr;
  sound_group* g = find_group(group);
  return g == nullptr ? nullptr
                      : play_entry(g->get_sound(index), group_play::EMITTER, volume_factor, pitch_factor, {});
}

sound_entry* sound_ifc::play_3d_sound_grp_looped(const packed_name& group, float, float) {
  if (!all_enabled) return nullptr;
  sound_group* g = find_group(group);
  return g == nullptr ? nullptr : play_entry(g->pick_sound(), group_play::LOOPED, 1.0f, 1.0f, {});
}

sound_entry* sound_ifc::play_3d_sound_grp_at(const packed_name& group, const vector3d& position, float, float) {
  if (!all_enabled) return nullptr;
  sound_group* g = find_group(group);
  return g == nullptr ? nullptr : play_entry(g->pick_sound(), group_play::AT, 1.0f, 1.0f, position);
}

// ---- the entity's side ----

sound_ifc& create_sound_ifc(entity& owner) {
  if (!owner.sound) owner.sound.adopt(new sound_ifc(&owner));
  return *owner.sound.get();
}

audEmitterId get_sound_emitter(entity& owner) { return create_sound_ifc(owner).get_emitter(); }

void install_sound_file_hooks() {
  entity_file_hooks hooks;
  hooks.sound_read = [](entity& e, chunk_file& file, const pooled_string&) { create_sound_ifc(e).read(file); };
  // The entity gets a sound component even when its prototype has none; its table is then left as
  // it was.
  hooks.sound_share_groups = [](entity& e, const entity& prototype) {
    sound_ifc& mine = create_sound_ifc(e);
    if (prototype.sound) mine.share_groups(*prototype.sound.get());
  };
  // The table belongs to the caller, whose pointer holds the reference that create gives;
  // free_sound_groups gives it back. A null pointer on entry means that no block has been read
  // yet.
  hooks.read_sound_groups = [](chunk_file& file, sound_group_table*& groups) {
    node_vector<sound_group> read;
    read_sound_groups(file, read);
    if (groups == nullptr) groups = sound_group_table::create();
    groups->add_groups(read);
  };
  hooks.free_sound_groups = [](sound_group_table* groups) { sound_group_table::release(groups); };
  merge_entity_file_hooks(hooks);
  entity_services_table().enable_all_sounds = &sound_ifc::enable_all;
}

}  // namespace zv
