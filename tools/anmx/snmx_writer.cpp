/*
 * Lays a scene out as one entry header and image after another, starting at byte 0, then stamps
 * the magic, version and count over the leading bytes.
 */
#include "tools/anmx/snmx_writer.h"

#include <cstring>

#include "core/text/packed_name.h"
#include "visual/scene/snmx_format.h"

namespace zv::tools {

namespace {

// Stores the lowest byte first whatever the host's byte order; the four bytes must already exist
// in out.
void put_u32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xffu);
}

}  // namespace

std::string snmx_bytes(const snmx_description& d) {
  namespace f = snmx_format;
  std::string out;
  // An empty scene still has its header.
  if (d.entries.empty()) out.resize(f::header_size, '\0');
  for (const snmx_entry& e : d.entries) {
    const size_t at = out.size();
    out.resize(at + f::entry_header_size, '\0');
    const packed_name packed(e.name.c_str());
    std::memcpy(&out[at + f::name_at], packed.words, sizeof packed.words);
    put_u32(out, at + f::image_size_at, e.size.value_or(static_cast<uint32_t>(e.image.size())));
    out += e.image;
  }
  // Stamped last, because the first entry's resize is what makes these bytes.
  put_u32(out, f::magic_at, d.magic);
  put_u32(out, f::version_at, d.version);
  put_u32(out, f::count_at, d.count.value_or(static_cast<uint32_t>(d.entries.size())));
  return out;
}

}  // namespace zv::tools
