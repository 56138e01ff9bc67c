#pragma once
// startup_screens: the pages and movies the game shows before its first level, each with its own
// waiting loop that pumps the window and draws its own frames outside the normal frame: the legal
// page for 5 seconds, the makers' movies and the intro, then the press-start page for 2 seconds.
//
// Rules of the room:
// - The sequence runs once, inside the application's constructor; step 2 of the state stack plays
//   queued movies through the same movie routine.
// - A page is a background bitmap and the text widgets it shows, made through the front end and
//   deleted together.
// - With the start-up flag NO_INTRO nothing waits and nothing plays: the pages are made and deleted
//   unseen and only black frames are drawn. NO_MOVIES plays no movie.
// - Skipping: keyboard input 49 (or control 168) ends the movie playing; keyboard input 46 (or
//   control 169) ends it and every start-up movie after it.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class game;
class ui_widget;

// The makers' movies and the intro.
inline constexpr const char* maker_movies[3] = {"MOVIES\\KARVELIN", "MOVIES\\MORVANE", "MOVIES\\TOLSENDA"};
inline constexpr const char* intro_movie = "MOVIES\\ORIGIN1";

// Keyboard inputs and controls that skip movies.
inline constexpr int skip_movie_key = 49;
inline constexpr int skip_all_movies_key = 46;
inline constexpr int skip_movie_control = 168;
inline constexpr int skip_all_movies_control = 169;

// A full-screen page: its background and the widgets shown on it (all deleted with the page).
struct startup_page {
  ui_widget* background = nullptr;
  node_vector<ui_widget*> texts;
  ~startup_page();
  // One whole frame of the page.
  void draw() const;
};

// The lines of a legal text: split at CR and LF, empty lines dropped, ended by a byte 255 or the
// end; a line is cut to the longest text the engine keeps (1022 characters).
node_vector<pooled_string> legal_text_lines(const uint8_t* bytes, int32_t size);
// The background "legal bg" and one text widget "legal text" per line of the localised legal text.
startup_page* build_legal_screen();
// The background "press start bg" and the empty text "press START wid".
startup_page* build_press_start_screen();

// The whole sequence; returns once the press-start page has been shown.
void run_startup_screens(game& g);
// One movie full screen; true when the player skipped it.
bool play_movie(game& g, const pooled_string& name);

// Set once the player skipped all start-up movies; never cleared.
bool movies_skipped();
void set_movies_skipped(bool on);  // tests

}  // namespace zv
