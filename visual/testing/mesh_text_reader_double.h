#pragma once
// A stand-in for the mesh text reader, for the tests and harnesses of what sits below the visual
// layer: while one lives it is the installed reader (the previous one comes back after). It reads
// the parts of a mesh block a portal uses and records how it was called.
//
// Accepted: header keys version, pivot (three floats, taken off the vertices read after it),
// noverts, nowedges, meshname, nodename, nowarn, vert (three floats); body keys face, face_fl,
// face_p (the face reader), vsplit (the vsplit reader), nofaces, wedge (an index, then keys up to
// chunkend: txtcoord through the texture coordinate reader, the others skipped token by token),
// and chunkend, which ends the mesh. Any other keyword is fatal as in the real reader.
//
// With forward set (a program that runs the same tests on the real reader sets it to
// pmesh::read_geometry), the calls are recorded and the reading is the forward reader's.

#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "visual/mesh_text_reader.h"
#include "world/terrain/lod_mesh_chunks.h"

namespace zv::test {

class mesh_text_reader_double {
public:
  struct call {
    std::string file;     // the chunk file's name
    std::string context;  // the context text when the read began
    bool no_warnings;     // NO_WARNINGS when the read began
  };

  mesh_text_reader_double() : saved_(installed_mesh_text_reader()) {
    installed_mesh_text_reader().read = &read;
    calls().clear();
  }
  ~mesh_text_reader_double() { installed_mesh_text_reader() = saved_; }
  mesh_text_reader_double(const mesh_text_reader_double&) = delete;
  mesh_text_reader_double& operator=(const mesh_text_reader_double&) = delete;

  static inline void (*forward)(chunk_file& file, mesh_text_geometry& out) = nullptr;

  static std::vector<call>& calls() {
    static std::vector<call> c;
    return c;
  }

private:
  static bool no_warnings() {
    return startup_options::instance && startup_options::instance->flags[startup_flag::NO_WARNINGS];
  }

  static void read(chunk_file& file, mesh_text_geometry& out) {
    calls().push_back({file.get_name().c_str(),
                       context_stack::instance ? context_stack::instance->get_text() : "", no_warnings()});
    if (forward != nullptr) return forward(file, out);
    out.vertices.clear();
    out.faces.clear();
    vector3d pivot(0, 0, 0);
    int wedges = 0;
    chunk_id id;
    int32_t count = 0;
    pooled_string text;
    for (file.read_id(id);; file.read_id(id)) {
      if (id == "version" || id == "noverts" || id == "nowedges" || id == "nofaces") {
        file.read_int(count);
      } else if (id == "meshname" || id == "nodename") {
        file.read_string(text);
      } else if (id == "nowarn") {
      } else if (id == "pivot") {
        file.read_float(pivot.x);
        file.read_float(pivot.y);
        file.read_float(pivot.z);
      } else if (id == "vert") {
        vector3d v;
        file.read_float(v.x);
        file.read_float(v.y);
        file.read_float(v.z);
        out.vertices.push_back(v - pivot);
      } else if (id == "face" || id == "face_fl" || id == "face_p") {
        mesh_face f;
        read_face(file, f, id);
        out.faces.push_back({f.corner[0], f.corner[1], f.corner[2]});
      } else if (id == "vsplit") {
        mesh_vsplit v;
        read_vsplit(file, v);
      } else if (id == "wedge") {
        int16_t vertex = 0;
        file.read_short(vertex);
        ++wedges;
        chunk_id key;
        for (file.read_id(key); key != chunk_end_id; file.read_id(key)) {
          if (key == "txtcoord") {
            float uv[2];
            read_txtcoord(file, uv);
          } else if (file.at_end()) {
            fatal_errorf("%s: wedge without chunkend", file.get_name().c_str());
          }
        }
      } else if (id == chunk_end_id) {
        break;
      } else {
        fatal_error(pooled_string("Unknown chunk type: ") + id.c_str() + " in file " + file.get_name());
      }
    }
    if (wedges == 0 && !no_warnings()) {
      const char* context = context_stack::instance ? context_stack::instance->get_text() : "";
      warning(pooled_string(context) + " invalid mesh (no wedges)");
    }
  }

  mesh_text_reader saved_;
};

}  // namespace zv::test
