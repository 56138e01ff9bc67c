#pragma once
// file_manager: the engine's file system.
//
// Rules of the room:
// - Code never names a full path. It asks for a file by name with extension plus the folder it
//   expects the file in (the hint, "\"-terminated, may be empty). The name carries no folder (one
//   that does is fatal: it would never be found in a package). The data root is stripped from the
//   front of a hint (a folder from chunk_file::get_dir() carries it), empty folder names are
//   dropped, and name and hint are upper-cased before anything else. Every open, load and existence
//   test comes in three forms: packed name plus hint, path_parts (name + extension, hint =
//   directory), or two C strings.
// - Where files are looked for: in package mode (start-up flag RUN_FROM_STASHES) first in the
//   shared package "COMMON", then in the current package; then on disk under the data root, first
//   in the hint folder, then in the folders that the path file lists for the extension. Once a
//   name was found, later requests look there first.
// - Not found is never reported here: open answers -1, load null, exists false; the caller reports.
// - One record per file name, keyed by the packed name: a file key of more than 40 characters is
//   fatal (two long names must never share a record). A file is open through at most one handle,
//   or held in memory, at a time; asking again answers -1 (or the bytes already held), and
//   conflict_of() tells the caller why.
// - Handle numbers count up from 0 within a level and are never reused before reset_level(); a
//   closed handle keeps its number but gives back everything it held. Each reset starts a new
//   generation of numbers, so a number from before it is recognised. In every handle operation but
//   is_open (which answers false) and close (which ignores a closed handle), a number that was
//   never handed out, one from before the last reset, or a closed one is fatal.
// - Whole-file loads are zero-terminated (one zero byte past the size) and stay until reset_level().
// - Names, hints and folders come from data and scripts: a path that would leave the data root
//   (a drive form, "..", "/") is fatal and names the file and the path, and so is a disk file that
//   a link takes outside the real data root.
// - Catalog mode (start-up flag BUILD_STASHES): every file used since the last level reset is listed
//   in the catalog of its package, written at the reset and at exit.
// - One instance (file_manager::instance), made by the program entry after the start-up options.
//   Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/text/packed_name.h"

namespace zv {

class package;
struct path_parts;

// Record flags.
enum file_record_flags : uint8_t {
  file_opened = 0x01,        // opened through a handle
  file_in_memory = 0x02,     // held whole in memory
  file_in_use = 0x04,        // open through a handle or held in memory
  file_used = 0x08,          // used since the last level reset (listed in the catalogs)
  file_resolved = 0x10,      // location resolved
  file_found = 0x20,         // found
  file_in_package = 0x40,    // found in a package
  file_in_shared = 0x80,     // found in the shared package
};

// Whole-file bytes come from mem_alloc and go back with mem_free.
struct mem_block_deleter {
  void operator()(uint8_t* block) const;
};

struct file_record {
  packed_name name;           // name with extension, upper case: the key
  pooled_string path;         // folder last looked in or found in (at most 259 characters)
  pooled_string extension;    // with its point (at most 9 characters)
  std::unique_ptr<uint8_t[], mem_block_deleter> data;  // whole-file bytes, zero-terminated
  int32_t data_size = 0;
  int32_t index = -1;         // handle number (disk) or entry index (package), -1
  int32_t package = 0;        // index of the package current when the record was made
  uint8_t flags = 0;
};

class file_handle {
public:
  virtual ~file_handle() = default;
  bool in_package = false;
  packed_name record;  // the record this handle was opened for
};

class disk_file_handle : public file_handle {
public:
  disk_file_handle() { file.set_read_ahead(true); }  // loaders read a value at a time
  os_file file;
};

class package_file_handle : public file_handle {
public:
  package* owner = nullptr;
  int32_t entry = -1;
};

// The two start-up flags the file manager reads (RUN_FROM_STASHES, BUILD_STASHES).
struct file_manager_modes {
  bool run_from_stashes = true;
  bool build_stashes = false;
};

// Why a file that exists could not be opened (conflict_of).
enum class file_conflict {
  none,        // nothing of that name is in use: the file is simply not there
  same_file,   // the very file is open: an include of itself or an include cycle
  other_file,  // another file of the same name is open (one record per name)
  held_whole,  // a file of the same name was loaded whole
};

class file_manager {
public:
  static constexpr int handle_index_bits = 20;  // handles per level; the generation sits above

  explicit file_manager(const file_manager_modes& modes);
  virtual ~file_manager();  // writes the catalogs in catalog mode, then frees everything
  file_manager(const file_manager&) = delete;
  file_manager& operator=(const file_manager&) = delete;

  // Opening: a handle number, or -1 when the file is not found or already in use.
  int32_t open_packed(const packed_name& name, const pooled_string& hint);
  int32_t open_parts(const path_parts& parts);
  int32_t open(const char* name, const char* hint = nullptr);
  // Marks the handle closed (its number stays taken), frees what it held and makes the file free
  // for another open. A closed handle is ignored.
  void close(int32_t handle);

  int32_t read(int32_t handle, void* buffer, int32_t count);  // a short disk read sets the flag
  int32_t seek(int32_t handle, int32_t offset, int32_t mode);  // 0 start, 1 current, 2 end
  bool is_open(int32_t handle) const;                          // false for any unknown number
  bool at_end(int32_t handle) const;
  // Package file: directory name + file name; disk file: the full path.
  pooled_string get_name(int32_t handle) const;
  int32_t get_size(int32_t handle) const;

