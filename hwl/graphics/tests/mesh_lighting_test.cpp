// Instance lighting on the recording device: gathering, attenuation, constant colours and the
// device's own lights.
#include "hwl/graphics/mesh_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/tests/mesh_test_support.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "hwl/graphics/vertex_kernels.h"

namespace zv {
namespace {

using testing_support::at;
using testing_support::queued;
using testing_support::test_mesh;

// Queues lights and meshes on a recording device, runs the instance lighting by hand and checks
// what the instance, the flags and the device's call log then hold. A test calls begin() once;
// frame() starts a fresh render list and so separates cases within one test. Lights have to be
// queued before lit(), because it queues the mesh and lights its instance at once. The detail
// flags of the current adapter choose between per-vertex, constant and device lighting, so tests
// change them after begin().
class InstanceLighting : public RendererTest {
protected:
  void begin(bool device_lights = false) {
    if (device_lights) {
      // The capabilities have to be in place before start(), so that start-up finds them and turns
      // device lighting on.
      device.adapters[0].caps.max_active_lights = 8;
      device.adapters[0].caps.directional_lights = device.adapters[0].caps.positional_lights = true;
    }
    start();
    frame();
  }
  void frame() {
    gfxListInit();
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    // With an identity view, world and view coordinates agree, so a mesh at z = 10 lies between
    // the near plane 1 and the far plane 100.
    gfxSetViewMatrix(matrix4x4());
  }
  // A lit mesh with bones (list 0) at (0, 0, 10), its instance and the flags its lighting adds.
  gfxMeshInstance* lit(test_mesh& m, const gfxRenderParams* params = nullptr) {
    gfxListAddMesh(&m.mesh, at(0, 0, 10), params);
    // front() is the first node in drawing order, which is this mesh's only while it is the one
    // mesh queued in the frame.
    gfxMeshInstance* in = queued().front().node->instance;
    flags = 0;
    gfx_light_instance(&flags, in);
    return in;
  }
  // The mask picks the light lists: 0x01000000 is list 0 and 0x02000000 list 1. A mesh receives a
  // light only if its own flags name that list too.
  void point(float x, float y, float z, float near_dist, float far_dist, float r = 1, float g = 1, float b = 1,
             uint32_t mask = 0x01000000) {
    const float color[4] = {r, g, b, 1};
    gfxListAddPointLight(mask, {x, y, z, 0}, near_dist, far_dist, color);
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : device.calls) n += c == call;
    return n;
  }

