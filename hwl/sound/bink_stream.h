#pragma once
// bink_stream: one instance of a streamed source ("bink" in a definition file), playing its file
// through the movie library, sound on and video off, on a thread of its own.
//
// Rules of the room:
// - The main thread starts, pauses, sets the volume of and stops the stream; the stream's thread
//   applies a pending volume, decodes a frame when one is due and sleeps 30 ms between passes.
// - The flags the two threads share are atomics; no lock guards the stream. Only the stream's thread
//   touches the open handle; the main thread reads what it did through the atomics. Stopping asks the
//   thread to end and joins it, so it never waits on a flag that an ended thread should clear; a
//   stop asked during the 30 ms sleep wakes the thread at once.
// - A non-looping stream ends itself after its last frame; a looping one runs until stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/base/memory.h"

namespace zv {

struct bink;

class bink_stream {
public:
  bink_stream() = default;
  ~bink_stream();  // stops the stream and waits for its thread
  bink_stream(const bink_stream&) = delete;
  bink_stream& operator=(const bink_stream&) = delete;

  // The file to play (an engine path); set before start.
  void set_file_name(const char* path) { file_name_ = path != nullptr ? path : ""; }
  const char* file_name() const { return file_name_.c_str(); }

  // Stops a running stream, then opens the file and starts the thread from the file's first frame,
  // unpaused, with no volume pending: a stream stopped (or ended) may be started again. A file
  // that cannot be opened starts nothing (get_state answers -1).
  void start(bool loop);
  // Ends the thread (joining it); nothing when none runs.
  void stop();
  // Holds or releases playback while the file is open.
  void set_paused(bool paused);
  // -1 no open file (never started, failed, ended or stopped), 1 paused, 0 playing.
  int get_state() const;
  // A volume (0..1) for the thread to apply at its next pass, while the file is open.
  void set_volume(float volume);
  // Nothing to do: the thread feeds the sound itself.
  void service() {}

  // Frames decoded since the last start.
  int frame_counter() const { return frame_counter_.load(); }
  // What the thread last asked of the library since the last start, read safely from any thread:
  // the volume on the library's 0..32768 scale (-1 none yet), and the pause calls made each way.
  int applied_volume() const { return applied_volume_.load(); }
  int pause_calls(bool on) const { return on ? pause_on_calls_.load() : pause_off_calls_.load(); }

private:
  void run();

  node_string file_name_;
  std::atomic<bink*> handle_{nullptr};
  std::atomic<bool> loop_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<int> frame_counter_{0};
  std::atomic<float> pending_volume_{-1.0f};
  std::atomic<int> applied_volume_{-1};
  std::atomic<int> pause_on_calls_{0};
  std::atomic<int> pause_off_calls_{0};
  std::thread thread_;
  // Only for waking the thread early from its sleep.
  std::mutex sleep_mutex_;
  std::condition_variable wake_;
};

}  // namespace zv
