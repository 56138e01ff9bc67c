#pragma once
// The game's message board for the debug notices of goals and actions (a text, how long it would
// stay, a colour 0xAARRGGBB). Posts go to the front end's message slot (frontend_services.h), which
// shows nothing in the game: no behaviour may depend on a notice. Tests read the notices through
// world/game/testing/recording_board.h. Main thread only.

#include <cstdint>

namespace zv {

inline constexpr uint32_t message_white = 0xffffffffu;

// Without the front end's entry the text simply goes.
void post_message(const char* text, float seconds, uint32_t colour = message_white);

}  // namespace zv
