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
  };
  counters stats;
  // Someone else drew on this GL context: every GL state the device keeps is sent again.
  void forget_gl_state();

private:
  bool ensure_context(void* window);
  bool make_buffers(const present_params& pp);
  void drop_buffers();
  void list_modes();
  // The combiner program, the stream buffer and the stage samplers (gl_draw.cpp).
  bool make_draw_objects();
  void drop_draw_objects();
  void apply_draw_state();
  void bind_vertex_format(uint32_t fvf, uint32_t stride);

  void* window_ = nullptr;
  void* context_ = nullptr;
  bool context_failed_ = false;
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
  uint32_t program_ = 0, vao_ = 0, stream_ = 0;
  uint32_t samplers_[gfx_stage_count] = {};
  int uniforms_[32] = {};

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
