#pragma once
// gfx_api: the renderer GFX as engine code calls it.
//
// Rules of the room:
// - GFX is a layer of global state and free functions with the prefix gfx. Every exported call
//   below dispatches through one installable table (gfx_api). The real renderer on OpenGL
//   (hwl/graphics) installs it when the program starts; tests install the recording double of
//   hwl/graphics/testing/gfx_recorder.h through the same table. Nothing else crosses: no GL, SDL
//   or platform header is visible here, and this header depends on core alone, so entity/, world/
//   and the layers above include it.
// - Calling an entry that the installed table leaves null (or calling anything before a table is
//   installed) is a fatal error naming the entry, never a silent skip.
// - The renderer does not stop on ordinary failures: loaders print a line beginning "GFX ERROR:" or
//   "GFX WARNING:" through gfxPrintf and answer null, false or 0, and callers carry on. Its critical
//   failures (render-list arena exhausted, more gfxListEndScene than gfxListBeginScene, a failed
//   device call) end the process with exit status 1 after printing.
// - Texture and mesh names are 32-byte keys (gfxNameKey): cut to 32 characters, lower-cased,
//   zero-padded, equal when all 32 bytes are equal. Every successful load or add-ref is balanced by
//   one release; level unload and shutdown drop whatever is left.
// - Matrices are zv::matrix4x4: row-major, points as row vectors (p' = p*M), the convention of the
//   renderer's left-handed cameras. Colours are 32-bit ARGB words with alpha in the top byte.
// - A frame is gfxListInit, scenes and nodes, gfxListSend(true). Everything added to a frame lives
//   in the render list's fixed arena until the next gfxListInit; nothing is heap-allocated per frame.
// - Main thread only; nothing is locked.
//
// The operations that need no device (quad record setters, gfxLayerDepth, section lookup by
// material id) are plain inline functions here; the matrix helpers are in gfx_matrix.h.

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base/error_report.h"
#include "core/math/matrix4x4.h"

namespace zv {

// ---------------------------------------------------------------------------------------------
// Records shared with the callers.

class chunk_file;
class material_file;

// A texture or mesh name: the name cut to 32 characters, lower-cased, zero-padded (a name of
// exactly 32 characters has no terminating zero).
struct gfxNameKey {
  char bytes[32];

