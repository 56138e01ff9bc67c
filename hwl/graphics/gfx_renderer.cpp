/*
 * Connects the renderer's separately written parts to the rest of the program. One public function
 * records the graphics device, puts the drawing functions into the shared render hooks and fills a
 * single function table, which it then hands to the API layer. Calls that arrive through that
 * table go straight to the functions of the other renderer sources. The exceptions are the two
 * memory queries and the mouse factor, which are answered here. The hooks, the adapter record and
 * the table are process-wide state, so a further install replaces the earlier choices instead of
 * adding a second renderer.
 */
#include "hwl/graphics/gfx_renderer.h"

#include <sys/sysinfo.h>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/display_info.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_quads.h"
#include "hwl/graphics/gfx_surfaces.h"
#include "hwl/graphics/material_file.h"
#include "hwl/graphics/mesh_file.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/mesh_lighting.h"
#include "hwl/graphics/mesh_vertices.h"
#include "hwl/graphics/vertex_kernels.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/textures.h"
#include "hwl/platform/display_settings.h"

namespace zv {
namespace {

// sysinfo counts memory in blocks of mem_unit bytes, so the count is widened to 64 bits and
// multiplied before the shift by 10 turns bytes into kilobytes. With freeram 524288 and mem_unit
// 4096 that is 2147483648 bytes, or 2097152 KB. A failed call answers 0, which a caller cannot
// tell apart from no free memory.
int free_physical_kb() {
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(si.freeram) * si.mem_unit) >> 10);
}

// The result of sysinfo is not tested: the record starts zeroed, so after a failed call the report
// prints zeros. Virtual memory is counted as RAM plus swap, and the paging file as swap alone.
void print_memory_status() {
  struct sysinfo si {};
  ::sysinfo(&si);
  const uint64_t unit = si.mem_unit;
  // Multiplies by the block size before shifting by 20, so fractions of a megabyte are dropped
  // once, at the end. The sums of RAM and swap above are still in blocks and need the same
  // conversion.
  auto mb = [&](uint64_t v) { return static_cast<int>((v * unit) >> 20); };
  const uint64_t total_virtual = si.totalram + si.totalswap, free_virtual = si.freeram + si.freeswap;
  // Both counts are in the same unit, so mem_unit cancels out and is not applied. The free share
  // is rounded down, which rounds the load up: 3000 free of 8000 gives 37 percent free and a load
  // of 63. The test for zero prevents a division by zero when sysinfo delivered nothing.
  const int load = si.totalram != 0 ? static_cast<int>(100 - si.freeram * 100 / si.totalram) : 0;
  gfxPrintf("%4d total MB of virtual memory.\n", mb(total_virtual));
  gfxPrintf("%4d  free MB of virtual memory.\n", mb(free_virtual));
  gfxPrintf("%4d total MB of physical memory.\n", mb(si.totalram));
  gfxPrintf("%4d  free MB of physical memory.\n", mb(si.freeram));
  gfxPrintf("%4d total MB of paging file.\n", mb(si.totalswap));
  gfxPrintf("%4d  free MB of paging file.\n", mb(si.freeswap));
  gfxPrintf("%4d  percent of memory is in use.\n", load);
}

// The drawing parts' render hooks, installed into the slots when the device is made.
void register_drawing_parts() {
  // This is a reference to the shared record, so the assignments take effect in place and there is
  // nothing to store back.
  render_hooks& f = platform_render_functions();
  f.quad_draw = gfxDrawQuad;
  f.view_transforms = gfxSetViewTransforms;
  f.section_draw = gfx_draw_mesh_section;
  f.mesh_load = gfx_create_mesh_vertices;
  f.mesh_release = gfx_release_mesh_vertices;
  f.scratch_create = gfx_begin_scratch_vertices;
  f.scratch_close = gfx_close_scratch_vertices;
  f.frame_reset = gfx_reset_frame_vertices;
  f.device_state = gfx_set_device_lighting_state;
  f.directional_light = gfx_create_directional_light;
  // All point light slots get the same function, however many the array has.
  for (auto& point : f.point_light) point = gfx_create_point_light;
  // Vertex function selection is kept with the adapters, not among the render hooks, so it has to
  // be set separately.
  adapters().select_vertex_funcs = gfx_select_vertex_funcs;
}

}  // namespace

