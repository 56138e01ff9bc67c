/*
 * Drives the skirmish goal's flying modes frame by frame against a target placed by hand, then
 * checks mode bits, step fields, scores, move orders, damage and debug notices. A typical test
 * builds the goal with skirmish, places the target, activates, forces a mode with enter and then
 * calls think. Most tests walk a table of rows, some of them on a new grelk per row. The random
 * generator is seeded once per test, so the order and number of draws before a check can matter.
 * Where a mode must run undisturbed, its score is raised to 5 first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "ai/actions/weapon_actions.h"
#include "ai/links/vehicle_link.h"
#include "core/base/random.h"
#include "core/testing/call_log.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "enemies/grelk/tests/grelk_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using s = grelk_skirmish_goal;
constexpr float pi = 3.14159265f;

class GrelkSkirmishFlight : public testing_support::grelk_test {
protected:
  // The target gets a real zelvan_locomotion because the dog fight test steers the goal through
  // its current_mode. The old locomotion is deleted before the AI's pointer is replaced. The fixed
  // seed makes random choices repeat from run to run.
  GrelkSkirmishFlight() {
    hero_ai = &ai_of(target);
    delete hero_ai->loco;
    hero_ai->loco = hero_loco = new zelvan_locomotion(hero_ai);
    path = std::make_unique<path_graph>();
    zv_srand(7);
  }
  // The graph belongs to this class and dies before the base fixture does, so the AI must let go
  // of its raw pointer first.
  ~GrelkSkirmishFlight() override { ai().set_path(nullptr); }
  // A grelk of his own for each row (a second block would only re-read the first goal).
  void fresh_grelk() {
    // The path is detached before the body is removed. Afterwards relation.self has to be pointed
    // at the new body, or it would still hold the removed one.
    ai().set_path(nullptr);
    remove(body);
    make_body("GRELK");
    relation.self = body;
    install_grelk_goals();
  }
  grelk_skirmish_goal& skirmish(const std::string& keys = "") {
    grelk_skirmish_goal& g = goal<grelk_skirmish_goal>("grelk_skirmish:", keys);
    ai().set_path(path.get());
    return g;
  }
  // The hero (the target) at (0, 0, z), facing +z or back toward the grelk at the origin.
  void hero_at(float z, bool facing_grelk, bool is_hero = true) {
    // Unlike put_target, this sets neither last_target_pos nor the relation. With is_hero false
    // the target stays the AI's threat but is taken out of the world's hero slot.
    po p;
    if (facing_grelk) p.make_rotate_y(pi);
    p.set_position({0.0f, 0.0f, z});
    target->set_rel_po(p);
    ai().threat.target = entity_handle(target);
    world->heroes[0] = is_hero ? target : nullptr;
  }
  // Runs the goal's frames until the mode is no longer the one it was, at most n; the frames run.
  int frames_in_mode(grelk_skirmish_goal& g, int n, float dt) {
    // The mode is read once at the start, and the frame that changes it is counted too. A result
    // of n can mean that the mode never ended, so callers choose n well above the time they
    // expect.
    const uint32_t mode = g.mode_bit();
    int i = 0;
    while (i < n && g.mode_bit() == mode) {
      g.think(dt);
      ++i;
    }
    return i;
  }
  // The goal activated with its style set, in that mode just entered.
  void enter(grelk_skirmish_goal& g, uint32_t bit, int32_t score) {
    g.activate();
    // Writing mode_word replaces the whole word, so the style bits have to be rebuilt from
    // skirmish_mode: 0 is move, 2 is haulass and the rest is skirmish. This also activates the
    // goal again, so fields a test wants to force must be set after this call.
    const uint32_t style = g.skirmish_mode == 0.0f   ? s::STYLE_MOVE
                           : g.skirmish_mode == 2.0f ? s::STYLE_HAULASS
                                                     : s::STYLE_SKIRMISH;
    g.mode_word = style | bit | s::JUST_ENTERED;
    g.mode_score_now = score;
  }
  // The text must match from the start of the message, so "zooming" does not match a notice that
  // begins with "not zooming". The log keeps earlier notices until it is cleared.
  bool posted(const std::string& text) const {
    return !testing_support::calls_with_prefix({"post_message(" + text}).empty();
  }

  ai_component* hero_ai = nullptr;
  zelvan_locomotion* hero_loco = nullptr;
  std::unique_ptr<path_graph> path;
};

TEST_F(GrelkSkirmishFlight, escape_points_come_from_the_best_five_nodes_within_the_bounds) {
  using pt = std::tuple<float, float, float>;
  struct row {
    const char* what;
    float min_dist, max_dist, personal_space;
    std::set<pt> may_pick;
  };
  // Around the target at (0, 0, 20) facing +z: ahead (+z) at 16..22, behind at 16, one too near,
  // one too far, and a broken one that is never taken.
  const vector3d nodes[] = {{0, 0, 36}, {0, 0, 37}, {0, 0, 38}, {0, 0, 39}, {0, 0, 40},
                            {0, 0, 42}, {0, 0, 4},  {0, 0, 30}, {0, 0, 70}, {std::nanf(""), 0, 0}};
  // The NaN node checks that bad coordinates are dropped on purpose: ordered comparisons with NaN
  // are false, so a plain "too near or too far" rejection would let it through.
  for (const vector3d& n : nodes) path->add_node(n, 0);
  // Distances run from the target at z = 20. In the first row z = 36 to 40 are 16 to 20 away and
  // fill the five places, so 42 is left out, and so is z = 4 although it is only 16 away. In the
  // third row -1 switches a bound off, so z = 30, 10 away, comes in and pushes out 40.
  const row rows[] = {
      {"the five nearest ahead; behind the hero only after them", 15, 45, 0,
       {{0, 0, 36}, {0, 0, 37}, {0, 0, 38}, {0, 0, 39}, {0, 0, 40}}},
      {"a personal space of 16.5 drops the nodes 16 away", 15, 45, 16.5f,
       {{0, 0, 37}, {0, 0, 38}, {0, 0, 39}, {0, 0, 40}, {0, 0, 42}}},
      {"without bounds the near node counts too", -1, -1, 0,
       {{0, 0, 30}, {0, 0, 36}, {0, 0, 37}, {0, 0, 38}, {0, 0, 39}}},
      {"nothing qualifies", 60, 61, 0, {}},
  };
  grelk_skirmish_goal& g = skirmish();
  hero_at(20.0f, false);
  g.activate();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The goal compares squares: 16.5 squared is 272.25, so a node 16 away (256) is dropped and
    // one 17 away (289) stays.
    g.personal_space_sq = r.personal_space * r.personal_space;
    std::set<pt> picked;
    // The pick is random among the candidates, so it is repeated often enough for the picked set
    // to equal the whole expected set, not just lie inside it.
    for (int i = 0; i < 200; ++i) {
      vector3d out(-1.0f, -1.0f, -1.0f);
      const bool found = g.pick_escape_point({0, 0, 20}, {0, 0, 1}, out, r.min_dist, r.max_dist);
      EXPECT_EQ(found, !r.may_pick.empty());
      if (found) picked.insert({out.x, out.y, out.z});
      if (!found) {
        EXPECT_EQ(out.x, -1.0f) << "the out point is left as it was";
      }
    }
    EXPECT_EQ(picked, r.may_pick);
  }
}

TEST_F(GrelkSkirmishFlight, each_transit_hop_shrinks_the_radius_toward_the_transit_point) {
  struct row {
    const char* what;
    float zoom_chance;
    float node_z;        // the only node, on the way from the transit point at z = 100
    float radius_before;
    bool picked;
    float radius_after;
    const char* notice;
  };
  // The transit point is at z = 100. A node at 80 is 20 away, so the new squared radius is 400 x
  // 1.3 = 520, or 364 when zooming. A node at 95 gives 25 x 1.3 = 32.5, which is raised to 100. A
  // node at 50 lies exactly on the ring of 2500 and is refused, so the distance must be strictly
  // smaller.
  const row rows[] = {
      {"not zooming: 1.3 x the hop's squared distance", 0.0f, 80, FLT_MAX, true, 400 * 1.3f, "not zooming"},
      {"zooming: 0.7 more", 1.0f, 80, FLT_MAX, true, 400 * 1.3f * 0.7f, "zooming"},
      {"never below 100", 0.0f, 95, 1000, true, 100, "not zooming"},
      {"a node outside the radius is not taken", 0.0f, 50, 2500, false, 2500, nullptr},
  };
  grelk_skirmish_goal& g = skirmish();
  hero_at(20.0f, false);
  g.activate();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Assigning the new graph destroys the old one while the AI and the goal still point at it, so
    // both pointers are renewed before the next pick.
    path = std::make_unique<path_graph>();
    path->add_node({0, 0, r.node_z}, 0);
    ai().set_path(path.get());
    g.path = path.get();
    g.transit_point = vector3d(0, 0, 100);
    g.transit_radius_sq = r.radius_before;
    g.transit_chance_to_zoom_ahead = r.zoom_chance;
    testing_support::call_log().clear();
    vector3d out;
    EXPECT_EQ(g.pick_transit_point({0, 0, 20}, {0, 0, 1}, out, -1, -1), r.picked);
    EXPECT_FLOAT_EQ(g.transit_radius_sq, r.radius_after);
    if (r.notice != nullptr) {
      EXPECT_TRUE(posted(std::string(r.notice) + " (old "));
    }
  }
  // Node by node: each pick keeps to the ring the last one left.
  path = std::make_unique<path_graph>();
  // The squared distances to the transit point are 10000, 3600, 900, 225 and 49. After the node at
  // 93 the ring would be 49 x 1.3 = 63.7 and is held at 100, so that node stays inside it and can
  // be picked again. That is why six hops over five nodes can all succeed.
  for (float z : {0.0f, 40.0f, 70.0f, 85.0f, 93.0f}) path->add_node({0, 0, z}, 0);
  ai().set_path(path.get());
  g.path = path.get();
  g.transit_radius_sq = FLT_MAX;
  g.transit_chance_to_zoom_ahead = 0.0f;
  float last = FLT_MAX;
  for (int hop = 0; hop < 6; ++hop) {
    vector3d out;
    ASSERT_TRUE(g.pick_transit_point({0, 0, -50}, {0, 0, 1}, out, -1, -1));
    EXPECT_LT((out - g.transit_point).length2(), last) << "hop " << hop;
    EXPECT_LE(g.transit_radius_sq, last);
    last = g.transit_radius_sq;
  }
  EXPECT_EQ(last, 100.0f) << "the ring ends at its minimum";
}

TEST_F(GrelkSkirmishFlight, the_escape_flies_by_its_style_and_ends_with_the_finished_byte) {
  struct row {
    const char* what;
    int style;
    vector3d expected;
    float radius;
    bool attacks;  // only the race to the transit point fires on the way
  };
  // With a single node, the skirmish and move rows fly to the same point and differ in the arrival
  // radius, 3 against 4. Haulass ignores the node and heads for the TRANSIT_GOAL entity.
  path->add_node({0, 0, 50}, 0);
  entity* marker = make_entity("TRANSIT_GOAL");
  po at;
  at.set_position({100, 0, 0});
  marker->set_rel_po(at);
  const row rows[] = {
      {"skirmish: an escape point", 1, {0, 0, 50}, 3.0f, false},
      {"move: a transit hop", 0, {0, 0, 50}, 4.0f, false},
      {"haulass: the transit point itself", 2, {100, 0, 0}, 4.0f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fresh_grelk();
    grelk_skirmish_goal& g = skirmish("skirmish_mode " + std::to_string(r.style));
    hero_at(20.0f, false, false);
    g.activate();
    // This first think settles the style before enter forces the escape. The orders are cleared
    // afterwards so that the move checked below comes from the escape itself.
    g.think(0.1f);  // the style
    enter(g, s::ESCAPE_BIT, 3);
    loco->orders.clear();
    g.think(0.1f);
    ASSERT_FALSE(moves().empty());
    EXPECT_EQ(moves().back().point.x, r.expected.x);
    EXPECT_EQ(moves().back().point.z, r.expected.z);
    EXPECT_EQ(moves().back().radius, r.radius);
    EXPECT_EQ(g.escape_step, 3);
    // Far from the point it flies on (considering attacks by its style); there the mode is done.
    g.mode_attack_timer[grelk_ai_goal::ESCAPE_MODE] = 0.0f;
    g.think(0.1f);
    EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
    EXPECT_EQ(g.mode_attack_timer[grelk_ai_goal::ESCAPE_MODE] > 0.0f, r.attacks) << "the attack timer re-armed";
    // The locomotion only records its orders, so arrival is staged by moving the body and raising
    // the flag by hand. The finished escape then lowers the score from the forced 5 to 1.
    place(r.expected);
    ai().set_flags(ai_interface::DESTINATION_REACHED, true);
    g.mode_score_now = 5;  // nothing else may break in meanwhile
    g.think(0.1f);
    g.think(0.1f);
    EXPECT_EQ(g.mode_bit(), s::ESCAPE_DONE_BIT);
    EXPECT_EQ(g.mode_score_now, 1);
    place({0, 0, 0});
    g.deactivate();
  }
}

TEST_F(GrelkSkirmishFlight, a_strafe_ends_after_thirty_seconds_or_four_blind) {
  struct row {
    const char* what;
    bool wall;
    float min_s, max_s;
  };
  // At 0.1 s a frame the rows should last about 300 and 40 frames. The cap of 400 frames lies
  // beyond both windows, so a strafe that never ends fails the upper limit.
  const row rows[] = {
      {"in sight all along: 30 s", false, 29.5f, 30.5f},
      {"never in sight: 4 s after the last sight", true, 3.5f, 4.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    testing_support::box_world level;
    testing_support::box_level::installed running(level);
    grelk_skirmish_goal& g = skirmish("ram_strafe_percent 1");
    hero_at(40.0f, true);
    g.activate();
    enter(g, s::STRAFE_BIT, 4);
    g.think(0.1f);
    ASSERT_EQ(g.strafe_step, 1) << "a ram";
    EXPECT_STREQ(g.status_text.c_str(), "STRAFE_RAM");
    EXPECT_FLOAT_EQ(g.sight_timer, 4.0f);
    // The wall stands between the grelk at the origin and the hero at z = 40. It goes up only
    // after the first frame has set the sight timer to 4, so the countdown starts from a full
    // timer.
    if (r.wall) level.add_box({-5, -5, 10}, {5, 5, 12});
    g.mode_score_now = 5;  // nothing else may break in meanwhile
    const int n = frames_in_mode(g, 400, 0.1f);
    EXPECT_GE(n * 0.1f, r.min_s);
    EXPECT_LE(n * 0.1f, r.max_s);
    EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT) << "handed over to the escape";
    EXPECT_EQ(g.mode_score_now, 3);
    EXPECT_EQ(target->damage.get()->hit_points.value, 100) << "a ram that never came near";
    g.deactivate();
  }
}

TEST_F(GrelkSkirmishFlight, a_ram_within_ultra_close_hits_a_live_target_or_pushes_one_without_ai) {
  struct row {
    const char* what;
    float distance;
    bool without_ai;
    int hit_points;
    bool pushed;
  };
  // The hit reaches 0.8 but not 1.2. In all three rows, the miss included, the strafe ends in the
  // escape.
  const row rows[] = {
      {"within ultra close: 10 of kind 6", 0.8f, false, 90, false},
      {"just outside: nothing", 1.2f, false, 100, false},
      {"a body without AI is pushed", 0.8f, true, 90, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fresh_grelk();
    grelk_skirmish_goal& g = skirmish("ram_strafe_percent 1");
    entity* victim = target;
    if (r.without_ai) {
      entities.push_back(std::make_unique<entity>(entity_id("CRATE"), entity_flavor::ENTITY, uint32_t{0}));
      victim = entities.back().get();
      create_damage_interface(*victim);
      victim->damage.get()->hit_points.set(100);
      create_physical_interface(*victim).mass = 2.0f;
    }
    po p;
    p.set_position({0.0f, 0.0f, r.distance});
    victim->set_rel_po(p);
    ai().threat.target = entity_handle(victim);
    world->heroes[0] = nullptr;
    // The target is shared by the rows and the first one leaves it at 90, so its hit points are
    // restored each time.
    target->damage.get()->hit_points.set(100);
    g.activate();
    enter(g, s::STRAFE_BIT, 3);
    g.think(0.1f);  // the run: within 3 at once
    g.think(0.1f);  // the hit
    EXPECT_EQ(victim->damage.get()->hit_points.value, r.hit_points);
    if (r.hit_points != 100) {
      EXPECT_EQ(victim->damage.get()->last_hit.kind, 6);
    }
    if (r.pushed) {
      // (d + up) normalised x 3, over the mass of 2.
      const vector3d change = victim->physical.get()->pending_change;
      // With d along +z, d + up normalised is about (0, 0.707, 0.707). Times 3 and divided by the
      // mass of 2, that gives about 1.061 on both y and z.
      EXPECT_NEAR(change.y, 3.0f * std::sqrt(0.5f) / 2.0f, 1e-4f);
      EXPECT_NEAR(change.z, 3.0f * std::sqrt(0.5f) / 2.0f, 1e-4f);
    }
    EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
    g.deactivate();
  }
}

TEST_F(GrelkSkirmishFlight, a_slide_passes_beside_the_target_then_coasts_until_slow) {
  grelk_skirmish_goal& g = skirmish("ram_strafe_percent 0");
  hero_at(40.0f, true, false);  // facing him: its x axis is -x
  g.activate();
  enter(g, s::STRAFE_BIT, 3);
  g.think(0.1f);
  ASSERT_EQ(g.strafe_step, 2);
  EXPECT_STREQ(g.status_text.c_str(), "STRAFE_SLIDE");
  EXPECT_GE(g.side, -1.0f);
  EXPECT_LE(g.side, 1.0f);
  // The side is drawn at random from -1 to 1, so it is fixed at 1 here to make the expected point
  // exact.
  g.side = 1.0f;
  g.think(0.1f);
  ASSERT_FALSE(moves().empty());
  EXPECT_NEAR(moves().back().point.x, -5.0f, 1e-4f) << "beside the target by slide_distance";
  EXPECT_NEAR(moves().back().point.y, 1.0f, 1e-4f);
  // Within slide_engage_distance it coasts under flight physics and holds 4.
  hero_at(10.0f, true, false);
  // At 40 the goal was still flying to the point beside the target. Bringing the target to 10
  // takes it inside the engage distance without moving the grelk, whose speed therefore stays 0
  // and ends the coast on the next frame.
  g.think(0.1f);
  EXPECT_EQ(g.strafe_step, 3);
  EXPECT_EQ(g.mode_score_now, 4);
  EXPECT_TRUE(ai().is_halted());
  g.think(0.1f);  // speed 0: the coast is over
  EXPECT_FALSE(ai().is_halted());
  EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
}

TEST_F(GrelkSkirmishFlight, the_dog_fight_stations_ahead_of_the_hero_and_ends_into_the_escape) {
  grelk_skirmish_goal& g = skirmish();
  hero_at(-20.0f, false);
  hero_loco->current_mode = zelvan_mode::SWING;
  g.activate();
  // The mode is not forced here: with the hero swinging, the goal chooses the dog fight on its own
  // first frame.
  g.think(0.1f);
  ASSERT_EQ(g.mode_bit(), s::DOG_FIGHT_BIT);
  ASSERT_FALSE(moves().empty());
  EXPECT_NEAR(moves().back().point.z, 0.0f, 1e-4f) << "20 ahead of the hero";
  EXPECT_EQ(moves().back().radius, 2.0f);
  EXPECT_TRUE(posted("Let's Dog-Fight!"));
  // The timer is drawn from 14 to 16 s, and the lower limit allows for one frame already taken
  // off.
  EXPECT_GE(g.dog_fight_timer, 14.0f - 0.1f);
  EXPECT_LE(g.dog_fight_timer, 16.0f);
  // A range of -0.25 puts the station behind him (with the offsets at 0).
  g.dog_fight_range = -0.25f;
  g.dog_fight_yaw = g.dog_fight_pitch = 0.0f;
  g.think(0.1f);
  // The station lies 20 x range ahead of the hero at z = -20, so -0.25 gives -25. If a new range
  // were drawn in this frame the next check would mean nothing, hence the assert. Another seed, or
  // extra draws earlier on, may trip it.
  ASSERT_EQ(g.dog_fight_range, -0.25f) << "the seeded draw keeps the range";
  EXPECT_NEAR(moves().back().point.z, -25.0f, 1e-3f);
  for (int i = 0; i < 200; ++i) {
    g.think(0.1f);
    const float z = moves().back().point.z;
    EXPECT_TRUE(z > -26.0f && z < 11.0f) << z << " at frame " << i;
  }
  // Out of time: into the escape.
  g.dog_fight_timer = 0.05f;
  // The 0.05 s left is less than one frame of 0.1 s, so a single think uses it up.
  g.think(0.1f);
  EXPECT_TRUE(posted("Woof woof, time's up!"));
  EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
  // A chase that ends runs out of patience and ends the dog fight itself.
  enter(g, s::DOG_FIGHT_BIT, 4);
  g.think(0.1f);
  // Leaving SWING for RUN ends the chase. The dog fight must then give up within 12 frames of 0.5
  // s, which is 6 s, well before its own timer of at least 14 s.
  hero_loco->current_mode = zelvan_mode::RUN;
  g.mode_score_now = 5;
  const int n = frames_in_mode(g, 100, 0.5f);
  EXPECT_LE(n, 12);
  EXPECT_TRUE(posted("Woof woof I'm done dog fighting!"));
}

TEST_F(GrelkSkirmishFlight, the_hover_circles_only_by_its_chance_and_hands_over_when_its_time_is_up) {
  struct row {
    const char* what;
    const char* keys;
    bool circles;
    uint32_t next;
  };
  const row rows[] = {
      {"chance 0: never circles", "hover_circle_strafe_chance 0", false, s::STRAFE_BIT},
      {"chance 1: circles with both guns", "hover_circle_strafe_chance 1", true, s::STRAFE_BIT},
      {"the move style hands over to the escape", "skirmish_mode 0", false, s::ESCAPE_BIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fresh_grelk();
    grelk_skirmish_goal& g = skirmish(r.keys);
    entity* glider = make_glider();
    hero_at(20.0f, true, false);
    g.activate();
    g.think(0.1f);
    enter(g, s::HOVER_BIT, 2);
    // The guns are looked up by hand on the glider, since the hover was forced rather than reached
    // through the goal's own steps.
    g.find_glider_weapons(glider);
    g.mode_score_now = 5;
    bool circled = false;
    int guns = 0, frames = 0;
    testing_support::call_log().clear();
    while (g.mode_bit() == s::HOVER_BIT && frames < 100) {
      g.mode_attack_timer[grelk_ai_goal::HOVER_MODE] = 10.0f;  // no attack roll: the jockeying
      ai().stop_jockey();  // each jockey is over by the next frame
      g.think(0.1f);
      // Step 4 is the circling. It may be over before the hover ends, so it is noted frame by
      // frame, as is the largest number of gun actions listed at once.
      circled = circled || g.hover_step == 4;
      guns = std::max(guns, listed<gun_fire_action>(g));
      ++frames;
    }
    EXPECT_EQ(circled, r.circles);
    EXPECT_EQ(posted("I'm cirlcing"), r.circles);
    EXPECT_EQ(guns, r.circles ? 2 : 0);
    // The hover lasts 4.5 to 6.5 s, with 0.15 s of slack for counting in whole 0.1 s frames. The
    // loop's cap of 100 frames is 10 s, so a hover that never ends fails here.
    EXPECT_GE(frames * 0.1f, 4.5f - 0.15f);
    EXPECT_LE(frames * 0.1f, 6.5f + 0.15f);
    EXPECT_EQ(g.mode_bit(), r.next);
    g.deactivate();
  }
}

}  // namespace
}  // namespace zv
