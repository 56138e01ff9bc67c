// The transform node and the link interface: hierarchies, dirty marking and refreshes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/testing/math_expect.h"
#include "entity/base/bone.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::make_po;
using test::po_near;
using test::vec_near;
using testing_support::fatal_text;

po at(float x, float y, float z) { return po().make_translate(vector3d(x, y, z)); }

// The position is set after the rotation is built, so it is stored as given and is not turned by
// the angle.
po turned_y(float angle, const vector3d& position) {
  po p;
  p.make_rotate_y(angle);
  p.set_position(position);
  return p;
}

// A few unregistered entities to link.
struct family {
  // The nodes sit behind unique_ptr so that an entity keeps its address when the vector grows;
  // links hold plain pointers to entities, which a move would leave dangling.
  family(int n) {
    for (int i = 0; i < n; ++i) nodes.push_back(std::make_unique<entity>(entity_id(), 0));
  }
  entity& operator[](int i) { return *nodes[static_cast<size_t>(i)]; }
  // Links node i under node i - 1 for i = 1 .. n - 1.
  void chain() {
    for (size_t i = 1; i < nodes.size(); ++i) nodes[i]->link->set_parent(nodes[i - 1].get());
  }
  std::vector<std::unique_ptr<entity>> nodes;
};

// Copies the list that starts at first_child and runs through next_sibling in each child's own
// link. It is a snapshot, so tests can compare order and content before and after relinking.
std::vector<entity*> children_of(entity& e) {
  std::vector<entity*> out;
  for (entity* c = e.link->first_child; c != nullptr; c = c->link->next_sibling) out.push_back(c);
  return out;
}

// Gives a test a known starting point: the node and everything below it are recomputed and no
// longer dirty, so a dirty bit seen later comes from the step under test.
void clean(entity& e) { e.refresh_family(); }

// ---- link interface ----

TEST(LinkInterface, children_are_listed_in_attachment_order_and_unlink_keeps_the_rest) {
  family f(4);
  entity &p = f[0], &a = f[1], &b = f[2], &c = f[3];
  a.link->set_parent(&p);
  b.link->set_parent(&p);
  c.link->set_parent(&p);
  EXPECT_EQ(children_of(p), (std::vector<entity*>{&a, &b, &c}));
  // b is in the middle of the list, so a must be joined to c. The unlink of a further down covers
  // the other case, where first_child itself has to move on.
  b.link->unlink();
  EXPECT_EQ(children_of(p), (std::vector<entity*>{&a, &c}));
  EXPECT_EQ(b.link->parent, nullptr);
  // A pointer left here would make b carry part of the old parent's list into the next one.
  EXPECT_EQ(b.link->next_sibling, nullptr);
  a.link->unlink();
  EXPECT_EQ(p.link->first_child, &c);
  EXPECT_EQ(children_of(p), (std::vector<entity*>{&c}));
  // Moving a child to another parent takes it out of the first list.
  c.link->set_parent(&a);
  EXPECT_TRUE(children_of(p).empty());
  EXPECT_EQ(children_of(a), (std::vector<entity*>{&c}));
}

TEST(LinkInterface, attaching_to_the_current_parent_changes_nothing) {
  family f(2);
  f[1].link->set_parent(&f[0]);
  clean(f[0]);
  const po* private_abs = f[1].abs_po;
  // A repeated attach must neither mark the node nor replace its private po, so both the clean
  // state and the pointer taken above have to survive.
  f[1].link->set_parent(&f[0]);
  EXPECT_FALSE(f[1].is_dirty());
  EXPECT_EQ(f[1].abs_po, private_abs);
}

TEST(LinkInterface, attaching_gives_one_private_absolute_po) {
  family f(3);
  EXPECT_FALSE(f[1].has_private_abs());
  f[0].set_rel_po(at(10, 0, 0));
  f[1].set_rel_po(at(0, 2, 0));
  f[1].link->set_parent(&f[0]);
  ASSERT_TRUE(f[1].has_private_abs());
  const po* first = f[1].abs_po;
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(10, 2, 0)));
  // Moved to another parent it keeps the same private po.
  f[1].link->set_parent(&f[2]);
  EXPECT_EQ(f[1].abs_po, first);
  // f[2] was never moved, so the 10 contributed by f[0] must vanish: (10, 2, 0) becomes (0, 2, 0)
  // although the same storage is reused.
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(0, 2, 0)));
}

