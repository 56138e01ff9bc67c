// Creating, caching, parking and destroying entities from scripts, over the real entity maker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "entity/maker/entity_maker.h"
#include "items/testing/fake_item.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

class EntityCreation : public testing_support::entity_script_test {
protected:
  EntityCreation() {
    w.folder.write("entities/crate.ent", "NEWENT node crate entity chunkend\n");
    w.folder.write("entities/barrel.ent", "NEWENT node barrel entity chunkend\n");
  }
  // A global function of the class with a text and the rest of the words.
  bool global(const char* signature, const char* file, const call_words& more = call_words()) {
    call_words in = call_words() << text(file);
    in.words.insert(in.words.end(), more.words.begin(), more.words.end());
    return call("_global_slc", signature, in);
  }
  int cached(const char* key) const { return maker->cached_count(pooled_string(key)); }
  int handles() const { return w.files.handle_count(); }
};

TEST_F(EntityCreation, create_entity_makes_an_entity_of_the_file_in_its_default_state) {
  ASSERT_TRUE(global("create_entity(str)", "entities\\crate"));
  entity* e = result_entity();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->flavor, entity_flavor::ENTITY);
  EXPECT_FALSE(e->is_active()) << "a plain entity rests until it is woken";
  EXPECT_EQ(cached("CRATE"), 1);
  EXPECT_TRUE(world->has_entity(e));
}

TEST_F(EntityCreation, cache_entity_makes_at_most_five_and_gives_them_back) {
  struct row {
    float count;
    int made;
  } rows[] = {{8, 5}, {0, 0}, {2, 2}, {-3, 0}};
  int total = 0;
  for (const row& r : rows) {
    ASSERT_TRUE(global("cache_entity(str,num)", "entities\\crate", call_words() << r.count));
    // Released ones are handed out again before new ones are made.
    total = std::max(total, r.made);
    EXPECT_EQ(cached("CRATE"), total) << r.count;
  }
  ASSERT_TRUE(global("create_entity(str)", "entities\\crate"));
  entity* e = result_entity();
  ASSERT_NE(e->maker_record, nullptr);
  EXPECT_EQ(e->maker_record->released, 4) << "all five were given back; one is out again";
}

TEST_F(EntityCreation, precache_entity_compares_its_count_as_a_number_and_a_creation_takes_from_the_cache) {
  ASSERT_TRUE(global("precache_entity(str,num)", "entities\\crate", call_words() << 2.5f));
  EXPECT_EQ(cached("CRATE"), 3) << "0, 1 and 2 are below 2.5";
  const int opened = handles();
  ASSERT_TRUE(global("create_entity(str)", "entities\\crate"));
  entity* e = result_entity();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cached("CRATE"), 3) << "taken from the cache, none made";
  EXPECT_EQ(e->flag_word2 & F2_RELEASED, 0u);
  EXPECT_EQ(e->maker_record->released, 2);
  EXPECT_EQ(handles(), opened) << "the file is not read again";
}

// The count had no bound: precache_entity(f, 1e7) ran for minutes. Past 1024, or not a number,
// it is the thread's fatal report and nothing is made.
TEST_F(EntityCreation, precache_entity_past_1024_is_the_threads_fatal_report) {
  struct row {
    float count;
    const char* shown;
    int made;  // -1: the fatal report
  } rows[] = {{1024.0f, "", 1024},
              {1024.5f, "1024.5", -1},
              {1e7f, "1e+07", -1},
              {std::numeric_limits<float>::infinity(), "inf", -1},
              {std::nanf(""), "nan", -1},
              {-std::numeric_limits<float>::infinity(), "", 0}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.count);
    const std::string name = "box" + std::to_string(n++);
    w.folder.write("entities/" + name + ".ent", "NEWENT node " + name + " entity chunkend\n");
    const std::string file = "entities\\" + name;
    const std::string key = "BOX" + name.substr(3);
    const std::string report = fatal_of([&] { global("precache_entity(str,num)", file.c_str(), call_words() << r.count); });
    if (r.made < 0) {
      EXPECT_NE(report.find("__auto: _t::run():\nprecache_entity(str,num): " + std::string(r.shown) + " entities of " +
                            file + " asked for, at most 1024"),
                std::string::npos)
          << report;
      EXPECT_EQ(cached(key.c_str()), 0);
    } else {
      EXPECT_EQ(report, "");
      EXPECT_EQ(cached(key.c_str()), r.made);
    }
  }
}

