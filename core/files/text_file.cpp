#include "core/files/text_file.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"

namespace zv {

namespace {

// Shared by every reader: string tokens land here before they become a pooled_string.
char token_buffer[text_file::token_limit + 1];

// isspace of the C locale, without the locale look-up per character.
struct space_table {
  bool is[257] = {};
  constexpr space_table() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) is[c + 1] = true;
  }
};
constexpr space_table spaces;
inline bool is_space(int c) { return spaces.is[c + 1]; }  // c is -1 (the end) or 0..255
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

file_manager& files() {
  if (!file_manager::instance) fatal_errorf("text_file: no file manager");
  return *file_manager::instance;
}

}  // namespace

// 10^-1 .. 10^-8 in single precision; later decimal places use pow.
const float text_float::negative_powers[8] = {0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f, 0.00000001f};

// pow(10, e) exactly as the C library gives it, called once per exponent a double can hold and kept:
// a number's power of ten is then a look-up, with the very bits the call would give.
double text_float::power_of_ten(int e) {
  constexpr int kept = 350;
  static const struct table {
    double power[2 * kept + 1];
    table() {
      for (int i = -kept; i <= kept; ++i) power[i + kept] = std::pow(10.0, i);
    }
  } powers;
  if (e < -kept || e > kept) return std::pow(10.0, e);
  return powers.power[e + kept];
}

text_file::text_file() : buffer_(new char[buffer_size]) {}

text_file::~text_file() {
  if (handle_ != -1 && file_manager::instance && file_manager::instance->is_open(handle_)) {
    file_manager::instance->close(handle_);
  }
  delete[] buffer_;
}

void text_file::open(const pooled_string& name, int32_t flags) {
  if (handle_ != -1) close();
  path_parts parts;
  split_path(parts, name);
  if (flags != 1) return;
  handle_ = files().open_parts(parts);
  if (handle_ == -1) {
    refuse_in_use(name, parts);  // missing is the caller's business
    return;
  }
  lines_before_ = 0;
  window_lines_ = 0;
  refill();
}

void text_file::refuse_in_use(const pooled_string& name, const path_parts& parts) {
  pooled_string in_use;
  switch (files().conflict_of(parts, in_use)) {
    case file_conflict::none:
      return;
    case file_conflict::same_file:
      fatal_errorf("File '%s' is already open: an include of itself or an include cycle", name.c_str());
    case file_conflict::other_file:
      fatal_errorf("File '%s' cannot be opened: another file of the same name is open (%s)", name.c_str(),
                   in_use.c_str());
    case file_conflict::held_whole:
      fatal_errorf("File '%s' cannot be opened: a file of the same name was loaded whole (%s)", name.c_str(),
                   in_use.c_str());
  }
}

void text_file::close() {
  if (handle_ == -1) return;
  if (files().is_open(handle_)) files().close(handle_);
  handle_ = -1;
  position_ = 0;
  filled_ = 0;
  pushed_back_ = -1;
  lines_before_ = 0;
  window_lines_ = 0;
}

bool text_file::is_open() const { return file_manager::instance && file_manager::instance->is_open(handle_); }

pooled_string text_file::get_name() const { return files().get_name(handle_); }

namespace {

// The line feeds of bytes[0, n), and whether a zero byte is among them: one pass, sixteen at a time.
int32_t line_feeds(const char* bytes, int32_t n, bool& zero) {
  const __m128i feed = _mm_set1_epi8('\n'), nothing = _mm_setzero_si128();
  int32_t count = 0;
  int zeros = 0;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    count += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed))));
    zeros |= _mm_movemask_epi8(_mm_cmpeq_epi8(v, nothing));
  }
  for (; i < n; ++i) {
    count += bytes[i] == '\n' ? 1 : 0;
    zeros |= bytes[i] == '\0' ? 1 : 0;
  }
  zero = zeros != 0;
  return count;
}

}  // namespace

