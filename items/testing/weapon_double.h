#pragma once
// Recording double of the weapon queries (items/weapon_queries.h). Each item it is asked about gets
// a weapon_state (made on first use with the defaults below) that the test shapes; the double plays
// a small gun, thrown item and launcher on that state and records every trigger pull, reload,
// cock, throw and guidance target, in its own lists and in the shared call log
// ("weapon::activate(GUN)", "weapon::reload(GUN)", "weapon::cock(GUN)").
//
// - A gun's trigger: with rounds_left 0 it clicks empty (empty set, nothing fired); otherwise one
//   round is fired (rounds_fired + 1, rounds_left - 1 unless it is negative, which is unlimited)
//   and the refire timer becomes refire_delay. A continuous-fire gun (flag 0x1000) instead
//   toggles its firing bit (0x2000) and fires one round when the stream starts. begin_firing and
//   end_firing only set and clear the state's continuous flag (logged).
// - A thrown item or launcher (thrower set): each trigger records a launch with the world velocity
//   (holder_to_world of the aim, times the speed), the aim in the holder's frame and the launch
//   globals of the moment and counts one more live projectile; a guided projectile, when the test
//   gives one, is answered after it.
// - The refire timers count down only through advance.
// - The holder's frame is the world turned by holder_yaw about the up axis (0: the same frame).
// The previous table comes back on destruction.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "entity/base/entity.h"
#include "items/weapon_queries.h"

namespace zv::testing_support {

struct weapon_state {
  uint32_t flags = 0;
  pooled_string limb;
  // Gun.
  float refire_timer = 0.0f;
  float refire_delay = 0.0f;
  int32_t rounds_fired = 0;
  int32_t rounds_left = -1;  // negative: unlimited
  int32_t clip = 6;
  bool empty = false;
  bool needs_cock = false;
  bool cock_each_shot = false;
  bool launch_set = false;
  entity* launch_target = nullptr;
  vector3d launch_point{0.0f, 0.0f, 0.0f};
  vector3d launch_velocity{0.0f, 0.0f, 0.0f};
  bool target_beam = false;
  bool continuous = false;  // begin_firing .. end_firing
  // Thrown item or launcher.
  bool thrower = false;
  vector3d aim{0.0f, 0.0f, 1.0f};
  float speed = 10.0f;
  float holder_yaw = 0.0f;
  entity* projectile = nullptr;  // the guided projectile answered after a launch
  // Projectiles the next launches make, in order: each launch answers the next one (none left:
  // projectile stays as it is).
  std::vector<entity*> next_projectiles;
  pooled_string barrel;  // the muzzle node set last
  int32_t live = 0;               // live projectiles; each launch adds one
  // Melee item.
  float damage_mod = 0.0f;
  float ext_range = 0.0f;
};

// One launch of a thrown item or launcher.
struct weapon_launch {
  entity* item = nullptr;
  vector3d velocity;  // world space
  vector3d aim;       // the holder's frame, as the item held it
  float speed = 0.0f;
  entity* target = nullptr;
  vector3d target_point;
  bool globals_set = false;
};

class weapon_double {
public:
  weapon_double() : saved_(get_weapon_queries()) {
    current() = this;
    weapon_queries t;
    t.handheld_flags = [](const entity& i) { return state(i).flags; };
    t.set_handheld_flags = [](entity& i, uint32_t f) { state(i).flags = f; };
    t.drawn_limb = [](const entity& i) { return state(i).limb; };
    t.set_drawn_limb = [](entity& i, const pooled_string& limb) { state(i).limb = limb; };
    t.activate = [](entity& i, entity* user) { current()->trigger(i, user); };
    t.refire_timer = [](const entity& g) { return state(g).refire_timer; };
    t.rounds_fired = [](const entity& g) { return state(g).rounds_fired; };
    t.reset_rounds_fired = [](entity& g) { state(g).rounds_fired = 0; };
    t.is_empty = [](const entity& g) { return state(g).empty; };
    t.needs_cock = [](const entity& g) { return state(g).needs_cock; };
    t.set_needs_cock = [](entity& g, bool on) { state(g).needs_cock = on; };
    t.cock_after_each_shot = [](const entity& g) { return state(g).cock_each_shot; };
    t.reload = [](entity& g) {
      weapon_state& s = state(g);
      s.rounds_left = s.clip;
      s.empty = false;
      s.needs_cock = true;
      current()->reloads.push_back(&g);
      log_call("weapon::reload(" + name(g) + ")");
    };
    t.cock = [](entity& g) {
      state(g).needs_cock = false;
      current()->cocks.push_back(&g);
      log_call("weapon::cock(" + name(g) + ")");
    };
    t.set_barrel_name = [](entity& g, const pooled_string& node) { state(g).barrel = node; };
    t.set_launch = [](entity& g, entity* target, const vector3d& p, const vector3d& v) {
      weapon_state& s = state(g);
      s.launch_set = true;
      s.launch_target = target;
      s.launch_point = p;
      s.launch_velocity = v;
    };
    t.target_beam_on = [](const entity& g) { return state(g).target_beam; };
    t.set_target_beam = [](entity& g, bool on) { state(g).target_beam = on; };
    t.continuous_fire = [](const entity& g) { return state(g).continuous; };
    t.begin_firing = [](entity& g) {
      state(g).continuous = true;
      log_call("weapon::begin_firing(" + name(g) + ")");
    };
    t.end_firing = [](entity& g) {
      state(g).continuous = false;
      log_call("weapon::end_firing(" + name(g) + ")");
    };
    t.get_aim = [](const entity& i, vector3d& d, float& sp) {
      d = state(i).aim;
      sp = state(i).speed;
    };
    t.set_aim = [](entity& i, const vector3d& d, float sp) {
      state(i).aim = d;
      state(i).speed = sp;
    };
    t.throw_velocity = [](const entity&, const vector3d& target, const vector3d& origin) {
      return current()->throw_velocity_of(target, origin);
    };
    t.world_to_holder = [](const entity& i, const vector3d& d) { return turn(d, -state(i).holder_yaw); };
    t.holder_to_world = [](const entity& i, const vector3d& d) { return turn(d, state(i).holder_yaw); };
    t.set_launch_globals = [](entity* target, const vector3d& p, const vector3d&) {
      weapon_double& w = *current();
      w.globals_set = true;
      w.global_target = target;
      w.global_point = p;
    };
    t.live_projectiles = [](const entity& i) { return state(i).live; };
    t.guided_projectile = [](const entity& i) { return state(i).projectile; };
    t.set_guidance_target = [](entity& p, const vector3d& point) {
      current()->guidance_targets.push_back(point);
      log_call("weapon::guide(" + name(p) + ")");
    };
    t.damage_mod = [](const entity& i) { return state(i).damage_mod; };
    t.ext_range = [](const entity& i) { return state(i).ext_range; };
    set_weapon_queries(t);
  }
  ~weapon_double() {
    set_weapon_queries(saved_);
    current() = nullptr;
  }
  weapon_double(const weapon_double&) = delete;
  weapon_double& operator=(const weapon_double&) = delete;

