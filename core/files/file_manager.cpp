/*
 * Finds data files by name and folder hint, in packages first when package mode is on and then on
 * disk, and serves them through numbered handles or as blocks loaded whole. A request becomes an
 * upper-case name and hint, finds or makes the one record kept for that name, and has resolve fill
 * it in by trying the hint and then the search folders of the name's extension. Opens, whole loads
 * and existence tests share these records and their flags, so a name in use refuses a second open.
 * The root, the search folders and the package have to be set before the requests that depend on
 * them. reset_level drops records, handles, packages and loaded blocks together and starts a new
 * handle generation.
 */
#include "core/files/file_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/package.h"
#include "core/text/split_path.h"

namespace zv {

// Set by the constructor to the newest manager; the destructor clears it only when it still points
// to the one being destroyed.
file_manager* file_manager::instance = nullptr;

namespace {

constexpr int path_max = 259;       // record path, level folder, root
constexpr int extension_max = 9;
constexpr int path_line_max = 263;
constexpr int file_key_max = 40;    // what a packed_name holds
// A handle keeps its slot index in the low bits and the generation above it. The two share 31
// bits, so a valid handle is not negative and -1 stays free to mean failure.
constexpr uint32_t handle_generations = 1u << (31 - file_manager::handle_index_bits);
constexpr uint32_t handle_index_mask = (1u << file_manager::handle_index_bits) - 1;

// Raised by a short disk read or a failed whole load from disk, and cleared when a manager is
// constructed. A short read from a package does not raise it here.
bool error_loading_file_flag = false;

bool has_lower(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') return true;
  }
  return false;
}

// Names and hints are mostly upper case already: those keep their shared buffer.
pooled_string upper(const pooled_string& text) {
  if (!has_lower(text.c_str())) return text;
  pooled_string s(text);
  s.to_upper();
  return s;
}

pooled_string upper(const char* text) { return upper(pooled_string(text)); }

// Whether folder is already as clean_folder would make it: no empty folder names, nothing the
// confinement refuses. Most hints are, and skip the rebuilding.
bool plain_folder(const char* f) {
  // The second character is read only when the first is not the terminating zero, so an empty
  // folder passes without reading past its end.
  if (f[0] == '\\' || (f[0] != '\0' && f[1] == ':')) return false;
  for (const char* c = f; *c != '\0'; ++c) {
    if (*c == '/' || (*c == '\\' && c[1] == '\\')) return false;
    // ".." counts only as a whole folder name: "A\..\B\" is refused, while "A..\B\" and "A\..B\"
    // pass because a letter touches the dots.
    if (*c == '.' && c[1] == '.' && (c == f || c[-1] == '\\') && (c[2] == '\\' || c[2] == '\0')) return false;
  }
  return true;
}

pooled_string cut(const pooled_string& s, int n) { return s.length() > n ? pooled_string(s.c_str(), n) : s; }

// folder with its empty names dropped; fatal (naming folder + name and name) when the path would
// leave the data root.
pooled_string clean_folder(const pooled_string& folder, const pooled_string& name) {
  // The confinement judges the whole path, so the name is joined on first and its length taken off
  // the end afterwards. "A\\B\" with "X.TXT" becomes "A\B\X.TXT", 9 characters; less 5 leaves
  // "A\B\".
  const pooled_string path = folder + name;
  const node_string clean = confined_data_path(path.c_str(), name.c_str());
  return pooled_string(clean.c_str(), static_cast<int>(clean.size()) - name.length());
}

// Room for size bytes and the terminating zero.
std::unique_ptr<uint8_t[], mem_block_deleter> whole_file_block(int32_t size, const char* name) {
  // A size of INT_MAX is refused too, because the extra byte for the zero would overflow the int
  // passed to mem_alloc.
  if (size < 0 || size > INT_MAX - 1) fatal_errorf("File %s is too large to load whole", name);
  auto block = std::unique_ptr<uint8_t[], mem_block_deleter>(static_cast<uint8_t*>(mem_alloc(size + 1)));
  block[static_cast<size_t>(size)] = 0;
  return block;
}

}  // namespace

bool get_short_read_flag() { return error_loading_file_flag; }

void mem_block_deleter::operator()(uint8_t* block) const { mem_free(block); }

// The new manager becomes the instance at once, replacing an earlier one without destroying it.
file_manager::file_manager(const file_manager_modes& modes)
    : package_mode_(modes.run_from_stashes), catalog_mode_(modes.build_stashes) {
  handles_.reserve(2048);
  error_loading_file_flag = false;
  instance = this;
}

file_manager::~file_manager() {
  // The catalogs are made from the records and packages, so they are written before free_all drops
  // both.
  if (catalog_mode_) catalog_step();
  free_all();
  if (instance == this) instance = nullptr;
}

// ---- requests, records and resolution ----

