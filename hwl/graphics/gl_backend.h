#pragma once
// gl_backend: the graphics device on OpenGL 3.3 core through SDL.
//
// Rules of the room:
// - One adapter: the GL implementation behind SDL's primary display. Its identity comes from the GL
//   strings; its capabilities from the context (hardware transform and lighting means a 3.3 core
//   context could be made on the window; the largest texture from GL) and from the configurable
//   table below for what GL does not say.
// - The back buffer is an off-screen image (framebuffer object) of the presentation size and format
//   with a depth buffer of the presentation's depth format; presenting scales it onto the window
//   and swaps. So every display mode is a back-buffer size: the four game sizes are offered in the
//   desktop's format and in R5G6B5 where the GL can render it, followed by SDL's own display modes
//   (the examination keeps one entry per size and format).
// - Rendering uses the original's orientation and depth range (row 0 at the top, depth 0 to 1)
//   through ARB_clip_control when the GL has it.
// - GL has no lost device; simulate_loss makes the next cooperative-level test answer "device not
//   reset" so the reset path can be exercised.
// - Drawing sends only what differs from what the GL holds: fixed-function states, the program,
//   each unit's texture and sampler, each program's uniforms, the vertex array. Every combination
//   of enabled stages, their operations, the textures they read, the alpha test and screen-space
//   or transformed vertices is a GLSL program of its own, made at its first draw. Vertices drawn
//   from memory go into one streaming ring (a fresh store when it is full), read through one
//   vertex layout per vertex format. Quads (strips of two triangles) that follow each other with
//   the same state wait and are drawn as one; any change of state, target, viewport, a clear, a
//   read-back, a texture release or the end of the frame's drawing (flush_draws) draws them first.
// - Every render texture has a depth buffer of its own size.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/graphics/device_backend.h"

namespace zv {

// What the GL does not tell and the original's device reported; the defaults suit the game.
struct gl_caps_config {
  bool pure_device = true;
  uint32_t max_active_lights = 0;  // hardware lights off: lighting stays on the CPU
  uint32_t max_texture_stages = 8;
  bool square_only_textures = false;
  uint32_t max_texture_aspect_ratio = 0;
  float guard_band = 16384.0f;
  uint32_t depth_formats[6] = {75, 77, 80, 0, 0, 0};  // D24S8, D24X8, D16 accepted
};

class gl_backend : public device_backend {
public:
  gl_backend();
  ~gl_backend() override;

  gl_caps_config config;

  uint32_t adapter_count() override;
  uint32_t identify(uint32_t ordinal, adapter_identity& out) override;
  uint32_t mode_count(uint32_t ordinal) override;
  uint32_t mode(uint32_t ordinal, uint32_t index, raw_display_mode& out) override;
  uint32_t desktop_mode(uint32_t ordinal, raw_display_mode& out) override;
  uint32_t check_device_type(uint32_t ordinal, uint32_t format, bool windowed) override;
  uint32_t check_texture_format(uint32_t ordinal, uint32_t display_format, bool render_target,
                                uint32_t format) override;
  uint32_t caps(uint32_t ordinal, device_caps& out) override;
  uint32_t create_device(uint32_t ordinal, void* focus_window, uint32_t behaviour, present_params& pp) override;
  uint32_t reset_device(present_params& pp) override;
  uint32_t test_cooperative_level() override;
  void release_device() override;

  void clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  void present() override;
  uint32_t begin_scene() override;
  uint32_t end_scene() override;
  void set_render_target(gfxDeviceTexture* target) override;
  void set_viewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) override;
  void set_wireframe(bool on) override;
  void set_default_states() override;
  bool upload_texture(gfxDeviceTexture& texture, const node_vector<node_vector<uint8_t>>& levels) override;
  bool make_render_texture(gfxDeviceTexture& texture) override;
  void release_texture(gfxDeviceTexture& texture) override;
  void set_render_state(gfx_rs state, uint32_t value) override;
  void set_stage_state(uint32_t stage, gfx_tss state, uint32_t value) override;
  void set_texture(uint32_t stage, gfxDeviceTexture* texture) override;
  void set_transform(gfx_transform which, const matrix4x4& m) override;
  void set_vertex_format(uint32_t fvf) override;
  void draw_primitive_up(gfx_primitive type, uint32_t primitive_count, const void* vertices, uint32_t stride) override;
  bool make_vertex_buffer(gfxDeviceVertexBuffer& buffer) override;
  void release_vertex_buffer(gfxDeviceVertexBuffer& buffer) override;
  void set_stream_source(gfxDeviceVertexBuffer* buffer) override;
  void draw_primitive(gfx_primitive type, uint32_t first_vertex, uint32_t primitive_count) override;
  void flush_draws() override;
  void set_light(uint32_t index, const gfx_device_light& light) override;
  void enable_light(uint32_t index, bool on) override;
  void set_material(const gfx_device_material& material) override;
  bool read_back_buffer(node_vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) override;
  void write_back_buffer(const uint8_t* rgba, uint32_t width, uint32_t height) override;

  void simulate_loss() { lost_ = true; }

