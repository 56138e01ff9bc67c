#pragma once
// HIDE runs a threatened AI to a spot away from the danger and idles there as IDLE does; TETHER
// walks an AI back toward its path graph when it has strayed from the nearest node of it.
//
// Rules of the room:
// - Scores: HIDE 1.6 while it runs to its spot, and while it has threats or a target; TETHER 1.4
//   while it returns (0.9 once within half its distance of the anchor) or when the AI is at least
//   the tether distance from the anchor; each times priority_mod.
// - HIDE's danger is the AI's target, else one of its threats at random, else its own spot.
// - TETHER looks for its anchor (the node of the AI's path nearest to it) every 0.15 to 0.35 s
//   while it is dormant; an anchor of a path the AI no longer follows is forgotten.
// - Random draws come from the program-wide generator. Main thread only.

#include "ai/goals/idle_goal.h"

namespace zv {

class path_graph;
class path_node;

class hide_goal : public idle_goal {
public:
  static constexpr float score_while_hiding = 1.6f;
  static constexpr float goto_radius = 1.0f;

  explicit hide_goal(ai_component* owning_ai);
  ~hide_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;

  // Goes to a spot away from the danger, when there is one.
  void choose_spot();
  // The entity it hides from now (see the rules).
  entity* danger() const;
};

class tether_goal : public ai_goal {
public:
  static constexpr float returning_score = 1.4f;
  static constexpr float near_score = 0.9f;

  explicit tether_goal(ai_component* owning_ai);
  ~tether_goal() override = default;

  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // Whether the AI is at least the tether distance from its anchor (found again when dormant and
  // the recheck timer has run out).
  bool out_of_range();
  void redraw_recheck_timer();

  float tether_distance = 15.0f;
  float recheck_base = 0.25f;
  float recheck_var = 0.1f;
  float recheck_timer = 0.0f;
  path_node* anchor = nullptr;

private:
  float distance_to_anchor() const;
  path_graph* anchor_graph = nullptr;
};

}  // namespace zv
