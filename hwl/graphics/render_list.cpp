#include "hwl/graphics/render_list.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/base/ftol.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_block_chain.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/render_hooks.h"

namespace zv {
namespace {

// Bytes beyond which the list stops growing: no frame a level can describe comes near it.
constexpr size_t arena_limit = size_t{1} << 30;
alignas(16) uint8_t arena[gfx_arena_size];
gfx_block_chain arena_blocks("Render list", arena, gfx_arena_size, 1, arena_limit);
size_t cursor = 0;
size_t high_water = 0;
gfxScene root;
gfxScene* current = nullptr;
bool list_open = false;  // from gfxListInit to the end of gfxListSend's drawing
list_hooks hooks;
bool wireframe = false;
uint32_t texture_frame = 0;
uint32_t present_count = 0;
float renderer_clock = 0.0f;
double last_stamp = 0.0;
bool stamped = false;
double counter_period = 1e-9;

// Where a translucent key falls in the band of buckets 131..258, falling as the key rises.
float translucent_position(const gfxScene& s, float k) {
  const float range = s.far_z - s.near_z;
  const float t = range != 0.0f ? (k - s.near_z) / range : 0.0f;  // near = far: every key at the near plane
  return (1.0f - t) * 127.0f + 131.0f;
}

// The pending slot of a translucent bucket (1 and 131..258).
int pending_slot(int bucket) { return bucket == 1 ? 0 : bucket - 130; }

float key_of(const gfx_link* l) { return static_cast<const gfx_node*>(l)->key; }

// The frame's key-ordered nodes waiting for their places, in the order added: each with its key and
// the entry added before it to the same bucket (none_waiting for the first). Kept apart from the
// nodes, so that finding a bucket's nodes and sorting them reads a small array, not the arena.
struct waiting {
  float key;
  uint32_t previous;
  gfx_node* node;
};
constexpr uint32_t none_waiting = 0xFFFFFFFFu;
// Both grow to the largest frame and keep their room.
node_vector<waiting> waiting_nodes;
// One bucket's nodes while they are placed: key, the order added (the index above), the node.
struct placing {
  float key;
  uint32_t added;
  gfx_node* node;
};
node_vector<placing> work;
// The entry each waiting node is to point at, by its index: the links are worked out first and then
// written in the order the nodes were added, which is their order in the arena.
node_vector<gfx_link*> successors;

// The node walks the bucket from its sentinel past every entry whose key is not below its own.
void walk_in(gfx_link* head, const gfx_link* end, gfx_node* n) {
  gfx_link* prev = head;
  for (gfx_link* cur = prev->next; cur != end && (cur->type == 0 || key_of(cur) >= n->key); cur = cur->next) prev = cur;
  n->next = prev->next;
  prev->next = n;
}

// The bucket's waiting nodes go where walking each in, in the order added, would have put them.
// Each would go in front of the first entry whose key is below its own; only an entry below every
// key in front of it (a low) can be that entry, and the lows fall along the bucket. So the nodes,
// ordered by key (larger first, equal keys in the order added), go in front of the first low below
// them in one pass along the bucket. Keys that are not numbers keep no order: those are walked in.
void place_waiting(gfxScene& s, int bucket) {
  uint32_t& last = s.pending[pending_slot(bucket)];
  const uint32_t newest = last;
  last = none_waiting;
  gfx_link* head = &s.buckets[bucket];
  const gfx_link* end = bucket + 1 < gfx_bucket_count ? &s.buckets[bucket + 1] : nullptr;
  work.clear();
  bool numbers = true;
  for (uint32_t i = newest; i != none_waiting; i = waiting_nodes[i].previous) {
    const waiting& w = waiting_nodes[i];
    work.push_back({w.key, i, w.node});
    numbers &= w.key == w.key;
  }
  std::reverse(work.begin(), work.end());  // found from the last added
  for (gfx_link* l = head->next; l != end && numbers; l = l->next) numbers = key_of(l) == key_of(l);
  if (!numbers) {
    for (const placing& w : work) walk_in(head, end, w.node);
    return;
  }
  auto before = [](const placing& a, const placing& b) { return a.key > b.key || (a.key == b.key && a.added < b.added); };
  if (!std::is_sorted(work.begin(), work.end(), before)) std::sort(work.begin(), work.end(), before);
  if (successors.size() < waiting_nodes.size()) successors.resize(waiting_nodes.size());
  // prev: the entry the next one follows; a waiting node's link goes to successors, another's is
  // written at once (only where it changes).
  gfx_link* prev = head;
  uint32_t prev_waiting = none_waiting;
  auto link = [&](gfx_link* to) {
    if (prev_waiting != none_waiting) successors[prev_waiting] = to;
    else prev->next = to;
  };
  auto emit = [&](const placing& w) {
    link(w.node);
    prev = w.node;
    prev_waiting = w.added;
  };
  size_t next = 0;
  float low = INFINITY;
  for (gfx_link* cur = head->next; cur != end; cur = cur->next) {
    const float k = key_of(cur);
    if (k < low) {
      low = k;
      if (next < work.size() && work[next].key > k) {
        for (; next < work.size() && work[next].key > k; ++next) emit(work[next]);
        link(cur);
      }
    }
    prev = cur;
    prev_waiting = none_waiting;
  }
  for (; next < work.size(); ++next) emit(work[next]);
  if (prev_waiting != none_waiting) successors[prev_waiting] = const_cast<gfx_link*>(end);
  for (uint32_t i = newest; i != none_waiting; i = waiting_nodes[i].previous) waiting_nodes[i].node->next = successors[i];
}

void place_all_waiting(gfxScene& s) {
  if (!s.has_pending) return;
  s.has_pending = 0;
  for (int slot = 0; slot < gfx_pending_buckets; ++slot)
    if (s.pending[slot] != none_waiting) place_waiting(s, slot == 0 ? 1 : slot + 130);
}

gfxLightContext* light_context() { return reinterpret_cast<gfxLightContext*>(arena); }
gfxLightContext* current_lights = nullptr;
gfxLightContext* world_lights = nullptr;

// The scene the setters act on: the current one, or the root before the first frame.
gfxScene& scene() { return current != nullptr ? *current : root; }

void link_buckets(gfxScene& s) {
  for (int i = 0; i < gfx_bucket_count; ++i) {
    s.buckets[i].next = i + 1 < gfx_bucket_count ? &s.buckets[i + 1] : nullptr;
    s.buckets[i].type = 0;
  }
}

uint32_t channel(float v) { return static_cast<uint32_t>(static_cast<int64_t>(std::lround(v * 255.0f))) & 0xFFu; }

// A bucket index held inside its band (keys beyond near and far, or not a number).
int in_band(float b, int lo, int hi) {
  if (!(b >= static_cast<float>(lo))) return lo;
  if (b >= static_cast<float>(hi)) return hi;
  return static_cast<int>(b);
}

double now_seconds() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * counter_period;
}

device_backend& dev() { return *get_device_backend(); }

// The device's object for a scene target: null for the back buffer (and the front buffer).
gfxDeviceTexture* device_target(const gfxTexture* t) {
  if (t == nullptr || t == gfxGetBackBufferTexture() || t == gfxGetFrontBufferTexture()) return nullptr;
  return t->texture;
}

// A corner's pixel and a side's length, kept to what the device can take (a viewport set from a
// value that is not a number or far off the screen must not overflow).
int64_t corner(float v) { return ftol_truncate(v); }
uint32_t held(int64_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v); }

