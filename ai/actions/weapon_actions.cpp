/*
 * Fires guns and handles carried items in step with the animation in slot 7. Cocking, reloading,
 * drawing and holstering go through one name search that tries the most specific animation first.
 * gun_fire_action alternates trigger pulls with cocks and keeps its aimer off during a cock, while
 * fire_multiple_action works through a list of guns, one per interval, without animations. An
 * action gets its gun or item first, then start(), then update() until that answers true, and
 * stop() gives back what it still holds.
 */
#include "ai/actions/weapon_actions.h"

#include <cstring>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/voice/voice.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"

namespace zv {

namespace {

// The view borrows the name's characters, so it must not outlive them. An entity that is not a
// carried_item gives an empty view, which leaves the prefix and arm suffix alone in the first two
// candidates.
std::string_view item_name(const entity& item) {
  const carried_item* c = dynamic_cast<const carried_item*>(&item);
  return c != nullptr ? std::string_view(c->item_name.c_str()) : std::string_view();
}

}  // namespace

// A piece goes in whole or not at all: 38 characters plus 3 make 41, over the limit of 40, so the
// text stays at 38 and is marked too long. The mark sticks, and later pieces are ignored even if
// they would fit.
anim_name_text& anim_name_text::append(std::string_view piece) {
  if (too_long_) return *this;
  if (size_ + piece.size() > longest) {
    too_long_ = true;
    return *this;
  }
  piece.copy(text_ + size_, piece.size());
  size_ += piece.size();
  text_[size_] = '\0';
  return *this;
}

// The blanks around the letter are part of the match, so "Bip01 R Hand" gives "_R" but "RightHand"
// gives "".
const char* arm_suffix(const entity& item) {
  const pooled_string limb = weapon::drawn_limb(item);
  if (std::strstr(limb.c_str(), " R ") != nullptr) return "_R";
  if (std::strstr(limb.c_str(), " L ") != nullptr) return "_L";
  return "";
}

// For a right-hand item named PISTOL, "RELOAD_" and "RELOAD_GUN" give RELOAD_PISTOL_R,
// RELOAD_PISTOL, RELOAD_GUN_R and RELOAD_GUN. Without an arm suffix the names come in equal pairs.
void weapon_anim_candidates(const entity& item, const anim_name_text& prefix, const anim_name_text& stem,
                            anim_name_text (&out)[4]) {
  const std::string_view name = item_name(item);
  const char* arm = arm_suffix(item);
  out[0] = prefix + name + arm;
  out[1] = prefix + name;
  out[2] = stem + arm;
  out[3] = stem;
}

bool play_weapon_anim(ai_component& ai, const entity& item, const anim_name_text& prefix,
                      const anim_name_text& stem, uint32_t play_flags) {
  anim_name_text candidates[4];
  weapon_anim_candidates(item, prefix, stem, candidates);
  for (const anim_name_text& c : candidates) {
    if (c.empty() || c.too_long()) continue;
    if (ai.play_anim(packed_name(c.c_str()), weapon_anim_slot, play_flags, nullptr, nullptr, nullptr, nullptr,
                     false)) {
      return true;
    }
  }
  // Emptying the slot keeps an older animation there from setting the timing of this action.
  if (ai.owner != nullptr) ai.owner->kill_anim(weapon_anim_slot);
  return false;
}

// --- gun_fire_action --------------------------------------------------------------------------------

void gun_fire_action::init_timed(entity* g, float seconds, aimer* a) {
  gun = g;
  time_left = seconds;
  // A negative count marks the timed mode: start() leaves the gun's round counter alone and
  // finished() looks at the time.
  rounds = -1;
  cocking = false;
  gun_aimer = a;
}

void gun_fire_action::init_rounds(entity* g, int32_t count, aimer* a) {
  gun = g;
  rounds = count;
  time_left = 0.0f;
  cocking = false;
  gun_aimer = a;
}

// With both at zero finished() answers true, but a cock under way plays to its end first, since
// update() answers false while cocking.
void gun_fire_action::clear() {
  time_left = 0.0f;
  rounds = 0;
}

bool gun_fire_action::start_cock() {
  if (gun_aimer != nullptr) {
    // Remembered so that an aimer that was already off is not switched on after the cock.
    aimer_was_enabled = gun_aimer->is_enabled();
    if (aimer_was_enabled) gun_aimer->set_enabled(false);
  }
  entity* e = get_entity();
  ai_component* ai = get_ai();
  entity* g = gun.get();
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  if (ai != nullptr && g != nullptr && play_weapon_anim(*ai, *g, "COCK_", "COCK_GUN", gun_cock_play_flags)) return true;
  if (gun_aimer != nullptr && aimer_was_enabled) gun_aimer->set_enabled(true);
  return false;
}

bool gun_fire_action::streaming(const entity& g) const {
  const uint32_t f = weapon::handheld_flags(g);
  return (f & continuous_fire) != 0 && (f & firing_now) != 0;
}

void gun_fire_action::pull(entity& g) {
  weapon::activate(g, get_entity());
  // needs_cock is set only once a cock animation has started; a gun without one stays ready for
  // the next pull.
  if (!weapon::is_empty(g) && weapon::cock_after_each_shot(g) && start_cock()) {
    weapon::set_needs_cock(g, true);
    cocking = true;
  }
}

bool gun_fire_action::finished(entity& g) const {
  if (weapon::is_empty(g)) return true;
  return rounds <= 0 ? time_left <= 0.0f : weapon::rounds_fired(g) >= rounds;
}

void gun_fire_action::start() {
  flags |= RUNNING;
  entity* g = gun.get();
  if (g == nullptr) return;
  // finished() compares the gun's own counter with rounds, so it has to count from zero here.
  if (rounds >= 0) weapon::reset_rounds_fired(*g);
  cocking = false;
  if (weapon::needs_cock(*g)) {
    cocking = start_cock();
    return;
  }
  pull(*g);
}

bool gun_fire_action::update(float dt) {
  entity* g = gun.get();
  entity* e = get_entity();
  if (g == nullptr || e == nullptr) return true;
  // The time also runs down during a cock.
  time_left = time_left > dt ? time_left - dt : 0.0f;
  if (!cocking) {
    // A streaming gun is not pulled again, because activating it is how stop() ends the stream.
    if (weapon::refire_timer(*g) <= 0.0f && !streaming(*g)) pull(*g);
    // If pull() has just begun a cock, the same update goes on to the cock handling below.
    if (!cocking) return finished(*g);
  }
  const bool played = e->anim_finished(weapon_anim_slot);
  // The raised bit is not cleared here, so the needs_cock test keeps a gun that is already cocked
  // from being cocked again.
  if ((played || e->test_raised(entity::ANIM_ACTION)) && weapon::needs_cock(*g)) weapon::cock(*g);
  if (played) {
    if (gun_aimer != nullptr && aimer_was_enabled) gun_aimer->set_enabled(true);
    cocking = false;
  }
  return cocking ? false : finished(*g);
}

void gun_fire_action::stop() {
  if (entity* g = gun.get()) {
    if (streaming(*g)) weapon::activate(*g, get_entity());
  }
  // Stopped in the middle of a cock: the aimer the cock switched off comes back on.
  if (cocking && gun_aimer != nullptr && aimer_was_enabled) gun_aimer->set_enabled(true);
  cocking = false;
  ai_action::stop();
}

// --- fire_multiple_action ---------------------------------------------------------------------------

void fire_multiple_action::init(float shot_interval, int32_t volleys, float, int32_t capacity) {
  // The list is emptied here, so add_gun() has to come after init(). The capacity only reserves
  // room.
  guns.clear();
  if (capacity > 0) guns.reserve(static_cast<size_t>(capacity));
  // The timer starts full, so the first shot waits one interval. Three guns in 2 volleys at 0.5 s
  // fire from 0.5 s to 3 s.
  interval = timer = shot_interval;
  volleys_left = volleys;
  sound_played = false;
  // A pooled object may come back with the request of its last use still set.
  stop_request = false;
}

void fire_multiple_action::add_gun(entity* gun) { guns.push_back(entity_handle(gun)); }

void fire_multiple_action::start() {
  flags |= RUNNING;
  next = 0;
  loaded_in_volley = 0;
}

bool fire_multiple_action::update(float dt) {
  if (stop_request) return true;
  // Without guns there is nothing to fire and no pass could ever end.
  if (guns.empty()) return true;
  timer = timer > dt ? timer - dt : 0.0f;
  if (volleys_left <= 0 || timer > 0.0f) return volleys_left <= 0;
  current = guns[next];
  if (entity* g = current.get()) {
    // Counted before the shot, which may empty the gun.
    if (!weapon::is_empty(*g)) ++loaded_in_volley;
    weapon::set_needs_cock(*g, false);
    weapon::activate(*g, get_entity());
  }
  if (!sound_played) {
    entity* e = get_entity();
    if (e != nullptr && e->sound != nullptr) {
      sound_played = true;
      e->sound.base()->play_3d_sound_grp(packed_name("FIRE_MULTIPLE"), 1.0f, 1.0f);
    }
  }
  // Set anew rather than added to, so a long frame fires one gun and does not catch up on missed
  // shots.
  timer = interval;
  if (++next >= guns.size()) {
    next = 0;
    --volleys_left;
    // A whole pass without a loaded gun ends the action early. A gun that is gone still uses up
    // its interval and counts as not loaded.
    if (loaded_in_volley == 0) volleys_left = 0;
    loaded_in_volley = 0;
  }
  return volleys_left <= 0;
}

void fire_multiple_action::stop() {
  guns.clear();
  guns.shrink_to_fit();
  current = nullptr;
  ai_action::stop();
}

// --- The handling actions -----------------------------------------------------------------------

void item_handling_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  entity* it = item.get();
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  if (ai != nullptr && it != nullptr) play_weapon_anim(*ai, *it, prefix(), stem(), weapon_play_flags);
}

