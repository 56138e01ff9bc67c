/*
 * Each goal here steers one AI character through its ai_component: activate sets up timers, poses
 * and flags, and think issues the orders for the frame, then returns the result of ai_goal::think,
 * which also runs the started actions. The gun and zip goals take pooled actions bound to
 * themselves and count down to the next one only while the action list is empty, so a pause begins
 * when the last action ends. The gun and drive goals undo in deactivate what activate switched on,
 * so those calls must stay paired. The hero is looked up afresh at each use and may be null.
 */
#include "ai/goals/test_goals.h"

#include <cmath>

#include "ai/actions/weapon_actions.h"
#include "ai/actions/zip_action.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "core/math/po.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hwl/input/input_api.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"
#include "world/collision/line_query.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

entity* hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

void play_idle(ai_component* ai) {
  if (ai != nullptr) ai->play_anim(packed_name("IDLE"), 0, 0x805, nullptr, nullptr, nullptr, nullptr, true);
}

void gravity_off(entity* e) {
  if (e != nullptr && e->physical.get() != nullptr) e->physical.get()->set_flag(physical_interface::GRAVITY, false);
}

// Drops the height and scales the rest to length 1: (3, 7, 4) becomes (3, 0, 4), of length 5, and
// returns (0.6, 0, 0.8). A vector that points almost straight up or down has next to nothing left,
// so it comes back unscaled instead of being divided by zero.
vector3d flat_unit(vector3d v) {
  v.y = 0.0f;
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

}  // namespace

// ---- cover ----

cover_test_goal::cover_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("COVER_TEST"); }

// Looks for cover only after the last move has arrived, so a walk under way is not redirected. The
// front entry of the threat list is the one hidden from, and its target can be null although the
// list is not empty.
float cover_test_goal::think(float dt) {
  if ((owner->get_flags() & ai_interface::DESTINATION_REACHED) != 0 && !owner->threat_list.empty()) {
    entity* threat = owner->threat_list.front().target.get();
    vector3d cover;
    if (threat != nullptr && owner->find_cover_point(threat->get_abs_position(), cover)) {
      owner->goto_point(cover, 1.0f, true, true, false);
    }
  }
  return ai_goal::think(dt);
}

// ---- movement ----

movement_test_goal::movement_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("MOVEMENT_TEST");
}

void movement_test_goal::activate() {
  ai_goal::activate();
  play_idle(owner);
}

float movement_test_goal::think(float dt) {
  po turn;
  turn.make_rotate_y(dt * 0.7853982f);
  vector3d turned;
  turn.xform_vector(direction, turned);
  direction = turned;
  if (entity* e = owner->owner) owner->jockey_to_point(e->get_abs_position() + direction * 10.0f);
  return ai_goal::think(dt);
}

// ---- path ----

path_test_goal::path_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("PATH_TEST"); }

void path_test_goal::activate() {
  ai_goal::activate();
  play_idle(owner);
  // A goal that was left in mid-walk starts again with the full wait.
  moving = false;
  wait_timer = 15.0f;
}

// Alternates between waiting and walking. The hero's position is taken once, when the wait runs
// out, so a hero who moves off during the walk is not followed until the next round.
float path_test_goal::think(float dt) {
  if (!moving) {
    wait_timer = std::fmax(wait_timer - dt, 0.0f);
    if (wait_timer <= 0.0f) {
      if (entity* h = hero()) owner->goto_point(h->get_abs_position(), 2.0f, true, true, false);
      moving = true;
    }
  } else if ((owner->get_flags() & ai_interface::DESTINATION_REACHED) != 0) {
    moving = false;
    wait_timer = 15.0f;
  }
  return ai_goal::think(dt);
}

// ---- gun ----

