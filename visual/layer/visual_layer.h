#pragma once
// install_visual_layer: puts the visual subsystem behind its seams: the visual hooks of the entity
// system (visual_rep.h), the material maker (material.h), the terrain's mesh text reader
// (mesh_text_reader.h) and the geometry manager, banks and materials of the visual services
// (visual_services.h).
//
// Rules of the room:
// - Installed once by the program before the application is made (and by the tests that run a
//   level the way it does); each table keeps the entries of other owners that it does not fill.
// - The camera view is the minimal form until the cameras come: the geometry manager looks from the
//   camera entity's absolute po (its position, one unit along its z axis, its y axis up).
// - The render step's viewport call also starts the frame's billboard batches; the entity drawing
//   takes its draw records from the application's pool (a world hook left empty until now).
// - The lights install their own entries (visual/light/light_kinds.h) last.
// - Main thread only.

namespace zv {

void install_visual_layer();

}  // namespace zv
