#pragma once
// The AI's links to other AIs: the vehicle link (an AI that drives a vehicle AI, or a vehicle with
// its driver) and the grapple link (an AI that carries another, or is carried). Each link keeps a
// name and a table of named offset records shared by reference count between a prototype's AI
// and its copies.
//
// Rules of the room:
// - The AI component owns its link records; the offsets table is freed with its last reference.
// - A link names other AIs by pointer; the AI component's destruction clears every link of the
//   other AIs that names it.
// - Mounting, dismounting, picking up and putting down belong to a later item; until then a link
//   holds what its block read and nobody is linked.
// - Main thread only.

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;

// A seat: where a rider sits on its vehicle.
struct vehicle_offset {
  vector3d position{0.0f, 1.0f, 0.0f};
  pooled_string node;
  bool valid = false;
};

// How a carried AI hangs from its carrier, and the animations of both.
struct grapple_info {
  vector3d position{0.0f, 0.0f, 0.0f};
  pooled_string parent_node;
  pooled_string owner_pickup_anim, owner_carry_anim, owner_putdown_anim, owner_throw_anim;
  pooled_string slave_pickup_anim, slave_carry_anim, slave_putdown_anim, slave_throw_anim;
};

// Named offsets shared by reference count.
template <class Offset>
struct shared_offsets {
  int references = 1;
  node_map<packed_name, Offset> offsets;

  static shared_offsets* share(shared_offsets* table) {
    if (table != nullptr) ++table->references;
    return table;
  }
  static void drop(shared_offsets*& table) {
    if (table != nullptr && --table->references == 0) delete table;
    table = nullptr;
  }
};

template <class Offset>
struct link_record {
  link_record() = default;
  link_record(const link_record&) = delete;
  link_record& operator=(const link_record&) = delete;
  ~link_record() { shared_offsets<Offset>::drop(offsets); }

  // Stores the offset under its name (replacing an earlier one), making the table on first use.
  void store(const packed_name& key, const Offset& offset) {
    if (offsets == nullptr) offsets = new shared_offsets<Offset>;
    offsets->offsets[key] = offset;
  }
  // This link's name and offsets become other's (the offsets shared).
  void copy_from(const link_record& other) {
    name = other.name;
    shared_offsets<Offset>* table = shared_offsets<Offset>::share(other.offsets);
    shared_offsets<Offset>::drop(offsets);
    offsets = table;
  }

  pooled_string name;  // upper case
  shared_offsets<Offset>* offsets = nullptr;
};

struct vehicle_link_record : link_record<vehicle_offset> {
  ai_component* driver = nullptr;   // the AI driving this vehicle
  ai_component* vehicle = nullptr;  // the vehicle this AI rides
};

struct grapple_link_record : link_record<grapple_info> {
  ai_component* carrying = nullptr;    // the AI this one carries
  ai_component* carried_by = nullptr;  // the AI that carries this one
};

}  // namespace zv
