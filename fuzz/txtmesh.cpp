// The mesh text reader, in either chunk form: a ".txtmesh" file and, after a line "=L=", its
// level-of-detail list file; then the queries and the level choice on whatever loaded.
#include <cstdio>
#include <memory>
#include <string>

#include "core/config/startup_options.h"
#include "fuzz/chunk_harness.h"
#include "hwl/graphics/material_file.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/mesh/pmesh.h"
#include "visual/mesh_text_reader.h"
#include "visual/view/geometry_manager.h"

// Cuts one input into a mesh file and an optional level list, writes them to the scratch folder,
// then reads the mesh twice: once as a whole pmesh, which is rendered and queried, and once
// through read_geometry alone. Graphics calls go to a recorder, except for the two scene material
// functions. The options, view and function table are static and shared by all runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("txtmesh");
  static const std::string folder = zv::fuzzing::scratch_data_folder("txtmesh");
  static zv::startup_options* options = new zv::startup_options(zv::startup_options::defaults_only{});
  // A copy of the recorder's table with two entries replaced, so that material loading runs its
  // real code. It is static because its address is what gets installed.
  static zv::gfx_api table = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    zv::gfx_api t = *zv::gfx_installed_api();
    t.acquire_scene_material = zv::acquire_scene_material;
    t.release_scene_material = zv::release_scene_material;
    return t;
  }();
  static zv::geometry_manager* view = new zv::geometry_manager();
  (void)options;
  zv::gfx_install_api(&table);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n=L=\n");
  const std::string mesh = input.substr(0, split);
  const std::string list_path = folder + "inputL.txtmesh";
  // A list left by an earlier input would otherwise be picked up by a mesh that came without one.
  std::remove(list_path.c_str());
  if (split != std::string::npos) {
    const std::string list = input.substr(split + 5);
    zv::fuzzing::write_scratch_file(list_path, reinterpret_cast<const uint8_t*>(list.data()), list.size());
  }
  scratch.write(reinterpret_cast<const uint8_t*>(mesh.data()), mesh.size());
  // The input file is "input.chk"; the mesh reader asks for "input.txtmesh".
  zv::fuzzing::write_scratch_file(folder + "input.txtmesh", reinterpret_cast<const uint8_t*>(mesh.data()), mesh.size());
  try {
    auto m = std::make_unique<zv::pmesh>(zv::pooled_string("input"), 2u);
    // At 0 the first two vectors given to set_view coincide; the other values set them 5, 50 and
    // 5000 apart, to vary the level choice.
    for (float d : {0.0f, 5.0f, 50.0f, 5000.0f}) {
      view->set_view(zv::vector3d(0, 0, -d), zv::vector3d(0, 0, 0), zv::vector3d(0, 1, 0));
      zv::draw_record r;
      m->render(0, r);
    }
    for (int f = 0; f < m->face_count(); ++f) m->get_face_first_vertex(f);
    m->get_xz_radius(zv::po());
    m->get_render_passes();
    m->get_frame_count();
    m->set_lit(false);
    m->free_build_data();
  } catch (const zv::fatal_trap&) {
  }
  // A separate try block, so a trap while building or drawing the pmesh does not skip the direct
  // read.
  try {
    zv::chunk_file f;
    f.open(zv::pooled_string("input.txtmesh"), zv::chunk_file::open_read);
    zv::mesh_text_geometry g;
    zv::pmesh::read_geometry(f, g);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
