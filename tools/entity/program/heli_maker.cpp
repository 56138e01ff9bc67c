// heli_maker: writes the sample level's placeholder helicopter (tools/entity/sample_helicopter.h)
// into a data folder: "entities\heli.ent" (the conglomerate), "entities\heli.enx" (its engine's
// sound groups) and one level mesh per member in "entities\".
//   heli_maker DATA_FOLDER
#include <cstdio>
#include <string>

#include "tools/entity/entity_file_writer.h"
#include "tools/entity/sample_helicopter.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/wave/sample_engine_sounds.h"
#include "tools/write_file.h"

namespace {

namespace heli = zv::tools::sample_helicopter;

using zv::tools::write_file;

// The members are written between the end of the root's "conglom" chunk and the end of the root
// node itself, which is what makes them its children.
std::string entity_file() {
  zv::entity_file_writer w;
  w.new_format("heli");
  w.kind("conglom");
  w.chunk_end();
  for (const heli::part& p : heli::parts) {
    w.node(p.member);
    float columns[12];
    zv::entity_file_writer::translation(p.offset, columns);
    // The po has to come before the kind keyword, because after it the labels of the kind's chunk
    // follow.
    w.po(columns);
    w.kind("entity");
    w.meshfile(p.mesh);
    w.chunk_end();
    // The call above ends the member's "entity" chunk and this one its node; without it the next
    // member would sit inside this one, not beside it.
    w.chunk_end();
  }
  w.chunk_end();
  return w.text();
}

std::string extension_file() {
  std::string text = "sound_interface:\n  sound_groups:\n";
  for (const zv::tools::engine_sound& s : zv::tools::heli_engine_sounds) {
    text += std::string("    soundgrp: name ") + s.group + " sound: file sounds\\" + s.file + " chunkend chunkend\n";
  }
  // Each group line closes its own "sound:" and "soundgrp:"; these two close "sound_groups:" and
  // then "sound_interface:".
  return text + "  chunkend\nchunkend\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: heli_maker DATA_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/entities/";
  bool saved = write_file(dir + "heli.ent", entity_file()) && write_file(dir + "heli.enx", extension_file());
  for (const heli::part& p : heli::parts) {
    const auto mesh = zv::tools::pcmesh_room(p.mesh, p.x0, p.x1, p.z0, p.z1, p.height, false, false);
    // The file takes its name from the same p.mesh that entity_file() writes as the member's
    // meshfile, so the two stay matched.
    saved = saved && write_file(dir + p.mesh + ".pcmesh", zv::tools::pcmesh_bytes(mesh));
  }
  if (!saved) {
    std::fprintf(stderr, "heli_maker: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
