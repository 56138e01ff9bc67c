#pragma once
// zelvan_ai_goal: the player's brain, goal type and name ZELVANX ("zelvanx:" in the hero's AI
// file). It scores 1.0 every frame, so it runs whenever the hero is under player control: it reads
// the action buttons, reacts to pain, keeps the zelvar sense, owns the web energy and the tuning
// of every ability, and tells the level's script from which side the hero was hit.
//
// Rules of the room:
// - One goal per hero, owned by his AI; it needs the hero locomotion (kind 6): activating it on any
//   other locomotion is fatal, "Bad locomotion type for Zelvan AI goal!".
// - The tuning has two vocabularies: lower-case AI-file keys (handle_chunk) and upper-case run-time
//   names (set_num / get_num, compared without regard to case); what neither knows goes to the
//   IDLE goal and from there to the goal base. Switches truncate toward zero: 0.5 is off.
// - webbing stays within [webbing_min, webbing_max] (0 and 100) on every write.
// - A clone is a fresh goal with the template's tuning copied (copy_tuning); the energy, the four
//   lock-on steep-off values, allow_putdown, jump_attack_time and the power-up timers keep the
//   fresh goal's values.
// - Entities the goal keeps across frames are handles; a destroyed one reads null.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>
#include <memory>

#include "ai/goals/idle_goal.h"
#include "entity/base/entity_handle.h"
#include "frontend/frontend_services.h"
#include "hero/controls/game_controls.h"
#include "hero/locomotion/hero_goal_link.h"
#include "items/effect_info.h"
#include "world/collision/line_query.h"

namespace zv {

class chase_camera;
class entity_maker;
class ui_widget;
class web_dome_action;
class zelvan_locomotion;
enum class zelvan_mode : int32_t;

class zelvan_ai_goal : public idle_goal, public hero_goal_link {
public:
  // The eleven ability switches, in the order of their "_enabled" keys.
  enum ability : int32_t {
    WEB_TIE,
    WEB_SPIKES,
    ADV_WEB_SPIKES,
    WEB_DOME,
    ADV_WEB_DOME,
    IMPACT_WEB,
    ADV_IMPACT_WEB,
    WEB_LASER,
    WEB_YANK,
    JUMP_ATTACK,
    SWING_ATTACK,
    ABILITY_COUNT
  };
  // The eight motion-trail colours, in marker order.
  enum trail : int32_t { R_HAND, R_ARM, L_HAND, L_ARM, R_FOOT, R_LEG, L_FOOT, L_LEG, TRAIL_COUNT };

  static constexpr float sense_rise_rate = 10.0f;  // felt level per second toward a higher target
  static constexpr float sense_fall_rate = 2.0f;   // toward a lower target
  static constexpr float sense_decay_rate = 0.5f;  // of both sources once felt
  static constexpr float sense_vibration = 0.75f;  // constant vibration per felt level
  static constexpr float flying_attack_age_cap = 300.0f;
  static constexpr float pain_line_chance = 0.45f;

  // The goal factory and clone pass true for all three preloads.
  zelvan_ai_goal(ai_component* owning_ai, bool preload_domes, bool preload_gloves, bool preload_impact_webs);
  ~zelvan_ai_goal() override;
  // The ZELVANX goal of an entity's AI, or null (no entity, no AI, no such goal).
  static zelvan_ai_goal* of(entity* hero);

  // --- The goal ---------------------------------------------------------------------------------
  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  // update, then 1.0.
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  // The melee damage multiplier: spikes, strength and combo (the hit kind selects the spikes).
  float melee_damage_factor(int32_t attack_type, const combo_move* move, entity* victim) override;
  // A blow of the hero landed: the hit effect at the contact point on the victim (the heavy one
  // for heavy blows, with a grunt half of the time), a grunt for flag bit 0x200.
  bool wants_hit_notice() const override { return true; }
  void on_hit_delivered(entity* victim, int32_t amount, int32_t kind, uint32_t hit_flags) override;
  // Kind 6 or flag bits 0x2010, and none of 0x1800.
  static bool is_heavy_blow(int32_t kind, uint32_t flags);
  // The hero's coded combo moves land here: a code other than 0 hits the victim directly (0
  // without a damage interface); code 0 throws the impact web item at it (or 1000 ahead) and pays
  // the impact web's cost, never more than the energy left. Answers 0 then.
  bool delivers_own_hits() const override { return true; }
  int32_t deliver_hit(int32_t code_combo, const combo_move* move, entity* victim, int32_t amount, int32_t kind,
                      const vector3d& direction) override;
  static constexpr int32_t hit_voice_event = 11;

