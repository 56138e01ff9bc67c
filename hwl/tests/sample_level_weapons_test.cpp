// The sample level's gunner and grenadier, run headless at FRAME_LOCK 60 the way the program runs
// the level: WALKER characters posted in the hall with the gunner's AI file, each handed a
// hand-held item (a fake item answered by the weapon double) and a small drill goal of this test
// that starts the weapon actions one after another. The gunner draws, fires three rounds at the
// hero placeholder, reloads and holsters, each on the action signal of the WALKER's clips (and once
// more at their ends, as the actions do); the grenadier throws at a point on the THROW clip's
// action signal, the double recording the launch velocity.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/actions/item_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/goals/ai_goal.h"
#include "core/math/po.h"
#include "entity/maker/entity_maker.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "tools/anmx/hero.h"
#include "tools/anmx/walker.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using testing_support::fake_item;

const vector3d gunner_post(-2, 0, -3);
const vector3d grenadier_post(2, 0, -3);
const vector3d hero_spot(-2, 0, 3);
const vector3d throw_point(2, 0, 4);

using drill_goal = testing_support::item_drill_goal;

float action_time(const char* set) {
  for (const tools::walker::handling_clip& c : tools::walker::handling_clips) {
    if (std::string(c.set) == set) return c.action;
  }
  return -1.0f;
}

class SampleLevelWeapons : public testing_support::sample_level_test {
protected:
  SampleLevelWeapons() {
    hero = named("HERO");
    if (hero != nullptr) testing_support::stand_hero(*hero, hero_spot, world->get_terrain());
  }

  static ai_component* post(const char* id, const vector3d& p) { return testing_support::post_gunner(id, p); }
  fake_item* hand(const char* id, const char* name, bool gun) {
    items.push_back(std::make_unique<fake_item>(entity_id(id), 0u, true, gun));
    fake_item* item = items.back().get();
    item->item_name = pooled_string(name);
    weapons[*item].limb = pooled_string("BIP01 R HAND");
    return item;
  }
  drill_goal* drill(ai_component& ai, std::vector<drill_goal::step> steps) {
    auto* g = new drill_goal(&ai, std::move(steps));
    ai.goals.push_back(g);
    return g;
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    weapons.advance(frame_step());
  }
  // The slot-7 clip's time of the body, -1 when the slot is empty.
  static float clip_time(entity& body) {
    entity_anim* a = body.get_anim(weapon_anim_slot);
    return a != nullptr ? a->time : -1.0f;
  }

  testing_support::platform_double platform;
  testing_support::weapon_double weapons;
  std::vector<std::unique_ptr<fake_item>> items;
  entity* hero = nullptr;
};

