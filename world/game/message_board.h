#pragma once
// message_board: where goals and actions post their short debug notices (a text, a colour, how long
// it would stay). The game's own board shows nothing: no behaviour may depend on a notice. Tests
// install a board that records what is posted.
//
// Rules of the room:
// - get_message_board never answers null: without an installed board it is the silent one.
// - set_message_board(nullptr) puts the silent board back; the caller owns an installed board and
//   takes it out before deleting it.
// - Main thread only.

#include <cstdint>

namespace zv {

class message_board {
public:
  static constexpr uint32_t white = 0xffffffffu;
  virtual ~message_board() = default;
  virtual void post(const char* text, uint32_t colour, float seconds);
};

message_board& get_message_board();
void set_message_board(message_board* board);
// Posts on the current board.
void post_message(const char* text, float seconds, uint32_t colour = message_board::white);

}  // namespace zv