  // The per-frame state that runs before think.
  virtual void update(float dt);
  // What this character may do; the hero answers true, true, true, false, false, true.
  virtual bool can_web_dome() const { return true; }
  virtual bool can_web_spikes() const { return true; }
  virtual bool can_impact_web() const { return true; }
  virtual bool uses_alt_costume() const { return false; }
  virtual bool sixth_capability() const { return true; }
  // Turns the pressed buttons into at most one ability (runs while no action runs): the web
  // branch (dome, spikes, the impact web's charge), the crouch attack and the ground melee.
  virtual void choose_action(float dt);
  // The move is unlocked: its game info flag, the start-up option COMBOS_ENABLED or bonus 16.
  static bool move_unlocked(const char* game_info_flag);
  // cost times web_cost_mod is at most the energy.
  bool affordable(float cost) const { return cost * web_cost_mod <= webbing_value; }

  // --- The action-commit flag (what the enemies read to tell that the hero attacks) -------------
  // Starts an attack or ability action of the action choice (a combo, a flying or swing attack, a
  // web shot, tie, yank or impact web, the dome, the spikes, a throw, a grapple punch or slam):
  // the goal is committed to it while it runs. Picking up or putting down commits to nothing.
  void start_attack(ai_action* a);
  // The flag: the attack started last by start_attack is still among the goal's actions and can no
  // longer be called off. A pain reaction cancels it (no commit while wounded), and so can a punch,
  // kick or jump at a web dome once its upgrade time has run out (adv_dome_cooldown 0). The dome
  // buttons that break into a combo start the dome at once, so a combo commits the hero whatever
  // its move.
  bool action_committed() const;
  int32_t committed_action_id = 0;  // 0: none

  // Copies the tuning of another goal of the family (see the rules above).
  void copy_tuning(const zelvan_ai_goal& from);

  // --- Target picking ---------------------------------------------------------------------------
  // The entity an ability of that kind (1..16) is aimed at, or null. With constant targetting and
  // no repick, kinds 1 to 7, 10 and 12 keep the lock target and the others get none.
  entity* pick_target(int32_t kind, bool repick);
  // A candidate's score by facing and distance weights (the stick may turn the facing); the lowest
  // float for the hero himself, no entity, a priority not above 0 or a distance within 0.0001.
  float target_score(entity* e, float facing_weight, float distance_weight, bool use_stick);
  // The world segment from the hero to the entity finds nothing, or the entity.
  bool clear_line(entity* to, uint32_t flags) const;

  // --- Web energy -------------------------------------------------------------------------------
  // cost off the energy (the caller has applied web_cost_mod); under god mode a full refill.
  void spend_webbing(float cost) override;
  void add_webbing(float amount);
  // The stored energy after a write of value (first to the maximum, then to the minimum).
  void set_webbing(float value);
  // The recharge up to web_charge_level, the power-up timers and the unlimited-webbing bonus.
  void update_web_energy(float dt);

  // --- The zelvar sense -------------------------------------------------------------------------
  // Each source is clamped to [0, 1]; the target is their clamped sum.
  void set_sense_script_level(float value);
  void set_sense_extra_level(float value);
  void update_sense(float dt);

