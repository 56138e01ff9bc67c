#pragma once
// text_file: the reader of the text form of data files, and the token grammar they all share.
//
// Rules of the room:
// - The file comes through a file_manager handle, so it may sit in a package or on disk; the reader
//   keeps a 2048-byte window of it and refills the moment the window is used up.
// - Tokens are separated by white space (isspace of the C locale) and by comments: "//" to the end
//   of the line, "/*" to "*/" (the opening star counts, so "/*/" is a whole comment). A "/" followed
//   by anything else where a token may start is the fatal "Invalid comment.".
// - Integers are signed decimal digits in 32-bit wrapping arithmetic (4294967295 reads as -1); a
//   magnitude past 32 bits, or a negative one past 2147483648, is fatal; floats are decimal with an
//   optional point and exponent, built digit by digit in single precision; strings are quoted (a
//   backslash before a quote puts the quote into the text) or bare (up to the next white space).
// - Token errors are fatal and name the file and line: a bad comment, a missing number, an integer
//   past 32 bits, a float out of single-precision range, a string read at the end of the file (a reader that skips what it
//   does not know would otherwise read "" for ever), and a zero byte anywhere in the file (the
//   binary form refuses one in a string, so the text form does too). A missing file is not: open()
//   leaves the reader closed and the caller asks is_closed().
// - Every string token is read into one shared 4096-byte token buffer before it is copied out, so
//   readers run on the main thread only.

#include <cmath>
#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

struct path_parts;

// The arithmetic of read_float: decimal digits built up in single precision, one rounding per
// step, so a tool that writes the binary form of a text value gets the very bits the text form
// reads.
class text_float {
public:
  void integer_digit(int d) {
    value_ = value_ * 10.0f;
    value_ = value_ + static_cast<float>(d);
    any_ = true;
  }
  // The integer digits so far, read as an integer below 2^24: each step of integer_digit would
  // have been exact, so this is the value they make.
  void whole_digits(uint32_t whole) {
    value_ = static_cast<float>(whole);
    any_ = true;
  }
  static constexpr uint32_t exact_whole = 1u << 24;
  void fraction_digit(int d) {
    ++place_;
    const float digit = static_cast<float>(d);
    const float power = place_ <= 8 ? negative_powers[place_ - 1] : static_cast<float>(power_of_ten(-place_));
    const float term = digit * power;
    value_ = value_ + term;
    any_ = true;
  }
  bool any() const { return any_; }  // a digit was given
  // The value with its sign and power of ten. A zero mantissa stays zero whatever the exponent;
  // false when the value does not fit a float (it would be infinite).
  bool finish(bool negative, bool negative_exponent, int exponent, float& out) const {
    float value = value_;
    if (negative) value = value * -1.0f;
    // Zero times a power that overflowed would be NaN; zero is what was written.
    // Times 10^0 = 1 is the value itself.
    if (value != 0.0f && exponent != 0) {
      const float power = static_cast<float>(power_of_ten(negative_exponent ? -exponent : exponent));
      value = value * power;
    }
    out = value;
    return !std::isinf(value);
  }

private:
  static const float negative_powers[8];  // 10^-1 .. 10^-8 in single precision
  static double power_of_ten(int e);      // std::pow(10.0, e), kept
  float value_ = 0.0f;
  int place_ = 0;  // decimal places taken
  bool any_ = false;
};

class text_file {
public:
  static constexpr int32_t buffer_size = 2048;
  static constexpr int32_t token_limit = 4095;  // characters of one read_token

  text_file();
  ~text_file();  // closes the handle while the file manager still has it open
  text_file(const text_file&) = delete;
  text_file& operator=(const text_file&) = delete;

  // Splits name into folder, name and extension and, only when flags is 1, opens it through the
  // file manager and fills the window. A missing file leaves is_closed() true, silently. A file
  // that is there but in use is fatal (see refuse_in_use).
  void open(const pooled_string& name, int32_t flags);
  // After an open of parts (the file name) answered -1: fatal when a file of that name is in use,
  // told apart as the very file (an include of itself or an include cycle), another file of the
  // same name, or one loaded whole; returns when nothing of that name is in use.
  static void refuse_in_use(const pooled_string& name, const path_parts& parts);
  void close();
  bool is_closed() const { return handle_ == -1; }
  bool is_open() const;
  pooled_string get_name() const;  // the file manager's full name of the file

