// The GL device's fixed-function drawing: every combination of texture stages, alpha test and
// vertex kind that is drawn becomes a GLSL program of its own that combines the stages as the
// original device's stage cascade does; blend, cull and depth-write states; a streaming ring for
// vertices drawn from memory, one vertex array layout per vertex format, and quads that follow each
// other with one state drawn as one. Only what differs from the GL's state is sent.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/platform/foreign_allocations.h"

namespace zv {
namespace {

constexpr uint32_t stream_bytes = 4u << 20;
constexpr uint32_t batch_quads = 16384;  // indices of one draw stay 16-bit
constexpr uint32_t unknown = ~0u;

// Screen pixels with pixel centres on whole numbers and depth 0..1 as given, or positions through
// the world, view and projection transforms.
std::string vertex_source(bool pretransformed) {
  std::string s = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 2) in vec4 a_diffuse;
layout(location = 4) in vec2 a_uv0;
layout(location = 5) in vec2 a_uv1;
layout(location = 6) in vec2 a_uv2;
layout(location = 7) in vec2 a_uv3;
out vec4 v_diffuse;
out vec2 v_uv0, v_uv1, v_uv2, v_uv3;
)";
  if (pretransformed) {
    // The row nudge moves edges that run through pixel centres a hair upwards, so such a row is
    // inside below a top edge and outside above a bottom one, whichever way the GL turns rows.
    s += "uniform vec4 u_viewport;\nconst float row_nudge = ";
    s += gl_clip_upper_left() ? "-1.0 / 128.0" : "0.0";
    s += R"(;
void main() {
  float w = (a_pos.w > 0.0 && a_pos.w < 1e30) ? 1.0 / a_pos.w : 1.0;
  vec2 ndc = vec2((a_pos.x + 0.5 - u_viewport.x) * 2.0 / u_viewport.z - 1.0,
                  1.0 - (a_pos.y + 0.5 + row_nudge - u_viewport.y) * 2.0 / u_viewport.w);
  gl_Position = vec4(ndc * w, a_pos.z * w, w);
)";
  } else {
    s += R"(uniform mat4 u_world, u_view, u_proj;
void main() {
  gl_Position = u_proj * (u_view * (u_world * vec4(a_pos.xyz, 1.0)));
)";
  }
  if (!gl_clip_upper_left()) s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
  s += "  v_diffuse = a_diffuse;\n  v_uv0 = a_uv0; v_uv1 = a_uv1; v_uv2 = a_uv2; v_uv3 = a_uv3;\n}\n";
  return s;
}

const char* argument(uint8_t a) {
  switch (a) {
    case ta_diffuse: return "v_diffuse";
    case ta_current: return "cur";
    case ta_texture: return "tex";
    default: return "u_tfactor";
  }
}

// One stage operation on its two arguments (vec4 expressions); an operation the device does not
// know selects the first.
std::string combine(uint8_t op, const char* a1, const char* a2) {
  const std::string x = a1, y = a2;
  switch (op) {
    case top_selectarg2: return y;
    case top_modulate: return "(" + x + " * " + y + ")";
    case top_modulate2x: return "(" + x + " * " + y + " * 2.0)";
    case top_addsigned: return "(" + x + " + " + y + " - 0.5)";
    case top_blendtexturealpha: return "(" + x + " * tex.a + " + y + " * (1.0 - tex.a))";
    case top_blendfactoralpha: return "(" + x + " * u_tfactor.a + " + y + " * (1.0 - u_tfactor.a))";
    default: return x;
  }
}

bool reads_texture(const uint8_t* op) {
  const bool alpha = op[3] != top_disable;
  return op[1] == ta_texture || op[2] == ta_texture || op[0] == top_blendtexturealpha ||
         (alpha && (op[4] == ta_texture || op[5] == ta_texture || op[3] == top_blendtexturealpha));
}

GLenum gl_blend(uint32_t b) {
  switch (b) {
    case blend_zero: return GL_ZERO;
    case blend_one: return GL_ONE;
    case blend_srcalpha: return GL_SRC_ALPHA;
    case blend_invsrcalpha: return GL_ONE_MINUS_SRC_ALPHA;
    case blend_destalpha: return GL_DST_ALPHA;
    default: return GL_ONE;
  }
}