  // Whole-file loads: the bytes (and one zero byte after them) stay with the record until
  // reset_level(); a second load answers the same bytes. Null when not found or open through a
  // handle. A package entry that cannot be read whole is fatal and names it.
  const uint8_t* load_packed(const packed_name& name, const pooled_string& hint, int32_t& size);
  const uint8_t* load_parts(const path_parts& parts, int32_t& size);
  const uint8_t* load(const char* name, const char* hint, int32_t& size);
  void release_data(const void* data);  // nothing: the bytes go at reset_level()

  // Existence; hint_only skips the path file's folders. True for a name in use.
  bool exists_packed(const packed_name& name, const pooled_string& hint, bool hint_only = false);
  bool exists_parts(const path_parts& parts, bool hint_only = false);
  bool exists(const char* name, const char* hint = nullptr, bool hint_only = false);

  // After an open of parts answered -1: whether a file of that name is in use, and when it is,
  // whether the request would reach that very file. in_use gets the name of the file in use.
  // Looks, but changes no record.
  file_conflict conflict_of(const path_parts& parts, pooled_string& in_use);

  // Packages and the level.
  void select_package(const pooled_string& name);  // makes it current, adding it when new
  pooled_string get_package_name() const;          // full name of the current package
  void set_level_package(const pooled_string& level_path, const pooled_string& package_name);
  void reset_level();                              // catalogs, then forgets every file and package
  bool has_level_package() const;
  void write_catalogs();

  void set_root_name(const pooled_string& root);   // the data root, e.g. "<working folder>\data\"
  pooled_string get_root_name() const;
  // path without the data root when it begins with it (exact case), else unchanged.
  pooled_string strip_root(const pooled_string& path) const;
  // The folder an open file of path's name + extension was found in, else name + extension.
  pooled_string get_found_folder(const pooled_string& path) const;

  // Temporary search folders for an extension key such as ".ENT". The folder is taken as a hint is
  // (root stripped, upper-cased); one that begins with the level folder is kept relative to it.
  void add_search_folder(const packed_name& extension, const pooled_string& folder);
  void remove_search_folder(const packed_name& extension, const pooled_string& folder);
  pooled_string to_search_entry(const pooled_string& folder) const;

  // Reads the path file (relative to the data folder); missing or malformed is fatal and names
  // the file and line.
  void load_path_file(const pooled_string& name);
  // The same for the path file's bytes in memory (size bytes); name is for the reports.
  void parse_path_text(const char* text, int32_t size, const pooled_string& name);

  // Inspection (tests, tools).
  const file_record* find_record(const packed_name& name) const;
  const node_vector<pooled_string>* search_group(const packed_name& extension) const;
  int32_t handle_count() const { return static_cast<int32_t>(handles_.size()); }
  int32_t package_count() const { return static_cast<int32_t>(packages_.size()); }
  const package* get_package(int32_t index) const;
  int32_t current_package_index() const { return current_package_; }
  const char* level_folder() const { return level_folder_.c_str(); }
  const packed_name& level_name() const { return level_name_; }
  bool package_mode() const { return package_mode_; }
  bool catalog_mode() const { return catalog_mode_; }

  static file_manager* instance;  // null when none exists

private:
  struct packed_less {
    bool operator()(const packed_name& a, const packed_name& b) const { return a < b; }
  };
  // A level's records, found in constant time however many it has: the records in the order they
  // were made (a deque, so a record never moves), and an open-addressing index over them at most
  // half full, each slot holding a hash of the packed name beside the record's position.
  class record_table {
  public:
    file_record* find(const packed_name& name);
    const file_record* find(const packed_name& name) const {
      return const_cast<record_table*>(this)->find(name);
    }
    file_record& add(file_record&& rec);  // the name is not in the table
    void clear();
    const node_deque<file_record>& records() const { return records_; }

  private:
    struct slot {
      uint32_t hash = 0;
      int32_t record = -1;  // -1: empty
    };
    static uint32_t hash_of(const packed_name& n);
    void grow();
    node_deque<file_record> records_;
    node_vector<slot> slots_;
  };
  // A name and hint as the look-ups take them.
  struct request {
    pooled_string name;
    pooled_string hint;
  };

  request make_request(const char* name, const char* hint) const;
  file_record& find_or_make(const request& r, bool packages);
  bool resolve(file_record& rec, bool packages, bool hint_only, os_file* keep);
  bool try_locate(file_record& rec, const char* name, bool packages, os_file* keep);  // name: rec.name's text
  static constexpr int disk_relative_max = 259 + 40 + 1;
  void disk_relative(const file_record& rec, const char* name, char (&out)[disk_relative_max]) const;  // path + name
  int32_t open_request(const request& r);
  int32_t open_core(const request& r, bool packages);
  const uint8_t* load_core(const request& r, bool packages, int32_t& size);
  void load_record(file_record& rec, bool packages);
  bool exists_core(const request& r, bool hint_only, bool packages);
  int32_t handle_number(size_t index) const;
  // The live handle behind a number, for operation: fatal for a number never handed out, one from
  // before the last reset, or (unless closed_ok, which answers null) a closed one.
  file_handle* handle_at(int32_t handle, const char* operation, bool closed_ok = false) const;
  void catalog_step();
  void free_all();

  node_vector<std::unique_ptr<file_handle>> handles_;  // null once closed
  uint32_t generation_ = 0;
  record_table records_;
  node_map<packed_name, node_vector<pooled_string>, packed_less> groups_;
  packed_name level_name_;
  pooled_string root_;
  host_root disk_root_;
  pooled_string level_folder_;
  node_vector<std::unique_ptr<package>> packages_;
  int32_t current_package_ = 0;
  bool package_mode_ = false;
  bool catalog_mode_ = false;
};

// Set when a disk read through the file manager, or a whole-file load from disk, got fewer bytes
// than asked; never cleared. Reading a text file to its end sets it.
bool get_short_read_flag();

}  // namespace zv
