/*
 * Reads a package, one disk file holding many named files sorted into directories, and gives each
 * of them its own read position. load() takes the header, the directory records with their index
 * lists and the file records into memory, checks them against the real file size and builds a hash
 * index over (directory, name) pairs. find_entry() turns such a pair into an entry number, which
 * the other entry calls take and which holds until the next load() or close(). Contents stay on
 * disk and are fetched by read() through one shared file. A separate list of names is gathered by
 * add_catalog_entry() and written out by write_catalog().
 */
#include "core/files/package.h"

#include <algorithm>
#include <cstring>

#include "core/base/error_report.h"
#include "core/files/host_path.h"
#include "core/text/split_path.h"

namespace zv {
namespace {

constexpr int32_t header_size = 12;
constexpr int32_t dir_name_size = 64;
constexpr int32_t dir_record_size = dir_name_size + 4;
constexpr int32_t file_name_size = 40;
constexpr int32_t file_record_size = file_name_size + 8;

// FNV-1a over the directory, a zero, and the name: the index key of a (directory, name) pair.
uint32_t pair_hash(std::string_view dir, std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : dir) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  // The zero byte needs only the multiplication, as xor with 0 changes nothing. It keeps "ab" +
  // "c" apart from "a" + "bc".
  h *= 16777619u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Little-endian and byte by byte, so neither the host's byte order nor the alignment of p matters:
// 0C 00 00 00 gives 12.
uint32_t u32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

package::package() { catalog_.reserve(1024); }

package::~package() {
  if (loaded_) close();
}

// Takes effect on the file at the next load(); a package already loaded stays open under its old
// name.
void package::set_name(const pooled_string& name) {
  path_parts parts;
  split_path(parts, name);
  directory_part_ = parts.directory;
  name_part_ = parts.name;
  extension_part_ = parts.extension;
}

pooled_string package::get_full_name() const { return directory_part_ + name_part_ + extension_part_; }

void package::damaged(const char* what) const {
  fatal_errorf("Bad package file %s: %s", file_.get_name().c_str(), what);
}

// Appends the name to the shared names_ buffer without its zero and answers offset and length. An
// offset stays valid when names_ grows and moves, where a pointer would not.
void package::keep_name(const uint8_t* field, int32_t size, const char* unterminated, uint32_t& at, uint32_t& length) {
  const void* end = std::memchr(field, 0, static_cast<size_t>(size));
  if (end == nullptr) damaged(unterminated);
  length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - field);
  at = static_cast<uint32_t>(names_.size());
  names_.insert(names_.end(), field, field + length);
}

// Reads exactly bytes bytes from the current position, or answers false. The size is compared with
// the rest of the file before the resize, so a wild count cannot ask for gigabytes; it also proves
// that the count fits the int32_t of the read.
bool package::read_part(node_vector<uint8_t>& into, uint64_t bytes) {
  const int64_t left = static_cast<int64_t>(file_.get_size()) - file_.tell();
  if (left < 0 || bytes > static_cast<uint64_t>(left)) return false;
  into.resize(static_cast<size_t>(bytes));
  return bytes == 0 || file_.read(into.data(), static_cast<int32_t>(bytes)) == static_cast<int32_t>(bytes);
}

// Answers false for a file that does not open or ends too early, and leaves the package closed;
// contents that contradict themselves are fatal through damaged().
bool package::load() {
  if (loaded_) close();
  // An extension given in the name is kept and ".pkg" follows it.
  const pooled_string file_name = get_full_name() + ".pkg";
  file_.open(pooled_string(confined_data_path(file_name.c_str(), file_name.c_str()).c_str()), os_open_read);
  if (!file_.is_open()) return false;
  loaded_ = true;

  const int32_t file_size = file_.get_size();  // fatal over 2 GB
  // A file that ends inside its header or records is a short package: no package at all. Every
  // count is measured against what is left of the file before anything is made for it.
  node_vector<uint8_t> part;
  if (!read_part(part, header_size)) return short_file();
  const uint32_t dir_count = u32_at(part.data());
  const uint32_t file_count = u32_at(part.data() + 4);
  const uint32_t data_size = u32_at(part.data() + 8);
  // Each directory takes at least 68 bytes, so a 100-byte file, with 88 left after the header, can
  // hold one at most. The 64-bit product keeps a huge count from wrapping round to a small one.
  if (static_cast<uint64_t>(dir_count) * dir_record_size > static_cast<uint64_t>(file_size - header_size)) {
    return short_file();
  }

  directory_count_ = static_cast<int32_t>(dir_count);
  file_count_ = static_cast<int32_t>(file_count);
  directories_.reserve(dir_count);
  for (uint32_t d = 0; d < dir_count; ++d) {
    if (!read_part(part, dir_record_size)) return short_file();
    dir_record dir;
    keep_name(part.data(), dir_name_size, "directory name without its terminating zero", dir.name_at, dir.name_length);
    // The count has to be taken before the next read_part(), which overwrites part with the index
    // list.
    const uint32_t n = u32_at(part.data() + dir_name_size);
    if (!read_part(part, static_cast<uint64_t>(n) * 4)) return short_file();
    dir.entries.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t index = u32_at(part.data() + 4 * i);
      if (index >= file_count) damaged("file index beyond the file records");
      dir.entries[i] = static_cast<int32_t>(index);
    }
    directories_.push_back(std::move(dir));
  }

