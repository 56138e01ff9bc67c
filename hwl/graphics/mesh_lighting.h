#pragma once
// mesh_lighting: the dynamic lights of a mesh instance.
//
// Rules of the room:
// - Only meshes with bones are lit (the mesh files' loader clears the light lists of the others).
//   Once per instance and frame, at the first of its sections drawn with CPU vertex processing (or
//   forced to the CPU by a tint), the lights of the lists the mesh names are gathered from its light
//   context: at most eight, list 0 first, each list in order; a point light counts when its reach
//   (outer radius plus the mesh's radius) touches the mesh centre, attenuated linearly between its
//   inner and outer radius.
// - An instance is lit per vertex (the kernels add each light's share of every vertex colour) or by
//   one constant colour (the sum of the lights), chosen when it was added (mesh_instance.h).
// - With the device's own lighting (hardware lights) the lights are made on the device as they are
//   added, and each lit instance enables its own; the device's lighting switch, the lights and the
//   material are sent only when the lit instance changes.
// - Main thread only.

#include <cstdint>

namespace zv {

struct gfxMeshInstance;
struct gfxLightNode;

// Prepares the instance's lighting once a frame and adds GFX_VP_LIGHTS to the processing flags when
// it has lights (or a constant colour).
void gfx_light_instance(uint32_t* processing_flags, gfxMeshInstance* instance);
// Gathers the lights that reach the instance into its slots.
void gfx_gather_instance_lights(gfxMeshInstance* instance);
// Render hooks [11] and [12]-[14] (device lighting only): a device light for the node.
void gfx_create_directional_light(gfxLightNode* node);
void gfx_create_point_light(gfxLightNode* node);
// Render hook [2]: the device's lighting and depth state after it is made, reset or switched.
void gfx_set_device_lighting_state();
// The frame's device light count and the last lit instance start again (the frame reset).
void gfx_reset_frame_lighting();

}  // namespace zv