  weapon_state& operator[](const entity& item) { return states[&item]; }
  // The guns' refire timers count down by dt (as a gun's frame does), not below 0.
  void advance(float dt) {
    for (auto& [item, s] : states) s.refire_timer = s.refire_timer > dt ? s.refire_timer - dt : 0.0f;
  }

  // A plain lob: the straight line to the target at throw_speed, plus half the flight time's
  // gravity upward.
  vector3d throw_velocity_of(const vector3d& target, const vector3d& origin) const {
    const vector3d d = target - origin;
    const float l = d.length();
    if (l <= 0.0f) return vector3d(0.0f, 0.0f, 0.0f);
    const float t = l / throw_speed;
    return d * (1.0f / t) + vector3d(0.0f, 4.9f * t, 0.0f);
  }

  std::map<const entity*, weapon_state> states;
  std::vector<entity*> triggers;  // every pull, in order
  std::vector<entity*> users;     // the user of each pull
  std::vector<std::string> barrels;  // the muzzle node of each pull, as the gun had it then
  std::vector<entity*> reloads;
  std::vector<entity*> cocks;
  std::vector<weapon_launch> launches;
  std::vector<vector3d> guidance_targets;
  bool globals_set = false;
  entity* global_target = nullptr;
  vector3d global_point{0.0f, 0.0f, 0.0f};
  float throw_speed = 10.0f;

  static weapon_double*& current() {
    static weapon_double* d = nullptr;
    return d;
  }

private:
  static weapon_state& state(const entity& i) { return current()->states[&i]; }
  static std::string name(const entity& e) { return e.id.get_name().c_str(); }
  static vector3d turn(const vector3d& d, float yaw) {
    if (yaw == 0.0f) return d;
    const float c = std::cos(yaw), s = std::sin(yaw);
    return vector3d(c * d.x + s * d.z, d.y, -s * d.x + c * d.z);
  }

  void trigger(entity& i, entity* user) {
    weapon_state& s = state(i);
    triggers.push_back(&i);
    users.push_back(user);
    barrels.push_back(s.barrel.c_str());
    log_call("weapon::activate(" + name(i) + ")");
    if (s.thrower) {
      if (!s.next_projectiles.empty()) {
        s.projectile = s.next_projectiles.front();
        s.next_projectiles.erase(s.next_projectiles.begin());
      }
      weapon_launch l;
      l.item = &i;
      l.aim = s.aim;
      l.speed = s.speed;
      l.velocity = turn(s.aim, s.holder_yaw) * s.speed;
      l.target = global_target;
      l.target_point = global_point;
      l.globals_set = globals_set;
      launches.push_back(l);
      ++s.live;
      globals_set = false;
      return;
    }
    if ((s.flags & 0x1000) != 0) {
      s.flags ^= 0x2000;
      if ((s.flags & 0x2000) == 0) return;
    }
    if (s.rounds_left == 0) {
      s.empty = true;
      return;
    }
    if (s.rounds_left > 0) --s.rounds_left;
    ++s.rounds_fired;
    s.refire_timer = s.refire_delay;
  }

  weapon_queries saved_;
};

}  // namespace zv::testing_support
