#pragma once
// Writer of stash archive images, byte for byte as the stash loader reads them
// (core/stash/stash.h): header, stored section, temp section, index and the trailer of a main
// stash. It is independent of the engine's own stash builder, so the two check each other; every
// field can be set by hand, so a test can also describe a broken file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::tools {

struct stash_asset {
  std::string name;            // packed into the entry, e.g. "TREE.TM2"
  uint8_t kind = 1;
  bool resident = false;       // stored section, else temp section
  std::string data;
  uint32_t padding = 0;        // unit the data is padded to; 0: 128 resident, 16 otherwise
  uint8_t aux_kind = 0;
  uint8_t stash_index = 255;
  uint8_t present = 1;
  uint32_t entry_id = 0;
  std::optional<uint32_t> offset;  // the entry's offset field, when not where the data went
  std::optional<uint32_t> size;    // the entry's size field, when not data.size()
};

struct stash_layout {
  std::vector<stash_asset> assets;  // index order; data go into their sections in this order too
  uint16_t magic = 0x5AFE;
  uint16_t revision = 5;
  uint8_t part_flags = 0;
  uint32_t index_entry_size = 64;   // field value; entries are still written 64 bytes each
  bool trailer = true;              // main stashes end with the slot counts
  std::array<uint32_t, 3> slot_counts{};
  bool big_endian = false;          // every header word and the entry name words, offset and sizes
};

// A resident asset of a kind, and a temp asset (kind raw).
stash_asset resident_asset(const std::string& name, uint8_t kind, const std::string& data);
stash_asset temp_asset(const std::string& name, const std::string& data);

// The stash file's bytes.
std::string stash_bytes(const stash_layout& layout);

// Overwrites the little-endian word at offset.
void patch_u32(std::string& bytes, size_t offset, uint32_t value);
void patch_u16(std::string& bytes, size_t offset, uint16_t value);
uint32_t read_u32(const std::string& bytes, size_t offset, bool big_endian = false);

// The loader fixtures of core/stash/tests/data: relative path ("/"-separated) and bytes. The
// program stash_fixtures writes them.
std::vector<std::pair<std::string, std::string>> stash_fixture_files();

}  // namespace zv::tools
