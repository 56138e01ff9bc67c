#pragma once
// sound_ifc: the component through which an entity makes sound in the world. It owns one emitter
// of the sound layer that follows the entity, holds the entity's sound groups (shared with its
// prototype), and keeps the voice sounds it plays so that at most max_voices of them play at once.
//
// Rules of the room:
// - The emitter is made on first need at the owner's absolute position (none when all are taken:
//   the next request tries again), follows the owner every frame and is freed with the component.
// - One global switch (enable_all) silences every play request: each play operation then answers
//   0 or null at once and plays nothing; the emitter still follows the entity.
// - Group operations pick from this component's table; a group it does not hold (or no table)
//   answers null and plays nothing. Volumes and pitches of group sounds are spread uniformly over
//   base +- variance (volume drawn first, then pitch), with the program-wide generator.
// - The voice list holds only ids of voice sounds started while max_voices was above 0; with a
//   full list the oldest sound still playing is stopped to make room.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_components.h"
#include "entity/sound/sound_group.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class chunk_file;

class sound_ifc : public sound_ifc_base {
public:
  // No emitter, no groups, max_voices -1 (no limit).
  explicit sound_ifc(entity* owner_entity);
  // Frees the emitter and drops the group table.
  ~sound_ifc() override;

  // The emitter, made at the owner's absolute position when there is none yet; 0 when none is free.
  audEmitterId get_emitter();
  // Drops this component's table and shares other's (none when other has none).
  void share_groups(const sound_ifc& other);
  // The global switch of every play request; on at start and at every level load.
  static void enable_all(bool on) { all_enabled = on; }
  static bool all_sounds_enabled() { return all_enabled; }

  // Moves the emitter to the owner; drops ended voices from the list (when there is a limit).
  void frame_advance(float dt) override;
  // Reads a "sound_interface:" section up to its "chunkend" (or the end of the file): "max_voices"
  // and "sound_groups:" (added to the table, made when missing); other tokens are skipped.
  void read(chunk_file& file);
  // With max_voices above 0: makes room in the voice list (stopping the oldest live sound when it
  // is full, dropping ended ones on the way), then appends instance.
  void add_voice(audInstanceId instance);
  // The group of that name in this component's table, or null.
  sound_group* find_group(const packed_name& group) const;

  // Plays the loaded source named by the path's name part, unattached, at its defaults.
  audInstanceId play_sound(const pooled_string& path);
  audInstanceId play_source(audSourceId source);
  // As above, from the emitter, at that volume and pitch.
  audInstanceId play_3d_sound(const pooled_string& path, float volume, float pitch);
  audInstanceId play_3d_source(audSourceId source, float volume, float pitch);

  // A picked sound of the group, spread volume and pitch times the factors, unattached.
  sound_entry* play_sound_grp(const packed_name& group, float volume_factor, float pitch_factor);
  // A picked sound from the emitter with the entry's distances (each when not negative); counts
  // against max_voices when it is a voice. Answers the entry (also when its source plays nothing).
  sound_entry* play_3d_sound_grp(const packed_name& group, float volume_factor, float pitch_factor) override;
  // As play_3d_sound_grp with the group's sound at index (null outside the group).
  sound_entry* play_3d_sound_grp_index(const packed_name& group, int index, float volume_factor, float pitch_factor);
  // A picked sound from the emitter, spread volume and pitch without factors, both distances only
  // when neither is negative; no voice limit. The two numbers are not used.
  sound_entry* play_3d_sound_grp_looped(const packed_name& group, float unused_a, float unused_b);
  // As the looped form, from a new emitter of its own at position.
  sound_entry* play_3d_sound_grp_at(const packed_name& group, const vector3d& position, float unused_a,
                                    float unused_b);

  audEmitterId emitter = 0;
  sound_group_table* groups = nullptr;  // shared; one reference is this component's
  int32_t max_voices = -1;              // 0 or less: no limit and no list
  // The most sounds the sound layer plays at once (its instance slots): max_voices beyond it is
  // held to it, with a warning naming the file.
  static constexpr int32_t max_playing_voices = aud_max_instances - 1;
  node_vector<audInstanceId> voices;    // oldest first

private:
  enum class group_play { PLAIN, EMITTER, LOOPED, AT };
  sound_entry* play_entry(sound_entry* entry, group_play how, float volume_factor, float pitch_factor,
                          const vector3d& at);
  audInstanceId play_source_with(audSourceId source, bool positioned, float volume, float pitch);

  static inline bool all_enabled = true;
};

// The entity's sound component, made when it has none.
sound_ifc& create_sound_ifc(entity& owner);
// The entity's emitter (the sound component made when it has none); 0 when no emitter is free.
audEmitterId get_sound_emitter(entity& owner);
// Installs the sound component's readers among the entity file hooks ("sound_interface:" sections
// and the sharing of a prototype's groups), and the sound switch of the entity services.
void install_sound_file_hooks();

}  // namespace zv