file_manager::request file_manager::make_request(const char* name, const char* hint) const {
  // Made with their texts: an empty string first would cost a look-up of its own.
  request r{upper(name), upper(strip_root(pooled_string(hint)))};
  // Records are keyed by name alone, so a folder inside the name would give one file a second key.
  // The folder belongs in the hint.
  if (std::strchr(r.name.c_str(), '\\') != nullptr) {
    fatal_errorf("File name '%s' carries a folder: ask for a file by its name and a folder hint", r.name.c_str());
  }
  // On Linux a "/" would split the name into a folder and a name.
  if (std::strchr(r.name.c_str(), '/') != nullptr) refuse_data_path(r.name.c_str(), r.name.c_str(), "'/' inside a name");
  // Longer names would be cut when packed, and two files would share one record.
  if (r.name.length() > file_key_max) {
    fatal_errorf("File name '%s' is longer than %d characters", r.name.c_str(), file_key_max);
  }
  // Done after the name checks, since clean_folder joins the name to the hint and counts the
  // name's characters off the end.
  if (!plain_folder(r.hint.c_str())) r.hint = clean_folder(r.hint, r.name);
  return r;
}

// Mixes the four words of the packed name and returns the high half, where the multiplications
// have carried the differences. find and add mask its low bits to choose the first slot.
uint32_t file_manager::record_table::hash_of(const packed_name& n) {
  uint64_t h = n.words[0] * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ n.words[1]) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 32) ^ n.words[2]) * 0x94D049BB133111EBull;
  h = (h ^ (h >> 29) ^ n.words[3]) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}

// Probes from the hashed slot onwards until the name matches or an empty slot ends the run. add
// keeps at least half of the slots empty, so the loop ends even for an unknown name. The stored
// hash is compared first, which spares most name comparisons.
file_record* file_manager::record_table::find(const packed_name& name) {
  if (slots_.empty()) return nullptr;
  const uint32_t hash = hash_of(name);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].record >= 0; at = (at + 1) & mask) {
    if (slots_[at].hash != hash) continue;
    file_record& rec = records_[static_cast<size_t>(slots_[at].record)];
    if (rec.name == name) return &rec;
  }
  return nullptr;
}

// Does not look for a duplicate: find_or_make calls it only after find has failed. A second record
// of the same name would sit behind the first and not be found.
file_record& file_manager::record_table::add(file_record&& rec) {
  // Keeps the index at most half full. With 64 slots the 33rd record gives 66 > 64 and doubles it
  // to 128; the very first record gives 2 > 0 and creates the 64.
  if (2 * (records_.size() + 1) > slots_.size()) grow();
  const uint32_t hash = hash_of(rec.name);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at].record >= 0) at = (at + 1) & mask;
  // The slot stores the record's position, not its address, so it stays right when the record
  // storage grows. The count is read before push_back and is therefore the new record's position.
  slots_[at] = slot{hash, static_cast<int32_t>(records_.size())};
  records_.push_back(std::move(rec));
  return records_.back();
}

void file_manager::record_table::grow() {
  node_vector<slot> old;
  old.swap(slots_);
  // Sizes start at 64 and double, so they stay powers of two, which the masks in find and add
  // depend on.
  slots_.assign(old.empty() ? 64 : old.size() * 2, slot{});
  const size_t mask = slots_.size() - 1;
  for (const slot& s : old) {
    if (s.record < 0) continue;
    size_t at = s.hash & mask;
    while (slots_[at].record >= 0) at = (at + 1) & mask;
    // The slot moves with its saved hash, so no name has to be hashed again.
    slots_[at] = s;
  }
}

void file_manager::record_table::clear() {
  records_.clear();
  // The next level is likely to need as many: the index keeps its size.
  std::fill(slots_.begin(), slots_.end(), slot{});
}

// Returns the single record of a name, whatever folder the hint gives. A new record starts with
// the hint as its path and the package selected at that moment.
file_record& file_manager::find_or_make(const request& r, bool packages) {
  const packed_name key = packed_name::from_string(r.name);
  if (file_record* found = records_.find(key)) {
    file_record& rec = *found;
    // A record not yet found, or found only on disk while a package is being asked, takes the new
    // hint and loses its resolved mark, so the next look starts afresh. Otherwise the known place
    // is kept and the hint ignored.
    if (!(rec.flags & file_found) || (packages && !(rec.flags & file_in_package))) {
      rec.path = cut(r.hint, path_max);
      rec.flags &= static_cast<uint8_t>(~file_resolved);
    }
    return rec;
  }
  // The extension as split_path gives it: from the last point (the name holds no folder).
  const int point = r.name.rfind_char('.');
  // The extension keeps its point and is cut to 9 characters with it: "A.B.TXT" gives ".TXT", and
  // a name without a point gives an empty one.
  file_record rec{.name = key,
                  .path = cut(r.hint, path_max),
                  .extension = point >= 0 ? pooled_string(r.name.c_str() + point,
                                                          std::min(r.name.length() - point, extension_max))
                                          : pooled_string(),
                  .data = nullptr};
  rec.package = current_package_;
  return records_.add(std::move(rec));
}

