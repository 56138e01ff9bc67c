#pragma once
// sentry_combat_goal: SENTRY_COMBAT ("sentry_combat:"), the sentry gun: a walker with two
// auto-cannons that squats down (deploys) when it has a target, turns to it, aims both cannons with
// its arm aimers and fires timed bursts from both together, walks closer when the target is far,
// and stands up again (undeploys) once the target has been gone long enough.
//
// Rules of the room:
// - Deployed is the AI's crouched bit (0x1000000). Deploying and undeploying tell the level script
//   ("sentry_deploy(entity)", "sentry_undeploy(entity)", skipped when the level lacks them) and say
//   ACTIVATE / DEACTIVATE at 1.3; a deployed sentry has its physics pinned (0x100).
// - Priority 1.0 with a target or once idle_timer (deployed time while another goal runs) reaches
//   wait_to_close_timer, else 0; compute_priority runs update first.
// - The cannons "l_ac" and "r_ac" and the aimers "L_ARM" and "R_ARM" are required: the first
//   activation without one of them is a fatal report naming the goal, entity, part and entity
//   file. The cannons are held by handle and read afresh each use.
// - Both cannons always fire together: one pooled timed burst each, firing_time long, then
//   firing_delay of quiet counted only while the goal runs no action.
// - Deactivation leaves the sentry deployed.
// - Main thread only.

#include "ai/goals/ai_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class sentry_combat_goal : public ai_goal {
public:
  static constexpr uint32_t DEPLOYED = 0x1000000;
  static constexpr uint32_t pinned_bit = 0x100;
  static constexpr int transition_channel = 9;
  static constexpr uint32_t transition_flags = 0x209;
  static constexpr uint32_t pose_flags = 0x205;
  static constexpr uint32_t aim_flags = 0xA24;

  explicit sentry_combat_goal(ai_component* owning_ai);
  ~sentry_combat_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The eight tuning values of from.
  void copy_settings(const sentry_combat_goal& from);
  bool is_deployed() const;

  float idle_timer = 0.0f;
  float fire_timer = 0.0f;
  float sentry_target_dist2 = 0.0f;
  entity_handle left_cannon;
  entity_handle right_cannon;
  float comfort_threshhold = 10.0f;
  float wait_to_close_timer = 15.0f;
  float distance_to_threat = 0.5f;
  float firing_time = 2.0f;
  float firing_delay = 3.0f;
  float deploy_speed = 1.0f;
  float undeploy_speed = 1.0f;
  float rotation_speed = 0.2f;

private:
  void deploy();
  void undeploy();
  void arm_aimers_off();
  // Fatal unless the entity carries both cannons and has both arm aimers (first activation only).
  void check_equipment();
  bool equipment_checked_ = false;
};

// What the sentry's and the light mech's goals share.
namespace sentry_support {
// The entity's carried item whose id is id (lower case), or null.
entity* item_with_id(entity* e, const char* id);
// The fatal report of a goal whose entity lacks a required part ("item" or "aimer").
[[noreturn]] void missing_part(const ai_goal& g, const char* label, const char* what, const char* name);
// Starts the level script's hook with the entity as its one argument (next script pass); a level
// without the hook, or without a script, is skipped.
void tell_script(const char* signature, entity* e);
}  // namespace sentry_support

}  // namespace zv
