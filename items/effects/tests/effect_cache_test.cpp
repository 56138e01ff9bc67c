/*
 * Exercises the effect cache from reading and filling through spawning and ageing to release. The
 * fixture puts in a source that builds plain entities and logs what is created, disposed of and
 * expired, and restores the former source and hooks afterwards. Tests tell reused entities from
 * fresh ones by the length of those logs, and drive time by calling update_effect_cache with
 * chosen steps. The sound test compares the calls an audio double has recorded, the script test
 * binds a recording function, and the reading tests write small case files and parse them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "items/carried_item.h"
#include "items/effect_info.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "core/base/context_stack.h"
#include "core/signal/signal_manager.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "tools/chunk/nibf_writer.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using ::testing::HasSubstr;

// Effect entities are plain entities; the source logs what is made, taken back and expired.
struct source_log {
  std::vector<std::string> created;
  std::vector<entity_handle> made;  // deleted with the fixture when still alive
  // Logged but not deleted, so the entities outlive a release and go with the fixture.
  std::vector<entity*> disposed;
  // The entity with the seconds it was given, again without destroying it, so a test can still
  // look at it.
  std::vector<std::pair<entity*, float>> expired;
};
// The source holds plain function pointers, whose lambdas cannot capture, so they reach the
// running test's log through this. Null between tests.
source_log* current = nullptr;

class EffectCache : public testing_support::reader_test {
protected:
  // Both copies are taken before the body replaces the source, so the destructor puts back what
  // was there before the test.
  EffectCache() : saved_source_(get_effect_entity_source()), saved_hooks_(get_effect_hooks()) {
    current = &log;
    effect_entity_source s;
    s.create = [](const pooled_string& name, uint32_t flags) -> entity* {
      // Written as a number rather than as effect_creation_flags, so a change of the constant
      // fails here.
      EXPECT_EQ(flags, 0x81u);
      current->created.push_back(name.c_str());
      auto* e = new entity(entity_id(), uint32_t{0});
      current->made.emplace_back(e);
      return e;
    };
    s.dispose = [](entity* e) { current->disposed.push_back(e); };
    s.expire = [](entity* e, float seconds) { current->expired.emplace_back(e, seconds); };
    set_effect_entity_source(s);
  }
  ~EffectCache() override {
    // An entity that a test deleted itself leaves a null handle, and deleting null does nothing.
    for (entity_handle& h : log.made) delete h.get();
    set_effect_entity_source(saved_source_);
    set_effect_hooks(saved_hooks_);
    current = nullptr;
  }

  // Sets the record up without filling it; a test that wants a ring calls fill_effect_cache
  // itself.
  static effect_info named(const char* name, int cache = 5) {
    effect_info info;
    info.entity_name = pooled_string(name);
    info.cache_count = cache;
    return info;
  }
  static effect_spawn at(float x) {
    effect_spawn how;
    how.position = vector3d(x, 0.0f, 0.0f);
    return how;
  }
  static entity* entry(const effect_info& info, size_t i) { return info.cache->entries[i].effect.get(); }
  // Without render data the answer is 255, in line with the opaque white that the cache code
  // assumes.
  static int alpha(entity& e) { return e.ext != nullptr && e.ext->render ? e.ext->render->color.a() : 255; }

  // Reads through the real section reader, which also warms the effect up, so the record comes
  // back with a cache when it names an entity and the caller has to release it.
  effect_info read(const std::string& body) {
    const std::string name = write_case(body);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    effect_info info;
    read_effect_section(file, info, "ricochet", "(item,entity,vector3d,vector3d)");
    return info;
  }

  // As a member it is still there while the destructor's body deletes the entities.
  testing_support::scoped_instance<entity_registry> registry;
  source_log log;

private:
  effect_entity_source saved_source_;
  effect_hooks saved_hooks_;
};

// The cursor runs through entries 0 to 4 and wraps, so the sixth spawn lands on entry 0, moves it
// from x = 1 to x = 6 and leaves the cursor at 1.
TEST_F(EffectCache, sixth_quick_spawn_moves_the_first_effect_and_creates_nothing) {
  effect_info info = named("spark");
  fill_effect_cache(info);
  ASSERT_EQ(log.created.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(entry(info, static_cast<size_t>(i))->is_visible());

  for (int i = 1; i <= 6; ++i) spawn_effect(info, at(static_cast<float>(i)));

  EXPECT_EQ(log.created.size(), 5u);
  // Cached effects are timed by the ring, so none of them is given to the world to expire.
  EXPECT_TRUE(log.expired.empty());
  EXPECT_FLOAT_EQ(entry(info, 0)->get_abs_position().x, 6.0f);
  EXPECT_FLOAT_EQ(entry(info, 1)->get_abs_position().x, 2.0f);
  EXPECT_TRUE(entry(info, 0)->is_visible());
  EXPECT_TRUE(entry(info, 0)->is_active());
  EXPECT_EQ(info.cache->cursor, 1u);
  release_effect(info);
  // The record was the only user, so its release hands back the whole ring.
  EXPECT_EQ(log.disposed.size(), 5u);
  EXPECT_EQ(info.cache, nullptr);
}

// A lifetime of 2 with a fraction of 0.25 fades over the last 0.5 s. With 0.25 s left the alpha is
// 0.5 * 255 + 0.5 = 128; with 0.125 s left it is 0.25 * 255 + 0.5 = 64.25, cut to 64. The end
// hides the entity without touching its alpha, so the last row still has 64.
TEST_F(EffectCache, a_cached_effect_fades_over_the_end_of_its_life_then_hides_and_unlinks) {
  effect_info info = named("hole", 1);
  info.lifetime = 2.0f;
  info.fade_fraction = 0.25f;
  fill_effect_cache(info);
  entity wall(entity_id(), uint32_t{0});
  effect_spawn how = at(1.0f);
  how.attach_to = &wall;
  spawn_effect(info, how);
  entity& e = *entry(info, 0);
  ASSERT_EQ(e.link->parent, &wall);

  struct row {
    float until;  // seconds since the spawn
    int alpha;
    bool visible;
  } rows[] = {
      {0.5f, 255, true}, {1.5f, 255, true}, {1.75f, 128, true}, {1.875f, 64, true}, {2.0f, 64, false},
  };
  float now = 0.0f;
  for (const row& r : rows) {
    // A step of 0.125 is exact in binary, so the clock meets each row's time without drift. now
    // carries on from row to row.
    for (; now < r.until - 1e-4f; now += 0.125f) update_effect_cache(info, 0.125f);
    EXPECT_EQ(alpha(e), r.alpha) << r.until;
    EXPECT_EQ(e.is_visible(), r.visible) << r.until;
  }
  EXPECT_EQ(e.link->parent, nullptr);
  // The idle mark, not the 0 that the subtraction reached.
  EXPECT_FLOAT_EQ(info.cache->entries[0].time_left, -1.0f);

  // Handed out again it is opaque from the start.
  spawn_effect(info, at(3.0f));
  EXPECT_EQ(alpha(e), 255);
  release_effect(info);
}

// The prototype and its two copies make three users of one ring. The test follows the count down
// to one and checks that the entities are given back only after the last release.
TEST_F(EffectCache, two_guns_of_a_type_share_one_cache_that_outlives_either) {
  effect_info prototype = named("spark", 2);
  prototype.lifetime = 1.0f;
  prototype.scale_variance = 0.2f;
  prototype.sound = packed_name("RICOCHET");
  prototype.sound_skip = 2;
  prototype.sound_counter = 1;
  fill_effect_cache(prototype);

  effect_info first, second;
  share_effect(first, prototype);
  share_effect(second, prototype);
  ASSERT_EQ(first.cache, prototype.cache);
  ASSERT_EQ(second.cache, prototype.cache);
  EXPECT_EQ(prototype.cache->users, 3);
  EXPECT_EQ(first.entity_name, "spark");
  EXPECT_EQ(first.sound, packed_name("RICOCHET"));
  EXPECT_EQ(first.sound_skip, 2);
  EXPECT_EQ(first.cache_count, 2);
  // The copy keeps its own scale variance and starts counting sounds afresh.
  EXPECT_EQ(first.scale_variance, 0.0f);
  EXPECT_EQ(first.sound_counter, 0);
  EXPECT_EQ(log.created.size(), 2u);

  // One gun's spawn is seen by the other's cache; a frame of three users ages it once.
  spawn_effect(second, at(1.0f));
  for (effect_info* user : {&prototype, &first, &second}) update_effect_cache(*user, 0.25f);
  // One step off the lifetime of 1. Had all three updates aged the entry, 0.25 would be left.
  EXPECT_FLOAT_EQ(first.cache->entries[0].time_left, 0.75f);

  release_effect(prototype);
  release_effect(first);
  EXPECT_TRUE(log.disposed.empty());
  EXPECT_EQ(second.cache->users, 1);
  // The three updates brought the tick back to 0, so the one remaining user ages the entry on its
  // very next call, from 0.75 to 0.5.
  update_effect_cache(second, 0.25f);
  EXPECT_FLOAT_EQ(second.cache->entries[0].time_left, 0.5f);
  // Takes entry 1, as the cursor belongs to the cache and moved on when this ring was last used.
  spawn_effect(second, at(2.0f));
  EXPECT_EQ(log.created.size(), 2u);
  release_effect(second);
  EXPECT_EQ(log.disposed.size(), 2u);
}

TEST_F(EffectCache, sharing_drops_the_previous_cache_of_the_copy) {
  effect_info old_kind = named("old", 1), new_kind = named("new", 1);
  fill_effect_cache(old_kind);
  fill_effect_cache(new_kind);
  effect_info copy;
  share_effect(copy, old_kind);
  // The old cache goes from two users to one, and the copy alone keeps its entity alive.
  release_effect(old_kind);
  EXPECT_TRUE(log.disposed.empty());
  share_effect(copy, new_kind);  // the last user of "old" lets it go
  EXPECT_EQ(log.disposed.size(), 1u);
  // The new cache counts new_kind and the copy.
  EXPECT_EQ(copy.cache->users, 2);
  release_effect(copy);
  release_effect(new_kind);
  EXPECT_EQ(log.disposed.size(), 2u);
}

// The counter steps on every spawn, even here, where the record names no sound and the spawn has
// no item.
TEST_F(EffectCache, sound_counter_wraps_after_sound_skip) {
  effect_info info = named("flash");
  info.sound_skip = 2;
  std::vector<int> counters;
  for (int i = 0; i < 7; ++i) counters.push_back(spawn_effect(info, at(0.0f)));
  // The sound is due whenever the counter was 0 before a spawn: spawns 1, 4 and 7.
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
  // The record was never filled, so each spawn made a fresh entity and gave it to the world for
  // the record's default lifetime of 1 second.
  for (auto& [e, seconds] : log.expired) EXPECT_FLOAT_EQ(seconds, 1.0f);
}

// A gun with one "RICOCHET" sound held by its first carrier.
class sounding_item : public carried_item {
public:
  sounding_item(audSourceId source, float volume) : carried_item(entity_id(), uint32_t{0}) {
    sound_ifc& s = create_sound_ifc(*this);
    s.groups = sound_group_table::create();
    node_vector<sound_group> groups(1);
    groups[0].name = packed_name("RICOCHET");
    // Variances and distances stay at their defaults. The test below expects a volume of exactly
    // 0.5, which holds only while the default variance adds nothing.
    sound_entry entry;
    entry.name = packed_name("RIC1");
    entry.source = source;
    entry.volume = volume;
    groups[0].sounds.push_back(entry);
    // Comes after the push, so the list is built from a group that already holds the sound.
    groups[0].refill_pick_list();
    s.groups->add_groups(groups);
  }
};

// With a skip of 2 the sound is due on spawns 1 and 4 and silent on 2 and 3. The rows cover the
// three outcomes: played at a position, attached to the carrier's emitter and remembered, or given
// no instance by the layer.
TEST_F(EffectCache, the_sound_plays_from_the_item_on_one_spawn_in_sound_skip_plus_one) {
  struct row {
    const char* name;
    bool keep;
    bool loadable;
    std::vector<std::string> first_spawn;  // what the sound layer is told on spawns 1 and 4
  } rows[] = {
      {"at the spot", false, true, {"new 257", "param 257 0 0.5", "param 257 1 1", "play_at 257 3 0 0"}},
      {"kept, from the carrier", true, true, {"new 257", "param 257 0 0.5", "param 257 1 1", "attach 1 257", "play 257"}},
      {"refused by the layer", false, false, {}},
  };
  for (const row& r : rows) {
    testing_support::aud_double layer;
    const audSourceId source = layer.define_sound("RIC1", r.loadable);
    audLoadSound("RIC1");
    // A source of 0 yields no instance, which makes play_effect_sound return before any parameter
    // is set.
    sounding_item gun(r.loadable ? source : 0, 0.5f);
    entity carrier(entity_id(), uint32_t{0});
    // The kept row needs a carrier: its emitter, not the gun's, is what the sound is to be
    // attached to.
    gun.owner = &carrier;
    effect_info info = named("spark", 0);
    info.sound = packed_name("RICOCHET");
    info.sound_skip = 2;
    effect_spawn how = at(3.0f);
    how.item = &gun;
    how.keep = r.keep;
    for (int spawn = 1; spawn <= 4; ++spawn) {
      // Cleared before each spawn, so the list holds only what that spawn caused.
      layer.calls.clear();
      spawn_effect(info, how);
      // Keeps the calls that make, set up or start a sound and leaves out others, such as those
      // from stopping a kept one.
      std::vector<std::string> sound_calls;
      for (const std::string& c : layer.calls)
        if (c.rfind("new", 0) == 0 || c.rfind("param", 0) == 0 || c.rfind("play", 0) == 0 || c.rfind("attach", 0) == 0)
          sound_calls.push_back(c);
      if (spawn == 1 || spawn == 4) {
        EXPECT_EQ(sound_calls, r.first_spawn) << r.name << " spawn " << spawn;
      } else {
        EXPECT_TRUE(sound_calls.empty()) << r.name << " spawn " << spawn;
      }
      if (spawn == 1) {
        // The id is recorded for a kept sound alone; the other rows leave it at 0.
        EXPECT_EQ(info.kept_sound, r.keep ? 257 : 0) << r.name;
      }
      // Quiet spawns leave the layer alone; a kept sound goes with the next spawn's stop.
      if (spawn == 1) layer.finish(257);
      layer.frame_advance(0.0f);
    }
    stop_kept_effect(info);
  }
}

// Runs a small assembled level script whose function passes its two vectors to a bound recorder,
// so the test sees the arguments as the script received them.
TEST_F(EffectCache, each_spawn_calls_the_level_script_function_at_once) {
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<signal_manager> signals;
  testing_support::scoped_instance<script_class_table> classes;
  register_builtin_script_classes();
  new script_library_class("vector3d", 12);  // the table owns them
  new script_library_class("entity", 4);
  std::vector<vector3d> got;
  bind_global("rec_vec(vector3d)", [&got](vector3d v) { got.push_back(v); });
  classes->resolve_parents();
  script_executable exe;
  // The function records its vectors from the last pushed back.
  testing_support::load_assembled(exe, folder,
                                  "object _t global\nstatic 64\nfunc _t()\n  RET\n"
                                  "func fx_hit(entity,vector3d,vector3d)\n"
                                  "  BSL LFR _global_slc rec_vec(vector3d)\n"
                                  "  BSL LFR _global_slc rec_vec(vector3d)\n  RET\n");
  global_script_object = exe.find_script_object("_t");
  global_script_instance = global_script_object->find_instance("__auto");

  effect_info info = named("spark", 1);
  // The spawn has no item, so three arguments are pushed and the signature starts with entity.
  info.script_name = pooled_string("fx_hit(entity,vector3d,vector3d)");
  fill_effect_cache(info);
  entity target(entity_id(), uint32_t{0});
  effect_spawn how = at(2.0f);
  how.direction = vector3d(0.0f, 1.0f, 0.0f);
  how.target = &target;
  spawn_effect(info, how);
  // Checked straight after the spawn, with no frame run in between: the call has finished by the
  // time spawn_effect returns.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FLOAT_EQ(got[0].y, 1.0f);  // the direction
  EXPECT_FLOAT_EQ(got[1].x, 2.0f);  // the position
  // A function the level lacks is skipped without a word.
  info.script_name = pooled_string("fx_none(entity,vector3d,vector3d)");
  spawn_effect(info, how);
  EXPECT_EQ(got.size(), 2u);
  // Both globals point into exe, a local of this test, so they are cleared before it goes.
  global_script_object = nullptr;
  global_script_instance = nullptr;
  release_effect(info);
}

// With a variance of 2 the factor is 1 + 2r for a draw r, so a draw below -0.45 would fall under
// 0.1 and is raised to it, while one above 0.5 passes 2.
TEST_F(EffectCache, random_scale_is_never_below_a_tenth) {
  effect_info info = named("burst", 0);
  info.scale_variance = 2.0f;
  // A fixed seed makes the forty draws the same on every run, so both bounds are reached each time
  // or not at all.
  zv_srand(7);
  float smallest = 10.0f, largest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    spawn_effect(info, at(0.0f));
    // Nothing is cached, so the newest expiry is the entity just spawned.
    entity* e = log.expired.back().first;
    const po& p = *e->get_abs_po();
    // A pure rotation has rows of length 1, so the length of the first row is the scale.
    const float s = std::sqrt(p.m[0] * p.m[0] + p.m[1] * p.m[1] + p.m[2] * p.m[2]);
    smallest = std::fmin(smallest, s);
    largest = std::fmax(largest, s);
  }
  EXPECT_FLOAT_EQ(smallest, 0.1f);
  EXPECT_GT(largest, 2.0f);
}

// The first row has no entries to reuse; the second has three and must still make a new entity,
// because the effect is kept.
TEST_F(EffectCache, uncached_and_kept_effects_are_fresh_entities_given_to_the_world) {
  struct row {
    const char* name;
    int cache;
    bool keep;
    float expiry;  // seconds handed to the world on the spawn; -1: kept
  } rows[] = {
      {"no_cache", 0, false, 1.5f},
      {"kept_from_cache", 3, true, -1.0f},
  };
  for (const row& r : rows) {
    log.created.clear();
    log.expired.clear();
    effect_info info = named(r.name, r.cache);
    info.lifetime = 1.5f;
    // A count of 0 still makes a cache object, just an empty one, and that too sends the spawn to
    // the source.
    fill_effect_cache(info);
    const size_t made = log.created.size();
    effect_spawn how = at(4.0f);
    how.keep = r.keep;
    spawn_effect(info, how);
    // One more than the fill made, so the ring was not used.
    EXPECT_EQ(log.created.size(), made + 1) << r.name;
    entity* fresh = nullptr;
    if (r.expiry >= 0.0f) {
      ASSERT_EQ(log.expired.size(), 1u) << r.name;
      EXPECT_FLOAT_EQ(log.expired[0].second, r.expiry) << r.name;
      // The handle is set when the entity is made and cleared again once the world has it.
      EXPECT_EQ(info.kept_effect.get(), nullptr) << r.name;
      fresh = log.expired[0].first;
    } else {
      EXPECT_TRUE(log.expired.empty()) << r.name;
      fresh = info.kept_effect.get();
      ASSERT_NE(fresh, nullptr) << r.name;
      // The next spawn lets the kept one go at once.
      spawn_effect(info, how);
      ASSERT_EQ(log.expired.size(), 1u) << r.name;
      EXPECT_EQ(log.expired[0].first, fresh) << r.name;
      EXPECT_FLOAT_EQ(log.expired[0].second, 0.0f) << r.name;
      stop_kept_effect(info);
      EXPECT_EQ(info.kept_effect.get(), nullptr) << r.name;
    }
    // Still readable after its expiry, since the fixture's source only logs it.
    EXPECT_TRUE(fresh->is_visible()) << r.name;
    EXPECT_FLOAT_EQ(fresh->get_abs_position().x, 4.0f) << r.name;
    release_effect(info);
  }
}

// Deleting the entity leaves its entry in the ring with a null handle. The entry still takes its
// turn and ages, but has nothing to show.
TEST_F(EffectCache, an_effect_entity_destroyed_elsewhere_is_not_touched_again) {
  effect_info info = named("spark", 2);
  fill_effect_cache(info);
  entity* doomed = entry(info, 0);
  delete doomed;
  spawn_effect(info, at(1.0f));  // the dead entry: nothing shown
  spawn_effect(info, at(2.0f));
  // Five seconds outlast the default lifetime of 1, so both entries end in this one call, the dead
  // one included.
  update_effect_cache(info, 5.0f);
  EXPECT_FALSE(entry(info, 1)->is_visible());
  // Filling again makes the lost entity anew.
  fill_effect_cache(info);
  // The dead entry was erased and the survivor moved to index 0, with the new entity behind it.
  ASSERT_EQ(info.cache->entries.size(), 2u);
  EXPECT_NE(entry(info, 0), nullptr);
  EXPECT_NE(entry(info, 1), nullptr);
  // Two from the first fill and one replacement; the survivor was not made again.
  EXPECT_EQ(log.created.size(), 3u);
  release_effect(info);
  EXPECT_EQ(log.disposed.size(), 2u);
}

TEST_F(EffectCache, an_unnamed_effect_is_no_effect) {
  effect_info info;
  fill_effect_cache(info);
  EXPECT_EQ(info.cache, nullptr);
  // Without a name nothing is placed, but the counter still steps: 1 is above a skip of 0, so it
  // wraps and the answer is 0.
  EXPECT_EQ(spawn_effect(info, at(0.0f)), 0);
  update_effect_cache(info, 1.0f);
  EXPECT_TRUE(log.created.empty());
}

TEST_F(EffectCache, installed_hooks_run_the_shared_cache) {
  // Replaces the fixture's logging source with the default one, so the log stays out of this test;
  // the destructor restores the former source and hooks.
  install_effects();
  const effect_hooks& fx = get_effect_hooks();
  ASSERT_NE(fx.fill_cache, nullptr);
  ASSERT_NE(fx.update_cache, nullptr);
  ASSERT_NE(fx.spawn, nullptr);
  ASSERT_NE(fx.share, nullptr);
  ASSERT_NE(fx.release, nullptr);
  // Without an entity maker the maker's source makes nothing: the record stays empty and safe.
  effect_info info = named("spark");
  fx.fill_cache(info);
  fx.spawn(info, vector3d(0, 0, 0), vector3d(0, 0, 1), nullptr, nullptr);
  fx.update_cache(info, 0.5f);
  // The fill did make a cache object and then stopped at the first null entity.
  EXPECT_TRUE(info.cache->entries.empty());
  fx.release(info);
  EXPECT_EQ(info.cache, nullptr);
}

// The made column counts the one warm-up entity plus the ring: 1 + 3 = 4 in the first row and 1 +
// 0 in the last. The middle row names no effect, so nothing is made, its negative skip reads as 0,
// and the other values are the record's defaults.
TEST_F(EffectCache, effect_keys_fill_the_record_and_warm_it_up) {
  struct row {
    const char* body;
    const char* effect;
    const char* script;
    float lifetime;
    int cache;
    int sound_skip;
    size_t made;  // the warm-up entity and the cache
  } rows[] = {
      {"effect spark script hit lifetime 0.4 cache 3 sound_skip 2 chunkend", "spark",
       "hit(item,entity,vector3d,vector3d)", 0.4f, 3, 2, 4},
      {"sound_skip -4 chunkend", "", "", 1.0f, 5, 0, 0},
      {"effect puff cache 0 chunkend", "puff", "", 1.0f, 0, 0, 1},
  };
  for (const row& r : rows) {
    // The rows share one log, so each starts its count from nothing.
    log.created.clear();
    effect_info info = read(r.body);
    EXPECT_EQ(info.entity_name, r.effect) << r.body;
    EXPECT_EQ(info.script_name, r.script) << r.body;
    EXPECT_FLOAT_EQ(info.lifetime, r.lifetime) << r.body;
    EXPECT_EQ(info.cache_count, r.cache) << r.body;
    EXPECT_EQ(info.sound_skip, r.sound_skip) << r.body;
    EXPECT_EQ(log.created.size(), r.made) << r.body;
    release_effect(info);
  }
}

// Puts the keys into the binary form and reads them through the same helper, so the label handling
// has to give the same record for both forms, the raised negative skip included.
TEST_F(EffectCache, binary_effect_keys_read_as_text_ones) {
  nibf_writer out;
  std::string why;
  ASSERT_TRUE(nibf_from_text(R"("effect" "spark" "script" "hit" "lifetime" 0.4 "cache" 3 "sound_skip" -1 "chunkend")", out,
                             why))
      << why;
  effect_info info = read(std::string(out.view()));
  EXPECT_EQ(info.entity_name, "spark");
  EXPECT_EQ(info.script_name, "hit(item,entity,vector3d,vector3d)");
  EXPECT_FLOAT_EQ(info.lifetime, 0.4f);
  EXPECT_EQ(info.cache_count, 3);
  EXPECT_EQ(info.sound_skip, 0);
  release_effect(info);
}

// The rows differ in section name to show that it is taken from the argument. Two of them start
// with a valid key, so the reader must stop at the first unknown label and not merely at the first
// key.
TEST_F(EffectCache, an_unknown_effect_key_is_fatal_naming_file_and_section) {
  struct row {
    const char* section;
    const char* body;
    const char* text;
  } rows[] = {
      {"ricochet", "effect spark wobble 1 chunkend", "unknown keyword 'wobble' in ricochet section"},
      {"bodyhit", "lifetime 2 bullet_hole x chunkend", "unknown keyword 'bullet_hole' in bodyhit section"},
      {"muzzle_flash", "offset 0 0 1 chunkend", "unknown keyword 'offset' in muzzle_flash section"},
  };
  for (const row& r : rows) {
    const std::string name = write_case(r.body);
    const std::string text = fatal_text([&] {
      chunk_file file;
      file.open(pooled_string(name.c_str()), chunk_file::open_read);
      effect_info info;
      // The script arguments are empty because no row has a script key.
      read_effect_section(file, info, r.section, "");
    });
    EXPECT_THAT(text, HasSubstr(r.text)) << r.body;
    // Part of the case file's name, which shows that the message names the file.
    EXPECT_THAT(text, HasSubstr("CASE_")) << r.body;
  }
}

}  // namespace
}  // namespace zv
