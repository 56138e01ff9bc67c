/*
 * Builds and queries an entity's table of weighted animation alternatives. load_file opens a text
 * chunk file and hands it to a table_reader, which walks the nested sections, has the owner load
 * each named list and passes each alternative to add_anim. The choosing methods then read the same
 * table, write the alternative's hit data through the out pointers and answer its list name. The
 * table is counted by reference and may belong to several components, so a change made through one
 * is seen by the others. The table appears only with the first alternative, so code that reads it
 * must allow for null.
 */
#include "entity/anim/anim_interface.h"

#include <cstring>
#include <string>

#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"
#include "visual/anim_player.h"

namespace zv {

namespace {

struct flag_key {
  const char* key;
  uint32_t bit;
};

// Keys must be lower case here, because read_flag compares them with a token that has already been
// lowered. Several keys may share a bit: big_hit and large_hit both give ANIM_BIG_HIT.
constexpr flag_key flag_keys[] = {
    {"prone_hit", ANIM_PRONE_HIT},
    {"explosive", ANIM_EXPLOSIVE},
    {"r_hand", ANIM_R_HAND},
    {"l_hand", ANIM_L_HAND},
    {"r_foot", ANIM_R_FOOT},
    {"l_foot", ANIM_L_FOOT},
    {"taunt", ANIM_TAUNT},
    {"multi_hit", ANIM_MULTI_HIT},
    {"small_hit", ANIM_SMALL_HIT},
    {"medium_hit", ANIM_MEDIUM_HIT},
    {"big_hit", ANIM_BIG_HIT},
    {"large_hit", ANIM_BIG_HIT},
    {"reverse", ANIM_REVERSE},
    {"force_tween", ANIM_FORCE_TWEEN},
    {"force_no_tween", ANIM_FORCE_NO_TWEEN},
    {"knock_down_front", ANIM_KNOCK_DOWN_FRONT},
    {"knock_down_back", ANIM_KNOCK_DOWN_BACK},
    {"knock_down", ANIM_KNOCK_DOWN_BACK},
    {"death_anim", ANIM_DEATH},
    {"death_blow", ANIM_DEATH},
};

// Writes the alternative's values to the outputs that are not null.
void write_outputs(const anim_entry& a, int* damage, float* recover_time, float* recover_var, unsigned* flags) {
  if (damage != nullptr) *damage = a.damage;
  if (recover_time != nullptr) *recover_time = a.recover_time;
  if (recover_var != nullptr) *recover_var = a.recover_var;
  if (flags != nullptr) *flags = a.flags;
}

// An unnamed alternative must give the empty string and not a bare extension, since callers take
// only the empty string as no animation.
pooled_string list_name(const anim_entry& a) {
  if (a.name[0] == '\0') return pooled_string();
  return pooled_string(a.name) + get_anim_list_ext();
}

using section_tokens::next_in_section;

// Has one method for each level of nesting, and each consumes its section up to the end mark
// before the level above goes on. It keeps references to the component and the file, so it must
// not outlive the load_file call. The folder is a copy because animation_root overwrites it.
class table_reader {
public:
  table_reader(anim_interface& component, chunk_file& file, const pooled_string& folder)
      : component_(component), file_(file), folder_(folder), file_name_(file.get_filename()) {}

  void read_top() {
    pooled_string token;
    // Roots and animations sections may alternate; a root counts for the alternatives read after
    // it, until the next root.
    while (next_in_section(file_, token)) {
      if (token == "animation_root") {
        file_.read_string(folder_);  // file names are appended to it as it is
      } else if (token == "animations:") {
        read_animations();
      } else {
        fatal_errorf("Bad chunk ID '%s' in %s!", token.c_str(), file_name_.c_str());
      }
    }
  }

private:
  void read_animations() {
    pooled_string token;
    while (next_in_section(file_, token)) {
      // Section words are compared exactly as written, unlike the keys inside an alternative.
      if (token != "anim")
        fatal_errorf("Bad chunk ID '%s' in 'animations:' section of %s!", token.c_str(), file_name_.c_str());
      pooled_string set_name;
      file_.read_string(set_name);
      const packed_name set = packed_name::from_string(set_name);
      // A set is entered in the table only through its alternatives, so an anim section without
      // any leaves no trace. A set name that comes up again adds to the alternatives already
      // there.
      while (next_in_section(file_, token)) {
        if (token != "anim_set")
          fatal_errorf("Bad chunk ID '%s' in 'anim' section of %s!", token.c_str(), file_name_.c_str());
        read_alternative(set, set_name);
      }
    }
  }

