// The GL device's fixed-function drawing: one GLSL program that combines up to eight texture stages
// as the original device's stage cascade does, with pre-transformed (screen-space) and transformed
// vertices, the blend, cull and depth-write states, the alpha test and the texture factor.
#include <cmath>
#include <cstdio>
#include <string>

#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/platform/foreign_allocations.h"

namespace zv {
namespace {

enum uniform_slot {
  u_pretransformed, u_viewport, u_world, u_view, u_proj, u_zero_to_one, u_bound, u_color, u_alpha, u_tfactor,
  u_alpha_test, u_alpha_func, u_alpha_ref, u_row_nudge, u_tex0,  // u_tex0 .. u_tex0 + 7
};

const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 2) in vec4 a_diffuse;
layout(location = 4) in vec2 a_uv0;
layout(location = 5) in vec2 a_uv1;
layout(location = 6) in vec2 a_uv2;
layout(location = 7) in vec2 a_uv3;
uniform int u_pretransformed;
uniform vec4 u_viewport;
uniform mat4 u_world, u_view, u_proj;
uniform int u_zero_to_one;
uniform float u_row_nudge;
out vec4 v_diffuse;
out vec2 v_uv0, v_uv1, v_uv2, v_uv3;
void main() {
  if (u_pretransformed != 0) {
    // Screen pixels with pixel centres on whole numbers; depth 0..1 as given.
    float w = (a_pos.w > 0.0 && a_pos.w < 1e30) ? 1.0 / a_pos.w : 1.0;
    // u_row_nudge moves edges that run through pixel centres a hair upwards, so such a row is
    // inside below a top edge and outside above a bottom one, whichever way the GL turns rows.
    vec2 ndc = vec2((a_pos.x + 0.5 - u_viewport.x) * 2.0 / u_viewport.z - 1.0,
                    1.0 - (a_pos.y + 0.5 + u_row_nudge - u_viewport.y) * 2.0 / u_viewport.w);
    gl_Position = vec4(ndc * w, a_pos.z * w, w);
  } else {
    gl_Position = u_proj * (u_view * (u_world * vec4(a_pos.xyz, 1.0)));
  }
  if (u_zero_to_one == 0) gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  v_diffuse = a_diffuse;
  v_uv0 = a_uv0; v_uv1 = a_uv1; v_uv2 = a_uv2; v_uv3 = a_uv3;
}
)";

// The fragment program: the stage cascade, unrolled so every sampler is named by a constant.
std::string fragment_source() {
  std::string s = R"(#version 330 core
in vec4 v_diffuse;
in vec2 v_uv0, v_uv1, v_uv2, v_uv3;
uniform sampler2D u_tex0, u_tex1, u_tex2, u_tex3, u_tex4, u_tex5, u_tex6, u_tex7;
uniform int u_bound[8];
uniform ivec4 u_color[8];  // operation, argument 1, argument 2
uniform ivec4 u_alpha[8];
uniform vec4 u_tfactor;
uniform int u_alpha_test;
uniform int u_alpha_func;
uniform float u_alpha_ref;
out vec4 o_color;
vec4 arg(int a, vec4 cur, vec4 tex) {
  if (a == 0) return v_diffuse;
  if (a == 1) return cur;
  if (a == 2) return tex;
  return u_tfactor;
}
vec4 combine(int op, vec4 a1, vec4 a2, float tex_alpha) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return a1 * a2 * 2.0;
  if (op == 6) return a1 + a2 - 0.5;
  if (op == 7) return a1 * tex_alpha + a2 * (1.0 - tex_alpha);
  if (op == 8) return a1 * u_tfactor.a + a2 * (1.0 - u_tfactor.a);
  return a1;
}
void main() {
  vec4 cur = v_diffuse;
  bool done = false;
)";
  const char* uv[8] = {"v_uv0", "v_uv1", "v_uv2", "v_uv3", "vec2(0.0)", "vec2(0.0)", "vec2(0.0)", "vec2(0.0)"};
  for (int i = 0; i < 8; ++i) {
    char stage[1024];
    std::snprintf(stage, sizeof stage, R"(  if (!done && u_color[%d].x == 1) done = true;
  if (!done) {
    vec4 tex = u_bound[%d] != 0 ? texture(u_tex%d, %s) : vec4(1.0);
    vec3 c = combine(u_color[%d].x, arg(u_color[%d].y, cur, tex), arg(u_color[%d].z, cur, tex), tex.a).rgb;
    float a = u_alpha[%d].x == 1 ? cur.a
            : combine(u_alpha[%d].x, arg(u_alpha[%d].y, cur, tex), arg(u_alpha[%d].z, cur, tex), tex.a).a;
    cur = clamp(vec4(c, a), 0.0, 1.0);
  }
)",
                  i, i, i, uv[i], i, i, i, i, i, i, i);
    s += stage;
  }
  s += R"(  if (u_alpha_test != 0) {
    float a = floor(cur.a * 255.0 + 0.5);
    if (u_alpha_func == 2 && !(a > u_alpha_ref)) discard;
    if (u_alpha_func == 3 && !(a <= u_alpha_ref)) discard;
  }
  o_color = cur;
}
)";
  return s;
}