  // Characters. At the end peek() and get() answer -1.
  int peek() const {
    if (pushed_back_ >= 0) return pushed_back_;
    return position_ < filled_ ? static_cast<unsigned char>(buffer_[position_]) : -1;
  }
  int get() {
    if (pushed_back_ >= 0) {
      int c = pushed_back_;
      pushed_back_ = -1;
      return c;
    }
    if (position_ >= filled_) return -1;
    int c = static_cast<unsigned char>(buffer_[position_++]);
    if (position_ == filled_) refill();
    return c;
  }
  // Nothing is left: no character pushed back, the window used up, and the file manager at the end.
  bool at_end() const;
  // The line of the next character, from 1 (a pushed-back character is not counted).
  int32_t line() const;

  // Tokens; each skips white space and comments first.
  // The common case inline: blanks inside the window, then a character that starts no comment.
  // The last character of the window, a comment, a pushed-back character and the end go the long
  // way, which also refills.
  void skip_space() {
    if (pushed_back_ < 0) {
      const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
      while (position_ < filled_ - 1 && blank(static_cast<unsigned char>(buffer_[position_]))) ++position_;
      if (position_ < filled_ - 1 && buffer_[position_] != '/') return;
    }
    skip_space_slowly();
  }
  int32_t read_int(int32_t& out);
  bool read_float(float& out);
  // A quoted or bare string of at most limit characters into out (limit + 1 bytes), terminated.
  void read_string(char* out, int32_t limit);
  // read_string into the shared token buffer (limit 4095); a token longer than a pooled_string
  // holds (1022) is fatal with the file's name, as an over-long one is.
  void read_token(pooled_string& out);

  // One line without white-space skipping (the font reader): stores up to count characters and a
  // terminator (count + 1 bytes). A carriage return counts as a line feed when the delimiter is a
  // line feed, and a line feed right after it is taken too. found: the line ended on its delimiter.
  // Returns the number of characters stored; the delimiter is not kept.
  int32_t read_line(char* buffer, int32_t count, char delimiter, bool* found = nullptr);

  // Small helpers of the same file; at the end each stops, and getc() answers -1.
  static bool exists(const pooled_string& name);  // name + extension, no folder hint
  int next_char();                                // skip_space, then get
  int getc() { return get(); }
  int next_nonspace();                            // takes up to the first non-space; -1 at the end
  void skip_to(int c);                            // takes up to and including c
  void read_until(int c, char* buffer, int32_t size);   // c taken, not stored
  void read_word(char* buffer, int32_t size);           // ending white space taken
  void read_number_text(char* buffer, int32_t size);    // while digits or ".", digits stored
  void skip_to_digit();                                 // the digit is pushed back
  void push_back(int c) { pushed_back_ = c; }
  int32_t seek(int32_t offset, int32_t mode);           // the window is kept as it is

private:
  void skip_space_slowly();
  // read_float on a number that lies wholly inside the window; false (nothing taken) otherwise.
  bool read_float_in_window(float& out);
  void refill();
  bool take_sign() {  // takes a "-" (answers true) or a "+"
    const int c = peek();
    if (c == '-' || c == '+') get();
    return c == '-';
  }
  // The next run of digits, taken: [first, last) in the window (or the one pushed-back digit);
  // false when no digit follows. A run ends at the window's end; the next call refills first, so
  // the window is always refilled before the reader looks past it.
  bool digit_run(const char*& first, const char*& last) {
    if (pushed_back_ >= 0) {
      if (pushed_back_ < '0' || pushed_back_ > '9') return false;
      pushed_digit_ = static_cast<char>(pushed_back_);
      pushed_back_ = -1;
      first = &pushed_digit_;
      last = first + 1;
      return true;
    }
    if (position_ == filled_ && filled_ > 0) refill();
    const char* p = buffer_ + position_;
    const char* const end = buffer_ + filled_;
    const char* q = p;
    while (q < end && static_cast<unsigned>(*q - '0') <= 9u) ++q;
    if (q == p) return false;
    position_ = static_cast<int32_t>(q - buffer_);
    first = p;
    last = q;
    return true;
  }
  [[noreturn]] void string_too_long(const char* text) const;
  [[noreturn]] void bad_token(const char* what) const;  // what, then the file and line

  int32_t handle_ = -1;
  int32_t lines_before_ = 0;  // line feeds in the windows before the current one
  int32_t window_lines_ = 0;  // line feeds in the current window, counted as it came
  char* buffer_;
  int32_t position_ = 0;
  int32_t filled_ = 0;
  int pushed_back_ = -1;
  char pushed_digit_ = 0;  // a pushed-back digit, as a run of its own
};

}  // namespace zv
