#pragma once
// main_loop: the program's frame loop, paced to at most 120 frames a second.
//
// Rules of the room:
// - Each pass pumps every pending window message (a quit message sets the game's quit flag and ends
//   the pumping), ends the loop once the quit flag is set, does nothing more while the application
//   is inactive (sleeping a millisecond per pass), resets the device first after a re-activation,
//   then runs one application frame and waits until 1/120 s (0.008333334 s) has passed since the
//   frame began. On the millisecond clock no frame is shorter than 9 ms, so at most about 111 frames
//   run in a second; a frame whose own work takes longer is not padded.
// - The wait sleeps until about 1.5 ms before the frame's deadline and only then reads the clock
//   until the deadline's reading: frames end where a pure spin would end them, without a core kept
//   busy.
// - A front end that nobody can see waits until 1/15 s (unseen_frame_period) has passed instead:
//   the program is headless (the offscreen video driver), on the system clock, in the front end,
//   and its owner does not read its frames back (set_frames_read_back; the whole-program tests
//   do). Drawn at the full rate, such a front end keeps the driver's drawing threads busy for
//   pictures that never show. A test clock, a window, a level or a reader of the frames keeps the
//   full rate, so nothing such a run sees changes.
// - The time measured after the wait is handed to the game as its last frame time.
// - The sounds paused by a deactivation are resumed once at the next re-activation, before the
//   frame, whether or not the device was reset.
// - Main thread only.

namespace zv {

inline constexpr float frame_period = 0.008333334f;
// The pace of a front end nobody can see: no motion there needs to look smooth, and its game steps
// stay well below the longest step the game takes (0.1 s).
inline constexpr float unseen_frame_period = 0.0666667f;

struct main_loop_hooks {
  bool (*quit_requested)() = nullptr;          // the game object's quit flag
  void (*set_quit)() = nullptr;                // sets it
  void (*frame)() = nullptr;                   // one application frame
  void (*set_last_frame_time)(float seconds) = nullptr;
  void (*reset_device)() = nullptr;            // gfxResetDevice
  void (*unpause_all_sounds)() = nullptr;
  bool (*in_front_end)() = nullptr;            // the game shows its front end; null: never
};

// Whether this pass's frame is one of a front end nobody can see (paced at unseen_frame_period).
bool unseen_front_end(const main_loop_hooks& hooks);

// Whether the owner of a headless program reads its frames back (the whole-program tests do): its
// front end then keeps the full rate. Process-wide, off until set.
void set_frames_read_back(bool on);

// Runs passes until the quit flag is set. Returns the exit code of the quit message that ended it,
// 0 when the game set the flag itself.
int run_main_loop(const main_loop_hooks& hooks);

}  // namespace zv