  void read_alternative(const packed_name& set, const pooled_string& set_name) {
    float weight = 0.0f;
    // The weight has no key of its own: it must directly follow anim_set, before any keyed value.
    file_.read_float(weight);
    pooled_string anim_file;
    int32_t damage = 0;
    float recover_time = -1.0f;
    float recover_var = -1.0f;
    uint32_t flags = 0;
    // Keys may come in any order. A repeated value key overwrites the earlier value, while flag
    // keys accumulate.
    for (;;) {
      // Keys in any case; the error names the token as written.
      const pooled_string token = section_tokens::next_token(file_);
      pooled_string key = token;
      key.to_lower();
      if (section_tokens::at_section_end(key)) break;
      if (key == "damage") {
        file_.read_int(damage);
      } else if (key == "recover_time") {
        file_.read_float(recover_time);
      } else if (key == "recover_var") {
        file_.read_float(recover_var);
      } else if (key == "anim_file") {
        file_.read_string(anim_file);
        // Checked here as well as in add_anim so that the message can name the file and the set,
        // and before the list is loaded.
        if (anim_file.length() >= anim_entry::name_capacity)
          fatal_errorf("%s: anim_file '%s' in set %s is longer than %d characters", file_name_.c_str(),
                       anim_file.c_str(), set_name.c_str(), anim_entry::name_capacity - 1);
      } else if (!read_flag(key, flags)) {
        fatal_errorf("Bad chunk ID '%s' in 'anim_set:' section (%s) of %s!", token.c_str(), set_name.c_str(),
                     file_name_.c_str());
      }
    }
    // The folder is used only for loading. The table keeps the bare name, so a list loaded as
    // anims\hit_a.anml is later answered as hit_a.anml.
    if (!anim_file.empty()) component_.owner->load_anim(folder_ + anim_file + get_anim_list_ext());
    component_.add_anim(set, weight, anim_file.c_str(), damage, recover_time, recover_var, flags);
  }

  static bool read_flag(const pooled_string& key, uint32_t& flags) {
    for (const flag_key& f : flag_keys) {
      if (key == f.key) {
        flags |= f.bit;
        return true;
      }
    }
    return false;
  }

  anim_interface& component_;
  chunk_file& file_;
  pooled_string folder_;
  pooled_string file_name_;
};

}  // namespace

anim_interface::anim_interface(entity* owner_entity) : owned_interface(owner_entity) {}

anim_interface::~anim_interface() { release_table(); }

// Detaches the component first, then gives up its reference; only the last holder deletes the
// table. Calling it without a table does nothing.
void anim_interface::release_table() {
  anim_table* doomed = table;
  table = nullptr;
  if (doomed == nullptr || --doomed->references > 0) return;
  doomed->sets.clear();
  delete doomed;
}

void anim_interface::load_file(const pooled_string& path, bool append) {
  path_parts parts;
  split_path(parts, path);
  // Tested before the sets are cleared, so a missing path is reported while the old table is still
  // whole.
  if (file_manager::instance == nullptr || !file_manager::instance->exists_parts(parts))
    fatal_errorf("File '%s' not found!", path.c_str());
  // In place: the table stays shared, so every sharer loses its sets as well.
  if (!append && table != nullptr) table->sets.clear();
  chunk_file file;
  file.open(path, chunk_file::open_read | chunk_file::text_only);
  if (file.not_open()) fatal_errorf("File '%s' not found!", path.c_str());
  table_reader(*this, file, parts.directory).read_top();
}

void anim_interface::share_table(const anim_interface& other) {
  // Also covers sharing with itself: releasing first would drop the component's own reference and
  // leave null to copy.
  if (other.table == table) return;
  release_table();
  table = other.table;
  if (table != nullptr) ++table->references;
}

void anim_interface::add_anim(const packed_name& set, float weight, const char* name, int damage,
                              float recover_time, float recover_var, uint32_t flags) {
  anim_entry a;
  a.weight = weight;
  // A null name counts as unnamed, the same as an empty one.
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length >= sizeof a.name)
    fatal_errorf("add_anim(%s): animation name '%s' is longer than %d characters", set.c_str(), name,
                 anim_entry::name_capacity - 1);
  // Copies no terminator; the zero-filled array supplies it, which is why the length must stay
  // below the capacity.
  if (length > 0) std::memcpy(a.name, name, length);
  a.damage = damage;
  a.recover_time = recover_time;
  a.recover_var = recover_var;
  a.flags = flags;
  if (table == nullptr) table = new anim_table;
  table->sets[set].push_back(a);
}

