#pragma once
// os_file: the one class through which the engine touches a disk file.
//
// Rules of the room:
// - Paths are in the engine's form everywhere: "\" separators, case as written. They become host
//   paths only inside this layer (core/files/host_path.h): "\" turns into "/" and each component is
//   matched case-insensitively against the real folder, so "GAME.INI" finds Game.ini.
// - A relative name gets the data folder put in front; a name is absolute when its first character
//   is "\" or "/" or its second is ":". Absolute names are used as given. Once the data folder is
//   set, a relative name is a data path: it is opened only when the file lies inside the real data
//   folder (a link that leads out is the fatal "Refused path"; see host_root).
// - Only regular files open, and opening never blocks: a folder, FIFO or device stays unopened.
// - Opening never reports: a file that cannot be opened leaves is_open() false and the caller
//   decides. A read that the system refuses is fatal ("Something weird about file <name>"); a short
//   read is no failure, it only sets at_end(). Writes and seeks report nothing.
// - Sizes and positions are 32-bit: get_size() of a file over 2 GB - 1 is fatal and names it.
// - A file opened for reading only may be read ahead (set_read_ahead) in blocks of read_ahead bytes:
//   the many small reads of the loaders (a value at a time) then cost no system call each. Reads,
//   seeks and tell() give what they would give unbuffered.
// - Open flags: exactly one of the four below; they are tested in this order and the first set bit
//   wins; a value with none of them opens nothing.
// - Main thread only.
//
// Besides the class: the two process-wide folder texts (data folder, root folder) and thin wrappers
// over C stdio streams for the code that works with FILE* (no data folder is put in front there).

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/base/pooled_string.h"

namespace zv {

class host_root;

enum os_open_flags : int32_t {
  os_open_read = 1,         // read, others may read; the file must exist
  os_open_create = 2,       // write; created, or emptied when it exists
  os_open_read_write = 4,   // read and write; opened, or created when missing
  os_open_write_keep = 8,   // write; opened (contents kept, position 0), or created when missing
};

class os_file {
public:
  static constexpr int32_t read_ahead = 64 * 1024;

  os_file();                                          // closed
  os_file(const pooled_string& name, int32_t flags);  // closed, then open(name, flags)
  ~os_file();                                         // closes when open
  os_file(const os_file&) = delete;
  os_file& operator=(const os_file&) = delete;

  // Puts the data folder in front of a relative name, stores name and flags, and opens as the flags
  // say. Silent on failure (is_open() stays false). A still-open file is closed first. Folders are
  // never opened.
  void open(const pooled_string& name, int32_t flags);
  // The same for a name below root (the file manager's data root): the stored name is the root's
  // text followed by relative, kept only when the file opens and joined when first asked for.
  void open_under(host_root& root, const char* relative, int32_t flags);
  // Releases the mapped view, closes; afterwards is_open() is false and at_end() true.
  void close();

  // Up to count bytes from the current position; returns the number read and sets at_end() when it
  // is fewer than count. Fatal when the system reports an error (or the file is not open).
  int32_t read(void* buffer, int32_t count);
  // Returns the number of bytes written; failures are not reported (0 or fewer bytes).
  int32_t write(const void* buffer, int32_t count);
  // Size in bytes, -1 when not open. Fatal for a file too large for 32 bits.
  int32_t get_size() const;
  // mode 1 from the current position, 2 from the end, anything else from the start. Returns the new
  // position (low 32 bits), -1 when the system refuses.
  int32_t seek(int32_t offset, int32_t mode);
  int32_t tell() const;

  // A read-only view of the whole file, made on first use and kept until close. data = null and
  // size = 0 first; false unless the file is open with flags exactly 1 and is not empty.
  bool map_read_only(const void*& data, int32_t& size);
  // Releases the view; false when there was none.
  bool unmap();

  // Reading ahead, for a file read front to back in small pieces (the file manager's disk files);
  // off by default, and kept across opens. A file that is cut or changed while it is open then
  // still gives the bytes of the block already read.
  void set_read_ahead(bool on) { read_ahead_on_ = on; }

  bool is_open() const { return is_open_; }
  bool at_end() const { return at_end_; }
  const pooled_string& get_name() const;  // as opened, data folder included
  int32_t get_flags() const { return flags_; }

private:
  void adopt(int fd);  // the descriptor of a file that opened, or -1
  bool reads_ahead() const { return read_ahead_on_ && flags_ == os_open_read; }
  // One read(2) of up to count bytes into out, retried on EINTR; fatal on an error. 0 at the end.
  int32_t read_some(char* out, int32_t count);
  void drop_ahead() { ahead_at_ = ahead_end_ = 0; }

  // A file opened under a root keeps the root's text here and the path below it in name_, and
  // joins them only when the name is asked for: most files are read and closed without that.
  mutable pooled_string name_;
  mutable pooled_string name_root_;
  mutable bool name_joined_ = true;
  int32_t flags_ = 0;
  bool is_open_ = false;
  bool at_end_ = false;
  int fd_ = -1;
  bool advise_ = false;  // the sequential-read hint is given at the first read
  void* view_ = nullptr;
  int64_t view_size_ = 0;
  bool read_ahead_on_ = false;
  // Read-ahead (read-only files): bytes ahead_at_ .. ahead_end_ of ahead_ are the file's next bytes;
  // the descriptor stands at kernel_at_, just past them.
  std::unique_ptr<char[]> ahead_;
  int32_t ahead_at_ = 0;
  int32_t ahead_end_ = 0;
  int64_t kernel_at_ = 0;
};

// True when the engine path counts as absolute: first character "\" or "/", or second ":".
bool is_absolute_path(const char* path);

// The data folder (at most 383 characters) goes in front of every relative name that os_file,
// path_is_file and path_is_folder see. Empty until the program entry sets it, so early files (the
// start-up options) are relative to the working folder. A longer text is fatal.
void set_data_folder(const pooled_string& folder);
const char* get_data_folder();
// The root folder (at most 255 characters): the working folder and "\". A longer text is fatal.
void set_root_folder(const pooled_string& folder);
const char* get_root_folder();

// Existence tests with the data folder in front of a relative name.
bool path_is_file(const pooled_string& name);    // an existing file that is not a folder
bool path_is_folder(const pooled_string& name);  // an existing folder

// C stdio wrappers. Names are engine paths used as given (no data folder).
// flags: low two bits 0 read, 1 write, 2 append (3 is no mode: null); bit 4 text, else binary.
std::FILE* fopen_flags(const char* name, int32_t flags);
void stdio_close(std::FILE* stream);
int32_t stdio_read(std::FILE* stream, void* buffer, int32_t count);         // bytes read
int32_t stdio_write(std::FILE* stream, const void* buffer, int32_t count);  // bytes written
// mode 0 from the current position, 1 from the start, 2 from the end, other from the start
// (unlike os_file::seek). 0 on success, -1 on failure or a null stream.
int32_t stdio_seek(std::FILE* stream, int32_t offset, int32_t mode);
// Size of the stream's file, -1 when its status cannot be read or it is over 2 GB - 1.
int32_t stdio_size(std::FILE* stream);

}  // namespace zv
