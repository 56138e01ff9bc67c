// The grelk arena in the sample level's movement yard, run headless at FRAME_LOCK 60 the way the
// program runs the level, with the item kinds installed. The test posts the grelk's glider (the
// glider body of tools/anmx/glider_rider.h with the arena's AI file read over its own: its link,
// the blade and napalm pods, its skirmish goal) and the grelk (a WALKER with the arena's AI file:
// mounted on the glider as it is read, his skirmish, melee, hide and miracle goals), a TRANSIT_GOAL
// marker and a path of nodes. A level script of the arena's (M1sample\grelk_scene.sx, assembled
// from data/M1sample/grelk_scene.sc at build time) is the one the game's hooks call for the test's
// life: each of the grelk's five hooks counts its calls in a static word, and its send_attack_now()
// hands the grelk a forced smoke screen. Riding, he skirmishes with the hero and fires his glider's
// pods; a dismount puts him on foot and his hail by radio brings the glider back to mount; on foot
// he grabs the hero and holds him until the controls 184-187 are mashed free, sets off a ground
// zero after 150 damage and, with the blur allowed, rushes at him; fallen below
// miracle_save_height he is rescued by his glider; steady blows beat him, riding or on foot, until
// DEATH takes over and the script hears of it. The walker's grelk clips (tools/anmx/walker.h)
// raise the marks his moves wait for. After the unload no AI is left and every action pool is back
// to its count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/links/vehicle_link.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "enemies/grelk/grelk_melee_goal.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "frontend/frontend_services.h"
#include "hero/goal/level_hook.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/posted_notes.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "items/guns/gun.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

// The arena script's static words.
constexpr int smoke_calls = 0, blur_starts = 4, blur_finishes = 8, ground_zero_starts = 12, ground_zero_finishes = 16,
              attack_now_sends = 20;

// The button-mash controls of controller block 0.
constexpr int32_t mash_controls[] = {184, 185, 186, 187};

// The arena script's word that counts the death goal's calls of grelk_died.
constexpr int grelk_deaths = 24;

// Where the arena stands in the yard (its floor at 0).
const vector3d arena(-42.0f, 0.0f, 0.0f);

std::vector<std::string>& notes() { return testing_support::posted_notes::kept(); }

