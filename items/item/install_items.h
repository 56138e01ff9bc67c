#pragma once
// install_items: puts the item kinds into the world's kind makers ("item", "gun" and "melee" chunks,
// old-style item and morphable item files) and the items' entries into the tables the lower
// layers read: the pick-up pass and the item signal names (items services), the holder of a
// hand-held item (item queries), and the hand-held, gun and melee entries of the weapon queries;
// then the thrown items' part (items/thrown/install_thrown.h). The entries of other tables and of
// kinds built elsewhere stay as they were.
//
// Rules of the room: installed once at start-up, before the application is made (the program,
// and the tests and harnesses that read item files); main thread only.

namespace zv {

void install_items();

}  // namespace zv
