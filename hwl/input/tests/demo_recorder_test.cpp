/*
 * Runs a real demo recorder on top of a real input manager, with a scripted pad as the input
 * source, and checks what a game would read. A test picks recording or playback through the
 * startup options, calls start_for_level, then repeats frame(), which sets the pad, polls, steps
 * the recorder and reads the controls. What the recorder asks of the game comes back through
 * input_host callbacks into a log. Files live in a temporary data folder, where tests also plant
 * handmade recordings. The order inside a frame matters, because playback and recording both turn
 * on the recorder's step preceding the reads.
 */
#include "hwl/input/demo_recorder_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/os_file.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

using testing::scripted_input_device;
using testing_support::temp_folder;

// The pointer has no initial value, so the fixture fills it before it builds the manager on this
// source.
struct one_pad : input_device_source {
  scripted_input_device* pad;
  void enumerate(input_manager& m) override { m.add_device(pad); }
};

// What the game was asked by the recorder.
struct game_log {
  // Scene and mission of the latest level request, such as "M0menu\\menu,-1"; empty while none was
  // made.
  std::string requested;
  // Counts calls of set_demo_playing whatever value they pass, since the callback ignores its
  // argument.
  int demo_playing_cleared = 0;
  bool level_loaded = true;
};
// The host callbacks capture nothing, so they reach the running fixture's log through this
// pointer.
game_log* log_ = nullptr;

// Controls of the scripted game: 10 a button (pad input 0), 2 a stick axis (input 1), 215 start
// (input 2).
class DemoRecorder : public ::testing::Test {
protected:
  // Device number 1 with three inputs must agree with add(), which binds every control to device
  // 1.
  DemoRecorder() : options(startup_options::defaults_only{}), pad(1, 3) {
    dir.make_folder("DEMO");
    set_data_folder(pooled_string(dir.engine().c_str()));
    source.pad = &pad;
    manager = std::make_unique<input_manager_impl>(&source);
    input_manager::instance = manager.get();
    add(10, false, 0);
    add(2, true, 1);
    add(215, false, 2);
    log_ = &log;
    input_host host;
    host.level_loaded = [] { return log_->level_loaded; };
    host.request_level_load = [](const char* scene, const char*, int32_t mission) {
      log_->requested = std::string(scene) + "," + std::to_string(mission);
    };
    host.set_demo_playing = [](bool) { ++log_->demo_playing_cleared; };
    set_input_host(host);
    recorder = std::make_unique<demo_recorder_impl>();
    demo_recorder::instance = recorder.get();
    // A value unlike the recorder's own 20, so a test can tell that the lock it found was put back
    // when the demo ended.
    options.ints[startup_int::FRAME_LOCK] = 7;
  }
  ~DemoRecorder() override {
    // The instances and the host are reset here because members are destroyed after this body; the
    // pointers then don't outlive the objects, nor the callbacks the log.
    demo_recorder::instance = nullptr;
    input_manager::instance = nullptr;
    set_input_host(input_host{});
    set_data_folder(pooled_string());
  }
  void add(int32_t id, bool analog, int32_t code) {
    game_control c;
    c.id = id;
    c.analog = analog;
    manager->add_control(c);
    // The pad has no code map, so code is directly the index of the pad input.
    manager->bind_control(id, 1, code);
  }
  // One application frame: the devices' new values, the recorder's step, then the game's reads.
  node_vector<float> frame(float button, float stick, float start) {
    // set() moves the present value to previous, so the pad's delta is the change since the last
    // frame: a button going 0, 1, 1 gives deltas 1, then 0.
    pad.set(0, button);
    pad.set(1, stick);
    pad.set(2, start);
    manager->poll_devices();
    // Must come before the reads: in playback it brings in the frame they are answered from, and
    // in recording it writes the frame made by the reads since the previous step.
    recorder->frame_advance();
    // These reads are what a recording captures as the game's input. Control 215 is left out
    // because the recorder looks at start itself.
    return {manager->get_control_state(10), manager->get_control_delta(10), manager->get_control_state(2),
            manager->get_control_delta(2)};
  }
  std::string file(const char* name) const { return dir.read(name); }

  // Declaration order sets the teardown: the recorder goes before the manager, the manager before
  // the source and pad it uses, and the folder last.
  temp_folder dir;
  startup_options options;
  scripted_input_device pad;
  one_pad source;
  std::unique_ptr<input_manager_impl> manager;
  std::unique_ptr<demo_recorder_impl> recorder;
  game_log log;
};

