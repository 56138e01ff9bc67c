// The sound_instance class and the global sound functions on the sound layer's double, with a game
// for the music: what each creator makes and plays, the scripter's limits on volume and pitch,
// the waiting play, the type volumes and the speaker modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "entity/testing/entity_services_double.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_game.h"

namespace zv {
namespace {

using testing_support::library_world;

// Every test builds this fixture afresh, so instances, volumes and warnings from one test don't
// reach the next. Calls go to the library as a script would make them: arguments as raw words on a
// thread's stack, results read from the words left there, while lg.aud shows what reached the
// sound layer.
class ScriptSounds : public ::testing::Test {
protected:
  ScriptSounds() {
    // The order of definition matters. Ids count up from 1, so KNOCK is 1, THEME 2 and UNUSED 3,
    // and later tests compare with 2 and 3 directly.
    knock = lg.aud.define_sound("KNOCK");
    lg.aud.define_sound("THEME");
    lg.aud.define_sound("UNUSED");  // defined, never loaded
    sound_load("knock");
    sound_load("theme");
  }
  library_world& w() { return lg.w; }
  // Each call runs on a new thread. The words come back bottom first, and a function that is still
  // waiting leaves its arguments there instead of a result.
  std::vector<uint32_t> call(const char* cls, const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(w(), cls, signature, std::move(words)).left();
  }
  // Fails the test and gives -99 unless exactly one word was left, so use it only for functions
  // that answer a single number.
  float num(const char* cls, const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(w(), cls, signature, std::move(words)).num();
  }
  // A str argument travels as one word, the handle of its string.
  uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }
  static uint32_t word(float f) { return library_world::word(f); }
  // Answers 0 when no instance could be made; at(0) throws if the function left no word at all.
  audInstanceId made(const char* name) { return static_cast<audInstanceId>(call("_global_slc", "create_sound(str)", {text(name)}).at(0)); }
  // Swapping empties the shared report text, so each call answers only what was reported since the
  // one before. A bare call throws old text away.
  std::string warnings() {
    std::string out;
    out.swap(test_support::report_capture::debug_output);
    return out;
  }

