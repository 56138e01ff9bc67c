// The engine's frame on OpenGL (Mesa llvmpipe through SDL's offscreen driver) beside bare OpenGL 3.3
// programs that draw the same triangles with the same states, in one binary and one context, each
// drawing into an off-screen image and presenting it exactly as the engine's device does (headless, on
// the offscreen driver, a flush; in a window, a blit to the window and a swap with the swap interval
// 0). Three workloads:
//   hud     400 screen quads of four materials (three icon textures, untextured) and 2002 glyphs of
//           the built-in font, translucent, in a 2-D scene;
//   static  300 instances of five static meshes of four sections, one material of one to four
//           texture layers each (1, 2, 2, 3 and 4 layers), CPU vertex processing off;
//   cpu     30 skinned meshes posed every frame, 40 tinted and 40 scrolling static meshes, CPU vertex
//           processing on (every section through a vertex kernel and the stream).
// Two references per workload, written as a GL programmer would: the minimal one draws each material
// once (HUD quads from one vertex array per frame; meshes instanced, strips joined by primitive
// restart, skinned on the GPU from a buffer texture of palettes), the other makes as many draw calls
// as the engine did (one per run of quads that share a state, or per section).
// Each iteration times one frame of each in turn, after a finish: CPU submission time and the GPU
// time of a timer query; the counters are medians over the iterations after warm-up, in ms, and the
// ratios engine / reference of submission + GPU time (ratio_*) and of the wall time to a finish
// (wall_ratio_*). The last frames are read back and compared: *_differing_percent is the share of
// pixels with a channel more than 3 apart (edges and rounding); above 1 % the run fails.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "core/base/random.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/gfx_quads.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/mesh_file.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/mesh_vertices.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/textures.h"
#include "hwl/graphics/vertex_kernels.h"
#include "hwl/platform/main_window.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/tga/tga_writer.h"

namespace {

using namespace zv;

// The HUD vertex shader below has 640.0 and 480.0 written into its text, and both workloads pass
// the halves 320 and 240 to the engine's matrices, so a new size must be changed in all of these
// places. The picture comparison also counts a size mismatch with the engine's back buffer as 100
// % different.
constexpr int screen_w = 640, screen_h = 480;

// Entry points the bare programs use besides the renderer's.
struct extra_gl {
  // These pointers are null until load() has run, and gl_session calls that once the renderer has
  // a current adapter. The names match the GL entry points exactly, because the loading macro
  // turns each member's name into the string it looks up.
  PFNGLGENQUERIESPROC glGenQueries = nullptr;
  PFNGLDELETEQUERIESPROC glDeleteQueries = nullptr;
  PFNGLBEGINQUERYPROC glBeginQuery = nullptr;
  PFNGLENDQUERYPROC glEndQuery = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC glGetQueryObjectui64v = nullptr;
  PFNGLVERTEXATTRIBDIVISORPROC glVertexAttribDivisor = nullptr;
  PFNGLDRAWELEMENTSINSTANCEDPROC glDrawElementsInstanced = nullptr;
  PFNGLDRAWARRAYSINSTANCEDPROC glDrawArraysInstanced = nullptr;
  PFNGLTEXBUFFERPROC glTexBuffer = nullptr;
  PFNGLPRIMITIVERESTARTINDEXPROC glPrimitiveRestartIndex = nullptr;
  PFNGLUNIFORM1FVPROC glUniform1fv = nullptr;
  PFNGLGETINTEGERVPROC glGetIntegerv = nullptr;

  // Looks up each entry point even after one has failed, and returns true only if all were found.
  // A false result leaves gl_session::ready false, and the benchmarks then skip before anything
  // calls through a null pointer.
  bool load() {
// The member's own type supplies the cast through decltype, and the comma joins the assignment and
// the check in one statement. The semicolon is part of the macro, which is why the uses below
// stand side by side without any.
#define ZV_LOAD(name) name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress(#name)), ok = ok && name != nullptr;
    bool ok = true;
    ZV_LOAD(glGenQueries) ZV_LOAD(glDeleteQueries) ZV_LOAD(glBeginQuery) ZV_LOAD(glEndQuery)
    ZV_LOAD(glGetQueryObjectui64v) ZV_LOAD(glVertexAttribDivisor) ZV_LOAD(glDrawElementsInstanced)
    ZV_LOAD(glDrawArraysInstanced) ZV_LOAD(glTexBuffer) ZV_LOAD(glPrimitiveRestartIndex) ZV_LOAD(glUniform1fv)
    ZV_LOAD(glGetIntegerv)
#undef ZV_LOAD
    return ok;
  }
};
// One shared table for the whole program, filled by gl_session and read by frame_clock and
// mesh_workload, so neither of those may be constructed before a session is ready.
extra_gl xgl;

// Compiles, links and returns a program, and leaves it current. The uniform calls at the end need
// that, since glUniform1i writes to the program in use; make_references relies on it too when it
// sets u_palettes straight after this returns.
GLuint program(const std::string& vs, const std::string& fs) {
  const gl_functions& g = gl();
  GLuint p = g.glCreateProgram();
  GLuint v = gl_compile_shader(GL_VERTEX_SHADER, vs.c_str()), f = gl_compile_shader(GL_FRAGMENT_SHADER, fs.c_str());
  g.glAttachShader(p, v);
  g.glAttachShader(p, f);
  g.glLinkProgram(p);
  // An attached shader is only marked for deletion here and goes away with the program, so
  // deleting the program later is all the cleanup a caller owes.
  g.glDeleteShader(v);
  g.glDeleteShader(f);
  g.glUseProgram(p);
  // Sampler u_t0 reads texture unit 0, u_t1 unit 1 and so on up to 3. A program without one of
  // these names gets location -1, which glUniform1i ignores, so one loop serves programs of one to
  // four layers.
  for (int i = 0; i < 4; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "u_t%d", i);
    g.glUniform1i(g.glGetUniformLocation(p, n), i);
  }
  return p;
}

// The depth the engine's shaders leave in clip space (without clip control the GL's -1..1).
std::string depth_fix() { return gl_clip_upper_left() ? "" : "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"; }