bool item_handling_action::update(float) {
  entity* e = get_entity();
  entity* it = item.get();
  if (e == nullptr || it == nullptr) return true;
  const bool played = e->anim_finished(weapon_anim_slot);
  if (played || e->test_raised(entity::ANIM_ACTION)) {
    // Cleared so that one raise gives one act().
    e->clear_raised(entity::ANIM_ACTION);
    act(*it);
  }
  return played;
}

void item_handling_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(weapon_anim_slot);
  ai_action::stop();
}

void reload_action::start() {
  // The line first, then the animation.
  entity* e = get_entity();
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  ai_component* ai = get_ai();
  if (ai != nullptr && ai->speech != nullptr) ai->speech->say(pooled_string("RELOAD"), 1.0f, 1.0f);
  item_handling_action::start();
}

void reload_action::act(entity& gun) {
  weapon::reload(gun);
  // A reloaded gun counts as cocked, so no separate cock has to follow.
  if (weapon::cock_after_each_shot(gun)) weapon::set_needs_cock(gun, false);
}

void cock_action::act(entity& gun) {
  // act() can be reached more than once in one animation, so a gun that needs no cock is left
  // alone.
  if (weapon::needs_cock(gun)) weapon::cock(gun);
}

void draw_weapon_action::act(entity& it) {
  if (carried_item* c = as_carried_item(&it)) c->draw(true);
}

void holster_weapon_action::act(entity& it) {
  if (carried_item* c = as_carried_item(&it)) c->holster(true);
}

}  // namespace zv
