#pragma once
// The messages the game posts to the player's screen, kept in order while a posted_notes lives: it
// stands in for the front end's post_message and gives the front end's services back at its end.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"

namespace zv::testing_support {

class posted_notes {
public:
  posted_notes() : saved_(get_frontend_services()) {
    frontend_services f = saved_;
    f.post_message = [](const char* text, float, uint32_t) { kept().push_back(text); };
    set_frontend_services(f);
    kept().clear();
  }
  ~posted_notes() { set_frontend_services(saved_); }
  posted_notes(const posted_notes&) = delete;
  posted_notes& operator=(const posted_notes&) = delete;

  // The messages posted since the last posted_notes began, in order.
  static std::vector<std::string>& kept() {
    static std::vector<std::string> n;
    return n;
  }

private:
  frontend_services saved_;
};

}  // namespace zv::testing_support
