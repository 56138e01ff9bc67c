// Animations from scripts: the entity's plays and waits in its first slot, the class anim over a
// playing animation's handle, and the global load_anim, on the real animation bank and player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "visual/anim/keyframe_anim.h"
#include "scriptlib/visuals/tests/visual_script_world.h"
#include "scriptlib/visuals/visual_functions.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::moving_anim;

// Fixture with one entity, DOOR, and two animations in the bank. A test calls a script function by
// its signature, advances the world by hand and, for a wait, repeats the call until it reports
// that it has finished.
class AnimScripts : public testing_support::visual_script_test {
protected:
  AnimScripts() {
    // The door animation lasts 2 seconds, with a key at 0.25 s raising index 5 and one at 1.5 s
    // raising index 6. Both animations move the entity so that its x equals the animation time,
    // which is what the position checks below compare.
    add_anim("door", moving_anim(2.0f, {{0.25f, 1u << 5}, {1.5f, 1u << 6}}));
    add_anim("fan", moving_anim(1.0f));
    door = make("DOOR");
  }
  call_words on_door(const char* name) { return call_words() << door << str(name); }
  entity_anim* slot0() const { return door->get_anim(ANIM_PRIMARY_A); }
  // The words of a call on an anim value.
  static call_words anim_words(uint32_t handle) {
    call_words in;
    in.words.push_back(handle);
    return in;
  }
  static call_words anim_words(entity_anim* a) { return anim_words(a->script_handle()); }
  entity_anim* result_anim() const { return entity_anim::from_script_handle(result_word()); }
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world->frame_advance(dt);
  }
  // The number of world frames of dt until the wait began on door finishes (-1: not in most).
  int frames_of_wait(const char* signature, const call_words& in, float dt, int most = 40) {
    w.exe->frame_dt = dt;
    if (call(signature, in)) return 0;
    for (int frame = 1; frame <= most; ++frame) {
      // The world moves first and the wait is repeated after it, so a wait ends in the same frame
      // in which its animation reaches the end.
      world->frame_advance(dt);
      if (repeat("entity", signature)) return frame;
    }
    return -1;
  }
  bool raised(int index) {
    const bool r = door->test_raised(index);
    door->clear_raised(index);
    return r;
  }
  entity* door = nullptr;
};

TEST_F(AnimScripts, a_timed_play_answers_its_animation_only_when_it_loops) {
  struct row {
    float flags;
    bool answered;
    uint32_t flag_bits;  // of the playing animation
    bool playing_after_5s;
  } rows[] = {{0, false, 0x88, false}, {4, true, 0x84, true}, {2, false, 0x8A, false}, {4.9f, true, 0x84, true}};
  // Bit 0x80 is put on every play by the script function, and 0x08 is auto-kill, added when the 4
  // of looping is absent. So flags 2 ends up as 0x8A and 4 as 0x84; 4.9 behaves as 4 because the
  // number is truncated.
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\door") << 0.0f << r.flags));
    entity_anim* playing = slot0();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->flags & 0xFF & ~anim_ctrl::ATTACHED, r.flag_bits);
    EXPECT_EQ(result_anim(), r.answered ? playing : nullptr);
    frames(10, 0.5f);
    EXPECT_EQ(slot0() != nullptr, r.playing_after_5s) << "auto-killed by the world once played out";
    door->kill_anim(ANIM_PRIMARY_A);
  }
  ASSERT_TRUE(call("play_anim(str)", on_door("anims\\door")));
  EXPECT_EQ(result_word(), 0u) << "always null";
  EXPECT_EQ(slot0()->flags & 0x88u, 0x88u);
}

