#pragma once
// Sound groups: named sets of interchangeable sounds (a robot's footsteps, a thug's grunts), each
// sound with a weight, a volume and a pitch with random spread, and distance limits. Asking a group
// for a sound picks one at random by weight, keeping away from repeats for `history` picks.
//
// Rules of the room:
// - A group's pick list holds the sounds not yet picked in the current cycle; it persists between
//   picks, so every entity that shares a group draws from one cycle. A copy of a group (or of an
//   entry) starts afresh: the copy's pick list holds all its sounds, a copied entry's instance is 0.
// - An entity's groups live in a sound_group_table shared by reference count between a prototype
//   and its instances. The table's name map points into its group list, so it is rebuilt after
//   every change of the list; of two groups with equal names the first is the one found.
// - A sound whose file cannot be loaded keeps source 0: it can be picked and plays nothing.
// - Random picks use the program-wide generator (core/base/random.h). Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/text/packed_name.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class chunk_file;

struct sound_entry {
  packed_name name;         // the file's name without folder and extension
  audSourceId source = 0;   // 0 when loading failed
  float freq = 1.0f;        // weight in the random pick
  float pitch = 1.0f;
  float pitch_var = 0.0f;
  float volume = 1.0f;
  float volume_var = 0.0f;
  float min_dist = -1.0f;   // negative: the sound layer's value stays
  float max_dist = -1.0f;
  bool voice = false;       // counts against the playing entity's max_voices
  int32_t index = 0;        // position in the group
  audInstanceId instance = 0;  // the last instance started from this entry; 0 when that start failed

  sound_entry() = default;
  // Every field but the instance, which becomes 0.
  sound_entry(const sound_entry& other);
  sound_entry& operator=(const sound_entry& other);
};

class sound_group {
public:
  sound_group() = default;
  // Name, history and sounds (entries copied as above); the copy's pick list holds all its sounds.
  sound_group(const sound_group& other);
  sound_group& operator=(const sound_group& other);
  // A move keeps the cycle: the entries stay where they are, so the pick list stays good.
  sound_group(sound_group&& other) noexcept = default;
  sound_group& operator=(sound_group&& other) noexcept = default;

  int num_sounds() const { return static_cast<int>(sounds.size()); }
  // The sound at index; null outside 0..num_sounds() - 1.
  sound_entry* get_sound(int index);
  // One sound at random by weight from the pick list (refilled when empty, or when more than
  // history sounds were picked since the last refill); with history not 0 the pick leaves the
  // list. Null for a group without sounds.
  sound_entry* pick_sound();
  // The pick list becomes all the sounds, in order.
  void refill_pick_list();

  packed_name name;
  int32_t history = 0;
  node_vector<sound_entry> sounds;
  node_vector<sound_entry*> pick_list;  // entries of sounds not yet picked in this cycle
};

// The groups of an entity (and its instances), shared by reference count.
class sound_group_table {
public:
  sound_group_table() = default;
  sound_group_table(const sound_group_table&) = delete;
  sound_group_table& operator=(const sound_group_table&) = delete;

  // A new table with one reference and no groups.
  static sound_group_table* create() { return new sound_group_table; }
  // Takes one more reference; answers the table (null stays null).
  static sound_group_table* acquire(sound_group_table* table);
  // Drops one reference; the last destroys the groups and frees the table.
  static void release(sound_group_table* table);

  // The first group of that name, or null.
  sound_group* find(const packed_name& name) const;
  // Appends the groups (moved out of the list) and rebuilds the name map.
  void add_groups(node_vector<sound_group>& more);
  // Empties the name map and inserts every group in list order (the first of equal names stays).
  void rebuild_map();

  int32_t references = 1;
  node_vector<sound_group> groups;  // in reading order
  node_map<packed_name, sound_group*> by_name;
};

// Reads a "sound_groups:" section up to its "chunkend" (or the end of the file): each item must be
// "soundgrp:", read by read_sound_group and appended to out. Any other keyword is fatal.
void read_sound_groups(chunk_file& file, node_vector<sound_group>& out);
// Reads one "soundgrp:" item up to its "chunkend" into group; its sounds' files are loaded through
// the sound layer. Keys are exact (case included); an unknown one is fatal.
void read_sound_group(chunk_file& file, sound_group& group);

}  // namespace zv
