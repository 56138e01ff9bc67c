#pragma once
// device_backend: what the renderer asks of the graphics device, in the shape its adapter and device
// code expects: adapters with identities, display modes and capabilities, format checks, device
// creation and reset with presentation parameters, answered with device result codes
// (device_formats.h).
//
// Rules of the room:
// - The OpenGL backend (gl_backend.h) answers from SDL's displays and a GL 3.3 core context; the
//   scriptable fake of hwl/graphics/testing/fake_device.h answers for tests. The renderer holds one
//   backend (set_device_backend) and never touches GL or SDL itself.
// - Every query answers d3d_ok or a failure code; failures other than the ones a caller expects
//   ("not available", "invalid device") go to the renderer's fatal device-result check.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/matrix4x4.h"
#include "hwl/graphics/device_states.h"
#include "hwl/graphics/gfx_vertex.h"

namespace zv {

struct gfxDeviceTexture;
struct gfxDeviceVertexBuffer;

struct adapter_identity {
  char driver[512] = {};
  char description[512] = {};
  uint32_t version_high = 0;  // product and version words
  uint32_t version_low = 0;   // sub-version and build words
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t subsys_id = 0;
  uint32_t revision = 0;
  uint8_t device_identifier[16] = {};
};

struct raw_display_mode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh = 0;
  uint32_t format = 0;
};

struct device_caps {
  bool hw_transform_and_light = false;
  bool pure_device = false;
  float guard_band_left = 0, guard_band_top = 0, guard_band_right = 0, guard_band_bottom = 0;
  uint32_t max_active_lights = 0;
  bool directional_lights = false;
  bool positional_lights = false;
  uint32_t max_texture_width = 0;
  uint32_t max_texture_height = 0;
  uint32_t max_texture_stages = 0;
  bool square_only_textures = false;
  uint32_t max_texture_aspect_ratio = 0;  // 0: none
};

// Presentation parameters: what the device is created and reset with.
struct present_params {
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  uint32_t back_buffer_format = 0;
  uint32_t back_buffer_count = 0;
  uint32_t multisample = 0;
  uint32_t swap_effect = 0;  // 1: discard
  void* device_window = nullptr;
  bool windowed = false;
  bool auto_depth_stencil = false;
  uint32_t depth_stencil_format = 0;
  uint32_t flags = 0;
  uint32_t refresh_rate = 0;
  uint32_t presentation_interval = 0;
};

// Behaviour flags of device creation.
enum : uint32_t { create_hardware_vertexprocessing = 0x40, create_puredevice = 0x10 };

class device_backend {
public:
  virtual ~device_backend() = default;

  // Adapters.
  virtual uint32_t adapter_count() = 0;
  virtual uint32_t identify(uint32_t ordinal, adapter_identity& out) = 0;
  virtual uint32_t mode_count(uint32_t ordinal) = 0;
  virtual uint32_t mode(uint32_t ordinal, uint32_t index, raw_display_mode& out) = 0;
  virtual uint32_t desktop_mode(uint32_t ordinal, raw_display_mode& out) = 0;
  // Whether a display and back-buffer format can drive the device (windowed or full screen).
  virtual uint32_t check_device_type(uint32_t ordinal, uint32_t format, bool windowed) = 0;
  // Whether a texture format (as a render target when asked) works with a display format.
  virtual uint32_t check_texture_format(uint32_t ordinal, uint32_t display_format, bool render_target,
                                        uint32_t format) = 0;
  virtual uint32_t caps(uint32_t ordinal, device_caps& out) = 0;

  // The device.
  virtual uint32_t create_device(uint32_t ordinal, void* focus_window, uint32_t behaviour, present_params& pp) = 0;
  // Re-creates the device's buffers with new presentation parameters.
  virtual uint32_t reset_device(present_params& pp) = 0;
  // d3d_ok, or "device lost" / "device not reset" after a loss.
  virtual uint32_t test_cooperative_level() = 0;
  virtual void release_device() = 0;

