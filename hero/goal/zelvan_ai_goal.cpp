/*
 * Runs the player's hero: reads the buttons, keeps his web energy, sense and timers, and starts,
 * steers or ends his attacks. compute_priority calls update, which does its work even while
 * another goal is running; think does the work of the running goal. With no action running, think
 * passes to choose_action; with one running it may upgrade or end a dome or feed a combo. Requests
 * are flags that the request methods and poll_interrupts set for the next choice of action.
 * install_zelvan_ai_goal ties the goal to the goal makers and the hero services.
 */
#include "hero/goal/zelvan_ai_goal.h"

#include <cmath>
#include <cstring>

#include "ai/actions/anim_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/goals/goal_factory.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "world/game/game.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/physics/physical_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/abilities/web_dome_action.h"
#include "hero/camera/chase_camera.h"
#include "hero/abilities/web_spikes_action.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/player_grelk_goal.h"
#include "hero/goal/player_thrummerthug_goal.h"
#include "hero/goal/hit_record.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/goal/web_yank_goal.h"
#include "hero/hero_services.h"
#include "hero/controls/control_processing.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/input_api.h"
#include "hwl/sound/aud_api.h"
#include "items/carried_item.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using M = zelvan_mode;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

bool unlimited_webbing() {
  auto bonus = get_frontend_services().get_bonus;
  return bonus != nullptr && bonus(15) != 0;
}

bool god_mode() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::GOD_MODE];
}

vibration_effect* vibration_device() {
  input_manager* m = input_manager::instance;
  return m != nullptr ? m->vibration : nullptr;
}

// A sound that is requested or ready but not yet heard counts as playing, so update_sense does not
// start a second one while the first still waits.
bool sound_playing(int32_t id) {
  const int32_t s = audGetSoundStatus(id);
  return s == AUD_STATUS_REQUESTED || s == AUD_STATUS_READY || s == AUD_STATUS_PLAYING || s == AUD_STATUS_PAUSED;
}

// The buttons: every state flag and value cleared (controls locked).
void clear_button(axis_button& b) {
  b.down = b.positive = b.negative = 0;
  b.change = b.value = 0.0f;
}

}  // namespace

// Trail markers are made whatever the three flags say; domes, gloves and impact webs need their
// flag. The owner's entity has to exist by now, since without it nothing is preloaded and the
// handles stay empty.
zelvan_ai_goal::zelvan_ai_goal(ai_component* owning_ai, bool domes, bool gloves, bool impact_webs)
    : idle_goal(owning_ai), preload_domes(domes), preload_gloves(gloves), preload_impact_webs(impact_webs) {
  type_name = packed_name("ZELVANX");
  fidget_time = 4.0f;
  fidget_time_var = 2.0f;
  rearm_fidget_timer();
  damaged_callback = add_hit_direction_callback(get_entity());
  fill_hit_effects();
  preload_entities();
  // The lock-on markers and the hidden zip reticle, made where the front end makes widgets.
  make_aim_widgets();
  buttons.apply_control_config(read_control_options());
}

zelvan_ai_goal::~zelvan_ai_goal() {
  remove_hit_direction_callback(get_entity(), damaged_callback);
  release_hit_effects();
  release_entities();
}

void zelvan_ai_goal::preload_entities() {
  entity_maker* maker = entity_maker::instance;
  entity* hero = get_entity();
  if (maker == nullptr || hero == nullptr) return;
  auto* body = dynamic_cast<conglomerate*>(hero);
  auto make = [&](const char* file, const char* bone) {
    entity* e = maker->create_entity(pooled_string(file), entity_maker::SCRIPT_FLAGS);
    e->flag_word1 &= ~F1_VISIBLE;
    entity* b = bone != nullptr && body != nullptr ? body->get_member(pooled_string(bone)) : nullptr;
    // An entity whose bone is not found, or that has no link interface, stays unparented; its
    // handle is returned all the same.
    if (b != nullptr && e->link != nullptr) {
      e->link->set_parent(b);
      e->set_rel_po(po());
    }
    return entity_handle(e);
  };
  if (preload_domes) {
    dome_entity = make("items\\entities\\zvshitassdome", nullptr);
    adv_dome_entity = make("items\\entities\\zvshitassdomeadv", nullptr);
  }
  static constexpr const char* glove_bones[4] = {"BIP01 L FOREARM", "BIP01 L HAND", "BIP01 R FOREARM", "BIP01 R HAND"};
  static constexpr const char* glove_files[8] = {
      "items\\entities\\zvshitassglove_lu",    "items\\entities\\zvshitassglove_ll",
      "items\\entities\\zvshitassglove_ru",    "items\\entities\\zvshitassglove_rl",
      "items\\entities\\zvshitassgloveadv_lu", "items\\entities\\zvshitassgloveadv_ll",
      "items\\entities\\zvshitassgloveadv_ru", "items\\entities\\zvshitassgloveadv_rl"};
  if (preload_gloves) {
    // The first four files are the plain gloves, the last four the advanced ones, in the same bone
    // order. File 5 takes bone 5 % 4 = 1, the left hand, as file 1 does.
    for (int i = 0; i < 8; ++i) spike_gloves[i] = make(glove_files[i], glove_bones[i % 4]);
  }
  static constexpr const char* marker_bones[TRAIL_COUNT] = {"BIP01 R HAND", "BIP01 R FOREARM", "BIP01 L HAND",
                                                            "BIP01 L FOREARM", "BIP01 R FOOT", "BIP01 R CALF",
                                                            "BIP01 L FOOT", "BIP01 L CALF"};
  for (int i = 0; i < TRAIL_COUNT; ++i) trail_markers[i] = make("items\\entities\\marker", marker_bones[i]);
  if (preload_impact_webs) {
    impact_web_item = give_impact_web(*maker, *hero, "items\\impact_web");
    adv_impact_web_item = give_impact_web(*maker, *hero, "items\\adv_impact_web");
  }
}