  uint32_t flags = 0;
};

// Reach is tested against the outer radius plus the mesh's radius, strength against the distance
// to the centre alone. Halfway: (4 - 2.5) / (4 - 1) = 0.5. At distance 3 with outer radius 3 the
// light is in reach, as 3 < 3 + 1, but its strength is 0 and it is not kept.
TEST_F(InstanceLighting, point_lights_by_reach_and_linear_attenuation) {
  struct row {
    const char* name;
    float distance, near_dist, far_dist;
    int lights;
    float strength;
  };
  const row rows[] = {
      {"out of reach (far 2 plus radius 1)", 3.5f, 0.5f, 2, 0, 0},
      {"halfway between inner and outer radius", 2.5f, 1, 4, 1, 0.5f},
      {"inside the inner radius", 0.5f, 1, 4, 1, 1},
      {"an outer radius not above the inner one", 2.5f, 3, 3, 1, 1},
      {"in reach but at the outer radius", 3.0f, 1, 3, 0, 0},
  };
  begin();
  for (const row& r : rows) {
    frame();
    adapters().current->detail_flags |= 0x30;  // per-vertex lighting
    point(r.distance, 0, 10, r.near_dist, r.far_dist, 0.5f, 1, 1);
    test_mesh m("soldier", 1, 0x01000000, 2);
    gfxMeshInstance* in = lit(m);
    ASSERT_EQ(in->light_count, static_cast<uint32_t>(r.lights)) << r.name;
    EXPECT_EQ(flags, r.lights ? 0x20u : 0u) << r.name;
    if (r.lights == 0) continue;
    EXPECT_FLOAT_EQ(in->lights[0].color[0], 0.5f * r.strength) << r.name;
    EXPECT_FLOAT_EQ(in->lights[0].direction[0], -1.0f) << r.name;  // from the light towards the centre
  }
}

// At distance 0 there is no direction to normalise, so a fixed one along y is expected. Dividing
// by the zero length would give NaN, hence the check of every component.
TEST_F(InstanceLighting, a_light_at_the_centre_shines_from_above_at_full_strength) {
  begin();
  adapters().current->detail_flags |= 0x30;
  point(0, 0, 10, 1, 4);
  test_mesh m("soldier", 1, 0x01000000, 2);
  const gfxMeshInstance* in = lit(m);
  ASSERT_EQ(in->light_count, 1u);
  EXPECT_EQ(in->lights[0].direction[1], 1.0f);
  EXPECT_EQ(in->lights[0].color[0], 1.0f);
  for (float c : in->lights[0].direction) EXPECT_FALSE(std::isnan(c));
}

TEST_F(InstanceLighting, directional_lights_turn_into_mesh_space_and_nine_lights_give_eight) {
  begin();
  adapters().current->detail_flags |= 0x30;
  const float white[4] = {1, 1, 1, 1};
  // The point lights sit at distance 1, exactly the inner radius, so their colours arrive unscaled
  // and the red value identifies each light.
  for (int i = 0; i < 4; ++i) point(0, 1, 10, 1, 4, 0.1f * static_cast<float>(i + 1), 1, 1, 0x02000000);
  for (int i = 0; i < 5; ++i) point(0, 1, 10, 1, 4, 1.0f + static_cast<float>(i), 1, 1, 0x01000000);
  gfxListAddDirLight(0x01000000, {0, 0, 3, 0}, white);
  test_mesh m("soldier", 1, 0x03000000, 2);
  const gfxMeshInstance* in = lit(m);
  // Ten lights are offered, one directional and nine point lights; gathering stops at eight, which
  // drops the two oldest of list 1.
  ASSERT_EQ(in->light_count, 8u);
  // List 0 first, each list from its head: the directional light was added last.
  EXPECT_FLOAT_EQ(in->lights[0].direction[2], 1.0f);  // normalised
  EXPECT_FLOAT_EQ(in->lights[1].color[0], 5.0f);
  EXPECT_FLOAT_EQ(in->lights[5].color[0], 1.0f);
  EXPECT_FLOAT_EQ(in->lights[6].color[0], 0.4f);  // list 1: two of its four
  EXPECT_FLOAT_EQ(in->lights[7].color[0], 0.3f);
}

// The lights are at the centre and count in full. Red is 0.75 x 256 = 192; green is 1.25 x 256 =
// 320, so a channel may exceed 255. Blue shows that the sum comes before the conversion: each
// light's share alone is below 1.
TEST_F(InstanceLighting, constant_lighting_sums_the_lights_into_one_colour) {
  begin();
  adapters().current->detail_flags &= ~0x30u;  // level 0: constant light
  point(0, 0, 10, 1, 4, 0.25f, 0.5f, 0.001f);
  point(0, 0, 10, 1, 4, 0.25f, 0.5f, 0.001f);
  point(0, 0, 10, 1, 4, 0.25f, 0.25f, 0.002f);
  test_mesh m("soldier", 1, 0x01000000, 2);
  const gfxMeshInstance* in = lit(m);
  EXPECT_EQ(in->constant_lighting, 1);
  // The lights are folded into the colour, so none stays in the instance's list.
  EXPECT_EQ(in->light_count, 0u);
  EXPECT_EQ(in->constant_color[0], 192);
  EXPECT_EQ(in->constant_color[1], 320);
  EXPECT_EQ(in->constant_color[2], 1);  // 0.004 x 256 = 1.024
  EXPECT_EQ(flags, 0x20u);
}

TEST_F(InstanceLighting, unlit_instances_and_instances_without_lights) {
  begin();
  adapters().current->detail_flags &= ~0x30u;
  test_mesh m("soldier", 1, 0x01000000, 2);
  const gfxMeshInstance* alone = lit(m);  // constant lighting chosen, but no light reaches it
  EXPECT_EQ(alone->constant_lighting, 0);
  EXPECT_EQ(flags, 0u);
  frame();
  point(0, 0, 10, 1, 4);
  gfxRenderParams unlit;
  unlit.flags = GFX_RP_UNLIT;
  // The light is in reach and on the mesh's list, so the unlit flag alone keeps it out.
  const gfxMeshInstance* in = lit(m, &unlit);
  EXPECT_EQ(in->light_count, 0u);
  EXPECT_EQ(flags, 0u);
  // Gathering skips meshes without bones whatever their lists.
  frame();
  point(0, 0, 10, 1, 4);
  test_mesh crate("crate", 1, 0x01000000, 0);
  gfxListAddMesh(&crate.mesh, at(0, 0, 10), nullptr);
  gfxMeshInstance* c = queued().front().node->instance;
  // Called directly, so the zero comes from the gathering itself; the light would otherwise reach
  // the crate.
  gfx_gather_instance_lights(c);
  EXPECT_EQ(c->light_count, 0u);
}

TEST_F(InstanceLighting, an_own_light_context_lights_its_instances) {
  begin();
  adapters().current->detail_flags |= 0x30;
  point(0, 0, 10, 1, 4);  // the world's
  // Creating a context also makes it the target of the lights added next, so the world's context
  // keeps just the one above.
  gfxLightContext* own = gfxCreateLightContext();
  point(0, 0, 10, 1, 4, 0.5f);
  point(0, 0, 10, 1, 4, 0.5f);
  test_mesh m("soldier", 1, 0x01000000, 2);
  const gfxMeshInstance* world = lit(m);
  EXPECT_EQ(world->light_count, 1u);
  frame();
  gfxLightContext* again = gfxCreateLightContext();
  point(0, 0, 10, 1, 4, 0.5f);
  point(0, 0, 10, 1, 4, 0.5f);
  gfxRenderParams p;
  p.flags = GFX_RP_LIGHT_CONTEXT;
  p.light_context = again;
  // This frame's world context received no lights, so a count of 2 can only come from the context
  // named in the parameters.
  EXPECT_EQ(lit(m, &p)->light_count, 2u);
  (void)own;
}

TEST_F(InstanceLighting, device_lights_are_made_as_lights_are_added_and_switched_per_instance) {
  begin(true);
  ASSERT_NE(adapters().current->detail_flags & detail_d3d_lighting, 0u);
  adapters().current->detail_flags |= 0x30;
  device.calls.clear();
  const float white[4] = {1, 1, 1, 1};
  gfxListAddDirLight(0x01000000, {0, -1, 0, 0}, white);
  point(0, 0, 10, 1, 4);
  // The device light exists before any mesh is queued, and its index follows the order of adding.
  EXPECT_EQ(count("light(0)"), 1);
  EXPECT_EQ(count("light(1)"), 1);
  EXPECT_EQ(device.lights[1].kind, gfx_device_light::point);
  EXPECT_EQ(device.lights[1].range, 4.0f);
  EXPECT_EQ(device.lights[1].attenuation[1], 1.0f);
  test_mesh a("soldier", 1, 0x01000000, 2), b("sentry", 1, 0x01000000, 2);
  gfxListAddMesh(&a.mesh, at(0, 0, 10), nullptr);
  gfxListAddMesh(&b.mesh, at(0, 0, 10), nullptr);
  // Both meshes have equal keys in one bucket, where the last added is drawn first, so b comes
  // before a.
  gfxMeshInstance* ib = queued()[0].node->instance;
  gfxMeshInstance* ia = queued()[1].node->instance;
  device.calls.clear();
  gfx_light_instance(&flags, ia);
  EXPECT_EQ(ia->light_count, 2u);
  EXPECT_EQ(count("enable_light(0,1)") + count("enable_light(1,1)"), 2);
  EXPECT_EQ(count("rs(lighting,1)"), 1);
  device.calls.clear();
  gfx_light_instance(&flags, ia);  // a second section of the same instance sends nothing
  EXPECT_TRUE(device.calls.empty());
  gfx_light_instance(&flags, ib);  // another instance first puts out the previous one's lights
  EXPECT_EQ(count("enable_light(0,0)") + count("enable_light(1,0)"), 2);
  // The log was last cleared before a's repeated call, so the one material belongs to b.
  EXPECT_EQ(count("material"), 1);
}

TEST_F(InstanceLighting, the_device_state_after_a_reset) {
  begin(true);
  device.calls.clear();
  // A white ambient lets the vertex's diffuse colour through unchanged, while the device lights
  // are multiplied by its specular colour.
  gfx_set_device_lighting_state();
  EXPECT_EQ(device.state[gfx_rs::color_vertex], 1u);
  EXPECT_EQ(device.state[gfx_rs::ambient], 0x00FFFFFFu);
  EXPECT_EQ(device.state[gfx_rs::ambient_source], static_cast<uint32_t>(mcs_diffuse));
  EXPECT_EQ(device.state[gfx_rs::diffuse_source], static_cast<uint32_t>(mcs_specular));
  EXPECT_EQ(device.material.diffuse[0], 1.0f);
  EXPECT_EQ(gfx_root_scene().clear_z, 1.0f);
  // Without CPU vertex processing the set-up only turns the lighting off.
  adapters().current->detail_flags &= ~detail_cpu_vertices;
  // The call above left color_vertex at 1, so the 0 read below was written by this one.
  gfx_set_default_render_states();
  EXPECT_EQ(device.state[gfx_rs::color_vertex], 0u);
  EXPECT_EQ(device.state[gfx_rs::lighting], 0u);
}

}  // namespace
}  // namespace zv
