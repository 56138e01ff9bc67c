// snmx_maker: writes scene animation files (".snml") with tools/anmx's writers.
//   snmx_maker seeds FOLDER   the fuzz seeds: a scene of a participant and the camera, one with a
//                             repeated name, an empty scene and one of a three-node character
//   snmx_maker sample DATA    the sample level's cut-scene M1sample\anims\cut1.snml: the hero steps
//                             two units forward in two seconds while the scene camera crosses the
//                             hall's south end from x = -3 to 3, 2 up, looking north; and the
//                             west crate's hop M1sample\anims\crate_hop.snml: CRATE_WEST rises
//                             one unit in half a second and comes down in another
//   snmx_maker origin DATA    the story level's vault hop M1origin\anims\vault_hop.snml: CRATE_VAULT
//                             rises half a unit in half a second and comes down in another
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/snmx_writer.h"

namespace {

using zv::tools::anmx_description;

// A clip of a root alone, moved by relative keys.
anmx_description root_motion(float length, std::vector<zv::tools::anmx_position_key> positions) {
  anmx_description d;
  d.length = length;
  const int r = d.add_root("");
  d.node(r).has_prs = true;
  d.node(r).relative = true;
  d.node(r).positions = std::move(positions);
  return d;
}

anmx_description walk(float length, float stride) {
  return root_motion(length, {{0.0f, 0, 0, 0}, {length, 0, 0, stride}});
}

anmx_description character() {
  anmx_description d;
  d.length = 2.0f;
  const int r = d.add_root("PELVIS");
  const int spine = d.add_child(r, "SPINE1");
  d.add_child(r, "R_THIGH");
  d.node(r).has_prs = true;
  d.node(r).positions = {{0.0f, 0, 1, 0}, {1.0f, 0, 1.1f, 0.5f}, {2.0f, 0, 1, 1}};
  d.node(spine).has_prs = true;
  d.node(spine).rotations = {{0.0f, 1, 0, 0, 0}, {2.0f, 0.7071f, 0, 0.7071f, 0}};
  d.node(spine).has_signals = true;
  d.node(spine).signals = {{0.5f, 1u}, {1.5f, 4u}};
  return d;
}

// The camera's path: absolute keys of its position, facing +z all the way.
anmx_description camera_path() {
  anmx_description d;
  d.length = 2.0f;
  const int r = d.add_root("");
  d.node(r).has_prs = true;
  d.node(r).positions = {{0.0f, -3, 2, -5}, {2.0f, 3, 2, -5}};
  d.node(r).rotations = {{0.0f, 1, 0, 0, 0}, {2.0f, 1, 0, 0, 0}};
  return d;
}

// Relative keys of the root: up by height halfway, back down at the end.
anmx_description hop(float length, float height) {
  return root_motion(length, {{0.0f, 0, 0, 0}, {length / 2, 0, height, 0}, {length, 0, 0, 0}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "seeds" && mode != "sample" && mode != "origin") {
    std::fprintf(stderr, "usage: snmx_maker seeds FOLDER | snmx_maker sample DATA | snmx_maker origin DATA\n");
    return 2;
  }
  using zv::tools::snmx_bytes;
  using zv::tools::snmx_description;
  const std::string folder = argv[2];
  if (mode == "sample") {
    snmx_description cut;
    cut.entries = {{"HERO", zv::tools::anmx_bytes(walk(2.0f, 2.0f)), {}},
                   {"CAMERA", zv::tools::anmx_bytes(camera_path()), {}}};
    snmx_description crate_hop;
    crate_hop.entries = {{"CRATE_WEST", zv::tools::anmx_bytes(hop(1.0f, 1.0f)), {}}};
    if (zv::tools::write_file(folder + "/M1sample/anims/cut1.snml", snmx_bytes(cut)) &&
        zv::tools::write_file(folder + "/M1sample/anims/crate_hop.snml", snmx_bytes(crate_hop))) {
      return 0;
    }
    return std::fprintf(stderr, "snmx_maker: cannot write into %s\n", folder.c_str()), 1;
  }
  if (mode == "origin") {
    snmx_description vault_hop;
    vault_hop.entries = {{"CRATE_VAULT", zv::tools::anmx_bytes(hop(1.0f, 0.5f)), {}}};
    if (zv::tools::write_file(folder + "/M1origin/anims/vault_hop.snml", snmx_bytes(vault_hop))) return 0;
    return std::fprintf(stderr, "snmx_maker: cannot write into %s\n", folder.c_str()), 1;
  }
  const std::string a = zv::tools::anmx_bytes(walk(1.0f, 2.0f)), b = zv::tools::anmx_bytes(walk(3.0f, -1.0f));
  snmx_description pair, twice, empty, rig;
  pair.entries = {{"HERO_DUMMY", a, {}}, {"CAMERA", b, {}}};
  twice.entries = {{"THUG", a, {}}, {"CAMERA", a, {}}, {"THUG", b, {}}};
  rig.entries = {{"WALKER", zv::tools::anmx_bytes(character()), {}}};
  bool ok = true;
  for (const auto& [name, d] : {std::pair{"pair.snml", pair}, std::pair{"twice.snml", twice}, std::pair{"empty.snml", empty},
                                std::pair{"rig.snml", rig}}) {
    ok = zv::tools::write_file(folder + "/" + name, snmx_bytes(d)) && ok;
  }
  if (!ok) return std::fprintf(stderr, "snmx_maker: cannot write into %s\n", folder.c_str()), 1;
  return 0;
}
