#pragma once
// frontend_layer: the front end as the game reaches it. install_frontend_layer fills the front
// end's entries of the game's seam (frontend/frontend_services.h) that the widget library serves:
// the widget makers (the interface layer and the script widget holder, bitmaps, texts), the HUD's
// drawing of widgets made outside the front end (draw_with_hud: by handle, never owned) and the
// hero status panel's two pictures (nothing without a HUD), the 2-D
// interface projection, the four subtitle entries, the settings block's entries (the real
// game_settings), the focus manager's signal names, the three style bonus entries (over the
// player's SHOW_STYLE_SCORE option and the game's demo playback) and the message list's entries;
// and it gives the widgets the game's view (its state step, paused flag and world clock). The
// seam's other entries are left as they are.
//
// Rules of the room:
// - Installed once at start-up by the program (and by the tests that run the game the way it does).
// - make_layer: the HUD kind is a plain root widget named as asked (the HUD's own widget comes with
//   the HUD); the script kind is the script widget holder, a game_timer_widget with its timer.
// - make_text: the description's justification becomes the text widget's anchor (across: 0 left,
//   1 right, 2 centre; down: 0 centre, 1 top, 2 bottom), its colour the widget's and its scale times
//   the text scale the widget's scale on each axis; the text area's size is not used.
// - The message list is an empty board: nothing draws it, and a post only lets its text go.
// - Main thread only.

namespace zv {

void install_frontend_layer();

}  // namespace zv
