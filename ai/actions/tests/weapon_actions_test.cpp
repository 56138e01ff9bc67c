// The gun and weapon-handling actions: the animation naming rule, timed, counted and continuous
// fire, the cock after each shot with its aimer, volleys of several guns, and the reload, cock,
// draw and holster on the action signal or the animation's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/item_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/goals/ai_goal.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_sound.h"
#include "core/base/memory.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "items/effect_info.h"
#include "items/effects/install_effects.h"
#include "items/item/install_items.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/testing/fake_item.h"
#include "items/testing/real_items.h"
#include "items/testing/weapon_double.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "visual/entity_anim.h"
#include "world/entity_kinds.h"
#include "world/entity_lists.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fake_item;
using testing_support::weapon_double;

// Checks the actions that fire, reload, cock, draw, holster and throw items, mostly against a
// weapon double that records trigger pulls, reloads and cocks. A typical test takes an action from
// its cache, gives it an item, calls start, updates it until it returns true, then calls stop and
// release. frame() moves the animations and refire timers on before the action sees them, so tests
// that wait for a clip or a refire delay use it; others call update directly and leave those
// clocks still. The last tests replace the double with real items read from small entity files
// written by the test.
class WeaponAction : public ai_test {
protected:
  WeaponAction() : body(make_entity("GUNNER")), ai(ai_of(body)) {}

  // The fixture owns the gun and the returned pointer stays good when the vector grows, since only
  // the unique_ptr moves. The name serves both as entity id and as item_name; the second is what
  // the animation names are built from.
  fake_item* make_gun(const char* name) {
    items.push_back(std::make_unique<fake_item>(entity_id(name), 0u, true, true));
    fake_item* g = items.back().get();
    g->item_name = pooled_string(name);
    return g;
  }
  std::string slot7(entity* e) const {
    entity_anim* a = e->get_anim(weapon_anim_slot);
    return a != nullptr ? a->name.c_str() : "";
  }
  // One frame: the animations and the guns' refire timers advance, then the action.
  bool frame(ai_action* a, float dt = 0.1f) {
    // The order matters: a clip or refire delay that runs out in this frame is seen by the action
    // in the same frame, and the frame counts in the tests below depend on that.
    world->frame_advance(dt);
    weapons.advance(dt);
    return a->update(dt);
  }
  template <class A>
  A* take() {
    // Taken for the first goal of the gunner's ai, so the gunner is the one who acts. Each take
    // needs a matching release.
    return A::cache::acquire(ai.goals[0]);
  }

  // Declared before the guns, so it is destroyed after them.
  weapon_double weapons;
  std::vector<std::unique_ptr<fake_item>> items;
  entity* body;
  ai_component& ai;
};

// For a rifle in the left hand the order is RELOAD_RIFLE_L, RELOAD_RIFLE, RELOAD_GUN_L,
// RELOAD_GUN. The third row therefore passes over the right-arm rifle clip and plays reload_gun_l,
// and the fourth falls through to the bare stem.
TEST_F(WeaponAction, the_animation_is_the_first_known_of_item_and_arm_then_item_then_stem_and_arm_then_stem) {
  struct row {
    const char* limb;
    std::vector<const char*> clips;
    const char* played;  // the file of the clip in slot 7, "" for none
  } rows[] = {
      {"BIP01 R HAND", {"RELOAD_RIFLE_R", "RELOAD_RIFLE", "RELOAD_GUN_R", "RELOAD_GUN"}, "reload_rifle_r.anml"},
      {"BIP01 R HAND", {"RELOAD_RIFLE", "RELOAD_GUN_R", "RELOAD_GUN"}, "reload_rifle.anml"},
      {"BIP01 L HAND", {"RELOAD_RIFLE_R", "RELOAD_GUN_L", "RELOAD_GUN"}, "reload_gun_l.anml"},
      {"BIP01 L HAND", {"RELOAD_GUN_R", "RELOAD_GUN"}, "reload_gun.anml"},
      {"HAND", {"RELOAD_RIFLE_R", "RELOAD_GUN_L", "RELOAD_GUN"}, "reload_gun.anml"},
      {"BIP01 R HAND", {}, ""},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.limb << " -> " << r.played);
    // A new entity for each row, so that clips registered for an earlier row cannot be found by a
    // later one.
    entity* e = make_entity(("LOADER" + std::to_string(n++)).c_str());
    create_anim_interface(*e);
    for (const char* c : r.clips) {
      std::string file = c;
      for (char& ch : file) ch = static_cast<char>(std::tolower(ch));
      clip(e, c, file.c_str(), 0.5f);
    }
    fake_item* gun = make_gun(("RIFLE_" + std::to_string(n)).c_str());
    // The entity ids differ from row to row, but the item name must be RIFLE in all of them to
    // match the clip names in the table.
    gun->item_name = pooled_string("RIFLE");
    weapons[*gun].limb = pooled_string(r.limb);
    auto* a = reload_action::cache::acquire(ai_of(e).goals[0]);
    a->set_gun(gun);
    a->start();
    EXPECT_EQ(slot7(e), r.played);
    // Only the last row, which has no clips, gets here. The other rows never update the action, so
    // they check just the choice made by start.
    if (*r.played == '\0') {
      EXPECT_TRUE(a->update(0.1f)) << "nothing to play: the reload happens at once and the action ends";
      EXPECT_EQ(weapons.reloads.size(), 1u);
    }
    a->stop();
    a->release();
    weapons.reloads.clear();
  }
}

