// IDLE: the idle animation that fits the stance (real clips through the entity's animation table
// and the world's bank), fidgets on their timer from the seeded generator, idle voice lines, its
// settings, its activation and deactivation. The AI runs its frames through the world frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/goals/idle_goal.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "entity/anim/anim_interface.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using testing_support::ai_test;

// Runs an AI with an IDLE goal in steps of 0.1 seconds and watches which clip plays in animation
// slot 0 and which lines the recording voice receives. The clips are real files written for the
// test, loaded into the bank and entered in the body's animation table, so a missing entry behaves
// as it would in the game. Most tests let the world frame choose and run the goal; two build a
// goal directly and only activate and deactivate it. Times below are therefore counts of frames:
// 10 frames are one second.
constexpr float dt = 0.1f;

class IdleGoal : public ai_test {
protected:
  IdleGoal() { make_idler(); }
  // A visible idler with an empty animation table and a recording voice.
  void make_idler() {
    body = make_entity("IDLER");
    ai_ptr = &ai_of(body);
    body->flag_word1 |= F1_VISIBLE;
    create_anim_interface(*body);
    speech = testing_support::install_recording_parts(ai()).speech;
    // The recording parts include a loco; it is taken out, so the goal runs here on an AI that has
    // no mover.
    delete ai().loco;
    ai().loco = nullptr;
  }
  ai_component& ai() { return *ai_ptr; }
  // A clip of that file name and length in the bank, as the set's alternative in the table.
  void clip(const char* set, const char* file, float length = 2.0f, uint32_t entry_flags = 0) {
    // A clip needs all three steps: the file, the load into the bank, and the table entry that
    // ties the set's name to it. Slot 0 later reports the file name with its .anml ending.
    tools::anmx_description d;
    d.length = length;
    d.add_root("");
    write(std::string("anims/") + file + ".anml", tools::anmx_bytes(d));
    ASSERT_TRUE(body->load_anim(pooled_string((std::string("anims\\") + file).c_str()))) << file;
    body->anim->add_anim(packed_name(set), 1.0f, file, 0, -1.0f, -1.0f, entry_flags);
  }
  idle_goal& idle(const std::string& keys = "") {
    // Place 0 holds the DISABLE goal, so the goal just read is at place 1.
    read(ai(), "goals: idle: " + keys + " chunkend chunkend");
    return *static_cast<idle_goal*>(ai().goals.at(1));
  }
  std::string slot0() const {
    entity_anim* a = body->get_anim(0);
    return a != nullptr ? a->name.c_str() : "";
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world->frame_advance(dt);
  }
  // The frames until slot 0 plays name (at most limit); -1 when it never does.
  int frames_until(const std::string& name, int limit) {
    for (int i = 1; i <= limit; ++i) {
      world->frame_advance(dt);
      if (slot0() == name) return i;
    }
    return -1;
  }

  entity* body = nullptr;
  ai_component* ai_ptr = nullptr;
  testing_support::recording_speech* speech = nullptr;
};

// The crouched rows show the order of choice: CROUCH_IDLE wins even with a target, COMBAT_IDLE is
// next when there is a target, and plain IDLE is the last resort.
TEST_F(IdleGoal, it_plays_the_first_idle_animation_that_fits_the_stance_and_exists) {
  struct row {
    const char* what;
    std::vector<const char*> sets;
    bool crouched, cling, lean, target;
    const char* plays;
  } rows[] = {
      {"upright", {"IDLE", "IDLE_WALL", "CROUCH_IDLE"}, false, false, false, false, "idle.anml"},
      {"crouched without a crouch idle", {"IDLE"}, true, false, false, false, "idle.anml"},
      {"crouched", {"IDLE", "CROUCH_IDLE", "COMBAT_IDLE"}, true, false, false, true, "crouch_idle.anml"},
      {"crouched with a target and no crouch idle", {"IDLE", "COMBAT_IDLE"}, true, false, false, true,
       "combat_idle.anml"},
      {"clinging to a wall", {"IDLE", "IDLE_WALL"}, false, true, false, false, "idle_wall.anml"},
      {"leaning past the threshold", {"IDLE", "IDLE_WALL"}, false, false, true, false, "idle_wall.anml"},
      {"nothing fits", {"TALK"}, false, false, false, false, ""},
  };
  entity* enemy = make_entity("ENEMY");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Entries and the playing clip of the previous row are removed, or the row where nothing fits
    // would still find something. The table may not exist before the first entry is added.
    if (body->anim->table != nullptr) body->anim->table->sets.clear();
    body->kill_anim(0);
    for (const char* set : r.sets) {
      std::string file(set);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(set, file.c_str());
    }
    ai().set_flags(ai_component::CROUCHED, r.crouched);
    ai().set_flags(ai_component::WALL_CLING, r.cling);
    po placed;
    if (r.lean) placed.make_rotate_x(0.8f);  // up.y = cos 0.8 = 0.70
    body->set_rel_po(placed);
    ai().threat.target = r.target ? enemy : nullptr;
    // This goal is not in the AI's list, so no frame runs it and the result comes from activate
    // alone.
    idle_goal goal(&ai());
    goal.activate();
    EXPECT_EQ(slot0(), r.plays);
    if (!std::string(r.plays).empty()) {
      EXPECT_EQ(body->get_anim(0)->flags & 0x4u, 0x4u) << "looping";
    }
    // The goal remembers the stance it chose for. Clinging and leaning both count as being on a
    // wall.
    EXPECT_EQ(goal.last_crouched, r.crouched);
    EXPECT_EQ(goal.last_on_wall, r.cling || r.lean);
    EXPECT_EQ(goal.last_has_target, r.target);
    goal.deactivate();
  }
  ai().threat.target = nullptr;
}