void file_manager::disk_relative(const file_record& rec, const char* name, char (&out)[disk_relative_max]) const {
  // The record path is at most 259 characters and the name at most 40.
  const auto path = static_cast<size_t>(rec.path.length());
  const size_t length = std::strlen(name);
  std::memcpy(out, rec.path.c_str(), path);
  // The extra byte copies the name's terminating zero, which ends the joined path. Nothing here
  // checks the lengths; the cuts to path_max and the name limit in make_request keep them within
  // the buffer.
  std::memcpy(out + path, name, length + 1);
}

// Tests the record's present path in one place, packages or disk, and records the result in its
// flags. The found mark is cleared first, so a failed try cannot leave an older success behind.
bool file_manager::try_locate(file_record& rec, const char* name, bool packages, os_file* keep) {
  rec.flags &= static_cast<uint8_t>(~file_found);
  if (packages) {
    // Also covers an empty package list, so the shared package at index 0 exists when it is
    // searched below.
    if (rec.package < 0 || rec.package >= package_count()) return false;
    const std::string_view dir(rec.path.c_str(), static_cast<size_t>(rec.path.length()));
    // The shared package is searched before the record's own, so for the same folder and name its
    // entry wins. The record's package then becomes 0, and later opens and loads go straight to
    // it.
    int32_t entry = packages_[0]->find_entry(name, dir);
    if (entry >= 0) {
      rec.index = entry;
      rec.package = 0;
      rec.flags |= file_found | file_in_package | file_in_shared;
      return true;
    }
    entry = packages_[static_cast<size_t>(rec.package)]->find_entry(name, dir);
    if (entry < 0) return false;
    rec.index = entry;
    rec.flags |= file_found | file_in_package;
    return true;
  }
  char relative[disk_relative_max];
  disk_relative(rec, name, relative);
  // With keep, the probe is the open itself: a hit leaves the file open for the handle, which
  // saves a second open and any change between the two. Without it the file is opened only to
  // learn that it exists.
  if (keep != nullptr) {
    keep->open_under(disk_root_, relative, os_open_read);
    if (!keep->is_open()) return false;
  } else {
    const int fd = disk_root_.open(relative, O_RDONLY, name);
    if (fd < 0) return false;
    ::close(fd);
  }
  rec.flags |= file_found;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
  return true;
}

// Tries the record's own path, which holds the hint, then each folder listed for its extension, in
// order; the first hit wins. The resolved mark is set even when nothing is found, but find_or_make
// clears it on the next request for a record still not found.
bool file_manager::resolve(file_record& rec, bool packages, bool hint_only, os_file* keep) {
  rec.flags |= file_resolved;
  // The folders probed below are one look: a parent missing several of them is checked once.
  const host_folder_look look;
  // The record's name as text, unpacked once for every folder tried.
  char name[file_key_max + 1];
  const char* unpacked = rec.name.c_str();
  const size_t length = std::min(std::strlen(unpacked), sizeof name - 1);
  std::memcpy(name, unpacked, length);
  name[length] = '\0';
  if (try_locate(rec, name, packages, keep)) return true;
  if (hint_only) return false;
  auto group = groups_.find(packed_name::from_string(rec.extension));
  if (group == groups_.end()) return false;
  // A folder that clean_folder would leave as it is, before a name it would not refuse, is taken as
  // it is: the name is a component of its own, not "..", and no drive form when the folder is empty.
  const bool plain_name = std::strcmp(name, "..") != 0;
  const bool drive_name = name[0] != '\0' && name[1] == ':';
  // The first character of an entry chooses the base. With the level folder "MAPS\M1\", "-TEX\"
  // means "MAPS\M1\TEX\", and "\FONTS\" means "FONTS\" under the data root.
  for (const pooled_string& entry : group->second) {
    const pooled_string path =
        entry.c_str()[0] == '-' ? level_folder_ + (entry.c_str() + 1) : pooled_string(entry.c_str() + 1);
    const int n = path.length();
    const bool plain = plain_name && plain_folder(path.c_str()) &&
                       (n == 0 ? !drive_name : path.c_str()[n - 1] == '\\');
    // Each try overwrites the record's path, so after a hit it names the folder that held the
    // file. After a complete miss it holds the last folder tried, not the hint.
    rec.path = cut(plain ? path : clean_folder(path, pooled_string(name)), path_max);
    if (try_locate(rec, name, packages, keep)) return true;
  }
  return false;
}

// ---- handles ----