entity_handle zelvan_ai_goal::give_impact_web(entity_maker& maker, entity& hero, const char* file) {
  // Items are not handed out by the maker's cache: each goal reads its own through the item kinds.
  entity* e = maker.create_from_file(pooled_string(file), entity_id::make_unique(), po(), entity_maker::SCRIPT_FLAGS);
  carried_item* item = as_carried_item(e);
  if (item == nullptr) {
    if (e != nullptr) maker.destroy_entity(e);
    fatal_errorf("%s: the hero's impact web is not an item", file);
  }
  item->set_count(-1);
  hero.add_item(item);
  return entity_handle(item);
}

// The impact web items are not among those dropped: give_impact_web added them to the hero. A
// handle is emptied before its entity goes, so it is not left pointing at it, and the link to the
// bone is undone before the entity is destroyed.
void zelvan_ai_goal::release_entities() {
  entity_maker* maker = entity_maker::instance;
  auto drop = [&](entity_handle& h) {
    entity* e = h.get();
    h = entity_handle();
    if (e == nullptr || maker == nullptr) return;
    if (e->link != nullptr) e->link->unlink();
    maker->destroy_entity(e);
  };
  drop(dome_entity);
  drop(adv_dome_entity);
  for (entity_handle& h : spike_gloves) drop(h);
  for (entity_handle& h : trail_markers) drop(h);
}

ai_goal* make_zelvan_ai_goal(ai_component* owner) { return new zelvan_ai_goal(owner, true, true, true); }

