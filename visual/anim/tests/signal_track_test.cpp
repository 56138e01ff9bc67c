// Signal tracks: the keys a frame passed, forward, reversed and across a wrap, the first frames after
// a bind and a reset, and the unused text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "visual/anim/signal_track.h"
#include "visual/anim/tests/anim_support.h"

namespace zv {
namespace {

using testing_support::anmx_description;
using testing_support::fatal_text;
using testing_support::fixed_image;

// Keys at the given times, key i raising signal i.
fixed_image keys_at(const std::vector<float>& times) {
  // Signal i is bit i of key i's mask, so the numbers collected in a test read directly as key
  // indices. The mask has 32 bits, which limits this helper to 32 times.
  anmx_description d;
  d.add_root("");
  d.node(0).has_signals = true;
  for (size_t i = 0; i < times.size(); ++i) d.node(0).signals.push_back({times[i], 1u << i});
  return fixed_image(tools::anmx_bytes(d));
}

// Each call of passed binds a fresh track, so rows in a table don't inherit a last time from one
// another even though they share one image.
class SignalTrack : public ::testing::Test {
protected:
  // The signals raised stepping from `from` to `to`.
  std::vector<uint16_t> passed(fixed_image& image, float from, float to, uint32_t flags) {
    signal_track t;
    t.bind(image.tree().signals(0), flags);
    node_vector<uint16_t> out;
    // A bind already stands at 0, so that start needs no extra step. For any other start this call
    // moves the track there. The expected rows rely on collect replacing what out held: stepping
    // to 0.3 passes keys 0 and 1, yet the first row expects just 2 and 3.
    if (from != 0.0f) t.collect(anim_clock{from, 1.0f, flags}, out);
    t.collect(anim_clock{to, 1.0f, flags}, out);
    return std::vector<uint16_t>(out.begin(), out.end());
  }
  testing_support::scoped_instance<body_part_table> body_parts;
};

TEST_F(SignalTrack, the_keys_passed_fire_forward_reversed_and_across_a_wrap) {
  // Keys 0..4 at 0.05, 0.1, 0.4, 0.5, 0.95.
  fixed_image image = keys_at({0.05f, 0.1f, 0.4f, 0.5f, 0.95f});
  // No row sets a wrap flag, so the track has to tell a wrap from the time moving against the play
  // direction. From 0.9 to 0.2 it passes 0.95, then 0.05 and 0.1, but the signals come out in key
  // order as 0, 1, 4. The new time is inclusive both ways: 0.5 fires going forward to 0.5, and 0.4
  // fires going back to 0.4.
  const uint32_t back = play_flag::REVERSE;
  struct row {
    const char* what;
    float from, to;
    uint32_t flags;
    std::vector<uint16_t> fired;
  } rows[] = {
      {"forward progress", 0.3f, 0.5f, 0, {2, 3}},
      {"a forward wrap from 0.9 to 0.2", 0.9f, 0.2f, 0, {0, 1, 4}},
      {"a reversed step from 0.6 to 0.4", 0.6f, 0.4f, back, {2, 3}},
      {"a reversed wrap from 0.1 to 0.8", 0.1f, 0.8f, back, {0, 1, 4}},
      {"no time passed", 0.5f, 0.5f, 0, {}},
      {"forward, exclusive of the old time", 0.4f, 0.45f, 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(passed(image, r.from, r.to, r.flags), r.fired);
  }
}

TEST_F(SignalTrack, a_bind_starts_at_0_so_a_key_at_0_waits_while_one_just_after_fires) {
  // The interval from the bind is open at 0 and closed at 0.02, so key 1 at 0.01 falls inside it
  // and key 0 does not.
  fixed_image image = keys_at({0.0f, 0.01f});
  EXPECT_EQ(passed(image, 0.0f, 0.02f, 0), (std::vector<uint16_t>{1}));
}

TEST_F(SignalTrack, the_first_collection_after_a_reset_fires_nothing) {
  fixed_image image = keys_at({0.2f, 0.6f});
  signal_track t;
  t.bind(image.tree().signals(0), 0);
  node_vector<uint16_t> out;
  t.reset();
  // The negative time stands for no previous collection, which is why the step to 0.7 fires
  // neither key although both lie below it.
  EXPECT_EQ(t.last_time(), -1.0f);
  t.collect(anim_clock{0.7f, 1.0f, 0}, out);
  EXPECT_TRUE(out.empty());
  t.collect(anim_clock{0.1f, 1.0f, 0}, out);  // wrapped: the key at 0.6 stays behind, 0.2 not reached
  EXPECT_TRUE(out.empty());
  t.collect(anim_clock{0.3f, 1.0f, 0}, out);
  // Firing key 0 shows that the silent collections still stored their times: this step runs from
  // 0.1 to 0.3 and passes 0.2.
  EXPECT_EQ(out, (node_vector<uint16_t>{0}));
}

TEST_F(SignalTrack, a_key_raises_its_mask_bits_from_0_up) {
  anmx_description d;
  d.add_root("");
  d.node(0).has_signals = true;
  // The bits are given out of order, and bit 31 is the top of the mask, so this covers both the
  // sorting and the last usable signal.
  d.node(0).signals = {{0.5f, (1u << 9) | (1u << 3) | (1u << 31)}};
  fixed_image image(tools::anmx_bytes(d));
  EXPECT_EQ(passed(image, 0.0f, 0.6f, 0), (std::vector<uint16_t>{3, 9, 31}));
}

class SignalTrackText : public testing_support::reader_test {
protected:
  // The text goes through a real file opened in text mode, because the reader takes a chunk_file.
  // The keys are copied out into a plain vector for comparison.
  std::vector<signal_key> read(const std::string& text, float* end = nullptr) {
    const std::string name = write_case(text);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read | chunk_file::text_only);
    node_vector<signal_key> keys;
    float end_time = -1;
    signal_track::read(file, keys, end_time);
    if (end != nullptr) *end = end_time;
    return std::vector<signal_key>(keys.begin(), keys.end());
  }
};

TEST_F(SignalTrackText, names_resolve_by_the_entity_kind_into_key_masks) {
  float end = 0;
  // The second key shows a scope prefix being dropped and a carriage return, a line feed and an
  // empty line all acting as separators. The third has no names, so the end time stays at 0.5, the
  // last key kept, and not 0.75.
  const std::vector<signal_key> keys =
      read("entity CONGLOMERATE keys 3 0.25 \"FOOTSTEP_L\" 0.5 \"entity::DAMAGED\r\n\nATTACK\" 0.75 \"\" chunkend", &end);
  ASSERT_EQ(keys.size(), 2u) << "a key without names is left out";
  EXPECT_FLOAT_EQ(keys[0].time, 0.25f);
  EXPECT_EQ(keys[0].mask, 1u << entity::FOOTSTEP_L);
  EXPECT_EQ(keys[1].mask, (1u << entity::DAMAGED) | (1u << entity::ATTACK));
  EXPECT_FLOAT_EQ(end, 0.5f);
  // A turret's names all take the number of the name before them in the key.
  EXPECT_EQ(read("entity TURRET keys 1 0.5 \"anything\nelse\" chunkend")[0].mask, 1u);
  EXPECT_EQ(read("keys 1 0.1 \"USE_ITEM\" chunkend")[0].mask, 1u << entity::USE_ITEM) << "before any kind";
}

// Signal 32 is the first that has no bit in a 32-bit mask, so BOUNCED tests the exact limit.
// DAMAGED resolves for a CONGLOMERATE in the test above but not for a LIGHT, so names are looked
// up per kind.
TEST_F(SignalTrackText, unknown_kinds_and_names_and_signals_past_31_are_fatal) {
  struct row {
    const char* text;
    std::string report;
  } rows[] = {
      {"entity DRAGON chunkend", ": unknown entity type in signal_track : DRAGON\n"},
      {"entity MARKER keys 1 0.5 \"DANCE\" chunkend", "Unknown signal DANCE for entity MARKER\n"},
      {"entity LIGHT keys 1 0.5 \"DAMAGED\" chunkend", "Unknown signal DAMAGED for entity LIGHT\n"},
      {"entity ITEM keys 1 0.5 \"PICKUP\" chunkend", ": signal PICKUP (38) of entity ITEM cannot be put on a signal track\n"},
      {"entity ENTITY keys 1 0.5 \"BOUNCED\" chunkend", ": signal BOUNCED (32) of entity ENTITY cannot be put on a signal track\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string report = fatal_text([&] { read(r.text); });
    // The report is searched for the expected part and not compared whole, since several messages
    // begin with a colon that follows other text.
    EXPECT_NE(report.find(r.report), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace zv