int32_t file_manager::handle_number(size_t index) const {
  // Slots are not reused before a reset, so this limit counts every file opened in the level,
  // closed ones included. A larger index would spill into the generation bits.
  if (index > handle_index_mask) {
    fatal_errorf("More than %u files opened since the last level reset", handle_index_mask + 1);
  }
  return static_cast<int32_t>(index | (generation_ << handle_index_bits));
}

// Opens the request from packages or from disk and returns a handle number, or -1 when the name is
// in use or not found in that place.
int32_t file_manager::open_core(const request& r, bool packages) {
  file_record& rec = find_or_make(r, packages);
  if (rec.flags & file_in_use) return -1;
  // Taken before anything is opened: it equals the slot that push_back will fill, and the fatal
  // limit is met while no file is held.
  const int32_t number = handle_number(handles_.size());
  if (packages) {
    if (!(rec.flags & file_resolved)) resolve(rec, true, false, nullptr);
    if (!(rec.flags & file_found) || !(rec.flags & file_in_package)) return -1;
    auto handle = std::make_unique<package_file_handle>();
    handle->in_package = true;
    handle->record = rec.name;
    handle->owner = packages_[static_cast<size_t>(rec.package)].get();
    handle->entry = rec.index;
    handle->owner->open_entry(rec.index);
    handles_.push_back(std::move(handle));
    // file_in_use blocks a second open until close clears it; file_used stays and puts the file
    // into the catalog.
    rec.flags |= file_opened | file_in_use | file_used | file_in_package;
    return number;
  }
  auto handle = std::make_unique<disk_file_handle>();
  // The disk is probed on every open, even for a resolved record, because the successful probe is
  // what opens the file inside the handle.
  resolve(rec, false, false, &handle->file);
  if (!(rec.flags & file_found)) return -1;
  handle->record = rec.name;
  // For a disk file the index holds the handle number; for a packaged one it is the entry number
  // set by try_locate.
  rec.index = number;
  handles_.push_back(std::move(handle));
  rec.flags |= file_opened | file_in_use | file_used;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
  return number;
}

// The disk is tried after a package miss as well, so loose files still open in package mode. A
// name in use gives -1 from both tries.
int32_t file_manager::open_request(const request& r) {
  if (package_mode_) {
    const int32_t handle = open_core(r, true);
    if (handle >= 0) return handle;
  }
  return open_core(r, false);
}

int32_t file_manager::open_packed(const packed_name& name, const pooled_string& hint) {
  return open_request(make_request(name.c_str(), hint.c_str()));
}

int32_t file_manager::open_parts(const path_parts& parts) {
  return open_request(make_request((parts.name + parts.extension).c_str(), parts.directory.c_str()));
}

int32_t file_manager::open(const char* name, const char* hint) { return open_request(make_request(name, hint)); }

// Turns a number into its handle, or stops with the reason: out of range, from before a reset, or
// closed. The generation test catches an old number even when a new file fills the same slot.
// closed_ok lets close be called twice on one handle.
file_handle* file_manager::handle_at(int32_t handle, const char* operation, bool closed_ok) const {
  const auto index = static_cast<uint32_t>(handle) & handle_index_mask;
  if (handle < 0 || index >= handles_.size()) {
    fatal_errorf("Bad file handle %d in file_manager::%s", handle, operation);
  }
  if ((static_cast<uint32_t>(handle) >> handle_index_bits) != generation_) {
    fatal_errorf("Stale file handle %d (from before the last level reset) in file_manager::%s", handle, operation);
  }
  file_handle* h = handles_[index].get();
  if (h == nullptr && !closed_ok) fatal_errorf("Closed file handle %d in file_manager::%s", handle, operation);
  return h;
}

void file_manager::close(int32_t handle) {
  file_handle* h = handle_at(handle, "close", true);
  if (h == nullptr) return;  // closed before: the name may belong to a newer handle by now
  if (h->in_package) {
    auto* p = static_cast<package_file_handle*>(h);
    p->owner->close_entry(p->entry);
  }
  // The handle holds the record's name rather than a pointer, so the record is looked up again to
  // free the name for the next open.
  if (file_record* rec = records_.find(h->record)) rec->flags &= static_cast<uint8_t>(~file_in_use);
  // The slot stays taken; its file and name go now, not at the level's end.
  handles_[static_cast<uint32_t>(handle) & handle_index_mask].reset();
}

int32_t file_manager::read(int32_t handle, void* buffer, int32_t count) {
  file_handle* h = handle_at(handle, "read");
  if (h->in_package) {
    auto* p = static_cast<package_file_handle*>(h);
    return p->owner->read(p->entry, buffer, count);
  }
  const int32_t got = static_cast<disk_file_handle*>(h)->file.read(buffer, count);
  // Reaching the end of the file counts as well: asking for 100 bytes with 60 left returns 60 and
  // raises the flag.
  if (got < count) error_loading_file_flag = true;
  return got;
}

