/*
 * Drives commando_goal::maneuver one step at a time and checks the combat mode it moves to, the
 * go-to or sidestep it orders and the timers it rolls. The modes form a cycle: a fight can turn
 * into hiding, sniping, flushing or seeking, a flush leads to a seek, and the others find their
 * way back to the fight. The fixture supplies the two inputs that steer these changes, the flags
 * for seeing the target and for having reached the last destination. Tests set the flags after the
 * soldier and target are in place, then call maneuver with a time step, the soldier's yaw in
 * radians and the distance to the target. Boxes and path nodes give the level its walls and hiding
 * places.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ai/voice/voice.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/tests/commando_fixture.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

constexpr uint32_t SEES = ai_component::SEES_TARGET;
constexpr uint32_t REACHED = slugger2_goal::REACHED;

// A soldier at the origin facing +z, the target straight ahead, in a level of boxes.
class CommandoMovement : public testing_support::commando_test {
protected:
  // Readies an active soldier with a target. The pistol is drawn before activation so that the
  // goal finds it in the hand, and its range then sets the distance the soldier keeps. The caller
  // still has to place the target and set the sight and arrival flags.
  commando_goal& soldier(const std::string& keys = "", bool armed = true) {
    // The walk kind's cliff test would end every sidestep in a level without floors.
    loco->kind = locomotion::DIRECT;
    if (armed) draw(pistol());
    commando_goal& c = commando(keys);
    c.activate();
    aim_at_target();
    return c;
  }
  void target_at(float distance) { put_target({0.0f, 0.0f, distance}); }
  // Adds nodes and hands the graph to the current body. The graph lives as long as the test, so
  // nodes from earlier rows stay in it, and a row without a path is one that does not call this.
  void path(std::initializer_list<vector3d> nodes) {
    for (const vector3d& p : nodes) graph.add_node(p, 0);
    loco->path = &graph;
  }
  void set(uint32_t bits, bool on) { ai().flags = on ? ai().flags | bits : ai().flags & ~bits; }
  // RUN said at level 1.0 and volume 1.0 (the recorder keeps them as volume and pitch), at once.
  bool said_run() const {
    for (const auto& s : speech->said) {
      if (s.event == voice::RUN && s.volume == 1.0f && s.pitch == 1.0f && s.delay == -1.0f) return true;
    }
    return false;
  }

  testing_support::box_world level;
  // Declared after the level because it is built from it, and members are destroyed in reverse
  // order, so the level outlives its installation.
  testing_support::box_level::installed running{level};
  path_graph graph;
};

// Boldness is the chance of standing firm: 0 runs whenever there is a place to hide, 1 stays. The
// timer for the next check is rolled in each case, so a soldier that found no cover does not
// search again on every step.
TEST_F(CommandoMovement, boldness_decides_whether_it_runs_for_cover) {
  struct row {
    const char* what;
    const char* boldness;
    bool cover;
    bool hides;
  };
  const row rows[] = {
      {"no nerve, a hiding place", "0", true, true},
      {"no nerve, nowhere to hide", "0", false, false},
      {"all nerve", "1", true, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    if (r.cover) {
      // A node behind a wall, out of the target's sight.
      level.add_box({-3.0f, -5.0f, -12.0f}, {3.0f, 5.0f, -11.0f});
      path({{0.0f, 0.0f, -20.0f}});
    }
    commando_goal& c = soldier(std::string("boldness ") + r.boldness + " chunkend");
    target_at(8.0f);
    set(SEES | REACHED, true);
    c.maneuver(0.1f, 0.0f, 8.0f);
    EXPECT_GE(c.boldness_timer, 1.0f) << r.what << ": the next check in 1 to 2 s";
    EXPECT_LE(c.boldness_timer, 2.0f) << r.what;
    EXPECT_EQ(c.combat_mode == commando_goal::HIDE, r.hides) << r.what;
    EXPECT_EQ(said_run(), r.hides) << r.what;
    if (r.hides) {
      ASSERT_FALSE(moves().empty()) << r.what;
      // The z of -20 is the node behind the wall. The target stands at z 8, on the other side.
      EXPECT_EQ(moves().back().point.z, -20.0f) << r.what;
      EXPECT_TRUE(moves().back().run) << r.what;
      EXPECT_GE(c.hiding_timer, 2.0f) << r.what;
      EXPECT_LE(c.hiding_timer, 7.0f) << r.what;
    }
    c.deactivate();
  }
}

// A soldier that has arrived but no longer sees its target rolls flush_chance: 1 makes it wait and
// flush, 0 sends it after the target at once.
TEST_F(CommandoMovement, a_lost_target_is_flushed_or_sought) {
  struct row {
    const char* chance;
    int mode;
  };
  int n = 0;
  for (const row r : {row{"1", commando_goal::FLUSH}, row{"0", commando_goal::SEEK}}) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    commando_goal& c = soldier(std::string("flush_chance ") + r.chance + " chunkend");
    target_at(8.0f);
    set(REACHED, true);
    // Non-zero on purpose, so the flush can be seen to cut the hold times short and let both hands
    // pick a weapon suited to it.
    c.weapon_hold_timer[0] = c.weapon_hold_timer[1] = 5.0f;
    c.maneuver(0.1f, 0.0f, 8.0f);
    EXPECT_EQ(c.combat_mode, r.mode) << r.chance;
    if (r.mode == commando_goal::FLUSH) {
      EXPECT_GE(c.flush_timer, 4.0f);
      EXPECT_LE(c.flush_timer, 6.0f);
      EXPECT_EQ(c.weapon_hold_timer[0] + c.weapon_hold_timer[1], 0.0f) << "the hands choose again";
      EXPECT_TRUE(moves().empty()) << "a flush waits where it is";
    } else {
      ASSERT_FALSE(moves().empty());
      EXPECT_EQ(moves().back().point.z, 8.0f) << "to the last known position";
      EXPECT_EQ(moves().back().radius, 2.0f);
    }
    c.deactivate();
  }
  // By default a quarter of the losses are sought at once.
  make_body("COUNTED");
  commando_goal& c = soldier();
  int seeks = 0;
  const int tries = 800;
  // The mode and the arrival flag are put back before each try, so that each pass is a fresh loss
  // of the target and the step of 0 lets no timer run.
  for (int i = 0; i < tries; ++i) {
    c.combat_mode = commando_goal::FIGHT;
    set(REACHED, true);
    c.maneuver(0.0f, 0.0f, 8.0f);
    seeks += c.combat_mode == commando_goal::SEEK;
  }
  // A quarter of 800 is 200, and the limits are 144 and 256. The spread is about 12, so a fair
  // roll stays inside them.
  EXPECT_GT(seeks, tries * 18 / 100);
  EXPECT_LT(seeks, tries * 32 / 100);
}

// Both ways out of a flush lead to SEEK, but a go-to is ordered only when the wait runs out, here
// by a step of 6 against a timer of 5. With the target in sight there is nowhere to search yet.
TEST_F(CommandoMovement, a_flush_ends_in_a_seek) {
  struct row {
    const char* what;
    bool sees;
    float dt;
    bool moves_on;
  };
  const row rows[] = {
      {"the wait runs out", false, 6.0f, true},
      {"the target shows itself", true, 0.1f, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    commando_goal& c = soldier();
    target_at(8.0f);
    c.combat_mode = commando_goal::FLUSH;
    c.flush_timer = 5.0f;
    set(SEES, r.sees);
    c.maneuver(r.dt, 0.0f, 8.0f);
    EXPECT_EQ(c.combat_mode, commando_goal::SEEK) << r.what;
    EXPECT_EQ(!moves().empty(), r.moves_on) << r.what;
    c.deactivate();
  }
}

// A seek goes on until the target is seen or the place is reached. Arriving in vain makes a hunter
// give up its engagement, while a non-hunter keeps it.
TEST_F(CommandoMovement, a_seek_ends_on_sight_or_at_the_last_known_position) {
  struct row {
    const char* what;
    bool hunter, sees, reached;
    int mode;
    bool engaged;
  };
  const row rows[] = {
      {"still on the way", true, false, false, commando_goal::SEEK, true},
      {"a hunter's fruitless seek", true, false, true, commando_goal::FIGHT, false},
      {"a fruitless seek, no hunter", false, false, true, commando_goal::FIGHT, true},
      {"the target comes into sight", true, true, false, commando_goal::FIGHT, true},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    commando_goal& c = soldier(r.hunter ? "hunter chunkend" : "non_hunter chunkend");
    target_at(8.0f);
    c.combat_mode = commando_goal::SEEK;
    // Set beforehand, so that a cleared flag can be told from one that was not there.
    ai().flags |= ai_component::ENGAGED;
    set(SEES, r.sees);
    set(REACHED, r.reached);
    c.maneuver(0.1f, 0.0f, 8.0f);
    EXPECT_EQ(c.combat_mode, r.mode) << r.what;
    EXPECT_EQ((ai().flags & ai_component::ENGAGED) != 0, r.engaged) << r.what;
    c.deactivate();
  }
}

// The wanted distance is the weapon's preferred 2.25 plus 2. The excess over 4.25 decides the
// step: 20 metres is far enough for a go-to, 9 gives a sidestep of 4.75 forward, 6 is 1.75 over
// and is left alone, and 2 gives 2.25 backwards.
TEST_F(CommandoMovement, it_keeps_the_distance_its_weapon_likes) {
  // A pistol (0 to 15, close class) likes 2.25 m: the soldier keeps 4.25 m.
  struct row {
    const char* what;
    float distance;
    bool wall_behind;
    float goto_radius;   // 0: no go-to
    bool jockeys_along;  // jockeys along its forward axis by the excess
  };
  const row rows[] = {
      {"far: goes to it", 20.0f, false, 4.25f, false},
      {"somewhat far: steps closer", 9.0f, false, 0.0f, true},
      {"about right", 6.0f, false, 0.0f, false},
      {"too close: backs away", 2.0f, false, 0.0f, true},
      {"too close, a wall behind: stands", 2.0f, true, 0.0f, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    // The wall stands 0.6 behind the soldier, inside the 2.25 it would step back. The box is not
    // removed again, so this row has to come last.
    if (r.wall_behind) level.add_box({-2.0f, -1.0f, -0.8f}, {2.0f, 3.0f, -0.6f});
    commando_goal& c = soldier();
    target_at(r.distance);
    set(SEES | REACHED, true);
    // Time left on this timer keeps the boldness check out of the way, which could otherwise send
    // the soldier into hiding.
    c.boldness_timer = 5.0f;
    c.maneuver(0.1f, 0.0f, r.distance);
    EXPECT_EQ(c.combat_mode, commando_goal::FIGHT) << r.what;
    if (r.goto_radius > 0.0f) {
      ASSERT_FALSE(moves().empty()) << r.what;
      EXPECT_EQ(moves().back().point.z, r.distance) << r.what;
      EXPECT_FLOAT_EQ(moves().back().radius, r.goto_radius) << r.what;
    } else {
      EXPECT_TRUE(moves().empty()) << r.what;
    }
    if (r.jockeys_along) {
      ASSERT_TRUE(loco->is_jockeying()) << r.what;
      EXPECT_NEAR(loco->jockey_target.x, 0.0f, 1e-4f) << r.what;
      EXPECT_NEAR(loco->jockey_target.z, r.distance - 4.25f, 1e-4f) << r.what;
    }
    if (r.wall_behind) {
      EXPECT_FALSE(loco->is_jockeying()) << r.what;
    }
    c.deactivate();
  }
}

// Without a weapon there is no distance to keep, so even at 20 metres no go-to is ordered. The
// soldier sidesteps by up to 4 on either axis and turns to the target.
TEST_F(CommandoMovement, empty_hands_only_strafe_and_face) {
  commando_goal& c = soldier("", false);
  target_at(20.0f);
  set(SEES | REACHED, true);
  c.boldness_timer = 5.0f;
  c.maneuver(0.1f, 0.0f, 20.0f);
  EXPECT_TRUE(moves().empty());
  ASSERT_TRUE(loco->is_jockeying());
  EXPECT_LE(std::fabs(loco->jockey_target.x), 4.0f);
  EXPECT_LE(std::fabs(loco->jockey_target.z), 4.0f);
  ASSERT_FALSE(loco->faced.empty());
  EXPECT_EQ(loco->faced.back().z, 20.0f);
}

// The node at (5, 0, 5) is about 7.1 metres from the target at z 10, within the pistol's 15. The
// check needs the target in sight, and its timer is rolled again even when no spot is found.
TEST_F(CommandoMovement, the_sniper_check_takes_a_spot_on_the_path) {
  struct row {
    const char* what;
    bool has_path;
    bool sees;
    bool snipes;
  };
  const row rows[] = {
      {"a spot in the pistol's band", true, true, true},
      {"no path", false, true, false},
      {"target out of sight: no check", true, false, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    if (r.has_path) path({{5.0f, 0.0f, 5.0f}});
    commando_goal& c = soldier("sniper_chance 1 flush_chance 1 chunkend");
    target_at(10.0f);
    set(REACHED, true);
    set(SEES, r.sees);
    // Makes the check due at once. With a sniper_chance of 1 the roll cannot fail, so the outcome
    // depends on the path and on sight.
    c.sniper_chance_timer = 0.0f;
    c.maneuver(0.1f, 0.0f, 10.0f);
    EXPECT_EQ(c.combat_mode == commando_goal::SNIPE, r.snipes) << r.what;
    if (r.sees) {
      EXPECT_GE(c.sniper_chance_timer, 2.5f) << r.what << ": the next check";
    } else {
      EXPECT_EQ(c.sniper_chance_timer, 0.0f) << r.what;
    }
    if (r.snipes) {
      EXPECT_EQ(c.sniper_point.x, 5.0f);
      ASSERT_FALSE(moves().empty());
      EXPECT_EQ(moves().back().point.x, 5.0f);
      EXPECT_GE(c.sniper_bored_timer, 3.0f);
      EXPECT_LE(c.sniper_bored_timer, 7.0f);
    }
    c.deactivate();
  }
}

// A bored time of -1 turns tiring off, even with a bored chance of 1. What still ends the sniping
// is looking at the last known position and finding nobody there. The limit is 30 degrees, about
// 0.524 radians, so a yaw of 0.5 is inside and 0.53 is not.
TEST_F(CommandoMovement, a_sniper_that_never_tires_holds_its_spot_until_it_faces_an_empty_place) {
  struct row {
    const char* what;
    float yaw;
    bool sees;
    bool seeks;
  };
  const row rows[] = {
      {"facing the last known position, target gone", 0.5f, false, true},
      {"turned away more than 30 degrees", 0.53f, false, false},
      {"the target in sight", 0.0f, true, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    commando_goal& c = soldier("sniper_bored_time -1 sniper_bored_chance 1 chunkend");
    target_at(10.0f);
    c.combat_mode = commando_goal::SNIPE;
    set(REACHED, true);
    set(SEES, r.sees);
    // Up to 100 steps of 0.5 make 50 seconds, long enough to show that a soldier still sniping at
    // the end is not just waiting for a timer.
    for (int i = 0; i < 100 && c.combat_mode == commando_goal::SNIPE; ++i) c.maneuver(0.5f, r.yaw, 10.0f);
    EXPECT_EQ(c.combat_mode, r.seeks ? commando_goal::SEEK : commando_goal::SNIPE) << r.what;
    EXPECT_EQ(!moves().empty(), r.seeks) << r.what;
    c.deactivate();
  }
  // A sniper that tires leaves its spot: to fight a target in sight.
  make_body("TIRED");
  commando_goal& c = soldier("sniper_bored_time 1 sniper_bored_time_var 0 sniper_bored_chance 1 chunkend");
  target_at(10.0f);
  c.combat_mode = commando_goal::SNIPE;
  c.sniper_bored_timer = 1.0f;
  set(REACHED | SEES, true);
  // One step uses up the whole second on the timer, and with a bored chance of 1 the soldier
  // leaves for certain.
  c.maneuver(1.0f, 0.0f, 10.0f);
  EXPECT_EQ(c.combat_mode, commando_goal::FIGHT);
}

// The hiding time counts from arrival, not from the decision to hide. On leaving, the soldier goes
// to a path node near the threat, or to the last known position when it has no path. The x of 5 or
// 0 tells the two apart.
TEST_F(CommandoMovement, a_hiding_soldier_comes_out_when_its_time_is_up) {
  struct row {
    const char* what;
    bool node;
    float to_x;
  };
  const row rows[] = {{"to a node near the threat", true, 5.0f}, {"to the last known position", false, 0.0f}};
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    if (r.node) path({{5.0f, 0.0f, 5.0f}});
    commando_goal& c = soldier();
    target_at(10.0f);
    c.combat_mode = commando_goal::HIDE;
    c.hiding_timer = 1.0f;
    set(REACHED, false);
    // The step of 2 is longer than the timer of 1, so the timer would run out here if it counted
    // on the way.
    c.maneuver(2.0f, 0.0f, 10.0f);
    EXPECT_EQ(c.hiding_timer, 1.0f) << r.what << ": nothing until it has arrived";
    set(REACHED, true);
    c.maneuver(0.5f, 0.0f, 10.0f);
    EXPECT_EQ(c.combat_mode, commando_goal::HIDE) << r.what;
    // Two halves use up the timer exactly: 0.5 is left after the first and the soldier stays
    // hidden, and at 0 it comes out.
    c.maneuver(0.5f, 0.0f, 10.0f);
    EXPECT_EQ(c.combat_mode, commando_goal::FIGHT) << r.what;
    ASSERT_FALSE(moves().empty()) << r.what;
    EXPECT_EQ(moves().back().point.x, r.to_x) << r.what;
    c.deactivate();
  }
}

}  // namespace
}  // namespace zv
