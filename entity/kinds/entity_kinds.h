#pragma once
// The entity kinds built on the entity maker: conglomerates (with their drawing and blob shadow),
// switches, polytubes and manipulated objects.
//
// Rules of the room:
// - install_entity_kinds puts the kinds' readers into the world's kind readers (the ".ent"
//   keywords "conglom", "char", "switch", "polytube", "manip", and polytubes made without a file),
//   the makers of switches, polytubes and manipulated objects into the world's kind makers (whose
//   readers take over while a world exists), the conglomerate's member look-ups into the table the
//   layers below read, and the switch's signal names, the shared shadow texture and the polytubes'
//   tube drawing into the entity services the application and the world call. The program calls it
//   once at start-up, before the application is made; tests install what they use.
// - Main thread only.

namespace zv {

void install_entity_kinds();

}  // namespace zv
