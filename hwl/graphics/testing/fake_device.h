/*
 * Answers the renderer's device calls from memory, so that graphics code can run in a test and be
 * checked afterwards through public members. Adapter queries read the tables of the adapter they
 * name, some of them after looking for a forced result. A successful create or reset stores the
 * present parameters and sizes the back-buffer image, which is empty until then. State calls log a
 * line and update the held copy, and a draw snapshots that copy together with its vertices, so
 * later state changes do not alter draws already recorded.
 */
#pragma once
// A scriptable graphics device for tests: each adapter answers from plain tables (identity, display
// modes, desktop mode, capabilities, the formats it accepts), and device calls are recorded.
// Install it with set_device_backend; the defaults describe one adapter with hardware transform
// and lighting, the four game sizes in X8R8G8B8, a 1024x768 X8R8G8B8 desktop and D24S8 depth.
// Drawing is recorded too; the back buffer is an image in memory that clears fill (within the
// viewport), so screenshots and the movie copy can be checked without a GPU. Fixed-function state
// is kept as the device would hold it (`state`, `textures`, `transforms`, `fvf`), every change is
// logged in `calls` ("rs(cull,3)", "tss(1,color_op,4)", "texture(0,7)"), and each draw keeps a copy
// of its vertices with the state it was drawn with.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/device_objects.h"

namespace zv {

// Adapter ordinals and mode indices go straight into the vectors without a range check, so callers
// must stay below adapter_count() and mode_count(). Resources are numbered, not owned: the fake
// keeps pointers to textures and buffers that belong to the caller.
class fake_device : public device_backend {
public:
  struct adapter {
    adapter_identity identity;
    std::vector<raw_display_mode> modes;
    raw_display_mode desktop{1024, 768, 60, fmt_x8r8g8b8};
    device_caps caps;
    std::set<uint32_t> device_formats{fmt_x8r8g8b8, fmt_r5g6b5, fmt_a8r8g8b8};  // check_device_type
    // Consulted instead of texture_formats when a render target is asked for. With the defaults
    // X8R8G8B8 is accepted as a texture but answered with d3d_err_notavailable as a render target.
    std::set<uint32_t> render_target_formats{fmt_a8r8g8b8};
    std::set<uint32_t> texture_formats{fmt_a8r8g8b8, fmt_x8r8g8b8, fmt_r5g6b5, fmt_a4r4g4b4, fmt_a1r5g5b5,
                                       fmt_x1r5g5b5, fmt_r8g8b8};
    // Read by both create_device and reset_device. Emptying the set makes either of them fail, and
    // leaving one format in it lets a test follow a caller's search for a depth format that works.
    std::set<uint32_t> depth_formats{fmt_d24s8};
    // The keys looked up are "identify", "mode", "desktop", "device_type" and "caps". An entry
    // holding d3d_ok has the same effect as no entry, because callers act on non-zero results.
    std::map<std::string, uint32_t> fail;  // forced results by query name ("identify", "mode", "caps", ...)
  };

  fake_device() { adapters.push_back(standard_adapter()); }

  static adapter standard_adapter() {
    adapter a;
    std::snprintf(a.identity.driver, sizeof a.identity.driver, "fake.so");
    std::snprintf(a.identity.description, sizeof a.identity.description, "Fake adapter");
    // Each version word packs two 16-bit parts, the higher one first, so the two words together
    // read 6.14.10.4004.
    a.identity.version_high = (6u << 16) | 14u;
    a.identity.version_low = (10u << 16) | 4004u;
    a.identity.vendor_id = 0x10DE;
    a.identity.device_id = 0x0110;
    const uint32_t sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (const auto& s : sizes) a.modes.push_back({s[0], s[1], 60, fmt_x8r8g8b8});
    a.caps.hw_transform_and_light = true;
    a.caps.pure_device = true;
    a.caps.guard_band_left = -2048, a.caps.guard_band_top = -2048;
    a.caps.guard_band_right = 2048, a.caps.guard_band_bottom = 2048;
    a.caps.max_texture_width = a.caps.max_texture_height = 2048;
    a.caps.max_texture_stages = 8;
    return a;
  }