class SampleLevelGrelk : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelGrelk() {
    zv_srand(7);
    install_grelk_goals();
    hero = testing_support::ready_hero(named("HERO"), arena + vector3d(0.0f, 0.0f, 12.0f), world->get_terrain(),
                                       nullptr);
    if (hero == nullptr) return;
    level_terrain* rooms = world->get_terrain();
    testing_support::place_from_file("marker", "TRANSIT_GOAL", arena + vector3d(10.0f, 6.0f, -10.0f), rooms);
    for (int i = 0; i < 4; ++i) {
      const float a = 1.5707963f * static_cast<float>(i);
      nodes.add_node(arena + vector3d(14.0f * std::cos(a), 5.0f, 14.0f * std::sin(a)), 0);
    }
    glider = post("items\\entities\\plrglider", "ARENA_GLIDER", arena + vector3d(0.0f, 3.0f, 0.0f),
                  "M1sample\\ai\\arena_glider");
    if (glider == nullptr) return;
    grelk = post("walker", "GRELK", arena + vector3d(0.0f, 4.0f, 0.0f), "M1sample\\ai\\arena_grelk");
    if (grelk == nullptr) return;
    grelk->set_path(&nodes);
    testing_support::give_hit_points(*grelk->owner, 100000);
    // The arena's script, after the entities it names.
    if (!hooks.install("M1sample\\grelk_scene.sx", "_grelk_scene", frame_step(), 0)) return;
    object = hooks.object;
    if (call_level_hook("reset()", {}) == nullptr) object = nullptr;
    hooks.scene.run(frame_step(), false);
  }
  ~SampleLevelGrelk() override {
    restore_script();
    if (grelk != nullptr && world != nullptr) grelk->set_path(nullptr);
  }
  // The level's own script is the hooks' again.
  void restore_script() { hooks.release(); }

  void put(entity* e, const vector3d& p) { testing_support::put_entity(*e, p, world->get_terrain()); }
  // The body of that file at p with that AI file read over its own, active, after the hero.
  ai_component* post(const char* body, const char* id, const vector3d& p, const char* ai_file) {
    ai_component* ai = testing_support::post_character(body, id, p, ai_file, world->get_terrain());
    if (ai != nullptr) ai->desired_threat = entity_handle(hero);
    return ai;
  }
  // Frames of the world and of the arena's script.
  void frames(int n, const std::function<bool()>& until = nullptr, const std::function<void(int)>& each = nullptr) {
    for (int i = 0; i < n; ++i) {
      if (each) each(i);
      world->frame_advance(frame_step());
      hooks.scene.run(frame_step(), false);
      platform_advance_game_clock(frame_step());
      if (until && until()) return;
    }
  }
  float word(int offset) const { return hooks.word(offset); }
  bool riding() const { return grelk->vehicle_link != nullptr && grelk->vehicle_link->vehicle == glider; }
  grelk_skirmish_goal* skirmish() const {
    return dynamic_cast<grelk_skirmish_goal*>(grelk->find_goal(packed_name("GRELK_SKIRMISH")));
  }
  grelk_melee_goal* melee() const {
    return dynamic_cast<grelk_melee_goal*>(grelk->find_goal(packed_name("GRELK_MELEE")));
  }
  template <class A>
  A* running_action() const {
    return testing_support::running_action_of<A>(*grelk);
  }
  // On foot beside the hero, facing him.
  void dismount_beside_hero(float gap) {
    dismount_vehicle(*grelk);
    entity* e = grelk->owner;
    po at;
    at.set_position(hero->get_abs_position() + vector3d(0.0f, -tools::hero::floor_offset, -gap));
    e->set_rel_po(at);
    e->compute_sector(world->get_terrain(), false);
  }
  static bool posted(const char* text) {
    for (const std::string& n : notes()) {
      if (n.find(text) != std::string::npos) return true;
    }
    return false;
  }

  entity* hero = nullptr;
  ai_component* glider = nullptr;
  ai_component* grelk = nullptr;
  path_graph nodes;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  testing_support::platform_double platform;

private:
  // Last, so that it is the first to go after the fixture's own end.
  testing_support::posted_notes posted_notes_;
};

TEST_F(SampleLevelGrelk, riding_his_glider_he_skirmishes_and_the_scripts_forced_smoke_screen_calls_its_hook) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  ASSERT_TRUE(riding()) << "mounted as his AI file was read";
  for (const char* type : {"GRELK_SKIRMISH", "GRELK_MELEE", "GRELK_HIDE", "GRELK_MIRACLE"}) {
    EXPECT_NE(grelk->find_goal(packed_name(type)), nullptr) << type;
  }
  ASSERT_NE(skirmish(), nullptr);
  EXPECT_EQ(glider->vehicle_link->name, pooled_string("GRELK_GLIDER"));
  const vector3d start = glider->owner->get_abs_position();
  // The pods (rifles stand in for them) and the rounds each had.
  std::vector<std::pair<gun*, int>> pods;
  for (const char* id : {"l_blade", "r_blade", "l_napalm", "r_napalm"}) {
    auto* g = dynamic_cast<gun*>(glider->owner->find_handheld_by_id(pooled_string(id)));
    ASSERT_NE(g, nullptr) << id;
    pods.emplace_back(g, g->rounds_left);
  }
  auto fired = [&](size_t first) {
    return pods[first].first->rounds_left < pods[first].second && pods[first + 1].first->rounds_left < pods[first + 1].second;
  };
  uint32_t modes = 0;
  bool led = true;
  frames(60 * 30, [&] { return fired(0) || fired(2); }, [&](int i) {
    modes |= skirmish()->mode_bit();
    if (i > 0) led = led && grelk->current_goal == skirmish();
  });
  EXPECT_TRUE(led) << "riding, the skirmish leads";
  EXPECT_NE(modes, 0u) << "he flew his modes";
  EXPECT_GT((glider->owner->get_abs_position() - start).length(), 1.0f) << "the glider flew";
  EXPECT_TRUE(fired(0) || fired(2)) << "both blades or both napalm pods fired at the hero";
  // The arena's script forces the smoke screen; its hook fires once.
  ASSERT_NE(call_level_hook("send_attack_now()", {}), nullptr);
  frames(60 * 6, [&] { return word(smoke_calls) > 0.0f; });
  EXPECT_EQ(word(attack_now_sends), 1.0f);
  EXPECT_EQ(word(smoke_calls), 1.0f) << "the smoke screen's hook";
  EXPECT_EQ(word(ground_zero_starts), 0.0f);
  EXPECT_EQ(word(blur_starts), 0.0f);
}