int32_t file_manager::seek(int32_t handle, int32_t offset, int32_t mode) {
  file_handle* h = handle_at(handle, "seek");
  if (h->in_package) {
    auto* p = static_cast<package_file_handle*>(h);
    p->owner->seek(p->entry, offset, mode);
    // The package's seek is followed by a question for the position, so both kinds of file answer
    // with a number from this one call.
    return static_cast<int32_t>(p->owner->get_position(p->entry));
  }
  return static_cast<disk_file_handle*>(h)->file.seek(offset, mode);
}

// Makes the same checks as handle_at but answers false for a bad, stale or closed handle instead
// of stopping the program.
bool file_manager::is_open(int32_t handle) const {
  const auto index = static_cast<uint32_t>(handle) & handle_index_mask;
  return handle >= 0 && index < handles_.size() && (static_cast<uint32_t>(handle) >> handle_index_bits) == generation_ &&
         handles_[index] != nullptr;
}

bool file_manager::at_end(int32_t handle) const {
  const file_handle* h = handle_at(handle, "at_end");
  if (h->in_package) {
    const auto* p = static_cast<const package_file_handle*>(h);
    return p->owner->at_end(p->entry);
  }
  return static_cast<const disk_file_handle*>(h)->file.at_end();
}

pooled_string file_manager::get_name(int32_t handle) const {
  const file_handle* h = handle_at(handle, "get_name");
  if (h->in_package) {
    const auto* p = static_cast<const package_file_handle*>(h);
    // A packaged file has no path on disk, so its name is built from the folder and name held by
    // its package.
    return p->owner->get_entry_dir(p->entry) + p->owner->get_entry_name(p->entry);
  }
  return static_cast<const disk_file_handle*>(h)->file.get_name();
}

int32_t file_manager::get_size(int32_t handle) const {
  const file_handle* h = handle_at(handle, "get_size");
  if (h->in_package) {
    const auto* p = static_cast<const package_file_handle*>(h);
    return p->owner->get_entry_size(p->entry);
  }
  return static_cast<const disk_file_handle*>(h)->file.get_size();
}

// ---- whole-file loads and existence ----

void file_manager::load_record(file_record& rec, bool packages) {
  // A name resolved by an earlier existence test is loaded from the place found then, without a
  // second search.
  if (!(rec.flags & file_resolved)) resolve(rec, packages, false, nullptr);
  if (!(rec.flags & file_found) || (packages && !(rec.flags & file_in_package))) {
    rec.flags &= static_cast<uint8_t>(~file_in_use);
    return;
  }
  if (packages) {
    package& p = *packages_[static_cast<size_t>(rec.package)];
    const int32_t size = p.get_entry_size(rec.index);
    const pooled_string name = p.get_entry_dir(rec.index) + p.get_entry_name(rec.index);
    auto data = whole_file_block(size, name.c_str());
    // The entry may have been read before, so the load starts by going back to its first byte.
    p.seek(rec.index, 0, 0);
    const int32_t got = p.read(rec.index, data.get(), size);
    p.close_entry(rec.index);
    // The package file was cut after it was loaded: the rest would be whatever was in memory.
    if (got != size) fatal_errorf("unexpected end of %s in package file %s", name.c_str(), p.file_name().c_str());
    // The block joins the record only after a complete read. The in-use mark that follows is not
    // cleared by a handle's close, so the name stays taken until the records are dropped.
    rec.data = std::move(data);
    rec.data_size = size;
    rec.flags |= file_in_memory | file_in_use | file_used | file_in_package;
    return;
  }
  os_file file;
  char relative[disk_relative_max];
  disk_relative(rec, rec.name.c_str(), relative);
  file.open_under(disk_root_, relative, os_open_read);
  const int32_t size = file.get_size();
  if (size < 0) {
    error_loading_file_flag = true;
    // Leaving without the memory mark makes load_core return null, so a failed disk load is told
    // to the caller and not fatal. The short read below ends the same way, and its block is freed
    // on return.
    return;
  }
  auto data = whole_file_block(size, file.get_name().c_str());
  if (file.read(data.get(), size) != size) {
    error_loading_file_flag = true;
    return;
  }
  rec.data = std::move(data);
  rec.data_size = size;
  rec.flags |= file_in_memory | file_in_use | file_used;
  rec.flags &= static_cast<uint8_t>(~file_in_package);
}

const uint8_t* file_manager::load_core(const request& r, bool packages, int32_t& size) {
  file_record& rec = find_or_make(r, packages);
  // A file already loaded is in use, so it is not read again and the caller gets the same block. A
  // file open through a handle is in use without being in memory, and gives null.
  if (!(rec.flags & file_in_use)) load_record(rec, packages);
  if ((rec.flags & file_in_memory) && (rec.flags & file_in_use)) {
    size = rec.data_size;
    // An empty file gives a block holding just the terminating zero and a size of 0, so failure is
    // known by the null pointer, not by the size.
    return rec.data.get();
  }
  size = 0;
  return nullptr;
}