  if (!read_part(part, static_cast<uint64_t>(file_count) * file_record_size)) return short_file();
  // The data area is the end of the file; it may not reach back into the records before it.
  if (data_size > static_cast<uint32_t>(file_size - header_size)) damaged("data area larger than the file");
  // The position is now just past the file records. In a 1000-byte file whose records end at 400,
  // a data area of up to 600 bytes passes; a smaller one leaves a gap that is ignored.
  if (data_size > static_cast<uint32_t>(file_size - file_.tell())) damaged("records run into the data area");
  // Entry offsets count from here: with 1000 bytes and a data area of 300 it is 700, so offset 20
  // lies at byte 720.
  data_start_ = file_size - static_cast<int64_t>(data_size);
  entries_.reserve(file_count);
  for (uint32_t f = 0; f < file_count; ++f) {
    const uint8_t* record = part.data() + static_cast<size_t>(f) * file_record_size;
    entry_record e;
    const void* zero = std::memchr(record, 0, static_cast<size_t>(file_name_size));
    if (zero == nullptr) damaged("file name without its terminating zero");
    e.name_length = static_cast<uint8_t>(static_cast<const uint8_t*>(zero) - record);
    std::memcpy(e.name, record, e.name_length);
    e.size = u32_at(record + file_name_size);
    e.offset = u32_at(record + file_name_size + 4);
    // Subtracting instead of adding offset and size avoids 32-bit overflow; the first test keeps
    // the subtraction from going below zero. With 300 data bytes, offset 290 and size 20 fail,
    // since 20 > 10.
    if (e.offset > data_size || e.size > data_size - e.offset) damaged("file data beyond the data area");
    entries_.push_back(std::move(e));
  }

  for (size_t d = 0; d < directories_.size(); ++d) {
    // An entry listed in several directories ends up with the last one, which get_entry_dir()
    // answers; find_entry() still finds it under each.
    for (int32_t index : directories_[d].entries) entries_[static_cast<size_t>(index)].directory = static_cast<int32_t>(d);
  }
  build_index();
  return true;
}

void package::build_index() {
  size_t pairs = 0;
  for (const dir_record& d : directories_) pairs += d.entries.size();
  // Open addressing at most half full, so a miss ends within a few slots.
  int bits = 4;
  while ((size_t{1} << bits) < 2 * pairs) ++bits;
  // The table size is a power of two, 16 at least: 9 pairs need 18 slots and get 32, so bits is 5
  // and the shift 27.
  index_shift_ = 32 - bits;
  // An entry of -1 marks a free slot, and the probe loops stop only there or at a match, so the
  // table must never fill up.
  index_.assign(size_t{1} << bits, index_slot{0, -1, -1});
  const size_t mask = index_.size() - 1;
  for (size_t d = 0; d < directories_.size(); ++d) {
    const std::string_view dir = name_at(directories_[d].name_at, directories_[d].name_length);
    for (int32_t e : directories_[d].entries) {
      const entry_record& en = entries_[static_cast<size_t>(e)];
      const std::string_view name = en.name_view();
      const uint32_t hash = pair_hash(dir, name);
      size_t at = slot_of(hash);
      // A pair already there came earlier in file order (directories in order, each list in
      // order), and a look-up answers the first: a later listing of it is never found.
      bool listed = false;
      for (; index_[at].entry >= 0; at = (at + 1) & mask) {
        if (index_[at].hash == hash && same_pair(index_[at], dir, name)) {
          listed = true;
          break;
        }
      }
      if (!listed) index_[at] = index_slot{hash, static_cast<int32_t>(d), e};
    }
  }
}

// Equal hashes do not prove equal names, so both texts are compared byte for byte, case included.
// The directory comes from the slot because one entry may be listed under several.
bool package::same_pair(const index_slot& slot, std::string_view dir, std::string_view name) const {
  const entry_record& e = entries_[static_cast<size_t>(slot.entry)];
  const dir_record& d = directories_[static_cast<size_t>(slot.directory)];
  return e.name_view() == name && name_at(d.name_at, d.name_length) == dir;
}

bool package::short_file() {
  close();
  return false;
}

// Drops all that load() built, while the name parts and the catalog lines stay, so load() can be
// called again without set_name().
void package::close() {
  if (file_.is_open()) file_.close();
  loaded_ = false;
  names_.clear();
  directories_.clear();
  entries_.clear();
  index_.clear();
  directory_count_ = 0;
  file_count_ = 0;
}