void set_device_viewport(const gfxScene& s) {
  const int64_t x = corner(s.viewport[0]), y = corner(s.viewport[1]);
  const int64_t w = corner(s.viewport[2]) - x + 1, h = corner(s.viewport[3]) - y + 1;
  dev().set_viewport(held(x), held(y), held(w), held(h), s.viewport_min_z, s.viewport_max_z);
}

void set_up_scene() {
  if (hooks.view_transforms != nullptr) hooks.view_transforms();  // gfx_update_clip_rect
}

void draw_nodes(const gfxScene& s) {
  for (const gfx_link* l = s.buckets[0].next; l != nullptr; l = l->next) {
    if (l->type == 0) continue;
    const auto* n = static_cast<const gfx_node*>(l);
    if (n->draw != nullptr) n->draw(n->data);
  }
}

template <typename Fn>
void walk_children_first(gfxScene* s, Fn&& fn) {
  for (gfxScene* c = s->first_child; c != nullptr; c = c->next_sibling) {
    walk_children_first(c, fn);
    fn(c);
  }
}

}  // namespace

gfxScene& gfx_root_scene() { return root; }
gfxScene* gfx_current_scene() { return current; }
gfxLightContext* gfx_default_light_context() { return light_context(); }
gfxLightContext* gfx_current_light_context() { return current_lights != nullptr ? current_lights : light_context(); }
void gfx_set_current_light_context(gfxLightContext* context) { current_lights = context; }
gfxLightContext* gfx_world_light_context() { return world_lights != nullptr ? world_lights : light_context(); }
int gfx_arena_used() { return static_cast<int>(cursor); }
int gfx_arena_high_water() { return static_cast<int>(high_water); }
float gfx_renderer_clock() { return renderer_clock; }
uint32_t gfx_present_count() { return present_count; }
uint32_t gfx_texture_frame() { return texture_frame; }
void gfx_set_texture_frame(uint32_t frame) { texture_frame = frame; }
void set_list_hooks(const list_hooks& h) { hooks = h; }
void gfx_set_wireframe(bool on) { wireframe = on; }

