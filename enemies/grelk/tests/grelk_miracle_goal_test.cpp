/*
 * Tests a goal that saves a falling rider: once he drops below a save height its priority jumps to
 * 1003, and activate() moves a named glider under him, mounts him on it and orders it to a node of
 * his path. The fixture gives the glider recording parts, so the flight order is read back from
 * glider_parts.loco->orders. A round that mounts him ends with deactivate() and
 * dismount_vehicle(), because the rounds of a test share rider, glider and goal.
 */
#include "enemies/grelk/grelk_miracle_goal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/links/vehicle_link.h"
#include "core/testing/call_log.h"
#include "enemies/grelk/tests/grelk_fixture.h"
#include "entity/base/link_interface.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using testing_support::fatal_text;

class GrelkMiracleGoal : public testing_support::grelk_test {
protected:
  GrelkMiracleGoal() {
    glider = make_entity("GRELK_GLIDER_1");
    glider_parts = testing_support::install_recording_parts(ai_of(glider));
    read(ai_of(glider), "goals: vehicle: chunkend chunkend");
    // The link's name differs from the entity's name, GRELK_GLIDER_1; the goal's glider_name key
    // takes the entity's.
    ai_of(glider).ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
    set_hit_points(100);
  }
  // The AI holds a plain pointer to the path, so it is cleared before the path member is
  // destroyed.
  ~GrelkMiracleGoal() override { ai().set_path(nullptr); }
  // Reading a block again reaches the same goal, so a key left out of the new block keeps its
  // earlier value.
  grelk_miracle_goal& miracle(const std::string& keys = "glider_name GRELK_GLIDER_1 miracle_save_height -20") {
    return goal<grelk_miracle_goal>("grelk_miracle:", keys);
  }
  // A path of the grelk with nodes at x = 10, 20, 30 ...
  void give_path(int nodes) {
    path = std::make_unique<path_graph>();
    for (int i = 0; i < nodes; ++i) path->add_node({10.0f * static_cast<float>(i + 1), 0.0f, 0.0f}, 0);
    ai().set_path(path.get());
  }
  static bool posted_miracle() {
    return !testing_support::calls_with_prefix({"post_message(It's a MIRACLE!,5)"}).empty();
  }
  // The address is compared, so sitting on some other vehicle does not count.
  bool rides_glider() { return ai().vehicle_link != nullptr && ai().vehicle_link->vehicle == &ai_of(glider); }

  entity* glider = nullptr;
  testing_support::recording_parts glider_parts{};
  std::unique_ptr<path_graph> path;
};

TEST_F(GrelkMiracleGoal, takes_over_below_the_height_while_alive_and_not_riding) {
  struct row {
    const char* what;
    float y;
    bool riding;
    bool alive;
    float priority;
  };
  const row rows[] = {
      {"falling below the height", -20.5f, false, true, 1003.0f},
      {"at the height", -20.0f, false, true, 0.0f},
      {"above it", 5.0f, false, true, 0.0f},
      {"riding already", -30.0f, true, true, 0.0f},
      {"dead", -30.0f, false, false, 0.0f},
  };
  grelk_miracle_goal& g = miracle();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place({0.0f, r.y, 0.0f});
    set_hit_points(r.alive ? 100 : 0);
    if (r.riding) mount_vehicle(ai(), &ai_of(glider));
    EXPECT_EQ(g.compute_priority(0.1f), r.priority);
    // Runs after every row; otherwise he would still be mounted in the dead row and get his 0 for
    // the wrong reason.
    dismount_vehicle(ai());
  }
  // With the default height of 0 only a fall below 0 counts.
  grelk_miracle_goal fresh(&ai());
  place({0.0f, 0.0f, 0.0f});
  // The last row left him dead, which alone would give 0 at any height.
  set_hit_points(100);
  EXPECT_EQ(fresh.compute_priority(0.1f), 0.0f);
  place({0.0f, -0.01f, 0.0f});
  EXPECT_EQ(fresh.compute_priority(0.1f), 1003.0f);
}

TEST_F(GrelkMiracleGoal, the_rescue_puts_the_glider_under_him_mounts_and_flies_to_the_first_of_two_nodes) {
  grelk_miracle_goal& g = miracle();
  give_path(2);
  place({3.0f, -25.0f, 4.0f});
  // One round could hit the first node by chance; five make a random pick of the second one likely
  // to show.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    g.activate();
    EXPECT_TRUE(rides_glider());
    ASSERT_FALSE(glider_parts.loco->orders.empty());
    const auto& order = glider_parts.loco->orders.back();
    EXPECT_EQ(order.point.x, 10.0f) << "two nodes: always the first";
    EXPECT_EQ(order.radius, 4.0f);
    EXPECT_TRUE(order.run);
    EXPECT_FALSE(order.force);
    g.deactivate();
    dismount_vehicle(ai());
    place({3.0f, -25.0f, 4.0f});
  }
  EXPECT_TRUE(posted_miracle());
}

TEST_F(GrelkMiracleGoal, the_glider_lands_one_unit_under_him_also_when_it_hangs_from_a_parent) {
  for (bool parented : {false, true}) {
    SCOPED_TRACE(parented ? "parented" : "a root");
    entity* carrier = nullptr;
    if (parented) {
      carrier = make_entity("CARRIER");
      po p;
      // The carrier is turned and shifted so that a world position written as a parent-relative
      // one is caught: y would then read -26 + 5 = -21 instead of -26.
      p.make_rotate_y(1.0f);
      p.set_position({100.0f, 5.0f, -7.0f});
      carrier->set_rel_po(p);
      glider->link->set_parent(carrier);
    }
    grelk_miracle_goal& g = miracle();
    place({3.0f, -25.0f, 4.0f});
    g.activate();
    const vector3d seen = glider->get_abs_position();
    const vector3d want(3.0f, -26.0f, 4.0f);
    EXPECT_NEAR(seen.x, want.x, 1e-3f);
    EXPECT_NEAR(seen.y, want.y, 1e-3f);
    EXPECT_NEAR(seen.z, want.z, 1e-3f);
    EXPECT_TRUE(rides_glider());
    g.deactivate();
    dismount_vehicle(ai());
    if (carrier != nullptr) glider->link->set_parent(nullptr);
  }
}

