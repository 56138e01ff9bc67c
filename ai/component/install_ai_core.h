#pragma once
// install_ai_core: puts the AI core behind its seams: the entity system's maker of AI components
// (ai_hooks); the world's AI services (the AI pass, the end-of-frame pass, the end of every AI,
// their disable and enable, aim points and eye nodes, the level's cue list, the timer spread, the
// remount of vehicles, the navigation mesh's reader and the path assignment); the makers of the
// walk, helicopter and winged locomotion kinds (direct and crawl are in the kind table itself, the
// hero's kind is installed by hero/); and the script library's registration step of the cue
// functions.
//
// Rules of the room: installed once at start-up (the program, and the tests that run a level the
// way it does); main thread only.

namespace zv {

void install_ai_core();

}  // namespace zv