TEST_F(WeaponAction, the_arm_suffix_reads_the_drawn_limb_and_without_one_the_candidates_pair_up) {
  struct row {
    // The arm letter has to stand as a word of its own: "BIP01 RL HAND" contains both letters and
    // still gives no suffix.
    const char* limb;
    const char* suffix;
  } rows[] = {{"BIP01 R HAND", "_R"}, {"BIP01 L HAND", "_L"}, {"BIP01 HAND", ""}, {"BIP01 RL HAND", ""}, {"", ""}};
  fake_item* gun = make_gun("PISTOL");
  for (const row& r : rows) {
    SCOPED_TRACE(r.limb);
    weapons[*gun].limb = pooled_string(r.limb);
    EXPECT_STREQ(arm_suffix(*gun), r.suffix);
    // With the right hand the four are COCK_PISTOL_R, COCK_PISTOL, COCK_GUN_R and COCK_GUN. With
    // an empty suffix the first equals the second and the third equals the fourth, so the list
    // keeps four entries and the order still holds.
    anim_name_text c[4];
    weapon_anim_candidates(*gun, "COCK_", "COCK_GUN", c);
    EXPECT_EQ(c[0].view(), std::string("COCK_PISTOL") + r.suffix);
    EXPECT_EQ(c[1].view(), "COCK_PISTOL");
    EXPECT_EQ(c[2].view(), std::string("COCK_GUN") + r.suffix);
    EXPECT_EQ(c[3].view(), "COCK_GUN");
  }
}

TEST_F(WeaponAction, a_long_item_name_is_tried_without_a_heap_block_and_one_past_a_table_key_is_passed_over) {
  // Every candidate of this item is longer than a short string keeps in place.
  fake_item* gun = make_gun("ASSAULT_RIFLE_MARK_2");
  weapons[*gun].limb = pooled_string("BIP01 R HAND");
  clip(body, "RELOAD_ASSAULT_RIFLE_MARK_2_R", "reload_long", 0.25f);
  auto* a = reload_action::cache::acquire(ai.goals[0]);
  a->set_gun(gun);
  a->start();  // the first play makes the slot's animation
  EXPECT_EQ(slot7(body), "reload_long.anml");
  a->stop();
  // The count is taken after one full start and stop, so whatever the first play had to create is
  // already there and the second start is measured alone.
  const uint64_t heap = mem_heap_calls();
  a->start();
  EXPECT_EQ(mem_heap_calls(), heap);
  EXPECT_EQ(slot7(body), "reload_long.anml");
  a->stop();
  a->release();

  anim_name_text c[4];
  fake_item* longer = make_gun("A_RIFLE_WHOSE_NAME_IS_FAR_TOO_LONG_FOR_A_KEY");
  // An item name too long for a key spoils only the candidates built from it; the bare stem stays
  // usable, so such an item can still play the common animation.
  weapon_anim_candidates(*longer, "RELOAD_", "RELOAD_GUN", c);
  EXPECT_TRUE(c[0].too_long());
  EXPECT_TRUE(c[1].too_long());
  EXPECT_EQ(c[3].view(), "RELOAD_GUN");
}

