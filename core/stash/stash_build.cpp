/*
 * Turns an asset list into a stash file. A build reads the list, loads and pads the assets in
 * memory, then writes header, stored data, temp data, index and, for a main stash, the slot
 * counts. Collecting comes first because the header holds totals, while entry offsets are set as
 * the data goes out, so the index follows the data. Builds and aux lists share the process-wide
 * stash state: aux table, slot counts, aux sizes and entry counter. An aux list read before a main
 * build supplies the aux sizes used by its limit check.
 */
#include "core/stash/stash_build.h"

#include <algorithm>
#include <cstring>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {
namespace {

// Bytes of stored room, indexed by platform number 0 to 3.
constexpr uint32_t stored_limits[stash_platform_count] = {14540000, 67108864, 8506016, 17825792};

pooled_string root_name() {
  // Without a file manager the root is empty, and relative paths are used as they stand.
  return file_manager::instance != nullptr ? file_manager::instance->get_root_name() : pooled_string();
}

// A builder path: relative ones are taken under the root.
pooled_string under_root(const char* path) {
  if (is_absolute_path(path)) return pooled_string(path);
  return root_name() + path;
}

// atoi's reading: blanks, a sign, digits; saturates instead of overflowing.
int64_t parse_int(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are still consumed but no longer added once v reaches 2^40, so v stays below
    // about 1.1e13 and cannot overflow.
    if (v < (int64_t{1} << 40)) v = v * 10 + (*p - '0');
    ++p;
  }
  return negative ? -v : v;
}

// Clamps to the u32 range: -5 gives 0, 5000000000 gives 4294967295.
uint32_t to_u32(int64_t v) { return v < 0 ? 0 : v > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(v); }

// The whole file through the C stdio wrappers; false when it cannot be opened or read whole.
bool read_whole(const char* path, node_vector<uint8_t>& out) {
  std::FILE* f = fopen_flags(path, 0);
  if (f == nullptr) return false;
  const int32_t n = stdio_size(f);
  bool ok = n >= 0;
  if (ok) {
    out.assign(static_cast<size_t>(n), 0);
    // A short read fails the call but leaves out resized, so callers must not use out after false.
    ok = stdio_read(f, out.data(), n) == n;
  }
  stdio_close(f);
  return ok;
}

// Lines of text, ended by CR LF, LF or CR; the last needs no line end. Empty lines are left out.
template <class Each>
void for_each_line(const node_vector<uint8_t>& text, Each each) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // Two line ends in a row give end == i, which is how empty lines drop out. Longer lines are
    // cut at 1022 characters.
    if (end > i) {
      const pooled_string line(reinterpret_cast<const char*>(text.data() + i), static_cast<int>(std::min<size_t>(end - i, 1022)));
      if (!each(line)) return;
    }
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

pooled_string trimmed(const pooled_string& s) {
  pooled_string t = s;
  t.trim_left(" \t");
  t.trim_right(" \t");
  return t;
}

// A "$" header line; false when it is not one (the header has ended).
bool header_line(pooled_string line) {
  if (line.c_str()[0] != '$') return false;
  pooled_string tokens[5];
  int n = 0;
  int pos = 0;
  // Five tokens cover the longest useful form, "$ auxtype K word N".
  while (n < 5) {
    pooled_string t = line.read_token(" \t", pos, true, false);
    if (t.empty()) break;
    tokens[n++] = t;
  }
  int first = 0;
  if (n > 0 && tokens[0] == "$") first = 1;
  // "$auxtype 1 costumes 2" becomes auxtype, 1, costumes, 2 with first = 0; "$ auxtype 2 x 3"
  // keeps its lone "$" and starts at first = 1. Either way K is at first + 1 and N at first + 3.
  if (first == 0 && n > 0) tokens[0] = tokens[0].substr(1);
  if (n - first >= 4 && tokens[first] == "auxtype") {
    aux_slot_count_set(static_cast<int>(parse_int(tokens[first + 1].c_str())),
                       to_u32(parse_int(tokens[first + 3].c_str())));
  }
  return true;
}

// Reads e.resident, which must be set before the call. xbmesh is tested first because it is
// resident too and would otherwise get 128.
int padding_unit(const stash_entry& e) {
  if (e.kind == stash_kind_xbmesh) return 4096;
  return e.resident ? 128 : 16;
}

