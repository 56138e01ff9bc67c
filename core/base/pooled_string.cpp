#include "core/base/pooled_string.h"

#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/base/sanitizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {

namespace {

constexpr int small_count = 15000;
constexpr int medium_count = 8000;
constexpr int large_count = 200;
constexpr int record_count = small_count + medium_count + large_count;
constexpr int medium_first = small_count;
constexpr int large_first = small_count + medium_count;

constexpr int small_units = 4;
constexpr int medium_units = 10;
constexpr int large_units = 128;
constexpr int storage_bytes = (small_count * small_units + medium_count * medium_units + large_count * large_units) * 8;

// The longest text each pool serves: one below what its buffer could hold.
constexpr int small_limit = 30;
constexpr int medium_limit = 78;
constexpr int large_limit = 1022;

constexpr int group_slots = 16;
constexpr int intern_slots = 256 * group_slots;

struct free_stack {
  string_buffer** entries;
  int count;
  int capacity;
};

inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint32_t load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Every intern slot keeps a cheap tag of its buffer's text (its length and last eight characters,
// mixed), so that a lookup compares a group's 16 tags at once and touches only the records whose
// tag matches. Every change of a buffer's text refreshes the tag of the slot that lists it in its
// first character's group before any lookup runs; a slot in another group can never match the
// buffer's text anyway. A text under eight characters is read as two overlapping words (or its
// first, middle and last character), so a tag costs the same few loads whatever the length.
inline uint32_t tag_of(const char* text, int n) {
  uint64_t tail = 0;
  if (n >= 8) {
    tail = load8(text + n - 8);
  } else if (n >= 4) {
    tail = load4(text) | static_cast<uint64_t>(load4(text + n - 4)) << 32;
  } else if (n > 0) {
    tail = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[n / 2]) << 8 |
           static_cast<unsigned char>(text[n - 1]) << 16;
  }
  tail ^= static_cast<uint64_t>(n) * 0x100000001b3ull;
  return static_cast<uint32_t>((tail * 0x9e3779b97f4a7c15ull) >> 32);
}

struct string_buffer_pool {
  string_buffer records[record_count];
  alignas(8) char storage[storage_bytes];
  string_buffer* small_entries[small_count];
  string_buffer* medium_entries[medium_count];
  string_buffer* large_entries[large_count];
  free_stack stacks[3];
  string_buffer* intern_table[intern_slots];
  alignas(64) uint32_t intern_tags[intern_slots];
  int cursors[256];
  bool initialised;
};

// Constant-initialised, so strings built by static constructors of any file find it ready.
constinit string_buffer_pool g_pool{};

void init_pool() {
  string_buffer_pool& p = g_pool;
  char* data = p.storage;
  for (int i = 0; i < record_count; ++i) {
    string_buffer& r = p.records[i];
    r.capacity_units = i < medium_first ? small_units : i < large_first ? medium_units : large_units;
    r.data = data;
    data += r.capacity_units * 8;
    r.ref_count = 0;
    r.length = 0;
    r.used_units = 1;
  }
  p.stacks[0] = {p.small_entries, small_count, small_count};
  p.stacks[1] = {p.medium_entries, medium_count, medium_count};
  p.stacks[2] = {p.large_entries, large_count, large_count};
  for (int i = 0; i < small_count; ++i) p.small_entries[i] = &p.records[i];
  for (int i = 0; i < medium_count; ++i) p.medium_entries[i] = &p.records[medium_first + i];
  for (int i = 0; i < large_count; ++i) p.large_entries[i] = &p.records[large_first + i];
  for (int i = 0; i < intern_slots; ++i) {
    p.intern_table[i] = nullptr;
    p.intern_tags[i] = 0;
  }
  for (int c = 0; c < 256; ++c) p.cursors[c] = c * group_slots;
  p.initialised = true;
  asan_poison(p.storage, sizeof p.storage);  // every buffer starts free
}

inline void ensure_pool() {
  if (!g_pool.initialised) init_pool();
}

inline bool in_pool(const string_buffer* b) {
  return b >= g_pool.records && b < g_pool.records + record_count;
}

inline int pool_index_of(const string_buffer* b) {
  const long i = b - g_pool.records;
  return i < medium_first ? 0 : i < large_first ? 1 : 2;
}

inline int units_for(int length) { return length / 8 + 1; }

inline int capacity_chars(const string_buffer* b) { return b->capacity_units * 8 - 1; }

