#include "hwl/graphics/render_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "hwl/graphics/textures.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

std::vector<std::string>* drawn = nullptr;
fake_device* log_device = nullptr;

// A node that writes its name into the draw log (and into the device's call log, to see where it
// falls between the device calls).
void record(void* data) {
  const char* name = static_cast<const char*>(data);
  if (drawn) drawn->push_back(name);
  if (log_device) log_device->calls.push_back(std::string("node ") + name);
}

class RenderList : public RendererTest {
protected:
  RenderList() {
    start();
    drawn = &order;
    log_device = &device;
  }
  ~RenderList() override { drawn = nullptr, log_device = nullptr; }
  void add(const char* name, uint32_t flags, float key) { gfxListAddCustomNode(record, const_cast<char*>(name), {flags, key, 0}); }
  std::vector<std::string> order;
};

TEST_F(RenderList, nodes_are_drawn_in_bucket_order) {
  struct row {
    const char* name;
    std::vector<std::pair<uint32_t, float>> nodes;  // added in this order, named n0, n1, ...
    std::vector<std::string> drawn;
  };
  const row rows[] = {
      {"opaque by depth, equal keys: the later first", {{0x10, 5}, {0x10, 5}}, {"n1", "n0"}},
      {"opaque by depth: near first", {{0x10, 90}, {0x10, 2}, {0x10, 50}}, {"n1", "n2", "n0"}},
      {"translucent in key order: larger first, equal keys first-added first",
       {{0x21, 3}, {0x21, 8}, {0x21, 3}, {0x21, 5}}, {"n1", "n3", "n0", "n2"}},
      {"translucent unsorted: far first", {{0x1, 10}, {0x1, 90}}, {"n1", "n0"}},
      {"the first buckets", {{0x12, 1}, {0x9, 1}, {0x8, 99}}, {"n2", "n1", "n0"}},
      {"opaque before translucent", {{0x1, 99}, {0x10, 99}, {0x4, 0}}, {"n2", "n1", "n0"}},
      {"keys beyond near and far stay in their bands", {{0x21, 1e9f}, {0x10, -5}, {0x21, -1e9f}, {0x10, 1e9f}},
       {"n1", "n3", "n0", "n2"}},
      {"a key that is not a number lands at the band's end", {{0x10, NAN}, {0x10, 50}}, {"n0", "n1"}},
  };
  static const char* names[] = {"n0", "n1", "n2", "n3"};
  for (const row& r : rows) {
    gfxListInit();
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    for (size_t i = 0; i < r.nodes.size(); ++i) add(names[i], r.nodes[i].first, r.nodes[i].second);
    order.clear();
    gfxListSend(true);
    EXPECT_EQ(order, r.drawn) << r.name;
  }
}

// The bucket insertion as first written: a key-ordered node walks its bucket past every node whose
// key is not below its own; any other goes first in its bucket. Buckets are kept apart here, so the
// drawing order is the buckets one after another.
struct walked_list {
  struct entry {
    float key;
    int id;
  };
  std::vector<std::vector<entry>> buckets = std::vector<std::vector<entry>>(gfx_bucket_count);
  void add(int bucket, uint32_t flags, float key, int id) {
    std::vector<entry>& b = buckets[static_cast<size_t>(bucket)];
    size_t at = 0;
    if ((flags & 0x1) && (flags & 0x20))
      while (at < b.size() && b[at].key >= key) ++at;
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), {key, id});
  }
  std::vector<int> order() const {
    std::vector<int> out;
    for (const auto& b : buckets)
      for (const entry& e : b) out.push_back(e.id);
    return out;
  }
};

std::vector<int>* drawn_ids = nullptr;
void record_id(void* data) { drawn_ids->push_back(static_cast<int>(reinterpret_cast<intptr_t>(data))); }

