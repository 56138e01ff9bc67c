#pragma once
// movie_player: full-screen movies (".bik") shown one frame per update, outside the render list.
//
// Rules of the room:
// - One movie at a time. open() prepares a CPU image at least as large as the back buffer; each
//   update() waits until the next frame is due, decodes it into the image (centred vertically,
//   clipped to the image), copies the back buffer's area onto the back buffer and presents it with
//   gfxFlip. After the last frame the movie closes itself.
// - The movie's sound plays through the sound layer's device at the movie type volume.
// - A movie that cannot be opened, from its own path or from the fallback folder, leaves the player
//   closed (state 0); callers only watch the state.
// - Main thread only; the movie library services its own sound.

#include <cstdint>

#include "core/base/memory.h"

namespace zv {

struct bink;
struct gfxSurface;

class movie_player {
public:
  enum state_code : int { closed = 0, playing = 2, finished = 3 };

  movie_player() = default;
  virtual ~movie_player();
  movie_player(const movie_player&) = delete;
  movie_player& operator=(const movie_player&) = delete;

  // The folder tried when a movie is not found under its own path (no trailing "\").
  void set_fallback_folder(const char* folder) { fallback_folder_ = folder != nullptr ? folder : ""; }

  // Opens name + ".bik" (an engine path without extension), or the fallback folder's copy, with
  // video and sound on or off as asked; the state tells whether it opened.
  void open(const char* name, bool video_on, bool sound_on);
  // Shows the next frame; nothing without a movie.
  void update();
  // Closes the movie and frees the image: state 0.
  void close();
  // Holds or resumes the open movie.
  void pause(bool on);
  // Decodes the next frame without drawing it and counts it.
  void skip_frame();
  void reopen(const char* name, bool video_on, bool sound_on) {
    close();
    open(name, video_on, sound_on);
  }
  // Once per frame of playback; the drawing happens in update().
  void render() {}

  int state() const { return state_; }
  bool is_open() const { return open_ != 0; }
  int vertical_offset() const { return vertical_offset_; }
  int frames_shown() const { return frames_shown_; }
  uint32_t copy_format() const { return copy_format_; }
  bink* movie() const { return movie_; }

  // The movie library's copy format for a back-buffer format code.
  static uint32_t copy_format_for(uint32_t back_buffer_format);

private:
  int vertical_offset_ = 0;
  int frames_shown_ = 0;
  int state_ = closed;
  uint8_t open_ = 0;
  bink* movie_ = nullptr;
  uint32_t back_width_ = 0, back_height_ = 0, back_format_ = 0;
  uint32_t copy_format_ = 0;
  gfxSurface* image_ = nullptr;
  node_string fallback_folder_ = "C:";
};

}  // namespace zv
