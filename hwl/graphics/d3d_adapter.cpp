/*
 * Examines the display adapters and creates the graphics device on a chosen one. Building a
 * d3d_system runs init on each adapter, which lists modes, reads capabilities, derives detail
 * flags and prepares the presentation parameters; select_adapter later completes those parameters
 * with a depth format and creates the device. Device calls go through one backend pointer, which
 * must be set before a d3d_system is built. Results are also left in the shared adapter globals,
 * the renderer state and the display settings.
 */
#include "hwl/graphics/d3d_adapter.h"

#include <cstring>

#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/platform/display_settings.h"
#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

// Not owned: nothing here deletes it, so whoever sets it keeps the backend alive while it is in
// use.
device_backend* backend_ = nullptr;

device_backend& dev() {
  if (backend_ == nullptr) fatal_error_cstr("The renderer has no graphics device");
  return *backend_;
}

// A macro so that __LINE__ gives the line of the failing call and not that of a shared helper.
#define ZV_CHECK(result) gfxCheckD3DResult((result), "d3d_adapt", __LINE__)

bool accepted_size(uint32_t w, uint32_t h) {
  return (w == 640 && h == 480) || (w == 800 && h == 600) || (w == 1024 && h == 768) || (w == 1280 && h == 1024);
}

// The hook stays null until the vertex code installs it, and the choice is skipped until then.
void choose_kernels() {
  if (adapters().select_vertex_funcs != nullptr) adapters().select_vertex_funcs();
}

}  // namespace

void set_device_backend(device_backend* backend) { backend_ = backend; }
device_backend* get_device_backend() { return backend_; }

adapter_globals& adapters() {
  static adapter_globals g;
  return g;
}

bool gfxCheckD3DResult(uint32_t result, const char* file, int line) {
  if (result == d3d_ok) return false;
  // Scratch space for the result text; it has to live until gfxCriticalError has printed that
  // text.
  char buffer[64];
  gfxCriticalError("GFX ERROR: Direct3D failure on line %d of file %s: %s\n", line, file,
                   d3d_result_text(result, buffer));
  return true;
}

// Tries the formats in order of preference. "Not available" just moves on to the next one, while
// another failure goes to the result check.
uint32_t d3d_adapter::find_render_target_format(uint32_t display_format) const {
  for (uint32_t f : {fmt_a8r8g8b8, fmt_a4r4g4b4, fmt_a1r5g5b5}) {
    const uint32_t r = dev().check_texture_format(ordinal, display_format, true, f);
    if (r == d3d_ok) return f;
    if (r != d3d_err_notavailable) ZV_CHECK(r);
  }
  return 0;
}

// Depth is compared in bits, so formats of equal depth both match and the lower index wins. The
// fallback 0 is also the answer for an empty list, so a caller must know that a mode exists before
// indexing with it.
uint32_t d3d_adapter::find_settings_mode() const {
  const display_settings& d = display();
  for (uint32_t i = 0; i < modes.size(); ++i)
    if (static_cast<int32_t>(modes[i].width) == d.width && static_cast<int32_t>(modes[i].height) == d.height &&
        d3d_format_bits(modes[i].format) == d.depth)
      return i;
  return 0;
}

bool d3d_adapter::init(uint32_t ord) {
  ordinal = ord;
  ZV_CHECK(dev().identify(ordinal, identity));
  enumerate_modes();
  // The flag is process-wide and not cleared here, so once one adapter has set it, those examined
  // later stop at this point too.
  if (adapters().desktop_color_too_low) return false;
  read_caps();
  if ((capability_flags & cap_hw_tnl) == 0) return false;
  // The list has at least one mode by now, since an empty one sets the flag tested above. The
  // fallback index 0 is therefore valid in the lines below.
  selected_mode = find_settings_mode();

  present = present_params{};
  // A window shares the screen with the desktop, so it takes the desktop's format and a fixed
  // size; only full screen uses the selected mode.
  if (gfx().windowed) {
    present.back_buffer_width = 640;
    present.back_buffer_height = 480;
    present.back_buffer_format = desktop_format;
  } else {
    present.back_buffer_width = modes[selected_mode].width;
    present.back_buffer_height = modes[selected_mode].height;
    present.back_buffer_format = modes[selected_mode].format;
  }
  present.back_buffer_count = 1;
  present.swap_effect = 1;
  present.device_window = gfx().window;
  present.windowed = gfx().windowed;
  // The depth format is still open here; select_adapter writes it while trying the candidates.
  present.auto_depth_stencil = true;

  const adapter_identity& id = identity;
  gfxPrintf("\n=============== Adapter %lu ===============\n", static_cast<unsigned long>(ordinal));
  gfxPrintf("Name: %s\n", id.driver);
  gfxPrintf("Description: %s\n", id.description);
  // Each 32-bit half packs two 16-bit numbers: a high half of 0x0004000E prints as 4.14.
  gfxPrintf("Driver Version: %u.%u.%u.%u\n", id.version_high >> 16, id.version_high & 0xFFFF, id.version_low >> 16,
            id.version_low & 0xFFFF);
  gfxPrintf("Vendor ID: %08X\n", id.vendor_id);
  gfxPrintf("Device ID: %08X\n", id.device_id);
  gfxPrintf("SubSystem ID: %08X\n", id.subsys_id);
  gfxPrintf("Revision: %08X\n", id.revision);
  for (uint32_t i = 0; i < modes.size(); ++i)
    gfxPrintf("Mode[%02lu] = %lux%lux%sx%s\n", static_cast<unsigned long>(i), static_cast<unsigned long>(modes[i].width),
              static_cast<unsigned long>(modes[i].height), d3d_format_name(modes[i].format),
              d3d_format_name(modes[i].render_target_format));
  return true;
}

