/*
 * Runs a timed shell around the hero that ends in a burst of area damage. start links the shells
 * to him, saves his collision state and suspends his controls; update renews his protection,
 * watches the sticks for an upgrade request and counts time_left down. When the time is up, and an
 * advanced dome's script has finished, burst releases the shells and hurts those around him. The
 * two shell handles double as the record that the burst is still to come: burst clears them, so
 * neither update nor stop ends the shells a second time. stop undoes what start and hold_hero set.
 */
#include "hero/abilities/web_dome_action.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/controls/control_processing.h"
#include "hero/controls/game_controls.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/input_api.h"
#include "script/script_calls.h"
#include "visual/entity_anim.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// The physical flag the dome holds set while it stands.
constexpr uint32_t dome_physical_bit = 0x100;
constexpr float quarter_turn_half = 0.7853982f;  // 45 degrees
// Below this distance a victim's direction is the hero's facing.
constexpr float same_place = 0.031622777f;  // sqrt(0.001)

void vibrate(float intensity, float duration, float fade_in) {
  input_manager* m = input_manager::instance;
  if (m != nullptr && m->vibration != nullptr) m->vibration->start(intensity, duration, fade_in, 0.0f, 1, 0.3f);
}

void play_sound(entity& e, const char* group) {
  if (e.sound != nullptr) e.sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

void play(ai_component* ai, const char* set, uint32_t flags) {
  if (ai != nullptr) {
    ai->play_anim(packed_name(set), web_dome_action::channel, flags, nullptr, nullptr, nullptr, nullptr, true);
  }
}

// The shell placed where the hero is and linked to him, keeping that placement.
void wrap_hero(entity& shell, entity& hero) {
  // World placement is the relative placement times the parent's, so multiplying by the parent's
  // inverse gives the relative one: with pure offsets, a hero at x = 10 and a parent at x = 4 give
  // 6. The shell is put on the hero first and relinked second, with its world placement copied
  // before set_parent changes what the relative one is measured from.
  const po& hero_abs = *hero.get_abs_po();
  entity* parent = shell.link != nullptr ? shell.link->parent : nullptr;
  shell.set_rel_po(parent != nullptr ? hero_abs * parent->get_abs_po()->inverse() : hero_abs);
  if (shell.link != nullptr && shell.link->parent != &hero) {
    const po abs = *shell.get_abs_po();
    shell.link->set_parent(&hero);
    shell.set_rel_po(abs * hero.get_abs_po()->inverse());
  }
}

// Unlinked, keeping its world placement.
void unwrap(entity& shell) {
  if (shell.link == nullptr || shell.link->parent == nullptr) return;
  // Copied by value before unlink; with no parent left, the relative placement is the world
  // placement.
  const po abs = *shell.get_abs_po();
  shell.link->unlink();
  shell.set_rel_po(abs);
}

bool classic_in_force(const zelvan_ai_goal* g) { return g != nullptr && g->buttons.classic_in_force; }

}  // namespace

// The burst hurts enemies and webbable objects; never the hero, the invisible or his team.
bool is_web_victim(entity& e, entity& hero, const ai_component* hero_ai) {
  if (&e == &hero || !e.is_visible()) return false;
  const ai_component* ai = ai_component::ai_of_entity(&e);
  if (ai == nullptr) return (e.flag_word2 & 0x80000000u) != 0;
  const uint32_t hero_team = hero_ai != nullptr ? hero_ai->team : 0u;
  // The low byte is compared for equality, the upper 24 bits as a mask. A hero of team 0x01 with
  // enemy_teams 0x300 hits team 0x102, because the two share bit 0x100. A low byte of 0 does not
  // count as being on the same team.
  if ((ai->team & 0xffu) != 0 && (ai->team & 0xffu) == (hero_team & 0xffu)) return false;
  // Without an AI component for the hero the mask is 0, so no entity that has an AI qualifies.
  const uint32_t enemies = hero_ai != nullptr ? hero_ai->enemy_teams : 0u;
  return (enemies & ai->team & 0xffffff00u) != 0;
}

bool adv_web_dome_unlocked() {
  if (game_setting("ENABLE_ADV_WEB_DOME") != 0.0f) return true;
  if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::COMBOS_ENABLED]) return true;
  auto bonus = get_frontend_services().get_bonus;
  return bonus != nullptr && bonus(16) != 0;
}

void web_dome_action::init(entity* dome_shell, entity* adv_shell, bool nuke, float centre_damage, float burst_range,
                           float duration) {
  dome = entity_handle(dome_shell);
  adv_dome = entity_handle(adv_shell);
  nuked = nuke;
  damage = centre_damage;
  range = burst_range;
  time_left = duration;
  advanced = false;
  adv_script_thread = nullptr;
  adv_script_serial = 0;
  stick_rearmed = cam_stick_rearmed = false;
  saved_object_collision = true;
}