  testing_support::library_game lg;
  audSourceId knock = 0;
};

TEST_F(ScriptSounds, volume_and_pitch_are_held_to_their_ranges_with_the_scripters_warning) {
  const audInstanceId id = made("knock");
  // Id 0 is the null sound, and going on with it would test nothing about the limits.
  ASSERT_NE(id, 0);
  const std::string volume_text = "set_volume call has crazy value";
  const std::string pitch_text = "set_pitch call has crazy value";
  // Volume is held to 0..1 and the bounds themselves give no warning. Pitch has only the lower
  // bound 0, so 2.5 passes unchanged. A NaN volume becomes 0 and warns, which also keeps the
  // equality check below usable, since NaN never equals itself.
  struct limit_case {
    const char* setter;
    float given, kept;
    bool warns;
  } cases[] = {
      {"set_volume(num)", 1.5f, 1.0f, true},
      {"set_volume(num)", -0.2f, 0.0f, true},
      {"set_volume(num)", 0.4f, 0.4f, false},
      {"set_volume(num)", 1.0f, 1.0f, false},
      {"set_volume(num)", std::numeric_limits<float>::quiet_NaN(), 0.0f, true},
      {"set_pitch(num)", 0.0f, 0.0f, false},
      {"set_pitch(num)", -1.0f, 0.0f, true},
      {"set_pitch(num)", 2.5f, 2.5f, false},
  };
  for (const limit_case& c : cases) {
    // Drops the previous row's text; otherwise its warning would be found again in a row that
    // expects none.
    warnings();
    // The instance's id is the first word, below the member's own arguments.
    call("sound_instance", c.setter, {static_cast<uint32_t>(id), word(c.given)});
    const bool volume = std::string(c.setter) == "set_volume(num)";
    const float kept = num("sound_instance", volume ? "get_volume()" : "get_pitch()", {static_cast<uint32_t>(id)});
    EXPECT_EQ(kept, c.kept) << c.setter << " " << c.given;
    const std::string said = warnings();
    // Compares found with expected, so a row fails on a missing warning and also on an unwanted
    // one, as for volume 1.0.
    EXPECT_EQ(said.find("Bad scripter!  " + (volume ? volume_text : pitch_text)) != std::string::npos, c.warns)
        << c.setter << " " << c.given << ": " << said;
  }
  // A stopped instance is ignored by every member: the limits still warn, nothing else happens.
  call("sound_instance", "stop()", {static_cast<uint32_t>(id)});
  // Cleared after stop(), so the log checked below holds only what the calls on the dead id cause.
  lg.aud.calls.clear();
  for (const char* member : {"play()", "play_looped()", "stop()", "dampen_guard()"}) call("sound_instance", member, {static_cast<uint32_t>(id)});
  call("sound_instance", "set_volume(num)", {static_cast<uint32_t>(id), word(0.5f)});
  call("sound_instance", "set_ranges(num,num)", {static_cast<uint32_t>(id), word(1), word(2)});
  EXPECT_EQ(lg.aud.calls, std::vector<std::string>{});
  // The volume of 0.5 set just above must not show: a freed id answers 0 to every one of these
  // queries.
  for (const char* query : {"get_volume()", "get_pitch()", "is_valid()", "is_playing()", "is_ready()", "is_queuing()"}) {
    EXPECT_EQ(num("sound_instance", query, {static_cast<uint32_t>(id)}), 0.0f) << query;
  }
}

TEST_F(ScriptSounds, wait_for_play_plays_a_ready_instance_and_gives_up_on_another_after_60_calls) {
  const audInstanceId ready = made("knock");
  // The constructor makes the first call, not resumed. Each again() puts the stack back to the
  // arguments and calls as resumed, the way the machine repeats a waiting call.
  testing_support::library_call waiting(w(), "sound_instance", "wait_for_play()", {static_cast<uint32_t>(ready)});
  EXPECT_FALSE(waiting.finished) << "the first call waits";
  // Leaves only the resumed call's requests in the log, so the play is shown to come from the
  // second call and to come once.
  lg.aud.calls.clear();
  EXPECT_TRUE(waiting.again());
  EXPECT_EQ(lg.aud.calls, std::vector<std::string>{"play " + std::to_string(ready)});

  // One that never becomes ready: its slot was freed.
  const audInstanceId gone = made("knock");
  audStopSound(gone);
  // This first call isn't counted below; the 60 are resumed calls, 60 x 0.1 = 6.
  testing_support::library_call never(w(), "sound_instance", "wait_for_play()", {static_cast<uint32_t>(gone)});
  int repetitions = 0;
  // The cap of 100 ends the loop if the wait never gives up, and the count then fails the check
  // instead of hanging the test.
  while (!never.finished && repetitions < 100) {
    never.again();
    ++repetitions;
  }
  EXPECT_EQ(repetitions, 60) << "0.1 a call until the counter reaches 6, whatever the frame time";
}

TEST_F(ScriptSounds, the_creators_look_up_the_name_part_among_the_loaded_sounds) {
  // Folder, extension and case don't matter: "sounds\\fx\\knock.wav" comes down to knock and finds
  // KNOCK. "unused" fails although it is defined, because only loaded sounds are searched.
  struct creator_case {
    const char* text;
    bool made;
  } cases[] = {{"sounds\\fx\\knock.wav", true}, {"KNOCK", true}, {"knock.snd", true}, {"unused", false}, {"nothere", false}};
  for (const creator_case& c : cases) {
    warnings();
    const audInstanceId id = made(c.text);
    EXPECT_EQ(id != 0, c.made) << c.text;
    if (c.made) {
      EXPECT_EQ(aud_instance_source(id), knock) << c.text;
      EXPECT_EQ(lg.aud.find(id)->requested, false) << c.text << ": made, not played";
    } else {
      const std::string name = c.text;
      EXPECT_NE(warnings().find("Script bug.  Could not find sound source for " + name), std::string::npos) << c.text;
    }
  }
  // Every instance slot taken: the second warning.
  while (new_sound_instance(knock) != 0) {
  }
  warnings();
  // The name is found this time and only the slot is lacking, so the answer is again 0 but the
  // warning is the one about resources.
  EXPECT_EQ(made("knock"), 0);
  EXPECT_NE(warnings().find("Script bug.  Could not acquire resources for sound instance knock"), std::string::npos);
}

TEST_F(ScriptSounds, play_sound_and_the_null_sound) {
  lg.aud.calls.clear();
  call("_global_slc", "play_sound(str)", {text("")});
  call("_global_slc", "play_sound(str)", {text("nothere")});
  EXPECT_EQ(lg.aud.calls, std::vector<std::string>{}) << "the empty text and an unloaded sound do nothing";
  // One successful call leaves two log lines, the new instance and then its play.
  call("_global_slc", "play_sound(str)", {text("music\\knock")});
  ASSERT_EQ(lg.aud.calls.size(), 2u);
  // rfind from position 0 is a test for the beginning of the line; the id after it is left open.
  EXPECT_EQ(lg.aud.calls[1].rfind("play ", 0), 0u) << lg.aud.calls[1];

  EXPECT_EQ(call("_global_slc", "create_null_sound()"), std::vector<uint32_t>{0});
  lg.aud.calls.clear();
  call("sound_instance", "play()", {0});
  call("sound_instance", "wait_for_play()", {0});
  EXPECT_EQ(lg.aud.calls, std::vector<std::string>{}) << "the null sound requests nothing";
}

TEST_F(ScriptSounds, play_3d_sound_passes_its_numbers_and_sets_ranges_only_when_both_are_given) {
  // A range of -1 stands for not given. With {2, -1} the 2 is dropped too and 10 and 30 stay,
  // while {0, 0} counts as given and replaces both.
  struct place_case {
    float minimum, maximum;
    float kept_min, kept_max;  // the source's defaults are 10 and 30
  } cases[] = {{-1, 40, 10, 30}, {2, -1, 10, 30}, {2, 8, 2, 8}, {0, 0, 0, 0}};
  for (const place_case& c : cases) {
    lg.aud.calls.clear();
    // The vector takes three words, so six parameters make eight words.
    call("_global_slc", "play_3d_sound(str,vector3d,num,num,num,num)",
         {text("knock"), word(1), word(2), word(3), word(1.5f), word(-2), word(c.minimum), word(c.maximum)});
    ASSERT_FALSE(lg.aud.calls.empty());
    // The log's first line gives the id, as the function itself leaves no use of it here: "new 7"
    // cut after four characters gives 7.
    const audInstanceId id = std::stoi(lg.aud.calls.front().substr(4));  // "new <id>"
    const auto* in = lg.aud.find(id);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->volume, 1.5f) << "not held to 0..1";
    EXPECT_EQ(in->pitch, -2.0f);
    EXPECT_EQ(in->min_distance, c.kept_min) << c.minimum << " " << c.maximum;
    EXPECT_EQ(in->max_distance, c.kept_max) << c.minimum << " " << c.maximum;
    // The play must be the last request, after volume, pitch and ranges are in place.
    EXPECT_EQ(lg.aud.calls.back(), "play_at " + std::to_string(id) + " 1 2 3");
  }
}