// The device and the hooks are set before the table is published, so on a first install no call
// can come through the table while they are still unset. The device is not deleted here and has to
// outlive its use by the renderer.
void gfx_install_renderer(device_backend* device) {
  set_device_backend(device);
  register_drawing_parts();
  // Static because the API layer is given the table's address, which must stay valid after this
  // function returns. A second install rewrites this same object. A new table entry needs its
  // assignment below, before the final call.
  static gfx_api t;
  t.set_file_hooks = gfx_set_file_hooks;
  t.set_window = gfx_set_window;
  t.init = gfx_init;
  t.shutdown = gfx_shutdown;
  t.reset_device = gfx_reset_device;
  t.flip = gfx_flip;
  t.no_tnl = gfx_no_tnl;
  t.desktop_color_too_low = gfx_desktop_color_too_low;
  t.add_reset_callback = gfx_add_reset_callback;
  t.remove_reset_callback = gfx_remove_reset_callback;
  t.get_back_buffer_texture = gfx_back_buffer_texture;
  t.get_front_buffer_texture = gfx_front_buffer_texture;
  t.get_screen_width = gfx_screen_width;
  t.get_screen_height = gfx_screen_height;
  t.set_texture_path = gfx_set_texture_path;
  t.set_mesh_path = gfx_set_mesh_path;
  t.set_data_root = gfx_set_data_root;
  t.get_texture_frame = gfx_texture_frame;
  t.set_texture_frame = gfx_set_texture_frame;
  // Answers in kilobytes, whereas the printed report uses megabytes.
  t.get_free_physical_memory = free_physical_kb;
  t.print_memory_status = print_memory_status;
  t.print = gfx_print;
  t.critical_error = gfx_critical_error;
  t.get_display_info = gfx_get_display_info;
  t.set_display_info = gfx_set_display_info;
  // Reads the display settings at the time of the call, so a changed factor is seen without a new
  // install. The lambda captures nothing, which is what lets it convert to a plain function
  // pointer.
  t.get_mouse_sensitivity = [] { return display().mouse_factor; };
  t.set_ignore_texture_limits = gfx_set_ignore_texture_limits;
  t.switch_resolution = gfx_switch_resolution;
  t.load_texture = gfx_load_texture;
  t.load_texture_from_mem = gfx_load_texture_from_mem;
  t.release_texture = gfx_release_texture;
  t.add_ref_texture = gfx_add_ref_texture;
  t.get_texture = gfx_get_texture;
  t.release_all_textures = gfx_release_all_textures;
  t.lock_texture = gfx_lock_texture;
  t.unlock_texture = gfx_unlock_texture;
  t.create_render_texture = gfx_create_render_texture;
  t.load_mesh = gfx_load_mesh;
  t.get_mesh = gfx_get_mesh;
  t.add_ref_mesh = gfx_add_ref_mesh;
  t.release_mesh = gfx_release_mesh;
  t.release_all_meshes = gfx_release_all_meshes;
  t.acquire_scene_material = acquire_scene_material;
  t.release_scene_material = release_scene_material;
  t.list_init = gfx_list_init;
  t.list_send = gfx_list_send;
  t.list_begin_scene = gfx_list_begin_scene;
  t.list_end_scene = gfx_list_end_scene;
  t.list_alloc = gfx_list_alloc;
  t.list_add_node = gfx_list_add_node;
  t.set_clear_flags = gfx_set_clear_flags;
  t.set_clear_z = gfx_set_clear_z;
  t.set_clear_stencil = gfx_set_clear_stencil;
  t.set_clear_color = gfx_set_clear_color;
  t.set_fog_color = gfx_set_fog_color;
  t.set_fog = gfx_set_fog;
  t.set_render_target = gfx_set_render_target;
  t.set_viewport = gfx_set_viewport;
  t.set_perspective_matrix = gfx_set_perspective_matrix;
  t.set_ortho_matrix = gfx_set_ortho_matrix;
  t.set_view_matrix = gfx_set_view_matrix;
  t.get_projection_params = gfx_get_projection_params;
  t.project_point = gfx_project_point;
  t.get_viewport_max_z = gfx_get_viewport_max_z;
  t.get_scene_matrix = gfx_get_scene_matrix;
  t.list_add_mesh = gfx_list_add_mesh;
  t.list_add_light_node = gfx_list_add_light_node;
  t.list_add_dir_light = gfx_list_add_dir_light;
  t.list_add_point_light = gfx_list_add_point_light;
  t.list_add_light = gfx_list_add_light;
  t.create_light_context = gfx_create_light_context;
  t.set_light_color_scale = gfx_set_light_color_scale;
  t.create_mesh = gfx_create_mesh;
  t.mesh_add_section = gfx_mesh_add_section;
  t.close_mesh = gfx_close_mesh;
  t.mesh_set_material = gfx_mesh_set_material;
  t.mesh_set_sphere = gfx_mesh_set_sphere;
  t.mesh_set_flags = gfx_mesh_set_flags;
  t.list_add_scratch_mesh = gfx_list_add_scratch_mesh;
  t.list_reset_scratch = gfx_list_reset_scratch;
  t.list_add_quad = gfx_list_add_quad;
  t.list_add_shaded_quad = gfx_list_add_shaded_quad;
  t.load_font = gfx_load_font;
  t.release_font = gfx_release_font;
  t.find_font = gfx_find_font;
  t.set_font = gfx_set_font;
  t.set_font_color = gfx_set_font_color;
  t.set_font_z = gfx_set_font_z;
  t.set_font_scale = gfx_set_font_scale;
  t.list_add_string = gfx_list_add_string;
  t.set_wireframe = gfx_set_wireframe;
  t.screenshot = gfx_take_screenshot;
  t.get_back_buffer = gfx_get_back_buffer_surface;
  t.make_staging_surface = gfx_make_staging;
  // Not interchangeable with release_surface below: this entry also frees the current staging
  // surface whatever it is passed, while release_surface leaves the staging surface alone.
  t.release_staging_surface = gfx_release_staging;
  t.copy_surface = gfx_copy;
  t.lock_surface = gfx_lock;
  t.unlock_surface = gfx_unlock;
  t.release_surface = gfx_release;
  // Kept last so that the first install hands over a completely filled table.
  gfx_install_api(&t);
}

}  // namespace zv
