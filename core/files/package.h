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
// - Entry positions stay within 0..size; reads past the end give 0 bytes.
// - Main thread only.

#include <cstdint>
#include <vector>

#include "core/files/os_file.h"
#include "core/base/pooled_string.h"

namespace zv {

struct package_directory {
  pooled_string name;
  std::vector<int32_t> entries;
};

struct package_entry {
  pooled_string name;
  uint32_t position = 0;
  int32_t directory = -1;
  uint32_t size = 0;
  uint32_t offset = 0;
  bool open = false;
};

struct catalog_entry {
  pooled_string directory;
  pooled_string name;
  pooled_string extension;
};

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

  // The entry index of file_name listed in the directory dir_name, or -1.
  int32_t find_entry(const pooled_string& file_name, const pooled_string& dir_name) const;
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

  void add_catalog_entry(const pooled_string& directory, const pooled_string& name,
                         const pooled_string& extension);
  // Writes "<name part>.catalog" in the working folder, one "%s\n" line per entry (directory, name,
  // extension); nothing when the catalog is empty. Only letters, digits and "_" of the name part
  // go into the file name.
  void write_catalog() const;
  const std::vector<catalog_entry>& catalog() const { return catalog_; }

  const pooled_string& directory_part() const { return directory_part_; }
  const pooled_string& name_part() const { return name_part_; }
  const pooled_string& extension_part() const { return extension_part_; }

private:
  [[noreturn]] void damaged(const char* what) const;
  // The next bytes of the package file into into; false when the file ends first.
  bool read_part(std::vector<uint8_t>& into, uint64_t bytes);
  bool short_file();  // closes, answers false
  // The zero-terminated name at the start of a record field; fatal without its zero.
  pooled_string field_name(const uint8_t* field, int32_t size, const char* unterminated) const;
  const package_entry& entry(int32_t index) const;
  package_entry& entry(int32_t index);

  pooled_string directory_part_;
  pooled_string name_part_;
  pooled_string extension_part_;
  std::vector<catalog_entry> catalog_;
  os_file file_;
  std::vector<package_directory> directories_;
  std::vector<package_entry> entries_;
  int32_t directory_count_ = 0;
  int32_t file_count_ = 0;
  bool loaded_ = false;
  int64_t data_start_ = 0;
};

}  // namespace zv
