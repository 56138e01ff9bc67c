#include "world/game/message_board.h"

namespace zv {

namespace {

message_board silent_board;
message_board* installed_board = nullptr;

}  // namespace

void message_board::post(const char*, uint32_t, float) {}

message_board& get_message_board() { return installed_board != nullptr ? *installed_board : silent_board; }

void set_message_board(message_board* board) { installed_board = board; }

void post_message(const char* text, float seconds, uint32_t colour) { get_message_board().post(text, colour, seconds); }

}  // namespace zv
