#pragma once
// The test goals: each tries one AI ability on a test character, so a designer can check it in a
// level: taking cover, sidestepping, walking to the hero, firing guns, blending animations, flying by hand with
// the pad, zipping up a web line and crawling after the hero.
//
// Rules of the room:
// - No keys of their own (the base's priority_mod only); a clone is made afresh, copying nothing.
// - Scores are constants: 10 for cover, movement, path, anim and drive; 1.0 for zip; 1.01 for crawl;
//   the gun test's is 1.0 with a target and 0 without.
// - The gun test's guns are the carried hand-held items "r_gun" and "l_gun"; a missing one is skipped.
// - The hero is the world's first hero slot; a test without one does nothing that needs it.
// - The drive test reads the controls 184-197 through the input manager; it turns the hero's AI
//   off while it runs.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "world/game/game_services.h"

namespace zv {

class cover_test_goal : public ai_goal {
public:
  explicit cover_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new cover_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 10.0f; }
  float think(float dt) override;
};

class movement_test_goal : public ai_goal {
public:
  explicit movement_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new movement_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 10.0f; }
  void activate() override;
  float think(float dt) override;
  // Shared by every instance for the whole run: it circles once every 8 seconds.
  static inline vector3d direction{0.0f, 0.0f, 1.0f};
};

class path_test_goal : public ai_goal {
public:
  explicit path_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new path_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 10.0f; }
  void activate() override;
  float think(float dt) override;

  float wait_timer = 15.0f;
  bool moving = false;
};

class gun_test_goal : public ai_goal {
public:
  explicit gun_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new gun_test_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  float think(float dt) override;

  float fire_timer = 0.0f;
  // Bursts of rounds, else timed volleys; the two alternate.
  bool burst_mode = false;
};

class anim_test_goal : public ai_goal {
public:
  explicit anim_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new anim_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 10.0f; }
  void activate() override;
  float think(float dt) override;

  float blend_a = 1.0f, blend_b = 0.0f, rate_a = -1.0f, rate_b = 1.0f;
};

class drive_test_goal : public ai_goal {
public:
  explicit drive_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new drive_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 10.0f; }
  void activate() override;
  void deactivate() override;
  float think(float dt) override;

  uint32_t handles[6] = {};
  // Resume, halt, halt at once, physics mode, brake.
  axis_button buttons[5];
};

class zip_test_goal : public ai_goal {
public:
  explicit zip_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new zip_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 1.0f; }
  void activate() override;
  float think(float dt) override;

  float zip_timer = 0.0f;
};

class crawl_test_goal : public ai_goal {
public:
  explicit crawl_test_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override { return new crawl_test_goal(new_owner); }
  float compute_priority(float dt) override { return priority = 1.01f; }
  void activate() override;
  float think(float dt) override;
};

}  // namespace zv
