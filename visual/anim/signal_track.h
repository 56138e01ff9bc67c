#pragma once
// signal_track: a node's signal keys, reporting the keys whose times the animation passed during a
// frame, forward, reversed and across a loop's wrap; the node's controller raises the reported
// signals on its entity.
//
// Rules of the room:
// - Keys are read in place from the image (in file order, which is time order); bit i of a key's
//   mask is entity signal i, so only signals 0 to 31 can be put on a track.
// - The last time is 0 after a bind (a key at time 0 never fires on the first frame, one a little
//   after it does) and -1 after a reset (the next collection only records the time).
// - read() turns the text form into keys; nothing in the game calls it.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/track_tree.h"
#include "visual/anim/tracks.h"

namespace zv {

class chunk_file;

class signal_track {
public:
  // The keys of block from now on, active with the animation's reverse and loop bits.
  void bind(const signal_block& block, uint32_t anim_flags);
  void reset() { last_time_ = -1.0f; }
  // The signal numbers of the keys passed since the last collection, key by key and, within a key,
  // from bit 0 to bit 31, into out (emptied first); then the timer's time becomes the last time.
  void collect(const anim_clock& c, node_vector<uint16_t>& out);

  bool active() const { return (flags_ & play_flag::ACTIVE) != 0; }
  void deactivate() { flags_ &= static_cast<uint16_t>(~play_flag::ACTIVE); }
  float last_time() const { return last_time_; }

  // The text form, up to its "chunkend": "entity" and a kind name (CAMERA ... AI_CAMERA) choosing
  // how later names resolve, and "keys", a count and that many pairs of a time and a text of signal
  // names, one a line. The keys in order; end_time is the last key's time (0 for none). Fatal: a
  // kind outside the list, a name its kind does not know ("Unknown signal <name> for entity
  // <kind>"), a signal numbered 32 or more.
  static void read(chunk_file& file, node_vector<signal_key>& keys, float& end_time);

private:
  key_span<signal_key> keys_;
  float last_time_ = -1.0f;
  uint16_t flags_ = 0;
};

}  // namespace zv
