/*
 * Reads groups of sounds from a chunk file, keeps them in a counted table searched by name, and
 * draws sounds from a group at random by weight. The readers nest: groups, then one group, then
 * one sound. add_groups then moves the result into a table. A group's pick list points into its
 * own sounds, and a table's map points into its own groups, so both have to be rebuilt whenever
 * what they point to is added to or copied.
 */
#include "entity/sound/sound_group.h"

#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "entity/base/section_tokens.h"

namespace zv {

// ---- entries and groups ----

sound_entry::sound_entry(const sound_entry& other) { *this = other; }

// Copies all but instance, which is set to 0 even if this entry had one.
sound_entry& sound_entry::operator=(const sound_entry& other) {
  if (this == &other) return *this;
  name = other.name;
  source = other.source;
  freq = other.freq;
  pitch = other.pitch;
  pitch_var = other.pitch_var;
  volume = other.volume;
  volume_var = other.volume_var;
  min_dist = other.min_dist;
  max_dist = other.max_dist;
  voice = other.voice;
  index = other.index;
  instance = 0;
  return *this;
}

// The other group's pick list points at its own sounds, so it is not copied. The copy starts with
// every sound available again.
sound_group::sound_group(const sound_group& other) : name(other.name), history(other.history), sounds(other.sounds) {
  refill_pick_list();
}

sound_group& sound_group::operator=(const sound_group& other) {
  if (this == &other) return *this;
  name = other.name;
  history = other.history;
  sounds = other.sounds;
  refill_pick_list();
  return *this;
}

sound_entry* sound_group::get_sound(int index) {
  if (index < 0 || index >= num_sounds()) return nullptr;
  return &sounds[static_cast<size_t>(index)];
}

void sound_group::refill_pick_list() {
  pick_list.clear();
  for (sound_entry& s : sounds) pick_list.push_back(&s);
}

// A history of 0 leaves every sound in the draw. Otherwise a picked sound is taken out until the
// list is refilled: when it is empty, or, for a positive history, once more than that many are
// out. With 5 sounds and a history of 2, the refill comes before the fourth pick. A group without
// sounds gives null.
sound_entry* sound_group::pick_sound() {
  const int picked_since_refill = num_sounds() - static_cast<int>(pick_list.size());
  if ((pick_list.empty() && !sounds.empty()) || (history > 0 && picked_since_refill > history)) refill_pick_list();
  if (pick_list.empty()) return nullptr;
  float total = 0.0f;
  for (const sound_entry* s : pick_list) total += s->freq;
  // With weights 1 and 3 the total is 4; a target of 2.5 passes the first sum, 1, and stops at the
  // second, 4.
  const float target = static_cast<float>(zv_rand()) / static_cast<float>(ZV_RAND_MAX) * total;
  // Rounding can leave the running sum a hair below a target equal to the total: the last entry
  // is the pick then.
  size_t pick = pick_list.size() - 1;
  float sum = 0.0f;
  for (size_t i = 0; i < pick_list.size(); ++i) {
    sum += pick_list[i]->freq;
    if (sum >= target) {
      pick = i;
      break;
    }
  }
  sound_entry* chosen = pick_list[pick];
  if (history != 0) pick_list.erase(pick_list.begin() + static_cast<std::ptrdiff_t>(pick));
  return chosen;
}

// ---- tables ----

sound_group_table* sound_group_table::acquire(sound_group_table* table) {
  if (table != nullptr) ++table->references;
  return table;
}

// The last release deletes the table, and every group pointer got from find goes with it.
void sound_group_table::release(sound_group_table* table) {
  if (table == nullptr || --table->references > 0) return;
  table->by_name.clear();
  delete table;
}

sound_group* sound_group_table::find(const packed_name& name) const {
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

void sound_group_table::add_groups(node_vector<sound_group>& more) {
  for (sound_group& g : more) groups.push_back(std::move(g));
  more.clear();
  rebuild_map();
}

// emplace does not replace an existing key, so of two groups with the same name the one added
// first is found.
void sound_group_table::rebuild_map() {
  by_name.clear();
  for (sound_group& g : groups) by_name.emplace(g.name, &g);
}

// ---- readers ----

namespace {

float read_number(chunk_file& file) {
  float v = 0.0f;
  file.read_float(v);
  return v;
}


// The entry arrives with the group's voice setting, and a keyword here overrides it. A sound's
// path is cut down to its bare name, used both as the entry's name and to load it.
void read_sound(chunk_file& file, sound_entry& entry) {
  pooled_string id;
  while (section_tokens::next_in_section(file, id)) {
    if (id == "file") {
      pooled_string path;
      file.read_string(path);
      path_parts parts;
      split_path(parts, path);
      entry.name = packed_name::from_string(parts.name);
      entry.source = audLoadSound(parts.name.c_str());
    } else if (id == "voice") {
      entry.voice = true;
    } else if (id == "sfx" || id == "non_voice") {
      entry.voice = false;
    } else if (id == "freq") {
      entry.freq = read_number(file);
    } else if (id == "volume") {
      entry.volume = read_number(file);
    } else if (id == "volume_var") {
      entry.volume_var = read_number(file);
    } else if (id == "pitch") {
      entry.pitch = read_number(file);
    } else if (id == "pitch_var") {
      entry.pitch_var = read_number(file);
    } else if (id == "min_dist") {
      entry.min_dist = read_number(file);
    } else if (id == "max_dist") {
      entry.max_dist = read_number(file);
    } else {
      fatal_errorf("Bad keyword '%s' in 'sound:' chunk of file '%s'", id.c_str(), file.get_filename().c_str());
    }
  }
}

}  // namespace

void read_sound_groups(chunk_file& file, node_vector<sound_group>& out) {
  pooled_string id;
  while (section_tokens::next_in_section(file, id)) {
    if (id != "soundgrp:")
      fatal_errorf("Bad keyword '%s' in 'sound_groups:' chunk of file '%s'", id.c_str(),
                   file.get_filename().c_str());
    sound_group group;
    read_sound_group(file, group);
    out.push_back(std::move(group));
  }
}

// voice applies to the sounds that come after it in the section, not to earlier ones. Sounds are
// numbered from 0 in file order.
void read_sound_group(chunk_file& file, sound_group& group) {
  bool voice = false;
  int32_t counter = 0;
  pooled_string id;
  while (section_tokens::next_in_section(file, id)) {
    if (id == "name") {
      pooled_string name;
      file.read_string(name);
      group.name = packed_name::from_string(name);
    } else if (id == "history") {
      file.read_int(group.history);
    } else if (id == "voice") {
      voice = true;
    } else if (id == "sfx" || id == "non_voice") {
      voice = false;
    } else if (id == "min_dist" || id == "max_dist") {
      // The value is read and dropped; left unread, it would be taken for the next keyword.
      read_number(file);  // the distances belong to the sounds
    } else if (id == "sound:") {
      sound_entry entry;
      entry.voice = voice;
      entry.index = counter++;
      read_sound(file, entry);
      group.sounds.push_back(entry);
    } else {
      fatal_errorf("Bad keyword '%s' in 'soundgrp:' chunk of file '%s'", id.c_str(), file.get_filename().c_str());
    }
  }
  // Done after the last sound is added, since adding may move the earlier ones and leave the
  // pointers stale.
  group.refill_pick_list();
}

}  // namespace zv
