/*
 * Reads chunk files in two forms, binary and text, through one set of read calls. open() decides
 * the form: a file opened for reading is probed for a four-byte tag and, if that is missing,
 * opened again as text. mode_ keeps the result (0 closed, 1 text, 2 binary) and the other methods
 * branch on it. Text calls go on to text_, while binary reads are served from a window filled
 * through the file manager, whose handle therefore runs ahead of the reader.
 */
#include "core/files/chunk_file.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"

namespace zv {

namespace {

file_manager& files() {
  if (!file_manager::instance) fatal_errorf("chunk_file: no file manager");
  return *file_manager::instance;
}

}  // namespace

// A longer name is cut to max_length characters. Null copies nothing.
chunk_id::chunk_id(const char* s) {
  if (s) std::strncpy(text, s, max_length);
}

bool chunk_id::operator==(const chunk_id& other) const { return std::strncmp(text, other.text, max_length) == 0; }

const chunk_id chunk_end_id("chunkend");
const chunk_id chunk_eof_id("eof");

chunk_file::~chunk_file() {
  if (mode_ == 2 || (mode_ == 1 && !text_.is_closed())) close();
}

// The low byte of flags is the open mode; text_only and binary_only are separate bits above it. An
// object that is already open is closed first, so it can be reused.
void chunk_file::open(const pooled_string& name, int32_t flags) {
  if (mode_ != 0) close();
  if ((flags & 0xff) == open_read && !(flags & text_only)) {
    pooled_string stripped = files().strip_root(name);
    path_parts parts;
    split_path(parts, stripped);
    binary_ = files().open_parts(parts);
    if (binary_ == -1) {
      text_file::refuse_in_use(name, parts);
      fatal_errorf("Couldn't open '%s'.  Check the disk and make sure it's there, if not call an artist and "
                   "check zv_paths.txt.",
                   name.c_str());
    }
    unsigned char tag[4] = {};
    int32_t got = files().read(binary_, tag, 4);
    mode_ = 2;
    binary_size_ = files().get_size(binary_);
    // Positions count from the start of the file, tag included, so after the probe the reader
    // stands at 4. fetched_ is where the handle stands, binary_position_ where the reader does.
    binary_position_ = fetched_ = got > 0 ? got : 0;
    window_position_ = window_filled_ = 0;
    uint32_t value = tag[0] | (tag[1] << 8) | (tag[2] << 16) | (static_cast<uint32_t>(tag[3]) << 24);
    if (got == 4 && value == binary_tag) {
      // Allocated for the first binary file and kept over close(), so later opens reuse it.
      if (!window_) window_.reset(new unsigned char[window_size]);
      return;
    }
    if (flags & binary_only) fatal_errorf("%s: binary chunk_file tag not found", name.c_str());
    // Not binary: the same file again from its first byte, as text.
    files().close(binary_);
    binary_ = -1;
    mode_ = 1;
    text_.open(stripped, 1);
    return;
  }
  if (flags & binary_only) return;
  mode_ = 1;
  text_.open(name, flags & 0xff);
}

void chunk_file::open_existing(const pooled_string& name, int32_t flags) {
  path_parts parts;
  split_path(parts, files().strip_root(name));
  if (!files().exists_parts(parts)) fatal_errorf("File '%s' not found!", name.c_str());
  open(name, flags);
}

void chunk_file::close() {
  if (mode_ == 2) {
    if (binary_ != -1 && files().is_open(binary_)) files().close(binary_);
    binary_ = -1;
  } else if (mode_ == 1) {
    text_.close();
  }
  mode_ = 0;
}

bool chunk_file::not_open() const {
  if (mode_ == 1) return text_.is_closed();
  if (mode_ == 2) return !files().is_open(binary_);
  return true;
}

// For a binary file the reader's own position counts, not the handle's, which may have reached the
// end while bytes still wait in the window. A closed file answers false.
bool chunk_file::at_end() {
  if (mode_ == 2) return binary_position_ >= binary_size_;
  if (mode_ == 1) {
    // White space and comments after the last token are no token: a reader that stops at the end
    // stops there instead of reading past it.
    text_.skip_space();
    return text_.at_end();
  }
  return false;
}

void chunk_file::seek(int32_t offset, int32_t mode) {
  if (mode_ == 2) {
    // The handle stands past the window: put it back at the reader's position, then seek as asked.
    // A seek the system refuses leaves the reader where it was.
    files().seek(binary_, binary_position_, 0);
    int32_t position = files().seek(binary_, offset, mode);
    if (position >= 0) binary_position_ = position;
    fetched_ = binary_position_;
    // Drops the buffered bytes, which belong to the old position; the next read fills the window
    // again.
    window_position_ = window_filled_ = 0;
  } else if (mode_ == 1) {
    text_.seek(offset, mode);
  }
}

pooled_string chunk_file::get_name() const {
  if (mode_ == 2) return files().get_name(binary_);
  if (mode_ == 1 && !text_.is_closed()) return text_.get_name();
  return pooled_string("File not open");
}

pooled_string chunk_file::get_dir() const {
  pooled_string name = get_name();
  int slash = name.rfind_char('\\');
  // Keeps the final backslash: "levels\a.txt" gives "levels\". A name without one gives an empty
  // string.
  return slash < 0 ? pooled_string() : name.substr(0, slash + 1);
}

pooled_string chunk_file::get_filename() const {
  path_parts parts;
  split_path(parts, get_name());
  return parts.name;
}

void chunk_file::unknown_chunk(const chunk_id& id) const {
  fatal_errorf("Unknown chunk type '%s' in %s", id.c_str(), get_filename().c_str());
}

// Binary mode only. A request may span several fills: with 3 bytes left and 4 wanted, it copies 3,
// refills and copies 1. Throughout, binary_position_ equals fetched_ minus the bytes still unread
// in the window, which seek() and at_end() depend on.
void chunk_file::read_bytes(void* out, int32_t count) {
  auto* to = static_cast<unsigned char*>(out);
  while (count > 0) {
    if (window_position_ == window_filled_) {
      int32_t want = binary_size_ - fetched_;
      if (want > window_size) want = window_size;
      int32_t got = want > 0 ? files().read(binary_, window_.get(), want) : 0;
      // Past the end the value would hold whatever was there before.
      if (got <= 0) fatal_errorf("unexpected end of %s", get_name().c_str());
      fetched_ += got;
      window_position_ = 0;
      window_filled_ = got;
    }
    int32_t n = window_filled_ - window_position_;
    if (n > count) n = count;
    std::memcpy(to, window_.get() + window_position_, static_cast<size_t>(n));
    window_position_ += n;
    binary_position_ += n;
    to += n;
    count -= n;
  }
}

namespace {

int32_t little_endian_int(const unsigned char* b) {
  // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 does
  // not fit an int.
  return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

}  // namespace

void chunk_file::read_id(chunk_id& out) {
  if (mode_ == 2) {
    // A binary id always takes max_length bytes and need not hold a terminator, so one is added
    // behind it.
    read_bytes(out.text, chunk_id::max_length);
    out.text[chunk_id::max_length] = '\0';
    return;
  }
  text_.read_string(out.text, chunk_id::max_length);
}

void chunk_file::read_int(int32_t& out) {
  if (mode_ == 2) {
    unsigned char b[4];
    read_bytes(b, 4);
    out = little_endian_int(b);
    return;
  }
  text_.read_int(out);
}

// Takes a whole four-byte integer from a binary file and keeps the low 16 bits: 65535 becomes -1,
// 70000 becomes 4464.
void chunk_file::read_short(int16_t& out) {
  int32_t value;
  read_int(value);
  out = static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
}

void chunk_file::read_uint(uint32_t& out) {
  int32_t value;
  read_int(value);
  out = static_cast<uint32_t>(value);
}

void chunk_file::read_bool(bool& out) {
  int32_t value;
  read_int(value);
  out = value != 0;
}

void chunk_file::read_float(float& out) {
  if (mode_ == 2) {
    unsigned char b[4];
    read_bytes(b, 4);
    uint32_t bits = static_cast<uint32_t>(little_endian_int(b));
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&out, &bits, 4);
    return;
  }
  text_.read_float(out);
}

void chunk_file::read_vector4(float (&out)[4]) {
  if (mode_ == 2) {
    unsigned char b[16];
    read_bytes(b, 16);
    for (int i = 0; i < 4; ++i) {
      uint32_t bits = static_cast<uint32_t>(little_endian_int(b + 4 * i));
      std::memcpy(&out[i], &bits, 4);
    }
    return;
  }
  for (float& f : out) text_.read_float(f);
}

// A binary string is a four-byte length followed by that many characters, without a terminator. A
// length of zero or less gives an empty string and reads nothing further.
void chunk_file::read_string(pooled_string& out) {
  if (mode_ != 2) {
    text_.read_token(out);
    return;
  }
  int32_t length;
  read_int(length);
  if (length <= 0) {
    out = "";
    return;
  }
  // Checked before the read, because the length comes from the file and text holds 256 bytes.
  if (length > 255) fatal_errorf("%s: binary string of %d bytes, longer than 255", get_name().c_str(), length);
  char text[256];
  read_bytes(text, length);
  if (std::memchr(text, '\0', length)) fatal_errorf("%s: binary string holds a zero byte", get_name().c_str());
  out = pooled_string(text, length);
}

}  // namespace zv