[[noreturn]] void too_long(const char* text) { fatal_errorf("String [%s] too long. Bad, bad, bad.", text); }

// A free buffer for a text of n characters, borrowing from the larger pools when a pool is empty.
// `text` only serves the messages.
string_buffer* take(int n, const char* text) {
  check_main_thread("string pool");
  ensure_pool();
  if (n > large_limit) too_long(text);
  const int first = n <= small_limit ? 0 : n <= medium_limit ? 1 : 2;
  for (int s = first; s < 3; ++s) {
    free_stack& stack = g_pool.stacks[s];
    while (stack.count > 0) {
      string_buffer* b = stack.entries[--stack.count];
      if (b == nullptr || b->ref_count > 0) continue;
      asan_unpoison(b->data, static_cast<size_t>(b->capacity_units) * 8);
      // Everything past used_units is zero already.
      std::memset(b->data, 0, static_cast<size_t>(b->used_units) * 8);
      b->ref_count = 1;
      b->length = 0;
      b->used_units = 1;
      return b;
    }
  }
  char message[4096];
  std::snprintf(message, sizeof message, "Out of string buffers, can't fit string:\n[%s]", text);
  fatal_error_cstr(message);
}

// The last word of a run of at least 4 or 8 characters is compared overlapping the one before it,
// so no byte loop runs past the first few characters.
inline bool same_chars(const char* a, const char* b, int n) {
  if (n >= 8) {
    for (int i = 0; i + 8 < n; i += 8) {
      if (load8(a + i) != load8(b + i)) return false;
    }
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The first slot of the group of texts starting with first_char.
inline int group_of(int first_char) { return static_cast<unsigned char>(first_char) * group_slots; }

// Bit i set when slot i of the group starting at `first` holds the tag.
inline unsigned tag_matches(int first, uint32_t tag) {
  const uint32_t* tags = g_pool.intern_tags + first;
#if defined(__SSE2__)
  // The group's 16 tags are one cache line: four compares, packed down to one byte per slot.
  const __m128i want = _mm_set1_epi32(static_cast<int>(tag));
  const __m128i* v = reinterpret_cast<const __m128i*>(tags);
  const __m128i lo = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_load_si128(v), want), _mm_cmpeq_epi32(_mm_load_si128(v + 1), want));
  const __m128i hi = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_load_si128(v + 2), want), _mm_cmpeq_epi32(_mm_load_si128(v + 3), want));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
  unsigned mask = 0;
  for (int i = 0; i < group_slots; ++i) mask |= static_cast<unsigned>(tags[i] == tag) << i;
  return mask;
#endif
}

// A live buffer other than `skip` holding exactly the n characters of text, its ref_count already
// raised; or null. Slots are tried in order, so the first live match wins.
string_buffer* lookup(const char* text, int n, const string_buffer* skip = nullptr) {
  const int first = group_of(n > 0 ? text[0] : 0);
  for (unsigned mask = tag_matches(first, tag_of(text, n)); mask != 0; mask &= mask - 1) {
    string_buffer* b = g_pool.intern_table[first + __builtin_ctz(mask)];
    if (b == nullptr || b == skip || b->ref_count <= 0 || b->length != n) continue;
    if (!same_chars(b->data, text, n)) continue;
    ++b->ref_count;
    return b;
  }
  return nullptr;
}

// Each group keeps the 16 most recently interned buffers of texts starting with its character.
void intern(string_buffer* b) {
  if (!in_pool(b)) return;
  const int group = static_cast<unsigned char>(b->data[0]);
  const int first = group_of(group);
  const uint32_t tag = tag_of(b->data, b->length);
  for (int i = first; i < first + group_slots; ++i) {
    if (g_pool.intern_table[i] == b) {
      g_pool.intern_tags[i] = tag;
      return;
    }
  }
  int& cursor = g_pool.cursors[group];
  g_pool.intern_table[cursor] = b;
  g_pool.intern_tags[cursor] = tag;
  cursor = cursor + 1 == first + group_slots ? first : cursor + 1;
}

// After any change of the buffer's text: the slot that lists it in its first character's group gets
// the new tag. The buffer is not entered anew.
void retag(string_buffer* b) {
  const int first = group_of(b->data[0]);
  for (int i = first; i < first + group_slots; ++i) {
    if (g_pool.intern_table[i] == b) g_pool.intern_tags[i] = tag_of(b->data, b->length);
  }
}