bool write_all(std::FILE* f, const void* data, size_t n) {
  // An empty asset pads to no bytes and counts as written without a call.
  return n == 0 || stdio_write(f, data, static_cast<int32_t>(n)) == static_cast<int32_t>(n);
}

}  // namespace

uint32_t stash_stored_limit(int platform) {
  return platform >= 0 && platform < stash_platform_count ? stored_limits[platform] : 0;
}

// The first matching row decides, and packed names make the match ignore case. A row meant for
// another platform answers unused rather than falling through to raw, so a .gcmesh on platform 0
// is left out instead of stored as plain bytes. Extensions without a row, the empty one included,
// are raw.
uint8_t stash_kind_for_extension(const char* extension, int platform) {
  struct row {
    const char* extension;
    uint8_t kind;
    int only_platform;   // -1: every platform
    int except_platform; // -1: none
  };
  static const row rows[] = {
      {".ps2mesh", stash_kind_ps2mesh, 0, -1}, {".xbmesh", stash_kind_xbmesh, 3, -1},
      {".gcmesh", stash_kind_gcmesh, 2, -1},   {".snd", stash_kind_sound, -1, -1},
      {".wav", stash_kind_sound, -1, 2},       {".anml", stash_kind_anml, -1, -1},
      {".anmb", stash_kind_raw, -1, -1},       {".tm2", stash_kind_tim2, -1, -1},
      {".gct", stash_kind_gctex, -1, -1},      {".snml", stash_kind_snml, -1, -1},
      {".snmb", stash_kind_raw, -1, -1},       {".ifl", stash_kind_ifl, -1, -1},
      {".sxl", stash_kind_sxl, -1, -1},        {".sxb", stash_kind_sxb, -1, -1},
      {".coll", stash_kind_coll, -1, -1},      {".colb", stash_kind_colb, -1, -1},
      {".dds", stash_kind_dds, -1, -1},        {".tga", stash_kind_raw, -1, 0},
  };
  const packed_name key(extension);
  for (const row& r : rows) {
    if (key != packed_name(r.extension)) continue;
    if (r.only_platform >= 0 && platform != r.only_platform) return stash_kind_unused;
    if (platform == r.except_platform) return stash_kind_unused;
    return r.kind;
  }
  return stash_kind_raw;
}

void stash_prepare_entry(stash_entry& e, node_vector<uint8_t>& data) {
  // Kinds 2 to 17 belong in the stored section, raw (1) in temp. padding_unit below depends on
  // this value.
  e.resident = e.kind >= stash_kind_ps2mesh && e.kind <= stash_kind_colb ? 1 : 0;
  e.zero43 = e.zero47 = 0;
  e.zero60 = 0;
  e.present = 1;
  e.used = 0;
  // Taken before the resize, so the entry keeps the asset's real length.
  e.size = static_cast<uint32_t>(data.size());
  const size_t unit = static_cast<size_t>(padding_unit(e));
  // Rounds up to the unit: 129 bytes at 128 give (129 + 127) / 128 * 128 = 256, and an empty asset
  // stays 0.
  const size_t padded = (data.size() + unit - 1) / unit * unit;
  data.resize(padded, 0);
  e.padded_size = static_cast<uint32_t>(padded);
}

