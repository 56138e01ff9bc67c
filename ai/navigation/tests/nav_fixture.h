#pragma once
// What the navigation tests stand on: meshes read from bytes written into a scratch folder (text, or
// binary through the polypath writer or the text-to-binary converter), and small hand-made meshes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/navigation/polypath_mesh.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "tools/chunk/nibf_writer.h"
#include "tools/polypath/polypath_writer.h"

namespace zv::testing_support {

class nav_test : public reader_test {
protected:
  // The mesh of a ".path" file holding bytes, read (and linked) as the world reads it.
  std::unique_ptr<polypath_mesh> load_bytes(const std::string& bytes) {
    const std::string name = write_case(bytes, ".path");
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    auto mesh = std::make_unique<polypath_mesh>();
    mesh->read(file);
    file.close();
    return mesh;
  }
  std::unique_ptr<polypath_mesh> load(const tools::polypath_description& d, bool binary = false) {
    return load_bytes(tools::polypath_bytes(d, binary));
  }
  // Text whose keywords are quoted strings, read as it stands or turned into the binary form.
  std::unique_ptr<polypath_mesh> load_quoted(const std::string& text, bool binary) {
    if (!binary) return load_bytes(text);
    nibf_writer w;
    std::string why;
    EXPECT_TRUE(nibf_from_text(text, w, why)) << why;
    return load_bytes(std::string(w.view()));
  }
};

// Two triangles over the shared edge (0, 0, 0)-(0, 0, 10): cell 0 to the west with its far corner
// at (-10, 0, 5), cell 1 to the east with its far corner at (10, 0, 5). Cell 0's edge 2 and cell
// 1's edge 0 are the shared one.
inline tools::polypath_description two_cells() {
  tools::polypath_description d;
  d.points = {{0, 0, 0}, {0, 0, 10}, {-10, 0, 5}, {10, 0, 5}};
  d.tris = {{0, 2, 1}, {0, 1, 3}};
  return d;
}

}  // namespace zv::testing_support
