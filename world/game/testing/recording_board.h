#pragma once
// The front end's message slot recording every notice posted while the board lives (for the tests
// of goals and actions, whose notices the game never shows); the previous front-end table comes
// back on destruction.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"

namespace zv::testing_support {

class recording_board {
public:
  struct notice {
    std::string text;
    uint32_t colour;
    float seconds;
  };
  recording_board() : saved_(get_frontend_services()) {
    current() = this;
    frontend_services f = saved_;
    f.post_message = [](const char* text, float seconds, uint32_t colour) {
      if (current() != nullptr) current()->notices.push_back({text != nullptr ? text : "", colour, seconds});
    };
    set_frontend_services(f);
  }
  ~recording_board() {
    set_frontend_services(saved_);
    current() = nullptr;
  }
  recording_board(const recording_board&) = delete;
  recording_board& operator=(const recording_board&) = delete;

  bool has(const std::string& text) const { return count(text) > 0; }
  int count(const std::string& text) const {
    int n = 0;
    for (const notice& x : notices) n += x.text == text ? 1 : 0;
    return n;
  }

  std::vector<notice> notices;

private:
  static recording_board*& current() {
    static recording_board* board = nullptr;
    return board;
  }
  frontend_services saved_;
};

}  // namespace zv::testing_support
