#pragma once
// entity_track_tree: an animation image (visual/anim/anmx_format.h) fixed up and read in place: a
// tree of nodes, each naming a part of an entity hierarchy by animation id and carrying at most one
// block of position, rotation and scale keys and one block of signal keys.
//
// Rules of the room:
// - The fix-up works on memory the caller owns and may write: it marks the image "ZNMX" and turns
//   each node's name into its animation id; nothing else is written. Links, block and channel
//   offsets stay as the file has them and are resolved at use, so a second fix-up of an image
//   changes nothing.
// - Before anything reads the image, the fix-up has checked every node index, block and channel
//   offset and key count against the image's length and node count: afterwards every read is in
//   bounds. A link into a node already linked to, and offsets that are not multiples of 4, fail
//   the same check (the first would let a sibling chain loop, the second read unaligned keys).
// - The tree does not own the image; whoever fixed it up keeps it alive as long as the tree. An
//   image starts on a 4-byte boundary (the keys are read in place).
// - Main thread only (the body part table is shared).

#include <cstdint>

#include "core/base/pooled_string.h"
#include "visual/anim/anmx_format.h"
#include "visual/anim_player.h"

namespace zv {

struct position_key {
  float time, x, y, z;
};
struct rotation_key {
  float time;
  int16_t w, x, y, z;  // value x 32767
};
struct scale_key {
  float time, scale;
};
struct signal_key {
  float time;
  uint32_t mask;  // bit i: entity signal i
};
static_assert(sizeof(position_key) == anmx_format::position_key_size);
static_assert(sizeof(rotation_key) == anmx_format::rotation_key_size);
static_assert(sizeof(scale_key) == anmx_format::scale_key_size);
static_assert(sizeof(signal_key) == anmx_format::signal_key_size);

// The keys of one channel: at least one, in the image.
template <class Key>
struct key_span {
  const Key* keys = nullptr;
  uint32_t count = 0;  // 0: no channel
  explicit operator bool() const { return count != 0; }
};

struct prs_block {
  float end_time = 0.0f;
  bool relative = false;
  key_span<position_key> positions;
  key_span<rotation_key> rotations;
  key_span<scale_key> scales;
};

struct signal_block {
  float end_time = 0.0f;
  key_span<signal_key> keys;
};

class entity_track_tree : public animation {
public:
  static constexpr int32_t no_id = -1;

  // A tree over an image that fix_up has fixed up, size bytes long, named for messages.
  entity_track_tree(const uint8_t* image, uint32_t size, const pooled_string& name);

  // Fixes the image up in place (see the rules); "[name] - Not an animation file." or the version
  // message is fatal. Node names get their animation ids from the body part table, which adds a
  // name it does not know; an empty name or one holding "FAKEROOT" gets -1.
  static void fix_up(uint8_t* image, uint32_t size, const pooled_string& name);

  const pooled_string& name() const { return name_; }
  const uint8_t* image() const { return image_; }
  uint32_t size() const { return size_; }

  uint32_t root_count() const { return root_word_ & anmx_format::root_count_mask; }
  bool single_root() const { return root_word_ == 1; }
  float floor_offset() const { return floor_offset_; }
  float length() const { return length_; }
  int node_count() const { return node_count_; }

  // Node i (0 <= i < node_count): its animation id, its first child and next sibling (-1 for
  // none), and its blocks (absent: no channels, no keys).
  int32_t node_id(int i) const;
  int first_child(int i) const { return link(i, anmx_format::first_child_at); }
  int next_sibling(int i) const { return link(i, anmx_format::next_sibling_at); }
  bool has_prs(int i) const { return word(node_at(i) + anmx_format::prs_at) != 0; }
  bool has_signals(int i) const { return word(node_at(i) + anmx_format::signals_at) != 0; }
  prs_block prs(int i) const;
  signal_block signals(int i) const;

private:
  static uint32_t node_at(int i) { return anmx_format::header_size + anmx_format::node_size * static_cast<uint32_t>(i); }
  uint32_t word(uint32_t at) const;
  int link(int i, int field) const {
    const uint32_t index = word(node_at(i) + static_cast<uint32_t>(field));
    return index == 0 ? -1 : static_cast<int>(index);
  }
  template <class Key>
  key_span<Key> channel(uint32_t offset) const;

  const uint8_t* image_;
  uint32_t size_;
  pooled_string name_;
  uint32_t root_word_;
  float floor_offset_;
  float length_;
  int node_count_;
};

}  // namespace zv
