#pragma once
// BSP paint: a debug spray of web splat decals from the hero onto the level's walls. A grid of rays
// fans out around the hero's facing (rows tilted about its x axis, columns turned about its y axis,
// both out to 45 degrees, denser toward the middle), each cast against the level geometry only;
// where one hits, the decal entity of that ray ("BSP_PAINT_<row>_<column>", made once from
// "fx\zlvywebsplatter" and then reused) is placed on the wall facing out of it, darker the farther
// the hit (black from 12.75 units on, at alpha 196).
//
// Rules of the room:
// - count >= 0 is the grid size: rows 0 to count, columns 0 to count - 1, so (count + 1) * count
//   rays. Every decal of the previous grid is hidden first; only those hit again are shown.
// - Nothing in the game calls it; a debug control or script function may.
// - Uses the running world (level_world::instance) and the entity maker; main thread only.

namespace zv {

class entity;

void paint_web_splats(entity* hero, int count);

}  // namespace zv