// The off-screen image a reference draws into, presented as the engine presents its back buffer.
struct ref_target {
  // Names of the GL objects, zero until make(). There is no destructor: the owner pairs make()
  // with drop() while the context is current, as run_workload does.
  GLuint fbo = 0, color = 0, depth = 0;
  // Depth and stencil share one packed renderbuffer, attached at the combined attachment point.
  // The colour store has no alpha, so read() gets 255 in each fourth byte and the comparison
  // leaves that byte out.
  void make() {
    const gl_functions& g = gl();
    g.glGenFramebuffers(1, &fbo);
    g.glGenRenderbuffers(1, &color);
    g.glGenRenderbuffers(1, &depth);
    g.glBindRenderbuffer(GL_RENDERBUFFER, color);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, screen_w, screen_h);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, screen_w, screen_h);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  // The default framebuffer is bound first, so the context is not left drawing into an object that
  // is about to go.
  void drop() {
    const gl_functions& g = gl();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &color);
    g.glDeleteRenderbuffers(1, &depth);
  }
  // The previous frame presented as the engine's device presents (gl_backend::present): on SDL's
  // offscreen driver, where nothing ever shows the window, handed to the driver with a flush;
  // otherwise blitted to the window and swapped. Then this frame's start: the whole image cleared.
  void begin(void* window, float r, float gr, float b) {
    const gl_functions& g = gl();
    const char* video = SDL_GetCurrentVideoDriver();
    if (video != nullptr && std::strcmp(video, "offscreen") == 0) {
      g.glFlush();
    } else {
      int ww = 0, wh = 0;
      SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &ww, &wh);
      g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      // A blit is clipped by the scissor test, so a scissor box left from earlier drawing would
      // cut the presented picture.
      g.glDisable(GL_SCISSOR_TEST);
      // With the upper-left clip origin, row 0 of the image is the picture's top, while row 0 of
      // the window's framebuffer is its bottom. Running the destination from wh down to 0 turns
      // the picture over during the blit; the other branch has both bottom first and copies
      // straight.
      if (gl_clip_upper_left()) g.glBlitFramebuffer(0, 0, screen_w, screen_h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      else g.glBlitFramebuffer(0, 0, screen_w, screen_h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glViewport(0, 0, screen_w, screen_h);
    g.glDepthRange(0, 1);
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The masks are opened before the clear because glClear writes only the channels and depth
    // that they let through. The states below are set on every frame, since the engine's frame
    // draws on the same context in between.
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.glDepthMask(GL_TRUE);
    g.glClearColor(r, gr, b, 1);
    g.glClearDepth(1.0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LEQUAL);
    g.glDisable(GL_CULL_FACE);
    g.glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // R, G, B, A rows top first.
  std::vector<uint8_t> read() const {
    const gl_functions& g = gl();
    std::vector<uint8_t> px(static_cast<size_t>(screen_w) * screen_h * 4);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glReadPixels(0, 0, screen_w, screen_h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Without the upper-left origin glReadPixels returns the bottom row first. Row y is swapped
    // with row 479 - y for the upper 240 rows, so row 0 changes places with row 479 and each row
    // moves once. The result is then top first under either convention.
    if (!gl_clip_upper_left()) {
      const size_t row = screen_w * 4;
      for (int y = 0; y < screen_h / 2; ++y)
        std::swap_ranges(px.begin() + static_cast<std::ptrdiff_t>(y * row), px.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         px.begin() + static_cast<std::ptrdiff_t>((screen_h - 1 - y) * row));
    }
    return px;
  }
};

// A sampler as the engine sets a stage's: trilinear, level-of-detail bias -0.75.
GLuint sampler(bool clamp) {
  const gl_functions& g = gl();
  GLuint s = 0;
  g.glGenSamplers(1, &s);
  // A sampler object overrides the texture's own filter and wrap settings on its unit, so the
  // references do not depend on what the engine stored in the textures they share. The HUD asks
  // for clamping; the meshes ask for repeat because their coordinates run past 1.
  g.glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  g.glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, -0.75f);
  g.glSamplerParameteri(s, GL_TEXTURE_WRAP_S, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  g.glSamplerParameteri(s, GL_TEXTURE_WRAP_T, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  return s;
}

// Gives 0 when there is no texture or it has no device object yet; binding 0 leaves the unit
// without a texture instead of following a null pointer.
GLuint texture_name(const gfxTexture* t) { return t != nullptr && t->texture != nullptr ? t->texture->name : 0; }

// A texture of 8-texel blocks in two colours (rows top first), alpha as given.
gfxTexture* checker_texture(const char* name, uint32_t size, const uint8_t a[4], const uint8_t b[4]) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t i = 0; i < size; ++i) {
      // The sum of the block numbers decides the colour by being odd or even. Texel (8, 0) gives 1
      // + 0, odd, so b; texel (8, 8) gives 1 + 1, even, so a. A 32-texel texture thus has 4 x 4
      // blocks.
      const uint8_t* c = ((i / 8 + y / 8) & 1) ? b : a;
      rgba.insert(rgba.end(), c, c + 4);
    }
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the loader on the next line opens the file. The loader gets the name without the extension.
  std::ofstream(std::string(name) + ".tga", std::ios::binary) << tools::tga_image(size, size, rgba, 32, true);
  return gfxLoadTextureStr(name);
}

// Steady time never steps backwards, so the difference of two calls is a valid duration; a single
// value on its own means nothing.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// All three are in milliseconds: cpu until the frame's calls have returned, gpu from the timer
// query, and wall until the finish after the frame has returned. Wall therefore contains cpu.
struct sample {
  double cpu, gpu, wall;
};

// Owns one query name and reuses it for every measurement, hence no copying. It must be created
// and destroyed while the context is current and xgl is loaded.
class frame_clock {
public:
  frame_clock() { xgl.glGenQueries(1, &query_); }
  ~frame_clock() { xgl.glDeleteQueries(1, &query_); }
  frame_clock(const frame_clock&) = delete;
  frame_clock& operator=(const frame_clock&) = delete;

  template <typename Fn>
  sample time(Fn&& frame) {
    // Work still queued from the previous frame is finished first, so its cost does not fall on
    // the one measured now. GL allows one active GL_TIME_ELAPSED query at a time, so the frame
    // passed in must not begin another.
    gl().glFinish();
    const double t0 = now_ms();
    xgl.glBeginQuery(GL_TIME_ELAPSED, query_);
    frame();
    xgl.glEndQuery(GL_TIME_ELAPSED);
    const double t1 = now_ms();
    gl().glFinish();
    const double t2 = now_ms();
    GLuint64 ns = 0;
    // Asking for GL_QUERY_RESULT waits until the result exists, but the finish above has completed
    // the work already and the wait is not part of any measured time. The query counts
    // nanoseconds, so 2,500,000 becomes 2.5 ms.
    xgl.glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &ns);
    return {t1 - t0, static_cast<double>(ns) / 1e6, t2 - t0};
  }

private:
  GLuint query_ = 0;
};

// Takes the vector by value because nth_element reorders it. With an even count it returns the
// upper of the two middle values: for 60 samples, index 30, the 31st smallest. No samples give 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The share of pixels (in percent) with a colour channel more than 3 apart.
double differing_percent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Pictures of different sizes, or empty ones, count as wholly different. That is above the 1 %
  // limit in run_workload, so a failed read-back cannot pass as a match.
  if (a.size() != b.size() || a.empty()) return 100.0;
  size_t differing = 0;
  // Walks four bytes a pixel and compares the first three. The break makes a pixel count once
  // however many of its channels differ. At 640 x 480 there are 307200 pixels, so 1 % is 3072 of
  // them.
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(static_cast<int>(a[i + static_cast<size_t>(c)]) - static_cast<int>(b[i + static_cast<size_t>(c)])) > 3) {
        ++differing;
        break;
      }
  return 100.0 * static_cast<double>(differing) / static_cast<double>(a.size() / 4);
}

// One workload: the engine's frame and the two references'.
class workload {
public:
  virtual ~workload() = default;
  // Must build and send a complete frame by itself. run_workload makes the device forget its
  // cached GL state before each call, so an implementation can rely on the engine setting its
  // states anew after a reference has drawn.
  virtual void engine_frame() = 0;
  // The references draw into target (begun by the caller); same_draws: as many calls as the engine's.
  virtual void reference_frame(bool same_draws) = 0;
  uint64_t reference_draws = 0;  // of the last reference frame
};

// ---------------------------------------------------------------------------------------------
// HUD quads and glyphs.

const char* quad_vs = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 2) in vec4 a_diffuse;
layout(location = 4) in vec2 a_uv0;
uniform float u_row_nudge;
out vec4 v_diffuse;
out vec2 v_uv0;
void main() {
  float w = (a_pos.w > 0.0 && a_pos.w < 1e30) ? 1.0 / a_pos.w : 1.0;
  vec2 ndc = vec2((a_pos.x + 0.5) * 2.0 / 640.0 - 1.0, 1.0 - (a_pos.y + 0.5 + u_row_nudge) * 2.0 / 480.0);
  gl_Position = vec4(ndc * w, a_pos.z * w, w);
%s  v_diffuse = a_diffuse;
  v_uv0 = a_uv0;
}
)";