TEST_F(IdleGoal, a_change_of_stance_chooses_again) {
  clip("IDLE", "idle");
  clip("CROUCH_IDLE", "crouch_idle");
  idle();
  frames(1);
  EXPECT_EQ(slot0(), "idle.anml");
  ai().set_flags(ai_component::CROUCHED, true);
  // IDLE stays current over both frames, so the new clip is chosen by the running goal and not by
  // another activation.
  frames(1);
  EXPECT_EQ(slot0(), "crouch_idle.anml");
}

TEST_F(IdleGoal, fidgets_come_on_the_seeded_timer_freeze_it_while_they_play_and_give_way_to_the_idle) {
  clip("IDLE", "idle", 2.0f);
  clip("FIDGET", "fidget", 0.55f);
  auto run = [&](uint32_t seed) {
    // Seeded before the goal is made, so that its first draw is already repeatable. With a time of
    // 1.5 and a variation of 1, the interval lies between 0.5 and 2.5 seconds.
    zv_srand(seed);
    idle_goal& goal = idle("fidget_time 1.5 fidget_time_var 1");
    frames(1);  // the activation draws the first interval
    const float first = goal.fidget_timer;
    EXPECT_GE(first, 0.5f - 1e-5f);
    EXPECT_LE(first, 2.5f + 1e-5f);
    const int fidget_at = frames_until("fidget.anml", 40);
    // A first interval of 1.23 s runs out in frame 13, since 12.3 is rounded up. The small
    // subtraction keeps a value such as 12.00001, which is only float error, from becoming 13.
    EXPECT_EQ(fidget_at, static_cast<int>(std::ceil(first / dt - 1e-4f))) << "the frame the timer runs out";
    EXPECT_TRUE(goal.fidget_playing);
    // The next interval is drawn in the frame the fidget starts, and is then held until the fidget
    // ends.
    const float next = goal.fidget_timer;
    EXPECT_GE(next, 0.5f - 1e-5f);
    frames(3);
    EXPECT_EQ(goal.fidget_timer, next) << "frozen while the fidget plays";
    EXPECT_EQ(frames_until("idle.anml", 10), 3) << "the 0.55 s fidget has ended in its sixth frame";
    EXPECT_FALSE(goal.fidget_playing);
    // The timers are copied out before the body goes, because its goal goes with it.
    std::vector<float> timers{first, next};
    remove(body);
    return timers;
  };
  const auto once = run(11);
  make_idler();
  clip("IDLE", "idle", 2.0f);
  clip("FIDGET", "fidget", 0.55f);
  // The floats are compared exactly: equal seeds must give the very same draws.
  EXPECT_EQ(once, run(11)) << "the same seed, the same fidgets";
}

TEST_F(IdleGoal, no_fidget_without_a_fidget_time_an_entry_or_while_held) {
  clip("IDLE", "idle");
  clip("FIDGET", "fidget", 0.5f);
  idle_goal& off = idle("fidget_time 0");
  frames(80);
  EXPECT_EQ(off.fidget_timer, 0.0f) << "the first draw ran out and was never drawn again";
  EXPECT_FALSE(off.fidget_playing);
  EXPECT_EQ(slot0(), "idle.anml");
  body->anim->table->sets.erase(packed_name("FIDGET"));

  // Without variation the draw is exactly 0.5, so equality can be tested. The timer already stands
  // at 0, so a fidget is due in the next frame and finds no entry.
  off.fidget_time = 0.5f;
  off.fidget_time_var = 0.0f;
  frames(1);
  EXPECT_EQ(off.fidget_timer, 0.5f) << "no FIDGET entry: the idle stays and the timer is drawn again";
  EXPECT_EQ(slot0(), "idle.anml");

  clip("FIDGET", "fidget", 0.5f);
  ai().ensure_grapple_link().carried_by = &ai();
  // Two seconds at an interval of 0.5 leave room for several fidgets, so their absence is due to
  // the hold.
  frames(20);
  EXPECT_FALSE(off.fidget_playing) << "a held AI never fidgets";
  ai().grapple_link->carried_by = nullptr;
}

