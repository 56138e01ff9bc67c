#include "tools/chunk/nibf_writer.h"

#include <cstdio>
#include <cstring>

namespace zv {

nibf_writer::nibf_writer(bool with_tag) {
  if (with_tag) raw(std::string_view(tag, 4));
}

bool nibf_writer::id(std::string_view text) {
  if (text.size() > max_id_length) return false;
  char field[max_id_length] = {};
  std::memcpy(field, text.data(), text.size());
  raw(std::string_view(field, max_id_length));
  return true;
}

void nibf_writer::uint32(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void nibf_writer::int32(int32_t value) { uint32(static_cast<uint32_t>(value)); }

void nibf_writer::float32(float value) {
  uint32_t bits;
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
  if (text.size() > max_string_length) return false;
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
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace zv
