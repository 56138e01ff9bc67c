// Sounds at an entity's emitter, the creation throttle and sounds added to groups.
#include <gtest/gtest.h>

#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using testing_support::call_words;

// Plays, creates, stops and groups sounds through an entity's script functions, with a double
// standing in for the sound layer so that its instances can be inspected. The fixture defines
// three sounds and loads two, which gives the tests a loaded, a known but unloaded and an unknown
// name. Calls go through call(), and the instance they return is looked up in the double by its
// id. An entity starts without a sound component, so several tests check which functions make one
// and which leave it absent.
class EntitySounds : public testing_support::entity_script_test {
protected:
  EntitySounds() {
    // The order of definition matters: the group test expects CREAK to have the id after this one,
    // knock + 1.
    knock = sound_layer.define_sound("KNOCK");
    sound_layer.define_sound("CREAK");
    sound_layer.define_sound("UNUSED");  // known, never loaded
    sound_load("knock");
    sound_load("creak");
  }
  // The entity with a sound component whose data declared the groups named.
  entity* with_groups(std::initializer_list<const char*> names) {
    // Builds by hand what an entity's data would set up, since add_sound_group adds nothing to an
    // entity without a group table. The map is rebuilt after the last name is in, so that find()
    // can reach all of them.
    entity* e = make(nullptr);
    sound_ifc& s = create_sound_ifc(*e);
    s.groups = sound_group_table::create();
    for (const char* n : names) s.groups->groups.emplace_back().name = packed_name::from_string(pooled_string(n));
    s.groups->rebuild_map();
    return e;
  }
  // Null when no group has the name. The entity must already have a sound component with a group
  // table, as neither pointer is checked.
  static sound_group* group(entity& e, const char* name) {
    return e.sound->groups->find(packed_name::from_string(pooled_string(name)));
  }

  testing_support::aud_double sound_layer;
  audSourceId knock = 0;
};

TEST_F(EntitySounds, a_loaded_sound_plays_from_the_entity_emitter_and_a_missing_one_does_nothing) {
  entity* e = make(nullptr, vector3d(3, 1, 0));
  // The path, the extension and the lower case do not matter: this finds the sound defined as
  // KNOCK.
  ASSERT_TRUE(call("play_ent_sound(str)", call_words() << e << text("sounds\\fx\\knock.wav")));
  ASSERT_TRUE(e->sound) << "made on first need";
  const audEmitterId emitter = e->sound->emitter;
  ASSERT_NE(emitter, 0);
  int played = 0;
  for (const auto& in : sound_layer.slots) {
    // An id of 0 marks a slot with no instance in it.
    if (in.id == 0) continue;
    ++played;
    EXPECT_EQ(in.emitter, emitter);
    EXPECT_TRUE(in.requested);
  }
  EXPECT_EQ(played, 1);

  sound_layer.calls.clear();
  entity* quiet = make(nullptr);
  // "unused" is defined but not loaded and "nothere" is not defined at all. Both calls finish
  // normally, and the one live instance left is the knock from above.
  ASSERT_TRUE(call("play_ent_sound(str)", call_words() << quiet << text("unused")));
  ASSERT_TRUE(call("create_ent_sound(str)", call_words() << quiet << text("nothere")));
  EXPECT_EQ(result_word(), 0u);
  EXPECT_EQ(sound_layer.live_instances(), 1);
}

TEST_F(EntitySounds, a_3d_sound_is_killed_by_its_number_and_only_on_an_entity_with_sound) {
  entity* e = make(nullptr);
  ASSERT_TRUE(call("play_3d_ent_sound(str,num,num)", call_words() << e << text("knock") << 0.5f << 1.0f));
  const float id = result_num();
  ASSERT_NE(id, 0.0f);
  ASSERT_NE(sound_layer.find(static_cast<audInstanceId>(id)), nullptr);
  // Scripts hold the id as a float, so it must survive the trip there and back; a float is exact
  // for whole numbers up to 2^24.
  EXPECT_EQ(static_cast<float>(static_cast<audInstanceId>(id)), id) << "the id converts exactly";

  entity* never = make(nullptr);
  // An entity without a sound component cannot stop another's sound, and the call does not make a
  // component for it.
  ASSERT_TRUE(call("kill_ent_sound(num)", call_words() << never << id));
  EXPECT_FALSE(never->sound);
  EXPECT_TRUE(sound_layer.find(static_cast<audInstanceId>(id))->requested);
  // The half added to the number is ignored, and the instance is still found.
  ASSERT_TRUE(call("kill_ent_sound(num)", call_words() << e << id + 0.5f));
  EXPECT_EQ(sound_layer.find(static_cast<audInstanceId>(id)), nullptr) << "stopped and freed";

  // Unlike play_ent_sound, the group functions make no component on an entity that lacks one; they
  // answer 0.
  for (const char* group : {"play_3d_ent_sound_group(str,num,num)", "play_3d_ent_sound_group_looped(str,num,num)"}) {
    ASSERT_TRUE(call(group, call_words() << never << text("STEPS") << 1.0f << 1.0f));
    EXPECT_EQ(result_num(), 0.0f) << group;
    EXPECT_FALSE(never->sound) << group;
  }
  // A sound that is loaded, but not a stream, yields no stream: the answer is 0.
  ASSERT_TRUE(call("create_ent_stream(str)", call_words() << e << text("knock")));
  EXPECT_EQ(result_word(), 0u);
}