  std::vector<adapter> adapters;
  // Recorded device calls: "create(0,D3DFMT_D32)", "reset(800x600)", "release".
  std::vector<std::string> calls;
  // Written after the depth format has been accepted, so a refused create or reset leaves the
  // previous parameters here.
  present_params last_present;
  // A test sets this to play a lost device. A successful reset puts d3d_ok back, while a refused
  // one leaves the device lost.
  uint32_t cooperative_level = d3d_ok;
  bool device_made = false;

  uint32_t adapter_count() override { return static_cast<uint32_t>(adapters.size()); }
  // On a forced failure the result is returned before out is written, so the caller's record keeps
  // its old contents. The mode, desktop and capability queries work the same way.
  uint32_t identify(uint32_t o, adapter_identity& out) override {
    if (uint32_t r = forced(o, "identify")) return r;
    out = adapters[o].identity;
    return d3d_ok;
  }
  uint32_t mode_count(uint32_t o) override { return static_cast<uint32_t>(adapters[o].modes.size()); }
  uint32_t mode(uint32_t o, uint32_t i, raw_display_mode& out) override {
    if (uint32_t r = forced(o, "mode")) return r;
    out = adapters[o].modes[i];
    return d3d_ok;
  }
  uint32_t desktop_mode(uint32_t o, raw_display_mode& out) override {
    if (uint32_t r = forced(o, "desktop")) return r;
    out = adapters[o].desktop;
    return d3d_ok;
  }
  uint32_t check_device_type(uint32_t o, uint32_t format, bool) override {
    if (uint32_t r = forced(o, "device_type")) return r;
    return adapters[o].device_formats.count(format) ? d3d_ok : d3d_err_notavailable;
  }
  // The format argument of the adapter is ignored here and no forced result is looked up; the two
  // format sets alone decide the answer.
  uint32_t check_texture_format(uint32_t o, uint32_t, bool rt, uint32_t format) override {
    const auto& set = rt ? adapters[o].render_target_formats : adapters[o].texture_formats;
    return set.count(format) ? d3d_ok : d3d_err_notavailable;
  }
  uint32_t caps(uint32_t o, device_caps& out) override {
    if (uint32_t r = forced(o, "caps")) return r;
    out = adapters[o].caps;
    return d3d_ok;
  }
  uint32_t create_device(uint32_t o, void*, uint32_t, present_params& pp) override {
    // Logged before the depth format is checked, so refused attempts show up too and the log gives
    // the order in which formats were tried.
    calls.push_back("create(" + std::to_string(o) + "," + d3d_format_name(pp.depth_stencil_format) + ")");
    if (!adapters[o].depth_formats.count(pp.depth_stencil_format)) return d3d_err_notavailable;
    last_present = pp;
    device_made = true;
    size_back_buffer();
    return d3d_ok;
  }
  uint32_t reset_device(present_params& pp) override {
    calls.push_back("reset(" + std::to_string(pp.back_buffer_width) + "x" + std::to_string(pp.back_buffer_height) +
                    "," + d3d_format_name(pp.depth_stencil_format) + ")");
    // A reset carries no ordinal, so the depth formats of adapter 0 decide; a test of failing
    // resets has to edit that adapter.
    if (!adapters[0].depth_formats.count(pp.depth_stencil_format)) return d3d_err_notavailable;
    last_present = pp;
    cooperative_level = d3d_ok;
    size_back_buffer();
    return d3d_ok;
  }
  uint32_t test_cooperative_level() override { return cooperative_level; }
  void release_device() override {
    calls.push_back("release");
    device_made = false;
  }
  void clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
    char b[96];
    std::snprintf(b, sizeof b, "clear(%u,%08X,%g,%u)", flags, color, z, stencil);
    calls.push_back(b);
    // Pixels change only when flag bit 1, the colour target, is set and the back buffer is the
    // target. Depth and stencil clears leave nothing but their log line.
    if (!(flags & 1) || target != nullptr) return;
    // The loops stop at the image edge as well as at the viewport's, so a viewport at x 600 with
    // width 100 on a 640-wide image fills columns 600 to 639.
    for (uint32_t y = vp[1]; y < vp[1] + vp[3] && y < bb_height; ++y)
      for (uint32_t x = vp[0]; x < vp[0] + vp[2] && x < bb_width; ++x) {
        uint8_t* p = &back_buffer[(y * bb_width + x) * 4];
        // The clear colour comes as ARGB and is stored as R, G, B, A bytes: 0xFF102030 becomes 10
        // 20 30 FF.
        p[0] = (color >> 16) & 0xFF, p[1] = (color >> 8) & 0xFF, p[2] = color & 0xFF, p[3] = color >> 24;
      }
  }
  void present() override { calls.push_back("present"); }
  // Begin and end must alternate. A second begin is logged but returns d3d_err_invalidcall and
  // leaves the scene open, and end_scene refuses in the same manner when no scene is open.
  uint32_t begin_scene() override {
    calls.push_back("begin_scene");
    if (in_scene) return d3d_err_invalidcall;
    in_scene = true;
    return d3d_ok;
  }
  uint32_t end_scene() override {
    calls.push_back("end_scene");
    if (!in_scene) return d3d_err_invalidcall;
    in_scene = false;
    return d3d_ok;
  }
  // Null selects the back buffer. The viewport stays as it was, so the caller has to set it for
  // the new target.
  void set_render_target(gfxDeviceTexture* t) override {
    target = t;
    calls.push_back(t == nullptr ? "target(back)" : "target(" + std::to_string(t->width) + "x" +
                                                        std::to_string(t->height) + ")");
  }
  void set_viewport(uint32_t x, uint32_t y, uint32_t w, uint32_t h, float, float) override {
    vp[0] = x, vp[1] = y, vp[2] = w, vp[3] = h;
    calls.push_back("viewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                    std::to_string(h) + ")");
  }
  void set_wireframe(bool on) override { calls.push_back(on ? "wireframe(1)" : "wireframe(0)"); }
  // Resets the render and stage states only; bound textures, transforms and the vertex format keep
  // their values.
  void set_default_states() override {
    calls.push_back("default_states");
    state.set_defaults();
  }
  void set_render_state(gfx_rs rs, uint32_t value) override {
    calls.push_back(std::string("rs(") + rs_name(rs) + "," + std::to_string(value) + ")");
    state[rs] = value;
  }
  void set_stage_state(uint32_t stage, gfx_tss tss, uint32_t value) override {
    calls.push_back("tss(" + std::to_string(stage) + "," + tss_name(tss) + "," + std::to_string(value) + ")");
    state.at(stage, tss) = value;
  }
  void set_texture(uint32_t stage, gfxDeviceTexture* t) override {
    // The log shows the resource number and not the address, which keeps lines equal from run to
    // run; 0 stands for an unbound stage.
    calls.push_back("texture(" + std::to_string(stage) + "," + std::to_string(t != nullptr ? t->name : 0) + ")");
    textures[stage] = t;
  }
  void set_transform(gfx_transform which, const matrix4x4& m) override {
    static const char* names[] = {"world", "view", "projection"};
    calls.push_back(std::string("transform(") + names[static_cast<int>(which)] + ")");
    transforms[static_cast<int>(which)] = m;
  }
  void set_vertex_format(uint32_t f) override {
    calls.push_back("fvf(" + std::to_string(f) + ")");
    fvf = f;
  }
  void draw_primitive_up(gfx_primitive type, uint32_t count, const void* vertices, uint32_t stride) override {
    calls.push_back("draw_up(" + std::to_string(count) + ")");
    // A strip of 2 triangles has 4 vertices and a list of 2 has 6. The caller's memory must hold
    // that many times stride bytes, since all of them are copied.
    const uint32_t n = type == gfx_primitive::triangle_strip ? count + 2 : count * 3;
    const auto* b = static_cast<const uint8_t*>(vertices);
    draws.push_back({type, count, fvf, stride, std::vector<uint8_t>(b, b + static_cast<size_t>(n) * stride), state});
    // The texture array is not part of the braced initialiser above, so the bindings are copied in
    // afterwards. They remain plain pointers, and releasing a texture does not clear them in
    // recorded draws.
    for (uint32_t i = 0; i < gfx_stage_count; ++i) draws.back().textures[i] = textures[i];
  }

