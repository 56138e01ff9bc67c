#pragma once
// Script sounds: the class "sound_instance" and the global sound, music, volume, dampening and
// speaker-mode functions, over the sound layer (hwl/sound/aud_api.h) and the game's music.
//
// Rules of the room:
// - A sound_instance value is the sound layer's instance id itself (0 the null sound), not a
//   handle of the library's: the layer knows which ids are live. Every member that acts on the
//   instance asks its status first and does nothing for a free or stale one (status 0).
// - The creators look up the name part of their text (no folder, no extension) among the loaded
//   sounds; a sound that is not loaded gives the null sound.
// - Volumes a script gives an instance are held to 0..1 and pitches to 0 and above, with the
//   scripter's warning; play_3d_sound passes its numbers unchanged.
// - One static sound is kept for the whole run (create_static_sound, get_static_sound); making a
//   new one does not stop the one before.
// - Speaker modes: scripts number them 0, 1 and 2 for the layer's 1, 0 and 4.
// - Main thread only.

namespace zv {

// The class, its 22 members and the 36 global functions.
void register_sound_instance_class();

}  // namespace zv
