#pragma once
// install_ai_core: puts the AI core behind its seams: the entity system's maker of AI components
// (ai_hooks), the world's AI services (the AI pass, the end-of-frame pass, the end of every AI,
// their disable and enable, the level's cue list, the timer spread) and the script library's
// registration step of the cue functions. The entries of later items (navigation mesh, paths,
// vehicles) stay as they were.
//
// Rules of the room: installed once at start-up (the program, and the tests that run a level the
// way it does); main thread only.

namespace zv {

void install_ai_core();

}  // namespace zv
