#pragma once
// The AI's links to other AIs: the vehicle link (an AI that drives a vehicle AI, or a vehicle with
// its driver) and the grapple link (an AI that carries another, or is carried). Each link keeps a
// name and a table of named offset records shared by reference count between a prototype's AI
// and its copies.
//
// Rules of the room:
// - The AI component owns its link records; the offsets table is freed with its last reference.
// - A link names other AIs by pointer, both ends always agreeing (an AI's vehicle names B exactly
//   when B's driver names it; the same for carrying and carried_by). Only the operations of
//   vehicle_link.h and grapple_link.h link and unlink; an AI that goes unlinks first (its rider
//   dismounts, what it carries is let go), and its destruction then clears anything left.
// - A lookup by name answers a copy; with a table, a missing name is stored first with the
//   defaults (not valid), without one nothing is stored.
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
// position holds right, up and forward amounts along the carrier's axes from the hand.
struct grapple_info {
  vector3d position{0.0f, 1.0f, 0.0f};
  pooled_string parent_node;  // the hand: a member of the carrier; empty, the carrier itself
  pooled_string owner_pickup_anim{"GRAPPLE_PICKUP"}, owner_carry_anim{"GRAPPLE_LOOP"};
  pooled_string owner_putdown_anim{"GRAPPLE_PUTDOWN"}, owner_throw_anim{"GRAPPLE_THROW"};
  pooled_string slave_pickup_anim{"GRAPPLE_PICKUP"}, slave_carry_anim{"GRAPPLE_LOOP"};
  pooled_string slave_putdown_anim{"GRAPPLE_PUTDOWN"}, slave_throw_anim{"GRAPPLE_THROW"};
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
  // The record under the name (see the rules above).
  Offset lookup(const packed_name& key) {
    if (offsets == nullptr) return Offset{};
    return offsets->offsets.try_emplace(key).first->second;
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

// The name is also the animation prefix under which a vehicle's locomotion animations are mirrored
// on its driver.
struct vehicle_link_record : link_record<vehicle_offset> {
  ai_component* driver = nullptr;   // the AI driving this vehicle
  ai_component* vehicle = nullptr;  // the vehicle this AI rides
};

struct grapple_link_record : link_record<grapple_info> {
  ai_component* carrying = nullptr;    // the AI this one carries
  ai_component* carried_by = nullptr;  // the AI that carries this one
  // How this AI's body was when it was picked up, put back when it is let go.
  bool carried_was_targetable = true;
  bool carried_was_invulnerable = false;
  bool carried_had_collisions = true;
  bool hung = false;  // this AI's body hangs in its carrier's hand
};

}  // namespace zv