// The vertex of both HUD references, 28 bytes long: position and rhw at 0, colour at 16,
// coordinates at 20. The attribute pointers in the constructor have these offsets as plain
// numbers, so a change here has to be made there as well.
struct quad_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// The engine's quads are chosen once, and one built frame then shows the order the list draws them
// in. Both references are derived from that captured order, so they stay right only while build()
// adds the same quads, text and depths each time.
class hud_workload : public workload {
public:
  explicit hud_workload(void*) {
    const uint8_t colours[3][2][4] = {{{255, 60, 60, 230}, {200, 20, 20, 120}},
                                      {{60, 255, 60, 230}, {20, 200, 20, 120}},
                                      {{60, 60, 255, 230}, {20, 20, 200, 120}}};
    const char* names[3] = {"icon_r", "icon_g", "icon_b"};
    for (int t = 0; t < 3; ++t) icons_[t] = checker_texture(names[t], 32, colours[t][0], colours[t][1]);
    // A fixed seed gives the same layout on every run, so timings and pictures can be compared
    // between runs.
    zv_srand(11);
    // Each icon has a column of its own. The left edge runs from 5 + 212 t over 176 units and a
    // quad is 24 wide, so the columns span 5 to 205, 217 to 417 and 429 to 629. Icons of different
    // textures never overlap, which lets the minimal reference draw one texture after another
    // without changing the blended picture.
    for (int t = 0; t < 3; ++t)
      for (int i = 0; i < 100; ++i) {
        gfxQuad q;
        gfxInitQuad(&q);
        gfxSetQuadTex(&q, icons_[t]);
        const float x0 = 5.0f + 212.0f * static_cast<float>(t) + zv_rand_unit() * 176.0f, y0 = 5.0f + zv_rand_unit() * 180.0f;
        gfxSetQuadRect(&q, x0, y0, x0 + 24, y0 + 24);
        gfxSetQuadColor(&q, 0xE0FFFFFF);
        gfxSetQuadZ(&q, 100.0f + zv_rand_unit() * 800.0f);
        quads_.push_back(q);
      }
    // The untextured quads lie between y 215 and 265, below the icons, which end at 209. They do
    // meet the first text line at 262, but the text is nearer (depth 5 against at least 100) and
    // is drawn after them in every reference.
    for (int i = 0; i < 100; ++i) {
      gfxQuad q;
      gfxInitQuad(&q);
      const float x0 = zv_rand_unit() * 600.0f, y0 = 215.0f + zv_rand_unit() * 30.0f;
      gfxSetQuadRect(&q, x0, y0, x0 + 40, y0 + 20);
      gfxSetQuadColor(&q, 0xA0000000u | (static_cast<uint32_t>(zv_rand()) & 0xFFFFFF));
      gfxSetQuadZ(&q, 100.0f + zv_rand_unit() * 800.0f);
      quads_.push_back(q);
    }
    // Since 7 and 94 share no factor, the 91 characters are all different, within '!' to '~'. One
    // of them is '%' (i = 14 gives 98 % 94 = 4), so the line must be passed as an argument to "%s"
    // and never as the format itself.
    for (int i = 0; i < 91; ++i) line_[i] = static_cast<char>('!' + (i * 7) % 94);
    line_[91] = '\0';
    // The quads in the order the list draws them, taken from a built frame.
    build();
    // The nodes must be in key order before the links are followed, or the captured order would
    // not be the one drawn. The send would do this as well, but the order is read before the frame
    // is sent.
    gfx_list_place_waiting();
    const gfxScene* hud = gfx_root_scene().first_child;
    // Only links of type 2 carry a gfxQuad as their data, so the cast is made for those alone. The
    // quads are copied by value, and drawn_ does not depend on the list's memory after the frame.
    for (const gfx_link* l = hud->buckets[0].next; l != nullptr; l = l->next)
      if (l->type == 2) drawn_.push_back(*static_cast<const gfxQuad*>(static_cast<const gfx_node*>(l)->data));
    gfxListSend(true);
    // Runs of quads that share a state, and the quads by material for the minimal reference.
    const gfxTexture* materials[5] = {icons_[0], icons_[1], icons_[2], nullptr, gfx_font(0).texture};
    // A new run starts wherever the texture changes. Textures r, r, g, r give the runs (r, 0, 2),
    // (g, 2, 1) and (r, 3, 1): three draws, in the order needed for blending. The first quad
    // always opens a run, so back() is valid on the next line.
    for (size_t i = 0; i < drawn_.size(); ++i) {
      if (i == 0 || drawn_[i].texture != drawn_[i - 1].texture) runs_.push_back({drawn_[i].texture, i, 0});
      ++runs_.back().count;
    }
    // Collects the quads texture by texture, keeping the list's order inside each group. Positions
    // are counted in quads, hence the division by four vertices. The font comes last in the table
    // so that the text stays on top of the plain quads.
    for (const gfxTexture* m : materials) {
      const size_t first = by_material_.size() / 4;
      for (const gfxQuad& q : drawn_)
        if (q.texture == m) append(by_material_, q);
      materials_.push_back({m, first, by_material_.size() / 4 - first});
    }
    for (const gfxQuad& q : drawn_) append(in_order_, q);

    const gl_functions& g = gl();
    char vs[2048];
    // Puts the depth correction, or nothing, at the %s inside the shader text. That text is a
    // format string here, so any other percent sign added to it would have to be doubled.
    std::snprintf(vs, sizeof vs, quad_vs, depth_fix().c_str());
    textured_ = program(vs, "#version 330 core\nin vec4 v_diffuse; in vec2 v_uv0; uniform sampler2D u_t0; out vec4 o;\n"
                            "void main() { o = clamp(texture(u_t0, v_uv0) * v_diffuse, 0.0, 1.0); }\n");
    plain_ = program(vs, "#version 330 core\nin vec4 v_diffuse; in vec2 v_uv0; out vec4 o;\nvoid main() { o = v_diffuse; }\n");
    for (GLuint p : {textured_, plain_})
      g.glUniform1f(g.glGetUniformLocation(p, "u_row_nudge"), gl_clip_upper_left() ? -1.0f / 128.0f : 0.0f);
    sampler_ = sampler(true);
    g.glGenVertexArrays(1, &vao_);
    g.glGenBuffers(1, &vbo_);
    g.glGenBuffers(1, &ibo_);
    g.glBindVertexArray(vao_);
    g.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(in_order_.size() * sizeof(quad_vertex)), nullptr, GL_STREAM_DRAW);
    std::vector<uint32_t> indices;
    // Two triangles per quad, from corners laid out as a strip: 0 1 2 and 2 1 3. Quad 3 gets 12 13
    // 14 14 13 15. Both vertex arrays hold four vertices a quad in sequence, so this one index
    // buffer serves both references.
    for (uint32_t q = 0; q < drawn_.size(); ++q)
      for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(4 * q + k);
    // The index buffer binding is stored in the vertex array object, so it has to be made while
    // vao_ is bound. reference_frame then needs to bind only the vertex array to get the indices.
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    g.glEnableVertexAttribArray(0);
    g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(quad_vertex), nullptr);
    g.glEnableVertexAttribArray(2);
    // The colour is a 32-bit word with alpha on top, which lies in little-endian memory as blue,
    // green, red, alpha. The GL_BGRA size puts the channels back in order, and GL accepts it only
    // with normalised values.
    g.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(quad_vertex), reinterpret_cast<void*>(16));
    g.glEnableVertexAttribArray(4);
    g.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(quad_vertex), reinterpret_cast<void*>(20));
    g.glBindVertexArray(0);
  }
  // Needs a current context, so a workload must end before its gl_session; the benchmarks ensure
  // this by declaring it after the session. The font's texture was only borrowed and is not
  // released here.
  ~hud_workload() override {
    const gl_functions& g = gl();
    g.glDeleteProgram(textured_);
    g.glDeleteProgram(plain_);
    g.glDeleteSamplers(1, &sampler_);
    g.glDeleteVertexArrays(1, &vao_);
    g.glDeleteBuffers(1, &vbo_);
    g.glDeleteBuffers(1, &ibo_);
    for (gfxTexture* t : icons_) gfxReleaseTexture(t);
  }

  void engine_frame() override {
    build();
    gfxListSend(true);
  }

  // Blending is set here since target.begin() does not touch it. The vertices are uploaded again
  // on each call although they never change, so the reference pays for a per-frame upload of its
  // quads.
  void reference_frame(bool same_draws) override {
    const gl_functions& g = gl();
    const std::vector<quad_vertex>& v = same_draws ? in_order_ : by_material_;
    g.glEnable(GL_BLEND);
    g.glBlendEquation(GL_FUNC_ADD);
    g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.glBindVertexArray(vao_);
    g.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(quad_vertex)), v.data(), GL_STREAM_DRAW);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindSampler(0, sampler_);
    reference_draws = 0;
    // The address 1 equals no real texture and is never followed. Starting from null instead would
    // make an untextured first draw look already bound, and it would go out with whatever program
    // was in use.
    const gfxTexture* bound = reinterpret_cast<const gfxTexture*>(1);
    auto draw = [&](const gfxTexture* t, size_t first, size_t count) {
      if (t != bound) {
        g.glUseProgram(t != nullptr ? textured_ : plain_);
        if (t != nullptr) g.glBindTexture(GL_TEXTURE_2D, texture_name(t));
        bound = t;
      }
      // The last argument is a byte offset into the index buffer: quad 3 starts at 3 * 6 * 4 = 72.
      // Both first and count are in quads.
      g.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * 6 * sizeof(uint32_t)));
      ++reference_draws;
    };
    if (!same_draws) {
      for (const run& m : materials_) draw(m.texture, m.first, m.count);
    } else if (engine_draws_per_quad) {
      for (size_t i = 0; i < drawn_.size(); ++i) draw(drawn_[i].texture, i, 1);
    } else {
      for (const run& r : runs_) draw(r.texture, r.first, r.count);
    }
    g.glBindVertexArray(0);
  }

  size_t quad_count() const { return drawn_.size(); }
  // Tells the same-draws reference whether to copy an engine that draws each quad alone or one
  // that merges runs. run_workload sets it from the engine's counted draws during the warm-up; a
  // wrong value makes the two draw counts differ, and the run is reported as an error.
  bool engine_draws_per_quad = true;

