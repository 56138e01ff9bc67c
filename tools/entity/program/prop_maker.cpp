// prop_maker: writes the sample game's props for the hero's hands (tools/entity/sample_props.h)
// into a data folder, under "entities\".
//   prop_maker DATA_FOLDER
#include <cstdio>
#include <string>

#include "tools/entity/sample_props.h"
#include "tools/write_file.h"

namespace {

using zv::tools::write_file;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prop_maker DATA_FOLDER\n");
    return 2;
  }
  namespace props = zv::tools::sample_props;
  const std::string dir = std::string(argv[1]) + "/entities/";
  if (!write_file(dir + "web_crate.ent", props::web_crate_entity()) ||
      !write_file(dir + "web_crate.enx", props::web_crate_extension())) {
    std::fprintf(stderr, "prop_maker: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
