// The face, vsplit and texture coordinate blocks of mesh text files, in either chunk form: the
// keywords decide which reader runs next.
#include "fuzz/chunk_harness.h"
#include "world/terrain/lod_mesh_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("lod_mesh_chunks");
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    zv::mesh_face face;
    zv::mesh_vsplit split;
    float uv[2];
    for (int steps = 0; steps < 20000 && !file.at_end(); ++steps) {
      zv::chunk_id id;
      file.read_id(id);
      if (id == "face" || id == "face_fl" || id == "face_p") {
        zv::read_face(file, face, id);
      } else if (id == "vsplit") {
        zv::read_vsplit(file, split);
      } else if (id == "txtcoord") {
        zv::read_txtcoord(file, uv);
      }
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