// Works in list order and leaves lasting marks on the shared state: header lines set slot counts,
// aux lines can add records to the aux table, and the entry counter moves on. A bad line is
// reported and skipped without failing the call.
bool stash_collect(int platform, const char* list_path, uint8_t s, stash_collection& out) {
  stash_state& st = stash_current();
  out = stash_collection();
  node_vector<uint8_t> list;
  if (!read_whole(under_root(list_path).c_str(), list) || list.empty()) return false;

  const pooled_string root = root_name();
  node_set<packed_name, packed_name_order> names;
  uint32_t largest_snmb = 0;
  bool any_snmb = false;
  bool in_header = true;
  for_each_line(list, [&](pooled_string line) {
    // The first line without "$" ends the header for good; a "$" line after it is parsed as an
    // asset line.
    if (in_header && header_line(line)) return true;
    in_header = false;
    int pos = 0;
    const pooled_string kind_field = trimmed(line.read_token(",", pos, false, false));
    // Steps over the comma. After the last field this carries pos beyond the line's end, and the
    // length checks then give an empty field instead of reading there.
    ++pos;
    const pooled_string name_field = pos <= line.length() ? trimmed(line.read_token(",", pos, false, false)) : pooled_string();
    ++pos;
    const pooled_string path_field = pos <= line.length() ? trimmed(line.read_token(",", pos, false, false)) : pooled_string();
    if (path_field.empty()) {
      gfxPrintf("Error: Bad line in asset list '%s': %s\n", list_path, line.c_str());
      return true;
    }

    stash_build_entry be;
    be.entry.stash_index = s;
    const int64_t c = parse_int(kind_field.c_str());
    if (c > 0) {
      // Kinds from 3 up and a full aux table both come out as 255 and are reported together.
      const uint8_t index = c < stash_aux_kinds ? aux_stash_find_or_add(packed_name(name_field.c_str()), static_cast<int>(c))
                                                : stash_main_index;
      if (index == stash_main_index) {
        gfxPrintf("Error: No aux stash for line in asset list '%s': %s\n", list_path, line.c_str());
        return true;
      }
      be.entry.aux_kind = static_cast<uint8_t>(c);
      // The line may name the very aux stash being built; the index then equals s and the entry is
      // kept below.
      be.entry.stash_index = index;
    }

    const pooled_string path = root + confined_data_path(path_field.c_str(), list_path).c_str();
    path_parts parts;
    split_path(parts, path);
    be.entry.name = packed_name(parts.name.c_str());
    if (!be.entry.name.append(parts.extension.c_str())) {
      gfxPrintf("Error: Asset name '%s%s' is longer than 40 characters\n", parts.name.c_str(), parts.extension.c_str());
      return true;
    }
    be.entry.kind = stash_kind_for_extension(parts.extension.c_str(), platform);
    // Dropped before the file is opened, so a list may name another platform's meshes without
    // causing an error here.
    if (be.entry.kind == stash_kind_unused) return true;
    if (!read_whole(path.c_str(), be.data)) {
      gfxPrintf("Error: Could not read file '%s'\n", path.c_str());
      return true;
    }
    if (packed_name(parts.extension.c_str()) == packed_name(".snmb")) {
      be.entry.kind = stash_kind_raw;
      // Measured before padding and before the duplicate check, so a file dropped below can still
      // set the size.
      largest_snmb = std::max(largest_snmb, static_cast<uint32_t>(be.data.size()));
      any_snmb = true;
    }
    if (names.count(be.entry.name) != 0) return true;
    stash_prepare_entry(be.entry, be.data);
    be.entry.entry_id = st.entry_counter++;
    // An entry of another aux stash has used up an id by now, but it stays out of the totals and
    // of names, so a later line can still bring the same asset into this stash.
    if (be.entry.stash_index != s) return true;
    (be.entry.resident ? out.stored_total : out.temp_total) += be.entry.padded_size;
    names.insert(be.entry.name);
    out.entries.push_back(std::move(be));
    return true;
  });

  // Adds one zero-filled resident block as large as the biggest .snmb, while the .snmb files
  // themselves are raw and go to temp. Files of 300 and 500 bytes give a block of size 500 that
  // occupies 512 in the stored section.
  if (any_snmb) {
    stash_build_entry be;
    be.entry.name = packed_name("SNMBRESIDENT");
    be.entry.kind = stash_kind_snmb;
    be.entry.stash_index = s;
    be.data.assign(largest_snmb, 0);
    stash_prepare_entry(be.entry, be.data);
    out.stored_total += be.entry.padded_size;
    be.entry.entry_id = st.entry_counter++;
    out.entries.push_back(std::move(be));
  }
  return true;
}