TEST_F(ScriptSounds, create_line_sound_plays_from_its_start_whatever_the_end) {
  const std::vector<uint32_t> start = {word(4), word(0), word(-2)};
  // The first end equals the start, a line of no length; the second lies far off. Both must give
  // the same emitter position.
  for (std::vector<uint32_t> end : {std::vector<uint32_t>{word(4), word(0), word(-2)}, {word(100), word(5), word(7)}}) {
    std::vector<uint32_t> words = {text("knock")};
    words.insert(words.end(), start.begin(), start.end());
    words.insert(words.end(), end.begin(), end.end());
    words.push_back(word(3));
    words.push_back(word(12));
    const audInstanceId id = static_cast<audInstanceId>(call("_global_slc", "create_line_sound(str,vector3d,vector3d,num,num)", words).at(0));
    const auto* in = lg.aud.find(id);
    ASSERT_NE(in, nullptr);
    // The emitter's number indexes the layer's array below, so stop here if there is none.
    ASSERT_NE(in->emitter, 0);
    EXPECT_EQ(lg.aud.emitters[in->emitter].position.x, 4.0f);
    EXPECT_EQ(lg.aud.emitters[in->emitter].position.z, -2.0f);
    EXPECT_TRUE(lg.aud.emitters[in->emitter].auto_release);
    EXPECT_EQ(in->min_distance, 3.0f);
    EXPECT_EQ(in->max_distance, 12.0f);
    EXPECT_FALSE(in->requested) << "not played";
  }
  // A sound that is not loaded: no instance, and its emitter goes at the next step.
  const std::vector<uint32_t> none = call("_global_slc", "create_line_sound(str,vector3d,vector3d,num,num)",
                                          {text("nothere"), word(9), word(9), word(9), word(0), word(0), word(0), word(1), word(2)});
  EXPECT_EQ(none, std::vector<uint32_t>{0});
  // The unattached emitter lives until the layer steps; counting before this would include it.
  audFrameAdvance(0.1f);
  int emitters = 0;
  for (const auto& e : lg.aud.emitters) emitters += e.active;
  // The loop above ran twice and left one emitter each time; a third would belong to the failed
  // call.
  EXPECT_EQ(emitters, 2) << "the two attached ones stay";
}