private:
  struct run {
    const gfxTexture* texture;
    size_t first, count;
  };

  // The list sorts by depth, so quads_ can go in unsorted. The clear colour here must equal the
  // one BM_frame_hud passes for the references, or the whole background would count as differing.
  void build() {
    gfxListInit();
    gfxSetClearColor(0.1f, 0.1f, 0.15f, 1.0f);
    gfxListBeginScene();
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
    for (const gfxQuad& q : quads_) gfxListAddQuad(q);
    gfxSetFont(0);
    gfxSetFontColor(0xFFFFF0C0);
    gfxSetFontZ(5.0f);
    gfxSetFontScale(0.75f, 0.75f);
    // 22 lines of 91 characters make 2002 glyphs. The lines are 9 units apart, with the first at y
    // 262 and the last at 451, all within the 480 rows.
    for (int l = 0; l < 22; ++l) gfxListAddString(2.0f, 262.0f + 9.0f * static_cast<float>(l), "%s", line_);
    gfxSetFontScale(1.0f, 1.0f);
    gfxListEndScene();
  }

  static void append(std::vector<quad_vertex>& out, const gfxQuad& q) {
    // The depth the engine's quad drawing gives (a 2-D scene of depths 0 to 1000).
    const float z = std::min(std::max(q.depth, 0.0f), 1000.0f);
    // Depth 500 becomes a position z of 0.0005 and an rhw of 500000, from which the shader takes w
    // = 1 / 500000. At depth 0 the rhw is 0 and the shader uses w = 1, so it never divides by
    // zero. The four corners keep strip order, as the index buffer expects.
    for (const gfxQuadCorner& c : q.corner) out.push_back({c.x, c.y, 0.001f * z / 1000.0f, z * 1000.0f, c.color, c.u, c.v});
  }

  gfxTexture* icons_[3] = {};
  std::vector<gfxQuad> quads_, drawn_;
  char line_[92];
  std::vector<run> runs_, materials_;
  std::vector<quad_vertex> in_order_, by_material_;
  GLuint textured_ = 0, plain_ = 0, sampler_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Meshes.

// A grid of `sections` strips of `columns` quads each, `size` wide and high in the x-y plane facing
// -z, material 0; coordinate pairs 1 and 2 at other scales.
tools::pcmesh_mesh grid_mesh(const std::string& name, int sections, int columns, float size) {
  tools::pcmesh_mesh m;
  m.name = name;
  for (int s = 0; s < sections; ++s) {
    // Neighbouring strips do not share vertices: the lower edge of one and the upper edge of the
    // next are stored twice, so each section is a separate run of 2 * (columns + 1) vertices. With
    // 4 sections of 16 columns that is 34 each and 136 in all, well inside the 16-bit index.
    for (int c = 0; c <= columns; ++c)
      for (int row = 0; row < 2; ++row) {
        const float u = static_cast<float>(c) / static_cast<float>(columns);
        const float v = (static_cast<float>(s) + static_cast<float>(row)) / static_cast<float>(sections);
        tools::pcmesh_position p;
        p.position = {(u - 0.5f) * size, (0.5f - v) * size, 0.0f};
        const auto index = static_cast<uint16_t>(m.positions.size());
        m.positions.push_back(p);
        tools::pcmesh_attribute a;
        // Red grows with u and green with v, from 200 to 255, with blue fixed at 230 and alpha
        // full. The corner u = 1, v = 0 gets 0xFFFFC8E6.
        a.color = 0xFF000000u | static_cast<uint32_t>(200 + 55 * u) << 16 | static_cast<uint32_t>(200 + 55 * v) << 8 | 230u;
        a.uv[0] = {u, v};
        a.uv[1] = {u * 2.0f, v * 2.0f};
        a.uv[2] = {u * 0.5f + 0.25f, v * 0.5f + 0.25f};
        m.attributes.push_back(a);
        m.pairs.push_back({index, index});
      }
    m.sections.push_back({static_cast<uint32_t>(2 * (columns + 1)), 0, std::nullopt, std::nullopt});
  }
  m.fit_bounds();
  return m;
}

// A ribbon of `rows` quads along +y weighted between neighbouring bones, in one section.
tools::pcmesh_mesh ribbon_mesh(const std::string& name, int rows, int bones) {
  tools::pcmesh_mesh m;
  m.name = name;
  const tools::pcmesh_matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int b = 0; b < bones; ++b) m.bones.push_back(identity);
  for (int r = 0; r <= rows; ++r) {
    const float t = static_cast<float>(r) / static_cast<float>(rows);
    const float along = t * static_cast<float>(bones - 1);
    // Limiting b0 to bones - 2 keeps b0 + 1 a real bone on the last row. With 16 bones, the middle
    // row has along = 7.5 and is shared half and half by bones 7 and 8; the last has along = 15,
    // b0 = 14 and w = 1, so bone 15 carries it alone. At least two bones are needed.
    const int b0 = std::min(static_cast<int>(along), bones - 2);
    const float w = along - static_cast<float>(b0);
    for (int side = 0; side < 2; ++side) {
      tools::pcmesh_position p;
      p.position = {side == 0 ? -0.4f : 0.4f, t * 6.0f - 3.0f, 0.0f};
      p.bones = {static_cast<uint16_t>(b0), static_cast<uint16_t>(b0 + 1), 0, 0};
      p.weights = {1.0f - w, w, 0.0f, 0.0f};
      const auto index = static_cast<uint16_t>(m.positions.size());
      m.positions.push_back(p);
      tools::pcmesh_attribute a;
      a.color = 0xFFC0E0FFu;
      a.uv[0] = a.uv[1] = a.uv[2] = {static_cast<float>(side), t * 4.0f};
      m.attributes.push_back(a);
      m.pairs.push_back({index, index});
    }
  }
  m.sections.push_back({static_cast<uint32_t>(2 * (rows + 1)), 0, std::nullopt, std::nullopt});
  m.fit_bounds();
  // Set after fit_bounds, which sees only the rest positions. The poses carry the ribbon far away
  // from those, so a radius fitted to them would not cover the posed vertices.
  m.radius = 1000.0f;
  return m;
}

// The fragment programs of the stage programs the workloads' materials use, written out.
std::string layer_program(uint32_t mask) {
  std::string s = "#version 330 core\nin vec4 v_diffuse; in vec2 v_uv0, v_uv1, v_uv2, v_uv3;\n"
                  "uniform sampler2D u_t0, u_t1, u_t2, u_t3; out vec4 o;\nvoid main() {\n";
  // Unit u_tN and coordinates v_uvN belong to stage N, not to layer N: for 0xF0, u_t1 is layer 2
  // and u_t3 is layer 1. The order must agree with stage_layers. The skinned program is paired
  // only with 0x10, because skinned_vs writes no coordinates beyond v_uv0.
  switch (mask) {
    case 0x10: s += "  o = clamp(texture(u_t0, v_uv0) * v_diffuse, 0.0, 1.0);\n"; break;
    case 0x30:
      s += "  vec4 c = texture(u_t0, v_uv0); vec4 t = texture(u_t1, v_uv1);\n"
           "  c = clamp(vec4(t.rgb * t.a + c.rgb * (1.0 - t.a), c.a), 0.0, 1.0);\n"
           "  o = clamp(c * v_diffuse, 0.0, 1.0);\n";
      break;
    case 0x50:
      s += "  vec4 c = texture(u_t0, v_uv0);\n  c = clamp(texture(u_t1, v_uv1) + c - 0.5, 0.0, 1.0);\n"
           "  o = clamp(c * v_diffuse, 0.0, 1.0);\n";
      break;
    case 0xD0:
      s += "  vec4 c = texture(u_t0, v_uv0);\n  c = clamp(c + texture(u_t1, v_uv1) - 0.5, 0.0, 1.0);\n"
           "  c = clamp(c * texture(u_t2, v_uv2) * 2.0, 0.0, 1.0);\n  o = clamp(c * v_diffuse, 0.0, 1.0);\n";
      break;
    case 0xF0:
      s += "  vec4 c = texture(u_t0, v_uv0);\n  c = clamp(vec4(c.rgb + texture(u_t1, v_uv1).rgb - 0.5, c.a), 0.0, 1.0);\n"
           "  c = clamp(vec4(c.rgb * texture(u_t2, v_uv2).rgb * 2.0, c.a), 0.0, 1.0);\n"
           "  vec4 t = texture(u_t3, v_uv3);\n  c = clamp(vec4(t.rgb * t.a + c.rgb * (1.0 - t.a), c.a), 0.0, 1.0);\n"
           "  o = clamp(c * v_diffuse, 0.0, 1.0);\n";
      break;
    default: break;
  }
  return s + "}\n";
}