// Called from start and again on each update, so that a state changed by other code in between is
// set again. stop reverses all three.
void web_dome_action::hold_hero(entity& hero) {
  hero.flag_word2 |= F2_INVULNERABLE;
  if (physical_interface* p = hero.physical.get()) p->set_flag(dome_physical_bit, true);
  hero.set_object_collision(false);
}

void web_dome_action::start() {
  ai_action::start();
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero == nullptr || ai == nullptr) return;
  entity* shell = dome.get();
  entity* adv_shell = adv_dome.get();
  if (shell != nullptr && adv_shell != nullptr) {
    for (entity* s : {shell, adv_shell}) {
      wrap_hero(*s, *hero);
      level_world* w = level_world::instance;
      if (level_terrain* t = w != nullptr ? w->get_terrain() : nullptr) s->compute_sector(t, false);
    }
    call_level_hook(init_hook, {hero, shell, nuked ? 1.0f : 0.0f});
  }
  play_sound(*hero, "WEB_DOME_CREATE");
  // Must be read before hold_hero turns object collision off, or stop would restore the wrong
  // value.
  saved_object_collision = hero->collides_with_objects();
  hold_hero(*hero);
  play(ai, "WEB_DOME_CREATE", 0xA01);
  // For a goal of another type hero_goal is null, which skips the costs here and the upgrade
  // request in update.
  hero_goal = owner != nullptr && owner->type_name == packed_name("ZELVANX") ? dynamic_cast<zelvan_ai_goal*>(owner)
                                                                            : nullptr;
  hero_locomotion = live_locomotion();
  if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 1;
  // A stick already pushed when the dome starts must not count as a request. A camera stick held
  // at 0.8 from the start asks for nothing; once it has dropped to 0.2 it is rearmed, and the next
  // push past 0.35 counts.
  stick_rearmed = hero_locomotion == nullptr || get_stick_direction(*hero_locomotion, quarter_turn_half) != STICK_RIGHT;
  cam_stick_rearmed = hero_locomotion != nullptr && hero_locomotion->cam_stick_x.value < 0.3f;
  if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->web_dome_cost * hero_goal->web_cost_mod);
  vibrate(0.5f, time_left, 0.5f);
}

void web_dome_action::upgrade(float centre_damage, float burst_range, float nuke_mod, float duration) {
  if (advanced || !adv_web_dome_unlocked()) return;
  advanced = true;
  damage = centre_damage * (nuked ? nuke_mod : 1.0f);
  range = burst_range;
  // An upgrade can lengthen the dome but not shorten it: with 1.2 seconds left, a duration of 3
  // gives 3, while a duration of 1 leaves 1.2.
  if (duration > time_left) time_left = duration;
  vibrate(0.95f, time_left, 0.8f);
  entity* hero = get_entity();
  adv_script_thread =
      call_level_hook(adv_init_hook, {hero, dome.get(), adv_dome.get(), nuked ? 1.0f : 0.0f}, &adv_script_serial);
  // Thread and serial are kept as a pair, since update passes both when it asks whether the script
  // still runs.
  if (adv_script_thread == nullptr) adv_script_serial = 0;
  if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->adv_web_dome_cost * hero_goal->web_cost_mod);
  if (hero != nullptr) play_sound(*hero, "WEB_DOME_ADV");
}

// Reads the shells from the handles, so callers must invoke it before clearing them.
void web_dome_action::call_destroy_hook() {
  call_level_hook(destroy_hook, {get_entity(), dome.get(), adv_dome.get(), nuked ? 1.0f : 0.0f, advanced ? 1.0f : 0.0f});
}

bool web_dome_action::update(float dt) {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero == nullptr || ai == nullptr) return true;
  hero_locomotion = live_locomotion();
  hold_hero(*hero);
  // The upgrade request: the camera stick pushed right with the web button down, or in classic
  // controls the stick.
  const float s = hero_locomotion != nullptr ? hero_locomotion->cam_stick_x.value : 0.0f;
  const bool stick_right =
      hero_locomotion != nullptr && get_stick_direction(*hero_locomotion, quarter_turn_half) == STICK_RIGHT;
  if (!stick_rearmed && !stick_right) stick_rearmed = true;
  // Rearming is one-way within a dome. After it the request below repeats on each update while
  // button and stick are held, and upgrade ignores repeats through its advanced flag.
  if (!cam_stick_rearmed && (s < 0.3f || (hero_goal != nullptr && hero_goal->buttons.web.negative != 0))) {
    cam_stick_rearmed = true;
  }
  if (hero_goal != nullptr && hero_goal->buttons.web.down != 0) {
    if ((cam_stick_rearmed && s > 0.35f) || (classic_in_force(hero_goal) && stick_rearmed && stick_right)) {
      hero_goal->request_web_dome();
    }
  }
  hero->push_out_along(vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  // The burst empties the handle, so the loop does not replace the destroy animation.
  if (dome.get() != nullptr && hero->anim_finished(channel)) play(ai, "WEB_DOME_LOOP", 0x205);
  time_left = time_left > dt ? time_left - dt : 0.0f;
  physical_interface* p = hero->physical.get();
  if (time_left > 0.0f && p != nullptr && !p->on_floor) {
    p->set_flag(physical_interface_base::FLOOR_FOLLOWING, true);
    p->update_floor(true);
  }
  // A plain dome bursts as soon as its time is up; an advanced one also waits for its script,
  // unless there is no script instance to wait for.
  const bool script_done = !advanced || global_script_instance == nullptr ||
                           !level_hook_running(adv_script_thread, adv_script_serial);
  if (time_left <= 0.0f && dome.get() != nullptr && adv_dome.get() != nullptr && script_done) burst();
  // burst starts the destroy animation on this same channel, so the action goes on until that has
  // played out.
  return time_left <= 0.0f && hero->anim_finished(channel);
}

