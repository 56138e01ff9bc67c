#pragma once
// A message board that keeps every notice posted while it is installed (for the tests of goals and
// actions, whose notices the game's board never shows).

#include <cstdint>
#include <string>
#include <vector>

#include "world/game/message_board.h"

namespace zv::testing_support {

class recording_board : public message_board {
public:
  struct notice {
    std::string text;
    uint32_t colour;
    float seconds;
  };
  recording_board() { set_message_board(this); }
  ~recording_board() override { set_message_board(nullptr); }
  recording_board(const recording_board&) = delete;
  recording_board& operator=(const recording_board&) = delete;

  void post(const char* text, uint32_t colour, float seconds) override {
    notices.push_back({text != nullptr ? text : "", colour, seconds});
  }
  bool has(const std::string& text) const {
    for (const notice& n : notices) {
      if (n.text == text) return true;
    }
    return false;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const notice& x : notices) n += x.text == text ? 1 : 0;
    return n;
  }

  std::vector<notice> notices;
};

}  // namespace zv::testing_support