// The layer bound to each stage of a mask's stage program (-1: none).
std::vector<int> stage_layers(uint32_t mask) {
  // The position in the list is the texture unit and the value is the index into the material's
  // textures. Mask 0xD0 has layers 0, 2 and 3 on units 0, 1 and 2, with no gap for the absent
  // layer 1.
  switch (mask) {
    case 0x10: return {0};
    case 0x30: return {0, 1};
    case 0x50: return {0, 2};
    case 0xD0: return {0, 2, 3};
    case 0xF0: return {0, 2, 3, 1};
    default: return {};
  }
}

// The vertex program of mesh vertices: the world matrix a uniform or per instance, optional
// per-instance tint and a scroll of set 0.
std::string mesh_vs(bool instanced) {
  std::string s = "#version 330 core\nlayout(location = 0) in vec3 a_pos;\nlayout(location = 2) in vec4 a_diffuse;\n"
                  "layout(location = 4) in vec2 a_uv0;\nlayout(location = 5) in vec2 a_uv1;\n"
                  "layout(location = 6) in vec2 a_uv2;\nlayout(location = 7) in vec2 a_uv3;\n";
  // A mat4 attribute takes four locations, so i_world fills 8 to 11 and the tint follows at 12.
  // make_references sets up exactly these five.
  s += instanced ? "layout(location = 8) in mat4 i_world;\nlayout(location = 12) in vec4 i_tint;\n"
                 : "uniform mat4 u_world;\nuniform vec4 u_tint;\n";
  s += "uniform mat4 u_view, u_proj;\nuniform vec4 u_scroll;\nout vec4 v_diffuse;\nout vec2 v_uv0, v_uv1, v_uv2, v_uv3;\n"
       "void main() {\n";
  s += instanced ? "  mat4 world = i_world; vec4 tint = i_tint;\n" : "  mat4 world = u_world; vec4 tint = u_tint;\n";
  // The engine's matrices are uploaded untransposed. They have the translation in elements 12 to
  // 14, which GLSL reads as the fourth column, so matrix times column vector gives the engine's
  // result. The scroll moves only the first coordinate set.
  s += "  gl_Position = u_proj * (u_view * (world * vec4(a_pos, 1.0)));\n" + depth_fix() +
       "  v_diffuse = a_diffuse * tint;\n  v_uv0 = a_uv0 + u_scroll.xy; v_uv1 = a_uv1; v_uv2 = a_uv2; v_uv3 = a_uv3;\n}\n";
  return s;
}

// The skinned ribbon on the GPU: the palette a uniform array (one instance a draw) or read from a
// buffer texture by the instance.
std::string skinned_vs(bool instanced, int bones) {
  std::string s = "#version 330 core\nlayout(location = 0) in vec3 a_pos;\nlayout(location = 1) in vec4 a_bones;\n"
                  "layout(location = 2) in vec4 a_diffuse;\nlayout(location = 3) in vec4 a_weights;\n"
                  "layout(location = 4) in vec2 a_uv0;\nuniform mat4 u_view, u_proj;\n";
  s += instanced ? "uniform samplerBuffer u_palettes;\n" : "uniform mat4 u_palette[" + std::to_string(bones) + "];\n";
  s += "out vec4 v_diffuse;\nout vec2 v_uv0;\n";
  // A matrix is four texels, and the palettes of all instances lie one after another. With 16
  // bones, bone 3 of instance 2 starts at texel (2 * 16 + 3) * 4 = 140.
  if (instanced)
    s += "mat4 bone(int b) {\n  int at = (gl_InstanceID * " + std::to_string(bones) +
         " + b) * 4;\n  return mat4(texelFetch(u_palettes, at), texelFetch(u_palettes, at + 1), "
         "texelFetch(u_palettes, at + 2), texelFetch(u_palettes, at + 3));\n}\n";
  else
    s += "mat4 bone(int b) { return u_palette[b]; }\n";
  // Bones of zero weight are skipped, so unused slots cost no palette lookup. The palette already
  // includes the instance's world matrix, so only view and projection follow.
  s += "void main() {\n  vec4 p = vec4(a_pos, 1.0);\n  vec3 q = vec3(0.0);\n"
       "  for (int k = 0; k < 4; ++k) if (a_weights[k] != 0.0) q += a_weights[k] * (bone(int(a_bones[k])) * p).xyz;\n"
       "  gl_Position = u_proj * (u_view * vec4(q, 1.0));\n" +
       depth_fix() + "  v_diffuse = a_diffuse;\n  v_uv0 = a_uv0;\n}\n";
  return s;
}

// What the engine is given for one placed mesh. For skinned meshes params.bones points into the
// workload's poses_, so an instance does not own its bones.
struct instance {
  matrix4x4 world;
  gfxRenderParams params;
};

// One mesh of a workload as the engine loaded it, with the reference's copy of its vertices.
struct mesh_set {
  gfxMesh* mesh = nullptr;
  uint32_t mask = 0;
  std::vector<instance> instances;
  GLuint same_program = 0, instanced_program = 0;
  // For the skinned set, same_world holds the location of the palette array instead of a single
  // matrix. Locations a program does not have stay -1, which GL's uniform calls ignore.
  GLint same_world = -1, same_tint = -1, same_view = -1, same_proj = -1, same_scroll = -1;
  GLint inst_view = -1, inst_proj = -1, inst_scroll = -1;
  GLuint vao = 0, vbo = 0, ibo = 0, instance_vbo = 0;
  // Includes one restart index after every section: four sections of 34 vertices make 4 * 35 =
  // 140.
  GLsizei index_count = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sections;  // first vertex, count
  float scroll_speed[2] = {};
};

