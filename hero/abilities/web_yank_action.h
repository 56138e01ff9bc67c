#pragma once
// web_yank_action: the web yank. A strand shot at an enemy pulls him through the air (his WEB_YANK
// goal flies him); with the stick pushed left or right and both yank buttons held it is the cowboy
// yank: the hero holds the enemy on the strand and swings him round himself while the player circles
// the stick, bowling over other enemies, then flings him away.
// web_tie_action: the web tie. A strand shot at an enemy wraps him in web (his web_trap goal) while
// the web button is held; a switch is toggled, a grenade defused. While the strand is being thrown,
// a flick of the camera stick cancels the tie into another web ability.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires, inits and starts them. Costs go through the hero goal
//   (type ZELVANX) only; without one the bowling damage is 50 and nothing is spent.
// - Targets and victims are handles checked each frame: a victim gone mid-swing ends the swing.
// - A bowled enemy is hit once, and again only after he has been 2.25 or more from the victim.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "world/game/game_services.h"

namespace zv {

class web_yank_goal;
class zelvan_ai_goal;
class zelvan_locomotion;
struct web_strand;

class web_yank_action : public pooled_action<web_yank_action> {
public:
  static constexpr int32_t channel = 7;
  static constexpr float swing_radius = 4.0f;
  static constexpr float swing_height = 1.0f;
  static constexpr float pull_speed = 10.0f;
  static constexpr float bowl_radius = 2.0f;
  static constexpr float rehit_distance2 = 5.0625f;  // 2.25 squared
  static constexpr float max_step_time = 0.4f;
  static constexpr int32_t default_damage = 50;

  explicit web_yank_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* at, int32_t yank_damage, const axis_button& hold, const axis_button& pull);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle target;
  int32_t damage = 0;
  zelvan_locomotion* hero_locomotion = nullptr;
  bool fired = false;
  axis_button hold_button;
  axis_button pull_button;
  bool released = false;
  vector3d swing_step{0.0f, 0.0f, 0.0f};
  web_strand* held_strand = nullptr;
  web_yank_goal* yank_goal = nullptr;
  bool clockwise = false;
  bool wait_frame = false;
  bool rodeo_sound_played = false;
  zelvan_ai_goal* hero_goal = nullptr;
  float step_time = 0.0f;
  bool circling = true;
  int32_t stick_direction = 0;
  node_vector<entity_handle> hit_list;

private:
  void fire(entity& hero);
  void hold(entity& hero, float dt);
  void release_strand();
  // The cowboy animation set to show the hero facing the victim.
  void face_victim(entity& hero, entity& victim);
  // The victim's WEB_YANK goal while it is still the target's.
  web_yank_goal* live_goal() const;
  void bowl(entity& hero, entity& victim);
};

class web_tie_action : public pooled_action<web_tie_action> {
public:
  static constexpr int32_t channel = 7;
  enum : int32_t { FIRE = 0, TIED = 1, RETURN = 2 };

  explicit web_tie_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* at);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle target;
  zelvan_locomotion* hero_locomotion = nullptr;
  zelvan_ai_goal* hero_goal = nullptr;
  int32_t state = FIRE;
  bool loop_sound_on = false;
  bool stick_neutral = false;
  int32_t loop_sound = 0;

private:
  bool classic() const;
  void fire(entity& hero);
  void play_return();
  void stop_loop_sound();
  bool hanging() const;
};

}  // namespace zv