void gfx_start_clock() {
  struct timespec res {};
  ::clock_getres(CLOCK_MONOTONIC, &res);
  counter_period = 1e-9;  // the clock counts nanoseconds
  stamped = false;
}

void gfx_init_root_scene(gfxTexture* back_buffer, uint32_t clear_flags) {
  std::memset(static_cast<void*>(&root), 0, sizeof root);
  std::fill(std::begin(root.pending), std::end(root.pending), none_waiting);
  root.fog_color = 0xFFFFFFFF;
  root.viewport_min_z = 0.0f;
  root.viewport_max_z = 1.0f;
  root.target = back_buffer;
  root.clear_flags = clear_flags;
  root.viewport[2] = static_cast<float>(gfxGetScreenWidth() - 1);
  root.viewport[3] = static_cast<float>(gfxGetScreenHeight() - 1);
  link_buckets(root);
}

void* gfx_list_alloc(int size, int alignment) {
  const size_t a = alignment > 1 ? static_cast<size_t>(alignment) : 1;
  const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  uint8_t* block = arena_blocks.take(cursor, n, a);
  if (block == nullptr) {
    const size_t reserved = arena_blocks.capacity();
    const size_t start = (cursor + a - 1) / a * a;
    const int free_bytes = start > reserved ? 0 : static_cast<int>(reserved - start);
    gfxCriticalError("Render list allocation overflow. Reserved = %d Requested = %d Free = %d.\n",
                     static_cast<int>(reserved), size, free_bytes);
    return nullptr;
  }
  if (cursor > high_water) high_water = cursor;
  return block;
}

void gfx_list_new_level() {
  if (!list_open) arena_blocks.release_extra();
}

void gfx_list_init() {
  list_open = true;
  cursor = sizeof(gfxLightContext);
  waiting_nodes.clear();
  gfxLightContext* c = light_context();
  for (void*& head : c->lists) head = c;
  for (float& f : c->color_scale) f = 1.0f;
  current_lights = world_lights = c;
  current = nullptr;
  gfx_list_begin_scene();
}

void gfx_list_begin_scene() {
  gfxScene* s;
  if (current == nullptr) {
    s = &root;
  } else {
    void* block = gfx_list_alloc(sizeof(gfxScene), 16);
    if (block == nullptr) return;
    s = new (block) gfxScene(root);
    if (current->last_child != nullptr) current->last_child->next_sibling = s;
    else current->first_child = s;
    current->last_child = s;
  }
  s->parent = current;
  s->next_sibling = s->first_child = s->last_child = nullptr;
  s->has_pending = 0;
  std::fill(std::begin(s->pending), std::end(s->pending), none_waiting);
  link_buckets(*s);
  current = s;
}

void gfx_list_end_scene() {
  if (current == nullptr || current == &root) {
    gfxCriticalError("Scene stack underflow (too many gfxListEndScene calls!).\n");
    return;
  }
  current = current->parent;
}

int gfx_bucket_of(const gfxScene& s, uint32_t f, float k) {
  if (f & 0x1) {
    if (f & 0x8) return 1;
    return in_band(translucent_position(s, k), 131, 258);
  }
  if (f == 0x8) return 0;
  const float range = s.far_z - s.near_z;
  const float t = range != 0.0f ? (k - s.near_z) / range : 0.0f;  // near = far: every key at the near plane
  if (f == 0x10) return in_band(t * 127.0f + 3.0f, 3, 130);
  return 2;
}

