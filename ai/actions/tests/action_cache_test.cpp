// The class caches of pooled actions: registration on first use, last released first taken with
// the instance's id kept, releases in any order without heap blocks once warm, the two fatal
// releases, and the release of every cache with the last AI.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/actions/pool_prefill.h"
#include "ai/actions/pooled_actions.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion_command.h"
#include "ai/testing/ai_fixture.h"
#include "core/base/memory.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fatal_text;

// A class no other test uses, so its first acquisition is its first use.
class chant_action : public pooled_action<chant_action> {
public:
  explicit chant_action(ai_goal* g = nullptr) : cached(g) {}
  bool update(float) override { return false; }
};
// A class derived from another concrete class keeps a cache of its own.
class loud_chant_action : public pooled_action<loud_chant_action, chant_action> {
public:
  explicit loud_chant_action(ai_goal* g = nullptr) : cached(g) {}
};

bool registered(const cache_registry<ai_action>::cache_list* list) {
  const auto& all = cache_registry<ai_action>::lists();
  return std::find(all.begin(), all.end(), list) != all.end();
}

class ActionCache : public ai_test {
protected:
  ActionCache() : ai(make_ai("CHANTER")) {}
  ai_component& ai;
};

TEST_F(ActionCache, the_first_use_registers_the_class_and_a_release_gives_the_same_instance_back_with_its_id) {
  ASSERT_FALSE(registered(&chant_action::cache::free_list()));
  const size_t lists = cache_registry<ai_action>::lists().size();
  chant_action* a = chant_action::cache::acquire(ai.goals[0]);
  EXPECT_EQ(cache_registry<ai_action>::lists().size(), lists + 2);
  EXPECT_EQ(cache_registry<ai_action>::lists().front(), &chant_action::cache::used_list()) << "free, then used, at the front";
  EXPECT_EQ(a->owner, ai.goals[0]);
  chant_action* b = chant_action::cache::acquire(ai.goals[0]);
  EXPECT_EQ(b->id, a->id + 1) << "ids count constructions";
  const int32_t id = a->id;
  a->release();
  b->release();
  // Last released, first taken: b, then a, each with the id it was made with.
  EXPECT_EQ(chant_action::cache::acquire(ai.goals[0]), b);
  chant_action* again = chant_action::cache::acquire(nullptr);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->id, id);
  EXPECT_EQ(again->owner, nullptr) << "the new owner is given";
  EXPECT_EQ(cache_registry<ai_action>::lists().size(), lists + 2) << "registered once";
  EXPECT_EQ(chant_action::cache::count(), 2);

  loud_chant_action* loud = loud_chant_action::cache::acquire(nullptr);
  EXPECT_EQ(chant_action::cache::count(), 2);
  EXPECT_EQ(loud_chant_action::cache::used_count(), 1);
  loud->release();
  EXPECT_EQ(loud_chant_action::cache::free_list().front(), loud);
}

TEST_F(ActionCache, releases_in_any_order_keep_the_other_instances_in_use_and_take_no_heap_block_once_warm) {
  chant_action* held[3];
  const auto take_all = [&] {
    for (chant_action*& a : held) a = chant_action::cache::acquire(nullptr);
  };
  take_all();
  // The middle one first, then the oldest, then the newest.
  for (int i : {1, 0, 2}) held[i]->release();
  EXPECT_EQ(chant_action::cache::used_count(), 0);
  // Last released, first taken.
  EXPECT_EQ(chant_action::cache::acquire(nullptr), held[2]);
  EXPECT_EQ(chant_action::cache::acquire(nullptr), held[0]);
  EXPECT_EQ(chant_action::cache::acquire(nullptr), held[1]);
  const int32_t counter = ai_action::action_counter;
  for (chant_action* a : {held[0], held[2], held[1]}) a->release();
  const uint64_t heap_before = mem_heap_calls();
  for (int round = 0; round < 100; ++round) {
    take_all();
    for (int i : {2, 0, 1}) held[i]->release();
  }
  EXPECT_EQ(mem_heap_calls(), heap_before);
  EXPECT_EQ(ai_action::action_counter, counter) << "nothing new constructed";
  EXPECT_EQ(chant_action::cache::count(), 3);
  const std::string report = fatal_text([&] { held[0]->release(); });
  EXPECT_NE(report.find("Tried to release an unused ai_action"), std::string::npos);
}

TEST_F(ActionCache, releasing_an_instance_twice_is_fatal) {
  anim_action* a = anim_action::cache::acquire(ai.goals[0]);
  a->release();
  EXPECT_NE(fatal_text([&] { a->release(); }).find("Tried to release an unused ai_action"), std::string::npos);
}

TEST_F(ActionCache, the_caches_cannot_be_released_while_an_ai_is_about) {
  for (auto release : {release_action_caches, release_command_caches}) {
    EXPECT_NE(fatal_text(release).find("Tried to release AI caches when there are AI's still about!"),
              std::string::npos);
  }
}

TEST_F(ActionCache, the_last_ai_deletes_every_cached_instance_also_those_still_in_use) {
  chant_action* held = chant_action::cache::acquire(ai.goals[0]);
  held->start();
  EXPECT_EQ(chant_action::cache::used_count(), 1);
  entities.clear();
  EXPECT_EQ(chant_action::cache::count(), 0);
  EXPECT_FALSE(registered(&chant_action::cache::free_list())) << "the next level registers it again";
  EXPECT_TRUE(cache_registry<ai_action>::lists().empty());
  EXPECT_TRUE(cache_registry<locomotion_command>::lists().empty());
}

}  // namespace
}  // namespace zv
