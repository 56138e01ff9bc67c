// The sample level's three idlers, run headless at FRAME_LOCK 60 the way the program runs the
// level: each carries the real AI component set up from its room's ".ai" file (which includes the
// shared idler file, which takes its goals from a ".gpk" package), and IDLE plays the WALKER
// character's idle clip in slot 0 with a fidget on the room's beat. The level script adds a world
// cue and kills it a second later. The unload ends every AI and empties the action pools; the next
// load of the level fills them afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/cues/cue_list.h"
#include "ai/goals/idle_goal.h"
#include "ai/locomotion/locomotion.h"
#include "entity/components/time_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

// The idlers in the order the level places them, with the beat their room's file gives.
struct idler {
  const char* name;
  float fidget_time;
};
constexpr idler idlers[] = {{"IDLER_WEST", 2.01f}, {"IDLER_HALL", 2.61f}, {"IDLER_EAST", 3.31f}};
// The level script's static words of the hall's cue: its id, and 1 once it has been killed.
constexpr int cue_id_word = 136;
constexpr int cue_killed_word = 140;

class SampleLevelAi : public testing_support::sample_level_test {
protected:
  ai_component& ai_of(const char* name) const {
    entity* e = named(name);
    EXPECT_NE(e, nullptr) << name;
    auto* ai = e != nullptr ? dynamic_cast<ai_component*>(e->ai.base()) : nullptr;
    EXPECT_NE(ai, nullptr) << name;
    return *ai;
  }
  std::string slot0(const char* name) const {
    entity_anim* a = named(name)->get_anim(0);
    return a != nullptr ? a->name.c_str() : "";
  }
  // The world's frame, then the game clock's advance, as the game's frame does; ai_time gathers
  // the time the idlers live in (the level script slows the world for a while).
  void frame() {
    ai_time += frame_step() * entity_time_scale(*named(idlers[0].name));
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  float static_num(int offset) const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + offset, 4);
    return vm_stack::to_float(w);
  }
  const cue* find_cue(int32_t id) const {
    world_cue_list* list = level_cue_list();
    if (list == nullptr) return nullptr;
    for (const cue& c : list->cues) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  testing_support::platform_double platform;
  float ai_time = 0.0f;
};

TEST_F(SampleLevelAi, the_idlers_load_their_files_with_the_include_and_the_package) {
  ASSERT_EQ(ai_component::live_count(), 12)
      << "the hero, the three idlers, the west room's walker, the riders (helicopter, pilot, brute, civilian, "
         "flier) and the loft's two crawlers";
  for (size_t i = 0; i < std::size(idlers); ++i) {
    const idler& r = idlers[i];
    SCOPED_TRACE(r.name);
    ai_component& ai = ai_of(r.name);
    EXPECT_EQ((*ai_component::ai_list)[i], &ai) << "in the order of the level";
    EXPECT_NE(ai.get_flags() & ai_interface::ACTIVE, 0u);
    EXPECT_EQ(ai.get_team(), 0x10001u) << "NEUT_1 with the id 1, from the shared file";
    EXPECT_EQ(ai.get_locomotion_kind(), locomotion::WALK);
    std::string types;
    for (ai_goal* g : ai.goals) types += std::string(g->type_name.c_str()) + " ";
    EXPECT_EQ(types, "DISABLE IDLE GUARD ");
    auto* idle = dynamic_cast<idle_goal*>(ai.find_goal(packed_name("IDLE")));
    ASSERT_NE(idle, nullptr);
    EXPECT_FLOAT_EQ(idle->fidget_time, r.fidget_time) << "the room's own beat over the package's";
    EXPECT_EQ(idle->fidget_time_var, 0.0f) << "from the package";
    EXPECT_EQ(idle->fidget_vo_time, 0.0f) << "from the package";
  }
}

