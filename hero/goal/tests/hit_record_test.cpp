// The hit record beside damage_info: reset and copy, the kind table, and the hooks that tell the
// level's script from which side the hero was hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "hero/goal/hit_record.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "scriptlib/testing/library_world.h"

namespace zv {
namespace {

// Covers the hit record and the way from a hit to the level script's side hooks. The HitRecord
// tests work on damage_info values directly: reset, copy, the kind table and the choice of a hook
// from a direction. HitDirectionHooks goes the whole way: apply_damage on the hero reaches the
// registered callback, which queues a script function, and the next script pass runs it and
// appends its side to a log. Throughout, hit_dir is the way the blow travels, so it points from
// the attacker towards the hero.
class HitRecord : public ::testing::Test {
protected:
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
};

TEST_F(HitRecord, a_reset_record_holds_no_hit_whatever_it_held) {
  // Declared before the record so that it outlives the source and carrier references the record
  // holds.
  entity attacker(entity_id("ATTACKER"), entity_flavor::ENTITY, 0u);
  damage_info r;
  r.damage = 40;
  r.hit_pos = vector3d(1, 2, 3);
  r.hit_dir = vector3d(0, -1, 0);
  // Zero here because the reset value is (0, 0, 1): every field starts out different from what the
  // reset must leave, so a skipped field shows.
  r.hit_aux = vector3d(0, 0, 0);
  r.kind = DAMAGE_EXPLOSIVE;
  r.hit_flags = 0x2010;
  r.source = &attacker;
  r.carrier = &attacker;
  r.name = packed_name("JUMP_KICK");
  r.reacts = 1;
  r.valid = 1;
  reset_hit_record(r);
  EXPECT_EQ(r.damage, 0);
  EXPECT_TRUE(test::vec_near(r.hit_pos, vector3d(0, 0, 0), 0.0f));
  // The directions come back as unit +z, not as zero, so even an empty record holds vectors of
  // length 1.
  EXPECT_TRUE(test::vec_near(r.hit_dir, vector3d(0, 0, 1), 0.0f));
  EXPECT_TRUE(test::vec_near(r.hit_aux, vector3d(0, 0, 1), 0.0f));
  EXPECT_EQ(r.kind, DAMAGE_NONE);
  EXPECT_EQ(r.hit_flags, 0);
  EXPECT_EQ(r.source.get(), nullptr);
  EXPECT_EQ(r.carrier.get(), nullptr);
  EXPECT_TRUE(r.name == packed_name(""));
  EXPECT_EQ(r.reacts, 0);
  EXPECT_EQ(r.valid, 0);
}

TEST_F(HitRecord, a_copy_is_equal_and_independent_and_a_copy_of_itself_changes_nothing) {
  entity attacker(entity_id("ATTACKER"), entity_flavor::ENTITY, 0u);
  damage_info r;
  r.damage = 67;
  r.hit_dir = vector3d(1, 0, 0);
  r.kind = DAMAGE_HEAVY;
  r.source = &attacker;
  r.name = packed_name("WEB_DOME");
  r.reacts = 1;
  r.valid = 1;
  // Source and destination are the same object; a copy that cleared its destination first would
  // lose the values checked below.
  copy_hit_record(r, r);
  EXPECT_EQ(r.damage, 67);
  EXPECT_TRUE(test::vec_near(r.hit_dir, vector3d(1, 0, 0), 0.0f));
  EXPECT_EQ(r.source.get(), &attacker);
  EXPECT_TRUE(r.name == packed_name("WEB_DOME"));
  EXPECT_EQ(r.valid, 1);

  damage_info c;
  copy_hit_record(c, r);
  // The original is changed after the copy, so the copy must own its name and vectors and not
  // share them.
  r.name = packed_name("OTHER");
  r.hit_dir.x = 5.0f;
  EXPECT_TRUE(c.name == packed_name("WEB_DOME"));
  EXPECT_TRUE(test::vec_near(c.hit_dir, vector3d(1, 0, 0), 0.0f));
  EXPECT_EQ(c.kind, DAMAGE_HEAVY);
  EXPECT_EQ(c.source.get(), &attacker);
  EXPECT_EQ(c.reacts, 1);
}

// Being told to the AI is a different line from having a side: DAMAGE_NONE is told to the AI here,
// yet the hook tests below give it no hook.
TEST_F(HitRecord, the_kind_table_lists_the_eight_kinds_and_only_plain_damage_stays_from_the_ai) {
  ASSERT_EQ(damage_kind_table().size(), 8u);
  for (int32_t k = 0; k < 8; ++k) {
    const damage_kind_row* row = find_damage_kind(k);
    ASSERT_NE(row, nullptr);
    // The kind found must be the kind asked for, which ties each row to its own number from 0 to
    // 7.
    EXPECT_EQ(row->kind, k);
    EXPECT_EQ(row->told_to_ai, k != DAMAGE_PLAIN) << row->name;
    EXPECT_EQ(damage_kind_reacts(k), row->told_to_ai);
  }
  // The values just outside both ends give null, so a caller has to check the result before
  // reading a row.
  EXPECT_EQ(find_damage_kind(-1), nullptr);
  EXPECT_EQ(find_damage_kind(8), nullptr);
}

// The larger of the forward and sideways parts decides, and a tie goes to front or back: from
// (0.9, 0, 0.1) the side wins, from (r, 0, r) the front does. A hit from straight above has both
// parts 0, and that counts as front.
TEST_F(HitRecord, the_hook_follows_where_the_hit_came_from_and_a_diagonal_counts_as_front_or_back) {
  // One over the square root of 2. Using the same float for both parts makes the diagonal an exact
  // tie and not a near one.
  const float r = 0.70710677f;
  struct row {
    const char* name;
    vector3d facing;   // the hero's facing (up is +y)
    vector3d from;     // where the attacker stands, relative to the hero
    int32_t kind;
    const char* hook;  // null: none
  } rows[] = {
      {"ahead", {0, 0, 1}, {0, 0, 1}, DAMAGE_MELEE, hit_front_hook},
      {"behind", {0, 0, 1}, {0, 0, -1}, DAMAGE_MELEE, hit_back_hook},
      {"on the side axis", {0, 0, 1}, {1, 0, 0}, DAMAGE_GUN, hit_right_hook},
      {"against the side axis", {0, 0, 1}, {-1, 0, 0}, DAMAGE_GUN, hit_left_hook},
      {"ahead and to the side, mostly side", {0, 0, 1}, {0.9f, 0, 0.1f}, DAMAGE_HEAVY, hit_right_hook},
      {"behind and to the side, mostly behind", {0, 0, 1}, {-0.1f, 0, -0.9f}, DAMAGE_HEAVY, hit_back_hook},
      {"exact diagonal ahead", {0, 0, 1}, {r, 0, r}, DAMAGE_DIRECTIONAL, hit_front_hook},
      {"exact diagonal ahead, other side", {0, 0, 1}, {-r, 0, r}, DAMAGE_DIRECTIONAL, hit_front_hook},
      {"exact diagonal behind", {0, 0, 1}, {r, 0, -r}, DAMAGE_DIRECTIONAL, hit_back_hook},
      {"from above only", {0, 0, 1}, {0, 1, 0}, DAMAGE_EXPLOSIVE, hit_front_hook},
      {"turned hero, attacker on world +x", {1, 0, 0}, {1, 0, 0}, DAMAGE_MELEE, hit_front_hook},
      {"turned hero, attacker on world +z", {1, 0, 0}, {0, 0, 1}, DAMAGE_MELEE, hit_left_hook},
      {"turned hero, attacker on world -z", {1, 0, 0}, {0, 0, -1}, DAMAGE_MELEE, hit_right_hook},
      {"unblockable melee", {0, 0, 1}, {0, 0, -1}, DAMAGE_MELEE_UNBLOCKABLE, hit_back_hook},
      {"no hit", {0, 0, 1}, {0, 0, 1}, DAMAGE_NONE, nullptr},
      {"plain damage", {0, 0, 1}, {0, 0, 1}, DAMAGE_PLAIN, nullptr},
  };
  for (const row& c : rows) {
    const vector3d up(0, 1, 0);
    // The side axis is up x facing. For a hero facing +z it is +x, and for one facing +x it is -z,
    // which is why an attacker on world +z is then on his left. The position is off the origin so
    // that a hook wrongly mixing it into the direction would fail.
    const po p = test::make_po(vector3d_cross(up, c.facing), up, c.facing, vector3d(3, 0, -2));
    damage_info hit;
    hit.kind = c.kind;
    // Negated because the row says where the attacker stands, while hit_dir is the way the blow
    // travels.
    hit.hit_dir = -c.from;
    const char* got = hit_direction_hook(hit, p);
    EXPECT_STREQ(got != nullptr ? got : "none", c.hook != nullptr ? c.hook : "none") << c.name;
  }
}

// The hooks with a level script: each records its side when it runs.
class HitDirectionHooks : public ::testing::Test {
protected:
  // The order counts: the native rec_ functions are bound and the parents resolved before load
  // compiles a script that calls them by name.
  HitDirectionHooks() {
    for (const char* side : {"front", "back", "left", "right"}) {
      bind_global((std::string("rec_") + side + "()").c_str(), [this, side] { log.push_back(side); });
    }
    w.table.resolve_parents();
    load({"front", "back", "left", "right"});
    create_damage_interface(hero);
  }
  // Both globals point into w, which dies with the fixture; left set, they would dangle into the
  // next test.
  ~HitDirectionHooks() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
  }
  // A level script that defines the hooks of those sides.
  void load(std::initializer_list<const char*> sides) {
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    for (const char* side : sides) {
      // Each script hook does nothing but call its native recorder, so zelvan_hit_left() ends up
      // as "left" in the log.
      source += std::string("func zelvan_hit_") + side + "()\n  BSL LFR _global_slc rec_" + side + "()\n  RET\n";
    }
    w.load(source);
    global_script_object = w.object();
    global_script_instance = w.instance();
  }
  // No attacker is passed, so the side has to come from dir alone.
  void hit(int32_t kind, const vector3d& dir, int amount = 10) {
    hero.damage->apply_damage(nullptr, amount, kind, vector3d(0, 0, 0), dir, 0, packed_name(""), vector3d(0, 0, 0));
  }

