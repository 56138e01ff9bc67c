#pragma once
// The collision pass's partner search: where the second pass of entity contacts looks for the
// partners of a mover in one region. The region's collision list is filed, once per pass and only
// for the regions a mover reaches, in a uniform grid by position (world/collision/entity_grid.h); a
// mover's sphere then reads the cells it can reach instead of every entry of the list. The pass
// moves entities as it goes, and every move is filed again at once, so the grid always holds the
// positions of the moment. The world sweep that follows reads its queries' candidates through an
// index of the same grids (world_query_index, world/collision/world_queries.h).
//
// Rules of the room:
// - The grid narrows, never decides: it yields every entry whose sphere the mover's may reach
//   (and some more), in list order, and the pass applies to them the same tests, in the same
//   order, as a walk over the whole list; entries it leaves out would have failed the sphere test.
//   Results are the same to the bit, pairs and order of contacts alike.
// - An entry without a finite position, or with a radius beyond the region's cell size, is yielded
//   for every mover; a mover without a finite sphere, or one reaching more cells than the list
//   holds entries, walks the whole list.
// - Valid while the list it was filed from is unchanged: the pass refiles no entity; a list that
//   changed anyway is filed again before it is read.
// - The movers of a pass are known by the stamp the pass took, not by the stamp counter of the
//   moment: a query run inside a response moves the counter on and marks what it walks, and neither
//   makes an entity a mover nor takes a mover's mark away.
// - Main thread only, inside the collision pass.

namespace zv {

class entity;

namespace collision_pass_testing {

// How the second pass finds a mover's partners: through the grid, or by walking the whole list
// (the reference the grid is held to).
enum class partner_search { grid, whole_list };
void set_partner_search(partner_search search);
partner_search get_partner_search();

// Called with every pair that reaches the narrow test, in order (null: nothing).
inline void (*pair_observer)(entity* first, entity* second) = nullptr;

}  // namespace collision_pass_testing

}  // namespace zv