void gfx_list_add_node(uint32_t type, gfxDrawFn draw, void* data, const gfxSortInfo& sort) {
  gfxScene& s = scene();
  auto* n = static_cast<gfx_node*>(gfx_list_alloc(sizeof(gfx_node), 16));
  if (n == nullptr) return;
  n->type = type == 0 ? 5 : type;
  n->sort_flags = sort.flags;
  n->key = sort.key;
  n->extra = sort.extra;
  n->draw = draw;
  n->data = data;
  const uint32_t f = sort.flags;
  const int b = gfx_bucket_of(s, f, sort.key);
  gfx_link* head = &s.buckets[b];
  if (f & 0x1) {
    uint32_t& last = s.pending[pending_slot(b)];
    if (f & 0x20) {
      // Its place is found with the bucket's others before anything reads the chain.
      n->next = nullptr;
      waiting_nodes.push_back({sort.key, last, n});
      last = static_cast<uint32_t>(waiting_nodes.size() - 1);
      s.has_pending = 1;
      return;
    }
    if (last != none_waiting) place_waiting(s, b);
  }
  n->next = head->next;
  head->next = n;
}

void gfx_list_place_waiting() {
  if (!list_open) return;
  place_all_waiting(root);
  walk_children_first(&root, [](gfxScene* c) { place_all_waiting(*c); });
}

void gfx_count_present() {
  ++texture_frame;
  ++present_count;
}

void gfx_list_send(bool flip) {
  gfx_list_place_waiting();
  if (flip) {
    dev().end_scene();  // the scene the previous send left open; the first send has none
    dev().present();
    gfx_count_present();
  }
  gfxTexture* root_target = root.target;
  walk_children_first(&root, [&](gfxScene* s) {
    if (s->target == root_target) return;
    current = s;
    set_up_scene();
    dev().set_render_target(device_target(s->target));
    set_device_viewport(*s);
    if (s->clear_flags != 0) dev().clear(s->clear_flags, s->clear_color, s->clear_z, s->clear_stencil);
    dev().begin_scene();
    if (wireframe) dev().set_wireframe(true);
    draw_nodes(*s);
    dev().end_scene();
  });
  current = &root;
  dev().set_render_target(device_target(root_target));
  set_device_viewport(root);
  dev().clear(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, root.clear_color, root.clear_z, root.clear_stencil);
  dev().begin_scene();
  walk_children_first(&root, [&](gfxScene* s) {
    if (s->target != root_target) return;
    current = s;
    set_up_scene();
    if (wireframe) dev().set_wireframe(true);
    draw_nodes(*s);
  });
  current = &root;
  set_up_scene();
  if (wireframe) dev().set_wireframe(true);
  draw_nodes(root);
  dev().flush_draws();
  list_open = false;

  if (hooks.reset_scratch != nullptr) hooks.reset_scratch();
  gfx_heap_restore(0);
  if (hooks.frame_reset != nullptr) hooks.frame_reset();

  const double t = now_seconds();
  if (!stamped) {
    last_stamp = t - 0.01;
    stamped = true;
  }
  renderer_clock += static_cast<float>(t - last_stamp);
  last_stamp = t;
}

void gfx_list_forget_texture(const gfxTexture* t) {
  if (!list_open || t == nullptr) return;
  gfx_list_place_waiting();
  auto forget = [&](gfxScene* s) {
    if (s->target == t) s->target = gfxGetBackBufferTexture();
    const gfxDrawFn quad_draw = gfx_render_hooks().quad_draw;
    for (gfx_link* l = s->buckets[0].next; l != nullptr; l = l->next) {
      if (l->type != 2) continue;
      auto* n = static_cast<gfx_node*>(l);
      auto* q = static_cast<gfxQuad*>(n->data);
      if (n->draw == quad_draw && q != nullptr && q->texture == t) gfxSetQuadTex(q, nullptr);
    }
  };
  forget(&root);
  walk_children_first(&root, forget);
}

void gfx_set_clear_flags(uint32_t flags) { scene().clear_flags = flags; }
void gfx_set_clear_z(float z) { scene().clear_z = z; }
void gfx_set_clear_stencil(uint32_t v) { scene().clear_stencil = v; }

