#pragma once
// package: one ".pkg" file (a level's, a hero's, or the shared "COMMON") read through its entries,
// plus the catalog of files a level used while the package was current.
//
// The file, all integers 32-bit little-endian:
//   header      directory count D, file count F, data size S
//   D times     directory record: name[64] (zero-terminated, upper case, ends in "\"), count n,
//               then n file indices (0-based into the file records)
//   F times     file record: name[40] (zero-terminated, upper case), size, offset into the data area
//   last S bytes  the data area
// A file belongs to the directory whose list names it (the last such list when several do). Names
// are compared exactly: the file manager asks with upper-case names and "\"-terminated folders.
//
// Rules of the room:
// - A missing package file, or one that ends inside its header or records, is no error: load()
//   closes it and answers false. A package file that is whole but does not hold together (a data
//   area larger than the file or reaching back into the records, an index past the file list, an
//   entry beyond the data area, a name without its zero) is fatal and names the file; nothing is
//   ever read outside the file.
// - Names stay in the package's own block, out of the string pools, and are found through a hash
//   index of (directory, name), so an open costs the same in a shared package of tens of thousands
//   of files as in a small one. get_entry_name() and get_entry_dir() make a pooled_string on each call.
// - Entry positions stay within 0..size; reads past the end give 0 bytes.
// - Main thread only.

#include <cstdint>
#include <string_view>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/files/os_file.h"

namespace zv {

class package {
public:
  package();
  ~package();
  package(const package&) = delete;
  package& operator=(const package&) = delete;

  void set_name(const pooled_string& name);  // split into directory, name and extension parts
  pooled_string get_full_name() const;        // the three parts joined again

  // Opens <full name>.pkg (relative to the data folder) and reads its directories and entries;
  // the file stays open for entry reads. False (closed) when the file is missing or short. Fatal
  // when it is damaged.
  bool load();
  void close();
  bool is_loaded() const { return loaded_; }

  // The entry index of file_name listed in the directory dir_name (the first in file order when
  // several are), or -1. Names compare exactly.
  int32_t find_entry(std::string_view file_name, std::string_view dir_name) const;
  int32_t find_entry(const pooled_string& file_name, const pooled_string& dir_name) const {
    return find_entry(std::string_view(file_name.c_str(), static_cast<size_t>(file_name.length())),
                      std::string_view(dir_name.c_str(), static_cast<size_t>(dir_name.length())));
  }
  void open_entry(int32_t index);   // position 0, open
  void close_entry(int32_t index);  // position 0, not open
  bool is_entry_open(int32_t index) const;
  // Up to count bytes from the entry's position (clipped to its end); returns the bytes read.
  int32_t read(int32_t index, void* buffer, int32_t count);
  // mode 0 to offset, 1 by offset, 2 to size + offset; the position is kept within 0..size.
  void seek(int32_t index, int32_t offset, int32_t mode);
  bool at_end(int32_t index) const;
  uint32_t get_position(int32_t index) const;
  pooled_string get_entry_name(int32_t index) const;
  pooled_string get_entry_dir(int32_t index) const;  // empty when no directory lists the entry
  int32_t get_entry_size(int32_t index) const;
  int32_t entry_count() const { return static_cast<int32_t>(entries_.size()); }
  const pooled_string& file_name() const { return file_.get_name(); }  // as opened

  // Lists directory + name + extension in the catalog.
  void add_catalog_entry(const pooled_string& directory, const pooled_string& name,
                         const pooled_string& extension);
  // Writes "<name part>.catalog" in the working folder, one "%s\n" line per entry; nothing when
  // the catalog is empty. Only letters, digits and "_" of the name part go into the file name.
  void write_catalog() const;

  const pooled_string& directory_part() const { return directory_part_; }
  const pooled_string& name_part() const { return name_part_; }
  const pooled_string& extension_part() const { return extension_part_; }

private:
  struct dir_record {
    uint32_t name_at = 0;  // into names_
    uint32_t name_length = 0;
    node_vector<int32_t> entries;
  };
  // One cache line: the name an open compares lies beside what the open then touches.
  struct alignas(64) entry_record {
    char name[40] = {};  // without its zero; name_length characters
    uint32_t position = 0;
    int32_t directory = -1;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint8_t name_length = 0;
    bool open = false;
    std::string_view name_view() const { return std::string_view(name, name_length); }
  };
  static_assert(sizeof(entry_record) == 64);
  // A slot of the (directory, name) index: open addressing over a power-of-two table; entry -1 is
  // an empty slot. Each distinct pair has one slot, that of its first listing in file order.
  struct index_slot {
    uint32_t hash;
    int32_t directory;
    int32_t entry;
  };
  // Fibonacci hashing spreads FNV's weak low bits over the table.
  size_t slot_of(uint32_t hash) const { return static_cast<size_t>((hash * 2654435769u) >> index_shift_); }
  bool same_pair(const index_slot& slot, std::string_view dir, std::string_view name) const;

  [[noreturn]] void damaged(const char* what) const;
  // The next bytes of the package file into into; false when the file ends first.
  bool read_part(node_vector<uint8_t>& into, uint64_t bytes);
  bool short_file();  // closes, answers false
  // Keeps the zero-terminated name at the start of a record field; fatal without its zero.
  void keep_name(const uint8_t* field, int32_t size, const char* unterminated, uint32_t& at, uint32_t& length);
  std::string_view name_at(uint32_t at, uint32_t length) const {
    return std::string_view(names_.data() + at, length);
  }
  void build_index();
  const entry_record& entry_at(int32_t index) const;
  entry_record& entry_at(int32_t index);

  pooled_string directory_part_;
  pooled_string name_part_;
  pooled_string extension_part_;
  node_vector<node_string> catalog_;  // one line per used file
  os_file file_;
  node_vector<char> names_;
  node_vector<dir_record> directories_;
  node_vector<entry_record> entries_;
  node_vector<index_slot> index_;
  int index_shift_ = 28;
  int32_t directory_count_ = 0;
  int32_t file_count_ = 0;
  bool loaded_ = false;
  int64_t data_start_ = 0;
};

}  // namespace zv
