/*
 * Each reader starts after its keyword has been consumed and takes values in a fixed order, so the
 * order of the read calls is the format itself. The results go into a record owned by the caller,
 * which may be reused because old contents are overwritten or cleared.
 */
#include "world/terrain/lod_mesh_chunks.h"

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"

namespace zv {

void read_face(chunk_file& file, mesh_face& out, const chunk_id& keyword) {
  for (int16_t& c : out.corner) file.read_short(c);
  int32_t material = 0;
  file.read_int(material);
  // Only the low 16 bits survive, and they are reinterpreted as signed: 65535 in the file is
  // stored as -1.
  out.material = static_cast<int16_t>(static_cast<uint16_t>(material & 0xffff));
  out.detail = 0;
  out.flags = 0;
  int16_t value = 0;
  if (keyword == "face_fl") {
    file.read_short(value);
    out.flags = static_cast<uint16_t>(value);
  } else if (keyword == "face_p") {
    chunk_id id;
    // Each branch must consume its whole value, because the next read is taken as a sub-key; when
    // a sub-key repeats, the last value wins.
    for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
      if (id == "flags") {
        file.read_short(value);
        out.flags = static_cast<uint16_t>(value);
      } else if (id == "detail") {
        file.read_short(out.detail);
      } else {
        fatal_error(file.get_name() + ": unknown chunk '" + id.c_str() + "'.");
      }
    }
  }
}

void read_vsplit(chunk_file& file, mesh_vsplit& out) {
  for (int16_t& v : out.vertex) file.read_short(v);
  for (uint32_t& v : out.value) file.read_uint(v);
  int32_t count = 0;
  file.read_int(count);
  if (count < 0) fatal_errorf("%s: vsplit with %d entries", file.get_name().c_str(), count);
  out.entries.clear();
  for (int32_t i = 0; i < count; ++i) {
    mesh_vsplit::entry e;
    file.read_short(e.first);
    file.read_short(e.second);
    out.entries.push_back(std::move(e));
  }
}

void read_txtcoord(chunk_file& file, float out[2]) {
  file.read_float(out[0]);
  file.read_float(out[1]);
}

}  // namespace zv
