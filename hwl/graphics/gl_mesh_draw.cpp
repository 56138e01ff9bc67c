// The GL device's mesh vertex buffers: a static buffer per mesh with its own vertex layout, drawn
// through the stage programs like the vertices in memory.
#include <cstring>

#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/platform/foreign_allocations.h"

namespace zv {

// make_draw_objects has to succeed first: it sets the constant values that the attributes missing
// from the mesh format read when drawn.
bool gl_backend::make_vertex_buffer(gfxDeviceVertexBuffer& b) {
  if (context_ == nullptr || b.vertices.empty()) return false;
  foreign_allocations driver;
  if (!make_draw_objects()) return false;
  const gl_functions& g = gl();
  GLuint buffer = 0, array = 0;
  g.glGenBuffers(1, &buffer);
  g.glGenVertexArrays(1, &array);
  bind_array(array);
  // The array records whichever buffer is bound when the attributes are specified, so this bind
  // comes before specify_vertex_format. It bypasses the cached binding, hence the bound_buffer_
  // update.
  g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  bound_buffer_ = buffer;
  g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.vertices.size() * sizeof(gfxVertex)), b.vertices.data(),
                 GL_STATIC_DRAW);
  specify_vertex_format(gfx_mesh_vertex_format, sizeof(gfxVertex), 0);
  // Stored before the error check, so release_vertex_buffer can still delete both names after a
  // false return.
  b.name = buffer;
  b.array = array;
  return g.glGetError() == GL_NO_ERROR;
}

void gl_backend::release_vertex_buffer(gfxDeviceVertexBuffer& b) {
  if (stream_source_ == &b) stream_source_ = nullptr;
  if (context_ != nullptr) {
    foreign_allocations driver;
    if (b.array != 0) gl().glDeleteVertexArrays(1, &b.array);
    if (b.name != 0) gl().glDeleteBuffers(1, &b.name);
    // The GL may hand a deleted name out again; a cached binding left here would make bind_array
    // skip a bind that is needed.
    forget_array_name(b.array, b.name);
  }
  b.name = b.array = 0;
}

// Nothing is flushed, since waiting quads carry their own vertices. The pointer is borrowed until
// release_vertex_buffer clears it.
void gl_backend::set_stream_source(gfxDeviceVertexBuffer* b) { stream_source_ = b; }

void gl_backend::draw_primitive(gfx_primitive type, uint32_t first, uint32_t count) {
  if (count == 0 || stream_source_ == nullptr || stream_source_->array == 0 || fbo_ == 0) return;
  foreign_allocations driver;
  if (!make_draw_objects()) return;
  const uint32_t n = type == gfx_primitive::triangle_strip ? count + 2 : count * 3;
  // The sum is 64-bit so a large first cannot wrap; first 4 with two listed triangles needs 10
  // vertices.
  if (static_cast<uint64_t>(first) + n > stream_source_->vertices.size()) return;
  flush_quads();
  // The program's vertex kind comes from fvf_, not from the buffer, so an untransformed format
  // must be set beforehand.
  if (!apply_draw_state()) return;
  bind_array(stream_source_->array);
  gl().glDrawArrays(type == gfx_primitive::triangle_strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, static_cast<GLint>(first),
                    static_cast<GLsizei>(n));
  ++stats.draws;
}

void gl_backend::set_light(uint32_t index, const gfx_device_light& light) {
  if (index < light_slots) lights_[index] = light;
}

void gl_backend::enable_light(uint32_t index, bool on) {
  if (index < light_slots) lights_on_[index] = on;
}

void gl_backend::set_material(const gfx_device_material& m) { material_ = m; }

}  // namespace zv