void d3d_adapter::enumerate_modes() {
  const uint32_t count = dev().mode_count(ordinal);
  // This early return leaves the mode list and the desktop fields as they were.
  if (count == 0) {
    adapters().desktop_color_too_low = true;
    return;
  }
  node_vector<display_mode> accepted;
  for (uint32_t i = 0; i < count; ++i) {
    raw_display_mode m;
    ZV_CHECK(dev().mode(ordinal, i, m));
    if (!accepted_size(m.width, m.height)) continue;
    bool seen = false;
    // Checked before the device is asked, so a mode listed again at another refresh rate costs no
    // second query once it has been accepted.
    for (const display_mode& a : accepted) seen = seen || (a.width == m.width && a.height == m.height && a.format == m.format);
    if (seen) continue;
    const uint32_t r = dev().check_device_type(ordinal, m.format, gfx().windowed);
    if (r == d3d_err_invaliddevice || r == d3d_err_notavailable) continue;
    ZV_CHECK(r);
    accepted.push_back({m.width, m.height, m.format, find_render_target_format(m.format)});
  }
  modes = accepted;
  // An index into the previous list means nothing in the new one; init chooses again afterwards.
  selected_mode = 0;
  clear_flags = 3;
  // A card that lists modes but none of the sizes the game can run in has nothing to select.
  if (modes.empty()) adapters().desktop_color_too_low = true;

  raw_display_mode desk;
  ZV_CHECK(dev().desktop_mode(ordinal, desk));
  // A palette desktop, or one whose format has no known depth, has too few colours.
  if (desk.format == fmt_p8 || d3d_format_bits(desk.format) == 0) adapters().desktop_color_too_low = true;
  desktop_width = desk.width;
  desktop_height = desk.height;
  desktop_format = desk.format;
  desktop_render_target_format = find_render_target_format(desk.format);
}

void d3d_adapter::read_caps() {
  capability_flags = 0;
  detail_flags = 0;
  ZV_CHECK(dev().caps(ordinal, caps));
  if (caps.hw_transform_and_light) capability_flags |= cap_hw_tnl;
  if (caps.pure_device) capability_flags |= cap_pure_device;
  // One edge reaching past zero is enough, outward being negative for left and top and positive
  // for right and bottom. Four zeros mean no guard band.
  if (caps.guard_band_left < 0 || caps.guard_band_top < 0 || caps.guard_band_right > 0 || caps.guard_band_bottom > 0)
    capability_flags |= cap_guard_band;
  if (caps.max_active_lights >= 8 && caps.directional_lights && caps.positional_lights)
    capability_flags |= cap_hw_lights;
  // Has to follow the tests above, because it copies bits out of capability_flags.
  apply_detail_settings();
  vertex_buffer_usage = 0;
}

void d3d_adapter::apply_detail_settings() {
  // Starts afresh from the two capability bits, dropping earlier detail choices. With both present
  // the value is 0xA00, and level 0 below turns it into 0xFB0.
  detail_flags = capability_flags & (cap_guard_band | cap_hw_lights);
  const int32_t level = display().detail_level;
  switch (level) {
    case 0:
      // 0x5B0 sets lighting scope 3, the upper shadow bit, CPU vertices and environment maps.
      // Clearing 0x40 then makes the shadow field exactly 2, even if it held 1 before.
      detail_flags = (detail_flags | 0x5B0) & ~0x40u;
      choose_kernels();
      break;
    case 1:
      // Clears the lighting and shadow fields, CPU vertices and environment maps; the guard band
      // and light bits stay.
      detail_flags &= ~0x5F0u;
      choose_kernels();
      break;
    case 2: {
      detail_flags |= detail_cpu_vertices;
      if (settings_get_flag("ENVMAP_ON", 0) != 0) detail_flags |= detail_env_maps;
      else detail_flags &= ~detail_env_maps;
      const int32_t lighting = settings_get_flag("DYNAMIC_LIGHTING_ON", 0);
      // The range test keeps the value inside its two bits. Lighting 2 becomes 0x20; a value
      // outside 0 to 3 leaves the field at the zero it has from the fresh start.
      if (lighting >= 0 && lighting <= 3) detail_flags = (detail_flags & ~0x30u) | static_cast<uint32_t>(lighting) << 4;
      const int32_t shadow = settings_get_flag("SHADOW_DETAIL", 0);
      if (shadow >= 0 && shadow <= 2) detail_flags = (detail_flags & ~0xC0u) | static_cast<uint32_t>(shadow) << 6;
      break;
    }
    default:
      gfxPrintf("INVALID DETAIL LEVEL SETTING: %i\n", level);
      break;
  }
}