  bool make_vertex_buffer(gfxDeviceVertexBuffer& b) override {
    calls.push_back("vertex_buffer(" + std::to_string(b.vertices.size()) + ")");
    // Buffers and textures share one counter that starts at 1, which leaves 0 free to mean "no
    // device object". The number is given even when a failure is about to be reported.
    b.name = ++next_name;
    return !fail_vertex_buffers;
  }
  void release_vertex_buffer(gfxDeviceVertexBuffer& b) override {
    // Only a buffer that still has a number is counted, so releasing it twice counts once. The
    // stream is dropped as well, so that no later draw reads a released buffer.
    if (b.name != 0) ++released_vertex_buffers;
    if (stream == &b) stream = nullptr;
    b.name = 0;
  }
  void set_stream_source(gfxDeviceVertexBuffer* b) override {
    calls.push_back(b == nullptr ? "stream(none)" : "stream(" + std::to_string(b->name) + ")");
    stream = b;
  }
  void draw_primitive(gfx_primitive type, uint32_t first, uint32_t count) override {
    calls.push_back("draw(" + std::to_string(first) + "," + std::to_string(count) + ")");
    const uint32_t n = type == gfx_primitive::triangle_strip ? count + 2 : count * 3;
    std::vector<uint8_t> bytes;
    // Without a stream, or when the range runs past its end, the draw is still recorded but with
    // no vertices. A strip of 2 triangles from vertex 4 needs at least 8 vertices in the buffer.
    if (stream != nullptr && first + n <= stream->vertices.size()) {
      const auto* b = reinterpret_cast<const uint8_t*>(stream->vertices.data() + first);
      bytes.assign(b, b + static_cast<size_t>(n) * sizeof(gfxVertex));
    }
    draws.push_back({type, count, fvf, static_cast<uint32_t>(sizeof(gfxVertex)), bytes, state});
    for (uint32_t i = 0; i < gfx_stage_count; ++i) draws.back().textures[i] = textures[i];
    draws.back().from_buffer = true;
    draws.back().first_vertex = first;
  }
  void set_light(uint32_t index, const gfx_device_light& light) override {
    calls.push_back("light(" + std::to_string(index) + ")");
    lights[index] = light;
  }
  void enable_light(uint32_t index, bool on) override {
    calls.push_back("enable_light(" + std::to_string(index) + "," + (on ? "1" : "0") + ")");
    lights_on[index] = on;
  }
  void set_material(const gfx_device_material& m) override {
    calls.push_back("material");
    material = m;
  }