// What follows the last backslash is cut to its last seven characters, then the digit is added:
// "suaxdemo" gives "uaxdemo2", the shorter "menu" stays whole, and a path ending in a backslash
// leaves the digit alone.
TEST(DemoRecorderName, the_file_takes_the_last_seven_characters_of_the_scene) {
  struct {
    const char* scene;
    int32_t digit;
    const char* expected;
  } cases[] = {
      {"M2subway\\suaxdemo", 2, "DEMO\\uaxdemo2.dem"},
      {"M0menu\\menu", 1, "DEMO\\menu1.dem"},
      {"levelname_long", 3, "DEMO\\me_long3.dem"},
      {"a\\b\\", 1, "DEMO\\1.dem"},
  };
  for (auto c : cases) {
    EXPECT_STREQ(demo_recorder_impl::demo_file_name(pooled_string(c.scene), c.digit).c_str(), c.expected);
  }
}

TEST_F(DemoRecorder, a_recording_replays_the_same_control_values_frame_by_frame) {
  options.ints[startup_int::RECORD_DEMO] = 2;
  // False here does not mean failure: recording has begun. The playback further down answers true.
  ASSERT_FALSE(recorder->start_for_level(pooled_string("M2subway\\suaxdemo")));
  EXPECT_EQ(options.ints[startup_int::FRAME_LOCK], 20);
  const float buttons[] = {0, 1, 1, 0, 1, 0, 0, 1};
  const float sticks[] = {0, 0.25f, -0.5f, -0.5f, 1, 0.125f, 0, 0};
  node_vector<node_vector<float>> recorded;
  for (int i = 0; i < 8; ++i) recorded.push_back(frame(buttons[i], sticks[i], 0));
  frame(0, 0, 1);  // start: the step writes frame 8, reads start held and writes the file
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
  EXPECT_EQ(options.ints[startup_int::FRAME_LOCK], 7);
  ASSERT_NE(file("DEMO/uaxdemo2.dem"), "<missing>");
  EXPECT_FALSE(dir.exists("DEMO/uaxdemo2.dem.tmp"));

  options.ints[startup_int::RECORD_DEMO] = 0;
  options.ints[startup_int::PLAYBACK_DEMO] = 2;
  ASSERT_TRUE(recorder->start_for_level(pooled_string("M2subway\\suaxdemo")));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(frame(0, 0.9f, 0), recorded[i]) << "frame " << i;  // the devices are not heard
  }
  // Running out is noticed by the step that looks for a ninth frame, so after eight the mode is
  // still playback.
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_playback);
  frame(0, 0, 0);  // end of the stream: back to the front end
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
  EXPECT_EQ(log.requested, "M0menu\\menu,-1");
  // Left at 2, the option would ask for a playback again when the next level starts.
  EXPECT_EQ(options.ints[startup_int::PLAYBACK_DEMO], -1);
  EXPECT_EQ(options.ints[startup_int::FRAME_LOCK], 7);
  // The log is not cleared between the two halves, so this allows one call for the recording and
  // the playback together.
  EXPECT_EQ(log.demo_playing_cleared, 1);
}

TEST_F(DemoRecorder, the_empty_frame_file_plays_one_frame_of_zeros) {
  const std::string bytes = testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/empty_frame.dem");
  dir.write("DEMO/menu4.dem", bytes);
  options.ints[startup_int::PLAYBACK_DEMO] = 4;
  ASSERT_TRUE(recorder->start_for_level(pooled_string("M0menu\\menu")));
  // Button and stick are both at 1 on the pad, yet a control absent from the frame reads as 0
  // rather than falling back to the device.
  EXPECT_EQ(frame(1, 1, 0), (node_vector<float>{0, 0, 0, 0}));
  int32_t n = 0;
  // List 0 holds the states and list 1 the deltas; the count includes the terminator.
  recorder->list(0, n);
  EXPECT_EQ(n, 1);  // only the terminator
  recorder->list(1, n);
  EXPECT_EQ(n, 1);
  frame(0, 0, 0);
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
}

