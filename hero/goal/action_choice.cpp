// The hero goal's action choice: from the pressed buttons, the mode and the energy to at most one
// ability. The abilities not built yet (impact web, yank, tie, laser, the throws and pickups, the
// swing, flying and grapple attacks) are not chosen.
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

namespace {

using M = zelvan_mode;

}  // namespace

bool zelvan_ai_goal::move_unlocked(const char* game_info_flag) {
  if (game_setting(game_info_flag) != 0.0f) return true;
  if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::COMBOS_ENABLED]) return true;
  auto bonus = get_frontend_services().get_bonus;
  return bonus != nullptr && bonus(16) != 0;
}

void zelvan_ai_goal::start_melee(int32_t attack_type) {
  owner->threat.target = entity_handle(pick_target(6, false));
  melee_attack_action* a = melee_attack_action::cache::acquire(this);
  a->choose_move(attack_type, 0, false, true);
  start_action(a);
  melee_action = a;
}

void zelvan_ai_goal::choose_action(float dt) {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const M mode = l != nullptr ? l->current_mode : M::UNSET;
  const bool attached = l != nullptr && l->is_attached();
  const bool classic = buttons.classic_in_force;
  // The web branch: the modifier held (or let go around the web button), or a request.
  const bool requested = request_impact_web_flag || request_web_yank_flag || request_web_spikes_flag || request_web_dome_flag;
  if ((!classic && (buttons.modifier.down != 0 ||
                    (buttons.modifier.negative != 0 && (buttons.web.down != 0 || buttons.web.negative != 0)))) ||
      requested) {
    choose_web_action(dt);
    return;
  }
  if (mode == M::RUN && !attached) {
    choose_ground_action(dt);
    return;
  }
  // The crouch attack: punch only.
  if (mode == M::CRAWL && !attached && actions.empty() && buttons.punch.positive != 0 && combo_block_time <= 0.0f) {
    start_melee(4);
  }
}

void zelvan_ai_goal::choose_ground_action(float) {
  if (!actions.empty() || (buttons.punch.positive == 0 && buttons.kick.positive == 0) || combo_block_time > 0.0f) return;
  start_melee(buttons.punch.positive != 0 ? 0 : 1);
}

void zelvan_ai_goal::choose_web_action(float dt) {
  if (rides_glider()) return;
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const M mode = l != nullptr ? l->current_mode : M::UNSET;
  const bool classic = buttons.classic_in_force;
  const bool web_not_down = !classic && buttons.web.down == 0;
  // 1. The charge counts only while the modifier is held.
  if (!classic && buttons.modifier.down == 0 && buttons.modifier.negative == 0) buttons.web.held_time = 0.0f;
  // 2. Charging the impact web drains the energy, never below the cost of the shot it will fire.
  if (!classic && buttons.web.down != 0 && ability_enabled[IMPACT_WEB] != 0 && impact_charge_cooldown <= 0.0f &&
      can_impact_web() && move_unlocked("ENABLE_IMPACT_WEB") && move_unlocked("ENABLE_ADV_IMPACT_WEB")) {
    const float floor = ability_enabled[ADV_IMPACT_WEB] != 0 && affordable(adv_impact_web_cost)
                            ? adv_impact_web_cost * web_cost_mod
                            : impact_web_cost * web_cost_mod;
    if (impact_web_cost * web_cost_mod < webbing_value) {
      const float drain = impact_web_charge_cost * web_cost_mod * dt;
      set_webbing(webbing_value - (drain < webbing_value ? drain : webbing_value));
      if (webbing_value < floor) set_webbing(floor);
    }
  }
  // 3. The web dome.
  if (move_unlocked("ENABLE_WEB_DOME") && dome_cooldown <= 0.0f && ability_enabled[WEB_DOME] != 0 && can_web_dome() &&
      ((web_not_down && buttons.kick.positive != 0) || request_web_dome_flag) && affordable(web_dome_cost)) {
    physical_interface* p = get_entity() != nullptr ? get_entity()->physical.get() : nullptr;
    if (mode == M::RUN || (request_web_dome_flag && mode == M::AUTO && p != nullptr && p->on_floor)) {
      start_web_dome();
      dome_started = true;
      adv_dome_cooldown = 1.0f;
      spike_hits = 0;
      clear_requests();
      return;
    }
  }
  // 5. The web spikes; pressed again while they are on, the advanced ones.
  if (ability_enabled[WEB_SPIKES] != 0 && move_unlocked("ENABLE_WEB_GLOVES") &&
      ((web_not_down && buttons.punch.positive != 0) || request_web_spikes_flag) && !spikes_advanced) {
    const bool usable = (spike_hits == 0 && affordable(web_spikes_cost)) ||
                        (spike_hits > 0 && ability_enabled[ADV_WEB_SPIKES] != 0 &&
                         move_unlocked("ENABLE_ADV_WEB_GLOVES") && affordable(adv_web_spikes_cost));
    if (usable && mode == M::RUN && can_web_spikes()) {
      const int32_t hits = spike_hits;
      start_web_spikes(hits > 0);
      if (hits > 0) spike_hits = hits;  // the advanced spikes keep the count
      dome_started = true;
    }
  }
  clear_requests();
}

}  // namespace zv