TEST_F(ScriptSounds, load_sound_ranges_truncates_the_defaults_it_gives_the_loaded_sound) {
  // The answer is the source's id as a number. The ranges lose their fractions: 2.9 becomes 2 and
  // 30.5 becomes 30.
  EXPECT_EQ(num("_global_slc", "load_sound_ranges(str,num,num)", {text("sounds\\knock.wav"), word(2.9f), word(30.5f)}),
            static_cast<float>(knock));
  // Ids start at 1 and the array at 0, hence the -1.
  EXPECT_EQ(lg.aud.sources[knock - 1].min_distance, 2.0f);
  EXPECT_EQ(lg.aud.sources[knock - 1].max_distance, 30.0f);
  EXPECT_EQ(num("_global_slc", "load_sound_ranges(str,num,num)", {text("nothere"), word(1), word(2)}), 0.0f);
  EXPECT_EQ(num("_global_slc", "load_sound(str)", {text("")}), 0.0f);
  EXPECT_EQ(num("_global_slc", "load_sound(str)", {text("fx\\Unused.wav")}), 3.0f) << "loaded on first use";
}

TEST_F(ScriptSounds, the_static_sound_is_replaced_and_the_one_before_goes_on) {
  EXPECT_EQ(num("_global_slc", "create_static_sound(str)", {text("knock")}), 1.0f);
  const uint32_t first = call("_global_slc", "get_static_sound()").at(0);
  // Marks the first instance as requested, so that a stop during the replacement would show.
  audPlaySound(static_cast<audInstanceId>(first));
  EXPECT_EQ(num("_global_slc", "create_static_sound(str)", {text("knock")}), 1.0f);
  const uint32_t second = call("_global_slc", "get_static_sound()").at(0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(lg.aud.find(static_cast<audInstanceId>(first))->requested) << "not stopped";
  // A failed creation doesn't keep the second sound: the static sound becomes 0.
  EXPECT_EQ(num("_global_slc", "create_static_sound(str)", {text("nothere")}), 0.0f);
  EXPECT_EQ(call("_global_slc", "get_static_sound()"), std::vector<uint32_t>{0});
}

TEST_F(ScriptSounds, stop_all_sounds_only_pauses_and_runs_one_step_of_the_layer) {
  const audInstanceId playing = made("knock");
  const audInstanceId requested = made("knock");
  audPlaySound(playing);
  // This step starts the first instance. The second is requested only afterwards, so the two are
  // in different states when stop_all_sounds runs.
  audFrameAdvance(0.1f);
  audPlaySound(requested);
  call("_global_slc", "stop_all_sounds()");
  EXPECT_EQ(audGetSoundStatus(playing), AUD_STATUS_PAUSED) << "paused, not stopped";
  EXPECT_EQ(audGetSoundStatus(requested), AUD_STATUS_PLAYING) << "the step started the one requested";
  call("_global_slc", "unpause_all_sounds()");
  EXPECT_EQ(audGetSoundStatus(playing), AUD_STATUS_PLAYING);
}

TEST_F(ScriptSounds, volumes_by_type_name_and_the_four_named_setters) {
  // Case is ignored but the whole name must match, so "MUSIC " with its trailing space has no
  // type. An unknown name changes no volume and reads as -1.
  struct type_case {
    const char* name;
    int type;  // -1: no type
  } cases[] = {{"SFX", 0}, {"ambient", 1}, {"Music", 2}, {"VOICE", 3}, {"movie", 4}, {"USER1", 5}, {"user2", 6},
               {"FOO", -1}, {"", -1}, {"MUSIC ", -1}};
  for (const type_case& c : cases) {
    lg.aud.type_volumes.fill(1.0f);
    call("_global_slc", "set_volume_by_type(str,num)", {text(c.name), word(0.25f)});
    for (int type = 0; type < AUD_TYPE_COUNT; ++type) {
      EXPECT_EQ(lg.aud.type_volumes[type], type == c.type ? 0.25f : 1.0f) << c.name << " type " << type;
    }
    EXPECT_EQ(num("_global_slc", "get_volume_by_type(str)", {text(c.name)}), c.type >= 0 ? 0.25f : -1.0f) << c.name;
  }
  // The setters hold their value to 0..1: 1.5 is kept as 1 and -2 as 0. The sfx setter writes two
  // types, 0 and 1.
  struct setter_case {
    const char* setter;
    const char* getter;
    float given, kept;
    std::vector<int> types;
  } setters[] = {
      {"set_sfx_volume(num)", "get_sfx_volume()", 0.5f, 0.5f, {0, 1}},
      {"set_music_volume(num)", "get_music_volume()", 1.5f, 1.0f, {2}},
      {"set_movie_volume(num)", "get_movie_volume()", -2.0f, 0.0f, {4}},
      {"set_voice_volume(num)", "get_voice_volume()", 0.75f, 0.75f, {3}},
  };
  for (const setter_case& s : setters) {
    // 0.125 is none of the kept values, so a type written by mistake stands out.
    lg.aud.type_volumes.fill(0.125f);
    call("_global_slc", s.setter, {word(s.given)});
    for (int type = 0; type < AUD_TYPE_COUNT; ++type) {
      const bool set = std::find(s.types.begin(), s.types.end(), type) != s.types.end();
      EXPECT_EQ(lg.aud.type_volumes[type], set ? s.kept : 0.125f) << s.setter << " type " << type;
    }
    EXPECT_EQ(num("_global_slc", s.getter), s.kept) << s.getter;
  }
}

TEST_F(ScriptSounds, speaker_modes_map_both_ways_and_the_default_is_the_games) {
  // Script modes 0, 1 and 2 become layer modes 1, 0 and 4. Fractions are cut first, so 2.9 acts as
  // 2; 3 and -1 leave the layer's 7 alone.
  struct set_case {
    float script;
    int32_t layer;  // what the layer holds after (it starts at 7)
  } sets[] = {{0, 1}, {1, 0}, {2, 4}, {2.9f, 4}, {3, 7}, {-1, 7}};
  for (const set_case& c : sets) {
    lg.aud.speaker_mode = 7;
    call("_global_slc", "set_speaker_mode(num)", {word(c.script)});
    EXPECT_EQ(lg.aud.speaker_mode, c.layer) << c.script;
  }
  // The two getters differ: layer modes 4, 3 and 9 all read as 2 now, but as the noted default
  // only 3 gives 2, while 4 and 9 give 1.
  struct get_case {
    int32_t layer;
    float script, by_default;
  } gets[] = {{1, 0, 0}, {0, 1, 1}, {4, 2, 1}, {3, 2, 2}, {9, 2, 1}};
  for (const get_case& c : gets) {
    lg.aud.speaker_mode = c.layer;
    lg.g().speaker_mode_at_start = c.layer;
    EXPECT_EQ(num("_global_slc", "get_speaker_mode()"), c.script) << "layer mode " << c.layer;
    lg.aud.speaker_mode = 5;  // the default is what the game noted, not the layer's mode now
    EXPECT_EQ(num("_global_slc", "get_default_speaker_mode()"), c.by_default) << "noted mode " << c.layer;
  }
}

TEST_F(ScriptSounds, the_music_is_the_games_track) {
  EXPECT_EQ(num("_global_slc", "is_music_playing()"), 0.0f);
  call("_global_slc", "play_music(str)", {text("music\\theme.wav")});
  // True as soon as the track is requested, unlike is_music_playing_now, which needs the layer to
  // have started it.
  EXPECT_EQ(num("_global_slc", "is_music_playing()"), 1.0f);
  EXPECT_EQ(num("_global_slc", "is_music_playing_now()"), 0.0f) << "started by the layer's next step";
  audFrameAdvance(0.1f);
  EXPECT_EQ(num("_global_slc", "is_music_playing_now()"), 1.0f);
  // 2 is THEME's id, the second sound defined in the fixture.
  EXPECT_EQ(aud_instance_source(lg.g().music_track), 2);
  EXPECT_EQ(num("_global_slc", "is_music_queued()"), 0.0f);
  call("_global_slc", "stop_music()");
  EXPECT_EQ(num("_global_slc", "is_music_playing()"), 0.0f);
}

TEST_F(ScriptSounds, dampening_master_volume_and_the_sound_switch_go_to_their_layers) {
  // Both must exist before the calls: the entity double puts the sound_ifc lines in the log.
  testing_support::scoped_call_log log;
  testing_support::entity_services_double entities;
  // The number is cut to a whole count, 3.7 to 3.
  call("_global_slc", "dampen_all_instances(num)", {word(3.7f)});
  EXPECT_EQ(lg.aud.dampen, 3u);
  call("_global_slc", "undampen_all_instances()");
  EXPECT_EQ(lg.aud.dampen, 0u);
  call("_global_slc", "set_master_volume(num)", {word(0.3f)});
  EXPECT_EQ(lg.aud.master_volume, 0.3f);
  call("_global_slc", "enable_all_sound_interfaces(num)", {word(0.0f)});
  // Any nonzero number here means on, so -2 is passed on as 1.
  call("_global_slc", "enable_all_sound_interfaces(num)", {word(-2.0f)});
  EXPECT_EQ(testing_support::call_log(), (std::vector<std::string>{"sound_ifc::enable_all(0)", "sound_ifc::enable_all(1)"}));
}

}  // namespace
}  // namespace zv