TEST_F(RenderList, key_ordered_insertion_keeps_the_walked_order_on_generated_frames) {
  struct kind {
    const char* name;
    int count;
    int distinct;   // keys drawn from this many values (0: any value)
    int sorted_in;  // of every 8 translucent nodes, how many are key-ordered
    int run;        // 1 ascending keys, -1 descending, 0 at random
    bool wide;      // keys beyond near and far too, and the projection set again halfway
  };
  const kind kinds[] = {
      {"glyphs: one key", 3000, 1, 8, 0, false},       {"a few keys", 2000, 5, 8, 0, false},
      {"keys at random", 2000, 0, 8, 0, false},        {"rising keys", 1500, 0, 8, 1, false},
      {"falling keys", 1500, 0, 8, -1, false},         {"unsorted among sorted", 2000, 12, 5, 0, false},
      {"mostly unsorted", 1000, 0, 2, 0, false},       {"falling with unsorted", 1500, 0, 6, -1, false},
      {"keys beyond the range", 3000, 0, 7, 0, true},  {"a few keys beyond the range", 3000, 9, 7, 0, true},
  };
  std::vector<int> got;
  drawn_ids = &got;
  zv_srand(41);
  for (const kind& k : kinds) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(k.name) + " round " + std::to_string(round));
      gfxListInit();
      gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
      walked_list model;
      std::vector<float> values;
      const float lo = k.wide ? -500.0f : 0.0f, span = k.wide ? 2000.0f : 1000.0f;
      for (int v = 0; v < k.distinct; ++v) values.push_back(lo + zv_rand_unit() * span);
      float ramp = k.run > 0 ? 0.0f : 1000.0f;
      for (int i = 0; i < k.count; ++i) {
        if (k.wide && i == k.count / 2) gfxSetOrthoMatrix(320, 240, 100, 700, 0, 1);
        float key = k.distinct != 0 ? values[static_cast<size_t>(zv_rand()) % values.size()] : lo + zv_rand_unit() * span;
        if (k.run != 0) key = ramp += static_cast<float>(k.run) * zv_rand_unit() * 0.5f;
        // Mostly translucent nodes (some in the first bucket, flag 0x8), a few opaque ones.
        const int pick = zv_rand() % 16;
        uint32_t flags = pick == 0 ? 0x10u : pick == 1 ? 0x30u : 0x1u;
        if (flags == 0x1u && zv_rand() % 8 < k.sorted_in) flags |= 0x20u;
        if (flags & 0x1u && zv_rand() % 10 == 0) flags |= 0x8u;
        const int bucket = gfx_bucket_of(*gfx_current_scene(), flags, key);
        model.add(bucket, flags, key, i);
        gfxListAddCustomNode(record_id, reinterpret_cast<void*>(static_cast<intptr_t>(i)), {flags, key, 0});
      }
      got.clear();
      gfxListSend(true);
      ASSERT_EQ(got, model.order());
    }
  }
  drawn_ids = nullptr;
}

TEST_F(RenderList, key_ordered_insertion_beyond_the_frames_index_keeps_the_order) {
  // More lows in one bucket than the frame's pool of marks (keys falling all the way), then more
  // scenes than the frame's indexes: the buckets past them walk their nodes, in the same order.
  std::vector<int> got, want;
  drawn_ids = &got;
  auto add_id = [](int id, float key) {
    gfxListAddCustomNode(record_id, reinterpret_cast<void*>(static_cast<intptr_t>(id)), {0x21, key, 0});
  };
  gfxListInit();
  gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  constexpr int falling = 17000;
  for (int i = 0; i < falling; ++i) add_id(1000 + i, 500.0f - static_cast<float>(i) * 0.0002f);  // one bucket
  add_id(999, 500.5f);  // the largest key goes first
  add_id(998, 400.0f);  // a nearer bucket, drawn after
  want.push_back(999);
  for (int i = 0; i < falling; ++i) want.push_back(1000 + i);
  want.push_back(998);
  std::vector<int> children;
  for (int scene = 0; scene < 20; ++scene) {
    gfxListBeginScene();
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
    for (int i = 0; i < 3; ++i) add_id(scene * 3 + i, 500.0f - static_cast<float>(i % 2));
    for (int i : {0, 2, 1}) children.push_back(scene * 3 + i);
    gfxListEndScene();
  }
  want.insert(want.begin(), children.begin(), children.end());  // children before their parent
  gfxListSend(true);
  EXPECT_EQ(got, want);
  drawn_ids = nullptr;
}