namespace {

// Ties a hand's item id to its aimer, animation and channel. The two channels are repeated as
// slots in gun_test_goal::deactivate, so a change here needs one there.
struct gun_hand {
  const char* id;
  const char* aimer;
  const char* anim;
  int channel;
};
// Right, then left.
constexpr gun_hand gun_hands[2] = {{"r_gun", "R_ARM", "GUN_AIM_R", 4}, {"l_gun", "L_ARM", "GUN_AIM_L", 5}};

entity* carried_gun(const entity* e, const gun_hand& hand) {
  return e != nullptr ? e->find_handheld_by_id(pooled_string(hand.id)) : nullptr;
}

}  // namespace

gun_test_goal::gun_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("GUN_TEST"); }

// The score is stored as well as returned, because ai_goal::think hands back the stored priority.
float gun_test_goal::compute_priority(float dt) { return priority = owner->get_target() != nullptr ? 1.0f : 0.0f; }

void gun_test_goal::activate() {
  ai_goal::activate();
  play_idle(owner);
  entity* target = owner->get_target();
  for (const gun_hand& hand : gun_hands) {
    entity* gun = carried_gun(owner->owner, hand);
    // An empty hand gets no pose, aimer or beam, while the other hand is still set up.
    if (gun == nullptr) continue;
    owner->play_anim(packed_name(hand.anim), hand.channel, 0xa05, nullptr, nullptr, nullptr, nullptr, true);
    owner->enable_aimer(packed_name(hand.aimer), true);
    if (target != nullptr) owner->set_aimer_point(packed_name(hand.aimer), target->get_abs_position());
    if (!weapon::target_beam_on(*gun)) weapon::set_target_beam(*gun, true);
  }
  // The first shots come 3 seconds after activation, as bursts.
  fire_timer = 3.0f;
  burst_mode = true;
}

void gun_test_goal::deactivate() {
  ai_goal::deactivate();
  entity* e = owner->owner;
  for (const gun_hand& hand : gun_hands) {
    // Both aimers are switched off whether or not a gun is found, since a gun raised in activate
    // may no longer be carried. The beam can be switched off only on a gun still in hand.
    owner->enable_aimer(packed_name(hand.aimer), false);
    entity* gun = carried_gun(e, hand);
    if (gun != nullptr && weapon::target_beam_on(*gun)) weapon::set_target_beam(*gun, false);
  }
  if (e != nullptr) {
    // Slot 0 holds the idle from play_idle; 4 and 5 are the channels in gun_hands.
    for (int slot : {0, 4, 5}) e->kill_anim(slot);
  }
}

float gun_test_goal::think(float dt) {
  // The aim follows a moving target on every think, also while the guns fire.
  if (entity* target = owner->get_target()) {
    for (const gun_hand& hand : gun_hands) owner->set_aimer_point(packed_name(hand.aimer), target->get_abs_position());
  }
  // The timer stands still while a fire action is listed, so the 3 seconds run from the end of one
  // volley to the start of the next.
  if (actions.empty()) {
    fire_timer = std::fmax(fire_timer - dt, 0.0f);
    if (fire_timer <= 0.0f) {
      for (const gun_hand& hand : gun_hands) {
        entity* gun = carried_gun(owner->owner, hand);
        if (gun == nullptr) continue;
        gun_fire_action* fire = gun_fire_action::cache::acquire(this);
        if (burst_mode) {
          fire->init_rounds(gun, 3, nullptr);
        } else {
          fire->init_timed(gun, 2.0f, nullptr);
        }
        start_action(fire);
      }
      // Flipped after the loop so that both hands fire in the same mode.
      burst_mode = !burst_mode;
      fire_timer = 3.0f;
    }
  }
  return ai_goal::think(dt);
}

// ---- anim ----

anim_test_goal::anim_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("ANIM_TEST"); }

