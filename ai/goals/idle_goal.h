#pragma once
// idle_goal: IDLE, what an AI does when nothing else wants to run: the idle animation that fits its
// stance, a fidget now and then, an idle voice line now and then, and optionally facing its
// target. Its constant priority 0.01 yields to any goal that scores more. It is the base of the
// goals that stand between their own actions (DISABLE, PATROL, HIDE and goals of the characters),
// which share its four added operations and its five settings (copy_settings).
//
// Rules of the room:
// - The stance is the AI's crouch bit, its wall state (the entity's up axis at 0.8 or less in y,
//   or the AI's clinging bit) and whether it has a target; a change of any of them chooses the
//   idle animation again. While a fidget plays, its timer stands still.
// - The idle animations play in slot 0 through the AI's play_anim (the first of IDLE_WALL,
//   CROUCH_IDLE, COMBAT_IDLE and IDLE that fits and exists); the fidget is chosen from the
//   entity's animation table (CROUCH_FIDGET or FIDGET) and played in slot 0 directly.
// - Random times come from the program-wide generator.
// - Main thread only.

#include "ai/goals/ai_goal.h"

namespace zv {

class idle_goal : public ai_goal {
public:
  // Play flags of the idle animations and of the fidgets.
  static constexpr uint32_t idle_play_flags = 0x10805;
  static constexpr uint32_t fidget_play_flags = 0x8009;
  static constexpr int32_t idle_voice_event = 17;  // IDLE

  explicit idle_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // Plays the idle animation that fits the current stance and remembers the stance.
  virtual void choose_idle_anim();
  // Rearms the fidget timer and plays a fidget.
  virtual void play_fidget();
  // Draws the next fidget time (fidgets on only).
  virtual void rearm_fidget_timer();
  // A playing fidget gives way to the idle animation.
  virtual void end_fidget();

  // The five settings a derived goal's clone carries over.
  void copy_settings(const idle_goal& from);
  // The stance as choose_idle_anim reads it.
  bool is_crouched() const;
  bool is_on_wall() const;
  bool has_target() const;

  float fidget_timer = 0.0f;
  float fidget_time = 6.0f;      // 0 or less: no fidgets
  float fidget_time_var = 3.0f;
  float voice_timer = 10.0f;
  float fidget_vo_time = 10.0f;  // 0 or less: no idle lines
  bool fidget_playing = false;
  bool last_crouched = false;
  bool last_on_wall = false;
  bool last_has_target = false;
  bool immobile_idle = false;
  bool face_enemy = false;
};

}  // namespace zv