void argb_to_float(uint32_t c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// The values a vertex format leaves out: no position, no normal, white, no specular, (0, 0).
void set_absent_attributes() {
  const gl_functions& g = gl();
  g.glVertexAttrib4f(0, 0, 0, 0, 1);
  g.glVertexAttrib4f(1, 0, 0, 0, 0);
  g.glVertexAttrib4f(2, 1, 1, 1, 1);
  g.glVertexAttrib4f(3, 0, 0, 0, 0);
  for (GLuint i = 4; i < 8; ++i) g.glVertexAttrib4f(i, 0, 0, 0, 1);
}

}  // namespace

GLuint gl_compile_shader(GLenum kind, const char* text) {
  const gl_functions& g = gl();
  GLuint sh = g.glCreateShader(kind);
  g.glShaderSource(sh, 1, &text, nullptr);
  g.glCompileShader(sh);
  GLint ok = 0;
  g.glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    g.glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    std::fprintf(stderr, "zelvan: a shader does not compile: %s\n", log);
    g.glDeleteShader(sh);
    return 0;
  }
  return sh;
}

bool gl_backend::program_key::operator==(const program_key& o) const { return std::memcmp(this, &o, sizeof o) == 0; }

// The fragment program of a key: the stage cascade written out, each stage's result held to 0..1.
static std::string fragment_source(const uint8_t stages, const uint8_t bound, const uint8_t alpha_func,
                                   const uint8_t (*ops)[6]) {
  std::string s = R"(#version 330 core
in vec4 v_diffuse;
in vec2 v_uv0, v_uv1, v_uv2, v_uv3;
uniform vec4 u_tfactor;
uniform float u_alpha_ref;
out vec4 o_color;
)";
  for (int i = 0; i < stages; ++i)
    if (bound & (1u << i)) s += "uniform sampler2D u_tex" + std::to_string(i) + ";\n";
  s += "void main() {\n  vec4 cur = v_diffuse;\n";
  static const char* uv[gfx_stage_count] = {"v_uv0", "v_uv1", "v_uv2", "v_uv3", "vec2(0.0)", "vec2(0.0)", "vec2(0.0)", "vec2(0.0)"};
  for (int i = 0; i < stages; ++i) {
    const uint8_t* op = ops[i];
    s += "  {\n";
    if (reads_texture(op)) {
      s += (bound & (1u << i)) ? "    vec4 tex = texture(u_tex" + std::to_string(i) + ", " + uv[i] + ");\n"
                               : std::string("    vec4 tex = vec4(1.0);\n");
    }
    s += "    vec3 c = " + combine(op[0], argument(op[1]), argument(op[2])) + ".rgb;\n";
    s += op[3] == top_disable ? std::string("    float a = cur.a;\n")
                              : "    float a = " + combine(op[3], argument(op[4]), argument(op[5])) + ".a;\n";
    s += "    cur = clamp(vec4(c, a), 0.0, 1.0);\n  }\n";
  }
  if (alpha_func == cmp_greater || alpha_func == cmp_lessequal) {
    s += "  float alpha = floor(cur.a * 255.0 + 0.5);\n";
    s += alpha_func == cmp_greater ? "  if (!(alpha > u_alpha_ref)) discard;\n" : "  if (!(alpha <= u_alpha_ref)) discard;\n";
  }
  s += "  o_color = cur;\n}\n";
  return s;
}

gl_backend::gl_program* gl_backend::program_for(const program_key& key) {
  for (gl_program* p : programs_)
    if (p->key == key) return p;
  const gl_functions& g = gl();
  auto* p = new gl_program();
  p->key = key;
  programs_.push_back(p);
  const std::string vs_text = vertex_source(key.pretransformed != 0);
  const std::string fs_text = fragment_source(key.stages, key.bound, key.alpha_func, key.ops);
  GLuint vs = gl_compile_shader(GL_VERTEX_SHADER, vs_text.c_str());
  GLuint fs = gl_compile_shader(GL_FRAGMENT_SHADER, fs_text.c_str());
  GLuint name = vs != 0 && fs != 0 ? g.glCreateProgram() : 0;
  if (name != 0) {
    g.glAttachShader(name, vs);
    g.glAttachShader(name, fs);
    g.glLinkProgram(name);
    GLint ok = 0;
    g.glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      g.glGetProgramInfoLog(name, sizeof log, nullptr, log);
      std::fprintf(stderr, "zelvan: a stage program does not link: %s\n", log);
      g.glDeleteProgram(name);
      name = 0;
    }
  }
  if (vs != 0) g.glDeleteShader(vs);
  if (fs != 0) g.glDeleteShader(fs);
  if (name == 0) return p;  // kept, so it is not tried again
  p->name = name;
  ++stats.programs;
  use_program(name);
  for (int i = 0; i < key.stages; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "u_tex%d", i);
    const GLint at = g.glGetUniformLocation(name, n);
    if (at >= 0) g.glUniform1i(at, i);
  }
  p->viewport = g.glGetUniformLocation(name, "u_viewport");
  p->world = g.glGetUniformLocation(name, "u_world");
  p->view = g.glGetUniformLocation(name, "u_view");
  p->projection = g.glGetUniformLocation(name, "u_proj");
  p->tfactor = g.glGetUniformLocation(name, "u_tfactor");
  p->alpha_ref = g.glGetUniformLocation(name, "u_alpha_ref");
  return p;
}