  static gfxNameKey make(const char* name) {
    gfxNameKey k{};
    for (int i = 0; name != nullptr && i < 32 && name[i] != '\0'; ++i) {
      const char c = name[i];
      k.bytes[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return k;
  }
  bool operator==(const gfxNameKey& o) const { return std::memcmp(bytes, o.bytes, 32) == 0; }
  // The key's text, for messages (always zero-terminated).
  struct text_buf {
    char s[33];
  };
  text_buf text() const {
    text_buf t{};
    std::memcpy(t.s, bytes, 32);
    return t;
  }
};

// What the read-file operation fills and the release-file operation empties.
struct gfxFileBuf {
  void* data = nullptr;  // the file's bytes
  void* aux = nullptr;   // a second block owned by the record (null when GFX read the file itself)
  int32_t size = 0;      // bytes in data
};

// The six file and memory hooks through which the program plugs its file system and allocator into
// the renderer; a null slot selects the renderer's own default.
struct gfxFileHooks {
  // Fills buf with the whole file; false (buf.data null) when it cannot be found.
  bool (*read_file)(const char* name, gfxFileBuf* buf, uint32_t flags) = nullptr;
  void (*release_file)(gfxFileBuf* buf) = nullptr;
  // A critical error's text; without one the renderer prints it and exits with status 1.
  void (*critical_error)(const char* text) = nullptr;
  // Every gfxPrintf text; without one it goes to the debugger output (stderr).
  void (*print)(const char* text) = nullptr;
  void* (*alloc)(int32_t size, int32_t alignment) = nullptr;
  void (*free)(void* block) = nullptr;
};

// Texture kinds.
enum : uint32_t {
  GFX_TEXTURE_FILE = 0,   // made from an image file by the fitted loader (or a render texture)
  GFX_TEXTURE_MEMORY = 1, // made from a file image in memory, or one of the two buffer records
  GFX_TEXTURE_LIST = 3,   // an image file list (".ifl") of frames
};

struct gfxDeviceTexture;  // the renderer's own texture object
struct gfxDeviceSurface;  // the renderer's own surface object

// A 2-D image of the device: a texture level, the back buffer or a CPU staging image.
struct gfxSurface {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // a D3D format code (21 A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, ...)
  gfxDeviceSurface* device = nullptr;
};

// A texture bank entry, shared by name.
struct gfxTexture {
  uint32_t kind = 0;
  uint32_t locked = 0;        // 1 while level 0 is locked for reading
  uint32_t width = 0;         // texels of level 0 (a list: those of its first frame)
  uint32_t height = 0;
  uint32_t mip_levels = 0;    // a memory texture's level count; 0 otherwise
  void* texels = nullptr;     // level 0's texels while locked, width * height of texel_depth bits
  gfxDeviceTexture* texture = nullptr;  // null for the buffer records and for lists
  gfxSurface* surface = nullptr;        // level 0 of a render target, or a buffer's surface
  uint32_t frame_count = 0;   // lists: number of frames
  gfxTexture** frames = nullptr;  // lists: the frames in file order
  uint32_t name_sum = 0;      // the sum of the name key's eight 32-bit words (wrapping)
  gfxNameKey name{};
  uint32_t texel_depth = 0;   // bits per texel (32 or 16)
};

// The vertex records of meshes (the file's layouts; scratch meshes are filled with the first three).
struct gfxIndexPair {
  uint16_t position;   // index of a position record
  uint16_t attribute;  // index of an attribute record
};
struct gfxPositionRecord {
  float x, y, z, nx, ny, nz;
};
struct gfxSkinnedPositionRecord {
  float x, y, z, nx, ny, nz;
  uint16_t bone[4];  // into the mesh's bones
  float weight[4];   // a weight of 0 leaves its bone out
};
struct gfxAttributeRecord {
  uint32_t color;  // bytes blue, green, red, alpha
  float uv[3][2];
};

// The material record of mesh sections and scratch meshes. Flags: 0x1 translucent, 0x2 own sort
// key, 0x10/0x20/0x40/0x80 layers 0 to 3 present, 0x400 and 0x800 back faces culled,
// 0x10000/0x20000 first layer's U/V clamped, 0x200000 texture scrolling, 0x1000000/0x2000000 second
// layer's U/V clamped, 0x10000000 texture factor present.
struct gfxMaterial {
  uint32_t flags = 0;
  gfxTexture* texture[4] = {};  // the layers' textures (filled at load)
  char layer_name[4][32] = {};  // the layers' texture names
  uint32_t blend_mode = 0;      // 0 and 1 opaque, others translucent
  uint32_t layer3_blend_mode = 0;
  uint32_t layer3_factor_alpha = 0;  // low byte
  float layer2_uv_scale[2] = {};
  uint32_t factor_color = 0;   // texture factor colour
  uint32_t material_id = 0;
  float sort_key = 0.0f;       // own sort key (flag 0x2)
  float scroll_speed[2] = {};  // texture scroll in u, v per second of the renderer clock
};

// One triangle strip of consecutive vertices with its material.
struct gfxSection {
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;  // 0: not drawn
  gfxMaterial* material = nullptr;
  uint32_t in_buffer = 0;
  uint32_t processing_flags = 0;
  uint32_t depth_bias = 0;
};

struct gfxMeshFile;      // the loaded file a mesh came from (the renderer's own record)
struct gfxMeshVertices;  // a mesh's vertex store (the renderer's own record)

// A renderable mesh of a ".pcmesh" file, shared by name, or a scratch mesh of the frame. Flags:
// 0x1000/0x2000 vertices made per frame (scratch meshes), 0x10000 never far-culled and sorted first,
// 0x20000 never drawn, 0x40000 a section uses layer 3, bits 24-31 the light lists 0-7 that light it
// (the entity kinds set the top byte to choose the lighting before they draw). The arrays are the
// renderer's native copies of the file's records; a mesh without vertices has none.
struct gfxMesh {
  gfxMeshVertices* vertex_store = nullptr;
  // Position records: gfxSkinnedPositionRecord with bones, gfxPositionRecord without.
  uint32_t position_count = 0;
  void* positions = nullptr;
  uint32_t attribute_count = 0;
  gfxAttributeRecord* attributes = nullptr;
  uint32_t vertex_count = 0;      // index pairs, one per vertex, sections in order
  gfxIndexPair* index_pairs = nullptr;
  uint32_t flags = 0;
  gfxMeshFile* owner_file = nullptr;
  char name[32] = {};
  float sphere_centre[3] = {};
  float radius = 0.0f;
  float box[8][4] = {};
  uint32_t bone_count = 0;
  matrix4x4* bones = nullptr;     // inverted at load
  uint32_t section_count = 0;
  gfxSection* sections = nullptr;
};

// Render parameters of gfxListAddMesh (all optional, by flag).
enum : uint32_t {
  GFX_RP_TINT = 0x1,            // tint red, green, blue, alpha (alpha below 1 draws translucent)
  GFX_RP_BONES = 0x2,           // bone matrices (with 0x4)
  GFX_RP_BONES2 = 0x4,
  GFX_RP_VIEW_MATRIX = 0x10,    // the matrix is already local-to-view (no culling)
  GFX_RP_SCALE = 0x40,          // scale along the mesh's axes
  GFX_RP_TEXTURE_FRAME = 0x80,  // own frame of image file lists
  GFX_RP_TEXTURE_OFFSET = 0x100,
  GFX_RP_SECTION_MASK = 0x200,  // section i left out when bit i is set
  GFX_RP_ENTITY = 0x800,        // set by every entity kind
  GFX_RP_LIGHT_CONTEXT = 0x1000,
  GFX_RP_UNLIT = 0x2000,
};

struct gfxLightContext;
struct gfxLightNode;

struct gfxRenderParams {
  uint32_t flags = 0;
  uint32_t texture_frame = 0;
  float texture_offset[2] = {};
  float tint[4] = {};          // red, green, blue, alpha
  float scale[3] = {};
  uint32_t word11 = 0;         // not read by the renderer
  uint32_t section_mask = 0;
  uint32_t word13 = 0;         // not read by the renderer
  gfxLightContext* light_context = nullptr;
  uint32_t bone_count = 0;     // the callers' count of bone matrices
  const matrix4x4* bones = nullptr;
};

// A light as the world describes it: kind 0 point, 1 terrain point, 2 directional; a light is in
// list i when bit 24 + i of the mask is set (bit 24 objects, bit 25 level geometry).
struct gfxLightDesc {
  uint32_t kind = 0;
  uint32_t mask = 0;
  float color[4] = {};
  uint32_t words6_9[4] = {};
  float near_dist = 0.0f;
  float far_dist = 0.0f;
};

struct gfxVec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// A screen quad: corners 0 top left, 1 top right, 2 bottom left, 3 bottom right.
struct gfxQuadCorner {
  float x, y;  // screen pixels
  float u, v;
  uint32_t color;
};
struct gfxQuad {
  gfxQuadCorner corner[4];
  float depth;         // the sort key and the depth mapped into the scene's depth range
  uint32_t flags;      // 0x30000 after gfxInitQuad; 0x10 while a texture is set
  uint32_t blend_mode; // 0 and 1 opaque, others translucent
  uint32_t blend_value;
  gfxTexture* texture;
};

// The sort information of a render-list node: flags 0x1 translucent, 0x8 first buckets, 0x10
// opaque by depth, 0x20 translucent in key order; key a depth between the scene's near and far.
struct gfxSortInfo {
  uint32_t flags = 0;
  float key = 0.0f;
  uint32_t extra = 0;  // the caller's, not read by the list
};
using gfxDrawFn = void (*)(void* data);

// Clear flags of scenes.
enum : uint32_t { GFX_CLEAR_TARGET = 1, GFX_CLEAR_ZBUFFER = 2, GFX_CLEAR_STENCIL = 4 };

// ---------------------------------------------------------------------------------------------
// The export table. Each entry's contract is on its wrapper below.

struct gfx_api {
  // Start-up, shutdown and device.
  void (*set_file_hooks)(const gfxFileHooks& hooks) = nullptr;
  void (*set_window)(void* window, bool windowed) = nullptr;
  void (*init)() = nullptr;
  void (*shutdown)() = nullptr;
  void (*reset_device)() = nullptr;
  void (*flip)() = nullptr;
  bool (*no_tnl)() = nullptr;
  bool (*desktop_color_too_low)() = nullptr;
  void (*add_reset_callback)(void (*restore)(), void (*release)()) = nullptr;
  void (*remove_reset_callback)(void (*restore)()) = nullptr;
  gfxTexture* (*get_back_buffer_texture)() = nullptr;
  gfxTexture* (*get_front_buffer_texture)() = nullptr;
  // Queries, paths, reporting.
  int (*get_screen_width)() = nullptr;
  int (*get_screen_height)() = nullptr;
  void (*set_texture_path)(const char* path) = nullptr;
  void (*set_mesh_path)(const char* path) = nullptr;
  void (*set_data_root)(const char* path) = nullptr;
  uint32_t (*get_texture_frame)() = nullptr;
  void (*set_texture_frame)(uint32_t frame) = nullptr;
  int (*get_free_physical_memory)() = nullptr;
  void (*print_memory_status)() = nullptr;
  void (*print)(const char* text) = nullptr;
  void (*critical_error)(const char* text) = nullptr;
  // Display settings.
  int (*get_display_info)(int code, int index) = nullptr;
  void (*set_display_info)(int code, int value) = nullptr;
  // The mouse sensitivity factor the player's setting selects (Low 0.025, Medium 0.045, High 0.1).
  float (*get_mouse_sensitivity)() = nullptr;
  bool (*set_ignore_texture_limits)(int flag) = nullptr;
  void (*switch_resolution)(int width, int height, int depth) = nullptr;
  // Textures.
  gfxTexture* (*load_texture)(const gfxNameKey& name) = nullptr;
  gfxTexture* (*load_texture_from_mem)(const gfxNameKey& name, int kind, gfxFileBuf* image) = nullptr;
  int (*release_texture)(gfxTexture* texture) = nullptr;
  bool (*add_ref_texture)(gfxTexture* texture) = nullptr;
  gfxTexture* (*get_texture)(const gfxNameKey& name) = nullptr;
  void (*release_all_textures)() = nullptr;
  bool (*lock_texture)(gfxTexture* texture) = nullptr;
  bool (*unlock_texture)(gfxTexture* texture) = nullptr;
  gfxTexture* (*create_render_texture)(int width, int height) = nullptr;
  // Meshes.
  gfxMesh* (*load_mesh)(const char* name) = nullptr;
  gfxMesh* (*get_mesh)(const char* name) = nullptr;
  bool (*add_ref_mesh)(gfxMesh* mesh) = nullptr;
  void (*release_mesh)(gfxMesh* mesh) = nullptr;
  void (*release_all_meshes)() = nullptr;
  // The world's materials of material sets (the registry of material_file.h).
  material_file* (*acquire_scene_material)(chunk_file& file, const char* texture_folder, uint32_t flags) = nullptr;
  void (*release_scene_material)(material_file* material) = nullptr;
  // Render lists and scenes.
  void (*list_init)() = nullptr;
  void (*list_send)(bool flip) = nullptr;
  void (*list_begin_scene)() = nullptr;
  void (*list_end_scene)() = nullptr;
  void* (*list_alloc)(int size, int alignment) = nullptr;
  void (*list_add_node)(uint32_t type, gfxDrawFn draw, void* data, const gfxSortInfo& sort) = nullptr;
  void (*set_clear_flags)(uint32_t flags) = nullptr;
  void (*set_clear_z)(float depth) = nullptr;
  void (*set_clear_stencil)(uint32_t value) = nullptr;
  void (*set_clear_color)(float r, float g, float b, float a) = nullptr;
  void (*set_fog_color)(float r, float g, float b) = nullptr;
  void (*set_fog)(float a, float b, float c, float d) = nullptr;
  void (*set_render_target)(gfxTexture* target) = nullptr;
  void (*set_viewport)(float x0, float y0, float x1, float y1) = nullptr;
  void (*set_perspective_matrix)(float fov, float cx, float cy, float near_z, float far_z, float min_z,
                                 float max_z) = nullptr;
  void (*set_ortho_matrix)(float cx, float cy, float near_z, float far_z, float min_z, float max_z) = nullptr;
  void (*set_view_matrix)(const matrix4x4& view) = nullptr;
  void (*get_projection_params)(float* fov, float* cx, float* cy, float* near_z, float* far_z) = nullptr;
  void (*project_point)(gfxVec4* out, gfxVec4* point) = nullptr;
  void (*get_viewport_max_z)(float* out) = nullptr;
  void (*get_scene_matrix)(matrix4x4* out, int which) = nullptr;
  // Mesh instances, lights and scratch meshes.
  void (*list_add_mesh)(gfxMesh* mesh, const matrix4x4& local_to_world, const gfxRenderParams* params) = nullptr;
  gfxLightNode* (*list_add_light_node)(uint32_t type, void* record, uint32_t mask) = nullptr;
  void (*list_add_dir_light)(uint32_t mask, const gfxVec4& direction, const float color[4]) = nullptr;
  void (*list_add_point_light)(uint32_t type, uint32_t mask, const gfxVec4& position, float near_dist,
                               float far_dist, const float color[4]) = nullptr;
  void (*list_add_light)(const gfxLightDesc& light, const gfxVec4& position, const gfxVec4& direction) = nullptr;
  gfxLightContext* (*create_light_context)() = nullptr;
  void (*set_light_color_scale)(float r, float g, float b, float a) = nullptr;
  int (*create_mesh)(int vertex_capacity) = nullptr;
  void (*mesh_add_section)(int vertices, int positions, int attributes, gfxIndexPair** pairs,
                           gfxPositionRecord** position_records, gfxAttributeRecord** attribute_records) = nullptr;
  int (*close_mesh)() = nullptr;
  void (*mesh_set_material)(const gfxMaterial& material) = nullptr;
  void (*mesh_set_sphere)(const gfxVec4& centre, float radius) = nullptr;
  void (*mesh_set_flags)(uint32_t flags) = nullptr;
  void (*list_add_scratch_mesh)(int index, const matrix4x4& local_to_world, const gfxRenderParams* params) = nullptr;
  void (*list_reset_scratch)() = nullptr;
  // Quads and fonts.
  void (*list_add_quad)(const gfxQuad& quad) = nullptr;
  void (*list_add_shaded_quad)(const float positions[4][2], const float colors[4][4], float depth) = nullptr;
  void (*load_font)(const gfxNameKey& name, int slot) = nullptr;
  void (*release_font)(int slot) = nullptr;
  int (*find_font)(const gfxNameKey& name) = nullptr;
  void (*set_font)(int slot) = nullptr;
  void (*set_font_color)(uint32_t color) = nullptr;
  void (*set_font_z)(float depth) = nullptr;
  void (*set_font_scale)(float sx, float sy) = nullptr;
  void (*list_add_string)(float x, float y, const char* text) = nullptr;
  // Platform helpers: debug switches, screenshots, the movie player's surfaces.
  void (*set_wireframe)(bool on) = nullptr;
  void (*screenshot)() = nullptr;
  gfxSurface* (*get_back_buffer)() = nullptr;
  gfxSurface* (*make_staging_surface)(uint32_t width, uint32_t height, uint32_t format) = nullptr;
  void (*release_staging_surface)(gfxSurface* surface) = nullptr;
  void (*copy_surface)(gfxSurface* source, gfxSurface* destination) = nullptr;
  void* (*lock_surface)(gfxSurface* surface, int* pitch) = nullptr;
  void (*unlock_surface)(gfxSurface* surface) = nullptr;
  void (*release_surface)(gfxSurface* surface) = nullptr;
};

// The installed table (null before the renderer or a test double installs one).
inline const gfx_api*& gfx_installed_api() {
  static const gfx_api* table = nullptr;
  return table;
}
// Installs a table (the caller keeps it alive); null uninstalls.
inline void gfx_install_api(const gfx_api* table) { gfx_installed_api() = table; }

namespace gfx_detail {
template <typename Fn>
Fn entry(Fn gfx_api::*member, const char* name) {
  const gfx_api* t = gfx_installed_api();
  if (t == nullptr || t->*member == nullptr) fatal_errorf("Renderer entry %s is not available", name);
  return t->*member;
}
// A formatted text of at most N - 1 characters.
template <int N>
struct text {
  char s[N];
  void format(const char* fmt, va_list args) { std::vsnprintf(s, N, fmt, args); }
};
}  // namespace gfx_detail

#define ZV_GFX(member, name) ::zv::gfx_detail::entry(&::zv::gfx_api::member, name)

// ---------------------------------------------------------------------------------------------
// Start-up, shutdown and device.

// Copies the six file and memory hooks; called once by the program entry before gfxInit.
inline void gfxSetFileHooks(const gfxFileHooks& hooks) { ZV_GFX(set_file_hooks, "gfxSetFileHooks")(hooks); }
// The main window and the windowed flag; called once before gfxInit.
inline void gfxSetWindow(void* window, bool windowed) { ZV_GFX(set_window, "gfxSetWindow")(window, windowed); }
// Starts the renderer: display settings, adapters, device, buffers, root scene, built-in font. The
// adapter layer's start-up failure flags tell the program entry whether it succeeded.
inline void gfxInit() { ZV_GFX(init, "gfxInit")(); }
// Releases every texture, mesh and font whatever their counts, the buffers and the device.
inline void gfxShutdown() { ZV_GFX(shutdown, "gfxShutdown")(); }
// Before a frame after re-activation: re-creates the device buffers of a lost device, sets the
// default states and runs every restore callback; nothing when the device was not lost.
inline void gfxResetDevice() { ZV_GFX(reset_device, "gfxResetDevice")(); }
// Presents the back buffer outside the render list (the movie player); advances the texture frame.
inline void gfxFlip() { ZV_GFX(flip, "gfxFlip")(); }
// The two start-up failure flags gfxInit may set: no adapter with hardware transform and lighting
// (or no usable GL context), and a desktop colour mode too low (or no usable display mode).
inline bool d3d_no_tnl() { return ZV_GFX(no_tnl, "d3d_no_tnl")(); }
inline bool d3d_desktop_color_too_low() { return ZV_GFX(desktop_color_too_low, "d3d_desktop_color_too_low")(); }
// Registers a restore/release pair (at most four; a restore already registered is not added again).
inline void gfxAddResetCallback(void (*restore)(), void (*release)()) {
  ZV_GFX(add_reset_callback, "gfxAddResetCallback")(restore, release);
}
// Removes the pair of that restore operation; the others keep their order.
inline void gfxRemoveResetCallback(void (*restore)()) {
  ZV_GFX(remove_reset_callback, "gfxRemoveResetCallback")(restore);
}
// The records "gfxbackbuf" (the current render target) and "gfxfrontbuf" (the presented buffer).
inline gfxTexture* gfxGetBackBufferTexture() { return ZV_GFX(get_back_buffer_texture, "gfxGetBackBufferTexture")(); }
inline gfxTexture* gfxGetFrontBufferTexture() {
  return ZV_GFX(get_front_buffer_texture, "gfxGetFrontBufferTexture")();
}

// ---------------------------------------------------------------------------------------------
// Queries, paths, reporting.

// The back buffer's size in pixels.
inline int gfxGetScreenWidth() { return ZV_GFX(get_screen_width, "gfxGetScreenWidth")(); }
inline int gfxGetScreenHeight() { return ZV_GFX(get_screen_height, "gfxGetScreenHeight")(); }
// Folder prefixes put before every texture and mesh file name.
inline void gfxSetTexturePath(const char* path) { ZV_GFX(set_texture_path, "gfxSetTexturePath")(path); }
inline void gfxSetMeshPath(const char* path) { ZV_GFX(set_mesh_path, "gfxSetMeshPath")(path); }
// The folder before the texture prefix when no read-file hook is installed.
inline void gfxSetDataRoot(const char* path) { ZV_GFX(set_data_root, "gfxSetDataRoot")(path); }
// The frame that image file lists show; advanced by one at every present.
inline uint32_t gfxGetTextureFrame() { return ZV_GFX(get_texture_frame, "gfxGetTextureFrame")(); }
inline void gfxSetTextureFrame(uint32_t frame) { ZV_GFX(set_texture_frame, "gfxSetTextureFrame")(frame); }
// Available physical memory in KB.
inline int gfxGetFreePhysicalMemory() { return ZV_GFX(get_free_physical_memory, "gfxGetFreePhysicalMemory")(); }
// Seven lines of the system's memory status, sizes in MB.
inline void gfxPrintMemoryStatus() { ZV_GFX(print_memory_status, "gfxPrintMemoryStatus")(); }

// Formats into 4096 bytes (at most 4095 characters) and hands the text to the renderer's print
// hook, or to the debugger output; never fails.
inline void gfxPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void gfxPrintf(const char* fmt, ...) {
  gfx_detail::text<4096> t;
  va_list args;
  va_start(args, fmt);
  t.format(fmt, args);
  va_end(args);
  ZV_GFX(print, "gfxPrintf")(t.s);
}
// Formats into 1024 bytes and hands the text to the critical-error hook, which returns; without a
// hook the text is printed and the process ends with exit status 1.
inline void gfxCriticalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void gfxCriticalError(const char* fmt, ...) {
  gfx_detail::text<1024> t;
  va_list args;
  va_start(args, fmt);
  t.format(fmt, args);
  va_end(args);
  ZV_GFX(critical_error, "gfxCriticalError")(t.s);
}

// ---------------------------------------------------------------------------------------------
// Display settings (Game.ini section "Flags").

// By code: 0 mode count; 1, 2, 3 width, height, depth of mode index (index -1: the setting; an
// index outside the modes answers 0); 4 texture max size; 5 16-bit texture reduction; 6 the card's
// largest texture width; 7 detail level; 8 lighting scope; 9 shadow detail; 10 environment maps;
// 11 16-bit depth buffer; 12 mouse sensitivity index; other codes 0.
inline int gfxGetDisplayInfo(int code, int index) { return ZV_GFX(get_display_info, "gfxGetDisplayInfo")(code, index); }
// Sets a setting by the same codes (0 and 6 change nothing) and always rewrites the settings file.
inline void gfxSetDisplayInfo(int code, int value) { ZV_GFX(set_display_info, "gfxSetDisplayInfo")(code, value); }
// The factor the mouse's counts are scaled by (the hero's camera and free look); the platform's
// default 0.045 while no renderer with display settings is installed (the hero's tests).
inline float gfxGetMouseSensitivity() {
  const gfx_api* t = gfx_installed_api();
  return t != nullptr && t->get_mouse_sensitivity != nullptr ? t->get_mouse_sensitivity() : 0.045f;
}
// While set, textures load without the texture max size and the 16-bit reduction; answers the
// previous setting.
inline bool gfxSetIgnoreTextureLimits(int flag) {
  return ZV_GFX(set_ignore_texture_limits, "gfxSetIgnoreTextureLimits")(flag);
}
// Switches the full-screen mode (0 arguments: the settings' values); refused in a window or when
// nothing changes. Does not write the settings file.
inline void gfxSwitchResolution(int width, int height, int depth) {
  ZV_GFX(switch_resolution, "gfxSwitchResolution")(width, height, depth);
}

// ---------------------------------------------------------------------------------------------
// Textures.

// The texture of that name, counted: from the bank, else prefix + name + ".tga", else + ".ifl".
// Null (with "GFX ERROR: gfxLoadTexture(): Cannot load %s%s !") when neither can be loaded.
inline gfxTexture* gfxLoadTexture(const gfxNameKey& name) { return ZV_GFX(load_texture, "gfxLoadTexture")(name); }
inline gfxTexture* gfxLoadTextureStr(const char* name) { return gfxLoadTexture(gfxNameKey::make(name)); }
// A texture from a file image in memory (kind 0 fitted, 1 or 2 plain, 3 an image file list); the
// image stays the caller's. Null with a message when it cannot be made.
inline gfxTexture* gfxLoadTextureFromMem(const gfxNameKey& name, int kind, gfxFileBuf* image) {
  return ZV_GFX(load_texture_from_mem, "gfxLoadTextureFromMem")(name, kind, image);
}
inline gfxTexture* gfxLoadTextureFromMemStr(const char* name, int kind, gfxFileBuf* image) {
  return gfxLoadTextureFromMem(gfxNameKey::make(name), kind, image);
}
// Drops one reference: 0 for null or when this release freed it, otherwise the bank's remaining
// count (-1 when the texture is not in the bank, which frees nothing).
inline int gfxReleaseTexture(gfxTexture* texture) { return ZV_GFX(release_texture, "gfxReleaseTexture")(texture); }
// Adds one reference; false when the texture is not in the bank.
inline bool gfxAddRefTexture(gfxTexture* texture) { return ZV_GFX(add_ref_texture, "gfxAddRefTexture")(texture); }
// The texture without changing its count; "gfxbackbuf" and "gfxfrontbuf" give the buffer records.
inline gfxTexture* gfxGetTexture(const gfxNameKey& name) { return ZV_GFX(get_texture, "gfxGetTexture")(name); }
inline gfxTexture* gfxGetTextureStr(const char* name) { return gfxGetTexture(gfxNameKey::make(name)); }
// Releases every texture except the buffer records, "font8x12" and "hwlshadow", whatever its count.
inline void gfxReleaseAllTextures() { ZV_GFX(release_all_textures, "gfxReleaseAllTextures")(); }
// Locks level 0 for reading (texels valid until unlocked); true when already locked.
inline bool gfxLockTexture(gfxTexture* texture) { return ZV_GFX(lock_texture, "gfxLockTexture")(texture); }
// True when not locked or when the unlock succeeded.
inline bool gfxUnlockTexture(gfxTexture* texture) { return ZV_GFX(unlock_texture, "gfxUnlockTexture")(texture); }
// A render-target texture "created texture" of the display mode's format, not entered in the bank.
inline gfxTexture* gfxCreateRenderTexture(int width, int height) {
  return ZV_GFX(create_render_texture, "gfxCreateRenderTexture")(width, height);
}

// ---------------------------------------------------------------------------------------------
// Meshes.

// The mesh of that name, counted: from the bank, else prefix + name + ".pcmesh" (every mesh of the
// file enters the bank; the first is returned). Null with a "GFX ERROR:" line when it cannot be read.
inline gfxMesh* gfxLoadMesh(const char* name) { return ZV_GFX(load_mesh, "gfxLoadMesh")(name); }
// The bank's mesh of that name with its count raised by one, or null.
inline gfxMesh* gfxGetMesh(const char* name) { return ZV_GFX(get_mesh, "gfxGetMesh")(name); }
inline bool gfxAddRefMesh(gfxMesh* mesh) { return ZV_GFX(add_ref_mesh, "gfxAddRefMesh")(mesh); }
// Drops one reference; at 0 the mesh's textures and vertex store are released.
inline void gfxReleaseMesh(gfxMesh* mesh) { ZV_GFX(release_mesh, "gfxReleaseMesh")(mesh); }
// Releases every mesh whatever its count, then the file images they owned (level unload).
inline void gfxReleaseAllMeshes() { ZV_GFX(release_all_meshes, "gfxReleaseAllMeshes")(); }
// Reads one material chunk (texture names prefixed with texture_folder, the flags given to the
// chunk's "flags") and answers the registry's material of the name it builds: an existing one
// counted once more, or a copy of the one read entered with a count of 1.
inline material_file* gfxAcquireSceneMaterial(chunk_file& file, const char* texture_folder, uint32_t flags) {
  return ZV_GFX(acquire_scene_material, "gfxAcquireSceneMaterial")(file, texture_folder, flags);
}
// Counts the material down; at 0 it leaves the registry and is destroyed.
inline void gfxReleaseSceneMaterial(material_file* material) {
  ZV_GFX(release_scene_material, "gfxReleaseSceneMaterial")(material);
}
// Index of the first section whose material id equals id; -1 when none (or no sections).
inline int gfxFindSectionByMaterialId(const gfxMesh* mesh, uint32_t id) {
  if (mesh == nullptr || mesh->sections == nullptr) return -1;
  for (uint32_t i = 0; i < mesh->section_count; ++i)
    if (mesh->sections[i].material != nullptr && mesh->sections[i].material->material_id == id)
      return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Render lists and scenes. The setters act on the current scene; the root scene keeps its settings
// from frame to frame and every other scene begins as a copy of it.

// Empties the arena, resets the default light context and begins the root scene.
inline void gfxListInit() { ZV_GFX(list_init, "gfxListInit")(); }
// Presents the previous frame (flip), draws off-screen scenes, clears the root target, draws the
// on-screen scenes and the root's nodes, and leaves the device scene open for the next send.
inline void gfxListSend(bool flip) { ZV_GFX(list_send, "gfxListSend")(flip); }
// Begins a child of the current scene (a copy of the root scene) and makes it current.
inline void gfxListBeginScene() { ZV_GFX(list_begin_scene, "gfxListBeginScene")(); }
// Makes the parent current; at the root a critical error "Scene stack underflow ...".
inline void gfxListEndScene() { ZV_GFX(list_end_scene, "gfxListEndScene")(); }
// size bytes of the frame's arena at that alignment; exhausting the 2 MB arena is a critical error.
inline void* gfxListAlloc(int size, int alignment) { return ZV_GFX(list_alloc, "gfxListAlloc")(size, alignment); }
// Inserts a node (type 1 mesh section, 2 quad or glyph, 5 custom) into the current scene's buckets;
// draw(data) runs when the scene is drawn.
inline void gfxListAddNode(uint32_t type, gfxDrawFn draw, void* data, const gfxSortInfo& sort) {
  ZV_GFX(list_add_node, "gfxListAddNode")(type, draw, data, sort);
}
inline void gfxListAddCustomNode(gfxDrawFn draw, void* data, const gfxSortInfo& sort) {
  gfxListAddNode(5, draw, data, sort);
}
inline void gfxSetClearFlags(uint32_t flags) { ZV_GFX(set_clear_flags, "gfxSetClearFlags")(flags); }
inline void gfxSetClearZ(float depth) { ZV_GFX(set_clear_z, "gfxSetClearZ")(depth); }
inline void gfxSetClearStencil(uint32_t value) { ZV_GFX(set_clear_stencil, "gfxSetClearStencil")(value); }
// Channels 0 to 1, each rounded from value * 255 and taken modulo 256, packed ARGB.
inline void gfxSetClearColor(float r, float g, float b, float a) {
  ZV_GFX(set_clear_color, "gfxSetClearColor")(r, g, b, a);
}
inline void gfxSetFogColor(float r, float g, float b) { ZV_GFX(set_fog_color, "gfxSetFogColor")(r, g, b); }
// Stores the world's four fog values (fog itself stays off).
inline void gfxSetFog(float a, float b, float c, float d) { ZV_GFX(set_fog, "gfxSetFog")(a, b, c, d); }
// The texture the scene draws into; null selects "gfxbackbuf".
inline void gfxSetRenderTarget(gfxTexture* target) { ZV_GFX(set_render_target, "gfxSetRenderTarget")(target); }
// Viewport in pixels, inclusive corners.
inline void gfxSetViewport(float x0, float y0, float x1, float y1) {
  ZV_GFX(set_viewport, "gfxSetViewport")(x0, y0, x1, y1);
}
// Left-handed perspective from a horizontal field of view in degrees.
inline void gfxSetPerspectiveMatrix(float fov, float cx, float cy, float near_z, float far_z, float min_z,
                                    float max_z) {
  ZV_GFX(set_perspective_matrix, "gfxSetPerspectiveMatrix")(fov, cx, cy, near_z, far_z, min_z, max_z);
}
// The 2-D projection: x and y from -1 to 1 over a target of screen size.
inline void gfxSetOrthoMatrix(float cx, float cy, float near_z, float far_z, float min_z, float max_z) {
  ZV_GFX(set_ortho_matrix, "gfxSetOrthoMatrix")(cx, cy, near_z, far_z, min_z, max_z);
}
// World to camera; uses the projection set at that moment, so set the projection first.
inline void gfxSetViewMatrix(const matrix4x4& view) { ZV_GFX(set_view_matrix, "gfxSetViewMatrix")(view); }
// The current scene's projection values; any output may be null.
inline void gfxGetProjectionParams(float* fov, float* cx, float* cy, float* near_z, float* far_z) {
  ZV_GFX(get_projection_params, "gfxGetProjectionParams")(fov, cx, cy, near_z, far_z);
}
// Screen position of a world point (its w is set to 1) through the current scene's view-projection.
inline void gfxProjectPoint(gfxVec4* out, gfxVec4* point) { ZV_GFX(project_point, "gfxProjectPoint")(out, point); }
inline void gfxGetViewportMaxZ(float* out) { ZV_GFX(get_viewport_max_z, "gfxGetViewportMaxZ")(out); }
// 0 camera-to-world, 1 projection, 2 view, 3 view-projection; any other value copies nothing.
inline void gfxGetSceneMatrix(matrix4x4* out, int which) { ZV_GFX(get_scene_matrix, "gfxGetSceneMatrix")(out, which); }

// ---------------------------------------------------------------------------------------------
// Mesh instances, lights and scratch meshes.

// Culls the mesh against the current scene and queues one node per section (params may be null).
inline void gfxListAddMesh(gfxMesh* mesh, const matrix4x4& local_to_world, const gfxRenderParams* params) {
  ZV_GFX(list_add_mesh, "gfxListAddMesh")(mesh, local_to_world, params);
}
// Links a light node of a type (0, 1, 6 point, 2 directional) into the current light context.
inline gfxLightNode* gfxListAddLightNode(uint32_t type, void* record, uint32_t mask) {
  return ZV_GFX(list_add_light_node, "gfxListAddLightNode")(type, record, mask);
}
// A directional light (w forced to 0); the values are copied.
inline void gfxListAddDirLight(uint32_t mask, const gfxVec4& direction, const float color[4]) {
  ZV_GFX(list_add_dir_light, "gfxListAddDirLight")(mask, direction, color);
}
// Point lights of type 0, 1 (terrain) and 6 (w forced to 1); the values are copied.
inline void gfxListAddPointLight(uint32_t mask, const gfxVec4& position, float near_dist, float far_dist,
                                 const float color[4]) {
  ZV_GFX(list_add_point_light, "gfxListAddPointLight")(0, mask, position, near_dist, far_dist, color);
}
inline void gfxListAddPointLightType1(uint32_t mask, const gfxVec4& position, float near_dist, float far_dist,
                                      const float color[4]) {
  ZV_GFX(list_add_point_light, "gfxListAddPointLightType1")(1, mask, position, near_dist, far_dist, color);
}
inline void gfxListAddPointLightType6(uint32_t mask, const gfxVec4& position, float near_dist, float far_dist,
                                      const float color[4]) {
  ZV_GFX(list_add_point_light, "gfxListAddPointLightType6")(6, mask, position, near_dist, far_dist, color);
}
// Kind 2 a directional light with the direction, kinds 0 and 1 a point light at the position;
// other kinds add nothing.
inline void gfxListAddLight(const gfxLightDesc& light, const gfxVec4& position, const gfxVec4& direction) {
  ZV_GFX(list_add_light, "gfxListAddLight")(light, position, direction);
}
// A new empty light context in the arena; it becomes the current one.
inline gfxLightContext* gfxCreateLightContext() { return ZV_GFX(create_light_context, "gfxCreateLightContext")(); }
inline void gfxSetLightColorScale(float r, float g, float b, float a) {
  ZV_GFX(set_light_color_scale, "gfxSetLightColorScale")(r, g, b, a);
}
// A scratch mesh with room for n vertices, made current; -1 when 512 exist this frame or the work
// heap has no room.
inline int gfxCreateMesh(int vertex_capacity) { return ZV_GFX(create_mesh, "gfxCreateMesh")(vertex_capacity); }
// Reserves v index pairs, p position and a attribute records in the current scratch mesh; each new
// pair starts as (the first new position, the first new attribute). Null outputs when there is no
// current mesh or no room.
inline void gfxMeshAddSection(int vertices, int positions, int attributes, gfxIndexPair** pairs,
                              gfxPositionRecord** position_records, gfxAttributeRecord** attribute_records) {
  ZV_GFX(mesh_add_section, "gfxMeshAddSection")(vertices, positions, attributes, pairs, position_records,
                                                attribute_records);
}
// Builds the current scratch mesh's vertices.
inline int gfxCloseMesh() { return ZV_GFX(close_mesh, "gfxCloseMesh")(); }
// Copies a material into the current scratch mesh (layer flag 0x10 only with a layer-0 texture).
inline void gfxMeshSetMaterial(const gfxMaterial& material) { ZV_GFX(mesh_set_material, "gfxMeshSetMaterial")(material); }
inline void gfxMeshSetSphere(const gfxVec4& centre, float radius) {
  ZV_GFX(mesh_set_sphere, "gfxMeshSetSphere")(centre, radius);
}
inline void gfxMeshSetFlags(uint32_t flags) { ZV_GFX(mesh_set_flags, "gfxMeshSetFlags")(flags); }
inline void gfxMeshEmptyHook(uint32_t) {}
// Queues scratch mesh number index as gfxListAddMesh does.
inline void gfxListAddScratchMesh(int index, const matrix4x4& local_to_world, const gfxRenderParams* params) {
  ZV_GFX(list_add_scratch_mesh, "gfxListAddScratchMesh")(index, local_to_world, params);
}
// Empties the frame's scratch meshes as gfxListSend does.
inline void gfxListResetScratch() { ZV_GFX(list_reset_scratch, "gfxListResetScratch")(); }

// ---------------------------------------------------------------------------------------------
// Quads (plain record setters) and fonts.

inline void gfxInitQuad(gfxQuad* q) {
  std::memset(q, 0, sizeof *q);
  const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) q->corner[i] = {0.0f, 0.0f, u[i], v[i], 0xFFFFFFFFu};
  q->flags = 0x30000;
  q->blend_mode = 2;
}
inline void gfxSetQuadTex(gfxQuad* q, gfxTexture* texture) {
  q->texture = texture;
  q->flags = texture != nullptr ? (q->flags | 0x10u) : (q->flags & ~0x10u);
}
inline void gfxSetQuadBlend(gfxQuad* q, uint32_t mode, uint32_t value) {
  q->blend_mode = mode;
  q->blend_value = value;
}
inline void gfxSetQuadUV(gfxQuad* q, float u0, float v0, float u1, float v1) {
  q->corner[0].u = u0, q->corner[0].v = v0;
  q->corner[1].u = u1, q->corner[1].v = v0;
  q->corner[2].u = u0, q->corner[2].v = v1;
  q->corner[3].u = u1, q->corner[3].v = v1;
}
inline void gfxSetQuadColor(gfxQuad* q, uint32_t color) {
  for (auto& c : q->corner) c.color = color;
}
inline void gfxSetQuadRect(gfxQuad* q, float x0, float y0, float x1, float y1) {
  q->corner[0].x = x0, q->corner[0].y = y0;
  q->corner[1].x = x1, q->corner[1].y = y0;
  q->corner[2].x = x0, q->corner[2].y = y1;
  q->corner[3].x = x1, q->corner[3].y = y1;
}
// A rectangle of the texture's size at (x, y); 50 by 50 without a texture.
inline void gfxSetQuadPos(gfxQuad* q, float x, float y) {
  const float w = q->texture ? static_cast<float>(q->texture->width) : 50.0f;
  const float h = q->texture ? static_cast<float>(q->texture->height) : 50.0f;
  gfxSetQuadRect(q, x, y, x + w, y + h);
}
inline void gfxSetQuadZ(gfxQuad* q, float depth) { q->depth = depth; }
inline void gfxSetQuadVPos(gfxQuad* q, int corner, float x, float y) {
  if (corner >= 0 && corner < 4) q->corner[corner].x = x, q->corner[corner].y = y;
}
inline void gfxSetQuadVUV(gfxQuad* q, int corner, float u, float v) {
  if (corner >= 0 && corner < 4) q->corner[corner].u = u, q->corner[corner].v = v;
}
inline void gfxSetQuadVColor(gfxQuad* q, int corner, uint32_t color) {
  if (corner >= 0 && corner < 4) q->corner[corner].color = color;
}
// Turns every corner about (cx, cy) by angle radians.
inline void gfxRotateQuad(gfxQuad* q, float cx, float cy, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (auto& p : q->corner) {
    const float dx = p.x - cx, dy = p.y - cy;
    p.x = cx + c * dx - s * dy;
    p.y = cy + s * dx + c * dy;
  }
}
inline void gfxScaleQuad(gfxQuad* q, float cx, float cy, float sx, float sy) {
  for (auto& p : q->corner) {
    p.x = cx + (p.x - cx) * sx;
    p.y = cy + (p.y - cy) * sy;
  }
}
// The depth of a 2-D layer value: 16777214 + (1 - v / 0.02) in single precision.
inline float gfxLayerDepth(float v) { return static_cast<float>(16777214.0f + (1.0f - v / 0.02f)); }

// Copies the quad into the frame and queues it (translucent modes back to front by depth, opaque
// ones in the unsorted bucket).
inline void gfxListAddQuad(const gfxQuad& quad) { ZV_GFX(list_add_quad, "gfxListAddQuad")(quad); }
// An untextured quad from four corners and four float colours (channels truncated from v * 255).
inline void gfxListAddShadedQuad(const float positions[4][2], const float colors[4][4], float depth) {
  ZV_GFX(list_add_shaded_quad, "gfxListAddShadedQuad")(positions, colors, depth);
}
// Loads font slot 0..7 from a texture by its key colour; other slots are ignored.
inline void gfxLoadFont(const gfxNameKey& name, int slot) { ZV_GFX(load_font, "gfxLoadFont")(name, slot); }
inline void gfxLoadFontStr(const char* name, int slot) { gfxLoadFont(gfxNameKey::make(name), slot); }
// Drops the slot's texture reference and empties it.
inline void gfxReleaseFont(int slot) { ZV_GFX(release_font, "gfxReleaseFont")(slot); }
// The first slot holding that name, or 0 when none does.
inline int gfxFindFont(const char* name) { return ZV_GFX(find_font, "gfxFindFont")(gfxNameKey::make(name)); }
inline void gfxSetFont(int slot) { ZV_GFX(set_font, "gfxSetFont")(slot); }
inline void gfxSetFontColor(uint32_t color) { ZV_GFX(set_font_color, "gfxSetFontColor")(color); }
inline void gfxSetFontZ(float depth) { ZV_GFX(set_font_z, "gfxSetFontZ")(depth); }
inline void gfxSetFontScale(float sx, float sy) { ZV_GFX(set_font_scale, "gfxSetFontScale")(sx, sy); }
// Formats into 1024 bytes and queues one quad per character in the current font at (x, y).
inline void gfxListAddString(float x, float y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
inline void gfxListAddString(float x, float y, const char* fmt, ...) {
  if (fmt == nullptr) return;
  gfx_detail::text<1024> t;
  va_list args;
  va_start(args, fmt);
  t.format(fmt, args);
  va_end(args);
  ZV_GFX(list_add_string, "gfxListAddString")(x, y, t.s);
}

// ---------------------------------------------------------------------------------------------
// Platform helpers.

// Draws every scene in wireframe while set.
inline void gfxSetWireframe(bool on) { ZV_GFX(set_wireframe, "gfxSetWireframe")(on); }
// Saves the back buffer as the first free "Shot%04u.bmp" in the working folder.
inline void gfx_screenshot() { ZV_GFX(screenshot, "gfx_screenshot")(); }
// The back buffer's surface (its size and format); the caller releases it.
inline gfxSurface* gfx_get_back_buffer() { return ZV_GFX(get_back_buffer, "gfx_get_back_buffer")(); }
// A lockable CPU image whose sides are the powers of two at or above the asked ones (a previous
// staging image is released first).
inline gfxSurface* gfx_make_staging_surface(uint32_t width, uint32_t height, uint32_t format) {
  return ZV_GFX(make_staging_surface, "gfx_make_staging_surface")(width, height, format);
}
// Releases the surface (when not null) and the staging image.
inline void gfx_release_staging_surface(gfxSurface* surface) {
  ZV_GFX(release_staging_surface, "gfx_release_staging_surface")(surface);
}
// Copies the top-left area of the destination's size from a surface of the same format (the whole
// surface when both have one size).
inline void gfx_copy_surface(gfxSurface* source, gfxSurface* destination) {
  ZV_GFX(copy_surface, "gfx_copy_surface")(source, destination);
}
// The surface's pixels (rows pitch bytes apart) until unlocked; null when it cannot be locked.
inline void* gfx_lock_surface(gfxSurface* surface, int* pitch) {
  return ZV_GFX(lock_surface, "gfx_lock_surface")(surface, pitch);
}
inline void gfx_unlock_surface(gfxSurface* surface) { ZV_GFX(unlock_surface, "gfx_unlock_surface")(surface); }
// Releases a surface from gfx_get_back_buffer.
inline void gfx_release_surface(gfxSurface* surface) { ZV_GFX(release_surface, "gfx_release_surface")(surface); }

#undef ZV_GFX

}  // namespace zv
