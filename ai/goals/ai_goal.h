#pragma once
// ai_goal: the base of every behaviour an AI runs (IDLE, DEATH, PATROL ..., the enemies', the
// bosses' and the playable characters' goals).
//
// Rules of the room:
// - The AI component owns its goals (in creation order) and each frame asks each for its
//   priority, keeps one current (activate / deactivate) and lets it think; the score the choice
//   compares is priority * priority_mod.
// - A goal works through pooled actions: start_action starts one and lists it; the base think
//   updates the listed ones and stops and releases each that is done; dropping one early stops it
//   only while it runs, then releases it. A goal does not own its actions, which belong to their
//   class caches; it gives back what it still lists when it is deactivated or destroyed.
// - A derived goal supplies clone and compute_priority (which stores the value in priority and
//   returns it); a derived think that starts actions ends with the base think; a derived
//   deactivate ends with the base one or release_all_actions; a derived handle_chunk and the named
//   values (set_num / get_num ...) test their own keys and names first and hand the rest to their
//   base, which ends here ("priority_mod" / "PRIORITY_MOD", or the warning).
// - The goal's block in an AI file or goal package is read by read_chunk up to "chunkend" exactly;
//   keys are lower-cased for handle_chunk. A block that runs into the end of its file is fatal.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_action;
class ai_component;
class chunk_file;
class entity;
struct combo_move;

class ai_goal {
public:
  explicit ai_goal(ai_component* owning_ai);
  ai_goal(const ai_goal&) = delete;
  ai_goal& operator=(const ai_goal&) = delete;

  // Updates the listed actions (each done one is stopped, released and unlisted); answers priority.
  virtual float think(float dt);
  // A new goal of the same class for another AI, with this one's settings.
  virtual ai_goal* clone(ai_component* new_owner) = 0;
  virtual void release_all_actions();
  virtual void release_action_id(int32_t action_id);
  virtual void release_action(ai_action* action);
  // One key of the goal's block (lower case), reading its value from file.
  virtual void handle_chunk(chunk_file& file, const pooled_string& key);
  virtual bool has_action(const ai_action* action) const;
  virtual bool has_action_id(int32_t action_id) const;
  virtual void update_timers(float dt) {}
  virtual float compute_priority(float dt) = 0;
  virtual void activate() { active = true; }
  // Inactive, then release_all_actions.
  virtual void deactivate();
  // Starts the action and lists it; its id (0 for null, which starts nothing).
  virtual int32_t start_action(ai_action* action);
  // Gives back every action still listed.
  virtual ~ai_goal();
  // Every listed action stopped (when it runs), without an owner and back in its cache.
  void give_back_actions();
  virtual const packed_name* get_status_text() const { return &status_text; }
  // The melee hooks of the attacks: the base's blows go through the victim's damage interface.
  virtual bool wants_hit_notice() const { return false; }
  virtual void on_hit_delivered(entity* victim, int32_t amount, int32_t kind, uint32_t hit_flags) {}
  virtual bool delivers_own_hits() const { return false; }
  virtual int32_t deliver_hit(int32_t code_combo, const combo_move* move, entity* victim, int32_t amount,
                              int32_t kind, const vector3d& direction) {
    return 0;
  }
  // "PRIORITY_MOD" only.
  virtual bool set_num(const packed_name& name, float value);
  virtual bool get_num(const packed_name& name, float& out);
  virtual bool set_str(const packed_name& name, const pooled_string& value) { return false; }
  virtual bool get_str(const packed_name& name, pooled_string& out) { return false; }
  virtual float melee_damage_factor(int32_t attack_type, const combo_move* move, entity* victim) { return 1.0f; }

  // The block of the goal up to its "chunkend", then block_read.
  void read_chunk(chunk_file& file);
  // Called once a block of the goal has been read up to its "chunkend": a goal checks here what its
  // block must have given (the file is still open, for the report). Nothing in the base.
  virtual void block_read(chunk_file& file) {}
  entity* get_entity() const;
  float score() const { return priority * priority_mod; }

  ai_component* owner;
  float priority = 0.0f;
  float priority_mod = 1.0f;
  bool active = false;
  node_list<ai_action*> actions;  // in the order they were started
  packed_name type_name{"NONE"};
  packed_name status_text{" "};

private:
  // Stops a running action, releases it and unlists it.
  node_list<ai_action*>::iterator drop(node_list<ai_action*>::iterator at);
};

}  // namespace zv