bool gl_backend::make_draw_objects() {
  if (stream_ != 0) return true;
  if (draw_objects_failed_ || context_ == nullptr) return false;
  foreign_allocations driver;
  const gl_functions& g = gl();
  g.glGenSamplers(4, samplers_);
  for (int i = 0; i < 4; ++i) {
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glSamplerParameterf(samplers_[i], GL_TEXTURE_LOD_BIAS, -0.75f);
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, (i & 1) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, (i & 2) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  }
  g.glGenBuffers(1, &stream_);
  g.glGenBuffers(1, &quad_indices_);
  if (stream_ == 0 || quad_indices_ == 0) {
    draw_objects_failed_ = true;
    return false;
  }
  // Quad i of a batch is vertices 4i .. 4i + 3, drawn as the strip's two triangles. (Filled through
  // the array binding: the element binding belongs to a vertex array.)
  node_vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(batch_quads) * 6);
  for (uint32_t q = 0; q < batch_quads; ++q)
    for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(static_cast<uint16_t>(4 * q + k));
  g.glBindBuffer(GL_ARRAY_BUFFER, quad_indices_);
  g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
  g.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  bound_buffer_ = stream_;
  stream_size_ = stream_bytes;
  g.glBufferData(GL_ARRAY_BUFFER, stream_size_, nullptr, GL_STREAM_DRAW);
  ++stats.stream_stores;
  stream_at_ = 0;
  quad_vertices_.reserve(static_cast<size_t>(batch_quads) * 4 * 28);
  set_absent_attributes();
  applied_valid_ = false;
  return true;
}

void gl_backend::drop_draw_objects() {
  quad_count_ = 0;
  const bool live = context_ != nullptr;
  const gl_functions& g = gl();
  if (live) {
    g.glUseProgram(0);
    g.glBindVertexArray(0);
  }
  for (gl_program* p : programs_) {
    if (live && p->name != 0) g.glDeleteProgram(p->name);
    delete p;
  }
  programs_.clear();
  current_program_ = nullptr;
  for (const stream_layout& l : layouts_)
    if (live) g.glDeleteVertexArrays(1, &l.array);
  layouts_.clear();
  if (live && stream_ != 0) g.glDeleteBuffers(1, &stream_);
  if (live && quad_indices_ != 0) g.glDeleteBuffers(1, &quad_indices_);
  if (live && samplers_[0] != 0) g.glDeleteSamplers(4, samplers_);
  stream_ = quad_indices_ = 0;
  for (uint32_t& s : samplers_) s = 0;
  for (auto*& t : textures_) t = nullptr;
  bound_program_ = bound_array_ = bound_buffer_ = active_unit_ = unknown;
  for (uint32_t& u : unit_texture_) u = unknown;
  for (uint32_t& u : unit_sampler_) u = unknown;
}

void gl_backend::forget_gl_state() {
  flush_quads();
  applied_valid_ = false;
  bound_program_ = bound_array_ = bound_buffer_ = active_unit_ = unknown;
  for (uint32_t& u : unit_texture_) u = unknown;
  for (uint32_t& u : unit_sampler_) u = unknown;
  for (gl_program* p : programs_) p->valid = false;
  if (context_ != nullptr && stream_ != 0) set_absent_attributes();
}

void gl_backend::flush_draws() { flush_quads(); }

void gl_backend::use_program(uint32_t name) {
  if (bound_program_ == name) return;
  ++stats.state_sends;
  gl().glUseProgram(name);
  bound_program_ = name;
}

void gl_backend::bind_array(uint32_t name) {
  if (bound_array_ == name) return;
  ++stats.state_sends;
  gl().glBindVertexArray(name);
  bound_array_ = name;
}

