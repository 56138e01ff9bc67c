// The terrain reader: a ".terx" file (text or binary) with, after a line "=P=", its shared portal
// file; then the tree's queries on whatever loaded.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/files/file_manager.h"
#include "fuzz/fuzz_files.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/testing/mesh_text_reader_double.h"
#include "world/terrain/terrain.h"

namespace {

// Splits one input into a terrain file and an optional portal file, writes both to a scratch
// folder, builds a terrain from them and runs fixed point, segment and sphere queries on it. The
// file manager, mesh double and graphics recorder are static and outlive a run, so their state is
// reset before the next files are written. A fatal_trap while loading or querying ends the run
// with 0.
void run_queries(zv::terrain& t) {
  const zv::vector3d points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 7}, {100, -100, 0}};
  for (const zv::vector3d& p : points) t.find_sector(p);
  // Both ends come from the same list, so 4 of the 16 segments have zero length.
  for (const zv::vector3d& a : points) {
    for (const zv::vector3d& b : points) {
      zv::vector3d hit(0, 0, 0), normal(0, 1, 0);
      t.intersect_segment(a, b, hit, normal);
    }
    zv::vector3d normal(0, 0, 0), point(0, 0, 0);
    t.sphere_clear(a, 1.5f, {0, -1, 0}, normal, point);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = zv::fuzzing::scratch_data_folder("terx");
  static zv::file_manager* files = [] {
    auto* f = new zv::file_manager(zv::file_manager_modes{false, false});
    f->set_root_name(zv::pooled_string(folder.c_str()));
    return f;
  }();
  static zv::test::mesh_text_reader_double meshes;
  static zv::gfx_recorder* gfx = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    return g;
  }();
  files->reset_level();
  meshes.calls().clear();
  gfx->calls.clear();
  gfx->printed.clear();

  const std::string input(reinterpret_cast<const char*>(data), size);
  // Without a separator find gives npos, and substr(0, npos) takes the whole input as terrain.
  const size_t split = input.find("\n=P=\n");
  const std::string terx = input.substr(0, split);
  const std::string portal_path = folder + "levelP.txtmesh";
  zv::fuzzing::write_scratch_file(folder + "level.terx", reinterpret_cast<const uint8_t*>(terx.data()), terx.size());
  // The folder outlives the run: a portal file left by an earlier input would otherwise be found
  // by one that has none.
  std::remove(portal_path.c_str());
  if (split != std::string::npos) {
    // 5 is the separator's length with both newlines: in "ab\n=P=\ncd" split is 2 and the portals
    // start at 7, "cd".
    const std::string portals = input.substr(split + 5);
    zv::fuzzing::write_scratch_file(portal_path, reinterpret_cast<const uint8_t*>(portals.data()), portals.size());
  }
  try {
    zv::terrain t(zv::pooled_string("level.terx"));
    run_queries(t);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