TEST(LinkInterface, without_keep_private_abs_the_parent_is_not_applied) {
  family f(2);
  f[0].set_rel_po(at(10, 0, 0));
  f[1].set_rel_po(at(0, 2, 0));
  // Cleared before set_parent, because attaching is the step that hands out the private po.
  f[1].link->keep_private_abs = 0;
  f[1].link->set_parent(&f[0]);
  EXPECT_FALSE(f[1].has_private_abs());
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(0, 2, 0)));
  // Whatever the absolute pointer designates is the answer (a bone pose, say).
  po pose = at(5, 5, 5);
  f[1].abs_po = &pose;
  // The read above left the node clean. Marking it again shows that a refresh leaves the pose
  // alone and does not write the relative po over it.
  f[1].dirty_family(false);
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(5, 5, 5)));
  // pose is declared after f and so is destroyed first; without this the node would hold a
  // dangling pointer during its own destruction.
  f[1].abs_po = &f[1].rel_po;
}

TEST(LinkInterface, has_ancestor_climbs_the_parents_and_a_root_has_none) {
  family f(4);
  f.chain();
  EXPECT_TRUE(f[3].link->has_ancestor(&f[2]));
  EXPECT_TRUE(f[3].link->has_ancestor(&f[0]));
  // The search is strict: a node is not its own ancestor, so a loop check built on it has to
  // handle attaching a node to itself separately.
  EXPECT_FALSE(f[3].link->has_ancestor(&f[3]));
  EXPECT_FALSE(f[1].link->has_ancestor(&f[2]));
  EXPECT_FALSE(f[0].link->has_ancestor(&f[0]));
  EXPECT_FALSE(f[0].link->has_ancestor(&f[1]));
}

class LinkInterfaceLoops : public testing_support::entity_test {};

TEST_F(LinkInterfaceLoops, a_loop_is_refused_with_a_fatal_report) {
  entity a(entity_id("A"), 0), b(entity_id("B"), 0), c(entity_id("C"), 0);
  b.link->set_parent(&a);
  c.link->set_parent(&b);
  struct attempt {
    entity* child;
    entity* parent;
    const char* report;
  };
  // With c under b under a, the three cases try a under itself, under its child and under its
  // grandchild.
  const attempt cases[] = {
      {&a, &a, "Entity A cannot be attached to A: it is that entity or one of its ancestors\n"},
      {&a, &b, "Entity A cannot be attached to B: it is that entity or one of its ancestors\n"},
      {&a, &c, "Entity A cannot be attached to C: it is that entity or one of its ancestors\n"},
  };
  for (const attempt& t : cases) EXPECT_EQ(fatal_text([&] { t.child->link->set_parent(t.parent); }), t.report);
  // A refused attach must leave the links as they were: a is still a root and b is still its only
  // child.
  EXPECT_EQ(a.link->parent, nullptr);
  EXPECT_EQ(children_of(a), (std::vector<entity*>{&b}));
}