TEST_F(SampleLevelGrelk, the_dismount_puts_him_on_foot_and_his_hail_by_radio_brings_the_glider_back_to_mount) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  frames(60);
  ASSERT_TRUE(grelk->set_goal_num(packed_name("GRELK_SKIRMISH"), packed_name("DISMOUNT_GLIDER"), 1.0f));
  uint32_t modes = 0;
  frames(60 * 15, [&] { return !riding(); }, [&](int) { modes |= skirmish()->mode_bit(); });
  ASSERT_FALSE(riding()) << "dismounted; modes seen " << modes;
  EXPECT_NE(modes & grelk_skirmish_goal::DISMOUNTING_BIT, 0u);
  EXPECT_EQ(glider->vehicle_link->driver, nullptr) << "the glider riderless";
  frames(60);
  // On foot he hails it: it comes to the rendezvous and he mounts again.
  ASSERT_TRUE(grelk->set_goal_num(packed_name("GRELK_SKIRMISH"), packed_name("HAIL_GLIDER"), 1.0f));
  uint32_t glider_modes = 0;
  modes = 0;
  frames(60 * 30, [&] { return riding(); }, [&](int) {
    modes |= skirmish()->mode_bit();
    glider_modes |= static_cast<grelk_skirmish_goal*>(glider->find_goal(packed_name("GRELK_SKIRMISH")))->mode_bit();
  });
  EXPECT_TRUE(riding()) << "mounted again; his modes " << modes << ", the glider's " << glider_modes;
  EXPECT_NE(modes & grelk_skirmish_goal::HAILING_BIT, 0u);
  EXPECT_NE(glider_modes & grelk_skirmish_goal::PICKUP_BIT, 0u);
  EXPECT_GE(word(ground_zero_starts), 1.0f) << "he hovered over his wave while he waited";
  EXPECT_EQ(word(ground_zero_finishes), 1.0f) << "the hover ended with its blast before the mount";
}

TEST_F(SampleLevelGrelk, on_foot_he_grabs_the_hero_and_the_mashed_controls_break_the_choking_hold) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  dismount_beside_hero(1.5f);
  ASSERT_FALSE(riding());
  ASSERT_NE(melee(), nullptr);
  const int hp = hero->damage.base()->hit_points.value;
  // Grabs until one is the choking hold (a quarter of them); he is kept beside the hero.
  grelk_grab_action* hold = nullptr;
  frames(60 * 60, [&] {
    grelk_grab_action* g = running_action<grelk_grab_action>();
    if (g != nullptr && g->grab_kind == grelk_grab_action::CHOKE && g->holding) hold = g;
    return hold != nullptr;
  });
  ASSERT_NE(hold, nullptr) << "no choking hold";
  // Left alone for 2 s, the hold squeezes him (20 every 1 +- 0.5 s).
  bool held_on = true;
  frames(120, nullptr, [&](int) { held_on = held_on && running_action<grelk_grab_action>() == hold && hold->holding; });
  ASSERT_TRUE(held_on) << "the hold lasts past 2 s";
  EXPECT_GE(hold->squeeze_count, 1);
  EXPECT_EQ(hp - hero->damage.base()->hit_points.value, grelk_grab_action::squeeze_damage * hold->squeeze_count);
  // Mash the four controls, one press every other frame, until the hold breaks.
  int presses = 0, counted = 0;
  bool broke = false;
  frames(60 * 8, [&] {
    broke = running_action<grelk_grab_action>() != hold || !hold->holding;
    if (!broke) {
      counted = hold->press_count;
    }
    return broke;
  }, [&](int i) {
    input.states.clear();
    input.deltas.clear();
    const int32_t id = mash_controls[(i / 2) % 4];
    if (i % 2 == 0) {
      input.set_state(id, 1.0f);
      input.set_delta(id, 1.0f);
      ++presses;
    } else {
      input.set_delta(id, -1.0f);
    }
  });
  EXPECT_TRUE(broke) << "the hold broke";
  EXPECT_GE(presses, grelk_grab_action::presses_to_break);
  EXPECT_EQ(counted, grelk_grab_action::presses_to_break - 1) << "the twelfth counted press breaks it";
  EXPECT_LT(presses, 60) << "broken by the mash, not by the hold's end";
}