GLuint compile(GLenum kind, const char* text) {
  const gl_functions& g = gl();
  GLuint sh = g.glCreateShader(kind);
  g.glShaderSource(sh, 1, &text, nullptr);
  g.glCompileShader(sh);
  GLint ok = 0;
  g.glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    g.glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    std::fprintf(stderr, "zelvan: the stage combiner does not compile: %s\n", log);
    g.glDeleteShader(sh);
    return 0;
  }
  return sh;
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

}  // namespace

bool gl_backend::make_draw_objects() {
  if (program_ != 0) return true;
  if (draw_objects_failed_ || context_ == nullptr) return false;
  foreign_allocations driver;
  const gl_functions& g = gl();
  const std::string fs_text = fragment_source();
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fs_text.c_str());
  GLuint p = vs != 0 && fs != 0 ? g.glCreateProgram() : 0;
  if (p != 0) {
    g.glAttachShader(p, vs);
    g.glAttachShader(p, fs);
    g.glLinkProgram(p);
    GLint ok = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      g.glGetProgramInfoLog(p, sizeof log, nullptr, log);
      std::fprintf(stderr, "zelvan: the stage combiner does not link: %s\n", log);
      g.glDeleteProgram(p);
      p = 0;
    }
  }
  if (vs != 0) g.glDeleteShader(vs);
  if (fs != 0) g.glDeleteShader(fs);
  if (p == 0) {
    draw_objects_failed_ = true;
    return false;
  }
  program_ = p;
  ++stats.programs;
  static const char* names[] = {"u_pretransformed", "u_viewport", "u_world", "u_view", "u_proj", "u_zero_to_one",
                                "u_bound", "u_color", "u_alpha", "u_tfactor", "u_alpha_test", "u_alpha_func",
                                "u_alpha_ref", "u_row_nudge"};
  for (int i = 0; i < u_tex0; ++i) uniforms_[i] = g.glGetUniformLocation(p, names[i]);
  g.glUseProgram(p);
  for (int i = 0; i < static_cast<int>(gfx_stage_count); ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "u_tex%d", i);
    uniforms_[u_tex0 + i] = g.glGetUniformLocation(p, n);
    g.glUniform1i(uniforms_[u_tex0 + i], i);
  }
  g.glGenVertexArrays(1, &vao_);
  g.glGenBuffers(1, &stream_);
  g.glGenSamplers(static_cast<GLsizei>(gfx_stage_count), samplers_);
  for (GLuint sm : samplers_) {
    g.glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    g.glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, -0.75f);
  }
  applied_valid_ = false;
  return true;
}

void gl_backend::drop_draw_objects() {
  if (context_ == nullptr || program_ == 0) return;
  const gl_functions& g = gl();
  g.glUseProgram(0);
  g.glDeleteProgram(program_);
  g.glDeleteVertexArrays(1, &vao_);
  g.glDeleteBuffers(1, &stream_);
  g.glDeleteSamplers(static_cast<GLsizei>(gfx_stage_count), samplers_);
  program_ = vao_ = stream_ = 0;
  for (uint32_t& s : samplers_) s = 0;
  for (auto*& t : textures_) t = nullptr;
}

void gl_backend::forget_gl_state() { applied_valid_ = false; }

void gl_backend::set_render_state(gfx_rs s, uint32_t value) { state_[s] = value; }
void gl_backend::set_stage_state(uint32_t stage, gfx_tss s, uint32_t value) {
  if (stage < gfx_stage_count) state_.at(stage, s) = value;
}
void gl_backend::set_texture(uint32_t stage, gfxDeviceTexture* t) {
  if (stage < gfx_stage_count) textures_[stage] = t;
}
void gl_backend::set_transform(gfx_transform which, const matrix4x4& m) { transforms_[static_cast<int>(which)] = m; }
void gl_backend::set_vertex_format(uint32_t fvf) { fvf_ = fvf; }