  testing_support::library_world w;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  // Declared after the registry and the body part table, and so destroyed before them.
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
  std::vector<std::string> log;
};

TEST_F(HitDirectionHooks, a_hit_queues_its_hook_for_the_next_script_pass_and_does_not_run_it_at_once) {
  const int id = add_hit_direction_callback(&hero);
  ASSERT_NE(id, 0);
  // A blow travelling along -z comes from +z, which is ahead of the unturned hero, hence "front".
  hit(DAMAGE_MELEE, vector3d(0, 0, -1));
  EXPECT_TRUE(log.empty()) << "queued, not run";
  w.pass(0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"front"});

  log.clear();
  // Travelling along +z it comes from behind, and the next one along +x comes from the left. The
  // log must keep the order in which the hits were queued.
  hit(DAMAGE_EXPLOSIVE, vector3d(0, 0, 1), 0);
  hit(DAMAGE_GUN, vector3d(1, 0, 0));
  w.pass(0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"back", "left"})) << "an explosion of 0 damage has a side too";

  log.clear();
  // The same direction as the first hit that gave "front", so the kind is the only reason for
  // silence.
  hit(DAMAGE_PLAIN, vector3d(0, 0, -1));
  hit(DAMAGE_NONE, vector3d(0, 0, -1));
  w.pass(0.1f);
  EXPECT_TRUE(log.empty()) << "kinds 0 and 1 have no side";

  remove_hit_direction_callback(&hero, id);
  hit(DAMAGE_MELEE, vector3d(0, 0, -1));
  w.pass(0.1f);
  EXPECT_TRUE(log.empty()) << "the handler is gone";
}

TEST_F(HitDirectionHooks, a_level_without_the_side_hook_gets_no_call_and_no_message) {
  // Replaces the four-hook script of the constructor by one without back, left and right.
  load({"front"});
  add_hit_direction_callback(&hero);
  test_support::report_capture::debug_output.clear();
  // Comes from behind, where this script has no hook. The empty debug output shows that the lookup
  // fails quietly.
  hit(DAMAGE_MELEE, vector3d(0, 0, 1));
  w.pass(0.1f);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(test_support::report_capture::debug_output, "");
  // Proves that the callback is registered and working, so the silence before came from the absent
  // hook and not from a dead handler.
  hit(DAMAGE_MELEE, vector3d(0, 0, -1));
  w.pass(0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"front"});

  // Taken away while the hero still holds a recorded hit from ahead, so the missing script is what
  // makes the call return false.
  global_script_object = nullptr;
  global_script_instance = nullptr;
  EXPECT_FALSE(queue_hit_direction_hook(&hero)) << "no level script: nobody to tell, and no fatal";
  entity bare(entity_id("BARE"), entity_flavor::ENTITY, 0u);
  EXPECT_FALSE(queue_hit_direction_hook(&bare));
}

}  // namespace
}  // namespace zv