  void begin_jump_attack_timer() { jump_attack_timer = jump_attack_time; }
  // Starts the web dome around the hero with the tuning's damage (nuked while the bonus runs),
  // range and duration, as dome_action; null when the goal has no entity.
  ai_action* start_web_dome();
  // Starts the web spikes (advanced or plain) with spike_hits 5 and the nuke state of now.
  ai_action* start_web_spikes(bool advanced);
  // The level's hook that takes the gloves off, once the spiked hits are used up.
  static constexpr const char* spike_destroy_hook =
      "zelvan_web_spike_destroy(entity,entity,entity,entity,entity,entity,entity,entity,entity,num,num)";
  static constexpr int32_t spiked_hits = 5;
  // Each sets its own request and clears the other three; true.
  bool request_impact_web();
  bool request_web_yank();
  bool request_web_spikes();
  bool request_web_dome();

  // The hero locomotion of the owner, or null.
  zelvan_locomotion* hero_locomotion() const;
  // Lets go of the carried object: smashed while alive and visible, unlinked where it is, slot 11
  // stopped.
  void drop_carried_object();
  // The motion trails of this frame's striking limbs (the combo move's limb bits, both feet in a
  // swing attack, a hand or a foot in a flying attack): started from each limb's marker to the next
  // one up with their two colours, 6 segments of 0.05 s; the others deleted.
  void update_limb_trails();
  uint32_t trail_limbs() const;
  // The four limb trails fade out.
  void trails_off();
  // After lying down on the ground or while getting up the hero shrugs off explosions for
  // prone_invulnerable_time (the AI's explosion-invulnerable bit, set while the timer runs and he
  // is not getting up).
  void update_prone_invulnerability(float dt);
  // The target button's free look of the hero's chase camera: started where the camera allows it
  // (and lock-on off), ended by the button again, a zip, a crawl or leaving the camera bounds
  // (which also disengages a lock-on camera).
  void update_free_look(zelvan_locomotion& l);

  // --- Lock-on and aiming aids (lock_on.cpp) ----------------------------------------------------
  // The lock target is the AI's current target; the player camera is the world's camera of
  // controller_index (the locomotion's camera without a world slot).
  void set_lock_on(bool on, entity* e);
  // Allowing does nothing more; forbidding also drops an engaged lock, its camera and target.
  void enable_lock_on(bool allowed);
  // The lock button, the camera re-centre, the held lock, constant targetting and the flick.
  void update_lock_on(float dt);
  void update_laser_lock();
  // The FREE_LOOK zip probe along the view and its reticle.
  void update_zip_reticle(float dt);
  // The three markers' scale phases and layers.
  void update_marker_phase(float dt);
  // The render pass's placement of the reticle and the markers.
  void draw_aim_markers();
  entity* player_camera() const;
  // One of the spinning markers over the lock target as last placed (the widget shows and moves;
  // scale, colour, alpha and layer are kept here).
  struct aim_marker {
    float phase = 1.0f;
    int32_t layer = 6;
    float scale = 1.0f;
    float alpha = 1.0f;
    float rgba[4] = {0.6f, 0.0f, 0.0f, 1.0f};
    int32_t x = 320, y = 240;
    bool shown = false;
  };
  struct zip_reticle_state {
    float scale = 0.05f;
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t x = 0, y = 0;
    bool shown = false;
  };
  static constexpr float lock_distance = 4.0f;
  static constexpr float lock_angle = 6.2831855f;
  static constexpr float lock_blend = 0.2f;
  static constexpr float lock_switch_time = 0.75f;
  aim_marker aim_markers[3];
  zip_reticle_state reticle;
  std::unique_ptr<ui_widget> marker_widgets[3];
  std::unique_ptr<ui_widget> zip_reticle;
  // The HUD draws the markers and the reticle once it has taken them (the goal keeps them).
  bool aim_widgets_with_hud = false;
  bool marker_phase_started = false;
  bool laser_lock_shown = false;
  float marker_min_scale = 0.35f;
  float marker_max_scale = 1.25f;
  float marker_shrink_rate = 0.65f;
  line_query zip_probe;

