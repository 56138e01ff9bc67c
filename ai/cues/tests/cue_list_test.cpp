// World cues: how a cue fades and dies, the list's ids, kills and reuse of dead slots, and the two
// script functions on the level's list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ai/cues/cue_functions.h"
#include "ai/cues/cue_list.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_world.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using testing_support::library_world;

// Each row advances a fresh cue in equal steps. Strength is expected to fall by decay times the
// step, so 4 with decay 2 and one step of 0.5 leaves 3. The lifetime rows pin a strict comparison:
// two steps of 0.5 add up to exactly 1.0 and the cue lives, while four of 0.3 pass 1 and kill it.
TEST(Cue, fades_by_its_decay_and_dies_at_0_or_past_its_lifetime) {
  struct row {
    const char* what;
    float strength, decay, lifetime, step;
    int steps;
    bool dead;
    float left;
  } rows[] = {
      {"decay 0, no lifetime: lives on", 5, 0, -1, 10, 100, false, 5},
      {"decay 0, lifetime 0: dies at the first step", 5, 0, 0, 0.01f, 1, true, 0},
      {"lifetime 1 passed", 5, 0, 1, 0.3f, 4, true, 0},
      {"lifetime 1 reached, not passed", 5, 0, 1.0f, 0.5f, 2, false, 5},
      {"decayed to 0", 1, 2, -1, 0.25f, 2, true, 0},
      {"decayed below 0 is 0", 1, 2, -1, 1, 1, true, 0},
      {"made with no strength", 0, 0, -1, 0.1f, 1, true, 0},
      {"partly decayed", 4, 2, -1, 0.5f, 1, false, 3},
  };
  for (const row& r : rows) {
    cue c;
    c.strength = r.strength;
    c.decay = r.decay;
    c.lifetime = r.lifetime;
    for (int i = 0; i < r.steps; ++i) c.advance(r.step);
    EXPECT_EQ(c.is_dead(), r.dead) << r.what;
    EXPECT_FLOAT_EQ(c.strength, r.left) << r.what;
    // Rows that end dead are checked as well, so the step that kills a cue must still be added to
    // its age.
    EXPECT_FLOAT_EQ(c.age, r.step * static_cast<float>(r.steps)) << r.what;
  }
}

TEST(WorldCueList, ids_start_at_1_with_each_list_dead_slots_are_reused_and_kills_find_only_live_ids) {
  // A count left over from earlier lists; the constructor has to clear it for the first id to be
  // 1.
  cue::id_counter = 40;
  auto list = std::make_unique<world_cue_list>();
  EXPECT_EQ(cue::id_counter, 0);
  EXPECT_EQ(list->cues.capacity(), 10u);
  const vector3d at(1, 2, 3);
  EXPECT_EQ(list->add(at, nullptr, 10, 5, 0, -1, pooled_string("HEY"), cue::VISIBLE), 1);
  // A cue added dead still uses up id 2, and its slot is at once free for the next add.
  EXPECT_EQ(list->add(at, nullptr, 10, 5, 0, -1, pooled_string(), cue::DEAD | cue::AUDIBLE), 2);
  EXPECT_TRUE(list->cues[1].is_dead()) << "flags with the dead bit give a dead cue";
  // The next add reuses that slot under a new id; flags are taken as a whole.
  EXPECT_EQ(list->add(vector3d(9, 9, 9), nullptr, 3, 1, 0.5f, 2, pooled_string("HUSH"), cue::AUDIBLE), 3);
  ASSERT_EQ(list->cues.size(), 2u);
  EXPECT_EQ(list->cues[1].id, 3);
  EXPECT_EQ(list->cues[1].flags, cue::AUDIBLE);
  EXPECT_EQ(list->cues[1].position.x, 9.0f);
  EXPECT_STREQ(list->cues[1].name.c_str(), "HUSH");
  EXPECT_EQ(list->cues[1].age, 0.0f);
  list->kill(2);
  EXPECT_FALSE(list->cues[1].is_dead()) << "id 2 is gone with its reuse";
  list->kill(99);
  list->kill(1);
  EXPECT_TRUE(list->cues[0].is_dead());
  EXPECT_EQ(list->cues[0].strength, 0.0f);
  // Every cue alive: the list grows, without a bound.
  for (int i = 0; i < 12; ++i) list->add(at, nullptr, 1, 0, 0, -1, pooled_string(), 0);
  // Slot 0 is the one dead slot here, so the first of the twelve adds takes it as id 4. The other
  // eleven append, which makes 2 + 11 = 13 cues and a last id of 15.
  EXPECT_EQ(list->cues[0].id, 4) << "the dead slot first";
  EXPECT_EQ(list->cues.size(), 13u);
  EXPECT_EQ(list->cues.back().id, 15);
  list->kill(15);
  list->advance_all(0.5f);
  EXPECT_EQ(list->cues.back().age, 0.0f) << "a dead cue is not advanced";
  EXPECT_EQ(list->cues[0].age, 0.5f);
  // Slot 1 holds HUSH with strength 3 and decay 0.5, so half a second leaves 3 - 0.25 = 2.75.
  EXPECT_FLOAT_EQ(list->cues[1].strength, 2.75f);
  // The counter stands at 15 at this point, so the check after this shows that the destructor
  // clears it too.
  list.reset();
  EXPECT_EQ(cue::id_counter, 0);
}