// Needs a table, so callers test for null first. Looking up an absent set inserts it empty, which
// sharers see too.
node_vector<anim_entry>& anim_interface::set_of(const packed_name& set) { return table->sets[set]; }

pooled_string anim_interface::choose_anim(const packed_name& set, int* damage, float* recover_time,
                                          float* recover_var, unsigned* flags) {
  if (table == nullptr) return pooled_string();
  const node_vector<anim_entry>& list = set_of(set);
  float total = 0.0f;
  for (const anim_entry& a : list) total += a.weight;
  // Scales the random number to 0..total. With weights 1 and 3 the total is 4: a target up to 1
  // picks the first alternative, a larger one the second. If all weights are 0 the target is 0 and
  // the first is reached at once.
  const float target = static_cast<float>(zv_rand()) / static_cast<float>(ZV_RAND_MAX) * total;
  float sum = 0.0f;
  bool reached = false;
  for (const anim_entry& a : list) {
    sum += a.weight;
    // Once reached, every later alternative passes too: unnamed ones hand on to the next.
    if (!reached && sum < target) continue;
    reached = true;
    // Written for each alternative passed, so when no named one follows, the outputs keep the
    // values of the last.
    write_outputs(a, damage, recover_time, recover_var, flags);
    if (a.name[0] != '\0') return list_name(a);
  }
  return pooled_string();
}

pooled_string anim_interface::extract_given_anim_info_id_map_anim(const packed_name& set, int index, int* damage,
                                                                  float* recover_time, float* recover_var,
                                                                  unsigned* flags) {
  if (table == nullptr) return pooled_string();
  // Uses find and not set_of, so asking for an unknown set neither adds it nor warns.
  const auto it = table->sets.find(set);
  if (it == table->sets.end()) return pooled_string();
  const node_vector<anim_entry>& list = it->second;
  if (index < 0 || index >= static_cast<int>(list.size())) {
    warning(pooled_string("extract_given_anim_info_id_map_anim(") + set.c_str() + "," +
            std::to_string(index).c_str() + "): given index is out of range for given state");
    return pooled_string();
  }
  const anim_entry& a = list[static_cast<size_t>(index)];
  write_outputs(a, damage, recover_time, recover_var, flags);
  return list_name(a);
}

pooled_string anim_interface::choose_anim_by_value(const packed_name& set, int value, int* damage,
                                                   float* recover_time, float* recover_var, unsigned* flags) {
  if (table == nullptr) return pooled_string();
  const node_vector<anim_entry>& list = set_of(set);
  if (list.empty()) return pooled_string();
  // The first alternative starts as the best whatever its weight, so a later one must weigh at
  // least as much to replace it. With weights 5, 2, 8, 2 and value 7, 2 is below 5 and 8 is above
  // 7, so the first stays; value 10 gives the 8.
  const anim_entry* best = &list.front();
  const float limit = static_cast<float>(value);
  for (const anim_entry& a : list)
    if (a.weight <= limit && a.weight >= best->weight) best = &a;
  write_outputs(*best, damage, recover_time, recover_var, flags);
  return list_name(*best);
}

anim_interface& create_anim_interface(entity& owner) {
  // An existing component is kept, so calling this again does not lose its table.
  if (!owner.anim) owner.anim.adopt(new anim_interface(&owner));
  return *owner.anim.get();
}

void install_anim_file_hooks() {
  entity_file_hooks hooks;
  hooks.make_anim = [](entity& e) { create_anim_interface(e); };
  hooks.anim_load_file = [](entity& e, const pooled_string& name, bool append) {
    create_anim_interface(e).load_file(name, append);
  };
  hooks.anim_share_table = [](entity& e, const entity& prototype) {
    // The entity gets a component even when the prototype has none; it then simply has no table to
    // share.
    anim_interface& mine = create_anim_interface(e);
    if (prototype.anim) mine.share_table(*prototype.anim.get());
  };
  merge_entity_file_hooks(hooks);
}

}  // namespace zv
