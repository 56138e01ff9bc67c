#include "hwl/sound/bink_stream.h"

#include <algorithm>
#include <chrono>

#include "core/base/ftol.h"
#include "hwl/sound/bink.h"

namespace zv {

bink_stream::~bink_stream() { stop(); }

void bink_stream::start(bool loop) {
  stop();
  loop_.store(loop);
  // A new run of the file: the end test counts from its first frame again, and a pause or volume
  // of the last run does not carry over.
  frame_counter_.store(0);
  paused_.store(false);
  pending_volume_.store(-1.0f);
  applied_volume_.store(-1);
  pause_on_calls_.store(0);
  pause_off_calls_.store(0);
  if (file_name_.empty()) return;
  bink* handle = bink_open(file_name_.c_str(), 0);
  if (handle == nullptr) return;
  bink_set_sound_on_off(handle, 1);
  bink_set_video_on_off(handle, 0);
  stop_requested_.store(false);
  handle_.store(handle);
  thread_ = std::thread([this] { run(); });
}

void bink_stream::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(sleep_mutex_);
    stop_requested_.store(true);
  }
  wake_.notify_all();
  thread_.join();
  stop_requested_.store(false);
}

void bink_stream::set_paused(bool paused) {
  if (handle_.load() != nullptr) paused_.store(paused);
}

int bink_stream::get_state() const {
  if (handle_.load() == nullptr) return -1;
  return paused_.load() ? 1 : 0;
}

void bink_stream::set_volume(float volume) {
  if (handle_.load() != nullptr) pending_volume_.store(volume);
}

void bink_stream::run() {
  bink* handle = handle_.load();
  bool paused_here = false;
  while (!stop_requested_.load()) {
    // Taken and cleared at once: a volume set meanwhile waits for the next pass, it is not lost.
    const float volume = pending_volume_.exchange(-1.0f);
    if (volume >= 0.0f) {
      // The library's range is 0..32768; louder asks are full volume.
      const int32_t level = ftol_truncate(std::min(volume, 1.0f) * 32768.0f);
      bink_set_volume(handle, 0, level);
      applied_volume_.store(level);
    }
    if (paused_.load()) {
      if (!paused_here) {
        bink_pause(handle, 1);
        ++pause_on_calls_;
        paused_here = true;
      }
    } else {
      if (paused_here) {
        bink_pause(handle, 0);
        ++pause_off_calls_;
        paused_here = false;
      }
      if (bink_wait(handle) == 0) {
        bink_do_frame(handle);
        bink_next_frame(handle);
        ++frame_counter_;
      }
      if (static_cast<uint32_t>(frame_counter_.load()) == handle->frames && !loop_.load()) break;
    }
    std::unique_lock<std::mutex> hold(sleep_mutex_);
    wake_.wait_for(hold, std::chrono::milliseconds(30), [this] { return stop_requested_.load(); });
  }
  handle_.store(nullptr);
  bink_close(handle);
}

}  // namespace zv
