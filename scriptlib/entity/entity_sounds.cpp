// Sounds played at an entity's emitter, so that they follow it and fade with the listener's
// distance, and sounds added to its named groups.
//
// Instance ids reach scripts as nums (they stay below 2^24, so the float is exact) from the 3-D
// plays, which kill_ent_sound truncates back, and as raw sound_instance values from
// create_ent_sound. The sound component is made on first need; one made that way has no group
// table (only the entity's data gives one), so adding to a group then does nothing.
#include "core/base/ftol.h"
#include "core/text/packed_name.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/aud_api.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "scriptlib/sound/script_sounds.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::entity_script {

namespace {

// More creations than this in one world frame run a step of the sound layer, which frees the
// finished instances before the slots run out.
constexpr int creations_per_frame = 10;

struct creation_throttle {
  int frame = -1;
  int count = 0;
};
creation_throttle throttle;

pooled_string name_part(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  return parts.name;
}

// A new instance of the loaded sound named by the path's name part, attached to the entity's
// emitter; 0 when the sound is not loaded or no instance can be had.
audInstanceId attached_instance(entity& e, const pooled_string& path) {
  const audInstanceId id = new_sound_instance(audFindSource(name_part(path).c_str(), false));
  if (audGetSoundStatus(id) == AUD_STATUS_FREE) return 0;
  audAttachToEmitter(get_sound_emitter(e), id);
  return id;
}

void count_creation() {
  const int frame = world_dynamics_system::world_frame_count;
  if (frame == throttle.frame) {
    if (++throttle.count > creations_per_frame) {
      throttle.count = 0;
      audFrameAdvance(0.0f);
    }
  } else {
    throttle.count = 0;
  }
  throttle.frame = frame;
}

float id_num(const sound_entry* played) { return played != nullptr ? static_cast<float>(played->instance) : 0.0f; }

struct group_sound {
  float freq;
  float voice;
  float min_dist = -1.0f;
  float max_dist = -1.0f;
  float pitch = 1.0f;
  float pitch_var = 0.0f;
};

// The sound joins the group (made when the table lacks it) with its index the group's count.
void add_to_group(entity& e, const pooled_string& group_name, const pooled_string& file, const group_sound& s) {
  sound_ifc& sound = create_sound_ifc(e);
  sound_group_table* table = sound.groups;
  if (table == nullptr) return;
  const packed_name key = packed_name::from_string(group_name);
  sound_group* group = table->find(key);
  if (group == nullptr) {
    // The list may move as it grows: the map is made again from the whole list.
    table->groups.emplace_back().name = key;
    table->rebuild_map();
    group = table->find(key);
  }
  sound_entry entry;
  entry.index = group->num_sounds();
  entry.freq = s.freq;
  entry.voice = s.voice == 1.0f;
  entry.min_dist = s.min_dist;
  entry.max_dist = s.max_dist;
  entry.pitch = s.pitch;
  entry.pitch_var = s.pitch_var;
  const pooled_string name = name_part(file);
  entry.name = packed_name::from_string(name);
  entry.source = sound_load(name.c_str());
  group->sounds.push_back(entry);
  group->refill_pick_list();
}

}  // namespace

void register_sound_functions(script_library_class& cls) {
  bind_member(&cls, "play_ent_sound(str)", [](entity& e, const pooled_string& path) {
    const audInstanceId id = attached_instance(e, path);
    if (id != 0) audPlaySound(id);
  });
  bind_member(&cls, "play_3d_ent_sound(str,num,num)", [](entity& e, const pooled_string& path, float volume,
                                                         float pitch) {
    return static_cast<float>(create_sound_ifc(e).play_3d_sound(path, volume, pitch));
  });
  bind_member(&cls, "play_3d_ent_sound_group(str,num,num)", [](entity& e, const pooled_string& group, float volume,
                                                               float pitch) {
    if (!e.sound) return 0.0f;
    return id_num(e.sound->play_3d_sound_grp(packed_name::from_string(group), volume, pitch));
  });
  bind_member(&cls, "play_3d_ent_sound_group_looped(str,num,num)",
              [](entity& e, const pooled_string& group, float volume, float pitch) {
                if (!e.sound) return 0.0f;
                return id_num(e.sound->play_3d_sound_grp_looped(packed_name::from_string(group), volume, pitch));
              });
  bind_member(&cls, "kill_ent_sound(num)", [](entity& e, float id) {
    if (e.sound) audStopSound(static_cast<audInstanceId>(ftol_truncate(id)));
  });
  bind_member(&cls, "create_ent_sound(str)", [](entity& e, const pooled_string& path) {
    const audInstanceId id = attached_instance(e, path);
    count_creation();
    return sound_ref{id};
  });
  bind_member(&cls, "create_ent_stream(str)", [](entity&, const pooled_string&) { return sound_ref{}; });
  bind_member(&cls, "add_sound_group(str,str,num,num)", [](entity& e, const pooled_string& group,
                                                           const pooled_string& file, float freq, float voice) {
    add_to_group(e, group, file, {freq, voice});
  });
  bind_member(&cls, "add_sound_group_ranged(str,str,num,num,num,num)",
              [](entity& e, const pooled_string& group, const pooled_string& file, float freq, float voice,
                 float min_dist, float max_dist) { add_to_group(e, group, file, {freq, voice, min_dist, max_dist}); });
  bind_member(&cls, "add_sound_group_pitched(str,str,num,num,num,num,num,num)",
              [](entity& e, const pooled_string& group, const pooled_string& file, float freq, float voice,
                 float min_dist, float max_dist, float pitch, float pitch_var) {
                add_to_group(e, group, file, {freq, voice, min_dist, max_dist, pitch, pitch_var});
              });
}

}  // namespace zv::entity_script