  // The names stand in the order of the gfx_rs enumerators and the index is not checked, so a new
  // enumerator needs its name at the same position. The same holds for tss_name and the transform
  // names.
  static const char* rs_name(gfx_rs rs) {
    static const char* names[] = {"alpha_blend", "blend_op", "src_blend", "dest_blend", "alpha_test", "alpha_func",
                                  "alpha_ref", "cull", "z_write", "texture_factor", "lighting", "depth_bias",
                                  "z_func", "clipping", "ambient", "color_vertex", "specular_enable",
                                  "normalize_normals", "ambient_source", "diffuse_source", "specular_source",
                                  "emissive_source"};
    return names[static_cast<int>(rs)];
  }
  static const char* tss_name(gfx_tss tss) {
    static const char* names[] = {"color_op", "color_arg1", "color_arg2", "alpha_op", "alpha_arg1",
                                  "alpha_arg2", "address_u", "address_v", "transform_flags"};
    return names[static_cast<int>(tss)];
  }
  bool upload_texture(gfxDeviceTexture& t, const node_vector<node_vector<uint8_t>>& levels) override {
    calls.push_back("upload(" + std::to_string(t.width) + "x" + std::to_string(t.height) + "," +
                    std::to_string(t.format) + "," + std::to_string(levels.size()) + ")");
    uploads.push_back({t.width, t.height, t.format, levels});
    t.name = ++next_name;
    return !fail_uploads;
  }
  bool make_render_texture(gfxDeviceTexture& t) override {
    calls.push_back("render_texture(" + std::to_string(t.width) + "x" + std::to_string(t.height) + ")");
    t.name = ++next_name;
    return true;
  }
  void release_texture(gfxDeviceTexture& t) override {
    if (t.name != 0) ++released_textures;
    // Unbinds the texture from the stages it is on, so that later draws do not record a released
    // one.
    for (gfxDeviceTexture*& s : textures)
      if (s == &t) s = nullptr;
    t.name = 0;
  }
  bool read_back_buffer(node_vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) override {
    rgba.assign(back_buffer.begin(), back_buffer.end());
    w = bb_width, h = bb_height;
    return true;
  }
  void write_back_buffer(const uint8_t* rgba, uint32_t w, uint32_t h) override {
    calls.push_back("write_back_buffer(" + std::to_string(w) + "x" + std::to_string(h) + ")");
    // Copies the overlap from the top left, row by row because the two widths may differ. A
    // 320x240 picture on a 640x480 buffer writes 1280 bytes at the start of each of the first 240
    // rows.
    for (uint32_t y = 0; y < h && y < bb_height; ++y)
      std::memcpy(&back_buffer[y * bb_width * 4], rgba + y * w * 4, std::min(w, bb_width) * 4);
  }