ai_goal* zelvan_ai_goal::clone(ai_component* new_owner) {
  auto* copy = new zelvan_ai_goal(new_owner, true, true, true);
  copy->copy_tuning(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

zelvan_locomotion* zelvan_ai_goal::hero_locomotion() const {
  if (owner == nullptr || owner->loco == nullptr || owner->loco->kind != locomotion::HERO) return nullptr;
  return static_cast<zelvan_locomotion*>(owner->loco);
}

float zelvan_ai_goal::compute_priority(float dt) {
  // update runs on each weighing, not just while the goal is active, so timers, sense and web
  // energy go on under a WEB_TRAP or WEB_YANK. The fixed 1.0 lets those two win with their 1.95
  // and 1001.1.
  update(dt);
  priority = 1.0f;
  return priority;
}

void zelvan_ai_goal::activate() {
  // The bit is taken away for the length of idle_goal::activate and put back after it, so the base
  // class starts as for a standing hero and a crouched one is still crouched afterwards.
  const bool crouched = (owner->flags & ai_component::CROUCHED) != 0;
  owner->flags &= ~ai_component::CROUCHED;
  idle_goal::activate();
  if (crouched) owner->flags |= ai_component::CROUCHED;
  zelvan_locomotion* l = hero_locomotion();
  if (l == nullptr) fatal_error_cstr("Bad locomotion type for Zelvan AI goal!");
  wounded = false;
  l->activate_modes();
}

void zelvan_ai_goal::deactivate() {
  if (zelvan_locomotion* l = hero_locomotion()) {
    l->deactivate_modes();
    l->zip_query_override = nullptr;
    // Right is an angle of pi/2, and the tolerance of pi/4 takes in 45 to 135 degrees.
    // poll_interrupts clears the note as soon as the stick is no longer right.
    stick_right_on_exit = l->stick_magnitude > 0.0f && std::fabs(l->stick_angle - 1.5707964f) <= 0.7853982f;
  } else {
    stick_right_on_exit = false;
  }
  flying_attack_trail = swing_attack_trail = false;
  trails_off();
  drop_carried_object();
  wounded = false;
  clear_requests();
  frame_flag = false;
  idle_goal::deactivate();
}

void zelvan_ai_goal::update_free_look(zelvan_locomotion& l) {
  chase_camera* cam = as_chase_camera(l.camera.get());
  entity* hero = get_entity();
  if (cam == nullptr || hero == nullptr) return;
  using CM = chase_camera_mode;
  const bool zipping = l.is_zipping();
  // Leaving the camera bounds comes first: it ends both free look and lock-on, and the target
  // button is not looked at in that frame.
  if (!l.inside_camera_bounds(hero->get_abs_position())) {
    if (cam->effective_mode() == CM::FREE_LOOK) cam->clear_mode_override(0.25f);
    if ((owner->flags & ai_component::ENGAGED) != 0) {
      owner->clear_engaged();
      if (cam->effective_mode() == CM::LOCKON) cam->set_mode_normal(0.2f, false);
    }
  } else if (cam->effective_mode() == CM::FREE_LOOK && buttons.target.positive != 0) {
    cam->clear_mode_override(0.25f);
    // The latch stays until think sees the target button up, so the press that closed the free
    // look cannot open it again.
    look_exit_latch = true;
  } else if (!look_exit_latch && !zipping && buttons.target.positive != 0 && cam->effective_mode() != CM::FREE_LOOK) {
    auto bonus = get_frontend_services().get_bonus;
    const bool first_person = bonus != nullptr && bonus(21) != 0;
    const CM m = cam->mode;
    const bool allows = (m == CM::TRACK || m == CM::NORMAL || m == CM::BE_SEEN || m == CM::AXIS) &&
                        game::instance != nullptr && game::instance->current_camera == cam;
    if (!first_person && allows) {
      cam->start_free_look(0.25f);
      locked_on = false;
    }
  }
  // Zipping or starting to crawl ends the free look.
  if (cam->effective_mode() == CM::FREE_LOOK) {
    const bool attached = l.is_attached();
    // Worked out, a current mode of CRAWL ends the look whatever came before it, and so does a
    // mode just changed from CRAWL to another while the hero is still attached.
    const bool crawl_ends = (l.previous_mode == M::CRAWL && (l.current_mode == M::CRAWL || attached)) ||
                            (l.current_mode == M::CRAWL && (l.current_mode != l.previous_mode || attached));
    if (zipping || crawl_ends) cam->clear_mode_override(0.25f);
  }
}

void zelvan_ai_goal::drop_carried_object() {
  entity* c = carried.get();
  // Emptied before smash, so a callback that comes back here finds nothing carried; the local
  // pointer and then the held handle are used from here on.
  carried = entity_handle();
  carried_light = false;
  if (c == nullptr) return;
  const entity_handle held(c);
  if (auto* m = dynamic_cast<manip_obj*>(c); m != nullptr && c->is_alive() && c->is_visible()) {
    m->smash(nullptr, false, owner->get_disable_count() < 1);
  }
  // A callback of the smash may have destroyed it.
  if (entity* still = held.get(); still != nullptr && still->link != nullptr) {
    // The world placement is taken while the object is still linked and set again after the
    // unlink, so it stays where it was instead of jumping with the lost parent.
    const po placement = *still->get_abs_po();
    still->link->unlink();
    still->set_abs_po(placement);
  }
  if (entity* hero = get_entity()) hero->kill_anim(11);
}

web_dome_action* zelvan_ai_goal::running_dome() const {
  // dome_action can outlive its action, so the pointer is looked up in the action list before it
  // is cast and used.
  return dome_action != nullptr && has_action(dome_action) ? static_cast<web_dome_action*>(dome_action) : nullptr;
}

ai_action* zelvan_ai_goal::start_web_dome() {
  if (get_entity() == nullptr) return nullptr;
  const bool nuke = nuke_web_time > 0.0f;
  web_dome_action* a = web_dome_action::cache::acquire(this);
  a->init(dome_entity.get(), adv_dome_entity.get(), nuke, web_dome_damage * (nuke ? nuke_web_damage_mod : 1.0f),
          web_dome_range, web_dome_duration);
  start_action(a);
  dome_action = a;
  return a;
}

ai_action* zelvan_ai_goal::start_web_spikes(bool advanced) {
  if (get_entity() == nullptr) return nullptr;
  // Both states are noted at the start, since the spiked hits are spent later by
  // melee_damage_factor, when nuke_web_time may have run out. update clears them when the gloves
  // come off.
  spikes_advanced = advanced;
  spikes_nuked = nuke_web_time > 0.0f;
  spike_hits = spiked_hits;
  web_spikes_action* a = web_spikes_action::cache::acquire(this);
  a->init(spike_gloves, spikes_advanced, spikes_nuked);
  start_action(a);
  return a;
}

// --- Requests -------------------------------------------------------------------------------------

void zelvan_ai_goal::clear_requests() {
  request_impact_web_flag = request_web_yank_flag = request_web_spikes_flag = request_web_dome_flag = false;
  request_spare = false;
}

// One request stands at a time: clearing first means that the latest of the four calls wins. The
// true says that the request was noted, not that the ability is allowed or affordable.
bool zelvan_ai_goal::request_impact_web() {
  clear_requests();
  request_impact_web_flag = true;
  return true;
}
bool zelvan_ai_goal::request_web_yank() {
  clear_requests();
  request_web_yank_flag = true;
  return true;
}
bool zelvan_ai_goal::request_web_spikes() {
  clear_requests();
  request_web_spikes_flag = true;
  return true;
}
bool zelvan_ai_goal::request_web_dome() {
  clear_requests();
  request_web_dome_flag = true;
  return true;
}

// --- hero_goal_link -------------------------------------------------------------------------------

int32_t zelvan_ai_goal::current_action_id() const { return actions.empty() ? 0 : actions.front()->id; }

void zelvan_ai_goal::release_current_action() {
  if (!actions.empty()) release_action(actions.front());
}

bool zelvan_ai_goal::is_running_goal() const { return owner != nullptr && owner->current_goal == this; }

bool zelvan_ai_goal::goal_button_down(int32_t control) const {
  // The first button in this order with the control answers, even if a later one shares it; a
  // control that none of the eight uses counts as up.
  for (const axis_button* b : {&buttons.web, &buttons.punch, &buttons.kick, &buttons.jump, &buttons.modifier,
                               &buttons.lock, &buttons.target, &buttons.classic_alt}) {
    if (b->control_id == control) return b->down != 0;
  }
  return false;
}

// --- Web energy -----------------------------------------------------------------------------------

void zelvan_ai_goal::set_webbing(float value) {
  if (value != value) return;  // a NaN from a script changes nothing
  // Spending, adding and recharging all end here. A cost above what is left stops at webbing_min
  // without any sign to the caller, so whether an ability can be paid for has to be tested before
  // spending.
  if (value > webbing_max) value = webbing_max;
  if (value < webbing_min) value = webbing_min;
  webbing_value = value;
}

void zelvan_ai_goal::spend_webbing(float cost) { set_webbing(god_mode() ? webbing_max : webbing_value - cost); }

void zelvan_ai_goal::add_webbing(float amount) { set_webbing(webbing_value + amount); }

void zelvan_ai_goal::update_web_energy(float dt) {
  if (webbing_value < web_charge_level) {
    // Recharging stops exactly at web_charge_level and leaves energy above it alone. With a level
    // of 50, a value of 49.5, a rate of 30 and a dt of 0.05 the step of 1.5 is cut to the room of
    // 0.5.
    const float room = web_charge_level - webbing_value, step = dt * web_charge_rate;
    set_webbing(webbing_value + (step < room ? step : room));
  }
  nuke_web_time = nuke_web_time > dt ? nuke_web_time - dt : 0.0f;
  strength_time = strength_time > dt ? strength_time - dt : 0.0f;
  // A factor of 0 makes web costs vanish wherever they are multiplied by it, as in think's test
  // for the dome upgrade, which then passes even with an energy of 0.
  if (unlimited_webbing()) web_cost_mod = 0.0f;
}

float zelvan_ai_goal::melee_damage_factor(int32_t kind, const combo_move*, entity*) {
  float factor = 1.0f;
  const bool spiked_kind = kind == 0 || kind == 5 || kind == 6 || kind == 7 || kind == 12 || kind == 14;
  if (spiked_kind && spike_hits > 0) {
    // Each call uses up one spiked hit, so a second call for the same blow would cost a second
    // one. With a spike factor of 1.5, no nuke, a strength factor of 2 and a combo factor of 1 the
    // result is 3.
    --spike_hits;
    factor = (spikes_advanced ? adv_web_spike_damage_mod : web_spike_damage_mod) *
             (spikes_nuked ? nuke_web_damage_mod : 1.0f);
  }
  if (strength_time > 0.0f) factor *= strength_damage_mod;
  return factor * combo_damage_mod;
}

// --- The zelvar sense -----------------------------------------------------------------------------

void zelvan_ai_goal::set_sense_script_level(float value) {
  // Each part is held to 0..1, and so is the sum: 0.7 from the script and 0.6 extra give a target
  // of 1, while both parts keep their own value for the decay. sense_level itself is moved by
  // update_sense.
  sense_script_level = clamp01(value);
  sense_target_level = clamp01(sense_script_level + sense_extra_level);
}

void zelvan_ai_goal::set_sense_extra_level(float value) {
  sense_extra_level = clamp01(value);
  sense_target_level = clamp01(sense_script_level + sense_extra_level);
}

void zelvan_ai_goal::update_sense(float dt) {
  if (rides_glider()) {
    sense_script_level = sense_extra_level = sense_target_level = sense_level = 0.0f;
    return;
  }
  // The comparison can be exact because the rise and the fall assign the target itself when they
  // pass it. From there both parts decay and the level takes the new target, so this branch goes
  // on: parts of 0.5 and 0.3 with a step of 0.1 bring the level from 0.8 to 0.6.
  if (sense_level == sense_target_level && sense_target_level > 0.0f) {
    sense_script_level = clamp01(sense_script_level - dt * sense_decay_rate);
    sense_extra_level = clamp01(sense_extra_level - dt * sense_decay_rate);
    sense_target_level = clamp01(sense_script_level + sense_extra_level);
    sense_level = sense_target_level;
  } else if (sense_level < sense_target_level) {
    if (sense_sound == 0 || !sound_playing(sense_sound)) {
      entity* e = get_entity();
      sound_entry* s = e != nullptr && e->sound != nullptr
                           ? e->sound.base()->play_3d_sound_grp(packed_name("ZELVAR_SENSE"), 1.0f, 1.0f)
                           : nullptr;
      sense_sound = s != nullptr ? static_cast<int32_t>(s->instance) : 0;
    }
    sense_level += dt * sense_rise_rate;
    if (sense_level > sense_target_level) sense_level = sense_target_level;
  } else if (sense_level > sense_target_level) {
    sense_level -= dt * sense_fall_rate;
    if (sense_level < sense_target_level) sense_level = sense_target_level;
  }
  if (sense_level == 0.0f && sense_sound != 0) {
    if (sound_playing(sense_sound)) audStopSound(sense_sound);
    sense_sound = 0;
  }
  vibration_effect* v = vibration_device();
  if (sense_level > 0.0f) {
    if (v != nullptr) {
      v->start_constant(sense_level * sense_vibration, false);
      vibrating = true;
    }
  } else if (vibrating && v != nullptr) {
    v->stop();
    vibrating = false;
  }
}

// --- The frame ------------------------------------------------------------------------------------

void zelvan_ai_goal::update(float dt) {
  const control_options options = read_control_options();
  if (buttons.options_changed(options)) buttons.apply_control_config(options);
  age_hit_effects(dt);
  // Set anew on each update while the spent dome is still among the actions, so the 0.75 s in
  // effect count from the time it is gone.
  if (auto* dome = running_dome(); dome != nullptr && dome->time_left <= 0.0f) dome_cooldown = 0.75f;
  flying_attack_age += dt;
  if (flying_attack_age > flying_attack_age_cap) flying_attack_age = flying_attack_age_cap;
  jump_attack_timer = jump_attack_timer > dt ? jump_attack_timer - dt : 0.0f;
  combo_block_time = combo_block_time > dt ? combo_block_time - dt : 0.0f;
  dome_cooldown = dome_cooldown > dt ? dome_cooldown - dt : 0.0f;
  locomotion = hero_locomotion();
  if (unlimited_webbing()) web_cost_mod = 0.0f;
  // The explosion reaction plays while the mode machine stands: it is started again.
  if (owner->current_goal != nullptr && owner->current_goal->type_name == packed_name("EXPLODED") &&
      locomotion != nullptr && locomotion->current_mode == M::UNSET) {
    locomotion->set_desired_mode(M::RUN, false);
  }
  update_sense(dt);
  update_web_energy(dt);
  poll_interrupts(dt);
  entity* e = get_entity();
  if (owner->get_disable_count() >= 1 || e == nullptr || !e->is_alive() || !can_web_spikes() ||
      (spike_hits > 0 && locomotion != nullptr &&
       (locomotion->is_swinging() || locomotion->is_zipping() || locomotion->is_crawling()))) {
    // Spiked hits are lost at once when the hero is disabled, dead, not allowed spikes, or swings,
    // zips or crawls. The block below then has the gloves removed, provided he may use spikes at
    // all.
    spike_hits = 0;
  }
  // The gloves come off once the spiked hits are used up.
  bool glove_shown = false;
  for (const entity_handle& g : spike_gloves) glove_shown = glove_shown || (g.get() != nullptr && g.get()->is_visible());
  if (can_web_spikes() && spike_hits < 1 && glove_shown) {
    spike_hits = 0;
    // Asking for a visible glove keeps the hook from being called frame after frame once the
    // gloves are hidden. It gets the nuke and advanced states as 1 or 0, so they are cleared after
    // it.
    call_level_hook(spike_destroy_hook, {e, spike_gloves[0].get(), spike_gloves[1].get(), spike_gloves[2].get(),
                                         spike_gloves[3].get(), spike_gloves[4].get(), spike_gloves[5].get(),
                                         spike_gloves[6].get(), spike_gloves[7].get(), spikes_nuked ? 1.0f : 0.0f,
                                         spikes_advanced ? 1.0f : 0.0f});
    spikes_nuked = spikes_advanced = false;
  }
  // 14. The hero at his own scale, the gloves at it and in place on their bones.
  const vector3d unit(1.0f, 1.0f, 1.0f);
  if (e != nullptr && e->ext != nullptr && e->ext->render) e->set_render_scale(unit);
  if (preload_gloves) {
    for (const entity_handle& h : spike_gloves) {
      entity* glove = h.get();
      if (glove == nullptr) continue;
      if (glove->ext != nullptr && glove->ext->render) glove->set_render_scale(unit);
      glove->set_rel_po(po());
    }
  }
  if (e == nullptr || !e->is_alive()) locked_on = false;
  update_aiming_aids(dt);
  update_prone_invulnerability(dt);
}

void zelvan_ai_goal::update_prone_invulnerability(float dt) {
  entity* e = get_entity();
  physical_interface* p = e != nullptr ? e->physical.get() : nullptr;
  const bool down = (owner->flags & (ai_component::LYING_FRONT | ai_component::LYING_BACK)) != 0;
  const bool getting_up = (owner->flags2 & goal_bits::F2_STAND_UP) != 0;
  // Lying in the air does not fill the timer. As it is counted down in the same call, a time of
  // 1.0 with a dt of 0.05 stands at 0.95 while he lies on the floor and runs out about 19 updates
  // after it was last filled.
  if ((down && p != nullptr && p->on_floor) || getting_up) prone_invulnerable_timer = prone_invulnerable_time;
  prone_invulnerable_timer = prone_invulnerable_timer > dt ? prone_invulnerable_timer - dt : 0.0f;
  // Only the EXPLODED goal clears the bit, each time it weighs itself. The debug line that goes
  // with it is shown nowhere.
  if (prone_invulnerable_timer > 0.0f && !getting_up) owner->flags2 |= goal_bits::F2_EXPLODE_CHECK;
}

void zelvan_ai_goal::poll_interrupts(float dt) {
  auto* combo = melee_action != nullptr && has_action(melee_action) ? static_cast<melee_attack_action*>(melee_action)
                                                                     : nullptr;
  const bool interruptible = combo != nullptr && (combo->move.flags & uninterruptible_move) == 0;
  // think updates the buttons while the goal runs. This method polls them itself only when the
  // goal does not run, so that they are not updated twice in a frame.
  const bool inactive = !active;
  if (!inactive && !wounded && !interruptible) return;
  zelvan_locomotion* l = locomotion;
  const bool stick_right = l != nullptr && get_stick_direction(*l, 0.7853982f) == STICK_RIGHT;
  if (!stick_right) stick_right_on_exit = false;
  // A punch while hurt (or while another goal runs) goes for a switch.
  if (inactive) buttons.punch.update(dt);
  if ((inactive || wounded) && buttons.punch.positive != 0) switch_target = entity_handle(pick_target(8, false));
  // The dome at once, whatever runs.
  if (request_web_dome_flag || ability_enabled[WEB_DOME] == 0 || !can_web_dome() || !affordable(web_dome_cost)) return;
  bool asked;
  if (buttons.classic_in_force) {
    if (inactive) buttons.web.update(dt);
    asked = buttons.web.down != 0 && stick_right;
  } else {
    if (inactive) {
      buttons.modifier.update(dt);
      buttons.kick.update(dt);
    }
    asked = buttons.modifier.down != 0 && buttons.kick.positive != 0;
  }
  if (!asked) return;
  request_web_dome();
  if (inactive) return;
  if (wounded) {
    wounded = false;
    // think looks at requests when the action list is empty and clears them otherwise, so what is
    // running has to go first, or the request would be lost.
    release_all_actions();
  }
  if (melee_action != nullptr && has_action(melee_action)) release_action(melee_action);
  melee_action = nullptr;
}

void zelvan_ai_goal::react_to_pain() {
  zelvan_locomotion* l = locomotion;
  if (zv_rand_unit() <= pain_line_chance && owner->speech != nullptr) {
    owner->speech->say(pooled_string("PAIN"), 0.1f, 1.0f);
  }
  const bool zipping = l != nullptr && l->is_zipping();
  const bool hanging = l != nullptr && l->is_hanging();
  const bool swinging = l != nullptr && l->is_swinging();
  const bool crawling = l != nullptr && l->is_crawling();
  const bool attached = l != nullptr && l->is_attached();
  // A running combo or dome keeps going: the hero only cries out.
  if (zipping || has_action(melee_action) || has_action(dome_action)) return;
  // Set before the animation is chosen and cleared by think once the action list is empty, so in a
  // case below that starts no animation the hero is wounded for a moment only.
  wounded = true;
  release_all_actions();
  const char* name = nullptr;
  int32_t channel = 7;
  if (crawling && attached) return;
  if (!crawling && !attached) {
    if (swinging) {
      name = "SWING_WOUNDED_R";
      channel = 3;
      if (entity* e = get_entity(); e != nullptr && e->get_anim(2) != nullptr) e->get_anim(2)->flags |= 0x800;
    } else {
      name = hanging ? "HANG_WOUNDED" : "PARTIAL_WOUNDED";
    }
  } else if (crawling && l->stick_magnitude <= 0.0f) {
    name = "CROUCH_WOUNDED";
  }
  if (name == nullptr) return;
  anim_action* a = anim_action::cache::acquire(this);
  a->init(pooled_string(name), channel, pooled_string(""), false, false, false, true, false, 1.0f);
  start_action(a);
}

float zelvan_ai_goal::think(float dt) {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  locomotion = l;
  // 1. The buttons; locked controls press nothing.
  for (axis_button* b : {&buttons.web, &buttons.punch, &buttons.kick, &buttons.jump, &buttons.modifier,
                         &buttons.lock, &buttons.target, &buttons.classic_alt}) {
    b->update(dt);
    // Cleared after the update, so whatever the device reported this frame is overwritten and the
    // rest of think sees no press.
    if (l != nullptr && l->lock_controls) clear_button(*b);
  }
  // 2.
  adv_dome_cooldown = adv_dome_cooldown > dt ? adv_dome_cooldown - dt : 0.0f;
  impact_charge_cooldown = impact_charge_cooldown > dt ? impact_charge_cooldown - dt : 0.0f;
  // 4.
  const bool hanging = l != nullptr && l->is_hanging();
  if (wounded && actions.empty()) wounded = false;
  if (actions.empty() && !hanging) may_be_hurt = true;
  // 5. A radio order to drop the fight (kind 10) ends the combo and holds new ones back a while.
  if (owner->receiver != nullptr && owner->receiver->enabled && owner->current_radio_message().type == 10 &&
      melee_action != nullptr && has_action(melee_action)) {
    release_action(melee_action);
    melee_action = nullptr;
    combo_block_time = 1.5f;
  }
  // 6. The pain reaction.
  damage_interface* d = get_entity() != nullptr ? get_entity()->damage.get() : nullptr;
  const bool hit_now = d != nullptr && (d->flags & damage_interface::HIT_THIS_FRAME) != 0;
  // A wound already playing, a pending switch of target or may_be_hurt being off lets the hit pass
  // without a reaction; hanging overrides the last of these.
  if (hit_now && (may_be_hurt || hanging) && switch_target.get() == nullptr && !wounded) react_to_pain();
  // 7. The attack trails end with the attack (a homing flying attack keeps its flags in the air).
  const bool attack_over = actions.empty() || wounded;
  if (flying_attack_trail && attack_over) {
    const bool homing_in_air = flying_attack_homing && l != nullptr && (l->is_falling() || l->is_jumping());
    if (!homing_in_air) flying_attack_trail = flying_attack_punch = false;
    trails_off();
  }
  if (swing_attack_trail && attack_over) {
    swing_attack_trail = false;
    trails_off();
  }
  // 8.
  if (l == nullptr || !l->is_swinging()) swing_attack_side = -1;
  if (look_exit_latch && buttons.target.down == 0) look_exit_latch = false;
  // 9.
  if (l != nullptr) update_free_look(*l);
  // 10. A carried object that left RUN and FALL, or went, is let go.
  if (entity* c = carried.get()) {
    const bool keep = l != nullptr && (l->current_mode == M::RUN || l->current_mode == M::FALL) &&
                      (c->flag_word1 & F1_VISIBLE) != 0 && c->is_alive();
    if (!keep) drop_carried_object();
  }
  // 11.
  if (owner->vehicle_link == nullptr) grapple_punch_right = true;
  if (buttons.modifier.down == 0) dome_started = false;
  // 12.
  if (actions.empty()) {
    // Actions come from caches, so a pointer kept from an ended one could later match a new one.
    // With the list empty all three are stale and are forgotten before a new choice.
    melee_action = dome_action = snatch_throw = nullptr;
    choose_action(dt);
  } else {
    // 13. The running dome: upgraded, or cancelled by a punch, kick or jump.
    web_dome_action* dome = can_web_dome() ? running_dome() : nullptr;
    if (dome != nullptr && dome->is_running()) {
      const bool asked = (buttons.modifier.down != 0 && buttons.kick.positive != 0) || request_web_dome_flag;
      const bool web_cancel = !buttons.classic_in_force && buttons.web.positive != 0 && l != nullptr &&
                              l->cam_stick_x.value < 0.35f;
      if (ability_enabled[ADV_WEB_DOME] != 0 && adv_web_dome_unlocked() && asked && dome->time_left > 0.0f &&
          !dome->advanced && adv_web_dome_cost * web_cost_mod <= webbing_value) {
        // For this one second a punch, kick or jump does not cancel the dome, so a kick that
        // follows close on the one that asked for the upgrade does not end it. action_committed
        // reads the same timer.
        adv_dome_cooldown = 1.0f;
        dome->upgrade(adv_web_dome_damage, adv_web_dome_range, nuke_web_damage_mod, adv_web_dome_duration);
      } else if ((buttons.punch.positive != 0 || buttons.kick.positive != 0 || buttons.jump.positive != 0 || web_cancel) &&
                 adv_dome_cooldown <= 0.0f) {
        // The action is not released here; its time is set to 0, which update reads as the sign to
        // start dome_cooldown.
        dome->time_left = 0.0f;
      }
    } else {
      dome_action = nullptr;
    }
    // A request that comes during an action is dropped, not kept until it ends. The dome's request
    // has been read for the upgrade above, so this must come after it.
    clear_requests();
    // 14. A running combo takes the next pressed button.
    if (melee_action != nullptr && has_action(melee_action)) {
      entity* target = owner->get_target();
      if (target == nullptr || !target->is_alive()) owner->threat.target = entity_handle(pick_target(6, false));
      if (combo_block_time <= 0.0f) {
        // The place in this array is the number queue_combo gets: punch 0, kick 1, jump 2, web 3.
        // One button per frame is taken, so kick and web pressed together queue 1 alone.
        const axis_button* order[4] = {&buttons.punch, &buttons.kick, &buttons.jump, &buttons.web};
        for (int32_t i = 0; i < 4; ++i) {
          if (order[i]->positive == 0) continue;
          static_cast<melee_attack_action*>(melee_action)->queue_combo(i, false);
          break;
        }
      }
    } else {
      // The lock target is the AI's current target, so it is already the one held after the combo.
      melee_action = nullptr;
    }
    // 15. Kick held after a snatch throw let go: the next light object is snatched and thrown.
    chain_snatch_throw(l);
  }
  // 16. The locomotion's controls stand aside while an ability owns the body.
  if (l != nullptr) {
    const bool combo = melee_action != nullptr && has_action(melee_action);
    if (combo && !l->is_jumping()) l->controls_suspended = 1;
    // This comes second, so a combo that goes on in a jump frees the controls again. An action
    // that is no combo leaves the value as it was, unless the hero is wounded.
    if (actions.empty() || wounded || (combo && l->is_jumping())) l->controls_suspended = 0;
  }
  // 17.
  update_limb_trails();
  // 18. Busy or moving: no fidget now.
  if (!actions.empty() || carried.get() != nullptr || (l != nullptr && l->stick_magnitude > 0.0f) ||
      (l != nullptr && l->current_mode != M::RUN && l->current_mode != M::CRAWL)) {
    rearm_fidget_timer();
  }
  // 19. The carried object stays in his hands.
  if (auto* m = dynamic_cast<manip_obj*>(carried.get())) {
    // What he carries may have an AI of its own; it is stopped on each think so that it does not
    // move off by itself before it is aligned to him.
    if (ai_component* held = ai_component::ai_of_entity(m)) held->stop_moving(true);
    m->align_to_holder();
  }
  // 20.
  const float p = idle_goal::think(dt);
  frame_flag = false;
  return p;
}

void zelvan_ai_goal::start_attack(ai_action* a) {
  start_action(a);
  // The id is kept, not the pointer, so action_committed can ask for the attack even after it has
  // ended.
  committed_action_id = a->id;
}

bool zelvan_ai_goal::action_committed() const {
  if (committed_action_id == 0 || wounded || !has_action_id(committed_action_id)) return false;
  const web_dome_action* dome = running_dome();
  // A dome is committed while adv_dome_cooldown runs, since after that a button may cancel it;
  // another committed action stays so until it ends or the hero is wounded.
  return dome == nullptr || dome->id != committed_action_id || adv_dome_cooldown > 0.0f;
}

// Gives null for no entity, for one without an AI and for one whose ZELVANX goal is not of this
// class; the service functions below rest on that.
zelvan_ai_goal* zelvan_ai_goal::of(entity* hero) {
  ai_component* ai = hero != nullptr ? ai_component::ai_of_entity(hero) : nullptr;
  return ai != nullptr ? dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("ZELVANX"))) : nullptr;
}

