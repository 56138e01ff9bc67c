#pragma once
// gfx_core: the renderer's start-up, shutdown, device reset, reporting, file and memory services and
// reset callbacks. The operations here are the real renderer's entries of the export table
// (gfx_renderer.cpp installs them) and the services its loaders share.
//
// Rules of the room:
// - Before gfxInit only the file hooks and the window may be set. gfxInit reads the display
//   settings, examines the adapters and, unless a start-up failure flag is set, makes the device;
//   gfxShutdown undoes all of it.
// - Loaders read files and take memory only through gfx_read_file / gfx_mem_alloc, which use the
//   program's hooks when installed and the renderer's own defaults otherwise.
// - Texts go to the print hook, or to stderr and the debugger output hook; a critical error without
//   a critical-error hook prints its text and ends the process with exit status 1.
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

class gl_backend;
class gfx_bank;

void gfx_set_file_hooks(const gfxFileHooks& hooks);
void gfx_set_window(void* window, bool windowed);
void gfx_init();
void gfx_shutdown();
void gfx_reset_device();
void gfx_flip();
bool gfx_no_tnl();
bool gfx_desktop_color_too_low();

void gfx_print(const char* text);
void gfx_critical_error(const char* text);
int gfx_screen_width();
int gfx_screen_height();

// Reset callbacks: at most four pairs, in the order registered.
void gfx_add_reset_callback(void (*restore)(), void (*release)());
void gfx_remove_reset_callback(void (*restore)());
int gfx_reset_callback_count();
void gfx_run_restore_callbacks();
void gfx_run_release_callbacks();

// File and memory services of every loader.
bool gfx_read_file(const char* name, gfxFileBuf* buf, uint32_t flags);
void gfx_release_file(gfxFileBuf* buf);
bool gfx_file_exists(const char* name);
void* gfx_mem_alloc(int32_t size, int32_t alignment);
void gfx_mem_free(void* block);

// The GL device when the renderer runs on one (null with a test device).
gl_backend* gfx_gl();

// The default render states, then render hook [2] (the 3-D device state).
void gfx_set_default_render_states();
// The mesh bank and the mesh folder prefix (for the mesh files' loader).
gfx_bank* gfx_mesh_bank();
const char* gfx_mesh_prefix();
void gfx_set_mesh_path(const char* path);

}  // namespace zv