TEST_F(WeaponAction, each_handling_action_plays_its_own_stem_and_acts_at_the_end_without_a_signal) {
  fake_item* gun = make_gun("RIFLE");
  // The four actions have different types and setters, so each row carries a small function that
  // acquires its action, hands it the item and returns it as a plain ai_action.
  struct row {
    const char* stem;
    ai_action* (*make)(ai_goal*, entity*);
    const char* effect;
  } rows[] = {
      {"RELOAD_GUN",
       [](ai_goal* g, entity* i) -> ai_action* {
         auto* a = reload_action::cache::acquire(g);
         a->set_gun(i);
         return a;
       },
       "weapon::reload(RIFLE)"},
      {"COCK_GUN",
       [](ai_goal* g, entity* i) -> ai_action* {
         auto* a = cock_action::cache::acquire(g);
         a->set_gun(i);
         return a;
       },
       "weapon::cock(RIFLE)"},
      {"DRAW",
       [](ai_goal* g, entity* i) -> ai_action* {
         auto* a = draw_weapon_action::cache::acquire(g);
         a->set_item(i);
         return a;
       },
       "draw"},
      {"HOLSTER",
       [](ai_goal* g, entity* i) -> ai_action* {
         auto* a = holster_weapon_action::cache::acquire(g);
         a->set_item(i);
         return a;
       },
       "holster"},
  };
  // All four clips are registered before any action runs, so an action that picked another one's
  // stem would show the wrong file in slot 7.
  for (const row& r : rows) clip(body, r.stem, r.stem, 0.25f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.stem);
    // Set again for each row, because a cock acts only on a gun that needs it and the rows share
    // one gun.
    weapons[*gun].needs_cock = true;
    testing_support::call_log().clear();
    gun->events.clear();
    ai_action* a = r.make(ai.goals[0], gun);
    a->start();
    EXPECT_EQ(slot7(body), std::string(r.stem) + ".anml");
    // Starts at 1 to count the update that returns true. After 0.1 and 0.2 s the 0.25 s clip still
    // plays; at 0.3 s it is over, which gives 3.
    int frames = 1;
    while (!frame(a)) ++frames;
    EXPECT_EQ(frames, 3) << "done on the frame the 0.25 s animation ends";
    // Reload and cock show up in the call log, draw and holster in the gun's own events. Joining
    // both lists before comparing also catches an action that produces a second effect of the
    // other kind.
    std::vector<std::string> effects = testing_support::calls_with_prefix({"weapon::"});
    effects.insert(effects.end(), gun->events.begin(), gun->events.end());
    EXPECT_EQ(effects, std::vector<std::string>{r.effect}) << "once, at the end";
    a->stop();
    EXPECT_EQ(slot7(body), "") << "stop kills slot 7";
    a->release();
  }
}

TEST_F(WeaponAction, a_reload_acts_on_the_signal_frame_and_again_on_the_end_frame) {
  fake_item* gun = make_gun("RIFLE");
  // At 0.1 s a frame the clip ends on the fourth frame, so the signal raised for the second one
  // falls well inside it and the two reloads can be told apart.
  clip(body, "RELOAD_GUN", "reload_gun", 0.35f);
  for (bool cock_each_shot : {false, true}) {
    SCOPED_TRACE(cock_each_shot);
    weapons.reloads.clear();
    weapons[*gun].cock_each_shot = cock_each_shot;
    auto* a = take<reload_action>();
    a->set_gun(gun);
    // Raised too early on purpose: had start left it standing, the first frame would reload at
    // once and the empty list expected below would fail.
    body->raise_signal(entity::ANIM_ACTION);
    a->start();
    EXPECT_FALSE(body->test_raised(entity::ANIM_ACTION)) << "start clears a signal raised before it";
    EXPECT_FALSE(frame(a));
    EXPECT_TRUE(weapons.reloads.empty());
    body->raise_signal(entity::ANIM_ACTION);
    EXPECT_FALSE(frame(a));
    EXPECT_EQ(weapons.reloads.size(), 1u);
    EXPECT_FALSE(body->test_raised(entity::ANIM_ACTION)) << "the action consumed the signal";
    EXPECT_EQ(weapons[*gun].needs_cock, !cock_each_shot) << "a cock-after-each-shot gun needs no cock after it";
    while (!frame(a)) {
    }
    // One reload from the signal and one from the end of the clip. The end acts whether or not a
    // signal came, which is why a clip without a signal still reloads.
    EXPECT_EQ(weapons.reloads.size(), 2u);
    a->stop();
    a->release();
  }
}