void text_file::refill() {
  lines_before_ += window_lines_;
  int32_t got = files().read(handle_, buffer_, buffer_size);
  filled_ = got > 0 ? got : 0;
  position_ = 0;
  if (filled_ == 0 && !files().at_end(handle_)) {
    // Nothing came, yet the file says there is more: it was cut after it was opened.
    window_lines_ = 0;
    fatal_errorf("unexpected end of %s", get_name().c_str());
  }
  bool zero = false;
  window_lines_ = line_feeds(buffer_, filled_, zero);
  if (zero) {
    const void* at = std::memchr(buffer_, 0, static_cast<size_t>(filled_));
    position_ = static_cast<int32_t>(static_cast<const char*>(at) - buffer_);
    fatal_errorf("%s: zero byte in a text file on line %d", get_name().c_str(), line());
  }
}

int32_t text_file::line() const {
  return lines_before_ + static_cast<int32_t>(std::count(buffer_, buffer_ + position_, '\n')) + 1;
}

void text_file::bad_token(const char* what) const {
  fatal_errorf("%s ('%s', line %d)", what, get_name().c_str(), line());
}

bool text_file::at_end() const {
  return pushed_back_ < 0 && position_ >= filled_ && files().at_end(handle_);
}

void text_file::skip_space_slowly() {
  for (;;) {
    // The common case runs on the window directly.
    for (;;) {
      if (pushed_back_ < 0) {
        const char* p = buffer_ + position_;
        const char* const end = buffer_ + filled_;
        while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
        position_ = static_cast<int32_t>(p - buffer_);
        if (position_ < filled_ || filled_ == 0) break;
        refill();
      } else {
        if (!is_space(peek())) break;
        get();
      }
    }
    if (peek() != '/') return;
    get();
    int c = peek();
    if (c == '*') {
      int taken = get();  // the opening star also closes: "/*/" is a whole comment
      for (;;) {
        if (taken == '*' && peek() == '/') {
          get();
          break;
        }
        if (at_end()) break;
        taken = get();
      }
    } else if (c == '/') {
      while (!at_end() && peek() != '\n') get();
    } else {
      bad_token("Invalid comment.");
    }
  }
}

int32_t text_file::read_int(int32_t& out) {
  // Digits that fit 32 bits wrap like the 32-bit original: 2147483648 reads as -2147483648 and
  // 4294967295 (a flag word with every bit) as -1. Past 32 bits (or below -2147483648) no value
  // is left that the file could mean, so the read is fatal where the original wrapped silently.
  // The digits are gathered held at past_32_bits once they get there, so they never overflow.
  constexpr uint64_t past_32_bits = uint64_t{1} << 32;
  auto take = [&](uint64_t value, bool negative) {
    if (value == past_32_bits || (negative && value > uint64_t{0x80000000u})) bad_token("Integer value out of range");
    const auto bits = static_cast<uint32_t>(value);
    out = static_cast<int32_t>(negative ? 0u - bits : bits);
    return out;
  };
  skip_space();
  if (pushed_back_ < 0) {
    // The same steps on the window directly, for a number that ends before the window does.
    const char* p = buffer_ + position_;
    const char* const end = buffer_ + filled_;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const digits = p;
    uint64_t value = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') <= 9u; ++p) {
      value = std::min(value * 10u + static_cast<uint64_t>(*p - '0'), past_32_bits);
    }
    if (p < end && p > digits) {
      const int32_t v = take(value, negative);
      position_ = static_cast<int32_t>(p - buffer_);
      return v;
    }
  }
  bool negative = take_sign();
  uint64_t value = 0;
  bool any = false;
  for (const char *d, *end; digit_run(d, end);) {
    for (; d < end; ++d) value = std::min(value * 10u + static_cast<uint64_t>(*d - '0'), past_32_bits);
    any = true;
  }
  if (!any) fatal_errorf("Integer value expected ('%s')", get_name().c_str());
  return take(value, negative);
}