// The buffer for the n characters of text: a live equal one when the intern table knows it,
// otherwise a new one entered in the table.
string_buffer* buffer_for(const char* text, int n) {
  if (string_buffer* shared = lookup(text, n)) return shared;
  string_buffer* b = take(n, text);
  std::memcpy(b->data, text, static_cast<size_t>(n));
  b->length = n;
  b->used_units = units_for(n);
  intern(b);
  return b;
}

// The buffer for the first n characters of a C string (-1: all; null: empty), its count raised.
string_buffer* buffer_for_cstr(const char* text, int n) {
  check_main_thread("string pool");  // a text the table knows is shared without a take
  ensure_pool();
  if (text == nullptr) {
    text = "";
    if (n > 0) n = 0;
  }
  if (n < 0) {
    n = static_cast<int>(std::strlen(text));
  } else if (static_cast<int>(strnlen(text, static_cast<size_t>(n))) < n) {
    fatal_errorf("Invalid length %d for string '%s'.", n, text);
  }
  return buffer_for(text, n);
}

void check_fits(const string_buffer* b) {
  if (b->length > capacity_chars(b))
    fatal_errorf("Char length: %i  Char capacity: %i  Why, oh why?", b->length, capacity_chars(b));
}

}  // namespace

// --- string_buffer ---

int string_buffer::compare_cstr(const char* text) const {
  const signed char* a = reinterpret_cast<const signed char*>(data);
  const signed char* b = reinterpret_cast<const signed char*>(text);
  for (int i = 0;; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? 1 : -1;
    if (a[i] == 0) return 0;
  }
}

bool string_buffer::equals(const string_buffer& other) const {
  if (this == &other) return true;
  if (used_units != other.used_units) return false;
  // Buffers are zero past the text: whole units compare.
  return same_chars(data, other.data, used_units * 8);
}

int string_buffer::compare(const string_buffer& other) const {
  const int n = length < other.length ? length : other.length;
  const signed char* a = reinterpret_cast<const signed char*>(data);
  const signed char* b = reinterpret_cast<const signed char*>(other.data);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? 1 : -1;
  }
  if (length == other.length) return 0;
  return length < other.length ? 1 : -1;
}

// --- pooled_string ---

pooled_string::pooled_string() : pooled_string("", 0) {}

pooled_string::pooled_string(const char* text, int n) : buffer_(buffer_for_cstr(text, n)), text_(buffer_->data) {}

void pooled_string::free_buffer(string_buffer* b) {
  check_main_thread("string pool");
  if (!in_pool(b)) return;
  free_stack& stack = g_pool.stacks[pool_index_of(b)];
  if (stack.count < stack.capacity) stack.entries[stack.count++] = b;
  // A text kept past its string's end is reported as a use after free.
  asan_poison(b->data, static_cast<size_t>(b->capacity_units) * 8);
}

pooled_string pooled_string::from_float(float f) {
  char work[128];
  std::snprintf(work, sizeof work, "%0.3f", static_cast<double>(f));
  return pooled_string(work);
}

pooled_string pooled_string::from_int(int i) {
  char work[128];
  std::snprintf(work, sizeof work, "%i", i);
  return pooled_string(work);
}

pooled_string pooled_string::from_uint(unsigned u) {
  char work[128];
  std::snprintf(work, sizeof work, "%u", u);
  return pooled_string(work);
}

pooled_string pooled_string::vformat(const char* fmt, va_list args) {
  char work[5120];
  std::vsnprintf(work, sizeof work, fmt, args);
  return pooled_string(work);
}

pooled_string pooled_string::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  pooled_string s = vformat(fmt, args);
  va_end(args);
  return s;
}

void pooled_string::printf(const char* fmt, ...) {
  // Formatted before the release, since the arguments may name this string's own text; the buffer
  // is given back before the result takes one, so a sole holder gets the same buffer again.
  char work[5120];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(work, sizeof work, fmt, args);
  va_end(args);
  release();
  buffer_ = buffer_for_cstr(work, -1);
  text_ = buffer_->data;
}

pooled_string& pooled_string::operator=(const pooled_string& other) {
  if (buffer_ == other.buffer_) return *this;
  string_buffer* b = other.buffer_;
  ++b->ref_count;
  release();
  buffer_ = b;
  text_ = b->data;
  intern(b);
  return *this;
}