TEST_F(RenderList, bucket_numbers_by_depth) {
  gfxListInit();
  gfxSetPerspectiveMatrix(90, 320, 240, 10, 20, 0, 1);
  const gfxScene& s = *gfx_current_scene();
  struct row {
    uint32_t flags;
    float key;
    int bucket;
  };
  const row rows[] = {{0x10, 10, 3},  {0x10, 20, 130}, {0x10, 15, 66},  {0x1, 10, 258}, {0x1, 20, 131},
                      {0x21, 15, 194}, {0x9, 15, 1},   {0x8, 15, 0},    {0x18, 15, 2},  {0x0, 15, 2},
                      {0x10, -1e30f, 3}, {0x10, 1e30f, 130}, {0x1, 1e30f, 131}, {0x1, -1e30f, 258}};
  for (const row& r : rows) EXPECT_EQ(gfx_bucket_of(s, r.flags, r.key), r.bucket) << r.flags << " " << r.key;
  gfxSetPerspectiveMatrix(90, 320, 240, 5, 5, 0, 1);  // near = far: every key at the near plane
  EXPECT_EQ(gfx_bucket_of(*gfx_current_scene(), 0x10, 99), 3);
  EXPECT_EQ(gfx_bucket_of(*gfx_current_scene(), 0x1, 99), 258);
}

TEST_F(RenderList, scenes_off_screen_first_then_the_root_clear_then_on_screen_children_then_the_root) {
  gfxTexture* target = gfxCreateRenderTexture(64, 32);
  ASSERT_NE(target, nullptr);
  gfxListInit();
  gfxSetClearColor(0, 0, 1, 1);
  add("root", 0x4, 0);
  gfxListBeginScene();  // on-screen child
  add("child", 0x4, 0);
  gfxListBeginScene();  // its child, drawn to a texture
  gfxSetRenderTarget(target);
  gfxSetClearFlags(1);
  gfxSetClearColor(1, 1, 1, 1);
  add("texture", 0x4, 0);
  gfxListEndScene();
  gfxListEndScene();
  device.calls.clear();
  gfxListSend(true);
  // Each scene's view and projection go to the device before the scene is drawn; the device's
  // lighting state set the root's clear depth to 1 at start-up.
  const std::vector<std::string> expected = {
      "end_scene", "present", "transform(view)", "transform(projection)",
      "target(64x32)", "viewport(0,0,640,480)", "clear(1,FFFFFFFF,1,0)", "begin_scene", "node texture", "end_scene",
      "target(back)", "viewport(0,0,640,480)", "clear(3,FF0000FF,1,0)", "begin_scene",
      "transform(view)", "transform(projection)", "node child", "transform(view)", "transform(projection)",
      "node root"};
  EXPECT_EQ(device.calls, expected);
  gfxReleaseTexture(target);  // not in the bank: nothing is freed
  gfx_destroy_texture(target);
}

TEST_F(RenderList, a_texture_freed_before_the_send_leaves_no_queued_quad_or_scene_naming_it) {
  dir.write("sign.tga", tools::tga_solid(4, 4, 9, 9, 9, 255, 32));
  gfxTexture* sign = gfxLoadTextureStr("sign");
  gfxTexture* target = gfxCreateRenderTexture(64, 32);
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(target, nullptr);
  gfxListInit();
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadTex(&q, sign);
  gfxSetQuadZ(&q, 0.5f);
  gfxListAddQuad(q);
  gfxListBeginScene();
  gfxSetRenderTarget(target);
  gfxSetClearFlags(1);
  gfxListEndScene();
  // The level goes in the middle of the frame.
  gfxReleaseAllTextures();
  gfx_destroy_texture(target);
  device.calls.clear();
  device.draws.clear();
  gfxListSend(true);
  ASSERT_EQ(device.draws.size(), 1u);
  EXPECT_EQ(device.draws[0].textures[0], nullptr);
  for (const std::string& c : device.calls) EXPECT_EQ(c.find("target(64x32)"), std::string::npos) << c;
}