bool text_file::read_float_in_window(float& out) {
  // The same steps as the long way below, on the window directly: only for a number that ends
  // before the window does, so no refill falls inside it.
  const char* p = buffer_ + position_;
  const char* const end = buffer_ + filled_;
  const auto digit = [&end](const char* at) { return at < end && static_cast<unsigned>(*at - '0') <= 9u; };
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  text_float value;
  uint32_t whole = 0;
  bool gathering = true, any_whole = false;
  for (; digit(p); ++p) {
    any_whole = true;
    const uint32_t d = static_cast<uint32_t>(*p - '0');
    if (gathering) {
      if (whole * 10u + d < text_float::exact_whole) {
        whole = whole * 10u + d;
        continue;
      }
      value.whole_digits(whole);
      gathering = false;
    }
    value.integer_digit(static_cast<int>(d));
  }
  if (gathering && any_whole) value.whole_digits(whole);
  if (p < end && *p == '.') {
    for (++p; digit(p); ++p) value.fraction_digit(*p - '0');
  }
  bool negative_exponent = false;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '-' || *p == '+')) negative_exponent = *p++ == '-';
    for (; digit(p); ++p) {
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    }
  }
  // A number running to the window's end, or none at all, goes the long way (which reports it).
  if (p >= end || !value.any()) return false;
  position_ = static_cast<int32_t>(p - buffer_);
  if (!value.finish(negative, negative_exponent, exponent, out)) bad_token("Floating point value out of range");
  return true;
}

bool text_file::read_float(float& out) {
  skip_space();
  if (pushed_back_ < 0 && read_float_in_window(out)) return true;
  bool negative = take_sign();
  text_float value;
  // Integer digits are gathered as an integer while that is exact, then stepped in floats.
  uint32_t whole = 0;
  bool gathering = true, any_whole = false;
  for (const char *d, *end; digit_run(d, end);) {
    any_whole = true;
    for (; d < end; ++d) {
      const uint32_t digit = static_cast<uint32_t>(*d - '0');
      if (gathering) {
        if (whole * 10u + digit < text_float::exact_whole) {
          whole = whole * 10u + digit;
          continue;
        }
        value.whole_digits(whole);
        gathering = false;
      }
      value.integer_digit(static_cast<int>(digit));
    }
  }
  if (gathering && any_whole) value.whole_digits(whole);
  if (peek() == '.') {
    get();
    for (const char *d, *end; digit_run(d, end);) {
      for (; d < end; ++d) value.fraction_digit(*d - '0');
    }
  }
  bool negative_exponent = false;
  int exponent = 0;
  int c = peek();
  if (c == 'e' || c == 'E') {
    get();
    negative_exponent = take_sign();
    for (const char *d, *end; digit_run(d, end);) {
      for (; d < end; ++d) {
        if (exponent < 1000000) exponent = exponent * 10 + (*d - '0');  // past this it is inf or 0 anyway
      }
    }
  }
  if (!value.any()) {
    const char* context = context_stack::instance ? context_stack::instance->get_text() : "";
    fatal_errorf("%sFloating point value expected. ('%s', line %d)", context, get_name().c_str(), line());
  }
  if (!value.finish(negative, negative_exponent, exponent, out)) {
    bad_token("Floating point value out of range");
  }
  return true;
}

void text_file::string_too_long(const char* text) const {
  fatal_errorf("%s: string too long for buffer: %s", get_name().c_str(), text);
}

