/*
 * Appends typed values to one byte buffer and turns the tokens of a text into such values. Numbers
 * pass through uint32, which fixes their byte order, and characters through raw. The converter
 * pulls tokens one at a time from token_reader and chooses by form: quoted text first, then int,
 * then float, and what is left as an id. It stops at the first refusal with the values of earlier
 * tokens already appended, so the output is of use only after a true result.
 */
#include "tools/chunk/nibf_writer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/files/text_file.h"

namespace zv {

nibf_writer::nibf_writer(bool with_tag) {
  if (with_tag) raw(std::string_view(tag, 4));
}

// The padding is zeros, so a zero byte inside the text would look like the id's end. Both checks
// come before the append, so a refused id leaves no partial field.
bool nibf_writer::id(std::string_view text) {
  if (text.size() > max_id_length || text.find('\0') != std::string_view::npos) return false;
  char field[max_id_length] = {};
  std::memcpy(field, text.data(), text.size());
  raw(std::string_view(field, max_id_length));
  return true;
}

void nibf_writer::uint32(uint32_t value) {
  // Shifting puts the low byte first whatever the host's own order: 0x01020304 becomes 04 03 02
  // 01.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void nibf_writer::int32(int32_t value) { uint32(static_cast<uint32_t>(value)); }

void nibf_writer::float32(float value) {
  uint32_t bits;
  // Copying the bits avoids reading a float through an integer pointer; 1.0f gives 0x3f800000.
  std::memcpy(&bits, &value, 4);
  uint32(bits);
}

void nibf_writer::vector4(float x, float y, float z, float w) {
  float32(x);
  float32(y);
  float32(z);
  float32(w);
}

bool nibf_writer::string(std::string_view text) {
  if (text.size() > max_string_length || text.find('\0') != std::string_view::npos) return false;
  string_raw(static_cast<int32_t>(text.size()), text);
  return true;
}

void nibf_writer::string_raw(int32_t length, std::string_view text) {
  int32(length);
  raw(text);
}

void nibf_writer::raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

bool nibf_writer::save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may fail to reach the disk only then.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

namespace {

// One token of the text form, as text_file reads it.
struct text_token {
  std::string text;
  bool quoted = false;
  int line = 1;
};

class token_reader {
public:
  explicit token_reader(std::string_view text) : text_(text) {}

  // The next token; false at the end or on an error (why set).
  bool next(text_token& out, std::string& why) {
    if (!skip_space(why)) return false;
    // The end of the text leaves why untouched, which is how the caller tells it from an error.
    if (at_ >= text_.size()) return false;
    out = text_token{};
    out.line = line_;
    if (text_[at_] == '"') {
      out.quoted = true;
      ++at_;
      char previous = 0;
      // Only the character just before a quote decides whether it closes. Two backslashes and a
      // quote therefore give one backslash and the quote, and the string goes on.
      while (at_ < text_.size() && !(previous != '\\' && text_[at_] == '"')) {
        const char c = take();
        // A backslash right before a quote only lets the quote in.
        if (!(c == '\\' && at_ < text_.size() && text_[at_] == '"')) out.text += c;
        previous = c;
      }
      if (at_ < text_.size()) ++at_;
      return true;
    }
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_]))) out.text += take();
    // A bare word runs to the next white space, so a quote or slash within it stays part of it.
    return true;
  }

private:
  char take() {
    const char c = text_[at_++];
    if (c == '\n') ++line_;
    return c;
  }
  bool skip_space(std::string& why) {
    for (;;) {
      while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) take();
      if (at_ >= text_.size() || text_[at_] != '/') return true;
      take();
      if (at_ < text_.size() && text_[at_] == '*') {
        char taken = take();  // the opening star also closes: "/*/" is a whole comment
        for (;;) {
          if (taken == '*' && at_ < text_.size() && text_[at_] == '/') {
            take();
            break;
          }
          // A block comment still open at the end of the text is no error; it swallows the rest.
          if (at_ >= text_.size()) break;
          taken = take();
        }
      } else if (at_ < text_.size() && text_[at_] == '/') {
        while (at_ < text_.size() && text_[at_] != '\n') take();
      } else {
        why = "line " + std::to_string(line_) + ": invalid comment";
        return false;
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]digits: an int, read as the text reader does (32-bit wrapping).
bool as_int(const std::string& t, int32_t& out) {
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  // An empty token or a lone sign has no digits and is no int.
  if (i == t.size()) return false;
  uint32_t value = 0;
  for (size_t k = i; k < t.size(); ++k) {
    if (!is_digit(t[k])) return false;
    // Unsigned arithmetic wraps by definition, so 4294967295 ends as -1 with all bits set, the
    // same four bytes as the unsigned value.
    value = value * 10u + static_cast<uint32_t>(t[k] - '0');
  }
  out = static_cast<int32_t>(t[0] == '-' ? 0u - value : value);
  return true;
}

// [+-]digits[.digits][e[+-]digits] with a point or an exponent and at least one digit: a float,
// built by the text reader's own arithmetic. Answers 0 for no float, -1 for one out of range.
int as_float(const std::string& t, float& out) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  zv::text_float value;
  bool marked = false;
  while (i < t.size() && is_digit(t[i])) value.integer_digit(t[i++] - '0');
  if (i < t.size() && t[i] == '.') {
    marked = true;
    for (++i; i < t.size() && is_digit(t[i]); ++i) value.fraction_digit(t[i] - '0');
  }
  bool negative_exponent = false;
  int exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    marked = true;
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative_exponent = t[i++] == '-';
    for (; i < t.size() && is_digit(t[i]); ++i) {
      // Growth stops once the exponent has reached a million, so a long run of digits cannot
      // overflow the int: 9999999 is the most it can hold.
      if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
    }
  }
  // A leftover character, like the x in 1.5x, makes the token no float, and the caller then takes
  // it for an id.
  if (i != t.size() || !marked || !value.any()) return 0;
  return value.finish(negative, negative_exponent, exponent, out) ? 1 : -1;
}

}  // namespace

bool nibf_from_text(std::string_view text, nibf_writer& out, std::string& why) {
  // The whole text is searched before any token is read, so a zero byte leaves out unchanged.
  if (const size_t zero = text.find('\0'); zero != std::string_view::npos) {
    int line = 1;
    for (size_t i = 0; i < zero; ++i) line += text[i] == '\n';
    why = "line " + std::to_string(line) + ": zero byte";
    return false;
  }
  token_reader in(text);
  text_token t;
  std::string error;
  while (in.next(t, error)) {
    auto fail = [&](const std::string& reason) {
      why = "line " + std::to_string(t.line) + ": " + reason;
      return false;
    };
    if (t.quoted) {
      // Zero bytes were ruled out above, so the length is the only reason left for string to
      // refuse; the same holds for id below.
      if (!out.string(t.text)) return fail("quoted text '" + t.text.substr(0, 40) + "' over 255 characters");
      continue;
    }
    int32_t i = 0;
    float f = 0;
    if (as_int(t.text, i)) {
      out.int32(i);
      continue;
    }
    const int kind = as_float(t.text, f);
    if (kind < 0) return fail("float '" + t.text + "' out of range");
    if (kind > 0) {
      out.float32(f);
      continue;
    }
    if (!out.id(t.text)) return fail("bare word '" + t.text + "' over 16 characters (a string value is quoted)");
  }
  // The loop ends alike at the end of the text and on a bad comment; only the error text tells
  // them apart.
  if (!error.empty()) {
    why = error;
    return false;
  }
  return true;
}

}  // namespace zv
