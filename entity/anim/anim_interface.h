#pragma once
// anim_interface: an entity's table of named animation sets. Each set (a state or reaction: a
// death, a knock-down, a hit of some strength) holds weighted alternatives, each naming an
// animation list and carrying the hit data that goes with it (damage, recovery time, hit flags).
// AI goals and hero code ask for a set and get one alternative back, picked at random by weight.
//
// Rules of the room:
// - The table is read from an animation table file (text chunk form). While it is read, every
//   animation list an alternative names is loaded into the animation bank through the owner
//   (entity::load_anim, which applies the owner's animation name prefix).
// - A table is shared by reference count between a prototype and its instances. A load that does
//   not append empties the table in place, so every sharer loses its sets too.
// - The three choices answer the alternative's name + ".anml", or the empty string, which callers
//   take as "no animation". Out pointers may be null.
// - Structural errors of a table file are fatal and name the file. Random picks use the
//   program-wide generator. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_interface.h"

namespace zv {

// Hit flags of an alternative (the same bits as the hit flags of the AI's melee moves).
enum anim_hit_flag : uint32_t {
  ANIM_PRONE_HIT = 0x1,
  ANIM_EXPLOSIVE = 0x10,
  ANIM_R_HAND = 0x20,
  ANIM_L_HAND = 0x40,
  ANIM_R_FOOT = 0x80,
  ANIM_L_FOOT = 0x100,
  ANIM_TAUNT = 0x200,
  ANIM_MULTI_HIT = 0x400,
  ANIM_SMALL_HIT = 0x800,
  ANIM_MEDIUM_HIT = 0x1000,
  ANIM_BIG_HIT = 0x2000,
  ANIM_REVERSE = 0x4000000,
  ANIM_FORCE_TWEEN = 0x8000000,
  ANIM_FORCE_NO_TWEEN = 0x10000000,
  ANIM_KNOCK_DOWN_FRONT = 0x20000000,
  ANIM_KNOCK_DOWN_BACK = 0x40000000,
  ANIM_DEATH = 0x80000000,
};

struct anim_entry {
  static constexpr int name_capacity = 32;  // 31 characters and the terminator

  float weight = 0.0f;
  char name[name_capacity] = {};  // the animation list's base name; empty: none
  int32_t damage = 0;
  float recover_time = -1.0f;  // -1: not given
  float recover_var = -1.0f;   // -1: not given
  uint32_t flags = 0;          // anim_hit_flag bits
};

// One table, shared by the components that hold a reference to it.
struct anim_table {
  int32_t references = 1;
  node_map<packed_name, node_vector<anim_entry>> sets;  // alternatives in file order
};

class anim_interface : public owned_interface {
public:
  explicit anim_interface(entity* owner_entity);
  // Drops the table reference (the last frees the table).
  ~anim_interface() override;

  // Reads an animation table file into the table; without append, every set of the (shared) table
  // is removed first. A missing file is fatal ("File '%s' not found!").
  void load_file(const pooled_string& path, bool append);
  // Drops this component's table and shares other's (none when other has none).
  void share_table(const anim_interface& other);
  // Appends one alternative to the set, making the table and the set when absent. A name over 31
  // characters is fatal.
  void add_anim(const packed_name& set, float weight, const char* name, int damage, float recover_time,
                float recover_var, uint32_t flags);

  // One alternative of the set at random by weight; an unnamed pick gives the next named one after
  // it (the outputs are those of the one answered). A set not in the table is added empty.
  pooled_string choose_anim(const packed_name& set, int* damage, float* recover_time, float* recover_var,
                            unsigned* flags);
  // The alternative at index of the set; a warning and the empty string for an index outside it.
  pooled_string extract_given_anim_info_id_map_anim(const packed_name& set, int index, int* damage,
                                                    float* recover_time, float* recover_var, unsigned* flags);
  // The alternative with the largest weight not above value (the later of equal weights); the first
  // when none qualifies. A set not in the table is added empty.
  pooled_string choose_anim_by_value(const packed_name& set, int value, int* damage, float* recover_time,
                                     float* recover_var, unsigned* flags);

  anim_table* table = nullptr;  // null until the first alternative

private:
  node_vector<anim_entry>& set_of(const packed_name& set);
  void release_table();
};

// The entity's animation table component, made when it has none.
anim_interface& create_anim_interface(entity& owner);
// Installs the animation table's entries among the entity file hooks (made when missing, table
// files loaded, a prototype's table shared).
void install_anim_file_hooks();

}  // namespace zv
