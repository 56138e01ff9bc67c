// The light mech's spin attack: the loop after channel 2, the strike within 3 units, the timers
// without contact or without a target, the hero's counter and the looping sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/actions/spin_attack_action.h"
#include "ai/testing/recording_sound.h"
#include "ai/testing/sensing_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/hero_services.h"
#include "hwl/sound/testing/aud_double.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

// Drives the spin attack by hand against a mech at the origin and a target that starts 10 units
// away on the z axis, far enough that nothing touches until a test moves it. spin() takes the
// action from its cache with a strength of 30 and starts it; the test then calls update until it
// returns true, and end() stops and releases it. Damage is read as the loss from 1000 hit points,
// the animation through slot 7. The mech's ai holds the target, so clearing it there gives the
// case without one.
class SpinAttackAction : public testing_support::sensing_test {
protected:
  SpinAttackAction() : mech(at("MECH", {0.0f, 0.5f, 0.0f}).owner), ai(ai_of(mech)) {
    clip(mech, "SPIN_ATTACK_START", "spin_start", 0.5f);
    clip(mech, "SPIN_ATTACK_LOOP", "spin_loop", 1.0f);
    clip(mech, "SPIN_ATTACK_END", "spin_end", 0.5f);
    target = at("TARGET", {0.0f, 0.5f, 10.0f}, 0x100, 0x1000000).owner;
    create_damage_interface(*target);
    create_damage_interface(*mech);
    ai.threat.target = target;
  }
  spin_attack_action* spin() {
    spin_attack_action* s = spin_attack_action::cache::acquire(ai.goals[0]);
    s->init(30.0f);
    s->start();
    return s;
  }
  void end(spin_attack_action* s) {
    s->stop();
    s->release();
  }
  void move_target(float z) {
    target->set_rel_position({0.0f, 0.5f, z});
  }
  // Right only while the entity began at 1000 hit points, so a test that strikes more than once
  // sets them back to 1000 before it measures again.
  int lost(entity* e) const { return 1000 - e->damage.base()->hit_points.value; }
  std::string slot7() const {
    entity_anim* a = mech->get_anim(7);
    return a != nullptr ? a->name.c_str() : "";
  }

  entity* mech;
  ai_component& ai;
  entity* target;
};

TEST_F(SpinAttackAction, the_loop_follows_an_empty_channel_2_and_a_target_within_3_units_is_struck_at_once) {
  struct row {
    float z;
    bool struck;
  } rows[] = {{2.0f, true}, {3.0f, true}, {3.01f, false}};
  // The three distances bracket the reach: 3.0 still strikes for 30, 3.01 does not. Each row
  // refills the target's points, so a strike from the row before is not counted.
  for (const row& r : rows) {
    SCOPED_TRACE(r.z);
    target->damage.base()->hit_points.set(1000);
    move_target(r.z);
    testing_support::recording_sound& sounds = testing_support::record_sounds(*target);
    spin_attack_action* s = spin();
    EXPECT_EQ(slot7(), "spin_start.anml");
    EXPECT_GE(s->spin_timer, 2.0f);
    EXPECT_LE(s->spin_timer, 4.0f);
    EXPECT_FALSE(s->update(0.1f)) << "the loop starts; no contact yet";
    EXPECT_TRUE(s->spinning);
    EXPECT_EQ(slot7(), "spin_loop.anml");
    EXPECT_EQ(s->update(0.1f), r.struck);
    EXPECT_EQ(lost(target), r.struck ? 30 : 0);
    if (r.struck) {
      const damage_info& hit = static_cast<damage_interface*>(target->damage.base())->last_hit;
      EXPECT_EQ(hit.kind, DAMAGE_HEAVY);
      EXPECT_EQ(hit.source.get(), mech);
      EXPECT_TRUE(test::vec_near(hit.hit_dir, vector3d(0.0f, 0.0f, r.z))) << "not normalised";
      EXPECT_EQ(sounds.groups, (std::vector<std::string>{"IMPACT", "PAIN"}));
    }
    EXPECT_EQ(lost(mech), 0);
    end(s);
    EXPECT_EQ(slot7(), "spin_end.anml");
    // Read after the release, so this relies on the cache keeping the instance alive; the next
    // acquire may hand out the same one.
    EXPECT_FALSE(s->spinning || s->done || s->recovering) << "a cached instance starts clean";
  }
}