pooled_string& pooled_string::operator=(const char* text) {
  // The new buffer is found before the old one goes: text may be this string's own characters.
  string_buffer* b = buffer_for_cstr(text, -1);
  release();
  buffer_ = b;
  text_ = b->data;
  return *this;
}

void pooled_string::adopt(string_buffer* b) {
  release();
  buffer_ = b;
  text_ = b->data;
}

void pooled_string::move_to(string_buffer* fresh, int n) {
  const string_buffer* b = buffer_;
  const int keep = b->length < n ? b->length : n;
  std::memcpy(fresh->data, b->data, static_cast<size_t>(keep));
  fresh->length = keep;
  fresh->used_units = units_for(keep);
  check_fits(fresh);
  retag(fresh);
  adopt(fresh);
}

void pooled_string::make_private(int n) {
  if (buffer_->ref_count > 1) move_to(take(n, text_), n);
}

void pooled_string::append(const char* text, int n) {
  if (text == nullptr) return;
  n = n < 0 ? static_cast<int>(std::strlen(text)) : static_cast<int>(strnlen(text, static_cast<size_t>(n)));
  const int old_length = buffer_->length;
  const int new_length = old_length + n;
  if (new_length > large_limit) {
    char whole[2048];
    std::snprintf(whole, sizeof whole, "%s%.*s", text_, n, text);
    too_long(whole);
  }
  // The appended text may lie in this very buffer; keep a copy before the buffer can move.
  char added[large_limit + 1];
  std::memcpy(added, text, static_cast<size_t>(n));

  make_private(old_length);
  if (new_length > capacity_chars(buffer_)) move_to(take(new_length, text_), old_length);
  string_buffer* b = buffer_;
  std::memcpy(b->data + old_length, added, static_cast<size_t>(n));
  b->length = new_length;
  b->used_units = units_for(new_length);
  check_fits(b);
  retag(b);

  // Another live buffer with the same text is shared, wherever this one stands in the table.
  if (string_buffer* shared = lookup(b->data, new_length, b)) adopt(shared);
  // An empty text's buffer belongs to group 0; its new first character names its group now.
  if (old_length == 0) intern(buffer_);
}

void pooled_string::append_string(const pooled_string& other) { append(other.text_, other.buffer_->length); }

void pooled_string::map_chars(int (*convert)(int)) {
  make_private(buffer_->length);
  char* d = buffer_->data;
  for (int i = 0; i < buffer_->length; ++i) d[i] = static_cast<char>(convert(static_cast<unsigned char>(d[i])));
  retag(buffer_);
}

void pooled_string::to_upper() { map_chars(std::toupper); }

void pooled_string::to_lower() { map_chars(std::tolower); }

void pooled_string::truncate(int n) {
  make_private(buffer_->length);
  if (n < 0) n = 0;
  if (n >= buffer_->length) return;
  string_buffer* b = buffer_;
  std::memset(b->data + n, 0, static_cast<size_t>(b->length - n));
  b->length = n;
  b->used_units = units_for(n);
  retag(b);
}

void pooled_string::make_unique_capacity(int n) {
  if (n < 0) n = buffer_->length;
  if (n > large_limit) too_long(text_);
  if (buffer_->ref_count > 1 || n > capacity_chars(buffer_)) move_to(take(n, text_), n);
  truncate(n);
}

void pooled_string::trim_left(const char* set) {
  const int L = buffer_->length;
  int count = 0;
  while (count < L && std::strchr(set, text_[count]) != nullptr) ++count;
  *this = substr(count, L - count);
}

void pooled_string::trim_right(const char* set) {
  int i = buffer_->length;
  while (i > 0 && std::strchr(set, text_[i - 1]) != nullptr) --i;
  *this = substr(0, i);
}

