// The scanner's instance data ("scanner" ... "chunkend") and its "scan_offset"; a scanner read from
// it then sweeps a few frames over a small room of scan surfaces with a hero standing in it.
#include <array>
#include <memory>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "items/item/install_items.h"
#include "items/level_objects/scanner.h"
#include "world/world_hooks.h"

namespace {

using zv::pooled_string;
using zv::vector3d;

// At namespace scope so that the get_hero hook can read it without a capture. It is null until the
// first run makes the hero, who is then kept for later runs.
zv::entity* hero = nullptr;

// Four walls and a floor about the scanner, 8 units away.
void gather_room(zv::scanner& s) {
  zv::scan_surface entry;
  const vector3d corners[4] = {{-8, -1, -8}, {8, -1, -8}, {8, -1, 8}, {-8, -1, 8}};
  for (int i = 0; i < 4; ++i) {
    const vector3d a = corners[i], b = corners[(i + 1) % 4];
    const vector3d up(0, 6, 0);
    // The two halves share the diagonal from a to b + up, and the modulus above joins the last
    // corner to the first, giving eight triangles from y -1 to 5.
    const std::array<vector3d, 3> halves[2] = {{a, b, b + up}, {a, b + up, a + up}};
    for (const auto& t : halves) {
      zv::scan_triangle tri;
      for (size_t k = 0; k < 3; ++k) tri.v[k] = t[k];
      tri.normal = zv::vector3d_cross(b - a, up);
      // The cross product is 16 * 6 = 96 long, so the factor -1/96 both turns it round and makes
      // it a unit vector.
      tri.normal = tri.normal * (-1.0f / tri.normal.length());
      tri.mark = 1;
      entry.triangles.push_back(tri);
    }
  }
  s.surfaces.push_back(std::move(entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("scanner_section");
  static const bool installed = [] {
    zv::install_items();
    zv::scanner::gatherer = &gather_room;
    // Changing a copy of the current hooks and setting it back keeps the other hooks as they were.
    zv::world_hooks w = zv::get_world_hooks();
    w.get_hero = [](int slot) { return slot == 0 ? hero : nullptr; };
    zv::set_world_hooks(w);
    return true;
  }();
  (void)installed;
  static zv::testing_support::scoped_instance<zv::entity_registry> registry;
  static zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  if (hero == nullptr) {
    hero = new zv::entity(zv::entity_id("HERO"), zv::F1_VISIBLE);
    hero->set_rel_position(vector3d(0, 1, 4));
  }
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(pooled_string(name), zv::chunk_file::open_read);
    // The registry outlives the run, so each scanner, and the copy below, asks for a fresh id.
    auto s = std::make_unique<zv::scanner>(zv::entity_id::make_unique(), zv::entity_flavor::SCANNER, 0u);
    pooled_string label;
    file.read_string(label);
    // The offset is optional and comes first. Once it is handled the next label is read, because
    // parse_instance expects its opening label to be taken from the file already.
    if (label == "scan_offset") {
      s->handle_enx_chunk(file, label);
      file.read_string(label);
    }
    s->parse_instance(label, file);
    s->post_load();
    s->set_active(true);
    for (int frame = 0; frame < 6; ++frame) s->frame_advance(0.25f);
    // Made while the original is still active and has swept 6 * 0.25 = 1.5 units of time, so
    // copying meets a scanner in use. Declared after s, the copy is destroyed before it.
    std::unique_ptr<zv::entity> copy(s->make_instance(zv::entity_id::make_unique(), 0u));
    copy->frame_advance(0.1f);
    s->set_active(false);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
