/*
 * Prepares an animation image for reading in place, and reads it. fix_up tests the magic, swaps
 * node names for animation ids, then has image_check walk the nodes and the blocks they point to;
 * a bad image ends in a fatal error. A tree built afterwards on the same bytes follows the stored
 * offsets without checking them again, so fix_up must have run first. The key spans it hands out
 * point into the image.
 */
#include "visual/anim/track_tree.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/text/packed_name.h"
#include "entity/base/body_part_table.h"

namespace zv {

namespace f = anmx_format;

namespace {

// Copies the bytes, so the offset needs no alignment. The caller must already know that four bytes
// at that offset lie inside the image.
uint32_t get_u32(const uint8_t* image, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, image + at, 4);
  return v;
}

float get_f32(const uint8_t* image, uint64_t at) {
  float v;
  std::memcpy(&v, image + at, 4);
  return v;
}

[[noreturn]] void not_an_animation(const pooled_string& name) {
  fatal_errorf("[%s] - Not an animation file.", name.c_str());
}

// The animation id of a node name: -1 for none, else the body part table's id sign-extended from
// 16 bits.
int32_t id_of(const packed_name& packed) {
  const char* text = packed.c_str();
  // These names return before the table is needed, so an image holding no others can be fixed up
  // without one. For the rest the cast below keeps 16 bits: 5 stays 5, while 0xFFFF becomes -1 and
  // equals no_id.
  if (text[0] == '\0' || std::strstr(text, "FAKEROOT") != nullptr) return entity_track_tree::no_id;
  if (body_part_table::instance == nullptr) fatal_error_cstr("entity_track_tree::fix_up: no body part table");
  return static_cast<int16_t>(body_part_table::instance->find_or_add(text));
}

class image_check {
public:
  image_check(const uint8_t* image, uint32_t size, const pooled_string& name)
      : image_(image), size_(size), name_(name) {}

  void run() {
    if (size_ < f::header_size) fail();
    const int32_t count = static_cast<int32_t>(get_u32(image_, f::node_count_at));
    // The sign is tested first and the size is summed in 64 bits, so a huge count cannot wrap
    // round to a small size and pass.
    if (count < 0 || f::header_size + uint64_t{f::node_size} * static_cast<uint64_t>(count) > size_) fail();
    if ((get_u32(image_, f::root_word_at) & f::root_count_mask) > static_cast<uint32_t>(count)) fail();
    // One mark per node, set when a link reaches it. With at most one link into each node and none
    // into node 0, a walk from node 0 cannot meet a node twice. If nodes 1 and 2 both name node 3
    // as next sibling, the second link finds its mark at 1 and fails.
    node_vector<uint8_t> linked(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
      const uint64_t node = f::header_size + uint64_t{f::node_size} * static_cast<uint64_t>(i);
      for (int field : {f::first_child_at, f::next_sibling_at}) {
        const uint32_t target = get_u32(image_, node + static_cast<uint64_t>(field));
        if (target == 0) continue;
        // Node 0 is a root and cannot be linked to; a node linked to twice could close a loop.
        if (target >= static_cast<uint32_t>(count) || linked[target]++ != 0) fail();
      }
      check_prs(get_u32(image_, node + f::prs_at));
      check_signals(get_u32(image_, node + f::signals_at));
    }
  }

private:
  // A block of `header` bytes followed by `count` items of `item` bytes at offset, all within the
  // image and 4-byte aligned.
  void check_span(uint32_t offset, uint64_t header, uint64_t count, uint64_t item) const {
    if ((offset & 3) != 0 || offset + header + count * item > size_) fail();
  }
  void check_channel(uint32_t offset, uint64_t key_size) const {
    if (offset == 0) return;
    check_span(offset, f::channel_header_size, 0, 0);
    const uint32_t keys = get_u32(image_, offset + uint64_t{f::channel_key_count_at});
    // A channel that is present must hold a key, because sampling reads its first or last key
    // without testing the count.
    if (keys == 0) fail();
    check_span(offset, f::channel_header_size, keys, key_size);
  }
  void check_prs(uint32_t offset) const {
    if (offset == 0) return;
    check_span(offset, f::prs_size, 0, 0);
    check_channel(get_u32(image_, offset + uint64_t{f::prs_position_at}), f::position_key_size);
    check_channel(get_u32(image_, offset + uint64_t{f::prs_rotation_at}), f::rotation_key_size);
    check_channel(get_u32(image_, offset + uint64_t{f::prs_scale_at}), f::scale_key_size);
  }
  void check_signals(uint32_t offset) const {
    if (offset == 0) return;
    check_span(offset, f::signal_header_size, 0, 0);
    check_span(offset, f::signal_header_size, get_u32(image_, offset + uint64_t{f::signal_key_count_at}),
               f::signal_key_size);
  }
  [[noreturn]] void fail() const { not_an_animation(name_); }