// A turn about z followed by a move, laid out for row vectors: the rotation in the first two rows,
// the translation in elements 12 to 14. A quarter turn takes (1, 0, 0) to (0, 1, 0).
matrix4x4 placed(float x, float y, float z, float turn) {
  matrix4x4 m;
  const float c = std::cos(turn), s = std::sin(turn);
  m.m[0] = c, m.m[1] = s, m.m[4] = -s, m.m[5] = c;
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

class mesh_workload : public workload {
public:
  // cpu: CPU vertex processing with skinned, tinted and scrolling meshes; otherwise static meshes of
  // one to four layers.
  mesh_workload(void*, bool cpu) : cpu_(cpu) {
    // Needs a current adapter, which the benchmarks check through gl_session::ready. The flags
    // must be settled before gfx_select_vertex_funcs is called. Environment maps and device
    // lighting are switched off because the reference shaders compute neither.
    d3d_adapter& a = *adapters().current;
    a.detail_flags = cpu ? (a.detail_flags | detail_cpu_vertices) : (a.detail_flags & ~detail_cpu_vertices);
    a.detail_flags &= ~(detail_env_maps | detail_d3d_lighting);
    gfx_select_vertex_funcs();
    // The colours suit the way each layer is combined. Layer 1 is laid over by its alpha, so its
    // alphas differ (60 and 200). Layers 2 and 3 stay near 128, where adding minus one half and
    // multiplying by two change little, so the result does not saturate.
    const uint8_t colours[4][2][4] = {{{230, 200, 150, 255}, {150, 120, 90, 255}},
                                      {{255, 255, 255, 60}, {40, 200, 255, 200}},
                                      {{160, 128, 100, 255}, {110, 128, 150, 255}},
                                      {{120, 140, 128, 255}, {140, 120, 128, 255}}};
    for (int t = 0; t < 4; ++t) {
      const std::string name = "layer" + std::to_string(t);
      textures_[t] = checker_texture(name.c_str(), 64, colours[t][0], colours[t][1]);
    }
    tools::pcmesh_description d;
    if (!cpu) {
      const uint32_t masks[5] = {0x10, 0x30, 0x50, 0xD0, 0xF0};
      for (int k = 0; k < 5; ++k) {
        tools::pcmesh_material m;
        m.flags = masks[k];
        // Layer l is present when bit 0x10 << l is set: mask 0xD0 names layers 0, 2 and 3. The
        // names refer to the texture files written just above, which is why those come first.
        for (int l = 0; l < 4; ++l)
          if (masks[k] & (0x10u << l)) m.layer_names[static_cast<size_t>(l)] = "layer" + std::to_string(l);
        d.materials.push_back(m);
        d.meshes.push_back(grid_mesh("grid" + std::to_string(k), 4, 16, 3.0f));
        // Replaces the sections grid_mesh made, all of material 0, by the same four strips with
        // material k. The 34 has to stay equal to 2 * (16 + 1) for a grid of 16 columns.
        d.meshes.back().sections.assign(4, {34, k, std::nullopt, std::nullopt});
      }
    } else {
      tools::pcmesh_material skin;
      skin.flags = 0x10;
      skin.layer_names[0] = "layer0";
      tools::pcmesh_material tinted = skin;
      tinted.layer_names[0] = "layer2";
      tools::pcmesh_material scrolled = skin;
      scrolled.flags |= 0x200000;
      scrolled.layer_names[0] = "layer3";
      scrolled.scroll_speed = {0.1f, 0.05f};
      d.materials = {skin, tinted, scrolled};
      d.meshes.push_back(ribbon_mesh("ribbon", 400, 16));
      d.meshes.push_back(grid_mesh("tinted", 4, 16, 3.0f));
      d.meshes.back().sections.assign(4, {34, 1, std::nullopt, std::nullopt});
      d.meshes.push_back(grid_mesh("scrolled", 4, 16, 3.0f));
      d.meshes.back().sections.assign(4, {34, 2, std::nullopt, std::nullopt});
    }
    // The temporary stream is closed when the statement ends, so the mesh file is complete before
    // gfxLoadMesh reads it.
    std::ofstream("bench.pcmesh", std::ios::binary) << tools::pcmesh_bytes(d);
    gfxMesh* first = gfxLoadMesh("bench");
    zv_srand(23);
    for (size_t k = 0; k < d.meshes.size(); ++k) {
      // This reference is good only until the next emplace_back, which may move the sets, so it is
      // not kept beyond one pass of the loop.
      mesh_set& s = sets_.emplace_back();
      s.mesh = first != nullptr ? &first->owner_file->meshes[k] : nullptr;
      s.mask = d.materials[static_cast<size_t>(d.meshes[k].sections[0].material)].flags & 0xF0u;
      s.scroll_speed[0] = d.materials[static_cast<size_t>(d.meshes[k].sections[0].material)].scroll_speed[0];
      s.scroll_speed[1] = d.materials[static_cast<size_t>(d.meshes[k].sections[0].material)].scroll_speed[1];
      // Five static meshes of 60 make the 300 instances; in the CPU workload the ribbon comes
      // first with 30 and the two grids have 40 each.
      const int count = !cpu ? 60 : k == 0 ? 30 : 40;
      for (int i = 0; i < count; ++i) {
        instance in;
        // In view, whole: the engine culls nothing the references draw.
        in.world = placed(-10.0f + zv_rand_unit() * 20.0f, -6.0f + zv_rand_unit() * 12.0f, 16.0f + zv_rand_unit() * 24.0f,
                          zv_rand_unit() * 3.0f);
        if (cpu && k == 1) {
          in.params.flags = GFX_RP_TINT;
          in.params.tint[0] = 0.5f + 0.5f * zv_rand_unit(), in.params.tint[1] = 0.5f + 0.5f * zv_rand_unit();
          in.params.tint[2] = 0.5f + 0.5f * zv_rand_unit(), in.params.tint[3] = 1.0f;
        }
        if (cpu && k == 0) in.params.flags = GFX_RP_VIEW_MATRIX;
        s.instances.push_back(in);
      }
    }
    if (cpu) {
      // Sized once, before any pointer into it is handed out. Resizing poses_ later could move the
      // matrices and leave every params.bones pointing at freed memory; pose() therefore only
      // overwrites the elements.
      poses_.resize(sets_[0].instances.size() * bone_count);
      for (size_t i = 0; i < sets_[0].instances.size(); ++i) {
        sets_[0].instances[i].params.bones = &poses_[i * bone_count];
        sets_[0].instances[i].params.bone_count = bone_count;
      }
      pose(0);
    }
    // A frame makes the engine settle where its vertices live (the tinted meshes move to memory).
    engine_frame();
    // The references are made after these frames because they need what a frame leaves behind: the
    // root scene's view and projection, the clock and, for the ribbons, the filled palettes.
    engine_frame();
    make_references();
  }

  // Names still zero are ignored by the GL delete calls, so sets without an instance buffer need
  // no test. The meshes came from one load of one file and are released once, through the file's
  // first mesh.
  ~mesh_workload() override {
    const gl_functions& g = gl();
    for (mesh_set& s : sets_) {
      g.glDeleteProgram(s.same_program);
      g.glDeleteProgram(s.instanced_program);
      g.glDeleteVertexArrays(1, &s.vao);
      g.glDeleteBuffers(1, &s.vbo);
      g.glDeleteBuffers(1, &s.ibo);
      g.glDeleteBuffers(1, &s.instance_vbo);
    }
    g.glDeleteSamplers(1, &sampler_);
    g.glDeleteBuffers(1, &palette_buffer_);
    g.glDeleteTextures(1, &palette_texture_);
    if (!sets_.empty() && sets_[0].mesh != nullptr) gfxReleaseMesh(&sets_[0].mesh->owner_file->meshes[0]);
    for (gfxTexture* t : textures_) gfxReleaseTexture(t);
  }

  void engine_frame() override {
    // Only the engine's frame advances the pose. The references that follow draw from the same
    // palettes_ and clock_, so they show the picture the engine has just drawn.
    ++frame_;
    if (cpu_) pose(frame_);
    gfxListInit();
    gfxSetClearColor(0.2f, 0.25f, 0.3f, 1.0f);
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    gfxSetViewMatrix(matrix4x4());
    for (mesh_set& s : sets_)
      for (instance& in : s.instances) gfxListAddMesh(s.mesh, in.world, &in.params);
    // Kept so that the references scroll by the engine's own time. A reading taken later, in
    // reference_frame, would shift the scrolling texture and show up as differing pixels.
    clock_ = gfx_renderer_clock();
    gfxListSend(true);
  }

  void reference_frame(bool same_draws) override {
    const gl_functions& g = gl();
    g.glDisable(GL_BLEND);
    g.glDepthMask(GL_TRUE);
    g.glEnable(GL_PRIMITIVE_RESTART);
    xgl.glPrimitiveRestartIndex(0xFFFFFFFFu);
    // View and projection are taken from the engine's last frame, so an engine frame must have
    // come first; the constructor runs two.
    const gfxScene& root = gfx_root_scene();
    reference_draws = 0;
    for (size_t k = 0; k < sets_.size(); ++k) {
      mesh_set& s = sets_[k];
      const bool skinned = cpu_ && k == 0;
      // The material's textures on their stages.
      const std::vector<int> layers = stage_layers(s.mask);
      for (size_t st = 0; st < layers.size(); ++st) {
        g.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(st));
        g.glBindTexture(GL_TEXTURE_2D, texture_name(s.mesh->sections[0].material->texture[layers[st]]));
        g.glBindSampler(static_cast<GLuint>(st), sampler_);
      }
      const float scroll[4] = {clock_ * s.scroll_speed[0], clock_ * s.scroll_speed[1], 0, 0};
      g.glBindVertexArray(s.vao);
      if (same_draws) {
        g.glUseProgram(s.same_program);
        g.glUniformMatrix4fv(s.same_view, 1, GL_FALSE, root.view.m);
        g.glUniformMatrix4fv(s.same_proj, 1, GL_FALSE, root.projection.m);
        if (!skinned) g.glUniform4fv(s.same_scroll, 1, scroll);
        for (size_t i = 0; i < s.instances.size(); ++i) {
          const instance& in = s.instances[i];
          if (skinned) {
            // One call uploads the instance's 16 matrices, which start at i * 16 in palettes_.
            g.glUniformMatrix4fv(s.same_world, static_cast<GLsizei>(bone_count), GL_FALSE, palettes_[i * bone_count].m);
          } else {
            g.glUniformMatrix4fv(s.same_world, 1, GL_FALSE, in.world.m);
            const float white[4] = {1, 1, 1, 1};
            g.glUniform4fv(s.same_tint, 1, (in.params.flags & GFX_RP_TINT) ? in.params.tint : white);
          }
          for (const auto& sec : s.sections) {
            g.glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(sec.first), static_cast<GLsizei>(sec.second));
            // One draw per section of every instance: 5 * 60 * 4 = 1200 for the static meshes, and
            // 30 + 160 + 160 = 350 for the CPU ones. The engine has to reach the same number or
            // run_workload reports an error. The minimal path counts one per mesh, 5 and 3.
            ++reference_draws;
          }
        }
      } else {
        g.glUseProgram(s.instanced_program);
        g.glUniformMatrix4fv(s.inst_view, 1, GL_FALSE, root.view.m);
        g.glUniformMatrix4fv(s.inst_proj, 1, GL_FALSE, root.projection.m);
        const auto n = static_cast<GLsizei>(s.instances.size());
        if (skinned) {
          // Every instance's palette for the frame into the buffer texture.
          g.glBindBuffer(GL_ARRAY_BUFFER, palette_buffer_);
          g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(palettes_.size() * sizeof(matrix4x4)), palettes_.data(),
                         GL_STREAM_DRAW);
          // Unit 4 lies beyond the units 0 to 3 the layers use, and matches the value given to
          // u_palettes in make_references.
          g.glActiveTexture(GL_TEXTURE4);
          g.glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
          g.glActiveTexture(GL_TEXTURE0);
          xgl.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(s.sections[0].second), n);
        } else {
          g.glUniform4fv(s.inst_scroll, 1, scroll);
          // One call draws all four strips of every instance; the restart index keeps the end of
          // one strip from being joined to the start of the next.
          xgl.glDrawElementsInstanced(GL_TRIANGLE_STRIP, s.index_count, GL_UNSIGNED_INT, nullptr, n);
        }
        ++reference_draws;
      }
    }
    g.glBindVertexArray(0);
    g.glActiveTexture(GL_TEXTURE0);
    // Turned off again so that the engine's indexed draws do not run with the restart index in
    // force.
    g.glDisable(GL_PRIMITIVE_RESTART);
  }