void gfx_set_clear_color(float r, float g, float b, float a) {
  scene().clear_color = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void gfx_set_fog_color(float r, float g, float b) {
  scene().fog_color = 0xFFu << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void gfx_set_fog(float a, float b, float c, float d) {
  float* f = scene().fog;
  f[0] = a, f[1] = b, f[2] = c, f[3] = d;
}

void gfx_set_render_target(gfxTexture* target) {
  scene().target = target != nullptr ? target : gfxGetBackBufferTexture();
}

void gfx_set_viewport(float x0, float y0, float x1, float y1) {
  float* v = scene().viewport;
  v[0] = x0, v[1] = y0, v[2] = x1, v[3] = y1;
}

void gfx_set_perspective_matrix(float fov, float cx, float cy, float near_z, float far_z, float min_z, float max_z) {
  gfxScene& s = scene();
  s.fov = fov, s.cx = cx, s.cy = cy, s.near_z = near_z, s.far_z = far_z;
  s.viewport_min_z = min_z, s.viewport_max_z = max_z;
  s.ortho = 0;
  const float w = static_cast<float>(gfxGetScreenWidth()), h = static_cast<float>(gfxGetScreenHeight());
  // The vertical field of view is the horizontal one scaled linearly, not through the tangent.
  const float fov_y = fov * h / w * 3.14159265358979f / 180.0f;
  s.projection = gfx_perspective_fov(fov_y, w / h, near_z, far_z);
}

void gfx_set_ortho_matrix(float cx, float cy, float near_z, float far_z, float min_z, float max_z) {
  gfxScene& s = scene();
  s.cx = cx, s.cy = cy, s.near_z = near_z, s.far_z = far_z;
  s.viewport_min_z = min_z, s.viewport_max_z = max_z;
  s.ortho = 1;
  const float W = static_cast<float>(gfxGetScreenWidth()), H = static_cast<float>(gfxGetScreenHeight());
  const gfxTexture* t = s.target;
  const float tw = t != nullptr && t->width != 0 ? static_cast<float>(t->width) : W;
  const float th = t != nullptr && t->height != 0 ? static_cast<float>(t->height) : H;
  s.projection = gfx_ortho_off_center(-1.0f, 2.0f * W / tw - 1.0f, 1.0f - 2.0f * H / th, 1.0f, near_z, far_z);
  s.projection.m[10] *= 0.001f;
  s.projection.m[14] *= 100.0f;
}

void gfx_set_view_matrix(const matrix4x4& view) {
  gfxScene& s = scene();
  s.view = view;
  gfx_invert_gauss_jordan(&s.camera_to_world, view);
  gfxMatrixMultiply(&s.view_projection, s.view, s.projection);
}

void gfx_get_projection_params(float* fov, float* cx, float* cy, float* near_z, float* far_z) {
  const gfxScene& s = scene();
  if (fov) *fov = s.fov;
  if (cx) *cx = s.cx;
  if (cy) *cy = s.cy;
  if (near_z) *near_z = s.near_z;
  if (far_z) *far_z = s.far_z;
}

void gfx_project_point(gfxVec4* out, gfxVec4* p) {
  p->w = 1.0f;
  const float* m = scene().view_projection.m;
  const float x = p->x * m[0] + p->y * m[4] + p->z * m[8] + m[12];
  const float y = p->x * m[1] + p->y * m[5] + p->z * m[9] + m[13];
  const float z = p->x * m[2] + p->y * m[6] + p->z * m[10] + m[14];
  const float w = p->x * m[3] + p->y * m[7] + p->z * m[11] + m[15];
  out->x = (x / w + 1.0f) * static_cast<float>(gfxGetScreenWidth()) * 0.5f;
  out->y = (1.0f - y / w) * static_cast<float>(gfxGetScreenHeight()) * 0.5f;
  out->z = z;
  out->w = w;
}

void gfx_get_viewport_max_z(float* out) { *out = scene().viewport_max_z; }

void gfx_get_scene_matrix(matrix4x4* out, int which) {
  const gfxScene& s = scene();
  switch (which) {
    case 0: *out = s.camera_to_world; break;
    case 1: *out = s.projection; break;
    case 2: *out = s.view; break;
    case 3: *out = s.view_projection; break;
    default: break;
  }
}

}  // namespace zv