// Relies on update having found both hero and AI, and dereferences the hero without a test.
void web_dome_action::burst() {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  vibrate(1.0f, 0.5f, 0.0f);
  call_destroy_hook();
  for (entity* s : {dome.get(), adv_dome.get()}) {
    if (s != nullptr) unwrap(*s);
  }
  dome = adv_dome = entity_handle();
  play_sound(*hero, "WEB_DOME_DESTROY");
  play(ai, "WEB_DOME_DESTROY", 0x209);
  const vector3d centre = hero->get_abs_position();
  damage_interface::area_damage(centre, range, 3, true);
  // The hits below may destroy components and change the result list: the victims are taken first.
  node_vector<entity_handle>& victims = victims_;
  victims.clear();
  for (damage_interface* d : damage_interface::area_results()) {
    entity* e = d->owner;
    if (e != nullptr && is_web_victim(*e, *hero, ai)) victims.push_back(entity_handle(e));
  }
  float total = 0.0f;
  for (const entity_handle& h : victims) {
    // A victim destroyed by an earlier hit of this loop resolves to null and is skipped.
    entity* e = h.get();
    damage_interface* d = e != nullptr ? e->damage.get() : nullptr;
    if (d == nullptr) continue;
    vector3d to = e->get_abs_position() - centre;
    const float dist = to.length();
    // A length is not negative, so passing this test also means range is above 0 and the division
    // below is defined.
    if (!(dist < range)) continue;  // the burst's edge is outside it
    const vector3d dir = dist < same_place ? hero->get_abs_po()->get_z_facing() : to * (1.0f / dist);
    const float ratio = dist / range;
    // Damage falls with the square of the distance: for damage 100 and range 10, a victim at 5
    // takes 75 and one at 7.5 takes 43.75, cut to 43.
    const float amount = (1.0f - ratio * ratio) * damage;
    d->apply_damage(hero, static_cast<int>(std::trunc(amount)), DAMAGE_HEAVY, centre, dir, 0, packed_name(""),
                    vector3d(0.0f, 0.0f, 0.0f));
    // total is kept whole, so it equals the sum of the truncated hits: two hits of 37.5 give 37
    // and then 74, not 75.
    total = std::trunc(total + amount);
  }
  victims.clear();
  if (total > 0.0f) {
    if (auto award = get_frontend_services().award_style_bonus) award(style_bonus, static_cast<int>(total));
    if (zv_rand_unit() < 0.25f) slowmo_effect::start(1.25f, 0.075f);
  }
}

zelvan_locomotion* web_dome_action::live_locomotion() const {
  ai_component* ai = get_ai();
  locomotion* l = ai != nullptr ? ai->loco : nullptr;
  // The kind test is what makes the static_cast valid; another kind of locomotion counts as none.
  return l != nullptr && l->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(l) : nullptr;
}

void web_dome_action::stop() {
  // At the AI's teardown the locomotion is already gone.
  hero_locomotion = live_locomotion();
  entity* hero = get_entity();
  if (hero != nullptr) {
    hero->kill_anim(channel);
    hero->flag_word2 &= ~F2_INVULNERABLE;
    if (physical_interface* p = hero->physical.get()) p->set_flag(dome_physical_bit, false);
  }
  for (entity* s : {dome.get(), adv_dome.get()}) {
    if (s != nullptr) unwrap(*s);
  }
  // Still set here means that the burst has not happened, so the hook has yet to be told that the
  // shells end.
  if (dome.get() != nullptr) {
    call_destroy_hook();
    dome = adv_dome = entity_handle();
  }
  if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 0;
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
    hero->set_object_collision(saved_object_collision);
  }
  ai_action::stop();
}

}  // namespace zv
