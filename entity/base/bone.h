#pragma once
// bone: the transform node under every entity (signaller -> bone -> entity).
//
// Rules of the room:
// - A bone holds its transform relative to its parent (or to the world for a root) and an absolute
//   (world) transform that is recomputed only when it was marked out of date: the absolute position
//   is the most asked-for value of the game, and is always read through get_abs_position, never
//   from the relative po.
// - The absolute po is the relative po itself (shared) until the node is attached with a private
//   absolute po (link_interface::set_parent); with a shared one nothing is ever computed, whatever
//   the parent.
// - The dirty bit is set whenever the node's relative po or any ancestor's absolute po may have
//   changed. A child whose bit is already set is taken to have dirty descendants too, so marking a
//   family stops there.
// - A refresh climbs to the topmost dirty ancestor and comes down again: one product per dirty
//   level, relative x parent's absolute (row vectors: the child's axes and position carried into
//   the parent's frame).
// - Every change of the relative transform through the operations below ends with po_changed.
// - The parent and child links live in the entity's link_interface; it is null only while the
//   entity is being made or destroyed.
// - Main thread only.

#include <cstdint>

#include "core/math/matrix3x3.h"
#include "core/math/po.h"
#include "core/signal/signaller.h"

namespace zv {

class link_interface;

class bone : public signaller {
public:
  enum : uint32_t { DIRTY = 0x1 };

  bone() = default;

  // Called after every change of the relative transform made through this class; kinds that react
  // to being moved replace it.
  virtual void po_changed() {}

  // Copies p into the relative po, marks the family dirty, then po_changed.
  void set_rel_po(const po& p);
  // Writes the position row of the relative po, marks the family dirty, then po_changed.
  void set_rel_position(const vector3d& p);
  // Makes the absolute po abs: relative = abs x inverse(parent's absolute) under a parent (a rigid
  // parent assumed), abs itself for a root. The links do not change.
  void set_abs_po(const po& abs);
  // Moves the absolute position to p, keeping the relative axes.
  void set_abs_position(const vector3d& p);

  // The absolute transform, refreshed first when dirty.
  const po* get_abs_po() {
    refresh();
    return abs_po;
  }
  vector3d get_abs_position() {
    refresh();
    return abs_po->get_position();
  }
  void get_abs_rotation(matrix3x3& out) {
    refresh();
    abs_po->get_rotation3x3(out);
  }

  // Sets the dirty bit and marks each child whose bit is clear (every child with force), one level
  // down; below the first level the walk always stops at a child that is already dirty.
  void dirty_family(bool force);
  // Recomputes the absolute po of the node and all its descendants now, whatever their dirty bits.
  void refresh_family();

  bool is_dirty() const { return (node_flags & DIRTY) != 0; }
  bool has_private_abs() const { return abs_po != &rel_po; }

  po rel_po;                        // identity after construction
  po* abs_po = &rel_po;             // shared with rel_po, or private (owned through the link)
  uint32_t node_flags = DIRTY;
  link_interface* link = nullptr;

  // Absolute transforms computed by a product since program start (for tests and benchmarks).
  static inline uint64_t abs_products = 0;

protected:
  // One node: nothing when clean; otherwise a private absolute po is recomputed (the parent first
  // when it is dirty) and the bit cleared.
  void refresh() {
    if (node_flags & DIRTY) refresh_dirty();
  }

private:
  void refresh_dirty();
  void compute_abs();
};

}  // namespace zv