TEST_F(RenderList, a_grandchild_scene_starts_with_the_root_settings) {
  gfxListInit();
  gfxSetClearColor(1, 0, 0, 1);
  gfxListBeginScene();
  gfxSetClearColor(0, 1, 0, 1);
  gfxSetViewport(1, 2, 3, 4);
  gfxListBeginScene();
  EXPECT_EQ(gfx_current_scene()->clear_color, 0xFFFF0000u);
  EXPECT_EQ(gfx_current_scene()->viewport[2], 639.0f);
  EXPECT_EQ(gfx_current_scene()->parent->clear_color, 0xFF00FF00u);
  gfxListEndScene();
  gfxListEndScene();
  EXPECT_EQ(gfx_current_scene(), &gfx_root_scene());
}

TEST_F(RenderList, the_root_keeps_its_settings_from_frame_to_frame) {
  gfxListInit();
  gfxSetClearColor(0, 0.5f, 0, 1);
  gfxListSend(true);
  gfxListInit();
  EXPECT_EQ(gfx_current_scene()->clear_color, 0xFF008000u);
}

TEST_F(RenderList, colours_round_each_channel_and_wrap_modulo_256) {
  gfxListInit();
  struct row {
    float r, g, b, a;
    uint32_t color;
  };
  const row rows[] = {{1, 0, 0, 1, 0xFFFF0000}, {0.5f, 0.25f, 0, 0, 0x00804000}, {1.5f, 0, 0, 1, 0xFF7F0000},
                      {-1, 0, 0, 1, 0xFF010000}};
  for (const row& r : rows) {
    gfxSetClearColor(r.r, r.g, r.b, r.a);
    EXPECT_EQ(gfx_current_scene()->clear_color, r.color) << r.r;
  }
  gfxSetFogColor(0, 0, 1);
  EXPECT_EQ(gfx_current_scene()->fog_color, 0xFF0000FFu);
}

TEST_F(RenderList, the_device_viewport_takes_whole_pixels_of_the_inclusive_corners) {
  const float nan = std::nanf("");
  const struct {
    float x0, y0, x1, y1;
    const char* call;
  } rows[] = {
      {0.7f, 1.2f, 99.9f, 49.5f, "viewport(0,1,100,49)"},
      // Corners that are not numbers or far off the screen are held, never overflowed.
      {nan, 0.0f, 639.0f, nan, "viewport(0,0,640,1)"},
      {-5000.0f, 0.0f, 1e9f, 479.0f, "viewport(0,0,1000005001,480)"},
      {10.0f, 10.0f, 5.0f, 5.0f, "viewport(10,10,0,0)"},
  };
  for (const auto& r : rows) {
    gfxListInit();
    gfxSetViewport(r.x0, r.y0, r.x1, r.y1);
    device.calls.clear();
    gfxListSend(false);
    EXPECT_EQ(device.calls[1], r.call);
    EXPECT_EQ(device.calls[0], "target(back)");
  }
}

TEST_F(RenderList, sending_presents_the_previous_frame_and_advances_the_clock_and_frame) {
  const uint32_t frame = gfxGetTextureFrame();
  gfxListInit();
  gfxListSend(true);  // ends a device scene that was never begun: its failure is ignored
  gfxListInit();
  gfxListSend(true);
  EXPECT_EQ(gfxGetTextureFrame(), frame + 2);
  EXPECT_GE(gfx_renderer_clock(), 0.01f);  // the first send counts 0.01 s
  gfxListInit();
  gfxListSend(false);
  EXPECT_EQ(gfxGetTextureFrame(), frame + 2);
  // The movie player's present counts as one too: list textures shown by the present count move on.
  const uint32_t presents = gfx_present_count();
  gfxFlip();
  EXPECT_EQ(gfxGetTextureFrame(), frame + 3);
  EXPECT_EQ(gfx_present_count(), presents + 1);
}

