#pragma once
// frame_counter: turns an owner's running time into the frame of a looping animation (texture
// animations of every entity). The owner advances time by its frame step; a particular frame is
// asked for with set_wanted and made current by apply_wanted with the loop's frame count, after
// which get_frame counts on from it. All counters run at frame_counter_rate frames per second.

namespace zv {

extern float frame_counter_rate;  // 30.0

class frame_counter {
public:
  frame_counter() = default;
  frame_counter(const frame_counter&) = default;
  frame_counter& operator=(const frame_counter&) = default;

  float get_time() const { return time; }
  int get_wanted() const { return wanted_frame; }
  void set_wanted(int frame) { wanted_frame = frame; }
  // The frame of a loop of count frames: 0 for count 1; truncate(time * rate) + offset unreduced for
  // count 0; otherwise its signed remainder by count (negative for a negative frame).
  int get_frame(int count) const;
  // Makes the wanted frame current for a loop of count frames and forgets it. Nothing when no frame
  // is wanted (negative) or count is below 1.
  void apply_wanted(int count);

  float time = 0.0f;      // seconds accumulated by the owner
  int offset = 0;         // frames added to the frame from time
  int wanted_frame = -1;  // -1: none
};

}  // namespace zv
