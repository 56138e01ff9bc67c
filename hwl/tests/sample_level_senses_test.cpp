// The sample level's sentry, run headless at FRAME_LOCK 60 the way the program runs the level: a
// WALKER character posted in the hall facing north (+z) with the sentry's AI file (its eyes, ears,
// voice, head aimer and team), and its friend of the same team id in the east room, out of the
// sentry's sight. The hero placeholder carries an AI of the hero's team (the hero's own goal
// comes with a later build). Moved into the sentry's eye arc, the hero becomes its threat within
// one eye period with AI_NEW_THREAT and its head aimer is pointed at him; the sentry radios the
// report to its friend, which is sent to the reported position and turns toward it; once the hero
// has gone off into the east room, the next threat scan loses him with AI_LOST_THREAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "core/math/po.h"
#include "entity/components/time_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"

namespace zv {
namespace {

const vector3d sentry_post(-2, 0, -4);
const vector3d friend_post(8, 0, 3);
const vector3d in_the_arc(-1, 0, 2);     // 6 ahead of the sentry, 10 degrees off its facing
const vector3d out_of_sight(-11, 0, -5);  // in the west room, behind the sentry's arc
const vector3d gone_east(11, 0, -5);      // in the east room, beyond the eye's reach for a target

class SampleLevelSenses : public testing_support::sample_level_test {
protected:
  SampleLevelSenses() {
    hero = named("HERO");
    if (hero == nullptr) return;
    move_hero(out_of_sight);
    hero->create_ai_interface();
    hero_ai = static_cast<ai_component*>(hero->ai.base());
    hero_ai->set_flags(ai_interface::ACTIVE, true);
    hero_ai->set_team(0x8000u);  // GOOD_8, the hero's team
    sentry = post("SENTRY", sentry_post, "M1sample\\ai\\sentry");
    buddy = post("SENTRY_FRIEND", friend_post, "M1sample\\ai\\friend");
  }