TEST_F(SampleLevelGrelk, an_unmashed_choking_hold_squeezes_until_its_6_s_run_out_and_gives_the_hero_back) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  dismount_beside_hero(1.5f);
  auto* hero_ai = static_cast<ai_component*>(hero->ai.base());
  const int disabled_before = hero_ai->disable_count;
  grelk_grab_action* hold = nullptr;
  frames(60 * 60, [&] {
    grelk_grab_action* g = running_action<grelk_grab_action>();
    if (g != nullptr && g->grab_kind == grelk_grab_action::CHOKE && g->holding && !g->lifting) hold = g;
    return hold != nullptr;
  });
  ASSERT_NE(hold, nullptr) << "no choking hold";
  const int hp = hero->damage.base()->hit_points.value;
  int held_frames = 0, squeezes = 0;
  frames(60 * 10, [&] { return running_action<grelk_grab_action>() != hold; }, [&](int) {
    if (running_action<grelk_grab_action>() == hold) {
      ++held_frames;
      squeezes = hold->squeeze_count;
    }
  });
  const float held = static_cast<float>(held_frames) / 60.0f;
  EXPECT_GE(held, 3.9f) << "6 +- 2 s";
  EXPECT_LE(held, 8.1f) << "6 +- 2 s";
  EXPECT_GE(squeezes, static_cast<int>(held / 1.5f)) << "20 every 1 +- 0.5 s";
  EXPECT_LE(squeezes, static_cast<int>(held / 0.5f) + 1);
  EXPECT_LE(hero->damage.base()->hit_points.value, hp - grelk_grab_action::squeeze_damage * (squeezes - 1));
  EXPECT_EQ(hero_ai->disable_count, disabled_before) << "the hero's AI given back";
}

TEST_F(SampleLevelGrelk, on_foot_150_damage_sets_off_a_ground_zero_with_its_start_and_finish_hooks) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  dismount_beside_hero(2.5f);
  grelk_melee_goal* goal = melee();
  ASSERT_NE(goal, nullptr);
  frames(30);
  auto* d = static_cast<damage_interface*>(grelk->owner->damage.base());
  // Two hits of 75: below the hide goal's 90 after the first, so the melee goal counts both.
  for (int i = 0; i < 2; ++i) {
    d->apply_damage(hero, 75, DAMAGE_MELEE, grelk->owner->get_abs_position(), vector3d(0.0f, 0.0f, -1.0f), 0,
                    packed_name(), vector3d(0.0f, 0.0f, 0.0f));
    frames(1);
  }
  EXPECT_GE(goal->damage_taken, 150.0f) << "the hits were counted";
  bool at_heavy = false;
  frames(60 * 20, [&] { return word(ground_zero_finishes) > 0.0f; }, [&](int) {
    at_heavy = at_heavy || goal->priority == grelk_melee_goal::heavy_priority;
  });
  EXPECT_TRUE(at_heavy) << "the threshold raises the goal to 1002";
  EXPECT_GE(word(ground_zero_starts), 1.0f) << "a start for each wave";
  EXPECT_EQ(word(ground_zero_finishes), 1.0f) << "one finish";
  EXPECT_EQ(word(smoke_calls), 0.0f);
}