TEST_F(WeaponAction, a_cock_action_cocks_only_a_gun_that_needs_it) {
  fake_item* gun = make_gun("RIFLE");
  for (bool needs : {true, false}) {
    SCOPED_TRACE(needs);
    weapons.cocks.clear();
    // The flag ends up false in both passes, but only the first gets there through a cock; the
    // count of cocks tells them apart.
    weapons[*gun].needs_cock = needs;
    auto* a = take<cock_action>();
    a->set_gun(gun);
    a->start();
    EXPECT_TRUE(a->update(0.1f)) << "no animation: done at once";
    EXPECT_EQ(weapons.cocks.size(), needs ? 1u : 0u);
    EXPECT_FALSE(weapons[*gun].needs_cock);
    a->stop();
    a->release();
  }
}

// start pulls the trigger once. The single update then finds the zero seconds used up, but still
// tries one more pull before it reports done: a gun with a 0.5 s delay refuses it and stays at 1,
// a gun without delay fires and reaches 2.
TEST_F(WeaponAction, timed_fire_of_zero_seconds_fires_at_start_and_once_more_only_when_the_gun_may_refire) {
  struct row {
    float refire_delay;
    size_t pulls;
  } rows[] = {{0.5f, 1}, {0.0f, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.refire_delay);
    // A new gun for each row, named GUN0 and GUN1 from the number made so far, so no refire delay
    // is left over from the previous row.
    fake_item* gun = make_gun(("GUN" + std::to_string(items.size())).c_str());
    weapons[*gun].refire_delay = r.refire_delay;
    weapons.triggers.clear();
    weapons.users.clear();
    auto* a = take<gun_fire_action>();
    a->init_timed(gun, 0.0f, nullptr);
    a->start();
    EXPECT_EQ(weapons.triggers.size(), 1u) << "one round at start";
    // Called without frame(), so the double's refire timers do not move and the delay from the
    // first round is still whole.
    EXPECT_TRUE(a->update(0.016f));
    EXPECT_EQ(weapons.triggers.size(), r.pulls);
    EXPECT_EQ(weapons.users.front(), body) << "the AI's entity pulls the trigger";
    a->stop();
    a->release();
  }
}

TEST_F(WeaponAction, counted_fire_ends_at_the_third_round_however_long_the_refire_delay) {
  fake_item* gun = make_gun("RIFLE");
  weapons[*gun].refire_delay = 0.35f;
  // A leftover count above the 3 rounds asked for: if start did not reset it, the fire would count
  // as finished before its three shots.
  weapons[*gun].rounds_fired = 7;
  auto* a = take<gun_fire_action>();
  a->init_rounds(gun, 3, nullptr);
  a->start();
  EXPECT_EQ(weapons[*gun].rounds_fired, 1) << "the count starts again at 0 for counted fire";
  // The first round leaves at start, before any frame. With the 0.35 s delay over only at the
  // fourth frame, the second round comes on frame 4 and the third on frame 8, which ends the
  // action.
  int frames = 1;
  while (!frame(a) && frames < 50) ++frames;
  EXPECT_EQ(weapons[*gun].rounds_fired, 3);
  EXPECT_EQ(weapons.triggers.size(), 3u);
  EXPECT_EQ(frames, 8) << "rounds at 0, 0.4 and 0.8 s (0.35 s refire, 0.1 s frames)";
  a->stop();
  a->release();
}

TEST_F(WeaponAction, a_gun_that_clicks_empty_ends_the_fire_in_that_update) {
  fake_item* gun = make_gun("RIFLE");
  // The only round goes at start, so the first update pulls on an empty gun. The 10 seconds are
  // far from over, which leaves the click as the reason for the end; the click is not counted as a
  // round.
  weapons[*gun].rounds_left = 1;
  auto* a = take<gun_fire_action>();
  a->init_timed(gun, 10.0f, nullptr);
  a->start();
  EXPECT_TRUE(a->update(0.1f)) << "the update whose pull clicks ends the fire";
  EXPECT_TRUE(weapons[*gun].empty);
  EXPECT_EQ(weapons[*gun].rounds_fired, 1);
  a->stop();
  a->release();
}

