// The terrain's portal tests run again, unchanged, with the mesh text reader of the visual layer
// behind the double they install.
#include "visual/mesh/pmesh.h"
#include "visual/testing/mesh_text_reader_double.h"

namespace {

const bool installed = [] {
  zv::test::mesh_text_reader_double::forward = zv::pmesh::read_geometry;
  return true;
}();

}  // namespace
