#pragma once
// nibf_writer: builds binary chunk files ("NIBF") byte by byte, for the tests and the sample data.
//
// A binary chunk file has no structure of its own: after the 4-byte tag the values follow back to
// back in the order in which their reader asks for them. So the writer is a plain appender; the
// caller writes the values in the reader's order. Every layout is little-endian:
//   id      16 bytes, the characters zero-padded (a 16-character id has no terminator)
//   int     4 bytes, two's complement (short and bool are written as an int)
//   float   4 bytes, IEEE single
//   string  int32 length, then the bytes without a terminator (at most 255)
// A value the engine would refuse (an id over 16 characters, a string over 255, a zero byte in
// either) is refused: the call returns false and writes nothing, so a tool never emits a file the
// engine would reject by accident. raw() writes any bytes, for test files that are broken on
// purpose.
//
// nibf_from_text() turns a text chunk file into the binary form, for sample data written by hand.
// The binary form has no types of its own, so the text must show each token's: a quoted token is a
// string, a number with a point or an exponent a float, any other number an int (short, bool and
// unsigned are ints too), and any other bare word an id (so a string value is always quoted).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class nibf_writer {
public:
  static constexpr char tag[4] = {'N', 'I', 'B', 'F'};
  static constexpr int max_id_length = 16;
  static constexpr int max_string_length = 255;

  // Starts with the tag; with_tag false gives an untagged body (the text-fallback case of a test).
  explicit nibf_writer(bool with_tag = true);

  bool id(std::string_view text);
  void int32(int32_t value);
  void int16(int16_t value) { int32(value); }     // stored as an int, the low 16 bits are kept
  void uint32(uint32_t value);
  void boolean(bool value) { int32(value ? 1 : 0); }
  void float32(float value);
  void vector4(float x, float y, float z, float w);
  bool string(std::string_view text);
  // A length word of any value followed by the given bytes, for broken files.
  void string_raw(int32_t length, std::string_view bytes);
  void raw(std::string_view bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  // Writes the file whole; false when it cannot be created or written.
  bool save(const std::string& path) const;

private:
  std::vector<uint8_t> bytes_;
};

// Appends the values of text (a text chunk file's bytes; comments and white space as the engine
// reads them) to out in the binary form. False, with the reason and its line in why, for what the
// text reader would refuse or what has no binary form (a bare word over 16 characters, a quoted
// text over 255, a zero byte, a float out of range, a bad comment).
bool nibf_from_text(std::string_view text, nibf_writer& out, std::string& why);

}  // namespace zv
