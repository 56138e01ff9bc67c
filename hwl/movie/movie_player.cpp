/*
 * Plays a Bink movie through an off-screen image that is copied to the back buffer. open prepares
 * the movie, the image and the pixel format, update shows one frame per call, and the call that
 * reaches the last frame also closes the movie. A null movie_ means nothing is open, and update,
 * pause and skip_frame then do nothing.
 */
#include "hwl/movie/movie_player.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/ftol.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/sound/aud_api.h"
#include "hwl/sound/bink.h"

namespace zv {

movie_player::~movie_player() { close(); }

// Bink must write the same pixel layout as the back buffer; a format not listed is treated as
// 16-bit 565.
uint32_t movie_player::copy_format_for(uint32_t format) {
  switch (format) {
    case 20: return BINK_COPY_24;        // R8G8B8
    case 21: return BINK_COPY_32_ALPHA;  // A8R8G8B8
    case 22: return BINK_COPY_32;        // X8R8G8B8
    case 24: return BINK_COPY_555;       // X1R5G5B5
    case 25: return BINK_COPY_5551;      // A1R5G5B5
    default: return BINK_COPY_565;
  }
}

void movie_player::open(const char* name, bool video_on, bool sound_on) {
  bink_set_sound_system(audGetDirectSound());
  const node_string base = name != nullptr ? name : "";
  bink* movie = bink_open((base + ".bik").c_str(), 0);
  if (movie == nullptr) movie = bink_open((fallback_folder_ + "\\" + base + ".bik").c_str(), 0);
  if (movie == nullptr) return;
  // The old movie is closed only once the new one has opened, so a failed open leaves the current
  // movie playing.
  if (movie_ != nullptr) close();
  movie_ = movie;
  bink_set_video_on_off(movie_, video_on ? 1 : 0);
  bink_set_sound_on_off(movie_, sound_on ? 1 : 0);
  // The library's range is 0..32768; a louder movie volume is full volume.
  bink_set_volume(movie_, 0, ftol_truncate(std::min(audGetTypeVolume(AUD_TYPE_MOVIE), 1.0f) * 32768.0f));

  gfxSurface* back = gfx_get_back_buffer();
  if (back != nullptr) {
    back_width_ = back->width;
    back_height_ = back->height;
    back_format_ = back->format;
    gfx_release_surface(back);
  }
  copy_format_ = copy_format_for(back_format_);
  if (image_ != nullptr) gfx_release_staging_surface(image_);
  // The image has the size and format of the back buffer, so update can copy it across without
  // conversion.
  image_ = gfx_make_staging_surface(back_width_, back_height_, back_format_);

  // Centres the movie vertically: 360 rows on a 480-row back buffer give 60, and 600 rows give
  // -60.
  vertical_offset_ = ftol_truncate((static_cast<float>(back_height_) - static_cast<float>(movie_->height)) * 0.5f);
  frames_shown_ = 0;
  state_ = playing;
  open_ = 1;
}

void movie_player::update() {
  if (movie_ == nullptr) return;
  // Blocks the caller until the next frame is due, servicing Bink between the short sleeps so that
  // its sound does not run dry.
  while (bink_wait(movie_) != 0) {
    bink_service(movie_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bink_do_frame(movie_);
  bink_next_frame(movie_);
  ++frames_shown_;
  if (image_ != nullptr) {
    int pitch = 0;
    if (void* bits = gfx_lock_surface(image_, &pitch)) {
      // Rows outside the image (a movie taller than the back buffer) are left out.
      bink_copy_to_buffer(movie_, bits, pitch, back_height_, 0, vertical_offset_, copy_format_);
      gfx_unlock_surface(image_);
    }
    if (gfxSurface* back = gfx_get_back_buffer()) {
      gfx_copy_surface(image_, back);
      gfx_release_surface(back);
    }
  }
  gfxFlip();
  // Skipped frames count as shown here. The frame count is read before close, which frees the
  // movie.
  if (static_cast<uint32_t>(frames_shown_) >= movie_->frames) {
    state_ = finished;
    close();
  }
}

// Clears each pointer after its release, so it can be called again, as the destructor does after a
// finished movie.
void movie_player::close() {
  if (movie_ != nullptr) {
    bink_close(movie_);
    movie_ = nullptr;
  }
  if (image_ != nullptr) {
    gfx_release_staging_surface(image_);
    image_ = nullptr;
  }
  state_ = closed;
  open_ = 0;
}

void movie_player::pause(bool on) {
  if (movie_ != nullptr) bink_pause(movie_, on ? 1 : 0);
}

// The frame is still decoded because later Bink frames build on earlier ones; it is just not
// copied or presented.
void movie_player::skip_frame() {
  if (movie_ == nullptr) return;
  bink_do_frame(movie_);
  bink_next_frame(movie_);
  ++frames_shown_;
}

}  // namespace zv
