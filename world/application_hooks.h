#pragma once
// application_hooks: the application object as the program entry drives it.
//
// Rules of the room:
// - The program entry creates the application after the renderer and the sound layer have their
//   hooks, runs one application frame per paced pass of its main loop, and destroys it first at
//   shutdown. The application's constructor builds the rest of the system (the game among it) and
//   shows the start-up screens; its destructor releases all of that.
// - The game object's quit flag ends the main loop; the entry sets it on a quit message, the game
//   sets it itself (for example when a script ends the game). After each paced frame the entry
//   hands the game the measured frame time (seconds), which the game's frame timing reads first.
// - The program fills every entry; for an entry left null (only the entry's own tests leave any out)
//   it runs a stand-in that draws empty frames.
// - Main thread only.

namespace zv {

struct application_hooks {
  void (*create)() = nullptr;                    // the application constructor
  void (*destroy)() = nullptr;                   // its destructor; nothing when none exists
  bool (*exists)() = nullptr;                    // the application object exists
  void (*frame)() = nullptr;                     // one application frame
  bool (*game_exists)() = nullptr;               // the game object exists
  bool (*quit_requested)() = nullptr;            // the game's quit flag
  void (*set_quit)() = nullptr;                  // sets it
  void (*set_last_frame_time)(float seconds) = nullptr;
  bool (*in_front_end)() = nullptr;              // the game's level is its front end; null: never
};

}  // namespace zv