TEST_F(AnimScripts, bad_plays_end_the_program_with_their_texts) {
  struct row {
    const char* signature;
    call_words in;
    const char* text;
  } rows[] = {
      {"play_anim(str,num,num)", on_door("anims\\door") << 0.0f << 12.0f, "play_anim3(): cannot AUTOKILL a LOOPING anim"},
      {"wait_play_anim(str,num,num)", on_door("anims\\door") << 0.0f << 4.0f,
       "wait_play_anim3(): use of ANIM_LOOPING in this function will create an infinite loop"},
      {"play_anim(str)", on_door("anims\\shut"), "DOOR: play_anim('anims\\shut'): must load anim before playing"},
      {"wait_play_anim(str)", on_door("anims\\shut"), "DOOR: play_anim('anims\\shut'): must load anim before playing"},
      {"append_ani(str)", on_door("tables\\none.ani"), "not found!"},
  };
  // Flags 12 are looping 4 plus auto-kill 8, a pair that arises only when the script asks for
  // both, since the function adds auto-kill just to plays that do not loop. The name anims\shut
  // was not put in the bank, which is what the two plays and the load trip over.
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    EXPECT_THAT(fatal_of([&] { call(r.signature, r.in); }), HasSubstr(r.text));
  }
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "load_anim(str)", call_words() << str("anims\\shut")); }),
              HasSubstr("load_anim(): couldn't find anims\\shut"));
}

TEST_F(AnimScripts, wait_play_anim_ends_in_the_frame_that_reaches_the_length_with_the_overrun) {
  struct row {
    float dt;
    int frames;
    float overrun;
  } rows[] = {{0.5f, 4, 0.0f}, {0.75f, 3, 0.25f}, {3.0f, 1, 1.0f}};
  // The animation is 2 seconds long. Steps of 0.75 s reach 2.25 on the third frame, so the script
  // gets 0.25 back; one step of 3 s overshoots by 1. The wait itself then removes the animation.
  for (const row& r : rows) {
    SCOPED_TRACE(r.dt);
    EXPECT_EQ(frames_of_wait("wait_play_anim(str)", on_door("anims\\door"), r.dt), r.frames);
    EXPECT_FLOAT_EQ(result_num(), r.overrun);
    EXPECT_EQ(slot0(), nullptr) << "removed from the world";
  }
  // Starting at 1 s leaves 1 second, two frames of 0.5 s. Flag 8 asks for auto-kill, which the
  // function strips: the wait must find the animation still there at its end to work out the
  // overrun.
  EXPECT_EQ(frames_of_wait("wait_play_anim(str,num,num)", on_door("anims\\door") << 1.0f << 8.0f, 0.5f), 2)
      << "from its start time, auto-kill taken off";
  EXPECT_FLOAT_EQ(result_num(), 0.0f);
}

