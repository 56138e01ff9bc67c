/*
 * Carries one throw from the wind-up animation to the release. init stores the handles and clears
 * what the last use left behind, start plays the animation and suspends the hero's controls, and
 * update keeps the object on its holder until the release moment. let_go then turns it into a free
 * body with an impulse, or smashes it on a wall. The released flag separates the two phases:
 * before it stop smashes the object, after it time_since_release counts. stop has to follow start,
 * since it gives the controls back.
 */
#include "hero/abilities/throw_action.h"

#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/ability_support.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"
#include "world/collision/line_query.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265f;
constexpr uint32_t wall_filter = 0x45;

entity* right_hand(entity& hero) {
  if (!hero.is_a_conglomerate()) return nullptr;
  return static_cast<conglomerate&>(hero).get_member(pooled_string("BIP01 R HAND"));
}

// Maps a unit draw r to (2r - 1) * pi, so 0 gives -pi, 0.5 gives no spin and 0.75 gives pi / 2.
float spin() { return (2.0f * zv_rand_unit() - 1.0f) * pi; }

}  // namespace

void throw_action::init(entity* aim_at, manip_obj* thrown, bool snatch) {
  target = entity_handle(aim_at);
  object = entity_handle(thrown);
  fast = snatch;
  released = false;
  time_since_release = 0.0f;
}

// The cast has no type check and relies on init having stored a manip_obj. The result is null once
// the handle no longer resolves, so it is fetched again after signals that can take the object
// away.
manip_obj* throw_action::held() const { return static_cast<manip_obj*>(object.get()); }

vector3d throw_action::throw_impulse(const vector3d& from, const vector3d& to) {
  const vector3d d = to - from;
  vector3d h(d.x, 0.0f, d.z);
  const float length = h.length();
  if (length > 0.0f) h = h * (1.0f / length);
  // A target straight above the object still flies for a moment: no division by 0.
  const float t = std::max(0.1f * length, min_flight_time);
  // With L = 5, t is 0.5 and a level throw needs 4.41 * 0.5 / 2 = 1.10 upwards; a target 3 higher
  // adds 3 / 0.5 = 6, giving 7.10. For a target more than 2 lower the rise is a fixed 1.65,
  // whatever the distance.
  float vy;
  if (d.y < -2.0f) {
    vy = 0.375f * gravity;
  } else if (d.y > 2.0f) {
    vy = gravity * t / 2.0f + d.y / t;
  } else {
    vy = gravity * t / 2.0f;
  }
  return h * horizontal_speed + vector3d(0.0f, vy, 0.0f);
}

void throw_action::start() {
  ai_action::start();
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  manip_obj* o = held();
  if (o != nullptr && ai != nullptr) {
    const char* anim = o->light == 0 ? "MANIP_THROW_HEAVY" : fast ? "MANIP_THROW_LIGHT_FAST" : "MANIP_THROW_LIGHT";
    ai->play_anim(packed_name(anim), channel, 0x209, nullptr, nullptr, nullptr, nullptr, true);
  }
  if (hero != nullptr) {
    // A signal still raised from an earlier animation would make the first update release the
    // object at once.
    hero->clear_raised(entity::ANIM_ACTION);
    hero->clear_raised(entity::ATTACK);
  }
  if (o != nullptr && fast && hero != nullptr) {
    if (entity* hand = right_hand(*hero); hand != nullptr && o->link != nullptr) o->link->set_parent(hand);
    o->raise_signal(entity::PICKED_UP);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 1;
  if ((o = held()) != nullptr) {  // a callback of the signal may have taken it
    o->flag_word2 |= F2_INVULNERABLE;
    o->enable_collisions(false, true);
    o->align_to_holder();
  }
  released = false;
}

bool throw_action::update(float dt) {
  entity* hero = get_entity();
  if (hero == nullptr) return true;
  if (manip_obj* o = held(); o != nullptr && !released) {
    o->align_to_holder();
    if (hero->test_raised(entity::ANIM_ACTION) || hero->test_raised(entity::ATTACK) || hero->anim_finished(channel)) {
      hero->clear_raised(entity::ANIM_ACTION);
      hero->clear_raised(entity::ATTACK);
      let_go();
    }
  }
  if (released) time_since_release += dt;
  return hero->anim_finished(channel);
}

// Needs a hero and a live object, which update has checked: both are dereferenced here without a
// test.
void throw_action::let_go() {
  entity* hero = get_entity();
  manip_obj* o = held();
  released = true;
  time_since_release = 0.0f;
  abilities::unlink_in_place(*o);
  physical_interface* body = o->physical.get();
  if (body != nullptr) body->set_flag(physical_interface::ENABLED, true);
  o->thrower = entity_handle(hero);
  o->throw_origin = hero->get_abs_position();
  // A wall between the hand and the hero: the object breaks on it.
  line_query wall;
  wall.start = hero->get_abs_position();
  wall.end = o->get_abs_position();
  // The line starts at the hero's own position, so his collisions are off during the query and
  // then put back as they were.
  const bool hero_collides = hero->are_collisions_enabled();
  hero->enable_collisions(false, false);
  const bool blocked = wall.check(wall_filter, false);
  hero->enable_collisions(hero_collides, false);
  o->raise_signal(entity::PUT_DOWN);
  if ((o = held()) == nullptr) return;  // a callback of the signal took it
  // Read before smash, which may destroy the object, because the voice line further down still
  // needs it.
  const bool light = o->light != 0;
  if (blocked) {
    o->set_abs_position(wall.hit_point + wall.hit_normal * 0.15f);
    o->smash(wall.hit_entity.get(), true, true);
  } else {
    entity* t = target.get();
    const vector3d aim = t != nullptr ? t->get_abs_position()
                                      : hero->get_abs_position() + hero->get_abs_po()->get_z_facing() * 5.0f;
    if (body != nullptr) {
      body->apply_force(throw_impulse(o->get_abs_position(), aim), true);
      if (o->throw_rotate != 0) {
        // x and y are drawn in statements of their own because C++ leaves the evaluation order of
        // arguments open, and the draws could otherwise land on different axes.
        const float x = spin();
        const float y = spin();
        body->angular_velocity = vector3d(x, y, spin());
      }
    }
  }
  if (ai_component* ai = get_ai(); ai != nullptr && ai->speech != nullptr) {
    ai->speech->say(pooled_string(light ? "THROW_LIGHT" : "THROW_HEAVY"), 0.01f, 1.0f);
  }
  hero->raise_signal(entity::PUT_DOWN);
  object = entity_handle();
}

void throw_action::stop() {
  entity* hero = get_entity();
  if (hero != nullptr) hero->kill_anim(channel);
  if (manip_obj* o = held(); o != nullptr && !released) o->smash(nullptr, true, true);
  object = entity_handle();
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 0;
  ai_action::stop();
}

}  // namespace zv
