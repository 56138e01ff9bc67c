// The movie player over ffmpeg-made clips, drawing onto a back buffer of memory.
#include "hwl/movie/movie_player.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/sound/bink.h"
#include "hwl/sound/testing/aud_double.h"
#include "hwl/sound/testing/test_clips.h"

namespace zv {
namespace {

using testing_support::temp_folder;

// The renderer's surfaces as plain memory: a 32-bit back buffer of the size asked for and the
// staging image; every flip keeps the back buffer's centre pixel.
class memory_screen {
public:
  // Sets `current` first, because the table's entries are lambdas without captures and reach the
  // surfaces only through it. The recorder's table is copied after its install, so entries not
  // replaced below stay the recorder's.
  memory_screen(uint32_t width, uint32_t height, uint32_t format = 22) {
    current = this;
    back.surface = {width, height, format, nullptr};
    back.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    recorder.install();
    table = *gfx_installed_api();
    table.get_back_buffer = [] { return &current->back.surface; };
    table.release_surface = [](gfxSurface*) {};
    // Rounds each side up to a power of two, so 640x480 becomes 1024x512. Image and guard start as
    // 0xEE, which lets the tests tell painted bytes from untouched ones.
    table.make_staging_surface = [](uint32_t w, uint32_t h, uint32_t f) -> gfxSurface* {
      uint32_t pw = 1, ph = 1;
      while (pw < w) pw <<= 1;
      while (ph < h) ph <<= 1;
      current->image.surface = {pw, ph, f, nullptr};
      current->image.pixels.assign(static_cast<size_t>(pw) * ph * 4 + guard, 0xEE);
      ++current->images_made;
      return &current->image.surface;
    };
    table.release_staging_surface = [](gfxSurface*) { ++current->images_released; };
    // A surface other than the image counts as the back buffer. The pitch is width times 4
    // whatever the format code, so a 1024-wide image has rows of 4096 bytes.
    table.lock_surface = [](gfxSurface* s, int* pitch) -> void* {
      plane& p = s == &current->image.surface ? current->image : current->back;
      *pitch = static_cast<int>(p.surface.width * 4);
      return p.pixels.data();
    };
    table.unlock_surface = [](gfxSurface*) {};
    // Copies the destination's area from the source's top-left corner, row by row because the
    // widths may differ: for 640x480, 2560 bytes out of each 4096-byte image row. Nothing is
    // clipped, so the source must be at least as large as the destination.
    table.copy_surface = [](gfxSurface* from, gfxSurface* to) {
      plane& src = from == &current->image.surface ? current->image : current->back;
      plane& dst = to == &current->image.surface ? current->image : current->back;
      for (uint32_t y = 0; y < dst.surface.height; ++y)
        std::memcpy(&dst.pixels[y * dst.surface.width * 4], &src.pixels[y * src.surface.width * 4],
                    dst.surface.width * 4);
    };
    table.flip = [] {
      const plane& b = current->back;
      // Byte offset of the centre pixel: for 640x480 it is (240 * 640 + 320) * 4 = 615680. Pixels
      // lie in memory as blue, green, red, so the bytes are read backwards to fill r, g, b.
      const size_t at = ((b.surface.height / 2) * b.surface.width + b.surface.width / 2) * 4;
      current->flips.push_back({b.pixels[at + 2], b.pixels[at + 1], b.pixels[at]});
    };
    gfx_install_api(&table);
  }
  ~memory_screen() { current = nullptr; }

  struct plane {
    gfxSurface surface;
    std::vector<uint8_t> pixels;
  };
  struct rgb {
    int r, g, b;
  };
  // The image's first painted row and whether any guard byte after it was touched.
  int first_painted_row() const {
    // A row counts as painted when the red byte of its first pixel is no longer 0xEE, so a test
    // clip needs a different red value there.
    for (uint32_t y = 0; y < image.surface.height; ++y)
      if (image.pixels[y * image.surface.width * 4 + 2] != 0xEE) return static_cast<int>(y);
    return -1;
  }
  bool guard_intact() const {
    for (size_t i = image.pixels.size() - guard; i < image.pixels.size(); ++i)
      if (image.pixels[i] != 0xEE) return false;
    return true;
  }