void gl_backend::bind_texture(uint32_t unit, uint32_t name) {
  if (unit_texture_[unit] == name) return;
  const gl_functions& g = gl();
  if (active_unit_ != unit) {
    g.glActiveTexture(GL_TEXTURE0 + unit);
    active_unit_ = unit;
  }
  g.glBindTexture(GL_TEXTURE_2D, name);
  ++stats.state_sends;
  unit_texture_[unit] = name;
}

void gl_backend::scratch_unit() {
  if (active_unit_ != 0) gl().glActiveTexture(GL_TEXTURE0);
  active_unit_ = 0;
  unit_texture_[0] = 0;  // what the caller leaves bound
}

void gl_backend::bind_sampler(uint32_t unit, uint32_t name) {
  if (unit_sampler_[unit] == name) return;
  ++stats.state_sends;
  gl().glBindSampler(unit, name);
  unit_sampler_[unit] = name;
}

void gl_backend::forget_texture_name(uint32_t name) {
  for (uint32_t& u : unit_texture_)
    if (u == name) u = 0;  // deleting a texture unbinds it
}

void gl_backend::forget_array_name(uint32_t array, uint32_t buffer) {
  if (array != 0 && bound_array_ == array) bound_array_ = 0;
  if (buffer != 0 && bound_buffer_ == buffer) bound_buffer_ = 0;
}

// Every state setter draws the quads waiting with the state they were given before it changes it.
void gl_backend::set_render_state(gfx_rs s, uint32_t value) {
  if (state_[s] == value) return;
  flush_quads();
  state_[s] = value;
}

void gl_backend::set_stage_state(uint32_t stage, gfx_tss s, uint32_t value) {
  if (stage >= gfx_stage_count || state_.at(stage, s) == value) return;
  flush_quads();
  state_.at(stage, s) = value;
}

void gl_backend::set_texture(uint32_t stage, gfxDeviceTexture* t) {
  if (stage >= gfx_stage_count || textures_[stage] == t) return;
  flush_quads();
  textures_[stage] = t;
}

void gl_backend::set_transform(gfx_transform which, const matrix4x4& m) {
  matrix4x4& t = transforms_[static_cast<int>(which)];
  if (std::memcmp(t.m, m.m, sizeof t.m) == 0) return;
  // Screen-space quads do not read the transforms.
  if (quad_pending() && !(quad_fvf_ & fvf_xyzrhw)) flush_quads();
  t = m;
}

void gl_backend::set_vertex_format(uint32_t fvf) {
  if (fvf_ == fvf) return;
  flush_quads();
  fvf_ = fvf;
}

