#pragma once
// render_list: the frame's render list, one 2 MB arena of scenes and draw nodes.
//
// Rules of the room:
// - gfxListInit empties the arena as a whole and begins the root scene; every scene, node and
//   per-frame record is cut from the arena with a bump pointer (alignment 16); nothing is freed
//   singly. The 2 MB block is the arena's starting size: a frame that needs more gets further
//   blocks (a "GFX WARNING:" line once a level), which later frames reuse until the level ends, so
//   a steady frame takes nothing from the heap. Only a frame past 1 GB is a critical error.
// - The root scene is a fixed global that keeps its settings from frame to frame; every other scene
//   begins as a copy of the root (not of its parent) and is a child of the scene current when it
//   began. Children are drawn before their parent: off-screen scenes (a texture target) first, each
//   with its own clear, then the root target is cleared, then the on-screen child scenes and last
//   the root's own nodes.
// - A scene's nodes sit in 259 buckets on one chain: bucket 0 (flags exactly 0x8), 1 (translucent
//   with 0x8), 2 (other opaque), 3-130 opaque by depth near to far (0x10), 131-258 translucent by
//   depth far to near; keys outside near..far are held at the ends of their band. In an unsorted
//   bucket the node added last is drawn first; translucent nodes with 0x20 keep key order (larger
//   first, equal keys in the order added), as if each walked its bucket from the front to the first
//   node whose key is below its own. They are not walked in one by one: a bucket's key-ordered
//   nodes wait (in a list of the scene's) and go into their places together, sorted, in one pass
//   along the bucket, before anything reads the chain (the send, the forgetting of a texture, any
//   other node put into that bucket, gfx_list_place_waiting). Keys that are not numbers are walked.
// - gfxListSend presents the frame drawn by the previous send before it draws this one, and leaves
//   the device scene open.
// - Main thread only.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

// The chain element of a scene: a bucket sentinel (type 0) or a node.
struct gfx_link {
  gfx_link* next;
  uint32_t type;
};
struct gfx_node : gfx_link {
  uint32_t sort_flags;
  float key;
  uint32_t extra;
  gfxDrawFn draw;
  void* data;
};

inline constexpr int gfx_bucket_count = 259;
inline constexpr int gfx_pending_buckets = 129;  // the translucent buckets: 1 and 131..258
inline constexpr int gfx_arena_size = 0x200000;

struct gfxLightContext {
  void* lists[8];       // an empty list's head points at the context
  float color_scale[4];
};

struct gfxScene {
  float fov, cx, cy, near_z, far_z, viewport_min_z, viewport_max_z;
  uint8_t ortho;
  matrix4x4 camera_to_world, projection, view, view_projection;
  gfxScene* parent;
  gfxScene* next_sibling;
  gfxScene* first_child;
  gfxScene* last_child;
  gfxTexture* target;
  gfx_link buckets[gfx_bucket_count];
  float viewport[4];  // x0, y0, x1, y1 in pixels, inclusive
  uint32_t clear_flags;
  float clear_z;
  uint32_t clear_stencil;
  uint32_t clear_color;
  float fog[4];
  uint32_t fog_color;
  // For each translucent bucket, the last of its key-ordered nodes not yet in their places (an index
  // of the frame's waiting nodes; 0xFFFFFFFF for none).
  uint32_t pending[gfx_pending_buckets];
  uint8_t has_pending;
};

// The entries of the export table.
void gfx_list_init();
void gfx_list_send(bool flip);
void gfx_list_begin_scene();
void gfx_list_end_scene();
void* gfx_list_alloc(int size, int alignment);
void gfx_list_add_node(uint32_t type, gfxDrawFn draw, void* data, const gfxSortInfo& sort);
void gfx_set_clear_flags(uint32_t flags);
void gfx_set_clear_z(float z);
void gfx_set_clear_stencil(uint32_t s);
void gfx_set_clear_color(float r, float g, float b, float a);
void gfx_set_fog_color(float r, float g, float b);
void gfx_set_fog(float a, float b, float c, float d);
void gfx_set_render_target(gfxTexture* target);
void gfx_set_viewport(float x0, float y0, float x1, float y1);
void gfx_set_perspective_matrix(float fov, float cx, float cy, float near_z, float far_z, float min_z, float max_z);
void gfx_set_ortho_matrix(float cx, float cy, float near_z, float far_z, float min_z, float max_z);
void gfx_set_view_matrix(const matrix4x4& view);
void gfx_get_projection_params(float* fov, float* cx, float* cy, float* near_z, float* far_z);
void gfx_project_point(gfxVec4* out, gfxVec4* point);
void gfx_get_viewport_max_z(float* out);
void gfx_get_scene_matrix(matrix4x4* out, int which);
void gfx_set_wireframe(bool on);

// The root scene's start values (gfxInit): every field zero, then white fog, depth range 0..1, the
// back-buffer record as target, the given clear flags and the whole screen as viewport.
void gfx_init_root_scene(gfxTexture* back_buffer, uint32_t clear_flags);
// The bucket of a node in a scene (exposed for tests).
int gfx_bucket_of(const gfxScene& scene, uint32_t flags, float key);
// Puts every waiting key-ordered node of the frame's scenes into its place, so that the chains can
// be walked (the send does it first).
void gfx_list_place_waiting();
// A texture is about to be freed: the frame's queued quads that show it draw untextured, and a scene
// that draws into it draws into the back buffer.
void gfx_list_forget_texture(const gfxTexture* texture);

gfxScene& gfx_root_scene();
gfxScene* gfx_current_scene();
gfxLightContext* gfx_default_light_context();
// The light context new lights go into, and the one instances are lit from unless they name their
// own; both are the default one after gfxListInit.
gfxLightContext* gfx_current_light_context();
void gfx_set_current_light_context(gfxLightContext* context);
gfxLightContext* gfx_world_light_context();
// Arena bytes in use (counted along its blocks), and the most any frame used since start.
int gfx_arena_used();
int gfx_arena_high_water();
// The level ends: the arena gives back what it grew by and warns again when a frame passes its
// starting size.
void gfx_list_new_level();
// The renderer clock (seconds accumulated by the sends) and the number of presents.
float gfx_renderer_clock();
uint32_t gfx_present_count();
uint32_t gfx_texture_frame();
void gfx_set_texture_frame(uint32_t frame);
// A present: the texture frame and the present count each advance by one (sends and gfxFlip).
void gfx_count_present();
// Measures the counter period (gfxInit's last step).
void gfx_start_clock();

// What the send calls besides the device (the later renderer parts fill them).
struct list_hooks {
  void (*view_transforms)() = nullptr;  // render hook [8]: the scene's view and projection
  void (*frame_reset)() = nullptr;      // render hook [6]
  void (*reset_scratch)() = nullptr;    // empties the frame's scratch meshes
};
void set_list_hooks(const list_hooks& hooks);

}  // namespace zv