const uint8_t* file_manager::load_packed(const packed_name& name, const pooled_string& hint, int32_t& size) {
  return load(name.c_str(), hint.c_str(), size);
}

const uint8_t* file_manager::load_parts(const path_parts& parts, int32_t& size) {
  return load((parts.name + parts.extension).c_str(), parts.directory.c_str(), size);
}

const uint8_t* file_manager::load(const char* name, const char* hint, int32_t& size) {
  const request r = make_request(name, hint);
  if (package_mode_) {
    const uint8_t* data = load_core(r, true, size);
    if (data != nullptr) return data;
  }
  return load_core(r, false, size);
}

// Frees nothing: the block belongs to its record, may have been handed to several callers, and
// goes with the records in free_all.
void file_manager::release_data(const void* data) { (void)data; }

bool file_manager::exists_core(const request& r, bool hint_only, bool packages) {
  file_record& rec = find_or_make(r, packages);
  // A file that is open or loaded has been found already, so no search is needed.
  if (rec.flags & file_in_use) return true;
  if (!(rec.flags & file_resolved)) resolve(rec, packages, hint_only, nullptr);
  return (rec.flags & file_found) && (!packages || (rec.flags & file_in_package));
}

bool file_manager::exists_packed(const packed_name& name, const pooled_string& hint, bool hint_only) {
  return exists(name.c_str(), hint.c_str(), hint_only);
}

bool file_manager::exists_parts(const path_parts& parts, bool hint_only) {
  return exists((parts.name + parts.extension).c_str(), parts.directory.c_str(), hint_only);
}

bool file_manager::exists(const char* name, const char* hint, bool hint_only) {
  const request r = make_request(name, hint);
  if (package_mode_ && exists_core(r, hint_only, true)) return true;
  return exists_core(r, hint_only, false);
}

// Tells why a request could not be opened: the name is held by a whole load, by the same file, or
// by a different file of that name. It gives none when the name is free or the requested file
// cannot be found. in_use receives the holder's path in every case but a free name.
file_conflict file_manager::conflict_of(const path_parts& parts, pooled_string& in_use) {
  const request r = make_request((parts.name + parts.extension).c_str(), parts.directory.c_str());
  const file_record* rec = find_record(packed_name::from_string(r.name));
  if (rec == nullptr || !(rec->flags & file_in_use)) return file_conflict::none;
  in_use = rec->path + r.name;
  if (rec->flags & file_in_memory) return file_conflict::held_whole;
  // Where the request would find its file, worked out on a scratch record: the open file's record
  // stays as it is.
  file_record probe;
  probe.name = rec->name;
  probe.extension = rec->extension;
  probe.path = cut(r.hint, path_max);
  probe.package = current_package_;
  bool found = package_mode_ && resolve(probe, true, false, nullptr);
  const bool in_package = found;
  if (!found) {
    // The package search has overwritten the probe's path with the search folders it tried, so the
    // hint is put back before the disk is searched.
    probe.path = cut(r.hint, path_max);
    found = resolve(probe, false, false, nullptr);
  }
  if (!found) return file_conflict::none;
  // Within packages, the package and entry number identify a file. On disk the folder is enough,
  // since both records have the same name.
  const bool same = in_package ? (rec->flags & file_in_package) && probe.package == rec->package && probe.index == rec->index
                               : !(rec->flags & file_in_package) && probe.path == rec->path;
  return same ? file_conflict::same_file : file_conflict::other_file;
}

// ---- packages and the level ----

void file_manager::select_package(const pooled_string& name) {
  const pooled_string given = upper(name);
  const node_string clean = confined_data_path(given.c_str(), given.c_str());
  const pooled_string wanted(clean.c_str());
  // In package mode the shared package takes index 0 before any other, which try_locate and the
  // fallback below count on. An empty list, as after a reset, brings it back.
  if (package_mode_ && packages_.empty()) {
    auto shared = std::make_unique<package>();
    shared->set_name("COMMON");
    shared->load();  // stays in the list even when its file is missing
    packages_.push_back(std::move(shared));
  }
  for (size_t i = 0; i < packages_.size(); ++i) {
    // Selecting a package again only makes it current; it is not loaded twice.
    if (packages_[i]->get_full_name() == wanted) {
      current_package_ = static_cast<int32_t>(i);
      return;
    }
  }
  auto p = std::make_unique<package>();
  p->set_name(wanted);
  // A package that cannot be loaded is dropped and the shared one becomes current. Outside package
  // mode nothing is loaded: the package joins the list by name, to collect catalog entries.
  if (package_mode_ && !p->load()) {
    current_package_ = 0;
    return;
  }
  packages_.push_back(std::move(p));
  current_package_ = package_count() - 1;
}

