/*
 * Checks how loaded collision meshes are shared by file name, counted per user and let go. The
 * fixture writes a one-box crate file into two folders and installs a mesh loader; the tests then
 * follow counts and ownership through acquiring, sharing, releasing and the two ways of emptying
 * the bank. What the bank holds outlives a fixture, so each one clears it on the way out.
 */
#include "entity/base/collision_bank.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/testing/reader_fixture.h"
#include "entity/base/tests/entity_support.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/mesh_colgeom.h"
#include "world/testing/fake_colgeom.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using testing_support::fake_mesh;

class CollisionBank : public testing_support::reader_test {
protected:
  CollisionBank() {
    install_collision_mesh_loader();
    tools::coll_description crate;
    crate.add_box({0, 0, 0}, {1, 1, 1});
    write("props/crate.coll", tools::coll_bytes(crate));
    write("levels/m1/crate.coll", tools::coll_bytes(crate));
  }
  ~CollisionBank() override { collision_bank::clear(); }

  std::unique_ptr<entity> make() { return std::make_unique<entity>(entity_id(), uint32_t{0}); }

  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
};

TEST_F(CollisionBank, entities_naming_one_file_share_one_mesh_until_the_last_goes) {
  auto first = make(), second = make();
  colgeom* g = collision_bank::acquire(pooled_string("props\\crate.coll"), first.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->get_type(), colgeom::MESH);
  first->get_extension().geometry = g;
  // Folder and letter case both differ and the fixture wrote a file at each path, so getting g
  // back shows that the lookup goes by base name alone.
  EXPECT_EQ(collision_bank::acquire(pooled_string("levels\\m1\\CRATE.COLL"), second.get()), g)
      << "one base name, one mesh";
  second->get_extension().geometry = g;
  EXPECT_TRUE(second->flag_word1 & F1_SHARED_COLGEOM);
  EXPECT_EQ(g->owner, second.get()) << "the last to acquire owns it";
  EXPECT_EQ(collision_bank::count(g), 2);
  EXPECT_EQ(collision_bank::size(), 1);

  // Destroying an entity gives up its hold on the geometry in its extension, so the count drops
  // from 2 to 1. The owner becomes null because it was second; first still uses the mesh but does
  // not inherit it.
  second.reset();
  EXPECT_EQ(collision_bank::count(g), 1);
  EXPECT_EQ(g->owner, nullptr);
  first.reset();
  EXPECT_EQ(collision_bank::size(), 0);
  EXPECT_EQ(collision_bank::count(g), 0);
}

TEST_F(CollisionBank, a_copy_shares_and_a_moving_entity_gets_its_own) {
  auto prototype = make(), copy = make();
  colgeom* g = collision_bank::acquire(pooled_string("props\\crate.coll"), prototype.get());
  collision_bank::share(g);
  EXPECT_EQ(collision_bank::count(g), 2);
  std::unique_ptr<colgeom> own(collision_bank::load_mesh(pooled_string("props\\crate.coll")));
  EXPECT_NE(own.get(), g);
  EXPECT_EQ(collision_bank::count(own.get()), 0);
  EXPECT_FALSE(collision_bank::release(own.get())) << "not the bank's";
  // Two holds are given back, one from acquire and one from share. Neither entity has the mesh in
  // its extension, so this test releases both by hand.
  EXPECT_TRUE(collision_bank::release(g));
  EXPECT_TRUE(collision_bank::release(g));
  EXPECT_EQ(collision_bank::size(), 0);
}

TEST_F(CollisionBank, the_level_unload_deletes_what_is_held_and_the_exit_only_lets_go) {
  bool first_deleted = false, second_deleted = false;
  auto* held = new fake_mesh(nullptr, &first_deleted);
  collision_bank::insert(pooled_string("a.coll"), held);
  collision_bank::share(held);
  collision_bank::clear();
  EXPECT_TRUE(first_deleted);
  EXPECT_EQ(collision_bank::size(), 0);

  // The unique_ptr stays the owner because shutdown drops the entry without deleting the mesh,
  // while clear above deleted a mesh that was still shared.
  auto unreleased = std::make_unique<fake_mesh>(nullptr, &second_deleted);
  collision_bank::insert(pooled_string("b.coll"), unreleased.get());
  collision_bank::shutdown();
  EXPECT_FALSE(second_deleted) << "reported, not deleted";
  EXPECT_EQ(collision_bank::size(), 0);
  EXPECT_EQ(collision_bank::count(unreleased.get()), 0);
}

TEST_F(CollisionBank, loading_needs_the_collision_library_and_the_file) {
  auto e = make();
  EXPECT_EQ(fatal_text([&] { collision_bank::acquire(pooled_string("props\\barrel.coll"), e.get()); }),
            "Couldn't acquire memory image 'props\\barrel.coll' for collision geometry.\n");
  // The crate file exists, so this failure comes from the loader alone. The fixture's constructor
  // installs it again for the next test.
  collision_bank::set_mesh_loader(nullptr);
  EXPECT_EQ(fatal_text([&] { collision_bank::acquire(pooled_string("props\\crate.coll"), e.get()); }),
            "Couldn't load collision mesh 'props\\crate.coll': no collision mesh loader is installed\n");
  EXPECT_EQ(collision_bank::size(), 0);
}

}  // namespace
}  // namespace zv