bool gl_backend::apply_draw_state() {
  const gl_functions& g = gl();
  const gfx_draw_state& s = state_;
  auto changed = [&](gfx_rs r) {
    const bool c = !applied_valid_ || applied_[r] != s[r];
    stats.state_sends += c ? 1 : 0;
    return c;
  };
  if (changed(gfx_rs::alpha_blend)) {
    if (s[gfx_rs::alpha_blend] != 0) g.glEnable(GL_BLEND);
    else g.glDisable(GL_BLEND);
  }
  if (changed(gfx_rs::blend_op))
    g.glBlendEquation(s[gfx_rs::blend_op] == blend_op_subtract ? GL_FUNC_SUBTRACT : GL_FUNC_ADD);
  if (changed(gfx_rs::src_blend) || changed(gfx_rs::dest_blend))
    g.glBlendFunc(gl_blend(s[gfx_rs::src_blend]), gl_blend(s[gfx_rs::dest_blend]));
  if (changed(gfx_rs::cull)) {
    const uint32_t c = s[gfx_rs::cull];
    if (c == cull_cw || c == cull_ccw) {
      g.glEnable(GL_CULL_FACE);
      // The front face is the one that stays. With clip control the GL's windings are the
      // screen's (rows running downwards); without it the picture is turned and so are they.
      const bool cull_screen_ccw = c == cull_ccw;
      const bool front_gl_ccw = gl_clip_upper_left() ? !cull_screen_ccw : cull_screen_ccw;
      g.glFrontFace(front_gl_ccw ? GL_CCW : GL_CW);
      g.glCullFace(GL_BACK);
    } else {
      g.glDisable(GL_CULL_FACE);
    }
  }
  if (changed(gfx_rs::z_write)) g.glDepthMask(s[gfx_rs::z_write] != 0 ? GL_TRUE : GL_FALSE);
  if (changed(gfx_rs::depth_bias)) {
    if (s[gfx_rs::depth_bias] != 0) {
      g.glEnable(GL_POLYGON_OFFSET_FILL);
      g.glPolygonOffset(0.0f, -static_cast<float>(s[gfx_rs::depth_bias]));
    } else {
      g.glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }
  applied_ = s;
  applied_valid_ = true;

  // The program of this combination: the stages up to the first disabled one, the texture each
  // reads, the alpha test and the kind of vertex.
  program_key key;
  key.pretransformed = (fvf_ & fvf_xyzrhw) ? 1 : 0;
  while (key.stages < gfx_stage_count && s.at(key.stages, gfx_tss::color_op) != top_disable) {
    const uint32_t i = key.stages;
    uint8_t* op = key.ops[i];
    op[0] = static_cast<uint8_t>(s.at(i, gfx_tss::color_op));
    op[1] = static_cast<uint8_t>(s.at(i, gfx_tss::color_arg1));
    op[2] = static_cast<uint8_t>(s.at(i, gfx_tss::color_arg2));
    op[3] = static_cast<uint8_t>(s.at(i, gfx_tss::alpha_op));
    if (op[3] != top_disable) {
      op[4] = static_cast<uint8_t>(s.at(i, gfx_tss::alpha_arg1));
      op[5] = static_cast<uint8_t>(s.at(i, gfx_tss::alpha_arg2));
    }
    const gfxDeviceTexture* t = textures_[i];
    if (reads_texture(op) && t != nullptr && t->name != 0) key.bound |= static_cast<uint8_t>(1u << i);
    ++key.stages;
  }
  const uint32_t func = s[gfx_rs::alpha_func];
  if (s[gfx_rs::alpha_test] != 0 && (func == cmp_greater || func == cmp_lessequal)) key.alpha_func = static_cast<uint8_t>(func);
  gl_program* p = current_program_ != nullptr && current_program_->key == key ? current_program_ : program_for(key);
  current_program_ = p;
  if (p->name == 0) return false;
  use_program(p->name);

  for (uint32_t i = 0; i < key.stages; ++i) {
    if (!(key.bound & (1u << i))) continue;
    bind_texture(i, textures_[i]->name);
    const uint32_t clamp_u = s.at(i, gfx_tss::address_u) == address_clamp ? 1 : 0;
    const uint32_t clamp_v = s.at(i, gfx_tss::address_v) == address_clamp ? 2 : 0;
    bind_sampler(i, samplers_[clamp_u | clamp_v]);
  }

  // The program's uniforms, each sent when it differs from what the program holds.
  auto send4 = [&](int at, float* held, const float* value) {
    if (at < 0 || (p->valid && std::memcmp(held, value, 4 * sizeof(float)) == 0)) return;
    std::memcpy(held, value, 4 * sizeof(float));
    ++stats.state_sends;
    g.glUniform4fv(at, 1, value);
  };
  auto send_matrix = [&](int at, matrix4x4& held, const matrix4x4& value) {
    if (at < 0 || (p->valid && std::memcmp(held.m, value.m, sizeof held.m) == 0)) return;
    held = value;
    ++stats.state_sends;
    // Row-major matrices of row vectors read as column-major ones of column vectors: the same map.
    g.glUniformMatrix4fv(at, 1, GL_FALSE, value.m);
  };
  float tf[4];
  argb_to_float(s[gfx_rs::texture_factor], tf);
  send4(p->tfactor, p->tfactor_value, tf);
  const float ref = static_cast<float>(s[gfx_rs::alpha_ref]);
  if (p->alpha_ref >= 0 && (!p->valid || p->alpha_ref_value != ref)) {
    p->alpha_ref_value = ref;
    ++stats.state_sends;
    g.glUniform1f(p->alpha_ref, ref);
  }
  if (key.pretransformed) {
    const float vp[4] = {static_cast<float>(viewport_[0]), static_cast<float>(viewport_[1]),
                         static_cast<float>(viewport_[2] > 0 ? viewport_[2] : 1),
                         static_cast<float>(viewport_[3] > 0 ? viewport_[3] : 1)};
    send4(p->viewport, p->viewport_value, vp);
  } else {
    send_matrix(p->world, p->world_value, transforms_[0]);
    send_matrix(p->view, p->view_value, transforms_[1]);
    send_matrix(p->projection, p->projection_value, transforms_[2]);
  }
  p->valid = true;
  return true;
}

void gl_backend::specify_vertex_format(uint32_t fvf, uint32_t stride, uintptr_t base) {
  const gl_functions& g = gl();
  uintptr_t offset = base;
  auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalized, uint32_t bytes) {
    g.glEnableVertexAttribArray(index);
    g.glVertexAttribPointer(index, size, type, normalized, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(offset));
    offset += bytes;
  };
  // Attributes a format leaves out stay disabled and read the values set_absent_attributes gave.
  if (fvf & fvf_xyzrhw) attribute(0, 4, GL_FLOAT, GL_FALSE, 16);
  else if (fvf & fvf_xyz) attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
  if (fvf & fvf_normal) attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
  if (fvf & fvf_diffuse) attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  if (fvf & fvf_specular) attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  const uint32_t sets = fvf_tex_count(fvf);
  for (uint32_t i = 0; i < 4 && i < sets; ++i) attribute(4 + i, 2, GL_FLOAT, GL_FALSE, 8);
}

