#pragma once
// The movie library: the calls through which streamed sounds and the movie player play ".bik"
// files, on FFmpeg (its demuxers and decoders, so any file FFmpeg can probe plays).
//
// Rules of the room:
// - A handle plays one file: video frames are decoded on demand (bink_do_frame) into the handle's
//   own frame, which bink_copy_to_buffer converts into a caller's image; sound is decoded along
//   with the frames and queued on an output voice of the sound system given by
//   bink_set_sound_system (the sound layer's device; none: silent).
// - Frames are due by the wall clock from the moment the file was opened, at the file's frame
//   rate (a file without video counts frames of 1/30 s); a paused handle's clock stands still.
//   bink_next_frame after the last frame wraps to the first.
// - Paths are engine paths ("\" separators, any case), translated at the file boundary.
// - A handle is used by one thread at a time; different handles may run on different threads.

#include <cstdint>

namespace zv {

struct bink_state;

// An open file. The counters below the first block only watch the calls, for tests.
struct bink {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 0;     // frame count of the file
  uint32_t frame_num = 1;  // the frame the next bink_do_frame decodes, 1..frames

  int pause_on_calls = 0;
  int pause_off_calls = 0;
  int volume_calls = 0;
  int32_t last_volume = -1;
  int frames_decoded = 0;

  bink_state* state = nullptr;
};

// Copy formats of bink_copy_to_buffer (by the image's pixel layout, bytes in memory order).
enum bink_copy_format : uint32_t {
  BINK_COPY_24 = 1,        // B, G, R
  BINK_COPY_32 = 3,        // B, G, R, unused
  BINK_COPY_32_ALPHA = 5,  // B, G, R, A (opaque)
  BINK_COPY_5551 = 8,      // 16-bit 1-5-5-5 with the alpha bit set
  BINK_COPY_555 = 9,       // 16-bit x-5-5-5
  BINK_COPY_565 = 10,      // 16-bit 5-6-5
};

// The sound output of the handles opened from now on: an output device of the sound layer, or null
// for none.
void bink_set_sound_system(void* device);
// Opens the file; null when it cannot be opened or holds neither video nor sound.
bink* bink_open(const char* path, uint32_t flags);
void bink_close(bink* handle);
void bink_set_sound_on_off(bink* handle, int on);
void bink_set_video_on_off(bink* handle, int on);
// Volume of a sound track, 0..32768 (32768 full).
void bink_set_volume(bink* handle, uint32_t track, int32_t volume);
// 1 holds playback (the sound too), 0 resumes.
void bink_pause(bink* handle, int pause);
// 0 when the next frame is due, 1 while it is not.
int bink_wait(bink* handle);
// Decodes the current frame (and the sound up to its end); 0 when it was decoded.
int bink_do_frame(bink* handle);
// Moves on to the next frame.
void bink_next_frame(bink* handle);
// Converts the last decoded frame into the image at dest (rows of pitch bytes, height rows)
// at column x, row y, clipped to the image. A frame that lies wholly outside copies nothing.
void bink_copy_to_buffer(bink* handle, void* dest, int pitch, uint32_t height, uint32_t x,
                         int32_t y, uint32_t format);
// Keeps the sound output fed; call while waiting for a frame.
void bink_service(bink* handle);

}  // namespace zv
