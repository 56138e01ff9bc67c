#pragma once
// grelk_skirmish_goal: GRELK_SKIRMISH ("grelk_skirmish:"), the grelk's airborne fight, run by the
// glider's own AI (vehicle link GRELK_GLIDER) and by the grelk riding it (or calling it on foot).
// Each frame it keeps its relations, its arena and style, dodges incoming thrown items, scores the
// seven flight modes and runs the current one's step; the modes consider attacks through the
// weapon choice of grelk_ai_goal with their masks.
//
// Rules of the room:
// - mode_word: the low byte is the current mode's bit (1 after a finished escape), bit 20 marks a
//   mode just entered, bits 21-23 the style. A mode is replaced only by one scoring strictly
//   higher: ties keep the earlier mode of the order PICKUP, HAILING, DISMOUNTING, DOG_FIGHT,
//   ESCAPE, STRAFE, HOVER.
// - Each mode is a step machine (the fighting modes in grelk_flight_modes.cpp, the pickup, hail and
//   dismount handshake in grelk_handshake.cpp); a mode's step starts over when it is entered (the
//   just-entered bit, which the step clears) and hands over by entering the next mode itself.
// - The handshake speaks radio types 19 (a pickup request, and the glider's "in position"), 6 (the
//   acknowledgement with the meeting point in position_a) and 7 (a refusal or cancel), value 1000.
//   The partner is held by handle; a partner gone ends the handshake through its abort step.
// - The goal listens to its entity's DAMAGED signal from construction to destruction (the
//   destructor removes the callback): a hit may be cancelled by zeroing the record's damage.
// - A dodge sets the locomotion's JOCKEY_SPEED to 50, and it stays 50.
// - The hero, the target and the partner are read afresh each frame (the partner through its
//   handle), never kept across frames as pointers.
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/entity_relation.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "enemies/grelk/grelk_ai_goal.h"
#include "entity/base/damaged_callback.h"
#include "world/collision/line_query.h"

namespace zv {

class grelk_ground_zero_action;
class path_graph;
class signaller;

class grelk_skirmish_goal : public grelk_ai_goal {
public:
  // The modes by number (mode_score) and their bits in mode_word's low byte.
  enum : int32_t { STRAFE = 1, HOVER = 2, ESCAPE = 3, DOG_FIGHT = 4, PICKUP = 5, HAILING = 6, DISMOUNTING = 7 };
  enum : uint32_t {
    ESCAPE_DONE_BIT = 1,
    STRAFE_BIT = 2,
    HOVER_BIT = 4,
    ESCAPE_BIT = 8,
    DOG_FIGHT_BIT = 16,
    PICKUP_BIT = 32,
    HAILING_BIT = 64,
    DISMOUNTING_BIT = 128,
    MODE_BITS = 0xFF,
    JUST_ENTERED = 1u << 20,
    STYLE_SKIRMISH = 1u << 21,
    STYLE_MOVE = 1u << 22,
    STYLE_HAULASS = 1u << 23,
    STYLE_BITS = STYLE_SKIRMISH | STYLE_MOVE | STYLE_HAULASS,
  };
  static constexpr float skirmish_priority = 1.1f;
  static constexpr float dodge_distance = 5.0f;
  static constexpr float dodge_jockey_speed_set = 50.0f;
  static constexpr float projectile_margin = 10.0f;
  static constexpr uint32_t probe_query_flags = entity_relation::sight_blockers;
  static constexpr uint32_t falloff_query_flags = 1025;
  static constexpr float falloff_probe_depth = 50.0f;
  static constexpr int32_t pickup_request_type = 19;
  static constexpr int32_t pickup_ack_type = 6;
  static constexpr int32_t pickup_refusal_type = 7;
  static constexpr float handshake_value = 1000.0f;
  static constexpr int32_t flip_mount_slot = 12;
  static constexpr uint32_t flip_mount_flags = 9;
  static constexpr int32_t ram_damage_kind = 6;

  explicit grelk_skirmish_goal(ai_component* owning_ai);
  ~grelk_skirmish_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The score of a mode for entering (staying false) or for going on (staying true).
  int32_t mode_score(float dt, int32_t mode, bool staying);
  // The handshake modes' scores and every mode's step.
  int32_t handshake_score(float dt, int32_t mode, bool staying);
  void run_mode_step(float dt, uint32_t mode_bit);
  // The fighting modes' steps.
  void update_escape(float dt);
  void update_strafe(float dt);
  void update_dog_fight(float dt);
  void update_hover(float dt);
  // The handshake's steps.
  void update_pickup(float dt);
  void update_hailing(float dt);
  void update_dismount(float dt);
  // One of the best five path nodes around the target (a negative bound is none); false without
  // any. The transit pick keeps to transit_radius_sq and shrinks it after each pick.
  bool pick_escape_point(const vector3d& target_point, const vector3d& hero_forward, vector3d& out, float min_dist,
                         float max_dist);
  bool pick_transit_point(const vector3d& target_point, const vector3d& hero_forward, vector3d& out, float min_dist,
                          float max_dist);
  // The mode becomes that one with the score (just entered), unless it already is.
  void enter_mode(uint32_t bit, int32_t score);
  // True once on the frame a mode was entered (the bit is cleared).
  bool just_entered();
  // A handshake message of the type with the point to the partner's AI; false without one.
  bool tell_partner(int32_t type, const vector3d& point);
  // The goal's cancel of a handshake on deactivation.
  void leave_handshake();
  void check_arena();
  void check_projectiles();
  bool can_evade() const;
  void evade();
  // The damage signal's callback (user data: the goal).
  static void on_damaged(signaller* owner, void* goal);