namespace {

// The locomotion's half of set_player_index, run before the goal's.
void (*locomotion_player_index)(entity*, int, entity*) = nullptr;

void set_goal_player_index(entity* hero, int index, entity* camera) {
  if (locomotion_player_index != nullptr) locomotion_player_index(hero, index, camera);
  if (zelvan_ai_goal* g = zelvan_ai_goal::of(hero)) g->buttons.set_controller_index(index, read_control_options());
}

}  // namespace

void install_zelvan_ai_goal() {
  set_goal_maker("ZELVANX", make_zelvan_ai_goal);
  // The other playable characters: the same goal type under labels of their own.
  for (goal_label_row& row : goal_label_table()) {
    if (std::strcmp(row.label, "player_grelk:") == 0) row.make = make_player_grelk_goal;
    if (std::strcmp(row.label, "player_thrummerthug:") == 0) row.make = make_player_thrummerthug_goal;
  }
  // The goals the hero's web puts his victims in.
  set_goal_maker("WEB_TRAP", make_web_trap_goal);
  set_goal_maker("WEB_YANK", make_web_yank_goal);
  // The current set is copied, given the goal's entries and stored whole, so services that others
  // put in stay as they are.
  hero_services h = get_hero_services();
  h.is_glider_rider = [](entity* hero) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    return g != nullptr && g->rides_glider();
  };
  h.is_alternate_rider = [](entity* hero) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    return g != nullptr && g->rides_glider() && g->uses_alt_costume();
  };
  h.goal_webbing = [](entity* hero, float& out) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    if (g != nullptr) out = g->webbing_value;
    return g != nullptr;
  };
  h.goal_webbing_range = [](entity* hero, float& lo, float& hi) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    if (g != nullptr) lo = g->webbing_min, hi = g->webbing_max;
    return g != nullptr;
  };
  h.draw_goal_overlay = [](entity* hero) {
    if (zelvan_ai_goal* g = zelvan_ai_goal::of(hero)) g->draw_aim_markers();
  };
  h.goal_action_committed = [](entity* hero) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    return g != nullptr && g->action_committed();
  };
  h.goal_swing_attack = [](entity* hero) {
    zelvan_ai_goal* g = zelvan_ai_goal::of(hero);
    return g != nullptr && g->swing_attack_trail;
  };
  // On a second install the slot already holds set_goal_player_index; saving that as the function
  // to run first would make it call itself without end.
  if (h.set_player_index != &set_goal_player_index) locomotion_player_index = h.set_player_index;
  h.set_player_index = &set_goal_player_index;
  set_hero_services(h);
}

}  // namespace zv
