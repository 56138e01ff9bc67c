#pragma once
// stash: a single-file archive of a level's assets, made for one target platform and loaded whole
// into one large buffer that is used in place. The game itself loads levels through packages; this
// library stands beside them and nothing in the game calls it.
//
// The file (integers little-endian; a big-endian file of platform 2 is refused as "not valid"):
//   0                   64-byte header (stash_header)
//   64                  stored section: the resident assets' data, each padded, back to back
//   64 + stored size    temp section: the other assets' data, each padded
//   temp end            index: one 64-byte stash_entry per asset
//   index end           main stashes only: three u32 aux slot counts, for aux kinds 0, 1, 2
//
// Rules of the room:
// - One process-wide state (stash_state). The big buffer is made once (stash_alloc_buffer) and
//   reused by every load: the main stash's stored section sits at its start and the aux slots
//   follow it, count(k) slots of aux_size(k) bytes per aux kind k. Up to 4 slots per aux kind.
// - Aux stashes are files of their own, "heroes\" + the record's file text + the main stash's
//   extension, loaded into a slot by aux_stash_load_slot.
// - Every message goes to the renderer's print hook (gfxPrintf); the texts are the stash library's
//   own and stay byte for byte.
// - A refused file (wrong magic or revision, unreadable index) ends its load with false. A stored
//   section or slot layout larger than the big buffer, and an aux stash larger than its slot, are
//   fatal. A section that cannot be read is left empty with a message, and an index entry whose
//   bytes lie outside the section it names is left out with a message: a lookup never answers
//   bytes outside what was read.
// - Lookups answer nothing until a load succeeds. A name in the main stash wins over aux slots.
// - Loads, unloads and releases end every open stash_file: afterwards it reads nothing until it is
//   opened again, so a reader never touches a freed buffer.
// - Main thread only; nothing is locked.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"