TEST_F(EntityCreation, destroy_entity_gives_a_cached_entity_back_once_and_destroys_any_other) {
  ASSERT_TRUE(global("create_entity(str)", "entities\\crate"));
  entity* cached_one = result_entity();
  ASSERT_TRUE(call("_global_slc", "destroy_entity(entity)", call_words() << cached_one));
  EXPECT_NE(cached_one->flag_word2 & F2_RELEASED, 0u);
  EXPECT_EQ(cached_one->maker_record->released, 1);
  ASSERT_TRUE(call("_global_slc", "destroy_entity(entity)", call_words() << cached_one));
  EXPECT_EQ(cached_one->maker_record->released, 1) << "released once";
  EXPECT_FALSE(cached_one->is_visible());

  entity* plain = make("PLAIN");
  const uint32_t handle = plain->script_handle();
  ASSERT_TRUE(call("_global_slc", "destroy_entity(entity)", call_words() << plain));
  EXPECT_EQ(signaller::from_script_handle(handle), nullptr) << "destroyed";
}

TEST_F(EntityCreation, create_preloaded_static_entity_parks_the_first_and_caches_the_later_ones) {
  ASSERT_TRUE(global("create_preloaded_static_entity(str)", "entities\\barrel"));
  entity* first = result_entity();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(near_vector(first->get_abs_position(), vector3d(-9000, -9000, -9000)));
  EXPECT_FALSE(first->is_active());
  EXPECT_EQ(first->flag_word2 & F2_RELEASED, 0u);
  ASSERT_TRUE(global("create_preloaded_static_entity(str)", "entities\\barrel"));
  entity* second = result_entity();
  EXPECT_NE(second, first);
  EXPECT_NE(second->flag_word2 & F2_RELEASED, 0u) << "the cache holds two: back into it";
}

TEST_F(EntityCreation, a_time_limited_entity_is_listed_with_its_lifetime_and_one_of_the_hero_region_takes_the_heros) {
  ASSERT_TRUE(global("create_time_limited_entity(str,num)", "entities\\crate", call_words() << 2.5f));
  entity* limited = result_entity();
  ASSERT_FALSE(world->timed_entities.empty());
  EXPECT_EQ(world->timed_entities.back().e, limited);
  EXPECT_EQ(world->timed_entities.back().seconds, 2.5f);

  entity* hero = make("HERO", vector3d(3, 1, 0));
  world->heroes[0] = hero;
  ASSERT_TRUE(global("create_entity_in_hero_region(str)", "entities\\crate"));
  entity* e = result_entity();
  ASSERT_EQ(e->regions.size(), 1u);
  EXPECT_EQ((*e->regions.begin())->get_region()->get_name(), pooled_string("ROOF"));
  EXPECT_NE(e->flag_word1 & F1_REGIONS_FORCED, 0u);
  world->heroes[0] = nullptr;
}

TEST_F(EntityCreation, a_hand_held_item_file_ends_the_program_whichever_function_makes_it) {
  const entity_kind_readers kept = get_entity_kind_readers();
  testing_support::fake_item_readers::install(get_entity_kind_readers());
  w.folder.write("items/pistol.ent", "NEWENT node pistol gun chunkend\n");
  w.folder.write("items/pistol.enx", "scan_flags:\nchunkend\n");
  struct row {
    const char* signature;
    call_words more;
  } rows[] = {
      {"create_entity(str)", {}},
      {"cache_entity(str,num)", call_words() << 2.0f},
      {"create_preloaded_static_entity(str)", {}},
  };
  for (const row& r : rows) {
    EXPECT_THAT(fatal_of([&] { global(r.signature, "items\\pistol", r.more); }),
                HasSubstr("Don't add handheld items in scripts (items\\pistol).  Add them in ENX instead."))
        << r.signature;
  }
  get_entity_kind_readers() = kept;
}

TEST_F(EntityCreation, the_effect_functions_make_nothing_and_nothing_is_made_without_a_maker) {
  const size_t listed = world->entities.size();
  ASSERT_TRUE(global("load_effect_visual(str)", "fx\\spark"));
  EXPECT_EQ(thread->stack.top, 0);
  ASSERT_TRUE(global("play_effect(str,vector3d,num)", "fx\\spark", call_words() << vector3d(1, 2, 3) << 1.0f));
  EXPECT_EQ(result_word(), 0u);
  EXPECT_EQ(world->entities.size(), listed);

  maker.reset();
  for (const char* signature : {"create_entity(str)", "create_entity_in_hero_region(str)",
                                "create_preloaded_static_entity(str)"}) {
    ASSERT_TRUE(global(signature, "entities\\crate"));
    EXPECT_EQ(result_word(), 0u) << signature;
  }
  ASSERT_TRUE(global("cache_entity(str,num)", "entities\\crate", call_words() << 3.0f));
  EXPECT_EQ(world->entities.size(), listed);
}

}  // namespace
}  // namespace zv
