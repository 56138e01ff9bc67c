// The movie library's calls on clips made by ffmpeg, and streamed sources on their threads.
#include "hwl/sound/bink.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "hwl/sound/bink_stream.h"
#include "hwl/sound/testing/test_clips.h"
#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using testing_support::aud_fixture;
using testing_support::temp_folder;

// Clips made on first use (each test runs in a process of its own): red, lime and blue for 5
// frames each at 15 fps; 1 s of 440 Hz without video; a one-frame blip.
struct clips {
  temp_folder folder;
  std::map<std::string, std::string> made;
  const char* path(const std::string& which) {
    auto it = made.find(which);
    if (it != made.end()) return it->second.c_str();
    const std::string file = folder.path() + "/" + which + ".bik";
    bool ok = false;
    if (which == "colours") ok = testing_support::make_colour_clip(file, 64, 48, 15, "red,lime,blue", 1.0 / 3);
    else if (which == "tone") ok = testing_support::make_sound_clip(file, 1.0);
    else if (which == "blip") ok = testing_support::make_sound_clip(file, 1.0 / 60);
    if (!ok) ADD_FAILURE() << "ffmpeg could not make the clip " << which;
    return made.emplace(which, ok ? file : std::string()).first->second.c_str();
  }
};
const char* clip(const std::string& which) {
  static clips c;
  return c.path(which);
}

// Red, green and blue bytes of an image pixel in the 32-bit copy format (B, G, R, x).
struct rgb {
  int r, g, b;
};
rgb pixel(const uint8_t* image, int pitch, int x, int y) {
  const uint8_t* p = image + y * pitch + x * 4;
  return rgb{p[2], p[1], p[0]};
}

TEST(Bink, a_colour_clip_decodes_frame_by_frame) {
  bink* movie = bink_open(clip("colours"), 0);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 64u);
  EXPECT_EQ(movie->height, 48u);
  EXPECT_EQ(movie->frames, 15u);
  std::vector<uint8_t> image(64 * 4 * 48);
  const rgb expected[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (uint32_t f = 0; f < movie->frames; ++f) {
    EXPECT_EQ(movie->frame_num, f + 1);
    bink_do_frame(movie);
    bink_copy_to_buffer(movie, image.data(), 64 * 4, 48, 0, 0, BINK_COPY_32);
    const rgb got = pixel(image.data(), 64 * 4, 32, 24);
    const rgb want = expected[f / 5];
    EXPECT_NEAR(got.r, want.r, 8) << "frame " << f;
    EXPECT_NEAR(got.g, want.g, 8) << "frame " << f;
    EXPECT_NEAR(got.b, want.b, 8) << "frame " << f;
    bink_next_frame(movie);
  }
  EXPECT_EQ(movie->frame_num, 1u);  // wrapped to the first frame
  bink_close(movie);
}

TEST(Bink, copies_are_clipped_to_the_image) {
  bink* movie = bink_open(clip("colours"), 0);
  ASSERT_NE(movie, nullptr);
  bink_do_frame(movie);
  struct row {
    uint32_t x;
    int32_t y;
    int first_row, last_row;  // rows of a 32 x 40 image that get the frame
    int last_column;
  };
  const row rows[] = {{0, 0, 0, 39, 31}, {0, -10, 0, 37, 31}, {0, 20, 20, 39, 31}, {16, 0, 0, 39, 31},
                      {0, 40, -1, -1, -1}, {40, 0, -1, -1, -1}, {0, -48, -1, -1, -1}};
  for (const row& r : rows) {
    std::vector<uint8_t> image(32 * 4 * 40 + 64, 0xEE);  // guard bytes after the image
    bink_copy_to_buffer(movie, image.data(), 32 * 4, 40, r.x, r.y, BINK_COPY_32);
    for (int y = 0; y < 40; ++y) {
      const bool painted = image[y * 32 * 4 + (r.x < 32 ? r.x : 0) * 4 + 2] != 0xEE;
      EXPECT_EQ(painted, y >= r.first_row && y <= r.last_row && r.first_row >= 0) << r.x << "," << r.y << " row " << y;
    }
    for (size_t i = 32 * 4 * 40; i < image.size(); ++i) ASSERT_EQ(image[i], 0xEE) << r.x << "," << r.y;
  }
  bink_close(movie);
}