// For such a gun the trigger works as a switch: the pull at start sets firing_now, and the pull at
// stop clears it. Without that second pull the gun would go on streaming after the action. The
// fire time of 0.25 s runs out on the third frame of 0.1 s.
TEST_F(WeaponAction, a_continuous_gun_is_triggered_at_start_and_once_more_at_stop) {
  fake_item* gun = make_gun("BEAM");
  weapons[*gun].flags = gun_fire_action::continuous_fire;
  auto* a = take<gun_fire_action>();
  a->init_timed(gun, 0.25f, nullptr);
  a->start();
  EXPECT_EQ(weapons[*gun].flags & gun_fire_action::firing_now, gun_fire_action::firing_now);
  int frames = 1;
  while (!frame(a)) ++frames;
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(weapons.triggers.size(), 1u) << "not triggered again while it streams";
  a->stop();
  EXPECT_EQ(weapons.triggers.size(), 2u) << "the stop ends the stream";
  EXPECT_EQ(weapons[*gun].flags & gun_fire_action::firing_now, 0u);
  a->release();
}

// The first shot leaves during start, which goes straight on to play the cock clip. The gun keeps
// needs_cock until that clip ends, and the aimer is off for as long. The count of two rounds does
// not cut the last cock short: two shots give two cocks.
TEST_F(WeaponAction, a_cock_after_each_shot_gun_cocks_after_every_shot_with_its_aimer_off) {
  fake_item* gun = make_gun("SHOTGUN");
  weapons[*gun].cock_each_shot = true;
  weapons[*gun].rounds_left = 2;
  clip(body, "COCK_GUN", "cock_gun", 0.25f);
  aimer gun_aimer(&ai, packed_name("GUN"));
  gun_aimer.set_enabled(true);
  auto* a = take<gun_fire_action>();
  a->init_rounds(gun, 2, &gun_aimer);
  a->start();
  EXPECT_TRUE(a->cocking);
  EXPECT_EQ(slot7(body), "cock_gun.anml");
  // Checks that all bits of the mask are set and leaves the others open.
  EXPECT_EQ(body->get_anim(weapon_anim_slot)->flags & 0xA09u, 0xA09u);
  EXPECT_FALSE(gun_aimer.is_enabled()) << "off while the cock plays";
  EXPECT_TRUE(weapons[*gun].needs_cock);
  // One entry for each frame that did not finish the action. The aimer must be on in at least one
  // of them; looking only at its state after the loop would not show that it came back between the
  // two cocks.
  std::vector<bool> aimer_on;
  int frames = 0;
  while (!frame(a) && frames < 30) {
    aimer_on.push_back(gun_aimer.is_enabled());
    ++frames;
  }
  EXPECT_EQ(weapons.triggers.size(), 2u);
  EXPECT_EQ(weapons.cocks.size(), 2u) << "one cock after each of the two shots";
  EXPECT_TRUE(gun_aimer.is_enabled());
  EXPECT_NE(std::find(aimer_on.begin(), aimer_on.end(), true), aimer_on.end()) << "on again between the cocks";
  a->stop();
  a->release();
}

TEST_F(WeaponAction, stopped_while_cocking_the_aimer_comes_back_on) {
  fake_item* gun = make_gun("SHOTGUN");
  weapons[*gun].cock_each_shot = true;
  // A full second, so the stop right after start falls in the middle of the cock. The aimer was on
  // before the fire, and only stop is left to turn it on again.
  clip(body, "COCK_GUN", "cock_gun", 1.0f);
  aimer gun_aimer(&ai, packed_name("GUN"));
  gun_aimer.set_enabled(true);
  auto* a = take<gun_fire_action>();
  a->init_timed(gun, 5.0f, &gun_aimer);
  a->start();
  ASSERT_FALSE(gun_aimer.is_enabled());
  a->stop();
  EXPECT_TRUE(gun_aimer.is_enabled());
  a->release();
}