int pooled_string::find(const char* sub) const {
  const int L = buffer_->length;
  const int n = static_cast<int>(std::strlen(sub));
  for (int i = 0; i + n <= L; ++i) {
    if (std::memcmp(text_ + i, sub, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

int pooled_string::rfind(const char* sub) const {
  const int L = buffer_->length;
  const int n = static_cast<int>(std::strlen(sub));
  for (int i = L - n; i >= 0; --i) {
    if (std::memcmp(text_ + i, sub, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

int pooled_string::find_char(int from, char c) const {
  if (from < 0) from = 0;
  for (int i = from; i < buffer_->length; ++i) {
    if (text_[i] == c) return i;
  }
  return -1;
}

int pooled_string::rfind_char_from(char c, int from) const {
  if (from >= buffer_->length) from = buffer_->length - 1;
  for (int i = from; i >= 0; --i) {
    if (text_[i] == c) return i;
  }
  return -1;
}

int pooled_string::rfind_char(char c) const { return rfind_char_from(c, buffer_->length); }

pooled_string pooled_string::substr(int pos, int n) const {
  const int L = buffer_->length;
  if (pos < 0) pos = 0;
  if (pos == 0 && n == -1) return *this;
  if (pos > L) return pooled_string();
  if (n < 0 || n > L - pos) n = L - pos;
  return pooled_string(text_ + pos, n);
}

pooled_string pooled_string::read_token(const char* delims, int& pos, bool skip, bool remove) {
  const int L = buffer_->length;
  if (pos < 0) pos = 0;
  if (pos > L) pos = L;
  if (skip) {
    while (pos < L && std::strchr(delims, text_[pos]) != nullptr) ++pos;
  }
  int i = pos;
  while (i < L && std::strchr(delims, text_[i]) == nullptr) ++i;
  pooled_string token = substr(pos, i - pos);
  if (remove) {
    *this = substr(i, L - i);
    pos = 0;
  } else {
    pos = i;
  }
  return token;
}

bool pooled_string::operator==(const char* text) const { return *this == pooled_string(text); }

bool pooled_string::operator<(const pooled_string& other) const { return buffer_->compare(*other.buffer_) == 1; }

// From the interned empty text: one buffer for the whole length when the empty text's buffer is too
// small, then the left and the right text appended in order, so the result is shared or interned
// like any appended text.
pooled_string pooled_string::joined(const char* a, int a_length, const char* b, int b_length) {
  const int total = a_length + b_length;
  if (total > large_limit) {
    char whole[2048];
    std::snprintf(whole, sizeof whole, "%.*s%.*s", a_length, a, b_length, b);
    too_long(whole);
  }
  pooled_string result;
  if (total > capacity_chars(result.buffer_)) {
    char whole[large_limit + 1];
    std::snprintf(whole, sizeof whole, "%.*s%.*s", a_length, a, b_length, b);
    result.move_to(take(total, whole), 0);
  }
  result.append(a, a_length);
  result.append(b, b_length);
  return result;
}

pooled_string operator+(const pooled_string& a, const pooled_string& b) {
  return pooled_string::joined(a.c_str(), a.length(), b.c_str(), b.length());
}

pooled_string operator+(const char* a, const pooled_string& b) {
  if (a == nullptr) a = "";
  return pooled_string::joined(a, static_cast<int>(std::strlen(a)), b.c_str(), b.length());
}

pooled_string operator+(const pooled_string& a, const char* b) {
  if (b == nullptr) b = "";
  return pooled_string::joined(a.c_str(), a.length(), b, static_cast<int>(std::strlen(b)));
}

int string_pool_free_count(string_pool pool) {
  ensure_pool();
  return g_pool.stacks[static_cast<int>(pool)].count;
}

string_pool string_pool_of(const pooled_string& s) {
  return static_cast<string_pool>(pool_index_of(&s.buffer()));
}

static_assert(sizeof(string_intern_table::slots) == sizeof(string_buffer_pool::intern_table));
static_assert(sizeof(string_intern_table::cursors) == sizeof(string_buffer_pool::cursors));

void string_intern_save(string_intern_table& to) {
  ensure_pool();
  std::memcpy(to.slots, g_pool.intern_table, sizeof to.slots);
  std::memcpy(to.tags, g_pool.intern_tags, sizeof to.tags);
  std::memcpy(to.cursors, g_pool.cursors, sizeof to.cursors);
}

// A slot of the saved table may name a buffer freed or given another text since: lookups skip free
// buffers and compare the text itself, so such a slot finds nothing.
void string_intern_restore(const string_intern_table& from) {
  ensure_pool();
  std::memcpy(g_pool.intern_table, from.slots, sizeof from.slots);
  std::memcpy(g_pool.intern_tags, from.tags, sizeof from.tags);
  std::memcpy(g_pool.cursors, from.cursors, sizeof from.cursors);
}

void string_intern_clear() {
  ensure_pool();
  for (int i = 0; i < intern_slots; ++i) {
    g_pool.intern_table[i] = nullptr;
    g_pool.intern_tags[i] = 0;
  }
  for (int c = 0; c < 256; ++c) g_pool.cursors[c] = c * group_slots;
}

}  // namespace zv
