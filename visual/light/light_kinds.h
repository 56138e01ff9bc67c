#pragma once
// install_lights: puts the lights behind their seams: the light sets of the visual hooks
// (visual/visual_rep.h), the regions' and the world render's light queries (visual/light_queries.h),
// the world's makers of light sources, scene lights, neolights and lens flares
// (world/entity_kinds.h) and the neolight type of the visual services.
//
// Rules of the room:
// - Installed once with the rest of the visual layer (install_visual_layer), before the world is
//   made; each table keeps the entries of other owners.
// - Lights keep no shared vertex buffer: nothing draws from one, so there is none to make.
// - Main thread only.

namespace zv {

void install_lights();

}  // namespace zv