// With no clip to wait for, the action neither enters the cocking state nor touches the aimer, and
// no cock is recorded. The gun must still deliver its three rounds instead of waiting for a cock
// that never ends.
TEST_F(WeaponAction, a_cock_without_animation_is_skipped_and_the_gun_keeps_firing) {
  fake_item* gun = make_gun("SHOTGUN");
  weapons[*gun].cock_each_shot = true;
  aimer gun_aimer(&ai, packed_name("GUN"));
  gun_aimer.set_enabled(true);
  auto* a = take<gun_fire_action>();
  a->init_rounds(gun, 3, &gun_aimer);
  a->start();
  EXPECT_FALSE(a->cocking);
  EXPECT_TRUE(gun_aimer.is_enabled());
  while (!a->update(0.1f)) {
  }
  EXPECT_EQ(weapons.triggers.size(), 3u);
  EXPECT_TRUE(weapons.cocks.empty());
  a->stop();
  a->release();
}

TEST_F(WeaponAction, three_guns_in_two_volleys_fire_six_shots_in_list_order_every_interval_with_one_sound) {
  fake_item* guns[] = {make_gun("GUN_A"), make_gun("GUN_B"), make_gun("GUN_C")};
  testing_support::recording_sound& sound = testing_support::record_sounds(*body);
  auto* a = fire_multiple_action::cache::acquire(ai.goals[0]);
  // An interval of 0.2 s, two volleys and three guns. Each shot takes one gun and the interval
  // runs between shots, not between volleys, so six shots end at 1.2 s.
  a->init(0.2f, 2, 99.0f, 3);
  for (fake_item* g : guns) a->add_gun(g);
  a->start();
  std::vector<int> shot_frames;
  int frames = 0;
  bool done = false;
  while (!done && frames < 100) {
    ++frames;
    const size_t before = weapons.triggers.size();
    done = a->update(0.1f);
    // A shot is noticed by the list of pulls growing during the update. The result is the frame
    // numbers 2, 4 and so on, the first shot being a whole interval after the start.
    if (weapons.triggers.size() != before) shot_frames.push_back(frames);
  }
  EXPECT_EQ(shot_frames, (std::vector<int>{2, 4, 6, 8, 10, 12})) << "one shot every 0.2 s";
  EXPECT_EQ(weapons.triggers,
            (std::vector<entity*>{guns[0], guns[1], guns[2], guns[0], guns[1], guns[2]}));
  EXPECT_EQ(sound.groups, std::vector<std::string>{"FIRE_MULTIPLE"});
  a->stop();
  // stop empties the list, so a later user of the cached action has to add its guns again.
  EXPECT_TRUE(a->guns.empty());
  a->release();
}

// Two guns without rounds give two clicks in the first pass. The second pass still pulls both
// triggers, finds both guns empty and ends the action, so there are 4 pulls and not the 10 of five
// full volleys.
TEST_F(WeaponAction, volleys_end_after_a_pass_in_which_every_gun_was_empty_or_at_once_without_guns) {
  fake_item* guns[] = {make_gun("GUN_A"), make_gun("GUN_B")};
  for (fake_item* g : guns) weapons[*g].rounds_left = 0;
  auto* a = fire_multiple_action::cache::acquire(ai.goals[0]);
  a->init(0.1f, 5, 0.0f, 2);
  for (fake_item* g : guns) a->add_gun(g);
  a->start();
  int frames = 1;
  while (!a->update(0.1f) && frames < 50) ++frames;
  EXPECT_EQ(weapons.triggers.size(), 4u) << "the first pass clicks, the second finds every gun empty";
  a->stop();
  a->release();

  auto* none = fire_multiple_action::cache::acquire(ai.goals[0]);
  // The other end of the range: three volleys are asked for, but with an empty gun list the first
  // update must finish instead of waiting for a shot.
  none->init(0.1f, 3, 0.0f, 0);
  none->start();
  EXPECT_TRUE(none->update(0.1f)) << "no guns: done at once";
  none->stop();
  none->release();
}

TEST_F(WeaponAction, a_stop_request_ends_the_volleys_and_a_reused_action_starts_without_it) {
  fake_item* gun = make_gun("GUN_A");
  auto* a = fire_multiple_action::cache::acquire(ai.goals[0]);
  a->init(0.1f, 3, 0.0f, 1);
  a->add_gun(gun);
  a->start();
  // The request is set between start and the first update. That update would otherwise be due to
  // fire, as its 0.1 s equals the interval, so the empty trigger list shows that the request is
  // looked at before the shot.
  a->stop_request = true;
  EXPECT_TRUE(a->update(0.1f));
  EXPECT_TRUE(weapons.triggers.empty());
  a->stop();
  a->release();
  auto* again = fire_multiple_action::cache::acquire(ai.goals[0]);
  // The rest of the test means something only if the cache hands back the same instance, which
  // still carries whatever stop and release left in it.
  ASSERT_EQ(again, a);
  again->init(0.1f, 1, 0.0f, 1);
  again->add_gun(gun);
  again->start();
  EXPECT_TRUE(again->update(0.1f));
  EXPECT_EQ(weapons.triggers.size(), 1u) << "the old request does not end the new use";
  again->stop();
  again->release();
}