TEST_F(SampleLevelWeapons, the_gunner_draws_fires_three_rounds_at_the_hero_reloads_and_holsters) {
  ASSERT_NE(hero, nullptr);
  ai_component* gunner = post("GUNNER", gunner_post);
  ASSERT_NE(gunner, nullptr);
  entity& body = *gunner->owner;
  fake_item* pistol = hand("GUNNER_PISTOL", "PISTOL", true);
  weapons[*pistol].refire_delay = 0.2f;
  weapons[*pistol].rounds_left = 6;
  weapons[*pistol].clip = 6;
  drill_goal* goal = drill(*gunner, {
      [&](ai_component& ai) {
        auto* a = draw_weapon_action::cache::acquire(ai.goals.back());
        a->set_item(pistol);
        return a;
      },
      [&](ai_component& ai) {
        ai.face_point(hero->get_abs_position(), 10.0f);
        auto* a = gun_fire_action::cache::acquire(ai.goals.back());
        a->init_rounds(pistol, 3, nullptr);
        return a;
      },
      [&](ai_component& ai) {
        auto* a = reload_action::cache::acquire(ai.goals.back());
        a->set_gun(pistol);
        return a;
      },
      [&](ai_component& ai) {
        auto* a = holster_weapon_action::cache::acquire(ai.goals.back());
        a->set_item(pistol);
        return a;
      },
  });

  // What happened to the pistol, in order, with the clip time of slot 7 at each.
  std::vector<std::string> sequence;
  std::vector<float> times;
  std::vector<std::string> clips;
  size_t events = 0, pulls = 0, reloads = 0;
  for (int n = 0; n < 60 * 10 && !goal->finished(); ++n) {
    frame();
    entity_anim* a = body.get_anim(weapon_anim_slot);
    const auto note = [&](const std::string& what) {
      sequence.push_back(what);
      times.push_back(clip_time(body));
      clips.push_back(a != nullptr ? a->name.c_str() : "");
    };
    for (; events < pistol->events.size(); ++events) note(pistol->events[events]);
    for (; pulls < weapons.triggers.size(); ++pulls) note("fire");
    for (; reloads < weapons.reloads.size(); ++reloads) note("reload");
  }
  ASSERT_TRUE(goal->finished());
  EXPECT_EQ(sequence, (std::vector<std::string>{"draw", "draw", "fire", "fire", "fire", "reload", "reload",
                                                "holster", "holster"}));
  ASSERT_EQ(times.size(), 9u);
  // The first of each pair comes on the frame the clip's action key is passed.
  const struct {
    size_t at;
    const char* set;
    const char* file;
  } signalled[] = {{0, "DRAW", "draw.anml"}, {5, "RELOAD_GUN", "reload_gun.anml"}, {7, "HOLSTER", "holster.anml"}};
  for (const auto& s : signalled) {
    SCOPED_TRACE(s.set);
    EXPECT_EQ(clips[s.at], s.file);
    EXPECT_GE(times[s.at], action_time(s.set));
    EXPECT_LT(times[s.at], action_time(s.set) + 2.0f * frame_step());
  }
  EXPECT_EQ(weapons[*pistol].rounds_fired, 3);
  EXPECT_EQ(weapons[*pistol].rounds_left, 6) << "reloaded";
  for (entity* user : weapons.users) EXPECT_EQ(user, &body);
  vector3d to_hero = hero->get_abs_position() - body.get_abs_position();
  to_hero.y = 0.0f;  // the gunner turns about his up axis; the hero's origin is at his pelvis
  EXPECT_GT(vector3d_dot(body.get_abs_po()->get_z_facing(), to_hero) / to_hero.length(), 0.99f)
      << "the hero stands straight ahead of the muzzle";
  EXPECT_EQ(body.get_anim(weapon_anim_slot), nullptr) << "the holster's stop cleared slot 7";
}

TEST_F(SampleLevelWeapons, the_grenadier_throws_at_a_point_on_the_action_signal_of_its_throw) {
  ai_component* grenadier = post("GRENADIER", grenadier_post);
  ASSERT_NE(grenadier, nullptr);
  entity& body = *grenadier->owner;
  fake_item* grenade = hand("GRENADIER_GRENADE", "GRENADE", false);
  weapons[*grenade].thrower = true;
  weapons[*grenade].aim = vector3d(0, 0, 1);
  weapons[*grenade].speed = 5.0f;
  vector3d origin;
  drill_goal* goal = drill(*grenadier, {
      [&](ai_component& ai) {
        origin = ai.owner->get_abs_position();
        auto* a = item_throw_action::cache::acquire(ai.goals.back());
        a->init_at_point(grenade, throw_point);
        return a;
      },
  });
  float thrown_at = -1.0f;
  for (int n = 0; n < 60 * 3 && !goal->finished(); ++n) {
    frame();
    if (thrown_at < 0.0f && !weapons.launches.empty()) thrown_at = clip_time(body);
  }
  ASSERT_TRUE(goal->finished());
  ASSERT_EQ(weapons.launches.size(), 1u) << "one action key, and the end does not throw again";
  EXPECT_GE(thrown_at, action_time("THROW"));
  EXPECT_LT(thrown_at, action_time("THROW") + 2.0f * frame_step());
  const vector3d expected = weapons.throw_velocity_of(throw_point, origin);
  const vector3d& v = weapons.launches[0].velocity;
  EXPECT_NEAR(v.x, expected.x, 1e-3f);
  EXPECT_NEAR(v.y, expected.y, 1e-3f);
  EXPECT_NEAR(v.z, expected.z, 1e-3f);
  EXPECT_EQ(weapons[*grenade].speed, 5.0f) << "its own aim is back";
  EXPECT_EQ(grenade->events, std::vector<std::string>{"holster"});
}

}  // namespace
}  // namespace zv