  // The probe ahead, run at most once per frame; true when it hit.
  bool probe_hits();
  uint32_t mode_bit() const { return mode_word & MODE_BITS; }
  uint32_t style() const { return mode_word & STYLE_BITS; }
  // The AI is the glider itself, or rides a vehicle.
  bool glider_ai() const;
  bool rides() const;
  // From the entity toward the transit point and toward the target.
  vector3d transit_direction();
  // The hero swings on a web line.
  static bool hero_swings(entity* hero);

  int32_t dog_fight_score = 4, hover_score = 2, strafe_score = 3, slide_score = 4, escape_score = 3;
  int32_t pickup_score = 5, hailing_score = 5, dismount_score = 5;
  float probe_length = 4.0f;
  uint32_t mode_word = 0;
  int32_t mode_score_now = 0;
  entity_relation target_rel;
  entity_relation partner_rel;
  entity_relation hero_rel;
  vector3d transit_point{0.0f, 0.0f, 0.0f};
  vector3d last_transit_point{0.0f, 0.0f, 0.0f};
  line_query ahead_probe;
  bool probe_ran = false;
  float transit_radius_sq;
  float side = 0.0f;
  int32_t frame_count = 0;
  damaged_callback damage_callback;
  path_graph* path = nullptr;

  // Tuning.
  float skirmish_mode = 1.0f;
  float transit_chance_to_zoom_ahead = 0.8f;
  float transit_forwardosity = 1.3f;
  float ram_strafe_percent = 0.5f;
  float ram_damage = 10.0f;
  float ram_force = 3.0f;
  float throw_reload_duration = 4.0f;
  float throw_reload_variance = 2.0f;
  float dog_fight_distance = 20.0f;
  float dog_fight_timeout = 15.0f;
  float skirmish_dog_fight_patience = 3.0f;
  float transit_dog_fight_patience = 5.0f;
  float behind_zelvy_patience = 5.0f;
  float patience_variance = 1.0f;
  float hover_duration = 5.5f;
  float hover_variance = 1.0f;
  float hover_circle_strafe_chance = 0.0f;
  float slide_distance = 5.0f;
  float slide_engage_distance = 15.0f;
  float enable_strafe = 1.0f;
  float enable_escape = 1.0f;
  float enable_dogfight = 1.0f;
  float enable_falloff_glider = 0.0f;
  float max_x = 10000.0f, max_y = 10000.0f, max_z = 10000.0f;
  float min_x = -10000.0f, min_y = -10000.0f, min_z = -10000.0f;
  float personal_space_sq = 0.0f;

  float dog_fight_patience = 0.0f;
  float behind_timer = 0.0f;
  float hover_timer = 0.0f;
  float dog_fight_timer = 0.0f;
  float sight_timer = 0.0f;
  float strafe_timer = 0.0f;
  bool hail_requested = false;
  bool dismount_requested = false;
  bool target_is_hero = false;
  bool evading = false;
  bool in_arena = false;
  bool evade_ready = false;
  float dodge_jockey_speed = 0.0f;

  // The modes' steps and state.
  int32_t escape_step = 0, hover_step = 0, strafe_step = 0, dog_fight_step = 0;
  int32_t pickup_step = 0, hail_step = 0, dismount_step = 0;
  float dog_fight_yaw = 0.0f, dog_fight_pitch = 0.0f, dog_fight_range = 1.0f;
  vector3d move_point{0.0f, 0.0f, 0.0f};
  vector3d rendezvous{0.0f, 0.0f, 0.0f};
  float hail_timer = 0.0f;
  float pickup_wait_timer = 0.0f;
  // The message that started a pickup or was acknowledged; its sender pointer is cleared (the
  // sender lives on as pickup_sender's handle).
  radio_message pickup_message;
  entity_handle pickup_sender;
  entity_handle partner;
  // The hail's hovering ground zero, touched only while it is in the action list.
  grelk_ground_zero_action* hail_action = nullptr;
  struct point_candidate {
    float score;
    vector3d point;
  };
  node_vector<point_candidate> candidates;  // reused by the point picks

private:
  void find_transit_point(bool from_path);
  void choose_mode(float dt);
};

}  // namespace zv
