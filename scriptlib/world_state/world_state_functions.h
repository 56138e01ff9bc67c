#pragma once
// Global functions on the running level: segment and floor queries, radius damage, regions and the
// navigation mesh switched on and off, the heroes frozen or every AI suspended, grenades cleared,
// where the listener stands, and lip-sync playback.
//
// Rules of the room:
// - col_check keeps its result in module statics (position, normal, entity) that every col_check
//   first resets to (0, 0, 0), (0, 1, 0) and null; the entity is kept as its checked handle, so
//   one destroyed since pushes a handle that fails at use, never a freed address.
// - A segment test starts in the sector of its first point; a first point in solid space (or in a
//   sector without a region) swaps the ends, so the segment is tested from the second point.
// - The navigation mesh, the grenades and the lip-sync list are reached through their seams
//   (ai_services.h, items_services.h, visual_services.h); a level without them does nothing.
// - Main thread only.

namespace zv {

void register_world_state_functions();

}  // namespace zv
