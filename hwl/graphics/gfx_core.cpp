/*
 * Starts and stops the renderer and provides its common services: printing, file reading, memory,
 * reset callbacks and the table of render hooks. Printing, reading and memory go to the host
 * program's hooks where set, and to a built-in fallback otherwise. gfx_init makes the name banks,
 * then the device system, and installs the render hooks only once an adapter is selected;
 * gfx_shutdown also copes with a start that stopped early. Mode switches and device resets both
 * release the buffer textures beforehand, then create them again and set the default states.
 */
#include "hwl/graphics/gfx_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/host_path.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/display_info.h"
#include "hwl/graphics/gfx_bank.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/gfx_quads.h"
#include "hwl/graphics/gfx_surfaces.h"
#include "hwl/graphics/mesh_file.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/textures.h"
#include "hwl/platform/display_settings.h"

namespace zv {
namespace {

// A pair is identified by its restore function alone: adding a known restore with a different
// release leaves the old pair in place. Either function may be null and is then skipped when the
// callbacks run.
struct reset_pair {
  void (*restore)();
  void (*release)();
};
reset_pair reset_pairs[4];
int reset_count = 0;

device_backend& dev() { return *get_device_backend(); }

}  // namespace

gfx_state& gfx() {
  static gfx_state state;
  return state;
}

// Null when the backend in use is not a gl_backend, so callers must test the result.
gl_backend* gfx_gl() { return dynamic_cast<gl_backend*>(get_device_backend()); }

void gfx_set_file_hooks(const gfxFileHooks& hooks) { gfx().hooks = hooks; }

void gfx_set_window(void* window, bool windowed) {
  gfx().window = window;
  gfx().windowed = windowed;
}

bool gfx_no_tnl() { return adapters().no_tnl; }
bool gfx_desktop_color_too_low() { return adapters().desktop_color_too_low; }

void gfx_print(const char* text) {
  if (gfx().hooks.print != nullptr) {
    gfx().hooks.print(text);
    return;
  }
  std::fputs(text, stderr);
  debug_output_hook(text);
}

// With a hook set, this returns whenever the hook does, so code after a call must not count on the
// program having ended. Without one it exits with status 1.
void gfx_critical_error(const char* text) {
  if (gfx().hooks.critical_error != nullptr) {
    gfx().hooks.critical_error(text);
    return;
  }
  gfx_print(text);
  std::fflush(stderr);
  std::exit(1);
}

int gfx_screen_width() { return gfx().screen_width; }
int gfx_screen_height() { return gfx().screen_height; }

void gfx_add_reset_callback(void (*restore)(), void (*release)()) {
  for (int i = 0; i < reset_count; ++i)
    if (reset_pairs[i].restore == restore) return;
  if (reset_count == 4) {
    // The table holds four pairs; a fifth has nowhere to go.
    gfx_print("GFX ERROR: gfxAddResetCallback(): no room for a fifth reset callback !\n");
    return;
  }
  reset_pairs[reset_count++] = {restore, release};
}

void gfx_remove_reset_callback(void (*restore)()) {
  for (int i = 0; i < reset_count; ++i) {
    if (reset_pairs[i].restore != restore) continue;
    // Closing the gap by shifting keeps the remaining callbacks in the order they were added.
    for (int j = i + 1; j < reset_count; ++j) reset_pairs[j - 1] = reset_pairs[j];
    --reset_count;
    return;
  }
}

int gfx_reset_callback_count() { return reset_count; }

void gfx_run_restore_callbacks() {
  for (int i = 0; i < reset_count; ++i)
    if (reset_pairs[i].restore != nullptr) reset_pairs[i].restore();
}

void gfx_run_release_callbacks() {
  for (int i = 0; i < reset_count; ++i)
    if (reset_pairs[i].release != nullptr) reset_pairs[i].release();
}

bool gfx_read_file(const char* name, gfxFileBuf* buf, uint32_t flags) {
  if (gfx().hooks.read_file != nullptr) return gfx().hooks.read_file(name, buf, flags);
  const std::string host(host_path(name).c_str());
  const int fd = ::open(host.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  // Directories and devices are refused, and the size limit makes the narrowing to int32_t below
  // lossless.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0x7FFFFFFF;
  const auto size = ok ? static_cast<int32_t>(st.st_size) : 0;
  // An empty file still gets a one-byte block, so a successful read of 0 bytes also hands over a
  // block for gfx_release_file to free.
  void* block = ok ? gfx_mem_alloc(size > 0 ? size : 1, 0) : nullptr;
  if (ok) {
    int32_t done = 0;
    // read may deliver fewer bytes than asked for, hence the loop. An error or an early end of
    // file leaves done short of size, and the whole read then fails with buf untouched.
    while (done < size) {
      const ssize_t n = ::read(fd, static_cast<char*>(block) + done, static_cast<size_t>(size - done));
      if (n <= 0) break;
      done += static_cast<int32_t>(n);
    }
    if (done != size) {
      char line[600];
      std::snprintf(line, sizeof line, "GFX ERROR: Can't read \"%s\" !\n", name);
      gfx_print(line);
      gfx_mem_free(block);
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) return false;
  buf->data = block;
  buf->aux = nullptr;
  buf->size = size;
  return true;
}

void gfx_release_file(gfxFileBuf* buf) {
  if (gfx().hooks.release_file != nullptr) {
    gfx().hooks.release_file(buf);
    return;
  }
  gfx_mem_free(buf->data);
  if (buf->aux != nullptr) gfx_mem_free(buf->aux);
  buf->data = nullptr;
  buf->aux = nullptr;
  buf->size = 0;
}

// Looks at the host's file system even when a read hook is set. True means that the path could be
// opened for reading.
bool gfx_file_exists(const char* name) {
  const std::string host(host_path(name).c_str());
  const int fd = ::open(host.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A hook receives the alignment as given; the fallback turns 0 or less into 1. The alloc and free
// hooks belong together and must not change while blocks are out, or a block would be returned to
// an allocator it did not come from.
void* gfx_mem_alloc(int32_t size, int32_t alignment) {
  if (gfx().hooks.alloc != nullptr) return gfx().hooks.alloc(size, alignment);
  return mem_alloc_aligned(alignment <= 0 ? 1 : alignment, size);
}

void gfx_mem_free(void* block) {
  if (gfx().hooks.free != nullptr) {
    gfx().hooks.free(block);
    return;
  }
  mem_free(block);
}

render_hooks& gfx_render_hooks() {
  static render_hooks hooks;
  return hooks;
}

render_hooks& platform_render_functions() {
  static render_hooks functions;
  return functions;
}

// Needs platform_render_functions filled in beforehand, since the pointers are copied here. The
// table is cleared first, so the light hooks are null unless the adapter has the D3D lighting
// flag. The list and clip hooks are set last because they take their functions from the finished
// table.
void gfx_install_render_hooks() {
  render_hooks& h = gfx_render_hooks();
  const render_hooks& p = platform_render_functions();
  h = render_hooks{};
  h.section_draw = p.section_draw;
  h.quad_draw = p.quad_draw;
  h.device_state = p.device_state;
  h.mesh_load = p.mesh_load;
  h.mesh_release = p.mesh_release;
  h.scratch_create = p.scratch_create;
  h.frame_reset = p.frame_reset;
  h.scratch_close = p.scratch_close;
  h.view_transforms = p.view_transforms;
  h.before_switch = [] {};
  h.after_switch = [] {};
  d3d_adapter* a = adapters().current;
  if (a != nullptr && (a->detail_flags & detail_d3d_lighting)) {
    gfx_print("Using D3D lighting.\n");
    h.directional_light = p.directional_light;
    for (int i = 0; i < 3; ++i) h.point_light[i] = p.point_light[i];
  }
  if (a != nullptr) a->vertex_buffer_usage &= ~0x20u;
  gfx_heap_reset();
  if (adapters().select_vertex_funcs != nullptr) adapters().select_vertex_funcs();
  list_hooks lh;
  lh.view_transforms = h.view_transforms;
  lh.frame_reset = h.frame_reset;
  lh.reset_scratch = gfx_list_reset_scratch;
  set_list_hooks(lh);
  set_clip_rect_hook(h.view_transforms);
}

void gfx_set_default_render_states() {
  dev().set_default_states();
  // The device is back at its defaults, so nothing cached describes it any more.
  gfx_reset_state_cache();
  // Runs after the defaults and the cache reset, so the states this hook sets are not overwritten
  // by them.
  if (gfx_render_hooks().device_state != nullptr) gfx_render_hooks().device_state();
}

namespace {

bool banks_made = false;
gfx_bank* mesh_bank = nullptr;
char mesh_prefix[260] = "";

void release_buffers() {
  gfx_release_buffer_textures();
}

// Runs before the mode change but calls the slot named after_switch, the one gfx_shutdown also
// uses for its clean-up. switch_after likewise calls before_switch, as gfx_init does once the
// device is up.
void switch_before() {
  gfx_release_buffer_textures();
  if (gfx_render_hooks().after_switch != nullptr) gfx_render_hooks().after_switch();  // [10]
}

void switch_after() {
  if (gfx_render_hooks().before_switch != nullptr) gfx_render_hooks().before_switch();  // [9]
  gfx_create_buffer_textures();
  // A 640 by 480 screen passes 639 and 479 here.
  gfx_set_viewport(0, 0, static_cast<float>(gfx().screen_width - 1), static_cast<float>(gfx().screen_height - 1));
  gfx_set_default_render_states();
}

}  // namespace

// Callers learn of a failed start from gfx_no_tnl, gfx_desktop_color_too_low or a null current
// adapter, as nothing is returned. On the early returns the banks and the device system stay
// allocated until gfx_shutdown.
void gfx_init() {
  char dashes[74];
  std::memset(dashes, '-', 72);
  dashes[72] = '\n';
  dashes[73] = '\0';
  gfx_print(dashes);
  display_settings_load();
  gfx_clear_fonts();
  gfx_set_texture_path("");
  mesh_prefix[0] = '\0';
  gfx_create_texture_bank();
  mesh_bank = new gfx_bank();
  banks_made = true;
  adapter_globals& a = adapters();
  // Cleared ahead of the d3d_system constructor because both flags are tested right after it; a
  // later clear would wipe out its findings.
  a.no_tnl = a.desktop_color_too_low = false;
  a.system = new d3d_system();
  if (a.no_tnl || a.desktop_color_too_low) return;
  // The device goes on the first adapter that passed its examination.
  a.system->select_adapter(a.system->first_passed());
  if (a.current == nullptr) return;
  gfx_install_render_hooks();
  set_mode_switch_hooks({switch_before, switch_after});

  dev().clear(a.current->clear_flags, 0, 0.0f, 0);
  dev().present();
  if (gfx_render_hooks().before_switch != nullptr) gfx_render_hooks().before_switch();  // [9]
  gfx_list_reset_scratch();
  gfx_heap_restore(0);
  if (gfx_render_hooks().frame_reset != nullptr) gfx_render_hooks().frame_reset();
  // Has to come before the root scene, which is given the back buffer texture.
  gfx_create_buffer_textures();
  gfx_init_root_scene(gfx_back_buffer_texture(), a.current->clear_flags);
  gfx_set_default_render_states();
  gfx_set_ignore_texture_limits(1);
  gfx_load_builtin_font();
  gfx_start_clock();
}

// Contents go before their containers: mesh files and textures are released while the banks still
// exist, and the device system is deleted after them. The hook table is emptied only at the end
// because after_switch is still called from it.
void gfx_shutdown() {
  adapter_globals& a = adapters();
  if (a.current != nullptr) dev().end_scene();
  release_buffers();
  gfx_release_mesh_files();
  gfx_heap_reset();
  gfx_list_new_level();
  if (gfx_render_hooks().after_switch != nullptr) gfx_render_hooks().after_switch();  // [10]
  gfx_release_textures_for_shutdown();
  gfx_run_release_callbacks();
  if (gfxTexture* font = gfx_builtin_font_texture()) {
    // The font may have been counted several times. Setting the count to 1 makes the single
    // release below the last one.
    if (gfx_bank::entry* e = gfx_texture_bank()->lookup(font->name)) e->count = 1;
    gfx_release_texture(font);
    gfx_set_builtin_font_texture(nullptr);
  }
  gfx_destroy_remaining_textures();
  if (banks_made) {
    // The bank's destructor frees only its head and terminal entry, so entries still linked at
    // this point would leak.
    delete mesh_bank;
    mesh_bank = nullptr;
    gfx_destroy_texture_bank();
    banks_made = false;
  }
  if (a.system != nullptr) {
    if (a.current != nullptr) dev().clear(a.current->clear_flags, 0, 0.0f, 0);
    delete a.system;
    a.system = nullptr;
  }
  gfx_render_hooks() = render_hooks{};
  set_list_hooks(list_hooks{});
  set_clip_rect_hook(nullptr);
}

// Does nothing unless the device reports that it is ready to be reset, so it can be called
// repeatedly while the device is lost. Direct3D requires such buffers to be released before a
// reset. The restore callbacks come last, when buffer textures and default states are in place
// again.
void gfx_reset_device() {
  adapter_globals& a = adapters();
  if (a.current == nullptr || dev().test_cooperative_level() != d3d_err_devicenotreset) return;
  gfx_print("Resetting D3D Device.\n");
  release_buffers();
  dev().reset_device(a.current->present);
  gfx_create_buffer_textures();
  gfx_set_default_render_states();
  gfx_run_restore_callbacks();
  // The sounds a deactivation paused are resumed by the program entry at the re-activation.
}

gfx_bank* gfx_mesh_bank() { return mesh_bank; }
const char* gfx_mesh_prefix() { return mesh_prefix; }

// With a read hook the path replaces the prefix; without one it is appended, so "a/" followed by
// "b/" gives "a/b/" until gfx_init empties it. Text beyond 259 characters is cut off.
void gfx_set_mesh_path(const char* path) {
  if (gfx().hooks.read_file != nullptr) {
    std::snprintf(mesh_prefix, sizeof mesh_prefix, "%s", path);
  } else {
    const size_t n = std::strlen(mesh_prefix);
    std::snprintf(mesh_prefix + n, sizeof mesh_prefix - n, "%s", path);
  }
}

void gfx_flip() {
  if (adapters().current == nullptr) return;
  dev().present();
  gfx_count_present();
}

}  // namespace zv
