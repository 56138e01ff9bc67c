#pragma once
// The entity operations that the world frame and the world render reach through the entity
// services table (entity/entity_services.h): the frame update, the drawing, the end-of-frame step,
// the blur and trail queries and the release of an animation slot.

namespace zv {

// Installs those entries of the entity services table, keeping the others.
void install_entity_frame_services();

}  // namespace zv
