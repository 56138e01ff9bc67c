/*
 * Decides which lights reach a mesh instance and passes them on as light slots, as one summed
 * colour or as device state. gfx_light_instance is called while a section is drawn: the first call
 * for an instance gathers its lights, and later calls reuse the result. With device lighting, each
 * light gets a number when it is added, and that number travels through its node into the slots,
 * which then say what to enable. The material, the last lit instance and the light counter are
 * shared, and they must be reset each frame because the instance pointer refers to a list record.
 */
#include "hwl/graphics/mesh_lighting.h"

#include <cmath>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/pcmesh_format.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/vertex_kernels.h"

namespace zv {
namespace {

gfx_device_material material;
// Read again to switch off its lights when another instance follows, so it must not outlive the
// frame's list.
const gfxMeshInstance* last_lit = nullptr;
// The next free device light number.
uint32_t frame_lights = 0;

uint32_t detail() {
  const d3d_adapter* a = adapters().current;
  return a != nullptr ? a->detail_flags : 0;
}
bool device_lighting() { return (detail() & detail_d3d_lighting) != 0; }

device_backend& dev() { return *get_device_backend(); }

// p (w as given) times the upper rows of m.
void transform(const float p[3], float w, const matrix4x4& m, float out[3]) {
  // Each out[i] is written while p is still being read, so the two must be different arrays. A w
  // of 1 moves a point with the translation, and 0 keeps a direction free of it.
  const float* a = m.m;
  for (int i = 0; i < 3; ++i) out[i] = p[0] * a[i] + p[1] * a[4 + i] + p[2] * a[8 + i] + w * a[12 + i];
}

// Sends the whole material, so the white diffuse and ambient set by gfx_set_device_lighting_state
// go along with the new emissive colour.
void set_material_emissive(float r, float g, float b) {
  material.emissive[0] = r, material.emissive[1] = g, material.emissive[2] = b, material.emissive[3] = 0.0f;
  dev().set_material(material);
}

}  // namespace

// Fills the slots from 0. A rejected light leaves the count as it was, so the next one reuses its
// slot.
void gfx_gather_instance_lights(gfxMeshInstance* in) {
  in->light_count = 0;
  const gfxMesh& mesh = *in->mesh;
  gfxLightContext* context = gfx_world_light_context();
  if ((in->params.flags & GFX_RP_LIGHT_CONTEXT) && in->params.light_context != nullptr)
    context = in->params.light_context;
  if (mesh.bone_count == 0) return;
  float centre[3];
  transform(mesh.sphere_centre, 1.0f, in->local_to_world, centre);
  // The device needs only the light's number. A constant colour is summed from the slots, so the
  // colours are worked out for it even when the device does the lighting.
  const bool device_only = device_lighting() && !in->constant_lighting;
  for (int k = 0; k < 8; ++k) {
    if (!(mesh.flags & (1u << (24 + k)))) continue;
    // The list ends at the context's own address, and next[k] must match the list being walked
    // because a node can be in several.
    for (void* link = context->lists[k]; link != context; link = static_cast<gfxLightNode*>(link)->next[k]) {
      const auto* node = static_cast<gfxLightNode*>(link);
      gfxInstanceLight& slot = in->lights[in->light_count];
      if (node->type == 0 || node->type == 1) {
        const auto* light = static_cast<const gfxPointLight*>(node->record);
        const float dx = light->position[0] - centre[0], dy = light->position[1] - centre[1],
                    dz = light->position[2] - centre[2];
        const float reach = light->far_dist + mesh.radius;
        // Compares squares to avoid a root: outer radius 10 and mesh radius 2 reach 12, so a
        // centre 13 away fails with 169 against 144. Written as a negation, it also rejects
        // distances that are not numbers.
        if (!(dx * dx + dy * dy + dz * dz <= reach * reach)) continue;
        if (device_only) {
          slot.d3d_index = node->d3d_index;
        } else {
          float local[3];
          transform(light->position, 1.0f, in->world_to_local, local);
          float l[3] = {mesh.sphere_centre[0] - local[0], mesh.sphere_centre[1] - local[1],
                        mesh.sphere_centre[2] - local[2]};
          const float dist = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
          float a = 1.0f;
          // Falls from 1 at the inner radius to 0 at the outer: with 2 and 10, a distance of 4
          // gives 1 - 2 / 8 = 0.75. Nearer distances are held to 1, and when the outer radius is
          // not larger than the inner the light keeps full strength.
          if (light->far_dist > light->near_dist)
            a = std::fmin(1.0f, 1.0f - (dist - light->near_dist) / (light->far_dist - light->near_dist));
          // The reach test above includes the mesh's radius, so a light can pass it with its outer
          // radius short of the centre; its share is then zero or negative and it is dropped.
          if (!(a > 0.0f)) continue;
          // A light at the centre itself has no direction: it shines from above.
          if (dist > 1e-6f) {
            for (float& c : l) c /= dist;
          } else {
            l[0] = 0.0f, l[1] = 1.0f, l[2] = 0.0f;
          }
          slot.direction[0] = l[0], slot.direction[1] = l[1], slot.direction[2] = l[2], slot.direction[3] = 0.0f;
          for (int c = 0; c < 4; ++c) slot.color[c] = light->color[c] * a;
        }
      } else if (node->type == 2) {
        const auto* light = static_cast<const gfxDirLight*>(node->record);
        if (device_only) {
          slot.d3d_index = node->d3d_index;
        } else {
          float d[3];
          // The inverse matrix can change lengths, so the result is normalised; a zero direction
          // stays zero instead of being divided by 0.
          transform(light->direction, 0.0f, in->world_to_local, d);
          const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          if (len > 0.0f)
            for (float& c : d) c /= len;
          slot.direction[0] = d[0], slot.direction[1] = d[1], slot.direction[2] = d[2], slot.direction[3] = 0.0f;
          for (int c = 0; c < 4; ++c) slot.color[c] = light->color[c];
        }
      } else {
        continue;
      }
      // The eighth light ends the whole search. Lists are walked from their heads, so within a
      // list the lights added last are the ones kept.
      if (++in->light_count == 8) return;
    }
  }
}

// Preparation happens once, but the flag is added on each call because every section brings its
// own flags word.
void gfx_light_instance(uint32_t* flags, gfxMeshInstance* in) {
  if (!in->lighting_prepared) {
    in->lighting_prepared = 1;
    if ((in->mesh->flags & pcmesh_format::light_list_mask) == 0 || (in->params.flags & GFX_RP_UNLIT)) {
      in->constant_lighting = 0;
      in->light_count = 0;
    } else {
      gfx_gather_instance_lights(in);
      // Without lights there is no colour to add, so the constant choice is dropped and
      // GFX_VP_LIGHTS stays clear.
      if (in->light_count == 0) in->constant_lighting = 0;
      if (in->constant_lighting) {
        float sum[3] = {0, 0, 0};
        for (uint32_t i = 0; i < in->light_count; ++i)
          for (int c = 0; c < 3; ++c) sum[c] += in->lights[i].color[c];
        // Fixed point with 256 for full strength: two lights with red 0.75 sum to 1.5 and store
        // 384. The limits are tested on the float, before the cast, and a sum that is not a number
        // fails both comparisons and becomes 0.
        for (int c = 0; c < 3; ++c) {
          // Held to what a channel can take; no light gives nothing.
          const float v = std::nearbyint(sum[c] * 256.0f);
          in->constant_color[c] = !(v > -65535.0f) ? (v < 0.0f ? -65535 : 0) : v > 65535.0f ? 65535 : static_cast<int32_t>(v);
        }
        // The lights now live in the constant colour; clearing the count keeps them from being
        // enabled on the device as well.
        in->light_count = 0;
      }
    }
  }
  if (in->constant_lighting || in->light_count != 0) *flags |= GFX_VP_LIGHTS;
  // Comes after the flag is set, so further sections of the same instance still report their
  // lights while the device state is left as it is.
  if (!device_lighting() || in == last_lit) return;
  // The old lights go off before the new ones come on, because both instances may use the same
  // light and the other order would leave it dark.
  if (last_lit != nullptr)
    for (uint32_t i = 0; i < last_lit->light_count; ++i) dev().enable_light(last_lit->lights[i].d3d_index, false);
  if (in->constant_lighting) {
    gfx_set_lighting_cached(true);
    // Undoes the factor of 256: a stored 384 is sent as 1.5.
    set_material_emissive(static_cast<float>(in->constant_color[0]) / 256.0f,
                          static_cast<float>(in->constant_color[1]) / 256.0f,
                          static_cast<float>(in->constant_color[2]) / 256.0f);
  } else {
    set_material_emissive(0.0f, 0.0f, 0.0f);
    if (in->light_count > 0) {
      gfx_set_lighting_cached(true);
      for (uint32_t i = 0; i < in->light_count; ++i) dev().enable_light(in->lights[i].d3d_index, true);
    } else {
      gfx_set_lighting_cached(false);
    }
  }
  last_lit = in;
}

void gfx_create_directional_light(gfxLightNode* node) {
  const auto* light = static_cast<const gfxDirLight*>(node->record);
  gfx_device_light d;
  d.kind = gfx_device_light::directional;
  for (int c = 0; c < 3; ++c) d.diffuse[c] = light->color[c], d.direction[c] = light->direction[c];
  // Defines the light without enabling it; that waits for an instance that uses it.
  dev().set_light(frame_lights, d);
  node->d3d_index = frame_lights++;
}

void gfx_create_point_light(gfxLightNode* node) {
  const auto* light = static_cast<const gfxPointLight*>(node->record);
  gfx_device_light d;
  d.kind = gfx_device_light::point;
  for (int c = 0; c < 3; ++c) d.diffuse[c] = light->color[c], d.position[c] = light->position[c];
  // The device cuts the light off at the outer radius; the inner radius plays no part here.
  d.range = light->far_dist;
  d.attenuation[1] = 1.0f;  // intensity falls as 1 / distance
  dev().set_light(frame_lights, d);
  node->d3d_index = frame_lights++;
}

void gfx_set_device_lighting_state() {
  material = gfx_device_material{};
  // White diffuse and ambient let the light and vertex colours through unchanged.
  for (int c = 0; c < 4; ++c) material.diffuse[c] = material.ambient[c] = 1.0f;
  dev().set_render_state(gfx_rs::z_func, cmp_lessequal);
  gfx_set_clear_z(1.0f);
  dev().set_render_state(gfx_rs::clipping, 1);
  // The lighting switch is not touched in this branch, because gfx_light_instance sets it for each
  // lit instance; the other branch turns it off.
  if (device_lighting() && (detail() & detail_cpu_vertices)) {
    dev().set_render_state(gfx_rs::specular_enable, 0);
    dev().set_render_state(gfx_rs::normalize_normals, 0);
    dev().set_render_state(gfx_rs::ambient, 0x00FFFFFF);
    dev().set_render_state(gfx_rs::color_vertex, 1);
    // The vertex colour is the ambient term and the (white) specular colour scales each light, so
    // the vertex alpha reaches the lit result; the emissive colour carries the constant light.
    dev().set_render_state(gfx_rs::ambient_source, mcs_diffuse);
    dev().set_render_state(gfx_rs::diffuse_source, mcs_specular);
    dev().set_render_state(gfx_rs::emissive_source, mcs_material);
    dev().set_render_state(gfx_rs::specular_source, mcs_material);
    dev().set_material(material);
  } else {
    gfx_set_lighting_cached(false);
  }
}

// Numbering restarts at 0, so the new frame's lights replace the old ones by number. With no last
// instance, the first one lit sends its full state.
void gfx_reset_frame_lighting() {
  frame_lights = 0;
  last_lit = nullptr;
}

}  // namespace zv