TEST_F(RenderList, projections_and_the_view) {
  gfxListInit();
  gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
  matrix4x4 p;
  gfxGetSceneMatrix(&p, 1);
  // The vertical field of view is 90 * 480 / 640 = 67.5 degrees, the aspect the screen's.
  EXPECT_NEAR(p.m[5], 1.0f / std::tan(67.5f * 3.14159265f / 360.0f), 1e-5);
  EXPECT_NEAR(p.m[0], p.m[5] * 480.0f / 640.0f, 1e-5);
  matrix4x4 view;
  view.m[12] = -10, view.m[13] = -20, view.m[14] = -30;  // a camera at (10, 20, 30)
  gfxSetViewMatrix(view);
  matrix4x4 c2w;
  gfxGetSceneMatrix(&c2w, 0);
  EXPECT_FLOAT_EQ(c2w.m[12], 10);
  EXPECT_FLOAT_EQ(c2w.m[14], 30);
  gfxVec4 in{10, 20, 40, 7}, out;
  gfxProjectPoint(&out, &in);  // straight ahead: the screen's centre
  EXPECT_EQ(in.w, 1.0f);
  EXPECT_NEAR(out.x, 320, 1e-3);
  EXPECT_NEAR(out.y, 240, 1e-3);
  float fov = 0, near_z = 0;
  gfxGetProjectionParams(&fov, nullptr, nullptr, &near_z, nullptr);
  EXPECT_EQ(fov, 90);
  EXPECT_EQ(near_z, 1);

  gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  gfxGetSceneMatrix(&p, 1);
  EXPECT_FLOAT_EQ(p.m[0], 1);   // -1..1 over the whole target of screen size
  EXPECT_FLOAT_EQ(p.m[12], 0);
  EXPECT_FLOAT_EQ(p.m[10], 0.001f / 1000.0f);
  EXPECT_FLOAT_EQ(p.m[14], 0.0f);
  EXPECT_EQ(gfx_current_scene()->ortho, 1);
}

TEST_F(RenderList, arena_allocations_are_aligned_and_an_exact_fit_succeeds) {
  gfxListInit();
  const int used = gfx_arena_used();
  auto* a = static_cast<uint8_t*>(gfxListAlloc(3, 16));
  auto* b = static_cast<uint8_t*>(gfxListAlloc(5, 16));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(b - a, 16);
  const int left = gfx_arena_size - gfx_arena_used();
  EXPECT_NE(gfxListAlloc(left, 1), nullptr);
  EXPECT_EQ(gfx_arena_used(), gfx_arena_size);
  EXPECT_GE(used, static_cast<int>(sizeof(gfxLightContext)));
}

TEST_F(RenderList, the_default_light_context_is_reset_at_each_frame) {
  gfxListInit();
  gfxLightContext* c = gfx_default_light_context();
  c->lists[3] = nullptr;
  c->color_scale[0] = 5;
  gfxListInit();
  EXPECT_EQ(c->lists[3], c);
  EXPECT_EQ(c->color_scale[0], 1.0f);
}

TEST_F(RenderList, wireframe_is_set_for_every_scene_while_on) {
  gfxSetWireframe(true);
  gfxListInit();
  device.calls.clear();
  gfxListSend(false);
  EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "wireframe(1)"), device.calls.end());
  gfxSetWireframe(false);
}

using RenderListDeathTest = RenderList;

TEST_F(RenderListDeathTest, a_request_past_the_lists_limit_prints_its_sizes_and_ends_with_status_1) {
  EXPECT_EXIT(
      {
        gfxFileHooks h;
        gfxSetFileHooks(h);  // no print hook: the text goes to stderr
        gfxListInit();
        gfxListAlloc(gfx_arena_size - gfx_arena_used() - 8, 16);
        gfxListAlloc(0x7FFFFFF0, 16);
      },
      ::testing::ExitedWithCode(1),
      "Render list allocation overflow. Reserved = 2097152 Requested = 2147483632 Free = [0-9]+\\.");
}

