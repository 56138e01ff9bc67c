#include "entity/base/bone.h"

#include "entity/base/entity.h"
#include "entity/base/link_interface.h"

namespace zv {

void bone::compute_abs() {
  // Only a private absolute po of the node's own is computed: a shared one is the relative po, and
  // one that the link does not keep (a member's bone pose) is whatever it designates.
  if (link == nullptr || !has_private_abs() || link->keep_private_abs != 1) return;
  if (entity* p = link->parent) {
    bone& parent = *p;
    if (parent.is_dirty()) parent.refresh_dirty();
    rel_po.multiply(*parent.abs_po, *abs_po);
    ++abs_products;
  } else {
    abs_po->po_copy(rel_po);
  }
}

void bone::refresh_dirty() {
  compute_abs();
  node_flags &= ~DIRTY;
}

void bone::set_rel_po(const po& p) {
  rel_po.po_copy(p);
  dirty_family(false);
  po_changed();
}

void bone::set_rel_position(const vector3d& p) {
  rel_po.set_position(p);
  dirty_family(false);
  po_changed();
}

void bone::set_abs_po(const po& abs) {
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (parent != nullptr) {
    bone& pb = *parent;
    pb.refresh();
    // A scratch result first: abs may be this node's own absolute po.
    const po scratch = abs * pb.abs_po->inverse();
    rel_po.po_copy(scratch);
  } else {
    rel_po.po_copy(abs);
  }
  dirty_family(false);
  po_changed();
}

void bone::set_abs_position(const vector3d& p) {
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (parent != nullptr) {
    bone& pb = *parent;
    pb.refresh();
    const po& pa = *pb.abs_po;
    rel_po.set_position(pa.inverse_xform_vector(p - pa.get_position()));
  } else {
    rel_po.set_position(p);
  }
  dirty_family(false);
  po_changed();
}

void bone::dirty_family(bool force) {
  node_flags |= DIRTY;
  if (link == nullptr) return;
  for (entity* c = link->first_child; c != nullptr; c = c->link->next_sibling) {
    bone& child = *c;
    if (force || !child.is_dirty()) child.dirty_family(false);
  }
}

void bone::refresh_family() {
  if (link != nullptr) {
    compute_abs();
    // Clean before the children ask: they need not refresh this node a second time.
    node_flags &= ~DIRTY;
    for (entity* c = link->first_child; c != nullptr; c = c->link->next_sibling) c->refresh_family();
  }
  node_flags &= ~DIRTY;
}

}  // namespace zv
