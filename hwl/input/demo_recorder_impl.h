#pragma once
// The demo recorder: records the control values the game reads, frame by frame, into a
// demo_stream, writes it to "DEMO\<scene>N.dem" under the data folder, and replays such a file by
// answering the game's control reads with the recorded values.
//
// Per recorded frame the stream holds, for each state read, the value's float bits and the control
// id, then the same for the delta reads; each list ends with the pair {0.0, 0}. Only nonzero values
// are recorded, at most 30 per list and frame. The file is the stream's byte count of bytes and the
// end word 0x3DEF7843 (little-endian); a file whose end word reads byte-reversed is swapped word by
// word before use; a file without it, or whose stream breaks off inside a frame or holds a list
// longer than 30 or a value that is no finite number, is damaged: a warning names it and its
// playback ends (a recording that ends after a whole frame ends without a word). Recording writes the file once, at its end, through a temporary file renamed
// into place; a recording still running when its level unloads, when the next level loads or when
// the program ends is written then. While the mode is not off the application frame is paced to
// 0.05 s (sleeping most of the wait) and FRAME_LOCK is 20; the earlier FRAME_LOCK comes back when
// the demo ends. From the end of a playback until the level it asks for (the demo table's level 0)
// has loaded, the context stack holds "demo <file> ended", so a report of that load says why it
// happened.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "hwl/input/demo_stream.h"
#include "hwl/input/input_api.h"

namespace zv {

class demo_recorder_impl final : public demo_recorder {
public:
  static constexpr uint32_t end_word = 0x3DEF7843u;
  static constexpr int32_t list_size = 30;
  static constexpr int32_t stream_capacity = 10000;
  static constexpr int32_t abort_controls[2] = {215, 216};
  static constexpr uint32_t frame_ms = 50;

  struct demo_entry {
    const char* scene;
    const char* package;
  };
  static const demo_entry demo_table[4];  // entry 0 is the front end's menu level

  // clock: milliseconds of a monotonic clock (wrapping); null takes the program's (ms_clock_now).
  explicit demo_recorder_impl(uint32_t (*clock)() = nullptr);
  ~demo_recorder_impl() override;

  int32_t get_mode() const override { return mode_; }
  void filter_value(int32_t control_id, float& value, int32_t list) override;
  void frame_advance() override;
  bool start_for_level(const pooled_string& scene_path) override;
  void reset() override;
  void play_next_demo() override;
  void pace_frame() override;

  // "DEMO\" + the last part of the scene path cut to its last 7 characters + the digit + ".dem".
  static pooled_string demo_file_name(const pooled_string& scene_path, int32_t digit);

  void set_file_name(const pooled_string& name) { file_name_ = name; }
  const pooled_string& file_name() const { return file_name_; }
  void set_mode(int32_t mode) { mode_ = mode; }
  // A new stream of that capacity (any earlier one deleted).
  void new_stream(int32_t capacity);
  demo_stream* stream() { return stream_; }
  // Reads the named file whole into the stream; false (nothing changed) when it cannot be opened,
  // reads short, or is no whole recording (shorter than 4 bytes, or without the end word in either
  // byte order: a warning names the file).
  bool read_recording();
  // Writes the stream's byte count of bytes and the end word; false when the file cannot be made.
  bool write_recording();
  void lock_frame_rate();
  void restore_frame_lock();
  int32_t next_demo_index() const { return next_demo_; }

  struct entry {
    float value;
    int32_t control_id;
  };
  // The list's entries of the current frame (the terminator included once it was added or read).
  const entry* list(int32_t which, int32_t& count) const;

private:
  void end_playback();
  void push_ended_context(const pooled_string& file);
  void pop_ended_context();
  // Pops the context once the level after the demo has loaded (level gone, then back).
  void follow_ended_context();
  void finish_recording();
  void load_table_level(int32_t index);
  // The state of a control read with the recorder switched off.
  float raw_state(int32_t control_id);
  // Reads one list from the stream: ended when the stream ends before the first value of a frame
  // (first: the frame's state list), damaged when it ends anywhere else, a list runs past its 30
  // entries or a value is not a finite number.
  enum class read_result : uint8_t { read, ended, damaged };
  read_result read_list(entry* list, int32_t& count, bool first);

  uint32_t (*clock_)();
  int32_t mode_ = mode_off;
  pooled_string file_name_;
  int32_t saved_frame_lock_ = -1;
  uint32_t timer_start_ = 0;
  demo_stream* stream_ = nullptr;
  entry states_[list_size + 1] = {};  // room for the terminator
  entry deltas_[list_size + 1] = {};
  int32_t state_count_ = 0;
  int32_t delta_count_ = 0;
  int32_t next_demo_ = 1;
  int32_t skip_ = 1;  // the first recording step of the run is skipped
  int32_t soak_ = 0;
  int32_t frames_played_ = 0;  // of the current playback
  enum class ended_state : uint8_t { none, level_running, unloaded };
  ended_state ended_ = ended_state::none;
  pooled_string ended_context_;
};

}  // namespace zv
