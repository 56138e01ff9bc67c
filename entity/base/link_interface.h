#pragma once
// link_interface: an entity's place in the transform hierarchy: its parent, its first child and its
// next sibling. Every entity owns exactly one, made by its constructor.
//
// Rules of the room:
// - The children of a node form a singly linked list through their next-sibling links, in the
//   order they were attached (new children go to the end). A node is in at most one parent's list.
// - Attaching (set_parent) gives the owner a private absolute po, so that its absolute transform
//   becomes relative x parent's absolute; with keep_private_abs 0 (members bound to a skinned-mesh
//   bone) the owner's absolute po stays whatever it designates.
// - Hands carrying items, conglomerate members, effects stuck to characters, riders of moving
//   floors and script attachments all go through set_parent and unlink, neither of which answers.
// - A loop is refused: attaching a node under itself or one of its descendants is fatal.
// - Detached nodes keep their relative po, so their absolute position changes unless the caller
//   compensates.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity_interface.h"

namespace zv {

class link_interface : public owned_interface {
public:
  explicit link_interface(entity* owner_entity) : owned_interface(owner_entity) {}
  // Unlinks the owner, makes every child a root (marked dirty: its absolute po no longer has this
  // parent), deletes the owner's private absolute po when it made one, clears the owner.
  ~link_interface() override;

  // Attaches the owner at the end of p's children (null: unlink). p already the parent: nothing,
  // not even a dirty bit. Fatal when p is the owner or one of its descendants.
  void set_parent(entity* p);
  // Detaches the owner from its parent (marking its family dirty); nothing for a root.
  void unlink();
  // True when e is the parent or an ancestor further up; false for a root, whatever e is.
  bool has_ancestor(const entity* e) const;
  // refresh_family on every child in list order.
  void refresh_children();

  entity* parent = nullptr;        // null for a root
  entity* first_child = nullptr;   // head of the owner's child list
  entity* next_sibling = nullptr;  // next child of the same parent
  uint8_t keep_private_abs = 1;
};

}  // namespace zv