pooled_string file_manager::get_package_name() const {
  if (current_package_ < 0 || current_package_ >= package_count()) return pooled_string();
  return packages_[static_cast<size_t>(current_package_)]->get_full_name();
}

const package* file_manager::get_package(int32_t index) const {
  if (index < 0 || index >= package_count()) return nullptr;
  return packages_[static_cast<size_t>(index)].get();
}

void file_manager::set_level_package(const pooled_string& level_path, const pooled_string& package_name) {
  const node_string clean = confined_data_path(level_path.c_str(), level_path.c_str());
  path_parts parts;
  split_path(parts, pooled_string(clean.c_str()));
  level_name_ = packed_name::from_string(upper(parts.name));
  // The directory is added to the level folder already held, and reset_level empties that. After a
  // reset, "maps\m1\m1.dat" gives the level name "M1" and the folder "MAPS\M1\".
  level_folder_ = cut(level_folder_ + upper(parts.directory), path_max);
  select_package(package_name);
}

bool file_manager::has_level_package() const { return level_name_ != packed_name(); }

void file_manager::catalog_step() {
  // In name order, as the catalogs have always listed them, whatever order the records are kept in.
  node_vector<const file_record*> used;
  for (const file_record& rec : records_.records()) {
    // Files that were only looked for are left out, and so are records whose package number has no
    // package behind it.
    if (!(rec.flags & file_used) || rec.package < 0 || rec.package >= package_count()) continue;
    used.push_back(&rec);
  }
  // Pointers are sorted, not records, so the positions stored in the record index stay right.
  std::sort(used.begin(), used.end(), [](const file_record* a, const file_record* b) { return a->name < b->name; });
  for (const file_record* r : used) {
    const file_record& rec = *r;
    path_parts parts;
    split_path(parts, pooled_string(rec.name.c_str()));
    packages_[static_cast<size_t>(rec.package)]->add_catalog_entry(rec.path, parts.name, parts.extension);
  }
  // Every package in the list writes its catalog, even one that received no entry in this pass.
  for (const auto& p : packages_) p->write_catalog();
}

void file_manager::write_catalogs() { catalog_step(); }

void file_manager::free_all() {
  // This also frees every block loaded whole, so pointers returned by load end here.
  records_.clear();
  handles_.clear();  // before the packages their entries point into
  packages_.clear();
}

void file_manager::reset_level() {
  // Comes first because the steps below empty the records and packages that the catalogs are made
  // from.
  if (catalog_mode_) catalog_step();
  level_name_ = packed_name();
  level_folder_ = pooled_string();
  // The package list is empty after this, so package searches fail in try_locate until
  // select_package fills it again.
  current_package_ = 0;
  free_all();
  // Handles given out earlier now carry an old generation and are reported as stale. The remainder
  // keeps the number within its bits.
  generation_ = (generation_ + 1) % handle_generations;
}

// ---- root, folders and search entries ----

void file_manager::set_root_name(const pooled_string& root) {
  if (root.length() > path_max) fatal_errorf("Data root longer than %d characters: %s", path_max, root.c_str());
  root_ = root;
  // The root is kept twice: as text for strip_root to compare, and as the opened base for disk
  // access.
  disk_root_.set(root.c_str());
}

pooled_string file_manager::get_root_name() const { return root_; }

pooled_string file_manager::strip_root(const pooled_string& path) const {
  const int n = root_.length();
  // Compares byte for byte, so case matters, and make_request calls this before turning the hint
  // to upper case. With the root "D:\DATA\", "D:\DATA\MAPS\" becomes "MAPS\"; any other path comes
  // back whole.
  if (n == 0 || path.length() < n || std::char_traits<char>::compare(path.c_str(), root_.c_str(), static_cast<size_t>(n)) != 0) {
    return path;
  }
  return pooled_string(path.c_str() + n);
}

pooled_string file_manager::get_found_folder(const pooled_string& path) const {
  path_parts parts;
  split_path(parts, path);
  const pooled_string file = parts.name + parts.extension;
  // A longer name would be cut when packed and could match another file's record.
  if (file.length() <= file_key_max) {
    const file_record* rec = find_record(packed_name::from_string(upper(file)));
    // Gives the folder where an open file was found. Without such a file the result is the name
    // and extension alone, with no folder.
    if (rec != nullptr && (rec->flags & file_opened) && (rec->flags & file_in_use)) return rec->path;
  }
  return file;
}

const file_record* file_manager::find_record(const packed_name& name) const { return records_.find(name); }

const node_vector<pooled_string>* file_manager::search_group(const packed_name& extension) const {
  auto it = groups_.find(extension);
  return it == groups_.end() ? nullptr : &it->second;
}