  // What the device has done, for measurements and tests.
  struct counters {
    uint64_t draws = 0;          // GL draw calls
    uint64_t programs = 0;       // stage programs made
    uint64_t state_sends = 0;    // GL calls that set drawing state: states, bindings, uniforms
    uint64_t stream_stores = 0;  // stores given to the buffer of vertices drawn from memory
    uint64_t layouts = 0;        // vertex layouts specified for vertices drawn from memory
    uint64_t window_copies = 0;  // presents that copied the back buffer into the window
  };
  counters stats;
  // Someone else drew on this GL context: every GL state the device keeps is sent again.
  void forget_gl_state();

private:
  bool ensure_context(void* window);
  bool make_buffers(const present_params& pp);
  void drop_buffers();
  void list_modes();

  // Drawing (gl_draw.cpp). The stage cascade and alpha test of a draw become a GLSL program of
  // their own, made the first time that combination is drawn and kept; what a program reads besides
  // (the texture factor, the alpha reference, the viewport, the transforms) are its uniforms.
  struct program_key {
    uint8_t pretransformed = 0;
    uint8_t stages = 0;      // enabled stages, up to the first whose colour operation is disable
    uint8_t alpha_func = 0;  // 0: no alpha test
    uint8_t bound = 0;       // bit per stage: a texture is bound
    uint8_t ops[gfx_stage_count][6] = {};  // colour operation and arguments, alpha operation and arguments
    bool operator==(const program_key& o) const;
  };
  struct gl_program {
    program_key key;
    uint32_t name = 0;  // 0: it could not be made
    int viewport = -1, world = -1, view = -1, projection = -1, tfactor = -1, alpha_ref = -1;
    // What it was last given (valid false: nothing yet).
    bool valid = false;
    float viewport_value[4] = {}, tfactor_value[4] = {}, alpha_ref_value = 0;
    matrix4x4 world_value, view_value, projection_value;
  };
  // The stream's vertex layout of one vertex format and stride.
  struct stream_layout {
    uint32_t fvf = 0, stride = 0, array = 0;
  };

  bool make_draw_objects();
  void drop_draw_objects();
  // Sends what differs from the GL's state for the next draw; false when nothing can be drawn.
  bool apply_draw_state();
  gl_program* program_for(const program_key& key);
  void specify_vertex_format(uint32_t fvf, uint32_t stride, uintptr_t base);
  uint32_t stream_array(uint32_t fvf, uint32_t stride);
  // Copies vertices into the stream's ring; the answer is the first vertex's index in it.
  uint32_t stream_vertices(const void* data, uint32_t bytes, uint32_t stride);
  void use_program(uint32_t name);
  void bind_array(uint32_t name);
  void bind_texture(uint32_t unit, uint32_t name);
  void bind_sampler(uint32_t unit, uint32_t name);
  // Unit 0 made active for binding a texture outside drawing; unbound again afterwards.
  void scratch_unit();
  // Quads that follow each other with the same state are drawn as one: the pending ones now.
  void flush_quads();
  bool quad_pending() const { return quad_count_ != 0; }
  // The GL no longer has a texture or a vertex array of that name bound anywhere.
  void forget_texture_name(uint32_t name);
  void forget_array_name(uint32_t array, uint32_t buffer);

  void* window_ = nullptr;
  void* context_ = nullptr;
  bool context_failed_ = false;
  bool headless_ = false;  // SDL's offscreen driver: the window is never shown
  bool lost_ = false;
  int max_texture_size_ = 0;
  bool rgb565_renderable_ = false;
  node_vector<raw_display_mode> modes_;
  uint32_t fbo_ = 0, color_ = 0, depth_ = 0;
  present_params present_;
  gfxDeviceTexture* target_ = nullptr;
  int viewport_[4] = {};  // x, y from the top, width, height
  bool in_scene_ = false;

  // Fixed-function state as set, and what the GL was last given of it.
  gfx_draw_state state_;
  gfx_draw_state applied_;
  bool applied_valid_ = false;
  gfxDeviceTexture* textures_[gfx_stage_count] = {};
  matrix4x4 transforms_[3];
  uint32_t fvf_ = 0;

  bool draw_objects_failed_ = false;
  node_vector<gl_program*> programs_;
  gl_program* current_program_ = nullptr;
  uint32_t samplers_[4] = {};  // wrap or clamp in u, then in v
  uint32_t stream_ = 0, quad_indices_ = 0;
  uint32_t stream_size_ = 0, stream_at_ = 0;
  node_vector<stream_layout> layouts_;
  // The GL's bindings as last set (~0u: not known).
  uint32_t bound_program_ = ~0u, bound_array_ = ~0u, bound_buffer_ = ~0u, active_unit_ = ~0u;
  uint32_t unit_texture_[gfx_stage_count] = {};
  uint32_t unit_sampler_[gfx_stage_count] = {};
  // Quads waiting to be drawn as one, with their vertex format.
  node_vector<uint8_t> quad_vertices_;
  uint32_t quad_count_ = 0, quad_fvf_ = 0, quad_stride_ = 0;

  // Mesh drawing (gl_mesh_draw.cpp): the bound static buffer and the device lights.
  static constexpr uint32_t light_slots = 256;
  gfxDeviceVertexBuffer* stream_source_ = nullptr;
  gfx_device_light lights_[light_slots];
  bool lights_on_[light_slots] = {};
  gfx_device_material material_;
};

// The SDL pixel format of the primary display as a device format code (X8R8G8B8 when unknown).
uint32_t sdl_format_to_device(uint32_t sdl_format);

}  // namespace zv