TEST_F(DemoRecorder, a_file_of_the_other_byte_order_is_swapped_word_by_word) {
  demo_stream s;
  s.init(200);
  const float one = 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &one, 4);
  // One frame is a state list, then a delta list, each made of value and id pairs and closed by a
  // pair of zeros. Here control 10 has state 1.0 and the delta list is empty.
  for (uint32_t w : {bits, 10u, 0u, 0u, 0u, 0u}) s.put(w);
  std::string native(reinterpret_cast<const char*>(s.data()), s.byte_count());
  // The stream need not end on a word boundary, but the loop below swaps whole words; 13 bytes,
  // for example, are padded to 16 before the end word is added.
  native.resize((native.size() + 3) & ~size_t{3}, '\0');
  native += std::string("\x43\x78\xEF\x3D", 4);
  std::string swapped = native;
  for (size_t at = 0; at < swapped.size(); at += 4) std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
  dir.write("DEMO/menu5.dem", swapped);
  options.ints[startup_int::PLAYBACK_DEMO] = 5;
  recorder->start_for_level(pooled_string("M0menu\\menu"));
  EXPECT_EQ(frame(0, 0, 0)[0], 1.0f);
}

TEST_F(DemoRecorder, start_during_playback_aborts_to_the_menu_even_under_the_soak_test) {
  options.flags[startup_flag::DEMO_SOAK_TEST] = true;
  dir.write("DEMO/menu6.dem", testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/empty_frame.dem"));
  options.ints[startup_int::PLAYBACK_DEMO] = 6;
  recorder->start_for_level(pooled_string("M0menu\\menu"));
  // This is the first step and the file still has a frame to give, so the switch to off comes from
  // start and not from the end of the stream.
  frame(0, 0, 0.3f);  // start read with the recorder off: above 0.2
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
  EXPECT_EQ(options.ints[startup_int::FRAME_LOCK], 7);
  EXPECT_EQ(log.requested, "M0menu\\menu,-1");
}

TEST_F(DemoRecorder, a_missing_file_ends_the_playback_at_the_first_step) {
  options.ints[startup_int::PLAYBACK_DEMO] = 1;
  // True says that playback was chosen, not that the file could be read; the failure surfaces at
  // the first step, which asks for the menu.
  ASSERT_TRUE(recorder->start_for_level(pooled_string("nowhere\\level")));
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_playback);
  frame(0, 0, 0);
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
  EXPECT_EQ(log.requested, "M0menu\\menu,-1");
}

TEST_F(DemoRecorder, lists_hold_thirty_values_when_recording_and_playing) {
  recorder->set_mode(demo_recorder::mode_recording);
  for (int32_t id = 1; id <= 35; ++id) {
    float v = 1.0f;
    recorder->filter_value(id, v, 0);
  }
  int32_t n = 0;
  recorder->list(0, n);
  // Of the 35 values offered, those past the thirtieth are dropped.
  EXPECT_EQ(n, 30);

  // A frame of 31 values and no terminator where it must be ends the playback.
  demo_stream s;
  s.init(1000);
  const float one = 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &one, 4);
  for (uint32_t id = 1; id <= 31; ++id) {
    s.put(bits);
    s.put(id);
  }
  std::string bytes(reinterpret_cast<const char*>(s.data()), s.byte_count());
  dir.write("DEMO/menu7.dem", bytes + std::string("\x43\x78\xEF\x3D", 4));
  options.ints[startup_int::PLAYBACK_DEMO] = 7;
  recorder->start_for_level(pooled_string("M0menu\\menu"));
  frame(0, 0, 0);
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
}

// The bytes of a recording file: the stream of the words, then the end word unless left off.
std::string recording(const std::vector<uint32_t>& words, bool end_word = true) {
  demo_stream s;
  s.init(1000);
  for (uint32_t w : words) s.put(w);
  // No padding is needed before the end word here; the byte order test pads because it swaps whole
  // words.
  std::string bytes(reinterpret_cast<const char*>(s.data()), s.byte_count());
  return end_word ? bytes + std::string("\x43\x78\xEF\x3D", 4) : bytes;
}

