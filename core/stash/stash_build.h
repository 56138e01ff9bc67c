#pragma once
// Building stash files (the format is in core/stash/stash.h) from asset lists, for one of four
// target platforms, and the aux list that tells the loader which aux stashes exist.
//
// Rules of the room:
// - Platforms 0 to 3. Each takes its own mesh kind (0 ".ps2mesh", 2 ".gcmesh", 3 ".xbmesh"; 1 none)
//   and has a limit on the stored room (main stored size plus the reserved aux room). Platform 2
//   files are big-endian, the others little-endian.
// - Asset list: optional header lines at the very start beginning with "$" ("$auxtype K word N" or
//   "$ auxtype K word N" sets the slot count of aux kind K to N; other "$" lines are skipped), then
//   one entry a line: aux kind (0 or less: the stash being built), aux stash name, asset path
//   relative to the file manager's root. Lines end in CR LF or LF; the last needs no line end.
// - Assets are named by their base name and extension, packed; the first line of a name wins. An
//   asset whose file cannot be read is reported and left out; the rest is built.
// - Padding: 4096 bytes for ".xbmesh" data, 128 for other resident kinds, 16 for the rest.
// - Relative list and stash paths are taken under the file manager's root (where the loader's data
//   folder is); paths made from data (asset paths, aux stash file texts) must stay under it.
// - A build whose stored room passes the platform's limit warns and answers false: the loader would
//   refuse such a stash.
// - Messages go to gfxPrintf. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/stash/stash.h"

namespace zv {

constexpr int stash_platform_count = 4;
// Main stored size plus reserved aux room that a platform can hold.
uint32_t stash_stored_limit(int platform);

// An asset as the builder holds it: its entry and its (padded) data.
struct stash_build_entry {
  stash_entry entry;
  node_vector<uint8_t> data;
};

struct stash_collection {
  node_vector<stash_build_entry> entries;  // list order
  uint32_t stored_total = 0;
  uint32_t temp_total = 0;
};

// Kind of an asset file's extension (point included, any case) on a platform; 0 when the platform
// does not take it.
uint8_t stash_kind_for_extension(const char* extension, int platform);

// Sets resident and present from the kind, clears used and the spare bytes, records the unpadded
// size and pads data with zeros to the kind's unit.
void stash_prepare_entry(stash_entry& entry, node_vector<uint8_t>& data);

// Reads the asset list at list_path into out: the entries of stash_index (255 the main stash, else
// an aux table index) and their totals; entries of other aux stashes only fill the aux table. False
// when the list cannot be read or is empty.
bool stash_collect(int platform, const char* list_path, uint8_t stash_index, stash_collection& out);

// Writes one stash file; true on success. stash_index 255 builds a main stash (with its trailer),
// else the aux stash of that aux table record.
bool stash_build(int platform, const char* list_path, const char* stash_path, uint8_t stash_index);

// Aux list: "name,file text,kind,size,\r\n" records. Reading clears the aux table and the entry
// counter first (a missing file leaves them empty) and takes tokens four at a time, separated by
// commas, spaces, tabs, CR and LF. Writing goes to the file manager's root + path; false when the
// file does not open.
void aux_list_read(const char* path);
bool aux_list_write(const char* path);

// The queue of aux stashes to generate: generate_all builds each as platform 1 from
// "heroes\<file text>.pcfmc" into "heroes\<file text>.pcstash", then empties the queue.
void aux_stash_queue(int aux_stash_index);
void aux_stash_generate_all();

// The start-up flag BUILD_STASHES as level loading passes it: a main build then writes the aux list
// "heroes\aux_pc.txt".
void stash_set_build_stashes(bool on);

}  // namespace zv