void gl_backend::apply_draw_state() {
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

  g.glUseProgram(program_);
  GLint bound[gfx_stage_count], color[gfx_stage_count * 4], alpha[gfx_stage_count * 4];
  for (uint32_t i = 0; i < gfx_stage_count; ++i) {
    color[i * 4 + 0] = static_cast<GLint>(s.at(i, gfx_tss::color_op));
    color[i * 4 + 1] = static_cast<GLint>(s.at(i, gfx_tss::color_arg1));
    color[i * 4 + 2] = static_cast<GLint>(s.at(i, gfx_tss::color_arg2));
    alpha[i * 4 + 0] = static_cast<GLint>(s.at(i, gfx_tss::alpha_op));
    alpha[i * 4 + 1] = static_cast<GLint>(s.at(i, gfx_tss::alpha_arg1));
    alpha[i * 4 + 2] = static_cast<GLint>(s.at(i, gfx_tss::alpha_arg2));
    color[i * 4 + 3] = alpha[i * 4 + 3] = 0;
    const gfxDeviceTexture* t = textures_[i];
    bound[i] = t != nullptr && t->name != 0 ? 1 : 0;
    g.glActiveTexture(GL_TEXTURE0 + i);
    g.glBindTexture(GL_TEXTURE_2D, bound[i] ? t->name : 0);
    g.glBindSampler(i, samplers_[i]);
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S,
                          s.at(i, gfx_tss::address_u) == address_clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    g.glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T,
                          s.at(i, gfx_tss::address_v) == address_clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  }
  g.glActiveTexture(GL_TEXTURE0);
  stats.state_sends += 1 + 4 * gfx_stage_count + 14;  // the program, each stage's texture, sampler and addressing, the uniforms
  g.glUniform1iv(uniforms_[u_bound], gfx_stage_count, bound);
  g.glUniform4iv(uniforms_[u_color], gfx_stage_count, color);
  g.glUniform4iv(uniforms_[u_alpha], gfx_stage_count, alpha);
  float tf[4];
  argb_to_float(s[gfx_rs::texture_factor], tf);
  g.glUniform4fv(uniforms_[u_tfactor], 1, tf);
  g.glUniform1i(uniforms_[u_alpha_test], s[gfx_rs::alpha_test] != 0 ? 1 : 0);
  g.glUniform1i(uniforms_[u_alpha_func], static_cast<GLint>(s[gfx_rs::alpha_func]));
  g.glUniform1f(uniforms_[u_alpha_ref], static_cast<float>(s[gfx_rs::alpha_ref]));
  g.glUniform1i(uniforms_[u_pretransformed], (fvf_ & fvf_xyzrhw) ? 1 : 0);
  const float vp[4] = {static_cast<float>(viewport_[0]), static_cast<float>(viewport_[1]),
                       static_cast<float>(viewport_[2] > 0 ? viewport_[2] : 1),
                       static_cast<float>(viewport_[3] > 0 ? viewport_[3] : 1)};
  g.glUniform4fv(uniforms_[u_viewport], 1, vp);
  g.glUniform1i(uniforms_[u_zero_to_one], gl_clip_upper_left() ? 1 : 0);
  // With the picture's rows running downwards the GL takes rows on a bottom edge, not a top one.
  g.glUniform1f(uniforms_[u_row_nudge], gl_clip_upper_left() ? -1.0f / 128.0f : 0.0f);
  // Row-major matrices of row vectors read as column-major ones of column vectors: the same map.
  g.glUniformMatrix4fv(uniforms_[u_world], 1, GL_FALSE, transforms_[0].m);
  g.glUniformMatrix4fv(uniforms_[u_view], 1, GL_FALSE, transforms_[1].m);
  g.glUniformMatrix4fv(uniforms_[u_proj], 1, GL_FALSE, transforms_[2].m);
}

void gl_backend::bind_vertex_format(uint32_t fvf, uint32_t stride) {
  const gl_functions& g = gl();
  uintptr_t offset = 0;
  auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalized, uint32_t bytes) {
    g.glEnableVertexAttribArray(index);
    g.glVertexAttribPointer(index, size, type, normalized, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(offset));
    offset += bytes;
  };
  auto absent = [&](GLuint index, float x, float y, float z, float w) {
    g.glDisableVertexAttribArray(index);
    g.glVertexAttrib4f(index, x, y, z, w);
  };
  if (fvf & fvf_xyzrhw) attribute(0, 4, GL_FLOAT, GL_FALSE, 16);
  else if (fvf & fvf_xyz) attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
  else absent(0, 0, 0, 0, 1);
  if (fvf & fvf_normal) attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
  else absent(1, 0, 0, 0, 0);
  if (fvf & fvf_diffuse) attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  else absent(2, 1, 1, 1, 1);
  if (fvf & fvf_specular) attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  else absent(3, 0, 0, 0, 0);
  const uint32_t sets = fvf_tex_count(fvf);
  for (uint32_t i = 0; i < 4; ++i) {
    if (i < sets) attribute(4 + i, 2, GL_FLOAT, GL_FALSE, 8);
    else absent(4 + i, 0, 0, 0, 1);
  }
}

void gl_backend::draw_primitive_up(gfx_primitive type, uint32_t count, const void* vertices, uint32_t stride) {
  if (count == 0 || vertices == nullptr || stride == 0 || fbo_ == 0) return;
  foreign_allocations driver;
  if (!make_draw_objects()) return;
  const gl_functions& g = gl();
  const uint32_t n = type == gfx_primitive::triangle_strip ? count + 2 : count * 3;
  apply_draw_state();
  g.glBindVertexArray(vao_);
  g.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  // A fresh store each draw, so the driver never waits on the previous one.
  g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
  ++stats.stream_stores;
  bind_vertex_format(fvf_, stride);
  ++stats.layouts;
  g.glDrawArrays(type == gfx_primitive::triangle_strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0,
                 static_cast<GLsizei>(n));
  ++stats.draws;
  g.glBindVertexArray(0);
}

}  // namespace zv