  // One row of a 64-pixel-wide image is 64 * 4 = 256 bytes, so painting a single row too many
  // there hits the guard.
  static constexpr size_t guard = 256;
  static inline memory_screen* current = nullptr;
  gfx_recorder recorder;
  gfx_api table;
  plane back, image;
  std::vector<rgb> flips;
  int images_made = 0, images_released = 0;
};

// Clips made on first use (each test runs in a process of its own).
struct movie_clips {
  temp_folder folder;
  bool made = false;
  std::map<std::string, bool> done;
  // The engine path of a movie under "movies\", made now if needed.
  std::string name(const char* n) {
    // The name is marked before the clip is made, so a clip that fails is reported once and not
    // tried again.
    if (!done[n]) {
      done[n] = true;
      folder.make_folder("movies");
      folder.make_folder("fallback/movies");
      const std::string movies = folder.path() + "/movies/";
      const std::string which = n;
      if (which == "colours") {
        // Three colours of a third of a second at 15 frames a second give five frames each, 15 in
        // all.
        made = testing_support::make_colour_clip(movies + "colours.bik", 640, 480, 15, "red,lime,blue", 1.0 / 3);
      } else if (which == "tall") {
        made = testing_support::make_colour_clip(movies + "tall.bik", 64, 600, 15, "yellow", 0.2);
      } else {
        // Other names go only into the fallback folder, so the path returned below has no file
        // behind it.
        made = testing_support::make_colour_clip(folder.path() + "/fallback/movies/" + which + ".bik", 64, 48, 15,
                                                 "white", 0.2);
      }
      if (!made) ADD_FAILURE() << "ffmpeg could not make the clip " << n;
    }
    return folder.engine() + "movies\\" + n;
  }
};
movie_clips& clips() {
  static movie_clips c;
  return c;
}

TEST(MoviePlayer, a_one_second_clip_plays_onto_the_back_buffer_frame_by_frame) {
  memory_screen screen(640, 480);
  testing_support::aud_double sound;
  movie_player player;
  player.open(clips().name("colours").c_str(), true, true);
  ASSERT_EQ(player.state(), movie_player::playing);
  EXPECT_EQ(player.vertical_offset(), 0);
  EXPECT_EQ(player.copy_format(), BINK_COPY_32);
  EXPECT_EQ(screen.image.surface.width, 1024u);
  EXPECT_EQ(screen.image.surface.height, 512u);
  int updates = 0;
  while (player.state() == movie_player::playing && updates < 100) {
    player.update();
    ++updates;
  }
  EXPECT_EQ(updates, 15);
  EXPECT_EQ(player.state(), movie_player::closed);
  ASSERT_EQ(screen.flips.size(), 15u);
  const memory_screen::rgb expected[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (size_t f = 0; f < screen.flips.size(); ++f) {
    // Frames 0 to 4 are red, 5 to 9 lime and 10 to 14 blue, hence f / 5. The margin of 8 allows
    // for lossy video coding.
    EXPECT_NEAR(screen.flips[f].r, expected[f / 5].r, 8) << f;
    EXPECT_NEAR(screen.flips[f].g, expected[f / 5].g, 8) << f;
    EXPECT_NEAR(screen.flips[f].b, expected[f / 5].b, 8) << f;
  }
  EXPECT_EQ(screen.images_released, 1);
  player.update();  // nothing further
  EXPECT_EQ(screen.flips.size(), 15u);
}

TEST(MoviePlayer, a_movie_is_centred_vertically_on_a_taller_back_buffer) {
  memory_screen screen(640, 512);
  movie_player player;
  player.open(clips().name("colours").c_str(), true, false);
  ASSERT_EQ(player.state(), movie_player::playing);
  // (512 - 480) / 2 = 16 rows stay free above the picture.
  EXPECT_EQ(player.vertical_offset(), 16);
  player.update();
  EXPECT_EQ(screen.first_painted_row(), 16);
}

TEST(MoviePlayer, a_movie_taller_than_the_back_buffer_is_clipped_to_the_image) {
  memory_screen screen(64, 480);
  movie_player player;
  player.open(clips().name("tall").c_str(), true, false);
  ASSERT_EQ(player.state(), movie_player::playing);
  // (480 - 600) / 2 = -60, so the first 60 movie rows fall above the image. The remaining 540
  // exceed its 512 rows, so the bottom must be cut too, which the guard check covers.
  EXPECT_EQ(player.vertical_offset(), -60);
  player.update();
  EXPECT_EQ(screen.first_painted_row(), 0);
  EXPECT_TRUE(screen.guard_intact());
}

TEST(MoviePlayer, the_movie_volume_is_the_movie_type_volume) {
  memory_screen screen(640, 480);
  testing_support::aud_double sound;
  // Half volume gives 0.5 * 32768 = 16384; the huge value must stop at 32768. The volume is set
  // before open().
  for (const auto& [volume, expected] : {std::pair{0.5f, 16384}, {1e30f, 32768}}) {
    sound.set_type_volume(AUD_TYPE_MOVIE, volume);
    movie_player player;
    player.open(clips().name("colours").c_str(), true, true);
    ASSERT_NE(player.movie(), nullptr);
    EXPECT_EQ(player.movie()->last_volume, expected) << volume;
  }
}

TEST(MoviePlayer, a_movie_found_only_in_the_fallback_folder_plays_from_there) {
  // Called only to make the clip; the returned path is not needed.
  clips().name("only_there");
  memory_screen screen(640, 480);
  movie_player player;
  player.set_fallback_folder((clips().folder.engine() + "fallback").c_str());
  player.open("movies\\only_there", true, false);
  EXPECT_EQ(player.state(), movie_player::playing);
  player.close();
  player.open("movies\\nowhere", true, false);
  EXPECT_EQ(player.state(), movie_player::closed);
  EXPECT_FALSE(player.is_open());
  // On a closed player these calls must neither fail nor flip.
  player.update();
  player.pause(true);
  player.skip_frame();
  EXPECT_TRUE(screen.flips.empty());
}

TEST(MoviePlayer, copy_formats_follow_the_back_buffer_format) {
  struct row {
    uint32_t format, copy;
  };
  const row rows[] = {{20, 1}, {21, 5}, {22, 3}, {24, 9}, {25, 8}, {23, 10}, {0, 10}};
  for (const row& r : rows) EXPECT_EQ(movie_player::copy_format_for(r.format), r.copy) << r.format;
}

TEST(MoviePlayer, closing_mid_movie_frees_the_image_and_skipped_frames_count) {
  memory_screen screen(640, 480);
  movie_player player;
  player.open(clips().name("colours").c_str(), true, false);
  // The skipped frame is counted but not presented, hence two frames shown and one flip.
  player.skip_frame();
  player.update();
  EXPECT_EQ(player.frames_shown(), 2);
  EXPECT_EQ(screen.flips.size(), 1u);
  player.close();
  EXPECT_EQ(player.state(), movie_player::closed);
  EXPECT_EQ(screen.images_released, 1);
}

}  // namespace
}  // namespace zv