bool stash_build(int platform, const char* list_path, const char* stash_path, uint8_t s) {
  stash_state& st = stash_current();
  if (platform < 0 || platform >= stash_platform_count) {
    gfxPrintf("Error: Unknown stash platform %d\n", platform);
    return false;
  }
  // Past the platform check a build drops the loaded main index, even if it fails later. The new
  // generation ends open stash_file readers, whose entries may be gone.
  st.main_index.clear();
  ++st.generation;
  const bool main_build = s == stash_main_index;
  if (main_build) {
    // The copy stops one byte short, so the array's last byte stays zero.
    std::strncpy(st.stash_name, stash_path, sizeof st.stash_name - 1);
  } else if (s >= st.aux_table.size()) {
    gfxPrintf("Error: Aux stash %d does not exist\n", s);
    return false;
  }

  stash_collection c;
  if (!stash_collect(platform, list_path, s, c)) return false;
  // A main stash lists its assets by name, an aux stash in the order of its list.
  if (main_build) {
    // Sorted before anything is written, since data and index both follow this order.
    std::stable_sort(c.entries.begin(), c.entries.end(), [](const stash_build_entry& a, const stash_build_entry& b) {
      return packed_name_less(a.entry.name, b.entry.name);
    });
  }

  stash_header h;
  h.stored_offset = stash_header_size;
  // With 256 stored bytes, 112 temp bytes and 3 entries, temp starts at 320, the index at 432 and
  // the slot counts at 432 + 192 = 624.
  h.temp_offset = stash_header_size + c.stored_total;
  h.index_offset = h.temp_offset + c.temp_total;
  h.index_entries = static_cast<uint32_t>(c.entries.size());
  h.index_entry_size = stash_entry_size;
  h.aux_offset = h.index_offset + stash_entry_size * h.index_entries;
  h.aux_entries = 3;
  h.stored_size = c.stored_total;
  h.temp_size = c.temp_total;

  // Opened after the list has been read, so a missing or empty list leaves an existing stash file
  // untouched.
  std::FILE* f = fopen_flags(under_root(stash_path).c_str(), 1);
  if (f == nullptr) return false;
  const bool big_endian = platform == 2;
  uint8_t block[64];
  stash_header_encode(h, block, big_endian);
  bool written = write_all(f, block, sizeof block);

  uint32_t stored_at = 0;
  uint32_t temp_at = 0;
  // Offsets count from the section's start. Data was padded on collection, so its length equals
  // padded_size and at keeps step with the file. The write stands left of && so that it still runs
  // after an earlier failure, which written remembers.
  auto put = [&](stash_build_entry& be, uint32_t& at) {
    be.entry.offset = at;
    written = write_all(f, be.data.data(), be.data.size()) && written;
    at += be.entry.padded_size;
  };
  const bool meshes_first = platform == 3;
  // Meshes are padded to 4096, so placing them first keeps their section offsets at multiples of
  // 4096; a 128-byte texture in front would shift them.
  if (meshes_first) {
    for (stash_build_entry& be : c.entries)
      if (be.entry.resident && be.entry.kind == stash_kind_xbmesh) put(be, stored_at);
  }
  for (stash_build_entry& be : c.entries)
    if (be.entry.resident && !(meshes_first && be.entry.kind == stash_kind_xbmesh)) put(be, stored_at);
  for (stash_build_entry& be : c.entries)
    if (!be.entry.resident) put(be, temp_at);
  // The entries can be encoded now that put has filled in their offsets.
  for (stash_build_entry& be : c.entries) {
    be.entry.build_address = 0;
    stash_entry_encode(be.entry, block, big_endian);
    written = write_all(f, block, sizeof block) && written;
  }
  if (main_build) {
    uint8_t trailer[12];
    for (int k = 0; k < stash_aux_kinds; ++k) {
      const uint32_t n = st.aux_slot_counts[k];
      // Count 2 for kind 1 lands in byte 4 little-endian and in byte 7 big-endian.
      for (int i = 0; i < 4; ++i) trailer[4 * k + (big_endian ? 3 - i : i)] = static_cast<uint8_t>(n >> (8 * i));
    }
    written = write_all(f, trailer, sizeof trailer) && written;
  }
  // Closing flushes buffered data, so a write error may show up only here. The close stands first
  // so that it runs after failed writes too.
  written = std::fclose(f) == 0 && written;

  uint64_t total = c.stored_total;
  // Summed in 64 bits because slots times size can pass 32. Four slots of 4000000 plus 128 stored
  // bytes give 16000128, over platform 2's limit but within platform 1's.
  for (int k = 0; k < stash_aux_kinds; ++k) total += static_cast<uint64_t>(st.aux_slot_counts[k]) * st.aux_sizes[k];
  const uint32_t limit = stored_limits[platform];
  const bool within = total <= limit;
  if (!within) {
    warningf("Aux stored (%lld) + regular stored (%d) is larger (%lld) than the big ass buffer max (%d).\n",
             static_cast<long long>(total - c.stored_total), static_cast<int>(c.stored_total),
             static_cast<long long>(total), static_cast<int>(limit));
  }

  if (!main_build) {
    uint32_t& size = st.aux_sizes[st.aux_table[s].aux_kind];
    // A slot must hold the largest aux stash of its kind, so a build raises the size and never
    // lowers it.
    size = std::max(size, c.stored_total);
  } else if (st.build_stashes) {
    // Carries the aux sizes known so far; aux stashes built later can raise them, and the list
    // must then be written again.
    aux_list_write("heroes\\aux_pc.txt");
  }
  if (!written) gfxPrintf("Error: Could not write stash file '%s'\n", stash_path);
  return written && within;
}

