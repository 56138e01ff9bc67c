#pragma once
// snmx_writer: writes scene animation files (".snml", SNMX: visual/scene/snmx_format.h) from ANMX
// images, for the tests, the fuzz seeds, the benchmarks and the sample game. The header fields can
// be overridden, so a test can break a file by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::tools {

struct snmx_entry {
  std::string name;   // the entity's name, or CAMERA; packed into 32 bytes
  std::string image;  // an ANMX image (anmx_bytes)
  std::optional<uint32_t> size;  // the stored image size; by default the image's
};

struct snmx_description {
  std::vector<snmx_entry> entries;
  uint32_t magic = 0x584D4E53;
  uint32_t version = 0x20000;
  std::optional<uint32_t> count;  // by default the entry count
};

std::string snmx_bytes(const snmx_description& d);

}  // namespace zv::tools
