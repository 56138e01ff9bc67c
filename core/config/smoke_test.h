#pragma once
// smoke_test: the testing builds' walk over a fixed list of levels. With the start-up flag
// SMOKE_TEST on, the game skips the front end, starts in the list's first level and gives every
// level SOAK_SMOKE seconds of play (2 when 0) before it asks for the next; after the last level the
// walk is finished and the game ends.
//
// Rules of the room:
// - The list is a static table of (level path, package path) pairs ended by a null pair; at most
//   96 entries are taken. Each entry owns its two texts.
// - Time is the game's frame step of play, handed in at each frame of play: a level's load does not
//   eat its seconds, and a headless run walks the same way as a windowed one.
// - One walk at a time (smoke_test::instance), made by the game's constructor and destroyed with
//   the game. Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class startup_options;

struct smoke_level {
  const char* level_path;
  const char* package_path;
};

// The game's list: "M1origin\origin_a" from "levels\origin_a" first, the other story, training and
// bonus levels, then fifteen rounds of "M0_Arena\M0_Arena" from "bonus\M0_Arena".
extern const smoke_level smoke_test_levels[];

class smoke_test {
public:
  static constexpr int max_entries = 96;

  struct entry {
    pooled_string* level_path = nullptr;
    pooled_string* package_path = nullptr;
    float seconds = 0.0f;
  };

  // Copies the table's pairs (up to 96) with seconds each; finished when the table is empty.
  smoke_test(const smoke_level* table, float seconds);
  ~smoke_test();
  smoke_test(const smoke_test&) = delete;
  smoke_test& operator=(const smoke_test&) = delete;

  // The first entry, now the current one with no time spent; null when the list is empty.
  const entry* start();
  // One frame of play of dt seconds: when the current level has had its seconds, the next entry
  // becomes current and is answered (the game asks for its load); after the last entry the walk is
  // finished. Null while the level keeps running, and once finished.
  const entry* step(float dt);

  bool finished = false;
  float elapsed = 0.0f;  // seconds of play in the current level
  int current = -1;
  int count = 0;
  entry entries[max_entries];

  static smoke_test* instance;  // null when no walk exists
};

// The seconds per level of the options: SOAK_SMOKE, or 2 when that is 0.
float smoke_test_seconds(const startup_options& options);

}  // namespace zv