void aux_list_read(const char* path) {
  stash_state& st = stash_current();
  aux_stash_clear_table();
  if (path == nullptr || path[0] == 0) return;
  os_file file(pooled_string(path), os_open_read);
  if (!file.is_open()) return;
  const int32_t size = file.get_size();
  if (size <= 0) return;
  node_vector<uint8_t> text(static_cast<size_t>(size), 0);
  text.resize(static_cast<size_t>(file.read(text.data(), size)));
  file.close();

  const char* delims = ", \t\n\r";
  // Runs of delimiters count as one, so an empty field holds no place: "A,,0" gives two tokens.
  // The comma and CR LF that end a written record vanish the same way.
  auto is_delim = [delims](uint8_t c) { return c == 0 || std::strchr(delims, c) != nullptr; };
  pooled_string group[4];
  int n = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_delim(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_delim(text[i])) ++i;
    if (i == start) break;
    group[n++] = pooled_string(reinterpret_cast<const char*>(text.data() + start), static_cast<int>(std::min<size_t>(i - start, 1022)));
    if (n < 4) continue;
    // Reset before the checks, so a rejected record still uses up its four tokens and the next one
    // starts at group[0].
    n = 0;
    const int64_t kind = parse_int(group[2].c_str());
    if (kind < 0 || kind >= stash_aux_kinds) {
      gfxPrintf("Error: Aux stash %s in '%s' has no aux kind %lld\n", group[0].c_str(), path, static_cast<long long>(kind));
      continue;
    }
    // Index 255 means "none", which leaves 0 to 254 for records.
    if (st.aux_table.size() >= stash_main_index) {
      gfxPrintf("Error: Aux list '%s' names more than %d aux stashes\n", path, stash_main_index);
      break;
    }
    aux_stash_record record;
    record.name = packed_name(group[0].c_str());
    std::strncpy(record.file_text, group[1].c_str(), sizeof record.file_text - 1);
    record.aux_kind = static_cast<int32_t>(kind);
    st.aux_table.push_back(record);
    // The size belongs to the kind, not the record: the last record of a kind decides.
    st.aux_sizes[kind] = to_u32(parse_int(group[3].c_str()));
  }
}

bool aux_list_write(const char* path) {
  const stash_state& st = stash_current();
  std::FILE* f = fopen_flags(under_root(path).c_str(), 1);
  if (f == nullptr) return false;
  for (const aux_stash_record& r : st.aux_table) {
    const uint32_t size = r.aux_kind >= 0 && r.aux_kind < stash_aux_kinds ? st.aux_sizes[r.aux_kind] : 0;
    const pooled_string line =
        pooled_string::format("%s,%s,%d,%d,\r\n", r.name.c_str(), r.file_text, r.aux_kind, static_cast<int>(size));
    write_all(f, line.c_str(), static_cast<size_t>(line.length()));
  }
  stdio_close(f);
  return true;
}

void aux_stash_queue(int index) { stash_current().aux_queue.push_back(index); }

void aux_stash_generate_all() {
  stash_state& st = stash_current();
  // Works on a copy with the queue already emptied, so an index queued during the builds would
  // wait for the next call.
  const node_vector<int32_t> queue = st.aux_queue;
  st.aux_queue.clear();
  for (const int32_t i : queue) {
    if (i < 0 || i >= static_cast<int32_t>(st.aux_table.size())) continue;
    // Copies the text out of the record first, since stash_build can add to the aux table.
    const pooled_string base = pooled_string("heroes\\") + st.aux_table[i].file_text;
    const node_string safe = confined_data_path(base.c_str(), "heroes\\aux_pc.txt");
    const pooled_string list = pooled_string(safe.c_str()) + ".pcfmc";
    const pooled_string stash = pooled_string(safe.c_str()) + ".pcstash";
    gfxPrintf("Generating aux stash %s\n", stash.c_str());
    stash_build(1, list.c_str(), stash.c_str(), static_cast<uint8_t>(i));
    gfxPrintf("Done generating aux stash %s\n", stash.c_str());
  }
}

void stash_set_build_stashes(bool on) { stash_current().build_stashes = on; }

}  // namespace zv