uint32_t gl_backend::stream_array(uint32_t fvf, uint32_t stride) {
  for (const stream_layout& l : layouts_)
    if (l.fvf == fvf && l.stride == stride) return l.array;
  const gl_functions& g = gl();
  GLuint array = 0;
  g.glGenVertexArrays(1, &array);
  bind_array(array);
  g.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  bound_buffer_ = stream_;
  specify_vertex_format(fvf, stride, 0);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
  layouts_.push_back({fvf, stride, array});
  ++stats.layouts;
  return array;
}

uint32_t gl_backend::stream_vertices(const void* data, uint32_t bytes, uint32_t stride) {
  const gl_functions& g = gl();
  if (bound_buffer_ != stream_) {
    g.glBindBuffer(GL_ARRAY_BUFFER, stream_);
    bound_buffer_ = stream_;
  }
  // Vertices start on a whole vertex, so a draw names them by index in the layout of their format.
  uint32_t at = (stream_at_ + stride - 1) / stride * stride;
  if (at + bytes > stream_size_ || at + bytes < at) {
    // A fresh store: the draws still reading the old one keep it, so nothing waits.
    while (stream_size_ < bytes) stream_size_ *= 2;
    g.glBufferData(GL_ARRAY_BUFFER, stream_size_, nullptr, GL_STREAM_DRAW);
    ++stats.stream_stores;
    at = 0;
  }
  void* to = g.glMapBufferRange(GL_ARRAY_BUFFER, at, bytes,
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  if (to != nullptr) {
    std::memcpy(to, data, bytes);
    g.glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    g.glBufferSubData(GL_ARRAY_BUFFER, at, bytes, data);
  }
  stream_at_ = at + bytes;
  return at / stride;
}

void gl_backend::flush_quads() {
  if (quad_count_ == 0) return;
  const uint32_t count = quad_count_, stride = quad_stride_;
  quad_count_ = 0;
  foreign_allocations driver;
  if (!apply_draw_state()) return;
  const gl_functions& g = gl();
  const uint32_t first = stream_vertices(quad_vertices_.data(), count * 4 * stride, stride);
  bind_array(stream_array(quad_fvf_, stride));
  // One quad is the strip it was given; several are its triangles, in order.
  if (count == 1) g.glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(first), 4);
  else g.glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, nullptr,
                                  static_cast<GLint>(first));
  ++stats.draws;
}

void gl_backend::draw_primitive_up(gfx_primitive type, uint32_t count, const void* vertices, uint32_t stride) {
  if (count == 0 || vertices == nullptr || stride == 0 || fbo_ == 0) return;
  foreign_allocations driver;
  if (!make_draw_objects()) return;
  const uint32_t n = type == gfx_primitive::triangle_strip ? count + 2 : count * 3;
  if (type == gfx_primitive::triangle_strip && count == 2) {
    // A quad waits for the next one: one draw for all of them while the state stays.
    if (quad_pending() && (quad_fvf_ != fvf_ || quad_stride_ != stride || quad_count_ == batch_quads)) flush_quads();
    if (!quad_pending()) quad_fvf_ = fvf_, quad_stride_ = stride, quad_vertices_.clear();
    const auto* b = static_cast<const uint8_t*>(vertices);
    quad_vertices_.insert(quad_vertices_.end(), b, b + 4 * stride);
    ++quad_count_;
    return;
  }
  flush_quads();
  if (!apply_draw_state()) return;
  const gl_functions& g = gl();
  const uint32_t first = stream_vertices(vertices, n * stride, stride);
  bind_array(stream_array(fvf_, stride));
  g.glDrawArrays(type == gfx_primitive::triangle_strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, static_cast<GLint>(first),
                 static_cast<GLsizei>(n));
  ++stats.draws;
}

}  // namespace zv