TEST(LinkInterface, destroying_a_parent_leaves_its_children_roots_at_their_relative_transforms) {
  // Held on the heap so that it can be destroyed while its children are still alive.
  auto parent = std::make_unique<entity>(entity_id(), 0);
  entity a(entity_id(), 0), b(entity_id(), 0), grandchild(entity_id(), 0);
  parent->set_rel_po(at(100, 0, 0));
  a.set_rel_po(at(1, 0, 0));
  b.set_rel_po(at(0, 1, 0));
  grandchild.set_rel_po(at(0, 0, 1));
  a.link->set_parent(parent.get());
  b.link->set_parent(parent.get());
  grandchild.link->set_parent(&a);
  // These reads also fill the cached transforms, 1 + 100 on x for the grandchild, so the dirty
  // checks after the reset start from clean nodes.
  EXPECT_TRUE(vec_near(grandchild.get_abs_position(), vector3d(101, 0, 1)));
  EXPECT_TRUE(vec_near(b.get_abs_position(), vector3d(100, 1, 0)));

  parent.reset();
  EXPECT_EQ(a.link->parent, nullptr);
  EXPECT_EQ(b.link->parent, nullptr);
  EXPECT_EQ(a.link->next_sibling, nullptr);
  // Their cached world transforms went with the parent.
  EXPECT_TRUE(a.is_dirty());
  // The grandchild keeps its parent a, yet its cached x of 101 is stale because a moved from 101
  // to 1. The marking must therefore reach below the direct children.
  EXPECT_TRUE(grandchild.is_dirty());
  EXPECT_TRUE(vec_near(a.get_abs_position(), vector3d(1, 0, 0)));
  EXPECT_TRUE(vec_near(b.get_abs_position(), vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(grandchild.get_abs_position(), vector3d(1, 0, 1)));
}

// ---- transform node ----

TEST(Bone, a_root_or_shared_node_answers_its_relative_po_and_comes_out_clean) {
  family f(2);
  f[0].set_rel_po(at(1, 2, 3));
  EXPECT_TRUE(f[0].is_dirty());
  // The pointers are compared, not the values: a root has no second copy of its transform, and
  // asking for it is what clears the dirty bit.
  EXPECT_EQ(f[0].get_abs_po(), &f[0].rel_po);
  EXPECT_FALSE(f[0].is_dirty());
  // Attached without a private po: the parent is not applied.
  f[1].link->keep_private_abs = 0;
  f[1].link->set_parent(&f[0]);
  f[1].set_rel_po(at(0, 1, 0));
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(0, 1, 0)));
  EXPECT_FALSE(f[1].is_dirty());
}

TEST(Bone, marking_a_family_stops_at_a_child_that_is_already_dirty_unless_forced) {
  family f(3);
  f.chain();
  clean(f[0]);
  // The bit is set directly because the node's own calls would mark the child as well.
  f[1].node_flags |= bone::DIRTY;  // dirty on its own, its child not
  // The unforced walk takes a dirty child to mean that its subtree is already marked, so it stops
  // at f[1] and f[2] stays clean. The forced call below goes past it.
  f[0].dirty_family(false);
  EXPECT_TRUE(f[0].is_dirty());
  EXPECT_FALSE(f[2].is_dirty());
  f[0].dirty_family(true);
  EXPECT_TRUE(f[2].is_dirty());
}

TEST(Bone, moving_a_root_marks_every_descendant) {
  family f(4);
  f.chain();
  // The tree becomes 0 over 1, with 2 and 3 as siblings, so the marking has to follow next_sibling
  // as well as first_child.
  f[3].link->set_parent(&f[1]);  // two children under 1
  clean(f[0]);
  f[0].set_rel_po(at(5, 0, 0));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(f[i].is_dirty()) << i;
}

TEST(Bone, a_refresh_makes_one_product_per_dirty_level_from_the_top_down) {
  constexpr int depth = 5;
  family f(depth);
  for (int i = 0; i < depth; ++i) f[i].set_rel_po(turned_y(0.1f * static_cast<float>(i), vector3d(1, 0, 0)));
  f.chain();
  clean(f[0]);
  f[0].set_rel_po(turned_y(0.5f, vector3d(2, 0, 0)));

  // The counter is shared by all nodes, so only the difference is meaningful.
  const uint64_t before = bone::abs_products;
  const po leaf = *f[depth - 1].get_abs_po();
  // Five levels give four products.
  EXPECT_EQ(bone::abs_products - before, static_cast<uint64_t>(depth - 1));  // the root shares its po
  for (int i = 0; i < depth; ++i) EXPECT_FALSE(f[i].is_dirty()) << i;
  // Asked again, or asked of a node above, nothing is computed.
  f[depth - 1].get_abs_po();
  f[2].get_abs_position();
  EXPECT_EQ(bone::abs_products - before, static_cast<uint64_t>(depth - 1));

  po expected = f[depth - 1].rel_po;
  // A child's po stands to the left of its parent's, so this builds rel4 * rel3 * rel2 * rel1 *
  // rel0. Rotations and translations do not commute, so the order matters.
  for (int i = depth - 2; i >= 0; --i) expected = expected * f[i].rel_po;
  EXPECT_TRUE(po_near(leaf, expected));
}