  // --- hero_goal_link ---------------------------------------------------------------------------
  entity* carried_object() const override { return carried.get(); }
  bool carried_is_light() const override { return carried_light; }
  int32_t current_action_id() const override;
  bool owns_action(int32_t action_id) const override { return has_action_id(action_id); }
  void release_current_action() override;
  bool has_actions() const override { return !actions.empty(); }
  bool is_running_goal() const override;
  bool goal_button_down(int32_t control) const override;
  bool hang_requested() const override { return hang_request_a || hang_request_b; }
  void set_hang_entered(bool on) override { hang_entered = on; }
  float webbing() const override { return webbing_value; }
  float web_swing_cost() const override { return web_swing_cost_value; }
  // The zip and hang shots pay the tuned cost under the cost factor.
  float web_zip_cost() const override { return web_zip_cost_value * web_cost_mod; }
  entity* lock_on_target() const override;
  // The dragon punch (attack type 14) or kick (15), as a melee attack at the kind-6 target.
  void start_dragon_attack(bool punch) override { start_melee(punch ? dragon_punch : dragon_kick); }
  static constexpr int32_t dragon_punch = 14, dragon_kick = 15;
  bool web_button_down() const override { return buttons.web.down != 0; }
  float web_cost_factor() const override { return web_cost_mod; }
  bool rides_glider() const override { return false; }