// Resolves two animation names through the entity's own animation set and blends the results in
// slot 9. The blend starts only if both were found. The weights are not reset, so a second
// activation resumes where the last sweep stopped.
void anim_test_goal::activate() {
  entity* e = owner->owner;
  if (e != nullptr) {
    pooled_string a, b;
    if (e->anim != nullptr) {
      a = e->anim->choose_anim(packed_name("FLY_ASCEND"), nullptr, nullptr, nullptr, nullptr);
      b = e->anim->choose_anim(packed_name("FLY_FORWARD"), nullptr, nullptr, nullptr, nullptr);
    }
    e->kill_anim(9);
    if (!a.empty() && !b.empty()) e->play_anim_blend(9, a, b, blend_a, blend_b, 0.0f, 5, -1);
  }
  ai_goal::activate();
}

float anim_test_goal::think(float dt) {
  // Moves a weight by a tenth per second and turns round at 0 and 1, so a full sweep takes 10
  // seconds. The two weights start at 1 and 0 with opposite rates, so they cross over. The clamp
  // matters: a weight left at -0.01 could still be below 0 after a shorter next step, and the rate
  // would flip back.
  auto sweep = [dt](float& weight, float& rate) {
    weight += dt * rate * 0.1f;
    if (weight <= 0.0f) {
      rate = -rate;
      weight = 0.0f;
    } else if (weight >= 1.0f) {
      rate = -rate;
      weight = 1.0f;
    }
  };
  sweep(blend_a, rate_a);
  sweep(blend_b, rate_b);
  if (entity* e = owner->owner) {
    if (entity_anim* a = e->get_anim(9)) a->set_blend(blend_a, blend_b);
  }
  return ai_goal::think(dt);
}

// ---- drive ----

drive_test_goal::drive_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("DRIVE_TEST");
  // The order must match the references think binds: 184 resumes, 191 halts, 192 halts at once,
  // 188 switches physics mode and 189 brakes.
  const int32_t ids[5] = {184, 191, 192, 188, 189};
  for (int i = 0; i < 5; ++i) buttons[i].control_id = ids[i];
}

void drive_test_goal::activate() {
  ai_goal::activate();
  owner->stop_moving(false);
  // Force handles from an earlier run must not be passed to add_force_at as if they were still
  // current.
  for (uint32_t& h : handles) h = 0;
  // The pop in deactivate balances this push.
  if (entity* h = hero(); h != nullptr && h->ai != nullptr) h->ai.base()->push_disable();
}

void drive_test_goal::deactivate() {
  if (entity* h = hero(); h != nullptr && h->ai != nullptr) h->ai.base()->pop_disable();
  owner->stop_moving(false);
  ai_goal::deactivate();
}