TEST(Bone, refresh_family_recomputes_whatever_the_dirty_bits_say) {
  family f(3);
  f.chain();
  clean(f[0]);
  f[0].rel_po.set_position(vector3d(0, 0, 7));  // written behind the node's back: nothing is marked
  // Still the old origin, since a clean node answers from its cache.
  EXPECT_TRUE(vec_near(f[2].get_abs_position(), vector3d(0, 0, 0)));
  f[0].refresh_family();
  EXPECT_TRUE(vec_near(f[2].get_abs_position(), vector3d(0, 0, 7)));
  f[0].rel_po.set_position(vector3d(0, 0, 9));
  // The root's absolute po is its rel_po and already shows the 9; only the nodes below hold stale
  // products.
  f[0].link->refresh_children();
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(0, 0, 9)));
}

TEST(Bone, set_abs_po_under_a_rigid_parent_gives_back_that_po) {
  family f(2);
  f[0].set_rel_po(turned_y(0.7f, vector3d(3, 1, -2)));
  f[1].link->set_parent(&f[0]);
  const po wanted = turned_y(-1.2f, vector3d(10, 4, 5));
  // The node must store a relative po that yields the wanted one once the parent is applied. That
  // passes through float arithmetic, hence the near comparison, while the root below stores the
  // value unchanged and is compared exactly.
  f[1].set_abs_po(wanted);
  EXPECT_TRUE(po_near(*f[1].get_abs_po(), wanted));
  EXPECT_EQ(f[1].link->parent, &f[0]);
  // A root simply takes it.
  f[0].set_abs_po(wanted);
  EXPECT_EQ(f[0].rel_po, wanted);
}

TEST(Bone, set_abs_position_moves_only_the_relative_position) {
  family f(2);
  // A quarter turn about y. The target (10, 5, 3) lies (0, 5, 3) from the parent, so in the
  // parent's axes the 3 falls on x and the 5 stays on y; just subtracting the positions would
  // fail.
  f[0].set_rel_po(turned_y(1.5707964f, vector3d(10, 0, 0)));
  f[1].set_rel_po(turned_y(0.3f, vector3d(1, 0, 0)));
  f[1].link->set_parent(&f[0]);
  const po axes_before = f[1].rel_po;
  f[1].set_abs_position(vector3d(10, 5, 3));
  EXPECT_TRUE(vec_near(f[1].get_abs_position(), vector3d(10, 5, 3), 1e-4f));
  // The first twelve floats hold the axes and must match exactly, so the rotation may not be
  // rebuilt on the way.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[1].rel_po.m[i], axes_before.m[i]) << i;
  f[0].set_abs_position(vector3d(1, 2, 3));
  EXPECT_TRUE(vec_near(f[0].rel_po.get_position(), vector3d(1, 2, 3)));
}

// po_changed follows every change of the relative transform made through the node.
struct counting_entity : entity {
  counting_entity() : entity(entity_id(), 0) {}
  void po_changed() override { ++changes; }
  int changes = 0;
};

TEST(Bone, every_relative_change_ends_in_po_changed) {
  counting_entity e;
  e.set_rel_po(at(1, 0, 0));
  e.set_rel_position(vector3d(2, 0, 0));
  e.set_abs_po(at(3, 0, 0));
  e.set_abs_position(vector3d(4, 0, 0));
  // One call per setter. A setter that passes its work to another must not report the change
  // twice.
  EXPECT_EQ(e.changes, 4);
  matrix3x3 r;
  e.get_abs_rotation(r);
  // None of the four moves involved a turn, so the diagonal of the absolute rotation is still
  // exactly one.
  EXPECT_EQ(r.m[0], 1.0f);
  EXPECT_EQ(r.m[4], 1.0f);
}

}  // namespace
}  // namespace zv