// Changes the current flags in place, unlike apply_detail_settings. Level 2 therefore keeps the
// present lighting, shadow and environment map bits and reads no settings.
void d3d_adapter::set_detail_level(int32_t level) {
  if (level == 0) detail_flags = (detail_flags | 0x5B0) & ~0x40u;
  else if (level == 1) detail_flags &= ~0x5F0u;
  else if (level == 2) detail_flags |= detail_cpu_vertices;
  choose_kernels();
}

d3d_system::d3d_system() {
  const uint32_t count = dev().adapter_count();
  adapters.resize(count);
  int passed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    adapters[i].passed = adapters[i].init(i);
    passed += adapters[i].passed;
  }
  // The qualifier is needed because the member named adapters hides the function here. A machine
  // with no adapters also counts as none passed.
  zv::adapters().no_tnl = passed == 0;
}

d3d_system::~d3d_system() {
  // The current pointer and the display settings refer into the adapter list, so they are dropped
  // before the list is cleared.
  release_device();
  release_adapters();
}

int32_t d3d_system::first_passed() const {
  for (size_t i = 0; i < adapters.size(); ++i)
    if (adapters[i].passed) return static_cast<int32_t>(i);
  return -1;
}

bool d3d_system::select_adapter(int32_t index) {
  adapter_globals& g = zv::adapters();
  if (g.current != nullptr && index == current) return true;
  // Refuses the -1 that first_passed gives when nothing passed. The passed flag is not read here,
  // so picking a suitable adapter is the caller's part.
  if (index < 0 || index >= static_cast<int32_t>(adapters.size())) return false;
  current = index;
  d3d_adapter& a = adapters[static_cast<size_t>(index)];
  // Points into the vector, which must not be resized or cleared until release_device has reset
  // this.
  g.current = &a;
  display_set_adapter_flags(&a.detail_flags);
  uint32_t behaviour = create_hardware_vertexprocessing;
  if (a.capability_flags & cap_pure_device) {
    behaviour |= create_puredevice;
    gfxPrintf("Selecting Adapter[%lu]: Pure Hardware Vertex Processing.\n", static_cast<unsigned long>(index));
  } else {
    gfxPrintf("Selecting Adapter[%lu]: Hardware Vertex Processing.\n", static_cast<unsigned long>(index));
  }
  static const uint32_t depth_formats[] = {fmt_d32, fmt_d24s8, fmt_d24x4s4, fmt_d24x8, fmt_d16, fmt_d15s1};
  uint32_t result = d3d_err_notavailable;
  int tried = 0;
  for (uint32_t f : depth_formats) {
    ++tried;
    // Written before each attempt, so after the break it names the format the device accepted.
    a.present.depth_stencil_format = f;
    result = dev().create_device(a.ordinal, gfx().window, behaviour, a.present);
    if (result == d3d_ok) break;
  }
  ZV_CHECK(result);
  // The fifth and sixth candidates are D16 and D15S1. Success with D24X8 stops at 4 and gives
  // false; D16 stops at 5 and gives true.
  display().depth_buffer_16 = tried >= 5;
  gfxPrintf("Depth Buffer Format: %s\n", d3d_format_name(a.present.depth_stencil_format));
  // Needs shadow detail 2 or more and a render-target format for the selected mode. Flags of 0x5B0
  // shifted right by 6 give 0x16, whose low two bits are 2, so they qualify.
  const bool shadows = ((a.detail_flags >> 6) & 3) >= 2 && !a.modes.empty() &&
                       a.modes[a.selected_mode].render_target_format != 0;
  g.hires_shadows_enabled = shadows;
  gfxPrintf(shadows ? "Enabling high resolution shadows.\n" : "High resolution shadows disabled.\n");
  gfx().screen_width = static_cast<int>(a.present.back_buffer_width);
  gfx().screen_height = static_cast<int>(a.present.back_buffer_height);
  display_settings_save();
  return true;
}

// May be called again without a device: the backend is then left alone and the answer is -1.
// Otherwise the returned index can be given to select_adapter to make the device again.
int32_t d3d_system::release_device() {
  const int32_t previous = current;
  adapter_globals& g = zv::adapters();
  if (g.current != nullptr) dev().release_device();
  g.current = nullptr;
  display_set_adapter_flags(nullptr);
  current = -1;
  return previous;
}

void d3d_system::release_adapters() { adapters.clear(); }

}  // namespace zv