  // --- State ------------------------------------------------------------------------------------
  bool preload_domes, preload_gloves, preload_impact_webs;
  float sense_script_level = 0.0f;
  float sense_extra_level = 0.0f;
  float sense_target_level = 0.0f;
  float sense_level = 0.0f;
  int32_t sense_sound = 0;
  bool vibrating = false;
  int32_t spike_hits = 0;
  bool spikes_advanced = false;
  bool spikes_nuked = false;
  bool look_exit_latch = false;
  uint8_t ability_enabled[ABILITY_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float lockon_steep_off_above_dist = 15.0f;
  float lockon_steep_off_below_dist = 7.0f;
  float lockon_steep_off_percent = 0.85f;
  float lockon_reengage_time = 1.0f;
  zelvan_locomotion* locomotion = nullptr;  // refreshed from the owner every frame
  // The running melee combo, web dome and snatch throw among the listed actions, or null.
  ai_action* melee_action = nullptr;
  ai_action* dome_action = nullptr;
  ai_action* snatch_throw = nullptr;
  // The two shells of the web dome (made with the goal from "items\entities\").
  entity_handle dome_entity, adv_dome_entity;
  // The impact web balls the impact web throws: plain and charged.
  entity_handle impact_web_item, adv_impact_web_item;
  // A classic-controls forward flick asked for the impact web: this press fires no laser.
  bool classic_fire = false;
  // The spikes' gloves: left forearm, left hand, right forearm, right hand; plain, then advanced.
  entity_handle spike_gloves[8];
  // The hidden limb-trail markers: right hand and forearm, left hand and forearm, right foot and
  // calf, left foot and calf.
  entity_handle trail_markers[8];
  hero_action_buttons buttons;
  float combo_block_time = 0.0f;
  float dome_cooldown = 0.0f;
  float lock_switch_delay = 0.0f;
  float adv_dome_cooldown = 0.0f;
  float jump_attack_timer = 0.0f;
  float jump_attack_time = 4.0f;
  bool laser_locked = false;
  float web_laser_lockon_dist = 30.0f;
  float web_laser_lockon_cos = 0.70710677f;
  float max_web_tieup_length = 40.0f;
  float max_web_yank_length = 40.0f;
  bool flying_attack_trail = false;
  bool flying_attack_homing = false;
  bool flying_attack_punch = false;
  bool swing_attack_trail = false;
  int32_t swing_attack_side = -1;
  uint8_t lock_use_los = 1;
  bool lock_allowed = true;
  bool lock_button_latch = false;
  entity_handle laser_target;
  bool grapple_punch_right = true;
  uint32_t trail_colors[TRAIL_COUNT] = {0xFFC83030, 0xFF7830C8, 0xFFC83030, 0xFF7830C8,
                                        0xFFC83030, 0xFF7830C8, 0xFFC83030, 0xFF7830C8};
  int32_t trail_alpha = 200;
  uint8_t trail_blend = 0;
  // The energy: value and its fixed bounds.
  float webbing_value = 100.0f;
  float webbing_min = 0.0f;
  float webbing_max = 100.0f;
  // The tuning block (defaults of the hero).
  float web_cost_mod = 1.0f;
  float impact_web_cost = 10.0f;
  int32_t impact_web_damage = 60;
  int32_t adv_impact_web_damage = 95;
  float adv_impact_web_cost = 15.0f;
  float impact_web_charge_cost = 1.0f;
  float adv_impact_web_charge_time = 1.0f;
  float web_dome_cost = 25.0f;
  float adv_web_dome_cost = 15.0f;
  float web_spikes_cost = 10.0f;
  float adv_web_spikes_cost = 15.0f;
  float web_yank_cost = 5.0f;
  int32_t web_yank_damage = 50;
  float web_tieup_cost = 10.0f;
  float web_shot_cost = 2.0f;
  float web_laser_cost = 10.0f;
  float web_swing_cost_value = 0.0f;
  float web_zip_cost_value = 0.0f;
  float web_charge_level = 10.0f;
  float web_charge_rate = 2.0f;
  float web_spike_damage_mod = 2.0f;
  float adv_web_spike_damage_mod = 3.0f;
  float web_laser_damage = 20.0f;
  float web_dome_damage = 90.0f;
  float adv_web_dome_damage = 175.0f;
  float web_dome_range = 6.0f;
  float adv_web_dome_range = 9.0f;
  float web_dome_duration = 4.0f;
  float adv_web_dome_duration = 3.0f;
  float nuke_web_damage_mod = 2.0f;
  float strength_damage_mod = 2.0f;
  float nuke_web_duration = 15.0f;
  float strength_duration = 10.0f;
  float impact_charge_cooldown = 0.0f;
  float nuke_web_time = 0.0f;
  float strength_time = 0.0f;
  entity_handle carried;
  bool carried_light = false;
  effect_info hit_effect_b;  // heavy melee hits
  effect_info hit_effect_a;  // the others
  float combo_damage_mod = 1.0f;
  float tie_speed_mod = 1.0f;
  float tie_breakout_speed_mod = 1.0f;
  bool dome_started = false;
  bool wounded = false;
  // A hit may play a pain reaction (set while no ability runs and the hero is not hanging).
  bool may_be_hurt = false;
  float flying_attack_age = 0.0f;
  uint8_t constant_targetting = 0;
  bool locked_on = false;
  uint8_t allow_putdown = 1;
  uint8_t allow_grenade_override = 1;
  bool request_impact_web_flag = false, request_web_yank_flag = false, request_web_spikes_flag = false,
       request_web_dome_flag = false, request_spare = false;
  bool frame_flag = false;
  bool stick_right_on_exit = false;
  int32_t damaged_callback = 0;
  float prone_invulnerable_timer = 0.0f;
  float prone_invulnerable_time = 1.75f;
  entity_handle switch_target;
  // The two hang-request flags of classic controls, and the one the hang sets on entry.
  bool hang_request_a = false, hang_request_b = false;
  bool hang_entered = false;
  // The debug line posted while explosions cannot hurt the hero.
  static constexpr const char* invulnerable_text = "ZELVAN INVULNERABLE TO EXPLOSIONS";

private:
  // While hurt, in an interruptible combo or inactive: a punch looks for a switch, and the dome's
  // buttons ask for the dome at once (dropping the pain reaction or the combo).
  void poll_interrupts(float dt);
  static constexpr uint32_t uninterruptible_move = 0x400000;  // a combo move's bit 22
  // The pain reaction of think step 6.
  void react_to_pain();
  void clear_requests();
  // The branches of choose_action.
  void choose_web_action(float dt);
  void choose_ground_action(float dt);
  void start_melee(int32_t attack_type);
  // The web weapons' branches: each true when the choice ends there.
  bool choose_web_tie(zelvan_locomotion* l, zelvan_mode mode, bool attached);
  bool choose_web_laser(zelvan_locomotion* l, zelvan_mode mode, bool attached);
  bool choose_impact_web(zelvan_locomotion* l, zelvan_mode mode, float charge);
  bool choose_web_yank(zelvan_locomotion* l, zelvan_mode mode);
  // The hands, the air and the objects: riding a grappled character (punch, slam) or carrying an
  // object (the throw), true when the choice ends there; the swing and flying attacks, true when
  // the choice ends there; case 3 of the ground branch (pick up, or snatch-throw a light object).
  bool choose_hands_action();
  bool choose_air_attack();
  void choose_object_action();
  // Think step 15: once the snatch-thrown object has been out of the hand 0.4 s with the kick held,
  // the next light object is snatched and thrown the same way.
  void chain_snatch_throw(zelvan_locomotion* l);
  static constexpr float snatch_chain_delay = 0.4f;
  // The player camera of controller_index looks freely (effective mode FREE_LOOK): the web tie
  // and the impact web aim at the zip probe's point.
  bool player_free_look() const;
  // Faces the entity (speed 2.0) and turns the chase camera toward it.
  void face_and_correct(entity* e, bool correct);
  // The dome_action while the goal lists it, else null.
  web_dome_action* running_dome() const;
  // The searches of the target picking: the hero's enemies (the enemy mask above its id byte)
  // within radius, into a list kept between calls; the eye's far distance.
  uint32_t enemy_search_mask() const;
  float eye_range() const;
  const node_vector<ai_component*>& enemies_within(float radius, bool only_seen);
  // The best-scoring alive, targetable enemy within radius (down ones skipped when asked) that
  // beats best strictly and then has a clear line (no test for flags 0); current when none does.
  entity* best_enemy(float radius, bool only_seen, float facing_weight, float distance_weight, bool use_stick,
                     uint32_t line_flags, bool skip_down, float& best, entity* current);
  // The lock target while lock-on engages it, else null.
  entity* engaged_lock_target() const;
  // The lock-on's share of the goal's update, and its helpers.
  void update_aiming_aids(float dt);
  chase_camera* lock_camera() const;
  void make_aim_widgets();
  bool rides_or_holds(entity* e) const;
  // The object passes: the best-scoring entity of the mask within radius that the filter accepts,
  // beats best strictly and then has a clear line; current when none does.
  using object_filter = bool (*)(entity&);
  entity* best_object(uint32_t mask, float radius, bool use_stick, const object_filter& accept, float& best,
                      entity* current);
  static bool shootable_object(entity& e);  // no AI, no switch, alive and targetable, live if a grenade
  static bool struck_object(entity& e);     // no AI, no manipulable object or switch, targetable, hurtable
  // A web-trapped victim's fill (web over trap time) within [0, 0.95].
  static float web_fill(ai_goal& trap);
  // With the grenade override: the best live grenade within the tie length that scores above the
  // lock target (or anything, without one); the lock target otherwise.
  entity* grenade_over(entity* lock);
  // The chase camera looks freely (FREE_LOOK): the web tie aims along the zip probe.
  bool free_look_aim() const;
  // The nearest usable switch, webbable object or enemy touching the aim segment, or null.
  entity* pick_along_aim();
  node_vector<ai_component*> candidates_;
  // The two hit effects' caches: made with the goal, aged every frame, given up with it.
  void fill_hit_effects();
  void age_hit_effects(float dt);
  void release_hit_effects();
  // The domes, gloves and trail markers made hidden through the entity maker (when there is one;
  // their files must exist), the gloves and markers linked to their bones; and given back.
  void preload_entities();
  void release_entities();
  // An impact web item read from its file and given to the hero to keep (count -1); fatal, naming
  // the file, when the file holds no item.
  static entity_handle give_impact_web(entity_maker& maker, entity& hero, const char* file);
};

// The maker the goal factory calls for ZELVANX, and its installation (once at start-up, beside the
// hero locomotion's, after it): the factory's ZELVANX rows and the hero services' goal entries (the
// glider rider queries, the energy and its range, the swing attack, the action-commit flag
// (goal_action_committed), and set_player_index, which runs the locomotion's entry first and then maps the goal's buttons onto the player's controller);
// the other entries stay as they were.
ai_goal* make_zelvan_ai_goal(ai_component* owner);
void install_zelvan_ai_goal();

}  // namespace zv