private:
  static constexpr uint32_t bone_count = 16;

  // Every skinned instance's bones for a frame: the ribbon bends and sways about its place.
  void pose(int frame) {
    // The ribbon is always the first set of the CPU workload, and only that workload calls this.
    mesh_set& s = sets_[0];
    palettes_.resize(poses_.size());
    for (size_t i = 0; i < s.instances.size(); ++i) {
      // The phase advances by 0.05 radians a frame, and neighbouring instances are one radian
      // apart, so no two ribbons bend alike.
      const float phase = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
      for (uint32_t b = 0; b < bone_count; ++b) {
        // Bone b sits at the height where the ribbon's vertices are weighted to it alone: bone 0
        // at -3 and bone 15 at 3, matching t * 6 - 3 in ribbon_mesh. Turning about another height
        // would move those vertices sideways as well.
        const float y = static_cast<float>(b) / static_cast<float>(bone_count - 1) * 6.0f - 3.0f;
        const float bend = 0.15f * std::sin(phase + 0.4f * static_cast<float>(b));
        // About the bone's own height: up to y, turned, back, then to the instance's place.
        matrix4x4 down, turn = placed(0, 0, 0, bend), up;
        down.m[13] = -y;
        up.m[13] = y;
        matrix4x4 local, m;
        // With row vectors the left factor acts first, so the steps read from left to right:
        // shift, turn, shift back, and the instance's world matrix last.
        gfxMatrixMultiply(&local, down, turn);
        gfxMatrixMultiply(&m, local, up);
        gfxMatrixMultiply(&poses_[i * bone_count + b], m, s.instances[i].world);
        // The palette the engine forms: the mesh's bone (inverted at load) times the instance's.
        gfxMatrixMultiply(&palettes_[i * bone_count + b], s.mesh->bones[b], poses_[i * bone_count + b]);
      }
    }
  }

  void make_references() {
    const gl_functions& g = gl();
    sampler_ = sampler(false);
    if (cpu_) {
      g.glGenBuffers(1, &palette_buffer_);
      g.glGenTextures(1, &palette_texture_);
      g.glBindBuffer(GL_ARRAY_BUFFER, palette_buffer_);
      g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(palettes_.size() * sizeof(matrix4x4)), nullptr, GL_STREAM_DRAW);
      g.glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
      // Four-float texels, so a matrix is four fetches in the shader. The texture refers to the
      // buffer, and each frame's upload goes into that same buffer.
      xgl.glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, palette_buffer_);
      g.glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    for (size_t k = 0; k < sets_.size(); ++k) {
      mesh_set& s = sets_[k];
      const bool skinned = cpu_ && k == 0;
      const gfxMesh& mesh = *s.mesh;
      // The vertices in the layout of the material's stages (the engine's own expansion of the
      // mesh records), every section one after another.
      std::vector<gfxVertex> vertices(mesh.vertex_count);
      // For the ribbon the positions are left out, because its records are skinned ones and not
      // the gfxPositionRecord whose size is passed here. They are read from the skin records
      // further down, while colour and coordinates come from this expansion. The mask puts the
      // coordinate sets in stage order, as layer_program reads them.
      gfx_expand_vertices(vertices.data(), mesh.vertex_count, mesh.index_pairs, skinned ? nullptr : mesh.positions,
                          sizeof(gfxPositionRecord), mesh.attributes, s.mask);
      uint32_t first = 0;
      std::vector<uint32_t> indices;
      for (uint32_t i = 0; i < mesh.section_count; ++i) {
        const uint32_t n = mesh.sections[i].vertex_count;
        s.sections.push_back({first, n});
        for (uint32_t v = 0; v < n; ++v) indices.push_back(first + v);
        // Closes the section's strip. Sections of 34 vertices give 0 to 33, restart, 34 to 67,
        // restart and so on. The value must be the one reference_frame passes to
        // glPrimitiveRestartIndex.
        indices.push_back(0xFFFFFFFFu);
        first += n;
      }
      s.index_count = static_cast<GLsizei>(indices.size());
      g.glGenVertexArrays(1, &s.vao);
      g.glGenBuffers(1, &s.vbo);
      g.glGenBuffers(1, &s.ibo);
      g.glBindVertexArray(s.vao);
      g.glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
      g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
      g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
      if (skinned) {
        // Position, bones and weights from the skin records, colour and set 0 from the vertices.
        struct skin_vertex {
          float pos[3], bones[4];
          uint32_t diffuse;
          float weights[4], uv[2];
        };
        std::vector<skin_vertex> sv;
        const auto* records = static_cast<const gfxSkinnedPositionRecord*>(mesh.positions);
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
          const gfxSkinnedPositionRecord& r = records[mesh.index_pairs[v].position];
          // Positions are found through the vertex's index pair, while vertices[v] is already
          // expanded and is indexed directly. Bone numbers become floats because attribute 1 is
          // declared as a vec4; the shader converts them back, exactly for numbers this small.
          sv.push_back({{r.x, r.y, r.z},
                        {static_cast<float>(r.bone[0]), static_cast<float>(r.bone[1]), static_cast<float>(r.bone[2]),
                         static_cast<float>(r.bone[3])},
                        vertices[v].diffuse,
                        {r.weight[0], r.weight[1], r.weight[2], r.weight[3]},
                        {vertices[v].uv[0][0], vertices[v].uv[0][1]}});
        }
        g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sv.size() * sizeof(skin_vertex)), sv.data(), GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(skin_vertex));
        auto at = [](size_t o) { return reinterpret_cast<void*>(o); };
        for (GLuint l : {0u, 1u, 2u, 3u, 4u}) g.glEnableVertexAttribArray(l);
        g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(skin_vertex, pos)));
        g.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(skin_vertex, bones)));
        g.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(skin_vertex, diffuse)));
        g.glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(skin_vertex, weights)));
        g.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(skin_vertex, uv)));
        s.same_program = program(skinned_vs(false, bone_count), layer_program(0x10));
        s.same_world = g.glGetUniformLocation(s.same_program, "u_palette");
        s.instanced_program = program(skinned_vs(true, bone_count), layer_program(0x10));
        // Has to follow program() at once, while the new program is current. Left at its default
        // of 0, the buffer sampler would share a unit with u_t0, and GL refuses to draw when
        // samplers of different types point to one unit.
        g.glUniform1i(g.glGetUniformLocation(s.instanced_program, "u_palettes"), 4);
      } else {
        g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(gfxVertex)), vertices.data(),
                       GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(gfxVertex));
        auto at = [](size_t o) { return reinterpret_cast<void*>(o); };
        g.glEnableVertexAttribArray(0);
        // The offsets into gfxVertex are written as numbers: position at 0, diffuse at 24, and the
        // four coordinate sets from 32 in steps of 8, the last at 56. They must follow any change
        // to that struct.
        g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0));
        g.glEnableVertexAttribArray(2);
        g.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(24));
        for (GLuint set = 0; set < 4; ++set) {
          g.glEnableVertexAttribArray(4 + set);
          g.glVertexAttribPointer(4 + set, 2, GL_FLOAT, GL_FALSE, stride, at(32 + 8 * set));
        }
        // Per instance: the world matrix and the tint.
        struct per_instance {
          float world[16], tint[4];
        };
        // Filled once, since worlds and tints do not change after the constructor. Instances
        // without the tint flag get white, which leaves the vertex colour as it is.
        std::vector<per_instance> pi;
        for (const instance& in : s.instances) {
          per_instance p{};
          std::memcpy(p.world, in.world.m, sizeof p.world);
          for (int c = 0; c < 4; ++c) p.tint[c] = (in.params.flags & GFX_RP_TINT) ? in.params.tint[c] : 1.0f;
          pi.push_back(p);
        }
        g.glGenBuffers(1, &s.instance_vbo);
        g.glBindBuffer(GL_ARRAY_BUFFER, s.instance_vbo);
        g.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pi.size() * sizeof(per_instance)), pi.data(), GL_STATIC_DRAW);
        // Five vec4 attributes, 16 bytes apart: four for the matrix and, at byte 64, the tint. The
        // divisor of 1 moves them on once per instance instead of once per vertex.
        for (GLuint c = 0; c < 5; ++c) {
          g.glEnableVertexAttribArray(8 + c);
          g.glVertexAttribPointer(8 + c, 4, GL_FLOAT, GL_FALSE, sizeof(per_instance), at(16 * c));
          xgl.glVertexAttribDivisor(8 + c, 1);
        }
        s.same_program = program(mesh_vs(false), layer_program(s.mask));
        s.same_world = g.glGetUniformLocation(s.same_program, "u_world");
        s.same_tint = g.glGetUniformLocation(s.same_program, "u_tint");
        s.same_scroll = g.glGetUniformLocation(s.same_program, "u_scroll");
        s.instanced_program = program(mesh_vs(true), layer_program(s.mask));
        s.inst_scroll = g.glGetUniformLocation(s.instanced_program, "u_scroll");
      }
      s.same_view = g.glGetUniformLocation(s.same_program, "u_view");
      s.same_proj = g.glGetUniformLocation(s.same_program, "u_proj");
      s.inst_view = g.glGetUniformLocation(s.instanced_program, "u_view");
      s.inst_proj = g.glGetUniformLocation(s.instanced_program, "u_proj");
      g.glBindVertexArray(0);
    }
  }

  bool cpu_;
  int frame_ = 0;
  float clock_ = 0.0f;
  gfxTexture* textures_[4] = {};
  std::vector<mesh_set> sets_;
  // poses_ holds the bones handed to the engine, and palettes_ the same matrices combined with the
  // mesh's inverted bones for the references. Both are indexed by instance * 16 + bone.
  std::vector<matrix4x4> poses_, palettes_;
  GLuint sampler_ = 0, palette_buffer_ = 0, palette_texture_ = 0;
};

