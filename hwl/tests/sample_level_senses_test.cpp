// The sample level's sentry, run headless at FRAME_LOCK 60 the way the program runs the level: a
// WALKER character posted in the hall facing north (+z) with the sentry's AI file (its eyes, ears,
// voice, head aimer and team), and its friend of the same team id in the east room, out of the
// sentry's sight. The hero placeholder carries an AI of the hero's team (the hero's own goal
// comes with a later build). Moved into the sentry's eye arc, the hero becomes its threat within
// one eye period with AI_NEW_THREAT and its head aimer is pointed at him; the sentry radios the
// report to its friend, which is sent to the reported position and turns toward it; once the hero
// has gone off into the east room, the next threat scan loses him with AI_LOST_THREAT.
// The sound layer is the real one on the loopback device, over the game's sound definitions: the
// WALKER's voice lines (tones of their own pitch, tools/wave/sample_voice_lines.h) are heard as
// the sentry calls the hero out and, once he is lost, says its LOST_THREAT line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/math/po.h"
#include "entity/components/time_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_fixture.h"
#include "tools/wave/sample_voice_lines.h"

namespace zv {
namespace {

const vector3d sentry_post(-2, 0, -4);
const vector3d friend_post(8, 0, 3);
const vector3d in_the_arc(-1, 0, 2);     // 6 ahead of the sentry, 10 degrees off its facing
const vector3d out_of_sight(-11, 0, -5);  // in the west room, behind the sentry's arc
const vector3d gone_east(11, 0, -5);      // in the east room, beyond the eye's reach for a target

using testing_support::loopback_sound;
using testing_support::tone_level;

const tools::voice_line& line_of(const char* group) {
  for (const tools::voice_line& l : tools::walker_voice_lines) {
    if (std::string(l.group) == group) return l;
  }
  return tools::walker_voice_lines[0];
}

class SampleLevelSenses : private loopback_sound, public testing_support::sample_level_test {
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
  // A frame of the world, then of the sound layer, heard at the sentry's post: the loopback
  // device renders the frame's samples, and the levels of the two lines' tones are kept.
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    audSetListenerPosition(sentry_post);
    audFrameAdvance(frame_step());
    std::vector<float> heard(static_cast<size_t>(heard_rate / 60));
    layer.render(heard.data(), static_cast<int>(heard.size()));
    new_threat_heard.push_back(tone_level(heard, line_of("NEW_THREAT").hz, heard_rate));
    lost_threat_heard.push_back(tone_level(heard, line_of("LOST_THREAT").hz, heard_rate));
    if (sentry != nullptr && buddy != nullptr && sentry->speech->is_busy() && buddy->speech->is_busy()) ++both_speaking;
  }
  // The loudest a line's tone was heard over the frames since frame `from`.
  static float loudest(const std::vector<float>& levels, size_t from) {
    float m = 0.0f;
    for (size_t i = from; i < levels.size(); ++i) m = std::max(m, levels[i]);
    return m;
  }
  // The line the sentry's voice plays, by its group ("NEW_THREAT"); empty when none.
  std::string sentry_line() const {
    if (sentry->speech->instance == 0 || !audIsSoundPlaying(sentry->speech->instance)) return "";
    const std::string source = audGetSourceName(aud_instance_source(sentry->speech->instance));
    for (const tools::voice_line& l : tools::walker_voice_lines) {
      if (source == upper_case(pooled_string(l.file)).c_str()) return l.group;
    }
    return source;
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
  std::vector<float> new_threat_heard, lost_threat_heard;
  int both_speaking = 0;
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
  // 25 a second once the script has killed it; the sentry has stood long enough to call out (an
  // AI's first call-out waits 3 to 7 seconds).
  frames_until([&] { return sentry->eye->held_cue.is_dead() && sentry->callout_timer <= 0.0f; }, 1200);
  ASSERT_TRUE(sentry->eye->held_cue.is_dead());
  ASSERT_EQ(sentry->callout_timer, 0.0f);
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
  // through the east door); from there it sees the hero for itself. Its voice is kept quiet: it
  // walks into the hall, within the sentry's hearing, and the lines listened for are the sentry's.
  buddy->speech->enabled = false;
  const vector3d start_forward = forward_of(buddy_body);
  const size_t seen_at = new_threat_heard.size();
  std::string called;
  int called_event = -1;
  for (int i = 0; i < 60; ++i) {
    frame();
    if (called.empty()) {
      called = sentry_line();
      called_event = sentry->speech->current_event;
    }
  }
  ASSERT_NE(buddy->loco, nullptr);
  EXPECT_TRUE(buddy->loco->moving);
  EXPECT_NEAR(buddy->loco->move_target.x, in_the_arc.x, 0.05f);
  EXPECT_NEAR(buddy->loco->move_target.z, in_the_arc.z, 0.05f);
  EXPECT_GT(start_forward.z, 0.9f) << "it stood facing north";
  EXPECT_LT(forward_of(buddy_body).x, -0.8f) << "it faces west now";
  EXPECT_EQ(buddy->get_target(), hero);

  // The call-out: the hero's team ranks high, and without a NEW_THREAT_HIGH line of its own the
  // WALKER says its NEW_THREAT line, heard at the post; nothing of the LOST_THREAT line meanwhile.
  EXPECT_EQ(called, "NEW_THREAT");
  EXPECT_EQ(called_event, voice::NEW_THREAT);
  EXPECT_GT(loudest(new_threat_heard, seen_at), 0.4f) << "the clip's 0.5, undimmed this near";
  EXPECT_LT(loudest(lost_threat_heard, seen_at), 0.01f);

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

  // He stays in sight until the sentry may call out again (3 to 7 seconds after the last call) and
  // the level is quiet: no voice plays and none holds a threat call of its own (a friend's would
  // damp the LOST_THREAT line away; a voice forgets its last line 8 seconds after it).
  const auto quiet = [] {
    for (ai_component* ai : *ai_component::ai_list) {
      const int last = ai->speech->current_event;
      if (ai->speech->is_busy() || (last >= voice::NEW_THREAT && last <= voice::NEW_THREAT_HIGH)) return false;
    }
    return true;
  };
  frames_until([&] { return sentry->callout_timer <= 0.0f && quiet(); }, 1800);
  ASSERT_EQ(sentry->callout_timer, 0.0f);
  ASSERT_TRUE(quiet());
  ASSERT_EQ(sentry->get_target(), hero);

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

  // Then its LOST_THREAT line plays, heard at the post.
  const size_t lost_at = lost_threat_heard.size();
  const float said_after = frames_until([&] { return sentry_line() == "LOST_THREAT"; }, 600);
  EXPECT_EQ(sentry_line(), "LOST_THREAT") << "after " << said_after << " s";
  EXPECT_EQ(sentry->speech->current_event, voice::LOST_THREAT);
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_LT(said_after, 1.0f);
  EXPECT_GT(loudest(lost_threat_heard, lost_at), 0.4f);
  EXPECT_EQ(both_speaking, 0) << "one speaker at a time";
}

}  // namespace
}  // namespace zv