TEST_F(AnimScripts, a_wait_whose_animation_went_ends_on_its_next_repetition) {
  struct row {
    const char* signature;
    call_words in;
    bool answers;
  } rows[] = {{"wait_play_anim(str)", on_door("anims\\door"), true},
              {"wait_looping_anim(str,num,num)", on_door("anims\\door") << 0.0f << 0.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    w.exe->frame_dt = 0.1f;
    ASSERT_FALSE(call(r.signature, r.in));
    world->frame_advance(0.1f);
    entity_anim* kept = slot0();
    door->play_anim_slot0(pooled_string("anims\\fan"), 0.0f, anim_ctrl::LOOPING, -1);
    // The address is the same, but the handle kept by the wait no longer resolves, and that is
    // what ends it. A wait that kept the pointer instead would take the fan animation for its own.
    ASSERT_EQ(slot0(), kept) << "the pooled instance plays the other animation";
    ASSERT_TRUE(repeat("entity", r.signature));
    if (r.answers) {
      EXPECT_FLOAT_EQ(result_num(), 0.0f);
    } else {
      EXPECT_EQ(thread->stack.top, 0) << "its arguments taken, no result";
    }
    EXPECT_STREQ(slot0()->name.c_str(), "anims\\fan") << "the other play is left alone";
    door->kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(AnimScripts, wait_looping_anim_plays_loops_minus_one_more_passes) {
  struct row {
    float loops;
    float reverse;
    uint16_t loop_count;
    int frames;  // of 0.25 s until it ends, -1 for ever
  } rows[] = {{1, 0, 0, 9}, {3, 0, 2, 25}, {0, 0, entity_anim::endless_loops, -1}, {1.5f, 0, 0, 9}, {1, 1, 0, 9}};
  // Playback begins 0.25 s outside the range, so one pass takes 2.25 s, or 9 frames, and three
  // take 6.25 s, or 25 frames. Loops 1.5 leaves 0.5, truncated to 0 extra passes; loops 0 leaves
  // -1, which the animation holds as endless_loops. Reversed, it runs from 2.25 down to 0 in the
  // same 9 frames.
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.loops << " reversed " << r.reverse);
    w.exe->frame_dt = 0.25f;
    ASSERT_FALSE(call("wait_looping_anim(str,num,num)", on_door("anims\\door") << r.loops << r.reverse));
    ASSERT_NE(slot0(), nullptr);
    EXPECT_EQ(slot0()->loop_count, r.loop_count);
    EXPECT_FLOAT_EQ(slot0()->time, r.reverse != 0 ? 2.25f : -0.25f) << "a quarter second before its start";
    EXPECT_EQ(slot0()->flags & 0x86u, r.reverse != 0 ? 0x86u : 0x84u);
    int frames = -1;
    for (int frame = 1; frame <= 60; ++frame) {
      world->frame_advance(0.25f);
      if (repeat("entity", "wait_looping_anim(str,num,num)")) {
        frames = frame;
        break;
      }
    }
    EXPECT_EQ(frames, r.frames);
    door->kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(AnimScripts, set_time_jumps_within_the_length_and_fires_the_keys_it_passes) {
  struct row {
    float to;
    float time;
    bool key_a, key_b;  // at 0.25 and 1.5
  } rows[] = {{-1, 2.0f, true, true}, {5, 2.0f, true, true}, {0.5f, 0.5f, true, false}, {0.1f, 0.1f, false, false}};
  // Both -1 and 5 end at the length, 2 s, and so pass both keys; 0.5 passes the key at 0.25 alone
  // and 0.1 passes neither.
  for (const row& r : rows) {
    SCOPED_TRACE(r.to);
    // Looping is asked for because a play without it answers null and would leave no value to call
    // set_time on.
    ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\door") << 0.0f << 4.0f));
    entity_anim* a = result_anim();
    ASSERT_NE(a, nullptr);
    world->frame_advance(0.0f);
    // Clears whatever was raised so far, so the checks below see just the keys passed by the jump.
    raised(5), raised(6);
    ASSERT_TRUE(call("anim", "set_time(num)", anim_words(a) << r.to));
    EXPECT_FLOAT_EQ(a->time, r.time);
    EXPECT_NEAR(door->get_abs_position().x, r.time, 1e-4f) << "posed at once";
    EXPECT_EQ(raised(5), r.key_a);
    EXPECT_EQ(raised(6), r.key_b);
    door->kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(AnimScripts, scales_and_fade_times_below_0_are_0_and_a_paused_animation_resumes_where_it_stood) {
  ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\fan") << 0.0f << 4.0f));
  entity_anim* a = result_anim();
  const call_words self = anim_words(a);
  // Arguments are appended to the words in place, so each call with a number gets a fresh copy of
  // the handle.
  call_words scale = self;
  ASSERT_TRUE(call("anim", "set_timescale(num)", scale << -3.0f));
  EXPECT_EQ(a->timescale, 0.0f);
  world->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(a->time, 0.0f) << "frozen";
  EXPECT_EQ(a->flags & anim_ctrl::PAUSED, 0u) << "not paused";
  call_words fade = self;
  ASSERT_TRUE(call("anim", "set_fade_time(num)", fade << -1.0f));
  EXPECT_EQ(a->end_window, 0.0f);
  call_words fade2 = self;
  ASSERT_TRUE(call("anim", "set_fade_time(num)", fade2 << 0.7f));
  EXPECT_FLOAT_EQ(static_cast<const keyframe_anim*>(a)->timer_a().fade_time, 0.7f);
  call_words normal = self;
  ASSERT_TRUE(call("anim", "set_timescale(num)", normal << 1.0f));
  world->frame_advance(0.25f);
  ASSERT_TRUE(call("anim", "pause()", self));
  frames(3, 0.25f);
  EXPECT_FLOAT_EQ(a->time, 0.25f) << "paused";
  EXPECT_NEAR(door->get_abs_position().x, 0.25f, 1e-4f);
  ASSERT_TRUE(call("anim", "play()", self));
  // The 0.75 s spent paused are not caught up: 0.25 plus this frame gives 0.5 and not 1.25.
  world->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(a->time, 0.5f) << "resumed at the paused time";
}

TEST_F(AnimScripts, wait_finished_ends_a_loop_at_its_cycles_end_and_a_reversed_one_at_0) {
  struct row {
    float flags;
    int frames;  // of 0.25 s, from 0.5 s into a 1-second cycle
  } rows[] = {{4, 2}, {6, 2}, {0x8 * 0, 2}};
  // Half of the 1-second cycle is left after the first frame in either direction, so two frames of
  // 0.25 s finish it. Flags 4 loops, 6 loops in reverse and 0 plays once; the wait takes LOOPING
  // off, which lets the first two stop at all.
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    entity_anim* a = door->play_anim_slot0(pooled_string("anims\\fan"), 0.0f, static_cast<uint32_t>(r.flags), -1);
    world->frame_advance(0.5f);
    w.exe->frame_dt = 0.25f;
    int frames = -1;
    if (call("anim", "wait_finished()", anim_words(a))) frames = 0;
    for (int frame = 1; frames < 0 && frame <= 20; ++frame) {
      world->frame_advance(0.25f);
      if (repeat("anim", "wait_finished()")) frames = frame;
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_EQ(a->flags & anim_ctrl::LOOPING, 0u);
    EXPECT_FLOAT_EQ(a->time, (a->flags & anim_ctrl::REVERSED) ? 0.0f : 1.0f);
    door->kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(AnimScripts, a_removed_animation_is_a_bad_value_even_once_its_instance_plays_again) {
  ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\fan") << 0.0f << 4.0f));
  entity_anim* a = result_anim();
  // The raw word is kept because the pointer alone cannot tell the removed play from the next one.
  const uint32_t handle = result_word();
  ASSERT_TRUE(call("anim", "kill_anim()", anim_words(handle)));
  EXPECT_EQ(slot0(), nullptr);
  EXPECT_EQ(std::count(world->animations.begin(), world->animations.end(), a), 0);
  ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\fan") << 0.0f << 4.0f));
  EXPECT_EQ(result_anim(), a) << "the pooled instance again";
  EXPECT_NE(result_word(), handle);
  for (const char* signature : {"pause()", "kill_anim()", "wait_finished()"}) {
    SCOPED_TRACE(signature);
    EXPECT_THAT(fatal_of([&] { call("anim", signature, anim_words(handle)); }),
                HasSubstr("reference to bad or uninitialized anim value"));
  }
  EXPECT_EQ(slot0(), a) << "the new play is left alone";
}

TEST_F(AnimScripts, a_loaded_name_is_not_read_again) {
  const call_words name = call_words() << str("anims\\fan");
  // With the file gone, a second reading would fail as it does for anims\shut, so no fatal text
  // means the bank already had the animation.
  std::filesystem::remove(w.folder.path() + "/anims/fan.anml");
  EXPECT_EQ(fatal_of([&] { call("_global_slc", "load_anim(str)", name); }), "");
  EXPECT_EQ(fatal_of([&] { call("load_anim(str)", on_door("anims\\fan")); }), "");
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(AnimScripts, play_takes_back_the_nodes_another_animation_let_go_of_but_not_from_a_higher_one) {
  add_anim("lift", moving_anim(4.0f));
  ASSERT_TRUE(call("play_anim(str,num,num)", on_door("anims\\door") << 0.0f << 4.0f));
  entity_anim* a = result_anim();
  ASSERT_TRUE(call("anim", "pause()", anim_words(a)));
  // Starts at 3 s in a higher slot, so the door's x tells which animation drives it: 3 for lift,
  // the door animation's own time otherwise.
  auto* lift = static_cast<keyframe_anim*>(door->play_anim(ANIM_PRIMARY_B, pooled_string("anims\\lift"), 3.0f, 0, 0));
  world->frame_advance(0.0f);
  EXPECT_NEAR(door->get_abs_position().x, 3.0f, 1e-4f) << "the higher slot drives the door";
  ASSERT_TRUE(call("anim", "play()", anim_words(a)));
  world->frame_advance(0.0f);
  EXPECT_NEAR(door->get_abs_position().x, 3.0f, 1e-4f) << "refused: its priority is lower";
  // Detaching lets go of the node, so the next play can take it back. The door animation had stood
  // at 0 through the frames of zero length, and half a second later x is 0.5 instead of the 3.5
  // lift would give.
  lift->controller_a(0).detach();
  ASSERT_TRUE(call("anim", "play()", anim_words(a)));
  world->frame_advance(0.5f);
  EXPECT_NEAR(door->get_abs_position().x, 0.5f, 1e-4f) << "its own again, resumed from where it was paused";
}

}  // namespace
}  // namespace zv