void text_file::read_string(char* out, int32_t limit) {
  skip_space();
  if (at_end()) fatal_errorf("unexpected end of %s", get_name().c_str());
  int32_t taken = 0;  // characters taken for this string; dropped backslashes count
  int32_t stored = 0;
  if (peek() == '"') {
    get();
    int previous = 0;
    for (;;) {
      int c = peek();
      if (previous != '\\' && c == '"') {
        get();
        break;
      }
      if (at_end()) break;
      if (taken == limit) {
        out[stored] = '\0';
        string_too_long(out);
      }
      c = get();
      ++taken;
      // A backslash right before a quote only lets the quote in; every other backslash stays.
      if (!(c == '\\' && peek() == '"')) out[stored++] = static_cast<char>(c);
      previous = c;
    }
  } else {
    for (;;) {
      if (pushed_back_ < 0 && position_ < filled_) {
        // The rest of the window at once, the counts kept in locals.
        const char* p = buffer_ + position_;
        const char* const end = buffer_ + filled_;
        char* to = out + stored;
        const char* const room = out + stored + (limit - taken);
        while (p < end && !is_space(static_cast<unsigned char>(*p)) && to < room) *to++ = *p++;
        const int32_t moved = static_cast<int32_t>(to - (out + stored));
        stored += moved;
        taken += moved;
        position_ = static_cast<int32_t>(p - buffer_);
        if (p < end && !is_space(static_cast<unsigned char>(*p))) {
          out[stored] = '\0';
          string_too_long(out);  // a character remains and the limit is reached
        }
        if (p < end) break;  // white space follows
        refill();            // the token may go on in the next window
        continue;
      }
      if (at_end() || is_space(peek())) break;
      if (taken == limit) {
        out[stored] = '\0';
        string_too_long(out);
      }
      out[stored++] = static_cast<char>(get());
      ++taken;
    }
  }
  out[stored] = '\0';
}

void text_file::read_token(pooled_string& out) {
  read_string(token_buffer, token_limit);
  // The token buffer takes more than a pooled_string holds; report it here, where the file is known.
  constexpr size_t longest_text = 1022;
  if (std::strlen(token_buffer) > longest_text) string_too_long(token_buffer);
  out = token_buffer;
}

int32_t text_file::read_line(char* buffer, int32_t count, char delimiter, bool* found) {
  int32_t stored = 0;
  bool ended = false;
  const int delim = static_cast<unsigned char>(delimiter);
  while (stored < count && !at_end()) {
    int c = get();
    if (c == delim || (delim == '\n' && c == '\r')) {
      ended = true;
      if (c == '\r' && delim == '\n' && !at_end()) {
        int next = get();
        if (next != '\n') push_back(next);
      }
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  if (found) *found = ended;
  return stored;
}

bool text_file::exists(const pooled_string& name) {
  path_parts parts;
  split_path(parts, name);
  pooled_string file = parts.name + parts.extension;
  return files().exists(file.c_str());
}

int text_file::next_char() {
  skip_space();
  return get();
}

int text_file::next_nonspace() {
  while (!at_end()) {
    int c = get();
    if (!is_space(c)) return c;
  }
  return -1;
}

void text_file::skip_to(int c) {
  while (!at_end()) {
    if (get() == c) return;
  }
}

void text_file::read_until(int c, char* buffer, int32_t size) {
  int32_t stored = 0;
  while (!at_end()) {
    int ch = get();
    if (ch == c) break;
    if (stored < size - 1) buffer[stored++] = static_cast<char>(ch);
  }
  if (size > 0) buffer[stored] = '\0';
}

void text_file::read_word(char* buffer, int32_t size) {
  int32_t stored = 0;
  while (!at_end() && is_space(peek())) get();
  while (stored < size - 1 && !at_end()) {
    int c = get();
    if (is_space(c)) break;
    buffer[stored++] = static_cast<char>(c);
  }
  if (size > 0) buffer[stored] = '\0';
}

void text_file::read_number_text(char* buffer, int32_t size) {
  int32_t stored = 0;
  while (stored < size - 1 && !at_end()) {
    int c = peek();
    if (!is_digit(c) && c != '.') break;
    get();
    if (c != '.') buffer[stored++] = static_cast<char>(c);
  }
  if (size > 0) buffer[stored] = '\0';
}

void text_file::skip_to_digit() {
  while (!at_end()) {
    int c = get();
    if (is_digit(c)) {
      push_back(c);
      return;
    }
  }
}

int32_t text_file::seek(int32_t offset, int32_t mode) { return files().seek(handle_, offset, mode); }

}  // namespace zv