// The draw follows the same rule as the reload: the signal on the second frame draws once and the
// end of the 0.35 s clip draws again. An item may therefore be drawn twice in one action and has
// to bear it.
TEST_F(WeaponAction, a_draw_acts_on_the_signal_frame_and_again_on_the_end_frame) {
  fake_item* gun = make_gun("RIFLE");
  clip(body, "DRAW", "draw", 0.35f);
  auto* a = take<draw_weapon_action>();
  a->set_item(gun);
  a->start();
  EXPECT_FALSE(frame(a));
  body->raise_signal(entity::ANIM_ACTION);
  EXPECT_FALSE(frame(a));
  EXPECT_EQ(gun->events, std::vector<std::string>{"draw"});
  while (!frame(a)) {
  }
  EXPECT_EQ(gun->events, (std::vector<std::string>{"draw", "draw"})) << "the end frame acts as well";
  a->stop();
  a->release();
}

TEST_F(WeaponAction, an_action_whose_item_is_gone_is_done_at_its_next_update) {
  // Owned here and not by the fixture, so the test can destroy it while both actions still refer
  // to it.
  auto gun = std::make_unique<fake_item>(entity_id("DOOMED"), 0u, true, true);
  auto* fire = take<gun_fire_action>();
  fire->init_timed(gun.get(), 5.0f, nullptr);
  auto* reload = take<reload_action>();
  reload->set_gun(gun.get());
  // The gun dies after both actions were given it and before they start. start has to cope with
  // the missing item as well, and the update then reports done without a pull, even though the
  // fire still had 5 s to run.
  gun.reset();
  fire->start();
  reload->start();
  EXPECT_TRUE(fire->update(0.1f));
  EXPECT_TRUE(reload->update(0.1f));
  EXPECT_TRUE(weapons.triggers.empty());
  fire->stop();
  fire->release();
  reload->stop();
  reload->release();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The real items for a test's scope: guns from their entity files in place of the double.
struct real_guns : testing_support::real_items {
  real_guns() : real_items(GUN_CHUNKS) {}
};

TEST_F(WeaponAction, with_a_real_rifle_counted_fire_ends_at_the_third_round_and_the_empty_clip_ends_the_next_fire) {
  real_guns scope;
  make_entity_maker();
  write("items/rifle.ent", "NEWENT node rifle gun chunkend");
  write("items/rifle.enx", "item: GUN chunkend gun_effects: ammo: ammo_per_clip 3 reload_time 0.35 chunkend chunkend");
  // The name is given without an extension: the .ent file names the node and its kind, the .enx
  // file adds the gun's data, here a clip of 3 and the 0.35 s used as the delay between rounds.
  entity* rifle = maker->create_from_file(pooled_string("items\\rifle"), entity_id("RIFLE"), po(), 0u);
  ASSERT_TRUE(rifle->is_a_gun());
  body->add_item(rifle);
  // Carried, the rifle ages with the world's always-active entities.
  auto real_frame = [&](ai_action* a) {
    world->frame_advance(0.1f);
    return a->update(0.1f);
  };
  auto* a = take<gun_fire_action>();
  a->init_rounds(rifle, 3, nullptr);
  a->start();
  int frames = 1;
  while (!real_frame(a) && frames < 50) ++frames;
  EXPECT_EQ(weapon::rounds_fired(*rifle), 3);
  // A fresh gun needs its cock, so the start pulls nothing; without a cock animation the rounds
  // come at the first update and then every 0.4 s: at 0.1, 0.5 and 0.9 s.
  EXPECT_EQ(frames, 9);
  // The clip is used up after three rounds, but the gun counts as empty only once a pull has
  // clicked. The second fire below relies on this.
  EXPECT_FALSE(weapon::is_empty(*rifle));
  a->stop();
  a->release();

  auto* b = take<gun_fire_action>();
  b->init_timed(rifle, 10.0f, nullptr);
  b->start();
  frames = 1;
  while (!real_frame(b) && frames < 50) ++frames;
  EXPECT_TRUE(weapon::is_empty(*rifle)) << "the fourth pull clicks";
  // The 0.35 s delay after the third round may still be running when the second fire starts. It is
  // over within four frames of 0.1 s, so the click has to come by the fifth.
  EXPECT_LE(frames, 5) << "the fire ends with the click, not after its 10 s";
  EXPECT_EQ(weapon::rounds_fired(*rifle), 3);
  b->stop();
  b->release();
}

TEST_F(WeaponAction, with_a_real_grenade_a_throw_at_a_point_6_away_leaves_at_6_across_and_2_205_up) {
  real_guns scope;
  // Set before the maker creates the entity, because the thrown node in the .ent file has to be
  // turned into a thrown item while it is read.
  get_entity_kind_readers().read_thrown_item = get_entity_kind_makers().thrown_item;
  make_entity_maker();
  write("items/frag.ent", "NEWENT node frag thrown chunkend");
  write("items/frag.enx", "item: THROWN chunkend");
  entity* frag = maker->create_from_file(pooled_string("items\\frag"), entity_id("FRAG"), po(), 0u);
  ASSERT_TRUE(frag->is_a_thrown_item());
  body->add_item(frag);
  auto* a = take<item_throw_action>();
  a->init_at_point(frag, body->get_abs_position() + vector3d(6.0f, 0.0f, 0.0f));
  a->start();
  // Only the action is updated and the world stands still, so the grenade has not moved and its
  // pending change is still the one the throw gave it. Ten updates are the limit if no throw
  // comes.
  for (int frames = 0; frames < 10 && !a->update(0.1f); ++frames) {
  }
  // Has to stop the test here, since back() on an empty list is undefined.
  ASSERT_FALSE(flying_grenades().empty());
  auto* g = static_cast<grenade*>(flying_grenades().back().get());
  ASSERT_NE(g, nullptr);
  const vector3d v = get_physical_interface(*g)->pending_change;
  EXPECT_NEAR(v.x, 6.0f, 1e-3f);
  EXPECT_NEAR(v.y, 2.205f, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
  a->stop();
  a->release();
  // The list of flying grenades is shared beyond this test, so it is emptied before the next one
  // looks at it.
  thrown_item::clear_all_grenades();
}

TEST_F(WeaponAction, a_real_grenade_spares_the_vehicle_of_a_thrower_who_asks_to_be_spared) {
  real_guns scope;
  get_entity_kind_readers().read_thrown_item = get_entity_kind_makers().thrown_item;
  make_entity_maker();
  ai_component& mount = make_ai("MOUNT");
  // The link is made from both sides: the mount knows its driver and the gunner knows its vehicle.
  mount.ensure_vehicle_link().driver = &ai;
  ai.ensure_vehicle_link().vehicle = &mount;
  struct row {
    const char* damage_flags;
    bool mount_hit;
  } rows[] = {{"", true}, {"dont_hit_owner", false}};
  int n = 0;
  for (const row& r : rows) {
    const std::string base = "charge" + std::to_string(n++);
    write("items/" + base + ".ent", "NEWENT node " + base + " thrown chunkend");
    // The flag word goes inside the damage section. The first charge has none and may hit the
    // mount; the second has dont_hit_owner, which must cover the vehicle its owner drives as well
    // as the owner.
    write("items/" + base + ".enx",
          std::string("item: THROWN chunkend thrown_item_effects: damage: ") + r.damage_flags + " chunkend chunkend");
    auto* t = dynamic_cast<thrown_item*>(
        maker->create_from_file(pooled_string(("items\\" + base).c_str()), entity_id(base.c_str()), po(), 0u));
    ASSERT_NE(t, nullptr);
    t->set_owner(body);
    // Confirms that the mount leads back to the thrower, without which the second row could not
    // tell the mount from any other entity.
    EXPECT_EQ(vehicle_partner(mount.owner), body);
    EXPECT_EQ(t->can_hit(mount.owner), r.mount_hit) << r.damage_flags;
  }
  // Both ends are cut before the fixture tears down, so neither ai is destroyed while the other
  // still points to it.
  mount.vehicle_link->driver = nullptr;
  ai.vehicle_link->vehicle = nullptr;
}

}  // namespace
}  // namespace zv