  const uint8_t* image_;
  uint32_t size_;
  const pooled_string& name_;
};

}  // namespace

void entity_track_tree::fix_up(uint8_t* image, uint32_t size, const pooled_string& name) {
  if (size < 4) not_an_animation(name);
  // A marked image must skip the conversion below, which would read the stored ids as packed
  // names.
  if (std::memcmp(image, f::fixed_magic, 4) == 0) {
    // Fixed up already (by this routine, or so the file says): only checked again.
    image_check(image, size, name).run();
    return;
  }
  if (std::memcmp(image, f::magic, 4) != 0) not_an_animation(name);
  // Only the first byte is changed, so the other three must be the same in both magics for a later
  // call to recognise the image.
  image[0] = static_cast<uint8_t>(f::fixed_magic[0]);
  if (size < f::header_size) not_an_animation(name);
  const uint32_t version = get_u32(image, f::version_at);
  if (version != f::version_100 && version != f::version_101) {
    fatal_errorf("Incorrect version number.  Expected 0x0100 but got %x in %s", version, name.c_str());
  }
  // The final check repeats this test, but the loop below writes into the nodes before that check
  // runs, so the count must be proved here too.
  const int32_t count = static_cast<int32_t>(get_u32(image, f::node_count_at));
  if (count < 0 || f::header_size + uint64_t{f::node_size} * static_cast<uint64_t>(count) > size) {
    not_an_animation(name);
  }
  // The ids go in first: the check below then reads the image exactly as it will be used.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* node = image + f::header_size + static_cast<size_t>(f::node_size) * static_cast<size_t>(i);
    packed_name packed;
    std::memcpy(packed.words, node + f::node_name_at, sizeof packed.words);
    const int32_t id = id_of(packed);
    const uint32_t zero = 0;
    std::memcpy(node + f::node_name_at, &id, 4);
    std::memcpy(node + f::node_name_at + 4, &zero, 4);
  }
  image_check(image, size, name).run();
}

entity_track_tree::entity_track_tree(const uint8_t* image, uint32_t size, const pooled_string& name)
    : image_(image),
      size_(size),
      name_(name),
      root_word_(get_u32(image, f::root_word_at)),
      floor_offset_(get_f32(image, f::floor_offset_at)),
      length_(get_f32(image, f::length_at)),
      node_count_(static_cast<int>(get_u32(image, f::node_count_at))) {}

uint32_t entity_track_tree::word(uint32_t at) const { return get_u32(image_, at); }

int32_t entity_track_tree::node_id(int i) const { return static_cast<int32_t>(word(node_at(i) + f::node_name_at)); }

template <class Key>
key_span<Key> entity_track_tree::channel(uint32_t offset) const {
  key_span<Key> s;
  if (offset == 0) return s;
  s.count = word(offset + f::channel_key_count_at);
  // The keys are used where they lie. The cast relies on the 4-byte alignment that check_span
  // demands and on record sizes equal to the file's.
  s.keys = reinterpret_cast<const Key*>(image_ + offset + f::channel_header_size);
  return s;
}

prs_block entity_track_tree::prs(int i) const {
  prs_block b;
  const uint32_t offset = word(node_at(i) + f::prs_at);
  if (offset == 0) return b;
  b.end_time = get_f32(image_, offset + f::prs_end_time_at);
  b.relative = (word(offset + f::prs_flags_at) & f::prs_relative) != 0;
  b.positions = channel<position_key>(word(offset + f::prs_position_at));
  b.rotations = channel<rotation_key>(word(offset + f::prs_rotation_at));
  b.scales = channel<scale_key>(word(offset + f::prs_scale_at));
  return b;
}

signal_block entity_track_tree::signals(int i) const {
  signal_block b;
  const uint32_t offset = word(node_at(i) + f::signals_at);
  if (offset == 0) return b;
  b.end_time = get_f32(image_, offset + f::signal_end_time_at);
  // A signal block may have a count of 0. The span then tests false although its pointer is set,
  // so test the span, not the pointer.
  b.keys.count = word(offset + f::signal_key_count_at);
  b.keys.keys = reinterpret_cast<const signal_key*>(image_ + offset + f::signal_header_size);
  return b;
}

}  // namespace zv
