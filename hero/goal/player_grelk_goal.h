#pragma once
// player_grelk_goal: the brain of the glider-riding playable character ("player_grelk:" in his AI
// file; goal type and name ZELVANX like the hero's). He calls his own glider, releases a flock of
// five bladewings, throws and launches four kinds of gourdel bombs and missiles and runs a burning
// speed dash, all paid in web energy; whatever his own action choice leaves alone falls through to
// the hero goal's (running, jumping, melee, targeting).
//
// Rules of the room:
// - No web ability of the hero: all eleven switches are off, and classic controls are never in
//   force for him. His energy recharges to 15 at 1.25 per second.
// - His keys (bladewing_cost, the four gourdel costs, speed_attack_cost, speed_attack_damage,
//   using_tamm) come first; every other key and run-time name is the hero goal's.
// - The glider and the bladewings are the world's entities, made through the entity maker with the
//   goal (none without a maker); the goal holds them by handle, never owns them beyond giving back
//   at its end the ones it made. A bladewing is in exactly one of the idle and active lists, and
//   moves back to idle only from active (a second fade-out changes nothing).
// - The four weapons are his carried items "proximity_grenade", "guided_gourdel", "mirv_grenade"
//   and "gourdel_missile", looked up on each activation until found. A bomb's cost is paid when it
//   leaves the hand, not when the throw starts.
// - Main thread only.

#include <cstdint>
#include <utility>

#include "core/base/memory.h"
#include "hero/goal/zelvan_ai_goal.h"

namespace zv {

class signaller;

class player_grelk_goal : public zelvan_ai_goal {
public:
  static constexpr int bladewing_count = 5;
  static constexpr int32_t glider_control = 192;     // WEB_SWING
  static constexpr int32_t bladewing_control = 191;  // WEB_ZIP
  static constexpr int32_t glider_hit_points = 666;
  static constexpr float seat_distance = 1.1f;
  static constexpr float seat_yaw = 0.0436f;          // 2.5 degrees
  static constexpr float stray_distance_sq = 2500.0f;  // a bladewing farther than 50 is killed
  static constexpr float dash_reach = 2.0f;
  static constexpr float victim_forget_distance = 3.0f;
  static constexpr uint32_t probe_flags = 0x2003;
  static constexpr uint32_t release_play_flags = 0xa09;
  static constexpr int release_channel = 7;
  static constexpr const char* dash_start_hook = "plr_grelk_blur_attack_start(entity)";
  static constexpr const char* dash_finish_hook = "plr_grelk_blur_attack_finish(entity)";

  explicit player_grelk_goal(ai_component* owning_ai);
  ~player_grelk_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  // This goal's update, then the hero's priority (his update, 1.0).
  float compute_priority(float dt) override;
  void update(float dt) override;
  void activate() override;
  void deactivate() override;
  void choose_action(float dt) override;
  // A first argument of 0 is a missile request at the victim (1000 ahead without one); any other
  // is the hero's hit hook.
  int32_t deliver_hit(int32_t code_combo, const combo_move* move, entity* victim, int32_t amount, int32_t kind,
                      const vector3d& direction) override;

  bool can_web_dome() const override { return false; }
  bool can_web_spikes() const override { return false; }
  bool can_impact_web() const override { return false; }
  bool rides_glider() const override { return true; }
  bool uses_alt_costume() const override { return using_tamm != 0; }
  bool sixth_capability() const override { return false; }

  // --- What the glider ride asks --------------------------------------------------------------
  void activate_glider() override;
  // The autocannons while punch is held, a blade salvo on a kick press, a bomb on a web press.
  bool glider_trigger_on(glider_trigger trigger) const override;
  entity* pick_glider_target(int32_t kind) override { return pick_target(kind, false); }
  bool is_alternate_rider() const override { return using_tamm != 0; }
  entity* glider_entity() const override { return glider.get(); }

  // --- The flock and the dash -----------------------------------------------------------------
  // Readies an entity as the rider's glider: brain disabled, team NEUT_1 against every EVIL team,
  // radio off, 666 hit points that nothing takes, hidden.
  void adopt_glider(entity* e);
  // Readies an entity as one of the bladewings and puts it on the idle list (see the .cpp).
  void adopt_bladewing(entity* e);
  // The first idle bladewing sent out, when one is idle and affordable.
  void launch_bladewing();
  // The FADED_OUT callback: an active bladewing goes back to the idle list.
  void return_bladewing(entity* bladewing);
  void start_speed_attack();
  void stop_speed_attack();

  entity_handle glider;
  axis_button glider_button;
  axis_button bladewing_button;
  node_vector<entity_handle> idle_bladewings;
  node_vector<entity_handle> active_bladewings;
  entity_handle prox_grenade, guided_gourdel, mirv_grenade, gourdel_missile;
  float bladewing_cost = 5.0f;
  float prox_gourdel_cost = 15.0f;
  float guided_gourdel_cost = 20.0f;
  float mirv_gourdel_cost = 20.0f;
  float rocket_gourdel_cost = 10.0f;
  uint8_t speed_attack_active = 0;
  float speed_attack_cost = 10.0f;
  int32_t speed_attack_damage = 20;
  node_vector<entity_handle> speed_attack_victims;
  int32_t flame_sound = 0;
  uint8_t next_hand_right = 1;
  uint8_t using_tamm = 0;
  int32_t bladewing_hit_points = -1;

private:
  // Step 3 of the choice: true when it ended the choice (a weapon went, or an action runs).
  bool choose_gourdel(bool modifier_held, bool grappled);
  // Step 6: the dash's frame and the victim list.
  void run_speed_attack(float dt);
  void set_jump_scales(float force, float double_force, float side, float double_side);
  void say(const char* line, float chance);
  // The rider's AI disables the glider and rider reads one helper each.
  static ai_component* brain(entity* e);
  // The callback of every bladewing's FADED_OUT signal.
  static void on_bladewing_faded(signaller* s, void* user_data);
  // The entities this goal made through the maker (given back at its end) and the callback ids.
  node_vector<entity_handle> made_;
  node_vector<std::pair<entity_handle, int>> fade_callbacks_;
};

ai_goal* make_player_grelk_goal(ai_component* owner);

}  // namespace zv
