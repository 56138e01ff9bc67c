#pragma once
// application: the top of the object tree. The program entry makes exactly one, once the window,
// the start-up options, the file system, the localised texts, the renderer, the control bindings
// and the sound layer's hooks exist, and runs one application frame per pass of its main loop.
//
// Rules of the room:
// - The constructor makes every remaining global manager in a fixed order, then the game, and shows
//   the start-up screens; it returns once the player is past them. The destructor tears everything
//   down again, the core objects the program entry made (memory budget, file manager, context stack)
//   among them; each global is null once its object is gone.
// - A frame: the signals of the last frame are delivered, the devices polled, the demo recorded or
//   replayed, the game steps; then, unless the frame-skip counter runs (ten frames after a level
//   load or unload), the frame is drawn and sent, and the frame's times go to the game.
// - A fatal error ends through fatal_shutdown (core/base/error_report.h), which deletes the
//   application through destroy_application.
// - Main thread only.

#include <cstdint>

#include "core/signal/signaller.h"
#include "visual/visual_rep.h"  // draw_record: the scratch records of the entity and particle drawing

namespace zv {

class game;

class application : public signaller {
public:
  static constexpr int draw_record_count = 512;
  static constexpr int frames_hidden_after_load = 10;

  // Every manager in order, the game, the start-up screens; becomes the instance.
  application();
  ~application() override;

  // The one signal of the class is never raised.
  void construct_signal_list() override { make_signal_list(1); }

  // One frame of the main loop.
  void frame_advance();
  draw_record* get_draw_record_pool() { return draw_records_; }

  game* the_game = nullptr;

  // Frames whose render step is skipped; set to 10 by level loads and unloads.
  static inline int frame_skip = 0;
  static inline application* instance = nullptr;

private:
  draw_record* draw_records_ = nullptr;
};

// Deletes the application when there is one (the destroyer of the fatal-error path).
void destroy_application();

}  // namespace zv