TEST_F(EntitySounds, more_than_ten_creations_in_one_world_frame_step_the_sound_layer) {
  ++world_dynamics_system::world_frame_count;  // a frame of its own, whatever ran before
  // This instance is the probe for a step: it is asked to play, but its playing flag turns true
  // only when the layer steps.
  const audInstanceId waiting = new_sound_instance(knock);
  audPlaySound(waiting);
  entity* e = make(nullptr);
  for (int n = 1; n <= 12; ++n) {
    ASSERT_TRUE(call("create_ent_sound(str)", call_words() << e << text("knock")));
    const auto id = static_cast<audInstanceId>(result_word());
    ASSERT_NE(sound_layer.find(id), nullptr) << n;
    EXPECT_FALSE(sound_layer.find(id)->requested) << "made, not played";
    EXPECT_EQ(sound_layer.find(id)->emitter, e->sound->emitter);
    // Creations one to eleven leave the probe waiting; the twelfth comes with eleven already made
    // in this frame, more than ten, and steps the layer.
    EXPECT_EQ(sound_layer.find(waiting)->playing, n == 12) << "the layer stepped at the twelfth call, not at " << n;
  }
  // A finished instance stays in the layer until a step frees it, so its presence now tells
  // whether one has happened.
  sound_layer.find(waiting)->finished = true;
  // A new frame starts the count again: eleven more calls step nothing.
  ++world_dynamics_system::world_frame_count;
  for (int n = 1; n <= 11; ++n) ASSERT_TRUE(call("create_ent_sound(str)", call_words() << e << text("knock")));
  EXPECT_NE(sound_layer.find(waiting), nullptr);
  ASSERT_TRUE(call("create_ent_sound(str)", call_words() << e << text("knock")));
  EXPECT_EQ(sound_layer.find(waiting), nullptr) << "the finished sound freed by the step";
}

TEST_F(EntitySounds, added_sounds_join_their_groups_and_new_groups_stay_reachable_as_the_list_grows) {
  entity* e = with_groups({"STEPS"});
  sound_group* steps = group(*e, "STEPS");
  // The numbers are the frequency and the voice flag. STEPS is already declared, so the sound
  // joins it; GRUNTS and DOORS below are made by the call that names them.
  ASSERT_TRUE(call("add_sound_group(str,str,num,num)", call_words() << e << text("STEPS") << text("fx\\knock.wav") << 2.0f << 1.0f));
  ASSERT_TRUE(call("add_sound_group_ranged(str,str,num,num,num,num)",
                   call_words() << e << text("GRUNTS") << text("creak") << 1.0f << 0.999f << 3.0f << 9.0f));
  ASSERT_TRUE(call("add_sound_group_pitched(str,str,num,num,num,num,num,num)",
                   call_words() << e << text("DOORS") << text("nothere") << 0.5f << 0.0f << 1.0f << 2.0f << 1.5f << 0.25f));
  ASSERT_TRUE(call("add_sound_group(str,str,num,num)", call_words() << e << text("STEPS") << text("creak") << 1.0f << 0.0f));
  // Looked up again because two groups have joined the list since the pointer was first taken.
  steps = group(*e, "STEPS");
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(group(*e, "GRUNTS"), nullptr);
  ASSERT_NE(group(*e, "DOORS"), nullptr);
  EXPECT_EQ(e->sound->groups->groups.size(), 3u);

  // Distances not given stay at -1, pitch at 1 and its variation at 0. A voice argument of 1 sets
  // the flag while 0.999 does not. The unknown sound in DOORS still gets its entry, with source 0.
  struct row {
    sound_group* g;
    int index;
    audSourceId source;
    float freq, min_dist, max_dist, pitch, pitch_var;
    bool voice;
  } rows[] = {{steps, 0, knock, 2.0f, -1.0f, -1.0f, 1.0f, 0.0f, true},
              {steps, 1, knock + 1, 1.0f, -1.0f, -1.0f, 1.0f, 0.0f, false},
              {group(*e, "GRUNTS"), 0, knock + 1, 1.0f, 3.0f, 9.0f, 1.0f, 0.0f, false},
              {group(*e, "DOORS"), 0, 0, 0.5f, 1.0f, 2.0f, 1.5f, 0.25f, false}};
  for (const row& r : rows) {
    const sound_entry* s = r.g->get_sound(r.index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->index, r.index);
    EXPECT_EQ(s->source, r.source);
    EXPECT_EQ(s->freq, r.freq);
    EXPECT_EQ(s->min_dist, r.min_dist);
    EXPECT_EQ(s->max_dist, r.max_dist);
    EXPECT_EQ(s->pitch, r.pitch);
    EXPECT_EQ(s->pitch_var, r.pitch_var);
    EXPECT_EQ(s->volume, 1.0f);
    EXPECT_EQ(s->voice, r.voice);
    // Each added sound must also enter the pick list, so the two sizes stay equal.
    EXPECT_EQ(r.g->pick_list.size(), r.g->sounds.size());
  }
  EXPECT_EQ(steps->get_sound(0)->name, packed_name::from_string(pooled_string("KNOCK")));

  ASSERT_TRUE(call("play_3d_ent_sound_group(str,num,num)", call_words() << e << text("GRUNTS") << 1.0f << 1.0f));
  ASSERT_NE(result_num(), 0.0f);
  // GRUNTS holds a single sound, so the pick is certain and the returned number must be the
  // instance kept in that entry.
  EXPECT_EQ(result_num(), static_cast<float>(group(*e, "GRUNTS")->get_sound(0)->instance));
}

TEST_F(EntitySounds, an_entity_whose_data_declared_no_groups_adds_nothing) {
  // Made with make() and not with_groups(), so there is no group table. The call still finishes,
  // and it does not create the table.
  entity* e = make(nullptr);
  ASSERT_TRUE(call("add_sound_group(str,str,num,num)", call_words() << e << text("STEPS") << text("knock") << 1.0f << 0.0f));
  ASSERT_TRUE(e->sound) << "the component is made all the same";
  EXPECT_EQ(e->sound->groups, nullptr);
}

}  // namespace
}  // namespace zv