TEST(Bink, frames_fall_due_by_the_clock_and_pausing_stops_it) {
  bink* movie = bink_open(clip("colours"), 0);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(bink_wait(movie), 0);  // the first frame is due at once
  bink_do_frame(movie);
  bink_next_frame(movie);
  bink_pause(movie, 1);
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(bink_wait(movie), 1);  // a paused clock stands still
  bink_pause(movie, 0);
  EXPECT_EQ(movie->pause_on_calls, 1);
  EXPECT_EQ(movie->pause_off_calls, 1);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(bink_wait(movie), 0);
  bink_close(movie);
}

TEST(Bink, a_file_that_is_not_there_or_not_a_movie_does_not_open) {
  temp_folder folder;
  folder.write("junk.bik", "not a movie at all");
  EXPECT_EQ(bink_open((folder.path() + "/missing.bik").c_str(), 0), nullptr);
  EXPECT_EQ(bink_open((folder.path() + "/junk.bik").c_str(), 0), nullptr);
  EXPECT_EQ(bink_open("", 0), nullptr);
}

// The stream on its own. Waits are long: a stream's thread may be slow on a loaded machine, and a
// passing test returns as soon as its condition holds.
bool eventually(const std::function<bool()>& test, std::chrono::milliseconds limit = 60000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(BinkStream, a_missing_file_starts_nothing) {
  bink_stream stream;
  stream.set_file_name("/nowhere/at/all.bik");
  stream.start(false);
  EXPECT_EQ(stream.get_state(), -1);
  stream.stop();  // returns at once
}

TEST(BinkStream, the_thread_applies_pending_volumes_scaled_to_32768) {
  bink_stream stream;
  stream.set_file_name(clip("tone"));
  stream.start(true);
  ASSERT_EQ(stream.get_state(), 0);
  // Louder than full is full, however loud.
  for (const auto& [volume, expected] : {std::pair{1e30f, 32768}, {0.5f, 16384}, {0.0f, 0}, {1.0f, 32768}}) {
    stream.set_volume(volume);
    EXPECT_TRUE(eventually([&, want = expected] { return stream.applied_volume() == want; }))
        << volume;
  }
  stream.stop();
  EXPECT_EQ(stream.get_state(), -1);
}

TEST(BinkStream, a_pause_calls_the_library_once_each_way_and_holds_the_frames) {
  bink_stream stream;
  stream.set_file_name(clip("tone"));
  stream.start(true);
  ASSERT_TRUE(eventually([&] { return stream.frame_counter() > 0; }));
  stream.set_paused(true);
  EXPECT_EQ(stream.get_state(), 1);
  ASSERT_TRUE(eventually([&] { return stream.pause_calls(true) == 1; }));
  const int frames = stream.frame_counter();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(stream.frame_counter(), frames);
  EXPECT_EQ(stream.pause_calls(true), 1);
  stream.set_paused(false);
  ASSERT_TRUE(eventually([&] { return stream.frame_counter() > frames; }));
  EXPECT_EQ(stream.pause_calls(true), 1);
  EXPECT_EQ(stream.pause_calls(false), 1);
}

TEST(BinkStream, a_non_looping_stream_ends_after_its_last_frame) {
  bink_stream stream;
  stream.set_file_name(clip("tone"));
  stream.start(false);
  EXPECT_TRUE(eventually([&] { return stream.get_state() == -1; }));
  EXPECT_EQ(stream.frame_counter(), 30);
}

TEST(BinkStream, a_stream_stopped_or_ended_starts_again_from_its_first_frame_unpaused) {
  bink_stream stream;
  stream.set_file_name(clip("tone"));
  stream.start(false);
  ASSERT_TRUE(eventually([&] { return stream.get_state() == -1; }));
  ASSERT_EQ(stream.frame_counter(), 30);
  // Started again after its end, it ends again after its last frame.
  stream.start(false);
  EXPECT_EQ(stream.get_state(), 0);
  ASSERT_TRUE(eventually([&] { return stream.frame_counter() > 0; }));
  stream.set_paused(true);
  EXPECT_EQ(stream.get_state(), 1);
  ASSERT_TRUE(eventually([&] { return stream.pause_calls(true) == 1; }));
  stream.stop();
  EXPECT_EQ(stream.get_state(), -1);
  // Stopped while paused, it starts playing, not paused.
  stream.start(false);
  EXPECT_EQ(stream.get_state(), 0);
  EXPECT_EQ(stream.pause_calls(true), 0);
  ASSERT_TRUE(eventually([&] { return stream.get_state() == -1; }));
  EXPECT_EQ(stream.frame_counter(), 30);
  stream.stop();  // ended by itself: returns at once
}

TEST(BinkStream, a_thousand_starts_and_stops_never_hang) {
  bink_stream stream;
  for (int i = 0; i < 1000; ++i) {
    // The one-frame clip often ends by itself before the stop: the stop must not wait for it.
    stream.set_file_name(i % 2 == 0 ? clip("blip") : clip("tone"));
    stream.start(i % 3 == 0);
    if (i % 7 == 0) std::this_thread::sleep_for(1ms);
    if (i % 5 == 0) stream.set_paused(true);
    stream.stop();
    ASSERT_EQ(stream.get_state(), -1) << i;
  }
}

// Streamed sources through the sound layer.
class AudPcStreams : public aud_fixture {
protected:
  AudPcStreams() {
    folder.make_folder("data/music");
    testing_support::make_sound_clip(folder.path() + "/data/music/theme.bik", 1.0);
    define("music\\theme bink music\nmusic\\gone bink\n");
    theme = layer.load_sound("theme");
    gone = layer.load_sound("gone");
  }
  audSourceId theme = 0, gone = 0;
};

TEST_F(AudPcStreams, a_streamed_sound_is_heard_and_freed_the_frame_after_it_ends) {
  ASSERT_NE(theme, 0);
  const audInstanceId id = layer.new_instance(theme);
  ASSERT_NE(layer.instance_stream(id), nullptr);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  ASSERT_TRUE(eventually([&] { return layer.instance_stream(id)->frame_counter() >= 5; }));
  EXPECT_GT(peak(render(4096)), 0.05f);  // ffmpeg's sine is at an eighth of full scale
  ASSERT_TRUE(eventually([&] { return layer.instance_stream(id)->get_state() == -1; }));
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
}

TEST_F(AudPcStreams, a_closed_movie_leaves_no_sound_buffers_on_the_device) {
  const auto buffers = [] {
    int n = 0;
    for (ALuint name = 1; name <= 4096; ++name) n += alIsBuffer(name) ? 1 : 0;
    return n;
  };
  ASSERT_EQ(buffers(), 0);
  bink* movie = bink_open((folder.path() + "/data/music/theme.bik").c_str(), 0);
  ASSERT_NE(movie, nullptr);
  for (int f = 0; f < 10; ++f) {
    bink_do_frame(movie);
    bink_next_frame(movie);
  }
  EXPECT_GT(buffers(), 0);  // the decoded sound waits on the movie's voice
  bink_close(movie);
  EXPECT_EQ(buffers(), 0);
}

TEST_F(AudPcStreams, a_stream_whose_file_is_missing_is_freed_at_the_next_frame) {
  const audInstanceId id = layer.new_instance(gone);
  ASSERT_NE(id, 0);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
}

TEST_F(AudPcStreams, the_frame_hands_the_stream_its_volume_and_pauses_reach_it) {
  const audInstanceId id = layer.new_instance(theme);
  layer.set_type_volume(AUD_TYPE_MUSIC, 0.5f);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  bink_stream* stream = layer.instance_stream(id);
  EXPECT_TRUE(eventually([&] { return stream->applied_volume() == 16384; }));
  layer.set_sound_param(id, AUD_PARAM_PITCH, 2.0f);  // streams keep no pitch
  EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_PITCH), 1.0f);
  layer.pause_all_sounds();
  EXPECT_EQ(stream->get_state(), 1);
  layer.unpause_all_sounds();
  EXPECT_EQ(stream->get_state(), 0);
  layer.stop_sound(id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
}

}  // namespace
}  // namespace zv
