#pragma once
// install_level_objects: puts the level objects into the tables the lower layers read: the trigger
// manager and the scene's trigger entries (items services), the scanner, turret, marker and box
// trigger makers of the world's kind makers (a scene's box trigger entity is made with a box
// trigger of the trigger manager over it, named after the entity), and the scanner's services. Entries of other tables stay as they were.
//
// Rules of the room: installed by install_items, once at start-up; main thread only.

namespace zv {

void install_level_objects();

// The signal names of the level objects' signaller classes ("trigger", "scanner"); false for any
// other class name.
bool register_level_object_signals(const char* class_name);

}  // namespace zv