float drive_test_goal::think(float dt) {
  input_manager* in = input_manager::instance;
  // Without an input manager these controls read 0, which falls inside the dead zones below.
  auto control = [in](int32_t id) { return in != nullptr ? in->get_control_state(id) : 0.0f; };
  const float c195 = control(195), c194 = control(194), c197 = control(197), c196 = control(196);
  // The buttons are updated before their positive and negative flags are read.
  for (axis_button& b : buttons) b.update(dt);
  axis_button &resume = buttons[0], &halt = buttons[1], &halt_now = buttons[2], &physics = buttons[3],
              &brake = buttons[4];
  if (halt.positive) owner->start_cruise(false);
  if (halt_now.positive) owner->start_cruise(true);
  if (resume.positive) owner->stop_cruise();
  // Switched before the mode is tested below, so the steering that follows uses the mode as it
  // stands after the press.
  if (physics.positive) owner->set_physics_mode(!owner->is_physics_mode());
  if (brake.positive) owner->brake_over(0.5f);
  if (brake.negative) owner->cancel_brake();

  entity* e = owner->owner;
  if (e == nullptr) return ai_goal::think(dt);
  const po* m = e->get_abs_po();
  const vector3d h = flat_unit(m->get_z_facing());
  const vector3d r = flat_unit(m->get_x_facing());
  if (!owner->is_physics_mode()) {
    // The control adds up to 2 units of height to a heading of length 1: at 0.5 the facing tilts
    // up 45 degrees, at 1 about 63.
    vector3d facing = h + vector3d(0.0f, 2.0f * c194, 0.0f);
    const float l2 = facing.length2();
    if (l2 > 1e-10f) facing = facing * (1.0f / std::sqrt(l2));
    owner->set_facing_target(facing);
  } else {
    // A stick counts past a quarter; each force keeps its handle for the next frame's update.
    auto push = [this](float value, const vector3d& on_negative, const vector3d& on_positive, int negative_handle,
                       int positive_handle) {
      if (value > -0.25f && value < 0.25f) return;
      // The handle numbers passed in count from 1. With c194 at -0.5 the call picks number 5, so
      // handles[4], and pushes along h with 20 * 0.5 = 10.
      uint32_t& id = handles[(value < 0.0f ? negative_handle : positive_handle) - 1];
      id = owner->add_force_at(id, value < 0.0f ? on_negative : on_positive, 20.0f * std::fabs(value), 0.25f);
    };
    push(c194, h, h * -1.0f, 5, 6);
    push(c196, vector3d(0, 1, 0), vector3d(0, -1, 0), 1, 1);
    push(c197, r * -1.0f, r, 3, 4);
    handles[1] = 0;
  }
  // The target is the character's own side axis, so it moves round as the character turns. The
  // second argument grows with the stick: 0.5 gives 0.425. Inside the dead zone the character is
  // told to face where it already faces.
  if (c195 >= 0.25f) {
    owner->face_direction(m->get_x_facing(), 0.85f * std::fabs(c195));
  } else if (c195 <= -0.25f) {
    owner->face_direction(m->get_x_facing() * -1.0f, 0.85f * std::fabs(c195));
  } else {
    owner->face_direction(m->get_z_facing(), 2.0f);
  }
  return ai_goal::think(dt);
}

// ---- zip ----

zip_test_goal::zip_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("ZIP_TEST"); }

void zip_test_goal::activate() {
  ai_goal::activate();
  play_idle(owner);
  zip_timer = 5.0f;
  gravity_off(owner->owner);
}

float zip_test_goal::think(float dt) {
  entity* e = owner->owner;
  if (actions.empty() && e != nullptr) {
    // Counts only between zips: 5 seconds before the first, then 3. A query that hits nothing also
    // waits 3 seconds before the next try.
    zip_timer -= dt;
    if (zip_timer <= 0.0f) {
      zip_timer = 3.0f;
      line_query q;
      q.start = e->get_abs_position();
      // The line runs 1000 units along the character's own up axis, which is not the world's when
      // it is tilted.
      q.end = q.start + e->get_abs_po()->get_y_facing() * 1000.0f;
      if (q.check(0x2003, false)) {
        zip_action* z = zip_action::cache::acquire(this);
        // The query is handed over after its check succeeded, so the two must keep this order.
        z->configure(q, nullptr, nullptr, nullptr, 25.0f, 15.0f, true);
        start_action(z);
      }
    }
  }
  return ai_goal::think(dt);
}

// ---- crawl ----

crawl_test_goal::crawl_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("CRAWL_TEST"); }

void crawl_test_goal::activate() {
  ai_goal::activate();
  play_idle(owner);
  gravity_off(owner->owner);
}

float crawl_test_goal::think(float dt) {
  entity* e = owner->owner;
  entity* h = hero();
  if (e != nullptr && h != nullptr) {
    const vector3d at = h->get_abs_position();
    // Closer than 4 units no new walk is ordered. Beyond that the order is renewed on every think
    // with the hero's latest position, so the character follows. It turns to the hero at either
    // distance.
    if ((at - e->get_abs_position()).length() >= 4.0f) {
      owner->goto_point(at, 2.0f, false, true, false);
      if (owner->loco != nullptr) owner->loco->set_speed_modifier(2.0f);
    }
    owner->face_point(at, 0.5f);
  }
  return ai_goal::think(dt);
}

}  // namespace zv
