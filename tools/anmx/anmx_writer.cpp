/*
 * Turns an animation described in memory into the bytes of its file, and builds the much simpler
 * lip-sync file as well. A caller adds roots, then children, fills in keys and signals, and passes
 * the description to anmx_bytes. That function reserves the header and all node records first,
 * then appends each node's blocks and writes their offsets back into the records. Positions are
 * kept as offsets from the start of the image, never as pointers, because the buffer moves as it
 * grows.
 */
#include "tools/anmx/anmx_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/text/packed_name.h"
#include "visual/anim/anmx_format.h"

namespace zv::tools {

namespace f = anmx_format;

int anmx_description::add_root(const std::string& name) {
  // The file stores roots as a count, so they must fill indices 0 to roots - 1. With two roots and
  // one child there are 3 nodes against 2 roots, and another root throws.
  if (nodes.size() != roots) throw std::logic_error("anmx: roots come before every other node");
  anmx_node n;
  n.name = name;
  nodes.push_back(n);
  ++roots;
  return static_cast<int>(nodes.size() - 1);
}

int anmx_description::add_child(int parent, const std::string& name) {
  anmx_node n;
  n.name = name;
  nodes.push_back(n);
  const auto index = static_cast<uint32_t>(nodes.size() - 1);
  // Taken after push_back, which may move the nodes and leave an earlier reference dangling.
  // node() throws for an index out of range.
  anmx_node& p = node(parent);
  if (p.first_child == 0) {
    p.first_child = index;
  } else {
    // Walks to the end of the sibling chain to keep the order of adding. If node 0 has children 1
    // and 2, a new node 3 is reached by 1, then 2, and becomes the next sibling of 2.
    uint32_t last = p.first_child;
    while (nodes[last].next_sibling != 0) last = nodes[last].next_sibling;
    nodes[last].next_sibling = index;
  }
  return static_cast<int>(index);
}

namespace {

// A growing byte buffer written by offset. The write methods check no bounds, so the space must
// come from grow first; values are copied in the byte order of the machine running the tool.
class byte_image {
public:
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t grow(size_t n) {
    const uint32_t at = size();
    // New bytes are zero, so a field that is never written reads as 0, which the offsets use for
    // an absent part.
    bytes_.resize(bytes_.size() + n, '\0');
    return at;
  }
  void u32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  void f32(uint32_t at, float v) { std::memcpy(&bytes_[at], &v, 4); }
  void s16(uint32_t at, int16_t v) { std::memcpy(&bytes_[at], &v, 2); }
  void raw(uint32_t at, const void* p, size_t n) { std::memcpy(&bytes_[at], p, n); }
  // Moves the buffer out, so it has to be the last call on the image.
  std::string take() { return std::move(bytes_); }

private:
  std::string bytes_;
};

int16_t component(float v) {
  const float scaled = std::round(v * f::rotation_unit);
  // Clamped before the cast, since converting a float outside the 16-bit range is undefined. 0.5
  // gives 16383.5 and rounds to 16384; 1.5 gives 49151 and is held at 32767.
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

template <class Key>
float last_time(const std::vector<Key>& keys) {
  // Takes the last key rather than the largest time, so keys are expected in ascending order.
  return keys.empty() ? 0.0f : keys.back().time;
}

}  // namespace

std::string anmx_bytes(const anmx_description& d, anmx_layout* layout) {
  byte_image out;
  // Reserving all records up front fixes record i at header_size + node_size * i, whatever the
  // blocks behind it take up.
  out.grow(f::header_size + static_cast<size_t>(f::node_size) * d.nodes.size());
  out.raw(0, f::magic, 4);
  out.u32(f::version_at, d.version);
  out.u32(f::root_word_at, d.root_word.value_or(d.roots));
  out.f32(f::floor_offset_at, d.floor_offset);
  out.f32(f::length_at, d.length);
  // An override changes just this word: the loop below still writes one record for each node in
  // the description.
  out.u32(f::node_count_at, static_cast<uint32_t>(d.node_count.value_or(static_cast<int32_t>(d.nodes.size()))));
  // Entries from an earlier use of the same layout are dropped here.
  if (layout != nullptr) layout->nodes.assign(d.nodes.size(), {});
  for (size_t i = 0; i < d.nodes.size(); ++i) {
    const anmx_node& n = d.nodes[i];
    const uint32_t record = f::header_size + static_cast<uint32_t>(f::node_size * i);
    const packed_name packed(n.name.c_str());
    out.raw(record + f::node_name_at, packed.words, sizeof packed.words);
    out.u32(record + f::first_child_at, n.first_child);
    out.u32(record + f::next_sibling_at, n.next_sibling);
    anmx_layout::node_parts parts;
    parts.record = record;
    if (n.has_prs) {
      const uint32_t prs = out.grow(f::prs_size);
      parts.prs = prs;
      float end = 0.0f;
      // Channels ending at 0.5 and 1.0 with no scale keys give 1.0, as the empty channel counts as
      // 0.
      for (float t : {last_time(n.positions), last_time(n.rotations), last_time(n.scales)}) end = std::max(end, t);
      out.f32(prs + f::prs_end_time_at, n.prs_end_time.value_or(end));
      out.u32(prs + f::prs_flags_at, n.relative ? f::prs_relative : 0);
      // A channel: its key count, a word left 0, the keys; its offset into the block's field.
      auto channel = [&](size_t count, int key_size, int field, uint32_t& where, auto&& write_key) {
        // An empty channel takes no space, and its offset stays 0 both in the block and in the
        // layout.
        if (count == 0) return;
        const uint32_t c = out.grow(f::channel_header_size + static_cast<size_t>(key_size) * count);
        out.u32(c, static_cast<uint32_t>(count));
        for (size_t k = 0; k < count; ++k) {
          write_key(k, c + f::channel_header_size + static_cast<uint32_t>(static_cast<size_t>(key_size) * k));
        }
        // The offset counts from the start of the file, not from the prs block.
        out.u32(prs + static_cast<uint32_t>(field), c);
        where = c;
      };
      channel(n.positions.size(), f::position_key_size, f::prs_position_at, parts.positions, [&](size_t k, uint32_t at) {
        const anmx_position_key& key = n.positions[k];
        out.f32(at, key.time), out.f32(at + 4, key.x), out.f32(at + 8, key.y), out.f32(at + 12, key.z);
      });
      channel(n.rotations.size(), f::rotation_key_size, f::prs_rotation_at, parts.rotations, [&](size_t k, uint32_t at) {
        const anmx_rotation_key& key = n.rotations[k];
        out.f32(at, key.time);
        // Four 16-bit components, w first, follow the float time, so a rotation key fills 12
        // bytes.
        out.s16(at + 4, component(key.w)), out.s16(at + 6, component(key.x));
        out.s16(at + 8, component(key.y)), out.s16(at + 10, component(key.z));
      });
      channel(n.scales.size(), f::scale_key_size, f::prs_scale_at, parts.scales, [&](size_t k, uint32_t at) {
        out.f32(at, n.scales[k].time), out.f32(at + 4, n.scales[k].scale);
      });
      out.u32(record + f::prs_at, prs);
    }
    if (n.has_signals) {
      // Unlike an empty channel, a node with has_signals and no signals still gets a header, with
      // count 0 and, by default, end time 0.
      const uint32_t s = out.grow(f::signal_header_size + f::signal_key_size * n.signals.size());
      out.f32(s + f::signal_end_time_at, n.signal_end_time.value_or(last_time(n.signals)));
      out.u32(s + f::signal_key_count_at, static_cast<uint32_t>(n.signals.size()));
      for (size_t k = 0; k < n.signals.size(); ++k) {
        const uint32_t at = s + f::signal_header_size + static_cast<uint32_t>(f::signal_key_size * k);
        out.f32(at, n.signals[k].time), out.u32(at + 4, n.signals[k].mask);
      }
      out.u32(record + f::signals_at, s);
      parts.signals = s;
    }
    if (layout != nullptr) layout->nodes[i] = parts;
  }
  return out.take();
}

std::string voq_bytes(uint8_t rate, const std::vector<uint8_t>& samples, uint8_t version) {
  std::string bytes(voq_format::tag, 4);
  // The version goes before the rate, the reverse of the parameter order. Samples start at byte 6
  // and run to the end, with no length stored.
  bytes += static_cast<char>(version);
  bytes += static_cast<char>(rate);
  bytes.append(samples.begin(), samples.end());
  return bytes;
}

}  // namespace zv::tools