TEST_F(RenderList, a_frame_past_the_arenas_starting_size_grows_it_and_tells_once_a_level) {
  const std::string warning = "GFX WARNING: Render list past its budget of 2097152 bytes; it grows to hold the frame.\n";
  struct block {
    uint8_t* at;
    int size;
  };
  for (int level = 0; level < 2; ++level) {
    printed().clear();
    for (int frame = 0; frame < 2; ++frame) {
      gfxListInit();
      // Three times the starting size, in blocks of every size up to one larger than the start.
      std::vector<block> taken;
      int total = 0;
      for (int i = 0; total < 3 * gfx_arena_size; ++i) {
        const int size = i == 5 ? gfx_arena_size + 100 : 1000 + 997 * i % 70000;
        auto* p = static_cast<uint8_t*>(gfxListAlloc(size, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, i & 0xFF, static_cast<size_t>(size));
        taken.push_back({p, size});
        total += size;
      }
      // Nothing handed out moved or was handed out twice.
      for (size_t i = 0; i < taken.size(); ++i) {
        const block& b = taken[i];
        EXPECT_EQ(b.at[0], static_cast<uint8_t>(i)) << i;
        EXPECT_EQ(b.at[b.size - 1], static_cast<uint8_t>(i)) << i;
      }
      EXPECT_GE(gfx_arena_used(), total);
      gfxListSend(true);
    }
    EXPECT_EQ(printed(), warning) << "level " << level << ": once, at the first frame past the start";
    gfx_list_new_level();
  }
  gfxListInit();
  EXPECT_EQ(gfx_arena_used(), static_cast<int>(sizeof(gfxLightContext))) << "the first block again";
}

TEST_F(RenderListDeathTest, more_scene_ends_than_begins_end_with_status_1) {
  EXPECT_EXIT(
      {
        gfxFileHooks h;
        gfxSetFileHooks(h);
        gfxListInit();
        gfxListEndScene();
      },
      ::testing::ExitedWithCode(1), "Scene stack underflow \\(too many gfxListEndScene calls!\\)\\.");
}

TEST(GfxHeap, allocations_fit_up_to_the_capacity_then_grow_and_return_to_the_mark) {
  gfx_heap_reset();
  const gfx_heap_record& h = gfx_heap(0);
  EXPECT_EQ(h.capacity, 32768u);
  EXPECT_EQ(h.element_size, 56u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.base) % 16, 0u);
  auto* kept = static_cast<uint8_t*>(gfx_heap_alloc(10, 0, true));
  auto* frame = static_cast<uint8_t*>(gfx_heap_alloc(20, 0, false));
  EXPECT_EQ(frame - kept, 10 * 56);
  gfx_heap_restore(0);
  EXPECT_EQ(h.used, 10u);
  gfx_recorder rec;
  rec.install();
  auto* to_the_end = static_cast<uint8_t*>(gfx_heap_alloc(32768 - 10, 0, false));  // ends exactly at the capacity
  ASSERT_NE(to_the_end, nullptr);
  EXPECT_EQ(rec.printed, "");
  std::memset(to_the_end, 7, (32768 - 10) * 56);
  // Past it the heap grows, once told; what it handed out stays.
  auto* more = static_cast<uint8_t*>(gfx_heap_alloc(50000, 0, false));
  ASSERT_NE(more, nullptr);
  std::memset(more, 9, 50000 * 56);
  EXPECT_EQ(to_the_end[(32768 - 10) * 56 - 1], 7);
  EXPECT_EQ(rec.printed, "GFX WARNING: Aligned heap 0 past its budget of 1835008 bytes; it grows to hold the frame.\n");
  EXPECT_GT(h.capacity, 32768u + 50000u);
  const std::string told = rec.printed;
  EXPECT_NE(gfx_heap_alloc(100000, 0, false), nullptr);
  EXPECT_EQ(rec.printed, told) << "told once";
  gfx_heap_restore(0);
  EXPECT_EQ(h.used, 10u);
  EXPECT_EQ(gfx_heap_alloc(1u << 23, 0, false), nullptr) << "past the heap's limit";
  EXPECT_NE(rec.printed.find("Aligned Heap Overflow!  Type = 0\n"), std::string::npos);
  gfx_heap_reset();
  EXPECT_EQ(h.used, 0u);
  EXPECT_EQ(h.capacity, 32768u);
  EXPECT_EQ(gfx_heap_saved(0), 0u);
}

}  // namespace
}  // namespace zv