class CueFunctions : public ::testing::Test {
protected:
  CueFunctions() {
    gfx.install();
    world = std::make_unique<world_dynamics_system>();
    register_ai_cue_functions();
    // The world owns the list; cues is a second, typed pointer that the tests read it through.
    world->cues = cues = new world_cue_list;
    t = w.thread();
  }
  uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }
  // Calls ai_add_cue with a fixed point (1, 0, -2), reach 8, decay 5 and lifetime -1; source,
  // flags and strength vary. The id comes back as a num from the bottom of the stack, and 0 is
  // returned when nothing was pushed, so an empty stack is not read.
  float add(uint32_t source, float flags, float strength = 50) {
    EXPECT_TRUE(w.call(t, "_global_slc", "ai_add_cue(vector3d,entity,num,num,num,num,str,num)",
                       {w.word(1), w.word(0), w.word(-2), source, w.word(strength), w.word(8), w.word(5), w.word(-1),
                        text("LOOK_OUT"), w.word(flags)}));
    EXPECT_EQ(t->stack.top, 4) << "the id, pushed";
    return w.num(t->stack.top >= 4 ? *reinterpret_cast<uint32_t*>(t->stack.buffer) : 0);
  }

  library_world w;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  // Declared after the script library, the registries and the recorder, so it is destroyed before
  // them.
  std::unique_ptr<world_dynamics_system> world;
  world_cue_list* cues = nullptr;
  vm_thread* t = nullptr;
};

TEST_F(CueFunctions, ai_add_cue_adds_to_the_levels_list_with_the_flags_truncated_to_their_low_byte) {
  entity shouter(entity_id("SHOUTER"), entity_flavor::ENTITY, uint32_t{0});
  EXPECT_EQ(add(shouter.script_handle(), cue::VISIBLE | cue::SAY_ONCE), 1.0f);
  ASSERT_EQ(cues->cues.size(), 1u);
  const cue& c = cues->cues[0];
  EXPECT_EQ(c.source.get(), &shouter);
  EXPECT_EQ(c.position.z, -2.0f);
  EXPECT_EQ(c.strength, 50.0f);
  EXPECT_EQ(c.reach, 8.0f);
  EXPECT_EQ(c.decay, 5.0f);
  EXPECT_EQ(c.lifetime, -1.0f);
  EXPECT_STREQ(c.name.c_str(), "LOOK_OUT");
  EXPECT_EQ(c.flags, cue::VISIBLE | cue::SAY_ONCE);
  // 300.7 truncates to 300, which is 256 + 44, so 44 is stored; -1.5 truncates to -1, whose low
  // byte is 0xff. NaN and 3e9, which do not fit an int32_t, are expected to store 0.
  const struct {
    float flags;
    uint8_t stored;
  } truncations[] = {{300.7f, 44}, {-1.5f, 0xff}, {std::numeric_limits<float>::quiet_NaN(), 0}, {3e9f, 0}};
  for (const auto& r : truncations) {
    const float id = add(0, r.flags, 1);
    // The value 0xff includes the dead bit, so the row after it refills that slot instead of
    // appending. back() is still the cue just added, because the slot refilled is the last one.
    EXPECT_EQ(cues->cues.back().id, static_cast<int32_t>(id));
    EXPECT_EQ(cues->cues.back().flags, r.stored) << r.flags;
    EXPECT_EQ(cues->cues.back().source.get(), nullptr) << "0 is no source";
  }
}

TEST_F(CueFunctions, ai_kill_cue_kills_by_the_truncated_id) {
  add(0, cue::AUDIBLE);
  add(0, cue::AUDIBLE);
  // 2.9 must become 2: rounding to 3 would find no cue and leave the second one alive.
  ASSERT_TRUE(w.call(t, "_global_slc", "ai_kill_cue(num)", {w.word(2.9f)}));
  EXPECT_EQ(t->stack.top, 0);
  EXPECT_FALSE(cues->cues[0].is_dead());
  EXPECT_TRUE(cues->cues[1].is_dead());
}

// A cue at a NaN or infinite point would send the AIs that sense it after NaN.
TEST_F(CueFunctions, a_cue_position_that_is_not_finite_is_a_fatal_script_error) {
  // One bad component to a row, so a check that skipped x, y or z would show up.
  const struct {
    float x, y, z;
    const char* shown;
  } rows[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0, "(nan, 0, 0)"},
              {0, std::numeric_limits<float>::infinity(), 0, "(0, inf, 0)"},
              {0, 0, -std::numeric_limits<float>::infinity(), "(0, 0, -inf)"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shown);
    const std::string report = library_world::fatal_text([&] {
      w.call(t, "_global_slc", "ai_add_cue(vector3d,entity,num,num,num,num,str,num)",
             {w.word(r.x), w.word(r.y), w.word(r.z), 0u, w.word(1), w.word(8), w.word(5), w.word(-1), text("LOOK_OUT"),
              w.word(0)});
    });
    EXPECT_NE(report.find(std::string("non-finite vector3d ") + r.shown +
                          " passed to ai_add_cue(vector3d,entity,num,num,num,num,str,num)"),
              std::string::npos)
        << report;
  }
  // The error has to come before the list is touched, so no half-made cue stays behind.
  EXPECT_TRUE(cues->cues.empty());
}

TEST_F(CueFunctions, a_stale_source_is_a_fatal_script_error) {
  uint32_t stale;
  {
    entity gone(entity_id("GONE"), entity_flavor::ENTITY, uint32_t{0});
    // Taken while the entity lives but used after the block has destroyed it.
    stale = gone.script_handle();
  }
  EXPECT_NE(library_world::fatal_text([&] { add(stale, 0); }).find("reference to bad or uninitialized entity value"),
            std::string::npos);
  EXPECT_TRUE(cues->cues.empty());
}

TEST_F(CueFunctions, without_a_cue_list_nothing_is_added_and_the_id_is_0) {
  delete world->cues;
  // Cleared so that the world does not hold a deleted list. The fixture's own cues pointer dangles
  // from here on and must not be read.
  world->cues = nullptr;
  EXPECT_EQ(add(0, 0), 0.0f);
}

}  // namespace
}  // namespace zv