TEST_F(DemoRecorder, a_damaged_recording_is_told_and_played_no_further) {
  constexpr uint32_t one = 0x3F800000u, nan = 0x7FC00000u, inf = 0x7F800000u;
  // Six words a frame: the pair for control 10, the zero pair closing the states, and the zero
  // pair of an empty delta list.
  const std::vector<uint32_t> two_frames = {one, 10, 0, 0, 0, 0, one, 10, 0, 0, 0, 0};
  std::vector<uint32_t> long_list;
  for (uint32_t id = 1; id <= 31; ++id) long_list.insert(long_list.end(), {one, id});
  const std::string whole = recording(two_frames);
  // A missing end word is found before anything plays, so those rows expect 0 frames. Damage
  // behind a good end word shows when its frame is reached, so the sound frames before it still
  // play.
  const struct {
    const char* name;
    std::string bytes;
    int frames;           // frames played before it ends
    const char* warning;  // after the file's name; null: none
  } rows[] = {
      {"a whole recording", whole, 2, nullptr},
      {"cut short: no end word", whole.substr(0, whole.size() - 6), 0,
       ": not a whole demo recording (no end word); it is not played"},
      {"three bytes", "ABC", 0, ": not a whole demo recording (no end word); it is not played"},
      {"cut inside the second frame", recording({one, 10, 0, 0, 0, 0, one, 10}), 1,
       ": the demo recording is damaged in frame 2; its playback ends there"},
      {"a list of 31 values", recording(long_list), 0, ": the demo recording is damaged in frame 1; its playback ends there"},
      {"a value that is not a number", recording({nan, 10, 0, 0, 0, 0}), 0,
       ": the demo recording is damaged in frame 1; its playback ends there"},
      {"an infinite value", recording({one, 10, 0, 0, 0, 0, inf, 10, 0, 0, 0, 0}), 1,
       ": the demo recording is damaged in frame 2; its playback ends there"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    dir.write("DEMO/menu8.dem", r.bytes);
    // Set again for each row, because the end of a playback puts the option to -1; the request is
    // cleared too, or the previous row's identical text would satisfy the check.
    options.ints[startup_int::PLAYBACK_DEMO] = 8;
    log.requested.clear();
    test_support::report_capture capture;
    recorder->start_for_level(pooled_string("M0menu\\menu"));
    int played = 0;
    // Counts the steps that leave playback running: a whole recording of two frames goes off on
    // the third step with played at 2. The limit of 5 lies above any expected count, so a playback
    // that never ends fails instead of hanging.
    for (; played < 5; ++played) {
      frame(0, 0, 0);
      if (recorder->get_mode() == demo_recorder::mode_off) break;
    }
    EXPECT_EQ(played, r.frames);
    EXPECT_EQ(log.requested, "M0menu\\menu,-1") << "back to the front end";
    const std::string& told = test_support::report_capture::debug_output;
    if (r.warning == nullptr) {
      EXPECT_EQ(told, "");
    } else {
      EXPECT_NE(told.find(std::string("DEMO\\menu8.dem") + r.warning), std::string::npos) << told;
    }
  }
}

TEST_F(DemoRecorder, attract_demos_cycle_through_the_table_when_their_files_exist) {
  recorder->play_next_demo();
  EXPECT_EQ(log.requested, "");  // no file: nothing happens
  // The content can be a dummy since the levels are requested but not started here. The names
  // follow the scene rule: "venbdemo" loses its first letter and gains the digit 1.
  for (const char* name : {"DEMO/ricdemo1.dem", "DEMO/uaxdemo1.dem", "DEMO/enbdemo1.dem"}) dir.write(name, "x");
  const char* expected[] = {"M1origin\\oricdemo,-1", "M2subway\\suaxdemo,-1", "m4venkar\\venbdemo,-1",
                            "M1origin\\oricdemo,-1"};
  for (const char* e : expected) {
    recorder->play_next_demo();
    EXPECT_EQ(log.requested, e);
  }
  EXPECT_EQ(options.ints[startup_int::PLAYBACK_DEMO], 1);
  EXPECT_TRUE(manager->vibration_disabled());
}

TEST_F(DemoRecorder, a_recording_that_cannot_be_written_still_switches_off) {
  options.ints[startup_int::RECORD_DEMO] = 1;
  recorder->start_for_level(pooled_string("nofolder\\x"));
  // Comes after start_for_level, which derives a file name from the level and would replace this
  // one.
  recorder->set_file_name(pooled_string("NOFOLDER\\x1.dem"));
  frame(0, 0, 0);
  frame(0, 0, 1);
  frame(0, 0, 1);
  EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
  EXPECT_FALSE(dir.exists("NOFOLDER"));
}

TEST_F(DemoRecorder, a_recording_in_progress_is_written_when_its_level_goes_or_the_program_ends) {
  enum class ending { level_unloads, next_level_loads, program_ends };
  for (ending e : {ending::level_unloads, ending::next_level_loads, ending::program_ends}) {
    SCOPED_TRACE(static_cast<int>(e));
    // The program_ends case destroys the recorder; rebuilding it keeps the cases independent of
    // their order.
    if (!recorder) recorder = std::make_unique<demo_recorder_impl>();
    log.level_loaded = true;
    options.ints[startup_int::RECORD_DEMO] = 3;
    recorder->start_for_level(pooled_string("M2subway\\suaxdemo"));
    for (int i = 0; i < 6; ++i) frame(static_cast<float>(i % 2), 0.5f, 0);
    EXPECT_FALSE(dir.exists("DEMO/uaxdemo3.dem"));  // nothing is written while it runs
    // None of these uses the start button: the step notices the unloaded level through the host,
    // start_for_level closes the old recording even with recording switched off, and the
    // destructor does so at the end.
    switch (e) {
      case ending::level_unloads:
        log.level_loaded = false;
        recorder->frame_advance();
        break;
      case ending::next_level_loads:
        options.ints[startup_int::RECORD_DEMO] = 0;
        recorder->start_for_level(pooled_string("M1other\\other"));
        break;
      case ending::program_ends:
        recorder.reset();
        break;
    }
    ASSERT_TRUE(dir.exists("DEMO/uaxdemo3.dem"));
    EXPECT_FALSE(dir.exists("DEMO/uaxdemo3.dem.tmp"));
    if (recorder) {
      EXPECT_EQ(recorder->get_mode(), demo_recorder::mode_off);
    }
    EXPECT_EQ(options.ints[startup_int::FRAME_LOCK], 7);
    // The file holds the recorded frames.
    demo_recorder_impl player;
    // A second recorder reads the file, as the first no longer exists in the last case.
    player.set_file_name(pooled_string("DEMO\\uaxdemo3.dem"));
    ASSERT_TRUE(player.read_recording());
    uint32_t w = 0;
    int words = 0;
    while (player.stream()->get(w)) ++words;
    // A floor of 16 words: four of the six frames, at two zero pairs or four words each, before
    // any values are counted.
    EXPECT_GE(words, 4 * 4);  // frames of at least two terminators each
    // The next case checks that the file is absent while recording, so this one's must go.
    std::remove((dir.path() + "/DEMO/uaxdemo3.dem").c_str());
  }
}

TEST_F(DemoRecorder, until_the_level_after_a_playback_has_loaded_reports_say_the_demo_ended) {
  testing_support::scoped_instance<context_stack> context;
  dir.write("DEMO/menu4.dem", testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/empty_frame.dem"));
  options.ints[startup_int::PLAYBACK_DEMO] = 4;
  ASSERT_TRUE(recorder->start_for_level(pooled_string("M0menu\\menu")));
  frame(0, 0, 0);
  EXPECT_STREQ(context->get_text(), "");
  frame(0, 0, 0);  // the end of the stream asks for the front end through the game's level request
  EXPECT_EQ(log.requested, "M0menu\\menu,-1");
  const char* const ended = "[demo DEMO\\menu4.dem ended]->";
  EXPECT_STREQ(context->get_text(), ended);
  // The label has to survive frames without a level and stay beneath what the loading pushes; the
  // step that finds a level loaded again removes it.
  log.level_loaded = false;  // the game unloads the demo's level and loads the one asked for
  frame(0, 0, 0);
  context->push(pooled_string("M0menu\\menu.scn"));
  EXPECT_STREQ(context->get_text(), (std::string(ended) + "[M0menu\\menu.scn]->").c_str());
  context->pop();
  log.level_loaded = true;
  frame(0, 0, 0);
  EXPECT_STREQ(context->get_text(), "");
}

uint32_t fake_now = 0;
// Every reading moves time on by 10 ms, so a wait that polls this clock ends without real time
// passing.
uint32_t fake_clock() { return fake_now += 10; }

TEST(DemoRecorderPace, frames_are_paced_to_fifty_milliseconds_while_a_demo_runs) {
  demo_recorder_impl r(fake_clock);
  // Taken after construction, so a reading made there would not count; from here even one reading
  // while off would break the equality below.
  const uint32_t before = fake_now;
  r.pace_frame();
  EXPECT_EQ(fake_now, before);  // off: no wait
  r.set_mode(demo_recorder::mode_playback);
  r.pace_frame();
  // At 10 ms a reading, this needs at least five readings; further ones may overshoot, hence no
  // exact value.
  EXPECT_GE(fake_now - before, 50u);
}

}  // namespace
}  // namespace zv