// A pick of one in three in which the last node counts as the first would give about 200, 100 and
// 0 out of 300. The bounds leave wide room for chance; with taken[2] at 0, the limits 160 and 140
// say the same thing.
TEST_F(GrelkMiracleGoal, the_last_node_is_never_taken_and_the_first_twice_as_often) {
  grelk_miracle_goal& g = miracle();
  give_path(3);
  int taken[3] = {};
  for (int i = 0; i < 300; ++i) {
    place({0.0f, -25.0f, 0.0f});
    g.activate();
    const float x = glider_parts.loco->orders.back().point.x;
    // An x of 10, 20 or 30 becomes index 0, 1 or 2.
    ++taken[static_cast<int>(x / 10.0f) - 1];
    g.deactivate();
    dismount_vehicle(ai());
  }
  EXPECT_EQ(taken[2], 0);
  EXPECT_GT(taken[0], 160);
  EXPECT_LT(taken[1], 140);
  EXPECT_GT(taken[1], 60);
}

TEST_F(GrelkMiracleGoal, a_glider_gone_or_without_an_ai_skips_the_rescue_with_a_warning) {
  struct row {
    const char* what;
    const char* name;
  };
  entity* plain = make_entity("PLAIN_GLIDER");
  plain->delete_ai_interface();
  const row rows[] = {{"no such entity", "NO_SUCH_GLIDER"}, {"no AI", "PLAIN_GLIDER"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_miracle_goal& g = miracle(std::string("glider_name ") + r.name);
    place({0.0f, -25.0f, 0.0f});
    g.activate();
    // A link without a vehicle counts as not riding, just like no link at all.
    EXPECT_FALSE(ai().vehicle_link != nullptr && ai().vehicle_link->vehicle != nullptr);
    // The row's own glider name is in the text, so the first row's warning cannot pass for the
    // second's.
    EXPECT_NE(reports.debug_output.find(std::string("No glider '") + r.name + "' for the miracle of GRUNT"),
              std::string::npos);
    EXPECT_FALSE(posted_miracle());
    g.deactivate();
  }
}

TEST_F(GrelkMiracleGoal, a_rescue_that_cannot_happen_lets_go_until_the_next_fall) {
  struct row {
    const char* what;
    const char* name;
    bool glider_ridden;  // the glider has a driver already: the mount is refused
  };
  const row rows[] = {{"no such glider", "NO_SUCH_GLIDER", false}, {"a mount refused", "GRELK_GLIDER_1", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entity* other = make_entity("OTHER_RIDER");
    if (r.glider_ridden) {
      ASSERT_TRUE(mount_vehicle(ai_of(other), &ai_of(glider)));
    }
    grelk_miracle_goal& g = miracle(std::string("glider_name ") + r.name + " miracle_save_height -20");
    place({0.0f, -25.0f, 0.0f});
    ASSERT_EQ(g.compute_priority(0.1f), 1003.0f);
    g.activate();
    EXPECT_FALSE(rides_glider());
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "the rescue failed: he may fight again";
    g.deactivate();
    place({0.0f, -30.0f, 0.0f});
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "still the same fall";
    place({0.0f, 5.0f, 0.0f});
    // Nothing but this call can tell the goal that he is back above -20, so it is what ends the
    // old fall and lets the next drop count again.
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
    place({0.0f, -25.0f, 0.0f});
    EXPECT_EQ(g.compute_priority(0.1f), 1003.0f) << "a new fall tries again";
    // The other rider gets off before his entity is removed, so the glider is not left with a
    // driver that is gone.
    dismount_vehicle(ai_of(other));
    remove(other);
  }
}

TEST_F(GrelkMiracleGoal, its_block_needs_a_glider_name_quoted_or_bare) {
  EXPECT_EQ(miracle("glider_name \"GRELK_GLIDER_1\"").glider_name, "GRELK_GLIDER_1");
  EXPECT_EQ(miracle("glider_name OTHER_GLIDER").glider_name, "OTHER_GLIDER") << "the same goal, read again";
  EXPECT_EQ(miracle("miracle_save_height 7").glider_name, "OTHER_GLIDER") << "a later block keeps the name";
  ai_component& other = make_ai("GRELK_2");
  // A fresh goal has no earlier name to keep, so here the missing key is fatal, while the block
  // read just above got by without it.
  const std::string text = fatal_text([&] { read(other, "goals: grelk_miracle: miracle_save_height -5 chunkend chunkend"); });
  EXPECT_NE(text.find("Goal 'grelk_miracle' of entity 'GRELK_2' has no glider_name (AI file '"), std::string::npos)
      << text;
  // A copy starts from the defaults.
  grelk_miracle_goal& g = miracle();
  // The source has a name and a height of -20 by now, so an empty name and 0 show that neither is
  // carried over. The copy belongs to the caller, who deletes it below.
  ai_goal* copy = g.clone(&ai());
  EXPECT_TRUE(static_cast<grelk_miracle_goal*>(copy)->glider_name.empty());
  EXPECT_EQ(static_cast<grelk_miracle_goal*>(copy)->miracle_save_height, 0.0f);
  EXPECT_EQ(copy->type_name, packed_name("GRELK_MIRACLE"));
  delete copy;
}

}  // namespace
}  // namespace zv
