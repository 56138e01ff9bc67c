#pragma once
// camera_kinds: puts the camera classes, the microphone and the sky behind the world's entity-kind
// makers, the game's camera entries of the visual services and the items' listener entry.
//
// Rules of the room:
// - The chase camera is the hero's class: until it comes, CHASE_CAM is a plain entity placed one up
//   and two behind its target, and an entity that is not one of these cameras answers the camera
//   entries as a plain look-from-the-entity view (no microphone, priority 0, nothing to sync).
// - Main thread only.

namespace zv {

class entity;
class camera;
class quillo_camera;

// A camera of these classes, or null.
camera* as_camera(entity* e);
quillo_camera* as_quillo_camera(entity* e);

void install_camera_kinds();

}  // namespace zv