TEST_F(SampleLevelGrelk, on_foot_with_the_blur_allowed_he_rushes_at_the_hero_once_between_the_blur_hooks) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  dismount_beside_hero(12.0f);
  ASSERT_TRUE(grelk->set_goal_num(packed_name("GRELK_MELEE"), packed_name("ALLOW_BLUR_ATTACK"), 1.0f));
  ASSERT_TRUE(grelk->set_goal_num(packed_name("GRELK_MELEE"), packed_name("BLUR_ATTACK_CHANCE"), 1.0f));
  const vector3d from = grelk->owner->get_abs_position();
  float furthest = 0.0f;
  bool rushing_seen = false;
  // The first rush once the blur timer (10 +- 2 s) has run out.
  frames(60 * 16, [&] { return word(blur_finishes) > 0.0f; }, [&](int) {
    rushing_seen = rushing_seen || running_action<grelk_blur_attack_action>() != nullptr;
    const vector3d d = grelk->owner->get_abs_position() - from;
    furthest = std::fmax(furthest, std::hypot(d.x, d.z));
  });
  frames(60);
  EXPECT_TRUE(rushing_seen);
  EXPECT_EQ(word(blur_starts), 1.0f) << "one rush";
  EXPECT_EQ(word(blur_finishes), 1.0f) << "ended on arrival";
  EXPECT_GT(furthest, 3.0f) << "he rushed across the floor";
}

TEST_F(SampleLevelGrelk, fallen_below_the_save_height_he_is_put_back_on_his_glider_and_flown_to_a_node) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  dismount_vehicle(*grelk);
  put(grelk->owner, arena + vector3d(3.0f, -4.0f, 3.0f));
  frames(5);
  ASSERT_TRUE(riding()) << "rescued";
  EXPECT_TRUE(posted("It's a MIRACLE!"));
  EXPECT_NEAR(glider->owner->get_abs_position().y, grelk->owner->get_abs_position().y - 1.0f, 1.5f)
      << "the glider under him";
  // Flown toward a node of his path.
  float nearest = 1e9f;
  frames(60 * 10, nullptr, [&](int) {
    for (const auto& n : nodes.nodes) nearest = std::fmin(nearest, (n->position - glider->owner->get_abs_position()).length());
  });
  EXPECT_LT(nearest, 6.0f) << "reached a node";
}

// Steady blows beat the grelk riding his glider and on foot: DEATH takes over and the arena's
// script hears of it.
struct grelk_fight {
  const char* name;
  bool on_foot;
};
const grelk_fight grelk_fights[] = {{"riding", false}, {"on_foot", true}};

class SampleLevelGrelkBeaten : public SampleLevelGrelk, public ::testing::WithParamInterface<grelk_fight> {};

TEST_P(SampleLevelGrelkBeaten, steady_blows_end_his_fight_and_death_takes_over_and_the_arena_hears_of_it) {
  ASSERT_NE(object, nullptr);
  testing_support::give_hit_points(*grelk->owner, 1000);
  if (GetParam().on_foot) {
    dismount_beside_hero(2.0f);
  } else {
    ASSERT_TRUE(riding());
  }
  const int took = testing_support::beat_until_dead(*grelk, hero, [&](int n) { frames(n); });
  EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
  EXPECT_EQ(static_cast<int>(word(grelk_deaths)), 1) << "the arena's script heard of his death once";
}

INSTANTIATE_TEST_SUITE_P(Fights, SampleLevelGrelkBeaten, ::testing::ValuesIn(grelk_fights),
                         [](const ::testing::TestParamInfo<grelk_fight>& row) { return std::string(row.param.name); });

TEST_F(SampleLevelGrelk, unloaded_in_the_middle_of_a_ground_zero_no_ai_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(object, nullptr);
  ASSERT_NE(grelk, nullptr);
  frames(60 * 2);
  dismount_beside_hero(2.5f);
  frames(30);
  auto* d = static_cast<damage_interface*>(grelk->owner->damage.base());
  for (int i = 0; i < 2; ++i) {
    d->apply_damage(hero, 75, DAMAGE_MELEE, grelk->owner->get_abs_position(), vector3d(0.0f, 0.0f, -1.0f), 0,
                    packed_name(), vector3d(0.0f, 0.0f, 0.0f));
    frames(1);
  }
  frames(60 * 5, [&] { return running_action<grelk_ground_zero_action>() != nullptr; });
  ASSERT_NE(running_action<grelk_ground_zero_action>(), nullptr) << "a wave under way";
  grelk->set_path(nullptr);
  restore_script();
  grelk = nullptr;
  testing_support::expect_unload_leaves_no_ai(world);
}

}  // namespace
}  // namespace zv
