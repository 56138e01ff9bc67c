#pragma once
// A movie player stand-in (hwl/movie/movie_api.h): every movie opens and plays frames_per_movie
// frames, then reports finished; a name listed in missing never opens. Calls go to the shared call
// log ("movie_open(MOVIES\\X)", "movie_update", "movie_close"). The previous table comes back on
// destruction.

#include <set>
#include <string>

#include "core/testing/call_log.h"
#include "hwl/movie/movie_api.h"

namespace zv::testing_support {

class movie_stub {
public:
  movie_stub() : saved_(get_movie_services()) {
    current() = this;
    movie_services t;
    t.create_player = [] { log_call("movie_player()"); };
    t.destroy_player = [] { log_call("~movie_player"); };
    t.open = [](const char* name, bool video, bool sound) {
      movie_stub* m = current();
      log_call(std::string("movie_open(") + name + ")");
      m->frames_left = m->missing.count(name) != 0 ? 0 : m->frames_per_movie;
      m->open_ = true;
      m->opened.push_back(name);
    };
    t.playing = [] { return current()->open_ && current()->frames_left > 0; };
    t.update = [] {
      movie_stub* m = current();
      log_call("movie_update");
      if (m->frames_left > 0) --m->frames_left;
    };
    t.close = [] {
      log_call("movie_close");
      current()->open_ = false;
    };
    set_movie_services(t);
  }
  ~movie_stub() {
    set_movie_services(saved_);
    current() = nullptr;
  }
  movie_stub(const movie_stub&) = delete;
  movie_stub& operator=(const movie_stub&) = delete;

  int frames_per_movie = 0;
  int frames_left = 0;
  std::set<std::string> missing;
  std::vector<std::string> opened;

  static movie_stub*& current() {
    static movie_stub* m = nullptr;
    return m;
  }

private:
  movie_services saved_;
  bool open_ = false;
};

}  // namespace zv::testing_support