namespace zv {

constexpr uint16_t stash_magic = 0x5AFE;
constexpr uint16_t stash_revision = 5;
constexpr uint32_t stash_header_size = 64;
constexpr uint32_t stash_entry_size = 64;
constexpr int stash_aux_kinds = 3;
constexpr int stash_slots_per_kind = 4;
constexpr uint8_t stash_main_index = 255;  // stash index of the main stash; also "no slot", "none"

// What an asset is. Kind 0 marks an asset that the target platform does not take (no data).
enum stash_kind : uint8_t {
  stash_kind_unused = 0,
  stash_kind_raw = 1,
  stash_kind_ps2mesh = 2,
  stash_kind_anml = 3,
  stash_kind_tim2 = 4,
  stash_kind_snml = 5,
  stash_kind_ifl = 6,
  stash_kind_xbmesh = 7,
  stash_kind_dds = 8,
  stash_kind_sxl = 9,
  stash_kind_sxb = 10,
  stash_kind_gcmesh = 11,
  stash_kind_gctex = 12,
  stash_kind_anmb = 13,
  stash_kind_snmb = 14,
  stash_kind_sound = 15,
  stash_kind_coll = 16,
  stash_kind_colb = 17,
};
// The kind's display name ("raw", "ps2mesh" ... "hack" for sounds; "unknown???" past 17).
pooled_string stash_kind_name(int kind);

// Part flags of the header: a part whose bit is set counts as unreadable.
enum stash_part_flags : uint8_t { stash_no_index = 1, stash_no_stored = 2, stash_no_temp = 4 };

struct stash_header {
  uint32_t index_offset = 0;
  uint16_t magic = stash_magic;
  uint16_t revision = stash_revision;
  uint32_t index_entries = 0;
  uint32_t index_entry_size = stash_entry_size;
  uint32_t stored_offset = stash_header_size;
  uint32_t stored_size = 0;
  uint32_t aux_offset = 0;   // index_offset + entries * 64
  uint32_t aux_entries = 3;
  uint32_t temp_offset = 0;  // 64 + stored size
  uint32_t temp_size = 0;
  uint8_t part_flags = 0;    // written as 0
  uint8_t reserved[23] = {};
};

// One asset: the same 64 bytes in the index and in memory.
struct stash_entry {
  packed_name name;          // 0: base name and extension of the asset's file (TREE.TM2)
  uint32_t offset = 0;       // 32: within its section
  uint32_t size = 0;         // 36: as read from the asset's file, without padding
  uint8_t kind = 0;          // 40: stash_kind
  uint8_t aux_kind = 0;      // 41: as the asset list gave it; 0 in a main stash
  uint8_t stash_index = stash_main_index;  // 42: 255 main, else the aux table index
  uint8_t zero43 = 0;
  uint8_t resident = 0;      // 44: 1 in the stored section, 0 in the temp section
  uint8_t present = 0;       // 45: 1 when the entry has data
  uint8_t used = 0;          // 46: set by every lookup or read that touches the entry; 0 in files
  uint8_t zero47 = 0;
  uint32_t build_address = 0;  // 48: 0 in files (building keeps the data beside the entry)
  uint32_t padded_size = 0;  // 52: bytes the entry occupies in its section
  uint32_t entry_id = 0;     // 56: the entry counter when the entry was made
  uint32_t zero60 = 0;
};

// The 64 bytes of a header or an entry, little-endian; big_endian writes platform 2's form (the u32
// and u16 header fields; the entry's name words, offset, size and padded size).
void stash_header_encode(const stash_header& header, uint8_t out[64], bool big_endian = false);
stash_header stash_header_decode(const uint8_t in[64]);
void stash_entry_encode(const stash_entry& entry, uint8_t out[64], bool big_endian = false);
stash_entry stash_entry_decode(const uint8_t in[64]);

struct packed_name_order {
  bool operator()(const packed_name& a, const packed_name& b) const { return packed_name_less(a, b); }
};
using stash_index_map = node_map<packed_name, stash_entry, packed_name_order>;

struct aux_stash_record {
  packed_name name;              // "n/a" for a new record
  char file_text[32] = {};       // folder and at most 8 characters of the base name, no extension
  int32_t aux_kind = 0;
  uint8_t slot = stash_main_index;  // 255 while not loaded in a slot
};

struct aux_stash_slot {
  int32_t aux_kind = 0;
  uint8_t stash_index = stash_main_index;  // 255: empty
  uint8_t* stored = nullptr;     // area in the big buffer
  uint32_t capacity = 0;
  uint32_t stored_size = 0;      // bytes of the stored section read into the area
  uint8_t* temp = nullptr;
  uint32_t temp_size = 0;
  stash_index_map entries;
};

// The library's state, one for the process.
struct stash_state {
  uint8_t* big_buffer = nullptr;
  uint32_t big_capacity = 0;
  uint8_t* stored = nullptr;     // the big buffer's start while a stored section is loaded
  uint32_t stored_size = 0;
  uint8_t* temp = nullptr;
  uint32_t temp_size = 0;
  stash_index_map main_index;
  bool loaded = false;
  char stash_name[261] = {};     // the last main stash's path: its extension names aux stash files
  node_vector<aux_stash_record> aux_table;
  uint32_t aux_slot_counts[stash_aux_kinds] = {};
  uint32_t aux_sizes[stash_aux_kinds] = {};
  aux_stash_slot slots[stash_aux_kinds][stash_slots_per_kind];
  uint32_t entry_counter = 0;
  uint32_t generation = 0;       // advanced by everything that frees entries or buffers
  bool build_stashes = false;    // the start-up flag BUILD_STASHES, copied in by level loading
  node_vector<int32_t> aux_queue;
};
stash_state& stash_current();

// The big buffer (128-byte aligned); a second alloc replaces the first.
void stash_alloc_buffer(uint32_t size);
void stash_free_buffer();

// Loads a main stash and then the aux list at aux_list_path (both relative to the data folder unless
// absolute); true on success. Entries of an earlier load stay until stash_unload.
bool stash_load(const char* path, const char* aux_list_path);
// Loads the aux stash (name, kind) of the aux table into slot (kind, slot); answers the record's
// index, or 255 when the table has no such record (or kind or slot is out of range).
uint8_t aux_stash_load_slot(int aux_kind, const char* name, int slot);
void aux_stash_release_temp(int aux_kind, int slot);
void aux_slot_clear(aux_stash_slot& slot);
// Slot counts are kept to 0..4; a kind outside 0..2 reads as 0 and sets nothing.
void aux_slot_count_set(int aux_kind, uint32_t count);
uint32_t aux_slot_count(int aux_kind);

// The asset's bytes, size and entry; false when the name is not loaded.
bool stash_find(const packed_name& name, uint8_t*& data, uint32_t& size, stash_entry*& entry);
bool stash_exists(const packed_name& name);
bool stash_exists_path(const pooled_string& path);  // by the path's base name and extension

// Frees the main temp buffer and clears the loaded flag.
void stash_release_temp();
// Forgets the main index, the aux table and counter, aux sizes and counts and every slot's entries;
// the big buffer and the temp buffers stay.
void stash_unload();
// The library's end: unload, then every temp buffer and the big buffer freed.
void stash_shutdown();

// The aux table. Names longer than the packed form or with characters it cannot hold are the
// packed-name rules' (cut with a note, or fatal).
uint8_t aux_stash_find(const packed_name& name, int aux_kind);
// Appends a record when absent; 255 when the table already holds 255 records.
uint8_t aux_stash_find_or_add(const packed_name& name, int aux_kind);
const aux_stash_record& aux_stash_record_at(uint8_t index);
void aux_stash_clear_table();

// Prints a stash file's header as the loader does; false when it cannot be read.
bool stash_print_header(const char* path);

// Reads one non-resident asset like a file.
class stash_file {
public:
  // True when name opened on a non-resident entry (of the main stash or a loaded aux slot).
  bool open(const packed_name& name);
  // Up to n bytes from the position; sets at_end when the asset's end is reached.
  uint32_t read(void* destination, int32_t n);
  // mode 0 from the start, 1 from the position, 2 from the end. A target inside the asset moves
  // there and clears at_end; any other goes to the end and sets at_end; other modes change nothing.
  void seek(int32_t offset, int mode);
  uint32_t tell() const { return position_; }
  uint32_t size() const { return size_; }
  uint8_t* data();                 // null when not open
  stash_entry* entry();            // null when not open
  bool is_open() const;
  bool at_end() const { return at_end_; }
  bool from_aux() const { return from_aux_; }

private:
  bool live() const;

  stash_entry* entry_ = nullptr;
  bool open_ = false;
  bool at_end_ = false;
  bool from_aux_ = false;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t generation_ = 0;
};

}  // namespace zv
