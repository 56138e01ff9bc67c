// Writes the sample level's alarm switch: "alarm.ent" (a switch without mesh or collision, so it
// neither draws nor blocks a walk) and "alarm.enx" (its alarm flag), into the folder given.
#include <cstdio>
#include <string>

#include "tools/entity/entity_file_writer.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alarm_switch <entities folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  zv::entity_file_writer ent;
  ent.new_format("alarm");
  ent.kind("switch");
  ent.chunk_end();
  zv::entity_file_writer enx;
  enx.section("alarm");
  if (!write_file(folder + "/alarm.ent", ent.text()) || !write_file(folder + "/alarm.enx", enx.text())) {
    std::fprintf(stderr, "alarm_switch: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