pooled_string file_manager::to_search_entry(const pooled_string& folder) const {
  const pooled_string f = clean_folder(upper(strip_root(folder)), pooled_string());
  // Only a folder that begins with the level folder lies under it; the level folder found further
  // in ("ROOM1\" holds "M1\") is another folder.
  const int n = level_folder_.length();
  // With the level folder "MAPS\M1\", "MAPS\M1\TEX\" becomes "-TEX\", while "FONTS\" becomes
  // "\FONTS\".
  if (f.length() < n || std::char_traits<char>::compare(f.c_str(), level_folder_.c_str(), static_cast<size_t>(n)) != 0) {
    return pooled_string("\\") + f;
  }
  // Resolution puts the level folder back in front of what follows it.
  return pooled_string("-") + pooled_string(f.c_str() + n);
}

void file_manager::add_search_folder(const packed_name& extension, const pooled_string& folder) {
  // The folder goes to the end of the group, so it is searched after those already there. A
  // repeated folder is stored again, and each removal takes one copy away.
  groups_[extension].push_back(to_search_entry(folder));
}

void file_manager::remove_search_folder(const packed_name& extension, const pooled_string& folder) {
  auto group = groups_.find(extension);
  if (group == groups_.end()) return;
  // The entry depends on the level folder, so a folder is matched only while the level folder is
  // the one it was added under.
  const pooled_string entry = to_search_entry(folder);
  auto& entries = group->second;
  // Searches from the end, so the newest of several equal entries goes and the order of the older
  // ones is kept. The function returns right after erase, which leaves the iterator invalid.
  for (auto it = entries.end(); it != entries.begin();) {
    --it;
    if (*it == entry) {
      entries.erase(it);
      return;
    }
  }
}

// ---- the path file ----

void file_manager::load_path_file(const pooled_string& name) {
  os_file file(name, os_open_read);
  if (!file.is_open()) fatal_errorf("Error.  Could not open path file %s\n", name.c_str());
  const int32_t size = file.get_size();
  // One byte more than the file, so the buffer is not empty even for a file of no bytes.
  node_vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const int32_t got = file.read(text.data(), size > 0 ? size : 0);
  file.close();
  parse_path_text(text.data(), got, name);
}

// Reads lines of two kinds: a group line in brackets names an extension, and the folder lines
// after it join that group in search order. Indentation and blank lines are skipped; spaces at the
// end of a line stay part of it.
void file_manager::parse_path_text(const char* text, int32_t size, const pooled_string& name) {
  const char* p = text;
  const char* end = text + (size > 0 ? size : 0);
  // A byte-order mark is what an editor puts first, not a part of the first line.
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  if (const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p))) {
    int line = 1;
    // Counts from the start of the text, so the number agrees with what an editor shows.
    for (const char* c = text; c < zero; ++c) line += *c == '\n';
    fatal_errorf("Error reading path file %s, zero byte on line %d\n", name.c_str(), line);
  }
  node_vector<pooled_string>* group = nullptr;
  int line = 1;
  for (;;) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) line += *p++ == '\n';
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    const auto length = static_cast<int>(p - start);
    // White space has just been skipped, so an empty line here can only mean the end of the text.
    if (length == 0) break;
    if (length > path_line_max) {
      fatal_errorf("Error reading path file %s, line %d longer than %d characters\n", name.c_str(), line, path_line_max);
    }
    const pooled_string text_line = upper(pooled_string(start, length));
    const char first = text_line.c_str()[0];
    if (first == '[') {
      // The shortest group line is "[A]" with 3 characters; "[]" would name an empty extension and
      // is refused.
      if (length < 3 || text_line.c_str()[length - 1] != ']') {
        fatal_errorf("Error reading path file %s, bad group line %s on line %d\n", name.c_str(), text_line.c_str(), line);
      }
      // A longer key would be cut when packed, and two groups would share it.
      if (length - 2 > file_key_max) {
        fatal_errorf("Error reading path file %s, group name longer than %d characters on line %d\n", name.c_str(),
                     file_key_max, line);
      }
      // A group named twice goes on growing, also across several path files. The key must carry
      // the point, as in "[.TXT]", because record extensions begin with it.
      group = &groups_[packed_name::from_string(pooled_string(text_line.c_str() + 1, length - 2))];
    } else {
      if (group == nullptr) {
        fatal_errorf("Error reading path file, no extension found ('%s', line %d)\n", name.c_str(), line);
      }
      // The first character is the marker that resolution drops.
      if (first != '\\' && first != '-') {
        fatal_errorf("Error reading path file %s, folder %s on line %d starts with neither '\\' nor '-'\n",
                     name.c_str(), text_line.c_str(), line);
      }
      // The line is stored with its marker, in the same form that to_search_entry builds, so
      // remove_search_folder can take out folders that came from a path file.
      group->push_back(text_line);
    }
  }
}

}  // namespace zv
