#pragma once
// pooled_string: the one string type of the engine.
//
// Rules of the room:
// - A pooled_string is a small handle to a shared, reference-counted string_buffer. Buffers come
//   from three fixed pools (15000 x 32 bytes, 8000 x 80, 200 x 1024) created on first use and never
//   grown; no string operation touches the heap.
// - Equal texts share one buffer through the intern table; an edit of a shared buffer copies it first.
// - A text longer than 1022 characters, or running out of buffers, is a fatal error naming the text.
// - Every byte of a buffer past the text is zero, so equality compares 8-byte units.
// - Main thread only: a share or a release moves a plain reference count, so debug builds check the
//   thread at each of them, not only when a buffer is taken or given back.

#include <cstdarg>
#include <cstdint>

#include "core/base/memory.h"

namespace zv {

class string_buffer {
public:
  char* data = nullptr;    // 32, 80 or 1024 bytes
  int ref_count = 0;       // handles sharing the buffer; 0 when free
  int length = 0;          // characters, without the terminator
  int used_units = 0;      // 8-byte units holding text and terminator
  int capacity_units = 0;  // 4, 10 or 128

  // 0 when equal to text, 1 when text sorts after this buffer's text, -1 when before (signed chars).
  // The keyword test of every data-file reader.
  int compare_cstr(const char* text) const;
  // Equality by used_units and the units themselves.
  bool equals(const string_buffer& other) const;
  // 1 when this text sorts before other's, -1 when after, 0 when equal (signed chars, shorter first).
  int compare(const string_buffer& other) const;
};

class pooled_string {
public:
  pooled_string();                                   // the empty text
  // The first n characters (-1: all; null: empty). A given n may cut a longer text: those n
  // characters are looked up like a whole text and nothing past them is read.
  pooled_string(const char* text, int n = -1);
  pooled_string(const pooled_string& other) : buffer_(other.buffer_), text_(other.text_) {
    check_main_thread("string pool");
    ++buffer_->ref_count;  // shares other's buffer
  }
  ~pooled_string() { release(); }

  static pooled_string from_cstr(const char* text, int n = -1) { return pooled_string(text, n); }
  static pooled_string from_float(float f);          // "%0.3f"
  static pooled_string from_int(int i);              // "%i"
  static pooled_string from_uint(unsigned u);        // "%u"
  static pooled_string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  // Releases the current buffer, then formats into this string.
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  pooled_string& operator=(const pooled_string& other);  // assign
  pooled_string& operator=(const char* text);            // assign_cstr; null gives empty
  void assign(const pooled_string& other) { *this = other; }
  void assign_cstr(const char* text) { *this = text; }

  void append(const char* text, int n = -1);         // null text: nothing
  void append_cstr(const char* text) { append(text, -1); }
  void append_string(const pooled_string& other);
  pooled_string& operator+=(const pooled_string& other) { append_string(other); return *this; }
  pooled_string& operator+=(const char* text) { append(text, -1); return *this; }

  // In-place edits; each makes the buffer private first.
  void to_upper();
  void to_lower();
  void truncate(int n);
  void make_unique_capacity(int n = -1);
  void trim_left(const char* set);
  void trim_right(const char* set);

  // Positions are character indices; -1 is "not found".
  int find(const char* sub) const;
  int rfind(const char* sub) const;
  int find_char(int from, char c) const;
  int rfind_char_from(char c, int from) const;
  int rfind_char(char c) const;
  pooled_string substr(int pos, int n = -1) const;
  // The next token: with skip, delimiters at pos are stepped over first; the token runs to the next
  // delimiter or the end. With remove, the string keeps only the rest from that delimiter on and
  // pos becomes 0; otherwise pos is left at the delimiter that ended the token.
  pooled_string read_token(const char* delims, int& pos, bool skip, bool remove);

  bool operator==(const pooled_string& other) const {
    return buffer_ == other.buffer_ || buffer_->equals(*other.buffer_);
  }
  bool operator==(const char* text) const;  // through a temporary pooled_string of text
  bool operator!=(const pooled_string& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // Key order of maps keyed by pooled_string (string_buffer::compare).
  bool operator<(const pooled_string& other) const;

  int length() const { return buffer_->length; }
  const char* c_str() const { return text_; }
  bool empty() const { return buffer_->length == 0; }
  const string_buffer& buffer() const { return *buffer_; }

  // Drops the buffer; used by the destructor, assignment and printf.
  void release() {
    string_buffer* b = buffer_;
    if (b == nullptr) return;
    check_main_thread("string pool");
    buffer_ = nullptr;
    text_ = nullptr;
    if (--b->ref_count <= 0) free_buffer(b);
  }

private:
  // The last handle is gone: the buffer goes back onto its own pool's stack (a record outside the
  // pools is left alone). It stays in the intern table; lookups skip free records.
  static void free_buffer(string_buffer* b);
  void adopt(string_buffer* b);   // releases the current buffer, holds b (whose count is already raised)
  // Copies up to n characters into the taken buffer `fresh` and switches to it.
  void move_to(string_buffer* fresh, int n);
  // When shared: a private copy in a buffer taken for n characters (keeps up to n).
  void make_private(int n);
  static pooled_string joined(const char* a, int a_length, const char* b, int b_length);
  friend pooled_string operator+(const pooled_string& a, const pooled_string& b);
  friend pooled_string operator+(const char* a, const pooled_string& b);
  friend pooled_string operator+(const pooled_string& a, const char* b);
  void map_chars(int (*convert)(int));
  static pooled_string vformat(const char* fmt, va_list args);

  string_buffer* buffer_;
  const char* text_;
};

// Copies in upper or lower case; the string given is left as it is.
inline pooled_string upper_case(pooled_string s) {
  s.to_upper();
  return s;
}
inline pooled_string lower_case(pooled_string s) {
  s.to_lower();
  return s;
}

pooled_string operator+(const pooled_string& a, const pooled_string& b);
pooled_string operator+(const char* a, const pooled_string& b);
pooled_string operator+(const pooled_string& a, const char* b);

// Pool bookkeeping for tests and memory reports: free buffers in a pool, and the pool a string's
// buffer comes from (a borrowed buffer stays with its own pool).
enum class string_pool { small, medium, large };
int string_pool_free_count(string_pool pool);
string_pool string_pool_of(const pooled_string& s);

// The intern table (256 groups of 16 slots, their tags and cursors), for tests that watch which
// buffer a lookup finds: saved, emptied and put back by core/testing's scoped_interning. Live strings
// keep their buffers whatever the table holds; an emptied table only shares nothing made before.
struct string_intern_table {
  string_buffer* slots[4096];
  uint32_t tags[4096];
  int cursors[256];
};
void string_intern_save(string_intern_table& to);
void string_intern_restore(const string_intern_table& from);
void string_intern_clear();

}  // namespace zv