TEST_F(SpinAttackAction, without_contact_or_without_a_target_it_ends_after_the_spin_and_the_recovery) {
  for (bool with_target : {true, false}) {
    SCOPED_TRACE(with_target ? "far target" : "no target");
    if (!with_target) ai.threat.target = nullptr;
    // The spin time differs from run to run within 2 to 4 seconds, so several runs are tried and
    // each is measured against its own spin_timer.
    for (int run = 0; run < 5; ++run) {
      spin_attack_action* s = spin();
      const float spin_time = s->spin_timer;
      float elapsed = 0.0f;
      while (!s->update(0.05f) && elapsed < 20.0f) elapsed += 0.05f;
      // The recovery adds 2 to 4 seconds. With a spin of 3.0, any end from 4.9 to 7.1 passes; the
      // 0.1 allows for steps of 0.05 and for the last update, which is not added to elapsed.
      EXPECT_GE(elapsed, spin_time + 2.0f - 0.1f);
      EXPECT_LE(elapsed, spin_time + 4.0f + 0.1f);
      EXPECT_TRUE(s->recovering);
      end(s);
    }
    EXPECT_EQ(lost(target), 0);
  }
}

TEST_F(SpinAttackAction, a_hero_in_its_swing_attack_strikes_the_mech_back_by_the_same_amount) {
  level.add_hero(*target);
  hero_services saved = get_hero_services(), h = saved;
  // Static, so that the lambda below can read it without a capture.
  static bool swinging;
  h.goal_swing_attack = [](entity*) { return swinging; };
  set_hero_services(h);
  move_target(1.0f);
  for (bool swing : {false, true}) {
    SCOPED_TRACE(swing);
    swinging = swing;
    mech->damage.base()->hit_points.set(1000);
    // Cleared for each pass, so that the flag seen after the strike was set by that strike.
    ai.flags2 &= ~ai_component::KEEP_DAMAGE;
    spin_attack_action* s = spin();
    s->update(0.1f);
    EXPECT_TRUE(s->update(0.1f));
    EXPECT_EQ(lost(mech), swing ? 30 : 0);
    EXPECT_EQ((ai.flags2 & ai_component::KEEP_DAMAGE) != 0, swing);
    if (swing) {
      const damage_info& back = static_cast<damage_interface*>(mech->damage.base())->last_hit;
      EXPECT_EQ(back.source.get(), target);
      EXPECT_EQ(back.kind, DAMAGE_HEAVY);
      EXPECT_TRUE(test::vec_near(back.hit_dir, vector3d(0.0f, 0.0f, -1.0f)));
    }
    end(s);
  }
  // Puts back the services saved above, so the swinging lambda does not stay in place for later
  // tests.
  set_hero_services(saved);
}

TEST_F(SpinAttackAction, the_spin_sound_loops_from_the_start_and_stops_with_the_action) {
  testing_support::aud_double aud;
  aud.define_sound("WHIRR");
  sound_ifc& sound = create_sound_ifc(*mech);
  const std::string name =
      write_case("sound_groups: soundgrp: name spin_attack history 0 sound: file whirr chunkend chunkend chunkend");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  sound.read(file);
  sound_ifc::enable_all(true);
  spin_attack_action* s = spin();
  ASSERT_NE(s->loop_sound, 0);
  ASSERT_NE(aud.find(s->loop_sound), nullptr);
  // Copied before end() releases the action, because the stop is looked up by this id afterwards.
  const int id = s->loop_sound;
  s->update(0.1f);
  end(s);
  EXPECT_EQ(std::count(aud.calls.begin(), aud.calls.end(), "stop " + std::to_string(id)), 1);
}

}  // namespace
}  // namespace zv
