#pragma once
// d3d_adapter: the renderer's examination of the display adapters and the creation of its device.
//
// Rules of the room:
// - gfxInit reads the display settings first, then makes the one d3d_system: every adapter is
//   examined in ordinal order (identity, accepted display modes, capabilities, detail flags) and
//   reported to the debug print. Two process-wide flags stop the start-up with a message box: an
//   adapter without display modes or with an 8-bit palette desktop sets d3d_desktop_color_too_low
//   (one such adapter anywhere is enough); no adapter that passed sets d3d_no_tnl.
// - Only the four sizes 640x480, 800x600, 1024x768 and 1280x1024 are accepted, each size and format
//   once whatever its refresh rates.
// - The device is made on the first adapter that passed, with hardware vertex processing (pure when
//   the adapter can) and the first depth format of D32, D24S8, D24X4S4, D24X8, D16, D15S1 that the
//   device accepts; when none is, the program ends through the device-result check.
// - Every device failure other than the expected "not available" and "invalid device" answers is
//   fatal through the device-result check (exit status 1).
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/graphics/device_backend.h"

namespace zv {

// Capability flags.
enum : uint32_t { cap_pure_device = 0x1, cap_hw_tnl = 0x2, cap_hw_lights = 0x200, cap_guard_band = 0x800 };
// Detail flags: bits 4-5 lighting scope, bits 6-7 shadow detail, and these.
enum : uint32_t { detail_cpu_vertices = 0x100, detail_d3d_lighting = 0x200, detail_env_maps = 0x400, detail_guard_band = 0x800 };

struct display_mode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  uint32_t render_target_format = 0;  // first of A8R8G8B8, A4R4G4B4, A1R5G5B5 usable as one; 0 none
};

class d3d_adapter {
public:
  bool init(uint32_t ordinal);
  void enumerate_modes();
  void read_caps();
  void apply_detail_settings();
  void set_detail_level(int32_t level);
  // The first mode of the display settings' size and depth, else 0.
  uint32_t find_settings_mode() const;
  // The render-target texture format for a display format (0 when none).
  uint32_t find_render_target_format(uint32_t display_format) const;

  present_params present;
  uint32_t capability_flags = 0;
  uint32_t detail_flags = 0;
  adapter_identity identity;
  node_vector<display_mode> modes;
  uint32_t desktop_width = 0, desktop_height = 0, desktop_format = 0;
  uint32_t desktop_render_target_format = 0;
  uint32_t selected_mode = 0;
  uint32_t ordinal = 0;
  device_caps caps;
  uint32_t clear_flags = 0;
  uint32_t vertex_buffer_usage = 0;
  bool passed = false;
};

class d3d_system {
public:
  // Examines every adapter of the device backend in ordinal order.
  d3d_system();
  ~d3d_system();
  d3d_system(const d3d_system&) = delete;
  d3d_system& operator=(const d3d_system&) = delete;

  // Creates the device on that adapter (see the rules above).
  bool select_adapter(int32_t index);
  // The first adapter that passed its examination, -1 when none did.
  int32_t first_passed() const;
  // Clears the current adapter and releases the device; returns the previous index.
  int32_t release_device();
  void release_adapters();

  node_vector<d3d_adapter> adapters;
  int32_t current = -1;
};

// Process-wide values of the adapter layer.
struct adapter_globals {
  d3d_system* system = nullptr;
  d3d_adapter* current = nullptr;  // the adapter of the device; null before device creation
  bool no_tnl = false;
  bool desktop_color_too_low = false;
  bool hires_shadows_enabled = true;
  // Chooses the CPU vertex kernels from the detail flags (installed by the vertex code).
  void (*select_vertex_funcs)() = nullptr;
};
adapter_globals& adapters();

// The device-result check: d3d_ok answers false; any other result is reported as a critical error
// "GFX ERROR: Direct3D failure on line %d of file %s: %s" and answers true.
bool gfxCheckD3DResult(uint32_t result, const char* file, int line);

}  // namespace zv
