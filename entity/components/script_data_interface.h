#pragma once
// script_data_interface: values a level script keeps on an entity for itself: eight numbers
// (SD_NUM_1 ... SD_NUM_8), four strings (SD_STR_1 ... SD_STR_4) and two vectors (SD_VEC_1, SD_VEC_2),
// read and written through the entity's keyed accessors. Nothing else gives them a meaning.
//
// Rules of the room:
// - Made on a script's request (create_script_data_interface), owned and deleted by the entity;
//   never copied to a clone.
// - Each kind answers only its own keys: a number key offered to the string or vector accessors
//   is not known there, and any other key is false with the output untouched.
// - Main thread only.

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_interface.h"

namespace zv {

class script_data_interface : public owned_interface {
public:
  static constexpr int number_count = 8;
  static constexpr int string_count = 4;
  static constexpr int vector_count = 2;

  // Numbers 0, strings empty, vectors (0, 0, 0).
  explicit script_data_interface(entity* owner_entity);

  bool get_ifc_num(const packed_name& key, float& out) override;
  bool set_ifc_num(const packed_name& key, float value) override;
  bool get_ifc_vec(const packed_name& key, vector3d& out) override;
  bool set_ifc_vec(const packed_name& key, const vector3d& value) override;
  bool get_ifc_str(const packed_name& key, pooled_string& out) override;
  bool set_ifc_str(const packed_name& key, const pooled_string& value) override;

  float numbers[number_count] = {};
  pooled_string strings[string_count];
  vector3d vectors[vector_count] = {vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f)};
};

// Makes the entity's script data interface when it has none; answers it.
script_data_interface& create_script_data_interface(entity& owner);

}  // namespace zv