  // Drawing. Clears touch only the current viewport of the current target.
  virtual void clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
  // Shows the back buffer.
  virtual void present() = 0;
  // A device scene around drawing; ending one that was not begun fails (the caller ignores it).
  virtual uint32_t begin_scene() = 0;
  virtual uint32_t end_scene() = 0;
  // The target of drawing and clears (null: the back buffer, with its depth buffer).
  virtual void set_render_target(gfxDeviceTexture* target) = 0;
  // Pixels from the target's top left; depth range min_z..max_z.
  virtual void set_viewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) = 0;
  virtual void set_wireframe(bool on) = 0;
  // The renderer's default states: no lighting, alpha blending on with add, source alpha / inverse
  // source alpha, no alpha test, depth test and writes on with less-or-equal, no culling, no fog,
  // texture factor 0, no depth bias; stages 0-3 disabled with anisotropic filtering, linear mips and
  // a level-of-detail bias of -0.75. Textures stay bound.
  virtual void set_default_states() = 0;

  // Textures: levels[i] holds level i's texels in the texture's format (rows top first).
  virtual bool upload_texture(gfxDeviceTexture& texture, const node_vector<node_vector<uint8_t>>& levels) = 0;
  // Makes the texture a render target of its size and format, with a depth buffer of its own.
  virtual bool make_render_texture(gfxDeviceTexture& texture) = 0;
  // Frees the device's objects of a texture; no stage goes on naming it.
  virtual void release_texture(gfxDeviceTexture& texture) = 0;
  // Fixed-function drawing (device_states.h). States stay until set again or until the defaults.
  virtual void set_render_state(gfx_rs state, uint32_t value) = 0;
  virtual void set_stage_state(uint32_t stage, gfx_tss state, uint32_t value) = 0;
  // The texture a stage reads (null: none).
  virtual void set_texture(uint32_t stage, gfxDeviceTexture* texture) = 0;
  // Row-major matrices of row vectors (p' = p * M).
  virtual void set_transform(gfx_transform which, const matrix4x4& m) = 0;
  // The format of the vertices of the next draws.
  virtual void set_vertex_format(uint32_t fvf) = 0;
  // Draws primitive_count primitives from vertices in memory, stride bytes apart, in the current format.
  virtual void draw_primitive_up(gfx_primitive type, uint32_t primitive_count, const void* vertices,
                                 uint32_t stride) = 0;
  // Static vertex buffers of mesh vertices: the device's buffer is made from buffer.vertices
  // (false when it cannot be); releasing it leaves the vertices.
  virtual bool make_vertex_buffer(gfxDeviceVertexBuffer& buffer) = 0;
  virtual void release_vertex_buffer(gfxDeviceVertexBuffer& buffer) = 0;
  // The buffer draw_primitive reads (null: none).
  virtual void set_stream_source(gfxDeviceVertexBuffer* buffer) = 0;
  // Draws primitive_count primitives from the stream source, beginning at first_vertex.
  virtual void draw_primitive(gfx_primitive type, uint32_t first_vertex, uint32_t primitive_count) = 0;
  // The end of a frame's drawing: a device that holds draws back to join them hands them on now.
  virtual void flush_draws() {}
  // The device's own lighting (render state lighting on): lights by index, each enabled or not,
  // and the material.
  virtual void set_light(uint32_t index, const gfx_device_light& light) = 0;
  virtual void enable_light(uint32_t index, bool on) = 0;
  virtual void set_material(const gfx_device_material& material) = 0;

  // The back buffer's pixels as 8-bit R, G, B, A, top row first.
  virtual bool read_back_buffer(node_vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) = 0;
  // Writes an image (8-bit R, G, B, A, top row first) into the back buffer's top-left area.
  virtual void write_back_buffer(const uint8_t* rgba, uint32_t width, uint32_t height) = 0;
};

void set_device_backend(device_backend* backend);
device_backend* get_device_backend();

}  // namespace zv
