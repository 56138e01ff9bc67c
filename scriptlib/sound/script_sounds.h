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

#include <cstdint>

#include "hwl/sound/aud_api.h"
#include "script/script_binding.h"

namespace zv {

// A sound_instance value: the layer's instance id.
struct sound_ref {
  audInstanceId id = 0;
};

namespace binding {

template <>
struct arg<sound_ref> {
  static constexpr int size = 4;
  static constexpr const char* type_name = "sound_instance";
  static sound_ref read(const vm_stack& s, int at) { return sound_ref{static_cast<audInstanceId>(word_at(s, at))}; }
};
template <>
struct result<sound_ref> {
  static constexpr int size = 4;
  static void push(vm_stack& s, sound_ref v) {
    const uint32_t w = static_cast<uint32_t>(v.id);
    push_bytes(s, &w, 4);
  }
};

}  // namespace binding

// The class, its 22 members and the 36 global functions.
void register_sound_instance_class();

}  // namespace zv
