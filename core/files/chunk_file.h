#pragma once
// chunk_file: the common layer of nearly every data file, in its text or binary form.
//
// Rules of the room:
// - A chunk file is a sequence of keywords (chunk_id), each followed by the values its reader
//   expects. A reader takes an id, compares it with the lower-case keywords it knows, reads that
//   keyword's values, passes unknown ones to its base reader (or reports them with unknown_chunk),
//   and repeats until chunk_end_id ("chunkend"). Nested blocks end with their own "chunkend".
// - Two forms, one set of reads. The text form is text_file's token grammar. The binary form starts
//   with the tag "NIBF"; after it the values follow back to back in the order they are read, with
//   no lengths or separators (layouts: tools/chunk/nibf_writer.h). Large files ask for the binary
//   form; hand-written ones are text.
// - The file comes through the file manager (package first, then disk); both forms read it through
//   a 2048-byte window.
// - Bad data is fatal and names the file: token errors, an id over 16 characters, a read past the
//   end of the file in either form, a binary string over 255 bytes, a zero byte (in a binary string
//   or anywhere in a text file), a file over 2 GB.
// - Callers keep a chunk_file on the stack; reading one that is not open is not allowed.
//   Main thread only (the text form shares text_file's token buffer).

#include <cstdint>
#include <memory>

#include "core/base/pooled_string.h"
#include "core/files/text_file.h"

namespace zv {

// A keyword of at most 16 characters. On disk it is 16 bytes, zero-terminated only when shorter;
// in memory a 17th byte keeps c_str() terminated.
struct chunk_id {
  static constexpr int max_length = 16;
  char text[max_length + 1] = {};

  chunk_id() = default;
  explicit chunk_id(const char* s);  // the first 16 characters

  const char* c_str() const { return text; }
  pooled_string to_string() const { return pooled_string(text); }
  bool operator==(const chunk_id& other) const;
  bool operator!=(const chunk_id& other) const { return !(*this == other); }
  // The keyword test of every reader, so it is inline. text[16] is always zero, so the loop stops
  // by the 17th character.
  bool operator==(const char* s) const {
    for (int i = 0;; ++i) {
      if (text[i] != s[i]) return false;
      if (text[i] == '\0') return true;
    }
  }
  bool operator!=(const char* s) const { return !(*this == s); }
};

extern const chunk_id chunk_end_id;  // "chunkend": the end of every block
extern const chunk_id chunk_eof_id;  // "eof": the billboard reader's end mark

class chunk_file {
public:
  // Open flags: the low byte is the open mode (1, read); then the form.
  static constexpr int32_t open_read = 1;
  static constexpr int32_t text_only = 0x100;
  static constexpr int32_t binary_only = 0x200;
  static constexpr uint32_t binary_tag = 0x4642494E;  // "NIBF" read little-endian

  chunk_file() = default;
  ~chunk_file();  // closes first
  chunk_file(const chunk_file&) = delete;
  chunk_file& operator=(const chunk_file&) = delete;

  // Flags 1: the binary form when the file starts with the tag, else the same file as text from
  // its first byte; a file that cannot be opened is fatal ("Couldn't open '%s'. ..."). 0x201
  // demands the tag (fatal without it). 0x101: text only, and a missing file is not reported:
  // not_open() tells. A file that is there but in use (an include loop, another file of the same
  // name, one loaded whole) is fatal and says which.
  void open(const pooled_string& name, int32_t flags);
  // The same, after a check that the file exists: "File '%s' not found!" with the path otherwise.
  void open_existing(const pooled_string& name, int32_t flags);
  void close();

  bool not_open() const;
  bool is_binary() const { return mode_ == 2; }
  // Text: no token left to read (white space and comments are skipped). Binary: every byte of the
  // file has been read. A reader that runs to the end of the file stops before the read that would
  // fail.
  bool at_end();
  void seek(int32_t offset, int32_t mode);  // 0 start, 1 current, 2 end

  pooled_string get_name() const;      // full name of the open file, or "File not open"
  pooled_string get_dir() const;       // that name up to and including its last "\", or empty
  pooled_string get_filename() const;  // its base name: no folder, no extension

  void read_id(chunk_id& out);
  void read_int(int32_t& out);
  void read_short(int16_t& out);  // an int in both forms; the low 16 bits are kept
  void read_uint(uint32_t& out);
  void read_bool(bool& out);      // an int; non-zero is true
  void read_float(float& out);
  void read_vector4(float (&out)[4]);
  void read_string(pooled_string& out);

  // The fatal report of a keyword that no reader knows: "Unknown chunk type '%s' in %s" with the
  // keyword and the file's base name.
  [[noreturn]] void unknown_chunk(const chunk_id& id) const;

private:
  void read_bytes(void* out, int32_t count);

  int32_t mode_ = 0;  // 0 closed, 1 text, 2 binary
  text_file text_;
  int32_t binary_ = -1;
  int32_t binary_size_ = 0;
  int32_t binary_position_ = 0;   // bytes of the file taken by the reader
  int32_t fetched_ = 0;           // bytes of the file read into the window so far
  // The binary form is served from a window as the text form is: one file-manager call per value
  // would be one system call per value. The window never asks past the file's size, so only a
  // truncated file makes a short read.
  static constexpr int32_t window_size = 2048;
  std::unique_ptr<unsigned char[]> window_;
  int32_t window_position_ = 0;
  int32_t window_filled_ = 0;
};

}  // namespace zv
