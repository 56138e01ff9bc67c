/*
 * Builds stash archive images in memory. stash_bytes first lays the asset data into two padded
 * sections, which settles the offsets the header needs, and then writes header, sections, index
 * and optional trailer, with put taking care of the byte order. The patch and read helpers let a
 * test alter or inspect finished bytes, and stash_fixture_files joins the asset makers and
 * stash_bytes into a small main stash and an aux one.
 */
#include "tools/stash/stash_writer.h"

#include "core/text/packed_name.h"

namespace zv::tools {
namespace {

void put(std::string& out, uint64_t v, int n, bool big_endian) {
  // 0x5AFE in 2 bytes comes out as 5A FE big-endian and as FE 5A little-endian.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * (big_endian ? n - 1 - i : i))));
}

uint32_t padded(const stash_asset& a) {
  const uint32_t unit = a.padding != 0 ? a.padding : a.resident ? 128 : 16;
  const uint32_t n = static_cast<uint32_t>(a.data.size());
  // Rounds up to whole units: 100 bytes take 112 at unit 16 and 128 at unit 128; empty data take
  // none.
  return (n + unit - 1) / unit * unit;
}

}  // namespace

stash_asset resident_asset(const std::string& name, uint8_t kind, const std::string& data) {
  stash_asset a;
  a.name = name;
  a.kind = kind;
  a.resident = true;
  a.data = data;
  return a;
}

stash_asset temp_asset(const std::string& name, const std::string& data) {
  stash_asset a;
  a.name = name;
  a.data = data;
  return a;
}

std::string stash_bytes(const stash_layout& l) {
  std::string stored, temp;
  std::vector<uint32_t> offsets;
  for (const stash_asset& a : l.assets) {
    std::string& section = a.resident ? stored : temp;
    // Offsets count from the start of the asset's own section, not of the file.
    offsets.push_back(static_cast<uint32_t>(section.size()));
    section += a.data;
    section.append(padded(a) - a.data.size(), '\0');
  }
  const uint32_t entries = static_cast<uint32_t>(l.assets.size());
  // The header takes 64 bytes. In the level fixture, 384 stored and 112 temp bytes put the temp
  // section at 448 and the index at 560.
  const uint32_t temp_offset = 64 + static_cast<uint32_t>(stored.size());
  const uint32_t index_offset = temp_offset + static_cast<uint32_t>(temp.size());
  const bool be = l.big_endian;

  std::string out;
  put(out, index_offset, 4, be);
  put(out, l.magic, 2, be);
  put(out, l.revision, 2, be);
  for (uint32_t w : {entries, l.index_entry_size, 64u, static_cast<uint32_t>(stored.size()),
                     index_offset + 64 * entries, 3u, temp_offset, static_cast<uint32_t>(temp.size())})
    put(out, w, 4, be);
  out.push_back(static_cast<char>(l.part_flags));
  // The fields so far make 8 + 32 + 1 = 41 bytes; 23 zeros fill the header to the 64 counted
  // above.
  out.append(23, '\0');
  out += stored;
  out += temp;
  for (size_t i = 0; i < l.assets.size(); ++i) {
    const stash_asset& a = l.assets[i];
    const packed_name name(a.name.c_str());
    for (uint64_t w : name.words) put(out, w, 8, be);
    // A hand-set offset or size changes just the field; the data stay where they were laid.
    put(out, a.offset.value_or(offsets[i]), 4, be);
    put(out, a.size.value_or(static_cast<uint32_t>(a.data.size())), 4, be);
    for (uint8_t b : {a.kind, a.aux_kind, a.stash_index, uint8_t{0}, uint8_t{a.resident}, a.present, uint8_t{0},
                      uint8_t{0}})
      out.push_back(static_cast<char>(b));
    put(out, 0, 4, false);
    put(out, padded(a), 4, be);
    // The id stays little-endian in a big-endian stash too.
    put(out, a.entry_id, 4, false);
    put(out, 0, 4, false);
  }
  if (l.trailer) {
    for (uint32_t c : l.slot_counts) put(out, c, 4, be);
  }
  return out;
}

void patch_u32(std::string& bytes, size_t offset, uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

void patch_u16(std::string& bytes, size_t offset, uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2, '\0');
  bytes[offset] = static_cast<char>(value);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

uint32_t read_u32(const std::string& bytes, size_t offset, bool big_endian) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    // at() throws when the word runs past the end, where patch_u32 would grow the string.
    const auto b = static_cast<uint8_t>(bytes.at(offset + (big_endian ? 3 - i : i)));
    v |= static_cast<uint32_t>(b) << (8 * i);
  }
  return v;
}

std::vector<std::pair<std::string, std::string>> stash_fixture_files() {
  stash_layout level;
  // SHARED.TM2 is in both stashes with different bytes, so a reader can tell which copy it got.
  level.assets = {
      resident_asset("TREE.TM2", 4, std::string(100, 't')),
      resident_asset("WALL.DDS", 8, "brick"),
      temp_asset("RUN.ANMB", std::string(100, 'r')),
      resident_asset("SHARED.TM2", 4, "main copy"),
  };
  level.slot_counts = {1, 0, 0};

  stash_layout suit;
  suit.assets = {
      resident_asset("SUIT.TM2", 4, std::string(40, 's')),
      temp_asset("SUIT.ANMB", std::string(30, 'a')),
      resident_asset("SHARED.TM2", 4, "aux copy"),
  };
  suit.trailer = false;

  return {
      {"level.pcstash", stash_bytes(level)},
      {"aux_pc.txt", "ZELVY,ZELVY,0,1024,\r\n"},
      {"heroes/ZELVY.pcstash", stash_bytes(suit)},
  };
}

}  // namespace zv::tools
