#pragma once
// The script classes over the level's objects of their own kind: "switch_obj" (a switch entity's
// state, who pressed it and its flags), "scene_anim" (the play ids of the world's scene
// animations: load, play forward, backward or looping, speed, stop at either end) and "polytube"
// (a polytube entity's control points, curve, tube looks, scrolling and point animations).
//
// Rules of the room:
// - A switch_obj value is the switch's entity handle (entity_handle.h); "NULL" in text is null.
//   find_instance and read_value hand out only switches: a name no entity bears ends the program
//   with "switch_obj <name> not found", an entity of another kind with "entity <name> is not a
//   switch_obj\n". read_value upper-cases its token first, so "null" in any case is null there.
// - to_switch on an entity that is not a switch is the thread's fatal script error naming the
//   entity and its flavor; members take only a switch (another entity is the binding's fatal
//   report of a bad switch_obj value).
// - A scene_anim value is a 32-bit integer play id, -1 the null one; the class names no instances.
// - A polytube value is the polytube's entity handle, named in text as the entity-based classes are
//   ("polytube <name> not found\n", "entity <name> is not a polytube\n"). Reading a control or
//   curve point outside 0..count-1, a negative index for set_pt_anim or set_random_pt_anim, and
//   reserving a negative or absurd count are fatal script errors naming the function; writes one
//   past the points do nothing, and any negative index of kill_pt_anim means every point.
// - Main thread only.

namespace zv {

// The class "switch_obj" (parent "signaller"), its members and the global to_switch(entity).
void register_switch_obj_class();
// The class "scene_anim" (no parent), its members and its global functions.
void register_scene_anim_class();
// The class "polytube" (parent "entity"), its members, create_polytube() and to_polytube(entity).
void register_polytube_class();

}  // namespace zv