TEST_F(IdleGoal, an_idle_line_comes_every_fidget_vo_time_but_never_while_the_ai_has_a_target) {
  clip("IDLE", "idle");
  idle("fidget_time 0 fidget_vo_time 2");
  // 95 frames are 9.5 seconds, just short of the first line. The 30 after them reach 12.5, past
  // the lines at 10 and 12 but before one at 14.
  frames(95);
  EXPECT_TRUE(speech->said.empty()) << "the first line waits 10 seconds";
  frames(30);
  ASSERT_EQ(speech->said.size(), 2u) << "at 10 and 12 seconds";
  EXPECT_EQ(speech->said[0].event, idle_goal::idle_voice_event);
  EXPECT_FLOAT_EQ(speech->said[0].volume, 0.01f);
  EXPECT_EQ(speech->said[0].delay, -1.0f);
  speech->speaking = true;
  // This runs to 15 seconds, past the line due at 14, which the speaking voice holds back.
  frames(25);
  EXPECT_EQ(speech->said.size(), 2u) << "not while speaking";
  speech->speaking = false;
  ai().threat_freq = -1.0f;  // no threat scan to drop the target set here
  ai().threat.target = make_entity("ENEMY");
  // Four seconds are two full intervals, enough for a line if the target did not prevent it.
  frames(40);
  EXPECT_EQ(speech->said.size(), 2u) << "the timer is pinned while there is a target";
  ai().threat.target = nullptr;
}

// The two switches show how a number becomes a yes or no: 0.9 loses its fraction and reads back 0,
// while -1 is not zero and reads back 1.
TEST_F(IdleGoal, its_named_values_and_settings) {
  idle_goal& goal = idle("fidget_time 7 fidget_time_var 2 fidget_vo_time 3 immobile_idle face_enemy priority_mod 4");
  struct row {
    const char* name;
    float set, read;
  } rows[] = {{"FIDGET_TIME", 5, 5},   {"FIDGET_VO_TIME", 1, 1}, {"FIDGET_TIME_VAR", 0.5f, 0.5f},
              {"IMMOBILE_IDLE", 0.9f, 0}, {"FACE_ENEMY", -1, 1},  {"PRIORITY_MOD", 2, 2}};
  for (const row& r : rows) {
    float out = -9;
    EXPECT_TRUE(goal.get_num(packed_name(r.name), out)) << r.name;
    EXPECT_TRUE(goal.set_num(packed_name(r.name), r.set)) << r.name;
    EXPECT_TRUE(goal.get_num(packed_name(r.name), out));
    EXPECT_EQ(out, r.read) << r.name;
  }
  float out = -9;
  EXPECT_FALSE(goal.get_num(packed_name("FORCE_RUN"), out));
  // The goal returns its bare rung; the priority_mod of 2 set above does not enter into
  // compute_priority.
  EXPECT_EQ(goal.compute_priority(dt), 0.01f);
  // Switched on again because the table left it off, and a clone with a false value would not
  // prove that it was copied.
  goal.immobile_idle = true;
  ai_goal* copy = goal.clone(&ai());
  auto* twin = static_cast<idle_goal*>(copy);
  EXPECT_EQ(twin->fidget_time, 5.0f);
  EXPECT_EQ(twin->fidget_vo_time, 1.0f);
  EXPECT_TRUE(twin->immobile_idle);
  EXPECT_TRUE(twin->face_enemy);
  EXPECT_EQ(twin->priority_mod, 1.0f) << "priority_mod is not copied";
  delete copy;
}

TEST_F(IdleGoal, activation_clears_the_reaction_bits_holds_an_immobile_body_and_deactivation_lets_go) {
  clip("IDLE", "idle");
  idle_goal goal(&ai());
  goal.immobile_idle = true;
  body->physical = new physical_interface_base(body);
  // Set by hand so that activation has something to clear; 0x4000 is the bit that wakes PRONE in
  // the ladder test.
  ai().flags |= 0x4000 | 0x8000 | 0x10000;
  ai().flags2 |= 0x100;
  goal.activate();
  EXPECT_EQ(ai().flags & (0x4000u | 0x8000u | 0x10000u), 0u);
  EXPECT_EQ(ai().flags2 & 0x100u, 0u);
  // The bit is held only between activation and deactivation; left behind, it would outlast the
  // goal that asked for it.
  EXPECT_TRUE(body->physical.base()->flags & 0x100u);
  goal.deactivate();
  EXPECT_FALSE(body->physical.base()->flags & 0x100u);
  EXPECT_EQ(slot0(), "") << "slot 0 stopped";
  // With this bit on the entity, deactivation leaves the clip in slot 0 playing instead of
  // stopping it.
  body->flag_word1 |= 0x4000000u;
  goal.activate();
  goal.deactivate();
  EXPECT_EQ(slot0(), "idle.anml") << "kept while the entity asks";
}

}  // namespace
}  // namespace zv
