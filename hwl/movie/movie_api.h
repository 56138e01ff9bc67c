#pragma once
// movie_api: the movie player as the game loop calls it.
//
// Rules of the room:
// - One player, made by the application after the sound layer and destroyed before it. It shows
//   one movie at a time, full screen and outside the render list; each update draws and presents
//   the next frame. After the last frame, or when the movie could not be opened, the player no
//   longer reports playing.
// - The program entry installs the real player's entries (hwl/movie/movie_player.h); tests install
//   the stub of hwl/movie/testing/movie_stub.h. A null entry does nothing and a player without
//   entries never plays.
// - Main thread only.

namespace zv {

struct movie_services {
  void (*create_player)() = nullptr;
  void (*destroy_player)() = nullptr;
  // Opens name + ".bik" (an engine path without extension), with video and sound on or off.
  void (*open)(const char* name, bool video_on, bool sound_on) = nullptr;
  // True while a movie is open and has frames left.
  bool (*playing)() = nullptr;
  // Draws and presents the next frame.
  void (*update)() = nullptr;
  // Closes the movie (nothing when none is open).
  void (*close)() = nullptr;
};

inline movie_services& movie_services_table() {
  static movie_services table;
  return table;
}
inline const movie_services& get_movie_services() { return movie_services_table(); }
inline void set_movie_services(const movie_services& table) { movie_services_table() = table; }

inline bool movie_playing() {
  auto* f = movie_services_table().playing;
  return f != nullptr && f();
}

}  // namespace zv