  // A WALKER character under id at p, facing +z, with the AI of that file.
  ai_component* post(const char* id, const vector3d& p, const char* ai_file) {
    po at;
    at.set_position(p);
    entity* e = entity_maker::instance->create_from_file(pooled_string("walker"), entity_id(id), at, 0);
    if (e == nullptr) return nullptr;
    e->create_ai_interface();
    auto* ai = static_cast<ai_component*>(e->ai.base());
    ai->set_flags(ai_interface::ACTIVE, true);
    include_ai_file(*ai, pooled_string(ai_file));
    return ai;
  }
  void move_hero(const vector3d& p) {
    hero->set_rel_position(p);
    hero->compute_sector(world->get_terrain(), false);
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  // Frames until done() (at most limit); the time the sentry lived through meanwhile (the level
  // script slows the world for a while).
  template <class F>
  float frames_until(F&& done, int limit) {
    float lived = 0.0f;
    for (int n = 0; !done() && n < limit; ++n) {
      lived += frame_step() * entity_time_scale(*sentry->owner);
      frame();
    }
    return lived;
  }
  static vector3d forward_of(entity* e) { return e->get_abs_po()->get_z_facing(); }

  testing_support::platform_double platform;
  entity* hero = nullptr;
  ai_component* hero_ai = nullptr;
  ai_component* sentry = nullptr;
  ai_component* buddy = nullptr;
};

TEST_F(SampleLevelSenses, the_sentry_and_its_friend_read_their_files) {
  ASSERT_NE(sentry, nullptr);
  ASSERT_NE(buddy, nullptr);
  EXPECT_EQ(sentry->team, 0x01000002u) << "EVIL_1 with the id 2";
  EXPECT_EQ(sentry->enemy_teams & 0xffffff00u, 0x0000ff00u);
  EXPECT_EQ(buddy->team, sentry->team);
  EXPECT_EQ(sentry->eye->max_dist, 10.0f);
  EXPECT_NEAR(sentry->eye->xz_arc, 100 * 0.017453292f, 1e-6f);
  EXPECT_NEAR(sentry->eye->y_arc, 60 * 0.017453292f, 1e-6f);
  EXPECT_EQ(sentry->ear->max_dist, 10.0f);
  EXPECT_EQ(sentry->get_locomotion_kind(), locomotion::WALK);
  EXPECT_NE(sentry->find_aimer(packed_name("HEAD")), nullptr);
}

TEST_F(SampleLevelSenses, the_sentry_takes_the_hero_as_its_threat_radios_its_friend_and_loses_him_once_he_leaves) {
  ASSERT_NE(hero_ai, nullptr);
  ASSERT_NE(sentry, nullptr);
  ASSERT_NE(buddy, nullptr);
  entity* sentry_body = sentry->owner;
  entity* buddy_body = buddy->owner;
  // The level script's cue in the hall (strength 100, as a sighting) fades from the sentry's eye at
  // 25 a second once the script has killed it.
  frames_until([&] { return sentry->eye->held_cue.is_dead(); }, 1200);
  ASSERT_TRUE(sentry->eye->held_cue.is_dead());
  ASSERT_EQ(sentry->get_target(), nullptr) << "nobody in sight";
  EXPECT_FALSE(sentry_body->test_raised(entity::AI_NEW_THREAT));

  // Into the eye arc: held as the threat within one eye period (0.25 s).
  move_hero(in_the_arc);
  const float seen_after = frames_until([&] { return sentry->get_target() != nullptr; }, 120);
  EXPECT_LE(seen_after, sentry->eye->update_freq + frame_step()) << "within one eye period";
  ASSERT_EQ(sentry->get_target(), hero);
  EXPECT_EQ(sentry->threat.ai, hero_ai);
  EXPECT_EQ(sentry->threat.team_score, 128) << "GOOD_8";
  EXPECT_TRUE(sentry_body->test_raised(entity::AI_NEW_THREAT));
  EXPECT_TRUE(sentry->flags & ai_component::SEES_TARGET);
  EXPECT_EQ(hero_ai->attackers.size(), 1u);
  EXPECT_GE(sentry->threat_hold_time, 3.0f - seen_after);

  // The report: the friend holds it, from the sentry, about the hero where he stands.
  const radio_message& held = buddy->receiver->held;
  EXPECT_TRUE(held.type == 4 || held.type == 1) << held.type;
  EXPECT_EQ(held.sender, sentry);
  EXPECT_EQ(held.subject.get(), hero);
  EXPECT_NEAR(held.position_a.x, in_the_arc.x, 0.05f);
  EXPECT_NEAR(held.position_a.z, in_the_arc.z, 0.05f);
  EXPECT_EQ(buddy->get_target(), nullptr) << "the hero is behind the friend's back";

  // The friend is sent to the reported position and turns in place toward the way there (west,
  // through the east door); from there it sees the hero for itself.
  const vector3d start_forward = forward_of(buddy_body);
  for (int i = 0; i < 60; ++i) frame();
  ASSERT_NE(buddy->loco, nullptr);
  EXPECT_TRUE(buddy->loco->moving);
  EXPECT_NEAR(buddy->loco->move_target.x, in_the_arc.x, 0.05f);
  EXPECT_NEAR(buddy->loco->move_target.z, in_the_arc.z, 0.05f);
  EXPECT_GT(start_forward.z, 0.9f) << "it stood facing north";
  EXPECT_LT(forward_of(buddy_body).x, -0.8f) << "it faces west now";
  EXPECT_EQ(buddy->get_target(), hero);

  // The head aimer is pointed at him and stays within its limits.
  aimer* head = sentry->find_aimer(packed_name("HEAD"));
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->is_enabled());
  const vector3d aim = ai_entity_aim_point(hero, true);
  EXPECT_NEAR(head->get_aim_point().x, aim.x, 1e-4f);
  EXPECT_NEAR(head->get_aim_point().z, aim.z, 1e-4f);
  EXPECT_NEAR(head->max_h_rot, 80 * 0.017453292f, 1e-5f);
  for (const aim_node_record& r : head->nodes) {
    EXPECT_LE(r.cur_h_rot, head->max_h_rot);
    EXPECT_GE(r.cur_h_rot, head->min_h_rot);
  }
  EXPECT_LE(head->cur_h_rot, head->max_h_rot);
  EXPECT_GE(head->cur_h_rot, head->min_h_rot);

  // Gone into the east room, off the arc and beyond the 1.5 + 10 the sentry's target keeps without
  // one: lost at its next threat scan (every 0.5 s).
  move_hero(gone_east);
  sentry_body->clear_raised(entity::AI_NEW_THREAT);
  const float lost_after = frames_until([&] { return sentry->get_target() == nullptr; }, 240);
  EXPECT_LE(lost_after, sentry->threat_freq + frame_step()) << "within one threat period";
  EXPECT_EQ(sentry->get_target(), nullptr);
  EXPECT_TRUE(sentry_body->test_raised(entity::AI_LOST_THREAT));
  EXPECT_FALSE(sentry_body->test_raised(entity::AI_NEW_THREAT));
  EXPECT_EQ(std::count(hero_ai->attackers.begin(), hero_ai->attackers.end(), sentry), 0);
  EXPECT_FALSE(sentry->flags & ai_component::SEES_TARGET);
}

}  // namespace
}  // namespace zv
