/*
 * Keeps the parent, first-child and next-sibling links of the entity tree consistent with each
 * other. An attachment first leaves the old parent, then appends the owner to the new parent's
 * list and links back to it. The destructor cuts both directions, towards the parent and towards
 * the children. Transforms are marked dirty here rather than recomputed, except that a first
 * attachment computes the owner's private absolute po.
 */
#include "entity/base/link_interface.h"

#include "core/base/error_report.h"
#include "entity/base/entity.h"

namespace zv {

void link_interface::unlink() {
  if (parent == nullptr) return;
  owner->dirty_family(false);
  link_interface& pl = *parent->link;
  if (pl.first_child == owner) {
    pl.first_child = next_sibling;
  } else {
    // There is no link to the previous sibling, so the walk looks for it: removing C from A, B, C
    // stops at B and gives B a null next sibling.
    entity* c = pl.first_child;
    while (c != nullptr && c->link->next_sibling != owner) c = c->link->next_sibling;
    if (c == nullptr) return;  // not in the parent's list: the links stay as they are
    c->link->next_sibling = next_sibling;
  }
  parent = nullptr;
  next_sibling = nullptr;
}

void link_interface::set_parent(entity* p) {
  if (p == nullptr) {
    unlink();
    return;
  }
  if (p == parent) return;
  // A loop would make every refresh and dirty walk endless.
  if (p == owner || p->link->has_ancestor(owner)) {
    fatal_error(pooled_string("Entity ") + owner->id.get_name() + " cannot be attached to " + p->id.get_name() +
                ": it is that entity or one of its ancestors");
  }
  // unlink marks the family dirty itself, so only a former root needs the call here.
  if (parent != nullptr) {
    unlink();
  } else {
    owner->dirty_family(false);
  }
  if (keep_private_abs == 1 && !owner->has_private_abs()) {
    po* own = new po(owner->rel_po * *p->bone::get_abs_po());
    owner->abs_po = own;
  }
  if (p->link->first_child == nullptr) {
    p->link->first_child = owner;
  } else {
    entity* last = p->link->first_child;
    while (last->link->next_sibling != nullptr) last = last->link->next_sibling;
    last->link->next_sibling = owner;
  }
  parent = p;
  next_sibling = nullptr;
}

bool link_interface::has_ancestor(const entity* e) const {
  for (const entity* a = parent; a != nullptr; a = a->link->parent) {
    if (a == e) return true;
  }
  return false;
}

void link_interface::refresh_children() {
  for (entity* c = first_child; c != nullptr; c = c->link->next_sibling) c->refresh_family();
}

link_interface::~link_interface() {
  unlink();
  while (entity* c = first_child) {
    link_interface& cl = *c->link;
    // The head moves on before the child's links are cleared, since its next_sibling is the only
    // way to the rest.
    first_child = cl.next_sibling;
    cl.parent = nullptr;
    cl.next_sibling = nullptr;
    // The child's private absolute po was computed under this parent: it is out of date now.
    c->dirty_family(false);
  }
  if (keep_private_abs == 1 && owner->has_private_abs()) {
    delete owner->abs_po;
    owner->abs_po = &owner->rel_po;
  }
  owner = nullptr;
}

}  // namespace zv