  // Both draw calls fill the first six fields by position, so a field added before state would
  // shift their initialisers.
  struct draw {
    gfx_primitive type;
    uint32_t count;
    uint32_t fvf;
    uint32_t stride;
    std::vector<uint8_t> vertices;
    gfx_draw_state state;
    gfxDeviceTexture* textures[gfx_stage_count] = {};
    bool from_buffer = false;
    uint32_t first_vertex = 0;
    // The drawn vertices as mesh vertices (draws in the mesh vertex format).
    const gfxVertex& vertex(size_t i) const { return reinterpret_cast<const gfxVertex*>(vertices.data())[i]; }
    // Meaningful only for draws whose stride is sizeof(gfxVertex); other formats have to be read
    // from vertices with their own stride.
    size_t vertex_count() const { return vertices.size() / sizeof(gfxVertex); }
  };
  gfx_draw_state state;
  gfxDeviceVertexBuffer* stream = nullptr;
  bool fail_vertex_buffers = false;
  int released_vertex_buffers = 0;
  std::map<uint32_t, gfx_device_light> lights;
  std::map<uint32_t, bool> lights_on;
  gfx_device_material material;
  gfxDeviceTexture* textures[gfx_stage_count] = {};
  matrix4x4 transforms[3];
  uint32_t fvf = 0;
  std::vector<draw> draws;

  struct upload {
    uint32_t width, height, format;
    node_vector<node_vector<uint8_t>> levels;
  };
  std::vector<upload> uploads;
  bool fail_uploads = false;
  int released_textures = 0;
  uint32_t next_name = 0;
  bool in_scene = false;
  gfxDeviceTexture* target = nullptr;
  uint32_t vp[4] = {};
  std::vector<uint8_t> back_buffer;  // R, G, B, A
  uint32_t bb_width = 0, bb_height = 0;

private:
  // Starts a fresh image of zero bytes and opens the viewport to the whole of it, so pixels from
  // before a reset are gone.
  void size_back_buffer() {
    bb_width = last_present.back_buffer_width, bb_height = last_present.back_buffer_height;
    back_buffer.assign(static_cast<size_t>(bb_width) * bb_height * 4, 0);
    vp[0] = vp[1] = 0, vp[2] = bb_width, vp[3] = bb_height;
  }
  uint32_t forced(uint32_t o, const char* what) const {
    auto it = adapters[o].fail.find(what);
    return it == adapters[o].fail.end() ? d3d_ok : it->second;
  }
};

}  // namespace zv
