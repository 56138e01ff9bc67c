/*
 * Maps a key to an array index through one fixed key table per kind of value, then copies the
 * value into or out of the member array at that index. The getter and the setter of a kind share
 * one lookup, so they accept exactly the same keys. create_script_data_interface attaches the
 * storage to an entity, whose own keyed accessors then reach these methods.
 */
#include "entity/components/script_data_interface.h"

#include "core/text/packed_name.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

// The index of key in keys (tested in order); -1 for none.
template <int count>
int slot_of(const packed_name& key, const packed_name (&keys)[count]) {
  for (int i = 0; i < count; ++i)
    if (key == keys[i]) return i;
  return -1;
}

// The position in the table is the index into numbers: SD_NUM_1 gives 0 and SD_NUM_5 gives 4. The
// table must stay as long as that array, because the accessors index it without a further check.
int number_slot(const packed_name& key) {
  static const packed_name keys[] = {"SD_NUM_1", "SD_NUM_2", "SD_NUM_3", "SD_NUM_4",
                                     "SD_NUM_5", "SD_NUM_6", "SD_NUM_7", "SD_NUM_8"};
  return slot_of(key, keys);
}

int string_slot(const packed_name& key) {
  static const packed_name keys[] = {"SD_STR_1", "SD_STR_2", "SD_STR_3", "SD_STR_4"};
  return slot_of(key, keys);
}

int vector_slot(const packed_name& key) {
  static const packed_name keys[] = {"SD_VEC_1", "SD_VEC_2"};
  return slot_of(key, keys);
}

}  // namespace

script_data_interface::script_data_interface(entity* owner_entity) : owned_interface(owner_entity) {}

bool script_data_interface::get_ifc_num(const packed_name& key, float& out) {
  const int i = number_slot(key);
  if (i < 0) return false;
  out = numbers[i];
  return true;
}

bool script_data_interface::set_ifc_num(const packed_name& key, float value) {
  const int i = number_slot(key);
  if (i < 0) return false;
  numbers[i] = value;
  return true;
}

bool script_data_interface::get_ifc_vec(const packed_name& key, vector3d& out) {
  const int i = vector_slot(key);
  if (i < 0) return false;
  out = vectors[i];
  return true;
}

bool script_data_interface::set_ifc_vec(const packed_name& key, const vector3d& value) {
  const int i = vector_slot(key);
  if (i < 0) return false;
  vectors[i] = value;
  return true;
}

bool script_data_interface::get_ifc_str(const packed_name& key, pooled_string& out) {
  const int i = string_slot(key);
  if (i < 0) return false;
  out = strings[i];
  return true;
}

bool script_data_interface::set_ifc_str(const packed_name& key, const pooled_string& value) {
  const int i = string_slot(key);
  if (i < 0) return false;
  strings[i] = value;
  return true;
}

script_data_interface& create_script_data_interface(entity& owner) {
  // A second call keeps the existing component, so values already stored by a script survive it.
  if (!owner.script_data) owner.script_data.adopt(new script_data_interface(&owner));
  return *owner.script_data.get();
}

}  // namespace zv
