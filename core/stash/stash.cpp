/*
 * Loads packed archives of named entries into memory and finds their bytes by name. One shared
 * state holds a main archive and a set of slots for auxiliary ones: the main stored section sits
 * at the front of one big buffer, the slots' stored sections follow it, and temp sections have
 * blocks of their own. The buffer must be allocated before the main load, which lays out the slots
 * that auxiliary loads then fill. Lookups try the main index first, then the slots. Loading,
 * releasing and freeing raise a generation number, and an open reader whose remembered number
 * differs counts as closed.
 */
#include "core/stash/stash.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/stash/stash_build.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {
namespace {

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 78 56 34 12 gives 0x12345678.
uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t get_u64(const uint8_t* p) { return get_u32(p) | (static_cast<uint64_t>(get_u32(p + 4)) << 32); }

// Writes the low n bytes of v, taking the least significant first. With n = 2, 0x1234 becomes 34
// 12, or 12 34 when big_endian, because i = 0 then lands at p[1].
void put_bytes(uint8_t* p, uint64_t v, int n, bool big_endian) {
  for (int i = 0; i < n; ++i) p[big_endian ? n - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes [offset, offset + size) of a section, or null when they are not all inside it.
uint8_t* section_bytes(uint8_t* base, uint32_t section_size, uint32_t offset, uint32_t size) {
  // A section that was never loaded or has been released has a null base, so its entries yield
  // null whatever their offsets.
  if (base == nullptr) return nullptr;
  // The sum is widened first: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
  // pass the test.
  if (static_cast<uint64_t>(offset) + size > section_size) return nullptr;
  return base + offset;
}

// Reads count bytes at offset; false when the file cannot give them all.
bool read_at(os_file& file, uint32_t offset, void* into, uint64_t count) {
  const int64_t file_size = file.get_size();
  if (static_cast<uint64_t>(offset) + count > static_cast<uint64_t>(file_size)) return false;
  // An empty range succeeds without moving the file position, but only once its offset has passed
  // the size check.
  if (count == 0) return true;
  if (file.seek(static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return false;
  return file.read(into, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

void print_header(const char* path, const stash_header& h) {
  gfxPrintf("\nLoading from stash file %s\n", path);
  gfxPrintf("\tmagic #    %11x\t\trevision  %12u\n", h.magic, h.revision);
  gfxPrintf("\theader size    %7u\t\tindex entries %8u\n", stash_header_size, h.index_entries);
  gfxPrintf("\tindex entry size    %u\t\tindex offset %9u\n", h.index_entry_size, h.index_offset);
  gfxPrintf("\tstored offset %8u\t\tstored size %10u\n", h.stored_offset, h.stored_size);
  gfxPrintf("\ttemp offset %10u\t\ttemp size %12u\n", h.temp_offset, h.temp_size);
  gfxPrintf("\taux offset %11u\t\taux entries %10u\n", h.aux_offset, h.aux_entries);
}

// Opens a stash file and reads, checks and prints its header (the shared first steps of every load).
bool open_stash(os_file& file, const char* path, stash_header& header) {
  // On success the file is left open, for the caller to read the sections from and close. After a
  // bad header it is closed here.
  file.open(pooled_string(path), os_open_read);
  if (!file.is_open()) return false;
  // Zeroed so that a short read still decodes defined values; whole then decides whether they
  // count.
  uint8_t bytes[stash_header_size] = {};
  const bool whole = file.read(bytes, stash_header_size) == static_cast<int32_t>(stash_header_size);
  header = stash_header_decode(bytes);
  if (!whole || header.magic != stash_magic) {
    gfxPrintf("Error: not a valid stash file.");
    file.close();
    return false;
  }
  if (header.revision != stash_revision) {
    gfxPrintf("error: stash file %s is of version %d, and the current version is %d", path, header.revision,
              stash_revision);
    file.close();
    return false;
  }
  print_header(path, header);
  return true;
}

// The entries of the index, each given to add; false (and nothing added) when the index cannot be
// read whole.
template <class Add>
bool read_index(os_file& file, const stash_header& h, Add add) {
  // Multiplied in 64 bits: 0x10000000 entries of 64 bytes would come to 0 in 32 bits and look like
  // an empty index.
  const uint64_t bytes = static_cast<uint64_t>(h.index_entries) * h.index_entry_size;
  // Entries of size 0 are refused when there are any, since no block would be read for the loop
  // below to copy from. An index without entries is fine.
  const bool readable = (h.part_flags & stash_no_index) == 0 && (h.index_entries == 0 || h.index_entry_size > 0);
  uint8_t* block = nullptr;
  bool ok = readable && static_cast<uint64_t>(h.index_offset) + bytes <= static_cast<uint64_t>(file.get_size());
  if (ok && bytes > 0) {
    block = static_cast<uint8_t*>(mem_alloc_aligned(64, static_cast<int>(bytes)));
    ok = read_at(file, h.index_offset, block, bytes);
  }
  if (!ok) {
    gfxPrintf("Error reading index block, perhaps the file is bad?");
    mem_free(block);
    return false;
  }
  // The file's own entry size sets the stride, but at most stash_entry_size bytes of each record
  // are used. Longer records lose their tail and shorter ones are padded with zeros: with 48-byte
  // records, build_address, padded_size, entry_id and zero60 decode as 0.
  const uint32_t taken = h.index_entry_size < stash_entry_size ? h.index_entry_size : stash_entry_size;
  for (uint32_t i = 0; i < h.index_entries; ++i) {
    uint8_t record[stash_entry_size] = {};
    std::memcpy(record, block + static_cast<uint64_t>(i) * h.index_entry_size, taken);
    add(stash_entry_decode(record));
  }
  mem_free(block);
  return true;
}

// Files entry in map unless its bytes lie outside the sections given, or the name is already there.
void file_entry(stash_index_map& map, const stash_entry& e, uint32_t stored_size, uint32_t temp_size) {
  // Callers pass the sizes actually loaded, not those in the header, so when a section failed to
  // load and its size is 0, entries with bytes in it are left out.
  const uint32_t section = e.resident ? stored_size : temp_size;
  if (static_cast<uint64_t>(e.offset) + e.size > section) {
    gfxPrintf("Error: stash entry %s lies outside its section\n", e.name.c_str());
    return;
  }
  // emplace leaves an existing entry alone, so the first of two equal names wins.
  map.emplace(e.name, e);
}

// Makes the file name text of an auxiliary stash: the directory, then at most eight characters of
// the base name, so abcdefghij becomes abcdefgh. Copying 31 characters into 32 zeroed bytes keeps
// the terminator.
void make_file_text(const packed_name& name, char out[32]) {
  path_parts parts;
  split_path(parts, pooled_string(name.c_str()));
  std::memset(out, 0, 32);
  pooled_string text = parts.directory + parts.name.substr(0, 8);
  std::strncpy(out, text.c_str(), 31);
}

// Has to pass before aux_kind and slot are used to index the slots array.
bool valid_slot(int aux_kind, int slot) {
  return aux_kind >= 0 && aux_kind < stash_aux_kinds && slot >= 0 && slot < stash_slots_per_kind;
}

void free_main_temp(stash_state& s) {
  mem_free(s.temp);
  s.temp = nullptr;
  s.temp_size = 0;
}

}  // namespace

stash_state& stash_current() {
  static stash_state* state = new stash_state;  // kept to the end: static destructors may still look
  return *state;
}

// The bound comes from the array itself, so a name added at the end is picked up. Kind 4 gives
// tim2; negative or too large kinds give the unknown text.
pooled_string stash_kind_name(int kind) {
  static const char* const names[] = {"unused???", "raw",  "ps2mesh", "anml",  "tim2", "snml",
                                      "ifl",       "xbmesh", "dds",   "sxl",   "sxb",  "gcmesh",
                                      "gctex",     "anmb", "snmb",    "hack",  "coll", "colb"};
  if (kind < 0 || kind >= static_cast<int>(sizeof names / sizeof names[0])) return pooled_string("unknown???");
  return pooled_string(names[kind]);
}

// Each field goes to a fixed offset, so the file layout does not depend on how the compiler pads
// the struct. stash_header_decode must use the same offsets.
void stash_header_encode(const stash_header& h, uint8_t out[64], bool big_endian) {
  std::memset(out, 0, 64);
  put_bytes(out + 0, h.index_offset, 4, big_endian);
  put_bytes(out + 4, h.magic, 2, big_endian);
  put_bytes(out + 6, h.revision, 2, big_endian);
  const uint32_t words[] = {h.index_entries, h.index_entry_size, h.stored_offset, h.stored_size,
                            h.aux_offset,    h.aux_entries,      h.temp_offset,   h.temp_size};
  // The eight words fill bytes 8 to 39; stored_offset, at i = 2, lands at byte 16.
  for (int i = 0; i < 8; ++i) put_bytes(out + 8 + 4 * i, words[i], 4, big_endian);
  out[40] = h.part_flags;
  std::memcpy(out + 41, h.reserved, sizeof h.reserved);
}

// Reads little-endian only, so a header encoded with big_endian set does not come back as it was:
// a revision of 0x0102 would read as 0x0201.
stash_header stash_header_decode(const uint8_t in[64]) {
  stash_header h;
  h.index_offset = get_u32(in);
  h.magic = get_u16(in + 4);
  h.revision = get_u16(in + 6);
  h.index_entries = get_u32(in + 8);
  h.index_entry_size = get_u32(in + 12);
  h.stored_offset = get_u32(in + 16);
  h.stored_size = get_u32(in + 20);
  h.aux_offset = get_u32(in + 24);
  h.aux_entries = get_u32(in + 28);
  h.temp_offset = get_u32(in + 32);
  h.temp_size = get_u32(in + 36);
  h.part_flags = in[40];
  std::memcpy(h.reserved, in + 41, sizeof h.reserved);
  return h;
}

// big_endian applies to the name words, offset, size and padded_size. The single bytes have no
// order, and build_address, entry_id and zero60 are written little-endian either way.
void stash_entry_encode(const stash_entry& e, uint8_t out[64], bool big_endian) {
  std::memset(out, 0, 64);
  for (int w = 0; w < 4; ++w) put_bytes(out + 8 * w, e.name.words[w], 8, big_endian);
  put_bytes(out + 32, e.offset, 4, big_endian);
  put_bytes(out + 36, e.size, 4, big_endian);
  const uint8_t bytes[] = {e.kind, e.aux_kind, e.stash_index, e.zero43, e.resident, e.present, e.used, e.zero47};
  std::memcpy(out + 40, bytes, sizeof bytes);
  put_bytes(out + 48, e.build_address, 4, false);
  put_bytes(out + 52, e.padded_size, 4, big_endian);
  put_bytes(out + 56, e.entry_id, 4, false);
  put_bytes(out + 60, e.zero60, 4, false);
}

stash_entry stash_entry_decode(const uint8_t in[64]) {
  stash_entry e;
  for (int w = 0; w < 4; ++w) e.name.words[w] = get_u64(in + 8 * w);
  e.offset = get_u32(in + 32);
  e.size = get_u32(in + 36);
  e.kind = in[40];
  e.aux_kind = in[41];
  e.stash_index = in[42];
  e.zero43 = in[43];
  e.resident = in[44];
  e.present = in[45];
  e.used = in[46];
  e.zero47 = in[47];
  e.build_address = get_u32(in + 48);
  e.padded_size = get_u32(in + 52);
  e.entry_id = get_u32(in + 56);
  e.zero60 = get_u32(in + 60);
  return e;
}

// Frees the previous buffer first, which also drops the stored section and the slot layout, so
// this belongs before stash_load.
void stash_alloc_buffer(uint32_t size) {
  stash_state& s = stash_current();
  stash_free_buffer();
  // The allocator is given an int, and a larger size would turn negative in the cast.
  if (size > 0x7fffffffu) fatal_errorf("Stash buffer of %u bytes is too large", size);
  s.big_buffer = static_cast<uint8_t*>(mem_alloc_aligned(128, static_cast<int>(size)));
  s.big_capacity = size;
}

// The index and the temp sections are kept. Resident entries still appear in the index, but their
// bytes resolve to null until a new load.
void stash_free_buffer() {
  stash_state& s = stash_current();
  mem_free(s.big_buffer);
  s.big_buffer = nullptr;
  s.big_capacity = 0;
  // The stored section and the slots lived in it.
  s.stored = nullptr;
  s.stored_size = 0;
  for (auto& kind : s.slots) {
    for (aux_stash_slot& slot : kind) {
      slot.stored = nullptr;
      slot.capacity = 0;
      slot.stored_size = 0;
    }
  }
  ++s.generation;
}

// Returns false only when the header or the index cannot be read; a section that fails to load is
// reported and the load goes on. The order matters: sections before the index, which is checked
// against them, and slot counts before the slots are laid out.
bool stash_load(const char* path, const char* aux_list_path) {
  stash_state& s = stash_current();
  // The comparison also avoids strncpy copying stash_name onto itself when path is that very
  // buffer, as overlapping copies are undefined.
  if (std::strcmp(s.stash_name, path) != 0) {
    std::strncpy(s.stash_name, path, sizeof s.stash_name - 1);
  }
  // Raised before the file is opened, so readers opened earlier go stale even when this load
  // fails.
  ++s.generation;
  os_file file;
  stash_header h;
  if (!open_stash(file, path, h)) return false;

  // A stored section too big for the buffer is fatal, while a missing buffer or a failed read is
  // only reported.
  if (h.stored_size != 0) {
    if (s.big_buffer == nullptr) {
      gfxPrintf("Error allocating memory for stored buffer (size %d)\n", static_cast<int>(h.stored_size));
    } else if (h.stored_size > s.big_capacity) {
      fatal_errorf("Stored buffer is larger (%d) than the big ass buffer max (%d).\n", static_cast<int>(h.stored_size),
                   static_cast<int>(s.big_capacity));
    } else if ((h.part_flags & stash_no_stored) != 0 || !read_at(file, h.stored_offset, s.big_buffer, h.stored_size)) {
      gfxPrintf("Error reading stored portion of the buffer");
      s.stored = nullptr;
      s.stored_size = 0;
    } else {
      s.stored = s.big_buffer;
      s.stored_size = h.stored_size;
    }
  }

  if (h.temp_size != 0) {
    // The old temp block goes before the new one is read, so a failed read leaves no temp section
    // rather than the previous one.
    free_main_temp(s);
    // Checked before allocating, so that a size the file cannot hold never reaches the allocator.
    const bool fits = static_cast<uint64_t>(h.temp_offset) + h.temp_size <= static_cast<uint64_t>(file.get_size());
    uint8_t* temp = nullptr;
    if (fits && (h.part_flags & stash_no_temp) == 0) {
      temp = static_cast<uint8_t*>(mem_alloc_aligned(64, static_cast<int>(h.temp_size)));
      if (!read_at(file, h.temp_offset, temp, h.temp_size)) {
        mem_free(temp);
        temp = nullptr;
      }
    }
    if (temp == nullptr) {
      gfxPrintf("Error reading temp portion of the buffer");
    } else {
      s.temp = temp;
      s.temp_size = h.temp_size;
    }
  }

  // Runs after both sections because file_entry compares each entry with s.stored_size and
  // s.temp_size as they stand now.
  const bool indexed = read_index(file, h, [&s](const stash_entry& e) {
    file_entry(s.main_index, e, s.stored_size, s.temp_size);
  });
  if (!indexed) {
    file.close();
    return false;
  }

  // Three little-endian counts, one for each aux kind. Zeroed first, so a file that ends before
  // the trailer gives no slots.
  uint8_t trailer[12] = {};
  read_at(file, h.aux_offset, trailer, sizeof trailer);
  for (int k = 0; k < stash_aux_kinds; ++k) {
    const uint32_t count = get_u32(trailer + 4 * k);
    if (count > stash_slots_per_kind) {
      gfxPrintf("Error: stash file %s asks for %u slots of aux kind %d; there is room for %d\n", path, count, k,
                stash_slots_per_kind);
    }
    // The setter caps the count, which keeps the layout loop below inside the slots array even
    // after the message above.
    aux_slot_count_set(k, count);
  }
  s.loaded = true;
  file.close();

  aux_list_read(aux_list_path);

  // Slots are packed straight after the main stored section, kind by kind. With 1000 stored bytes
  // and two slots of 300 for kind 0, they start at 1000 and 1300, and kind 1 starts at 1600.
  uint64_t o = s.stored_size;
  for (int k = 0; k < stash_aux_kinds; ++k) {
    for (uint32_t n = 0; n < s.aux_slot_counts[k]; ++n) {
      aux_stash_slot& slot = s.slots[k][n];
      slot.aux_kind = k;
      // stash_main_index in a slot marks it as empty; slot_holding skips such slots.
      slot.stash_index = stash_main_index;
      // A slot that would run past the buffer gets no storage. The total is checked once the loop
      // has added up every slot.
      slot.stored = o + s.aux_sizes[k] <= s.big_capacity && s.big_buffer != nullptr ? s.big_buffer + o : nullptr;
      slot.capacity = s.aux_sizes[k];
      slot.stored_size = 0;
      mem_free(slot.temp);
      slot.temp = nullptr;
      slot.temp_size = 0;
      o += s.aux_sizes[k];
    }
  }
  if (o > s.big_capacity) {
    fatal_errorf("Aux stored (%lld) + regular stored (%d) is larger (%lld) than the big ass buffer max (%d).\n",
                 static_cast<long long>(o - s.stored_size), static_cast<int>(s.stored_size),
                 static_cast<long long>(o), static_cast<int>(s.big_capacity));
  }
  return true;
}

// Gives back stash_main_index when the slot is out of range or the name has no record of this
// kind. Otherwise it returns the record's index, even when the file could not be opened and the
// slot holds no entries, so the result alone does not show that anything was read.
uint8_t aux_stash_load_slot(int aux_kind, const char* name, int slot_number) {
  stash_state& s = stash_current();
  if (!valid_slot(aux_kind, slot_number)) return stash_main_index;
  const uint8_t index = aux_stash_find(packed_name(name), aux_kind);
  if (index == stash_main_index) return stash_main_index;

  aux_stash_slot& slot = s.slots[aux_kind][slot_number];
  // Must come before stash_index is overwritten below, because it uses the old value to detach the
  // record that occupied this slot.
  aux_slot_clear(slot);
  aux_stash_release_temp(aux_kind, slot_number);
  slot.stash_index = index;

  path_parts main_parts;
  // The auxiliary file borrows its extension from the main stash, so stash_name must already have
  // been set by stash_load.
  split_path(main_parts, pooled_string(s.stash_name));
  const pooled_string wanted =
      pooled_string("heroes\\") + s.aux_table[index].file_text + main_parts.extension;
  const node_string confined = confined_data_path(wanted.c_str(), s.stash_name);
  // Points into confined, which has to stay alive as long as path is used.
  const char* path = confined.c_str();

  os_file file;
  stash_header h;
  if (open_stash(file, path, h)) {
    // The next slot begins right after this one's capacity, so a larger section would overwrite
    // its neighbour.
    if (h.stored_size > slot.capacity) {
      fatal_errorf("Aux stored buffer (%d) is bigger than the reserved aux runtime stored space (%d).\n",
                   static_cast<int>(h.stored_size), static_cast<int>(slot.capacity));
    }
    if (h.stored_size != 0) {
      if (slot.stored == nullptr || (h.part_flags & stash_no_stored) != 0 ||
          !read_at(file, h.stored_offset, slot.stored, h.stored_size)) {
        gfxPrintf("Error reading stored portion of the system buffer");
      } else {
        // Set only after a complete read. aux_slot_clear left it at 0, so after a failure the
        // index below drops entries with stored bytes.
        slot.stored_size = h.stored_size;
      }
    }
    if (h.temp_size != 0) {
      const bool fits = static_cast<uint64_t>(h.temp_offset) + h.temp_size <= static_cast<uint64_t>(file.get_size());
      if (fits && (h.part_flags & stash_no_temp) == 0) {
        slot.temp = static_cast<uint8_t*>(mem_alloc(static_cast<int>(h.temp_size)));
        if (read_at(file, h.temp_offset, slot.temp, h.temp_size)) {
          slot.temp_size = h.temp_size;
        } else {
          mem_free(slot.temp);
          slot.temp = nullptr;
        }
      }
      if (slot.temp == nullptr) gfxPrintf("Error reading temp portion of the buffer");
    }
    // The entry is taken by value because its stash_index is replaced with the table index, which
    // stash_exists later follows back to the record.
    read_index(file, h, [&slot, index](stash_entry e) {
      e.stash_index = index;
      file_entry(slot.entries, e, slot.stored_size, slot.temp_size);
    });
    file.close();
  }
  s.aux_table[index].slot = static_cast<uint8_t>(slot_number);
  return index;
}

// Only the temp block goes; the slot's entries and stored bytes stay, so its resident entries can
// still be found while the others resolve to null.
void aux_stash_release_temp(int aux_kind, int slot_number) {
  if (!valid_slot(aux_kind, slot_number)) return;
  stash_state& s = stash_current();
  aux_stash_slot& slot = s.slots[aux_kind][slot_number];
  mem_free(slot.temp);
  slot.temp = nullptr;
  slot.temp_size = 0;
  ++s.generation;
}

// Detaches the record and empties the index, but leaves the temp block and stash_index for the
// caller to deal with. An empty slot's stash_main_index is never below the table size, since
// aux_stash_find_or_add stops at that many records, so nothing is detached for it.
void aux_slot_clear(aux_stash_slot& slot) {
  stash_state& s = stash_current();
  // The record that was loaded here is no longer in any slot.
  if (slot.stash_index < s.aux_table.size() && s.aux_table[slot.stash_index].slot != stash_main_index) {
    s.aux_table[slot.stash_index].slot = stash_main_index;
  }
  slot.entries.clear();
  slot.stored_size = 0;
  ++s.generation;
}

void aux_slot_count_set(int aux_kind, uint32_t count) {
  if (aux_kind < 0 || aux_kind >= stash_aux_kinds) return;
  stash_current().aux_slot_counts[aux_kind] = count > stash_slots_per_kind ? stash_slots_per_kind : count;
}

uint32_t aux_slot_count(int aux_kind) {
  if (aux_kind < 0 || aux_kind >= stash_aux_kinds) return 0;
  return stash_current().aux_slot_counts[aux_kind];
}

namespace {

// The loaded slot whose entries hold name, or null; kinds 0, 1, 2 in turn, their slots in order.
aux_stash_slot* slot_holding(stash_state& s, const packed_name& name, stash_entry*& entry) {
  // When several slots hold the same name, the first in this order wins. entry points into that
  // slot's map, so it is valid only until the slot is cleared.
  for (auto& kind : s.slots) {
    for (aux_stash_slot& slot : kind) {
      if (slot.stash_index == stash_main_index) continue;
      auto it = slot.entries.find(name);
      if (it != slot.entries.end()) {
        entry = &it->second;
        return &slot;
      }
    }
  }
  return nullptr;
}

// The range is checked again at each lookup, against the present sizes, because a section can be
// released while its entries stay in the index.
uint8_t* main_bytes(stash_state& s, const stash_entry& e) {
  return e.resident ? section_bytes(s.stored, s.stored_size, e.offset, e.size)
                    : section_bytes(s.temp, s.temp_size, e.offset, e.size);
}

uint8_t* slot_bytes(aux_stash_slot& slot, const stash_entry& e) {
  return e.resident ? section_bytes(slot.stored, slot.stored_size, e.offset, e.size)
                    : section_bytes(slot.temp, slot.temp_size, e.offset, e.size);
}

}  // namespace

// data points into the loaded section and is not a copy, so it lasts only until that section is
// released or reloaded. The outputs are left untouched when the result is false.
bool stash_find(const packed_name& name, uint8_t*& data, uint32_t& size, stash_entry*& entry) {
  stash_state& s = stash_current();
  if (!s.loaded) return false;
  auto it = s.main_index.find(name);
  if (it != s.main_index.end()) {
    uint8_t* bytes = main_bytes(s, it->second);
    // A name in the main index is settled there: if its bytes are gone, the slots are not tried.
    if (bytes == nullptr) return false;
    it->second.used = 1;
    data = bytes;
    size = it->second.size;
    entry = &it->second;
    return true;
  }
  stash_entry* found = nullptr;
  aux_stash_slot* slot = slot_holding(s, name, found);
  if (slot == nullptr) return false;
  uint8_t* bytes = slot_bytes(*slot, *found);
  if (bytes == nullptr) return false;
  found->used = 1;
  data = bytes;
  size = found->size;
  entry = found;
  return true;
}

// Looks at the indexes and not at the bytes, so it can say true where stash_find says false, such
// as for a resident entry after stash_free_buffer.
bool stash_exists(const packed_name& name) {
  stash_state& s = stash_current();
  if (!s.loaded) return false;
  if (s.main_index.count(name) != 0) return true;
  stash_entry* found = nullptr;
  if (slot_holding(s, name, found) == nullptr) return false;
  // An entry in a slot counts only while its record is still marked as loaded, so emptying the
  // table hides it even though the slot still holds it.
  return found->stash_index != stash_main_index && found->stash_index < s.aux_table.size() &&
         s.aux_table[found->stash_index].slot != stash_main_index;
}

// Entries are keyed by base name plus extension, so the directory is ignored and two paths
// differing only there give the same answer.
bool stash_exists_path(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  packed_name name(parts.name.c_str());
  if (!name.append(parts.extension.c_str())) return false;
  return stash_exists(name);
}

// The index and the stored section stay in memory, but with loaded cleared stash_find and
// stash_exists answer false for every name, resident ones included.
void stash_release_temp() {
  stash_state& s = stash_current();
  free_main_temp(s);
  s.loaded = false;
  ++s.generation;
}

// Resets the bookkeeping only. The big buffer and the temp blocks remain allocated, and stash_name
// is kept.
void stash_unload() {
  stash_state& s = stash_current();
  aux_stash_clear_table();
  for (uint32_t& n : s.aux_sizes) n = 0;
  for (uint32_t& n : s.aux_slot_counts) n = 0;
  for (auto& kind : s.slots) {
    for (aux_stash_slot& slot : kind) {
      slot.entries.clear();
      slot.stash_index = stash_main_index;
      slot.stored = nullptr;
      slot.capacity = 0;
      slot.stored_size = 0;
    }
  }
  s.main_index.clear();
  s.stored = nullptr;
  s.stored_size = 0;
  s.loaded = false;
  ++s.generation;
}

// Adds to stash_unload the freeing of what that leaves behind: the main temp block, each slot's
// temp block and the big buffer. The state object itself remains, so a later stash_alloc_buffer
// and stash_load can start again.
void stash_shutdown() {
  stash_unload();
  stash_release_temp();
  for (int k = 0; k < stash_aux_kinds; ++k) {
    for (int n = 0; n < stash_slots_per_kind; ++n) aux_stash_release_temp(k, n);
  }
  stash_free_buffer();
  stash_state& s = stash_current();
  s.aux_queue.clear();
  s.stash_name[0] = 0;
}

// Both name and kind must match, so one name can have a separate record under each kind.
uint8_t aux_stash_find(const packed_name& name, int aux_kind) {
  const stash_state& s = stash_current();
  for (size_t i = 0; i < s.aux_table.size(); ++i) {
    if (s.aux_table[i].name == name && s.aux_table[i].aux_kind == aux_kind) return static_cast<uint8_t>(i);
  }
  return stash_main_index;
}

// Records are only appended, so an index stays good until aux_stash_clear_table. A full table
// gives the same stash_main_index that aux_stash_find uses for not found, and callers need to
// check for it.
uint8_t aux_stash_find_or_add(const packed_name& name, int aux_kind) {
  const uint8_t found = aux_stash_find(name, aux_kind);
  if (found != stash_main_index) return found;
  stash_state& s = stash_current();
  if (s.aux_table.size() >= stash_main_index) return stash_main_index;  // 255 would read as "none"
  aux_stash_record record;
  record.name = name;
  make_file_text(name, record.file_text);
  record.aux_kind = aux_kind;
  s.aux_table.push_back(record);
  return static_cast<uint8_t>(s.aux_table.size() - 1);
}

// An index past the table is fatal, and that includes the stash_main_index of a failed search.
const aux_stash_record& aux_stash_record_at(uint8_t index) {
  const stash_state& s = stash_current();
  if (index >= s.aux_table.size()) fatal_errorf("Aux stash record %d does not exist", index);
  return s.aux_table[index];
}

// Indexes handed out earlier no longer name their records, as numbering starts again from 0.
void aux_stash_clear_table() {
  stash_state& s = stash_current();
  s.aux_table.clear();
  s.entry_counter = 0;
}

bool stash_print_header(const char* path) {
  os_file file;
  stash_header h;
  if (!open_stash(file, path, h)) return false;
  file.close();
  return true;
}

// Compares numbers without touching entry_ or data_, which may point to freed memory by then. Any
// change of generation closes the reader, even one that left its own bytes alone.
bool stash_file::live() const { return open_ && generation_ == stash_current().generation; }

bool stash_file::is_open() const { return live(); }

bool stash_file::open(const packed_name& name) {
  // Opening the same name again on a live reader just rewinds it.
  if (live() && entry_ != nullptr && entry_->name == name) {
    position_ = 0;
    at_end_ = false;
    return true;
  }
  stash_state& s = stash_current();
  open_ = false;
  at_end_ = false;
  entry_ = nullptr;
  data_ = nullptr;
  uint8_t* bytes = nullptr;
  stash_entry* found = nullptr;
  bool aux = false;
  auto it = s.main_index.find(name);
  if (it != s.main_index.end()) {
    found = &it->second;
    // Only entries in a temp section can be opened for reading. A resident one is found but leaves
    // bytes null, so the open fails; stash_find is the way to reach it.
    if (!found->resident) bytes = section_bytes(s.temp, s.temp_size, found->offset, found->size);
  } else if (aux_stash_slot* slot = slot_holding(s, name, found); slot != nullptr) {
    aux = true;
    if (!found->resident) bytes = section_bytes(slot->temp, slot->temp_size, found->offset, found->size);
  }
  if (bytes == nullptr) return false;
  entry_ = found;
  data_ = bytes;
  size_ = found->size;
  position_ = 0;
  from_aux_ = aux;
  open_ = true;
  generation_ = s.generation;
  return true;
}

// Returns the number of bytes copied, which is less than n near the end and 0 for a stale reader.
// Asking for zero or fewer bytes before the end copies nothing and does not set at_end_.
uint32_t stash_file::read(void* destination, int32_t n) {
  if (!live()) {
    at_end_ = true;
    return 0;
  }
  entry_->used = 1;
  if (position_ >= size_ || n <= 0) {
    if (position_ >= size_) at_end_ = true;
    return 0;
  }
  uint32_t count = static_cast<uint32_t>(n);
  // Reaching the end exactly also sets at_end_: with size 10 and position 6, reading 4 or 8 bytes
  // both return 4 and set it.
  if (static_cast<uint64_t>(position_) + count >= size_) {
    at_end_ = true;
    count = size_ - position_;
  }
  std::memcpy(destination, data_ + position_, count);
  position_ += count;
  return count;
}

// Modes 0, 1 and 2 count from the start, the position and the end; others change nothing. With
// size 100, mode 2 and offset -10 give 90.
void stash_file::seek(int32_t offset, int mode) {
  int64_t target;
  if (mode == 0) {
    target = offset;
  } else if (mode == 1) {
    target = static_cast<int64_t>(position_) + offset;
  } else if (mode == 2) {
    target = static_cast<int64_t>(size_) + offset;
  } else {
    return;
  }
  // Targets outside the entry go to the end, even negative ones, and a target equal to size_
  // counts as the end too.
  if (target >= 0 && target < static_cast<int64_t>(size_)) {
    position_ = static_cast<uint32_t>(target);
    at_end_ = false;
  } else {
    position_ = size_;
    at_end_ = true;
  }
}

// Gives the start of the entry whatever the read position, and null once the reader is stale.
uint8_t* stash_file::data() {
  if (!live()) return nullptr;
  entry_->used = 1;
  return data_;
}

stash_entry* stash_file::entry() { return live() ? entry_ : nullptr; }

}  // namespace zv