int32_t package::find_entry(std::string_view file_name, std::string_view dir_name) const {
  // Without a loaded package the table is empty, and the mask below would wrap round.
  if (index_.empty()) return -1;
  const uint32_t hash = pair_hash(dir_name, file_name);
  const size_t mask = index_.size() - 1;
  for (size_t at = slot_of(hash); index_[at].entry >= 0; at = (at + 1) & mask) {
    if (index_[at].hash == hash && same_pair(index_[at], dir_name, file_name)) return index_[at].entry;
  }
  return -1;
}

// The range check behind the entry calls: a bad number is fatal, except in is_entry_open(), which
// answers false.
const package::entry_record& package::entry_at(int32_t index) const {
  if (index < 0 || index >= entry_count()) {
    fatal_errorf("No entry %d in package file %s", index, file_.get_name().c_str());
  }
  return entries_[static_cast<size_t>(index)];
}

package::entry_record& package::entry_at(int32_t index) {
  return const_cast<entry_record&>(static_cast<const package&>(*this).entry_at(index));
}

void package::open_entry(int32_t index) {
  entry_record& e = entry_at(index);
  e.position = 0;
  e.open = true;
}

void package::close_entry(int32_t index) {
  entry_record& e = entry_at(index);
  e.position = 0;
  e.open = false;
}

bool package::is_entry_open(int32_t index) const {
  return index >= 0 && index < entry_count() && entries_[static_cast<size_t>(index)].open;
}

// Reads from the entry's own position and stops at its end, so a neighbour's bytes are never given
// out. With size 100 and position 90, a request for 20 gives 10.
int32_t package::read(int32_t index, void* buffer, int32_t count) {
  entry_record& e = entry_at(index);
  if (count <= 0) return 0;
  const uint32_t left = e.size - e.position;  // the position never passes the size
  uint32_t n = static_cast<uint32_t>(count);
  if (n > left) n = left;
  if (n == 0) return 0;
  // Within the file (checked at load), so the seek lands; a file cut short since gives fewer bytes.
  file_.seek(static_cast<int32_t>(data_start_ + e.offset + e.position), 0);
  const int32_t got = file_.read(buffer, static_cast<int32_t>(n));
  e.position += static_cast<uint32_t>(got);
  return got;
}

// Modes are those of os_file::seek, but a target outside the entry is clamped, not refused: from
// position 90 of 100, mode 1 with offset 20 lands on 100. The 64-bit sum cannot overflow.
void package::seek(int32_t index, int32_t offset, int32_t mode) {
  entry_record& e = entry_at(index);
  int64_t at = offset;
  if (mode == 1) at += e.position;
  if (mode == 2) at += e.size;
  if (at < 0) at = 0;
  if (at > e.size) at = e.size;
  e.position = static_cast<uint32_t>(at);
}

bool package::at_end(int32_t index) const {
  const entry_record& e = entry_at(index);
  return e.position >= e.size;
}

uint32_t package::get_position(int32_t index) const { return entry_at(index).position; }

pooled_string package::get_entry_name(int32_t index) const {
  const entry_record& e = entry_at(index);
  return pooled_string(e.name, static_cast<int>(e.name_length));
}

pooled_string package::get_entry_dir(int32_t index) const {
  const entry_record& e = entry_at(index);
  if (e.directory < 0) return pooled_string();
  const dir_record& d = directories_[static_cast<size_t>(e.directory)];
  return pooled_string(names_.data() + d.name_at, static_cast<int>(d.name_length));
}

// The cast keeps the value, since load() holds each size within a file of at most 2 GB - 1.
int32_t package::get_entry_size(int32_t index) const { return static_cast<int32_t>(entry_at(index).size); }

void package::add_catalog_entry(const pooled_string& directory, const pooled_string& name,
                                const pooled_string& extension) {
  node_string line = directory.c_str();
  line += name.c_str();
  line += extension.c_str();
  catalog_.push_back(std::move(line));
}

void package::write_catalog() const {
  if (catalog_.empty()) return;
  // The name part came from data: only plain name characters go into a file name.
  node_string file_name;
  for (const char* c = name_part_.c_str(); *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') file_name += *c;
  }
  file_name += ".catalog";
  // Flags 1 | 4 mean write as text, emptying an older file. No data folder is put in front, so it
  // lands in the working folder.
  std::FILE* out = fopen_flags(file_name.c_str(), 1 | 4);
  if (out == nullptr) return;
  for (const node_string& line : catalog_) {
    std::fprintf(out, "%s\n", line.c_str());
    // Flushed line by line, so the lines written so far survive if the program dies midway.
    std::fflush(out);
  }
  stdio_close(out);
}

}  // namespace zv