// ---------------------------------------------------------------------------------------------

struct gl_session {
  // Members are destroyed in reverse order, so the device outlives the renderer that points to it,
  // and the scratch folder goes last.
  bench::scratch_folder here;
  gl_backend device;
  void* window = nullptr;
  std::unique_ptr<bench::renderer_on> renderer;
  bool ready = false;

  gl_session() {
    // SDL picks its video driver when video starts, so this has to come before the window is
    // created. The final 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window = create_main_window(true);
    renderer = std::make_unique<bench::renderer_on>(&device, window);
    // The entry points are looked up only if the renderer got an adapter, since looking them up
    // needs a current context. Callers must test ready before they build a workload.
    ready = adapters().current != nullptr && xgl.load();
  }
  ~gl_session() {
    // The renderer goes first, while the window and its context still exist for it to release its
    // objects.
    renderer.reset();
    release_main_window();
  }
};

// The clear colour must be the one the workload's engine frame uses. hud is given only for the
// HUD, whose reference has to learn how the engine batches its quads.
void run_workload(benchmark::State& state, gl_session& s, workload& w, float clear_r, float clear_g, float clear_b,
                  hud_workload* hud = nullptr) {
  ref_target target;
  target.make();
  frame_clock clock;
  // Each array holds the cpu, gpu and wall times at index 0, 1 and 2, in the order record() fills
  // them.
  std::vector<double> engine[3], same[3], minimal[3];
  uint64_t engine_draws = 0;
  auto engine_frame = [&] {
    s.device.forget_gl_state();  // the references drew on the context
    const uint64_t before = s.device.stats.draws;
    w.engine_frame();
    engine_draws = s.device.stats.draws - before;
  };
  auto reference_frame = [&](bool same_draws) {
    target.begin(s.window, clear_r, clear_g, clear_b);
    w.reference_frame(same_draws);
  };
  auto record = [](std::vector<double>* into, const sample& t) {
    into[0].push_back(t.cpu), into[1].push_back(t.gpu), into[2].push_back(t.wall);
  };
  // Untimed rounds let caches and buffers settle. For the HUD they also choose between per-quad
  // and per-run draws, and the choice is made after the engine's frame and before the reference
  // that depends on it.
  for (int i = 0; i < 8; ++i) {
    engine_frame();
    if (hud != nullptr) hud->engine_draws_per_quad = engine_draws >= hud->quad_count();
    reference_frame(true);
    reference_frame(false);
  }
  for (auto _ : state) {
    const sample e = clock.time(engine_frame);
    const sample r = clock.time([&] { reference_frame(true); });
    const sample m = clock.time([&] { reference_frame(false); });
    record(engine, e), record(same, r), record(minimal, m);
    // The benchmark library expects seconds, so the milliseconds are divided by 1000. Only the
    // engine's frame is reported as iteration time; the references appear in the counters.
    state.SetIterationTime(e.wall / 1000.0);
  }
  // The pictures: the engine's frame against each reference's.
  engine_frame();
  uint32_t w_px = 0, h_px = 0;
  node_vector<uint8_t> engine_px;
  // Read before the references draw, and from the same pose and clock they are about to use, so
  // any difference comes from the drawing and not from the animation.
  s.device.read_back_buffer(engine_px, w_px, h_px);
  const std::vector<uint8_t> mine(engine_px.begin(), engine_px.end());
  reference_frame(true);
  // Saved at once because the next reference frame starts its count again from zero.
  const uint64_t same_count = w.reference_draws;
  const double same_diff = differing_percent(mine, target.read());
  reference_frame(false);
  const uint64_t minimal_count = w.reference_draws;
  const double minimal_diff = differing_percent(mine, target.read());
  target.drop();
  s.device.forget_gl_state();

  // The sum of two medians, not the median of the sums. A ratio below of 1.2 means that the engine
  // took 20 % longer than that reference.
  auto cost = [](std::vector<double>* v) { return median(v[0]) + median(v[1]); };
  state.counters["engine_cpu_ms"] = median(engine[0]);
  state.counters["engine_gpu_ms"] = median(engine[1]);
  state.counters["engine_ms"] = cost(engine);
  state.counters["same_draws_cpu_ms"] = median(same[0]);
  state.counters["same_draws_gpu_ms"] = median(same[1]);
  state.counters["same_draws_ms"] = cost(same);
  state.counters["minimal_cpu_ms"] = median(minimal[0]);
  state.counters["minimal_gpu_ms"] = median(minimal[1]);
  state.counters["minimal_ms"] = cost(minimal);
  state.counters["ratio_same_draws"] = cost(engine) / cost(same);
  state.counters["ratio_minimal"] = cost(engine) / cost(minimal);
  state.counters["wall_ratio_same_draws"] = median(engine[2]) / median(same[2]);
  state.counters["wall_ratio_minimal"] = median(engine[2]) / median(minimal[2]);
  state.counters["engine_draws"] = static_cast<double>(engine_draws);
  state.counters["same_draws"] = static_cast<double>(same_count);
  state.counters["minimal_draws"] = static_cast<double>(minimal_count);
  state.counters["same_differing_percent"] = same_diff;
  state.counters["minimal_differing_percent"] = minimal_diff;
  // Checked after the timed loop, so the counters are already set; SkipWithError then marks the
  // run as failed instead of letting a comparison of unlike pictures stand.
  if (same_diff > 1.0 || minimal_diff > 1.0) state.SkipWithError("the engine's picture differs from a reference's");
  if (same_count != engine_draws) state.SkipWithError("the same-draw-count reference made another number of draws");
}

void BM_frame_hud(benchmark::State& state) {
  gl_session s;
  if (!s.ready) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  hud_workload w(s.window);
  run_workload(state, s, w, 0.1f, 0.1f, 0.15f, &w);
}
// Manual time makes the library use the value from SetIterationTime, not its own clock, which
// would include both references. The fixed 60 iterations give every median 60 samples.
BENCHMARK(BM_frame_hud)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_frame_static_meshes(benchmark::State& state) {
  gl_session s;
  if (!s.ready) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  // Declared after the session, so it is destroyed first and can still delete its GL objects. The
  // clear colour repeats the one in mesh_workload::engine_frame.
  mesh_workload w(s.window, false);
  run_workload(state, s, w, 0.2f, 0.25f, 0.3f);
}
BENCHMARK(BM_frame_static_meshes)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_frame_cpu_meshes(benchmark::State& state) {
  gl_session s;
  if (!s.ready) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  mesh_workload w(s.window, true);
  run_workload(state, s, w, 0.2f, 0.25f, 0.3f);
}
BENCHMARK(BM_frame_cpu_meshes)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