TEST_F(SampleLevelAi, the_idlers_idle_and_fidget_on_their_beats_for_600_frames) {
  // What slot 0 plays at points of the idlers' time, worked out from the beats (2.01, 2.61 and
  // 3.31 s of idle before each fidget) and the fidget clip's 1.21 s; every point lies at least
  // 0.1 s from a change.
  struct checkpoint {
    float at;
    const char* west;
    const char* hall;
    const char* east;
  } points[] = {
      {1.0f, "idle.anml", "idle.anml", "idle.anml"},
      {2.3f, "fidget.anml", "idle.anml", "idle.anml"},
      {3.0f, "fidget.anml", "fidget.anml", "idle.anml"},
      {3.6f, "idle.anml", "fidget.anml", "fidget.anml"},
      {4.2f, "idle.anml", "idle.anml", "fidget.anml"},
      {5.0f, "idle.anml", "idle.anml", "idle.anml"},
      {5.8f, "fidget.anml", "idle.anml", "idle.anml"},
      {7.0f, "idle.anml", "fidget.anml", "idle.anml"},
      {8.0f, "idle.anml", "idle.anml", "fidget.anml"},
      {8.9f, "fidget.anml", "idle.anml", "fidget.anml"},
  };
  size_t next = 0;
  int fidgets[3] = {0, 0, 0};
  std::string last[3];
  for (int n = 0; n < 600; ++n) {
    frame();
    for (int i = 0; i < 3; ++i) {
      const std::string now = slot0(idlers[i].name);
      ASSERT_TRUE(now == "idle.anml" || now == "fidget.anml") << idlers[i].name << " at frame " << n << ": " << now;
      if (now == "fidget.anml" && last[i] != now) ++fidgets[i];
      last[i] = now;
    }
    if (next < std::size(points) && ai_time >= points[next].at) {
      const checkpoint& p = points[next++];
      SCOPED_TRACE(testing::Message() << "at " << p.at << " s (frame " << n << ")");
      EXPECT_EQ(slot0("IDLER_WEST"), p.west);
      EXPECT_EQ(slot0("IDLER_HALL"), p.hall);
      EXPECT_EQ(slot0("IDLER_EAST"), p.east);
    }
  }
  EXPECT_EQ(next, std::size(points)) << "the idlers' time reached every point";
  EXPECT_EQ(fidgets[0], 3);
  EXPECT_EQ(fidgets[1], 2);
  EXPECT_EQ(fidgets[2], 2);
  // IDLE runs no pooled action: every pool is at its count with nothing taken.
  for (const pool_prefill_row& row : pool_prefill_table()) {
    EXPECT_EQ(row.instances(), row.count) << row.class_name;
    EXPECT_EQ(row.in_use(), 0) << row.class_name;
  }
}

TEST_F(SampleLevelAi, the_level_script_adds_a_cue_and_kills_it_a_second_later) {
  frame();
  const auto id = static_cast<int32_t>(static_num(cue_id_word));
  EXPECT_GT(id, 0);
  const cue* added = find_cue(id);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->is_dead());
  EXPECT_EQ(added->position.x, 0.0f);
  EXPECT_EQ(added->position.y, 1.0f);
  EXPECT_EQ(added->position.z, 2.0f);
  EXPECT_EQ(added->source.get(), nullptr);
  EXPECT_EQ(added->strength, 100.0f);
  EXPECT_EQ(added->reach, 10.0f);
  EXPECT_EQ(added->lifetime, -1.0f);
  EXPECT_STREQ(added->name.c_str(), "HELLO");
  EXPECT_EQ(added->flags, cue::AUDIBLE | cue::VISIBLE);
  for (int n = 1; n < 600; ++n) frame();
  EXPECT_EQ(static_num(cue_killed_word), 1.0f);
  const cue* killed = find_cue(id);
  ASSERT_NE(killed, nullptr);
  EXPECT_TRUE(killed->is_dead());
  EXPECT_EQ(killed->strength, 0.0f);
}

TEST_F(SampleLevelAi, the_unload_ends_every_ai_and_empties_the_pools_and_the_next_load_fills_them_afresh) {
  for (int n = 0; n < 60; ++n) frame();
  ASSERT_EQ(ai_component::live_count(), 12)
      << "the hero, the three idlers, the west room's walker, the riders (helicopter, pilot, brute, civilian, "
         "flier) and the loft's two crawlers";
  testing_support::delete_level_triggers();
  delete world;
  world = nullptr;
  EXPECT_EQ(ai_component::ai_list, nullptr);
  EXPECT_EQ(ai_component::live_count(), 0);
  for (const pool_prefill_row& row : pool_prefill_table()) EXPECT_EQ(row.instances(), 0) << row.class_name;

  classes->release_all_values();
  files->reset_level();
  world = new world_dynamics_system();
  world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  ASSERT_EQ(ai_component::live_count(), 12)
      << "the hero, the three idlers, the west room's walker, the riders (helicopter, pilot, brute, civilian, "
         "flier) and the loft's two crawlers";
  std::string buckets;
  for (const ai_component* ai : *ai_component::ai_list) buckets += std::to_string(ai->frame_bucket);
  EXPECT_EQ(buckets, "012340123401") << "the bucket cycle starts again";
  for (const pool_prefill_row& row : pool_prefill_table()) {
    EXPECT_EQ(row.instances(), row.count) << row.class_name;
    EXPECT_EQ(row.in_use(), 0) << row.class_name;
  }
  for (int n = 0; n < 60; ++n) frame();
  EXPECT_EQ(slot0("IDLER_WEST"), "idle.anml");
}

}  // namespace
}  // namespace zv
