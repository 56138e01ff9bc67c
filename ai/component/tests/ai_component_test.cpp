// The AI component: its construction and its place in ai_list, the shared state of a level's
// first AI and its release with the last, the copy of a prototype's component, disabling, and the
// scrub of everything that names an AI that goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/actions/pooled_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/combos/combo_table.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/disable_goal.h"
#include "ai/goals/idle_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/testing/ai_fixture.h"
#include "ai/voice/voice.h"
#include "core/testing/math_expect.h"
#include "items/effect_info.h"

namespace zv {
namespace {

using testing_support::ai_test;

class AiComponent : public ai_test {};

// Buckets go round modulo 5 in creation order, so the seventh AI, index 6, lands in bucket 1.
// Every entity that got a component must also have been marked movable.
TEST_F(AiComponent, seven_ais_are_listed_in_creation_order_with_buckets_0_to_4_then_0_and_1) {
  std::vector<ai_component*> made;
  for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6", "A7"}) made.push_back(&make_ai(name));
  EXPECT_EQ(listed(), made);
  std::vector<int> buckets;
  for (ai_component* ai : made) buckets.push_back(ai->frame_bucket);
  EXPECT_EQ(buckets, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
  for (const auto& e : entities) EXPECT_TRUE(e->flag_word1 & F1_MOVABLE) << e->id.get_name().c_str();
}

// The expected values come from drawing the same seeded sequence by hand before the AI is made. An
// extra draw or a changed order in the constructor shifts the numbers and fails the test.
TEST_F(AiComponent, a_new_component_starts_awake_with_its_disable_goal_and_its_random_timers_drawn_in_order) {
  zv_srand(77);
  // The eye's and the ear's start timers come first (step 2), then the AI's own.
  const float eye = zv_rand_unit(), ear = zv_rand_unit();
  const float r1 = zv_rand_unit(), r2 = zv_rand_signed(), r3 = zv_rand_unit();
  // Seeds again, so the constructor starts from the same first number as the draws above.
  zv_srand(77);
  ai_component& ai = make_ai("GUARD");
  EXPECT_FLOAT_EQ(ai.eye->update_timer, eye * 0.25f);
  EXPECT_FLOAT_EQ(ai.ear->update_timer, ear * 0.2f);
  // The whole word is compared, so a flag added to the constructor's starting set has to be added
  // here too.
  EXPECT_EQ(ai.flags, ai_interface::ACTIVE | 0x200u | 0x2000000u | 0x4000000u);
  EXPECT_EQ(ai.flags2, 0u);
  // Falls within the first threat_freq period of 0.5, so AIs made together do not scan together.
  EXPECT_FLOAT_EQ(ai.threat_timer, r1 * 0.5f);
  EXPECT_FLOAT_EQ(ai.callout_timer, 5.0f + 2.0f * r2);
  EXPECT_FLOAT_EQ(ai.fear_timer, r3 * 0.25f);
  EXPECT_EQ(ai.threat_freq, 0.5f);
  EXPECT_EQ(ai.own_cue.flags, 0xB6);
  EXPECT_EQ(ai.own_cue.decay, 25.0f);
  EXPECT_EQ(ai.own_cue.lifetime, -1.0f);
  EXPECT_GT(ai.own_cue.id, 0);
  ASSERT_EQ(ai.goals.size(), 1u);
  EXPECT_EQ(ai.goals[0], ai.disable_goal_ref);
  EXPECT_EQ(ai.goals[0]->type_name, packed_name("DISABLE"));
  EXPECT_TRUE(test::vec_near(ai.mount_offset.position, vector3d(0, 1, 0), 0.0f));
  EXPECT_FALSE(ai.mount_offset.valid);
  EXPECT_TRUE(ai.first_frame);
  EXPECT_FALSE(ai.frame_token);
  EXPECT_EQ(ai.loco, nullptr);
  EXPECT_EQ(ai.get_locomotion_kind(), locomotion::BASE) << "0 without a locomotion";
  EXPECT_EQ(ai.locomotion_kind(), ai_interface::NO_LOCOMOTION) << "the collision pass's answer";
}

// Follows the pools through one level and into the next: filled by the first AI, kept while any AI
// lives, emptied with the last, then filled again to the table's counts.
TEST_F(AiComponent, the_first_ai_fills_the_pools_and_the_last_empties_them_and_the_next_level_starts_afresh) {
  const struct {
    const char* name;
    int count;
  } pools[] = {{"anim_action", 5},        {"melee_strike_action", 5}, {"melee_item_action", 2},
               {"gun_fire_action", 6},    {"reload_action", 2},       {"cock_action", 2},
               {"draw_weapon_action", 3}, {"holster_weapon_action", 3}, {"item_throw_action", 2},
               {"item_launch_action", 2}, {"hit_switch_action", 2},   {"goto_command", 15},
               {"path_goto_command", 15}, {"face_command", 5}};
  // Size and order must both match, since the names are compared index by index below.
  ASSERT_EQ(pool_prefill_table().size(), std::size(pools));
  for (size_t i = 0; i < std::size(pools); ++i) EXPECT_STREQ(pool_prefill_table()[i].class_name, pools[i].name);
  entity* first = make_entity("FIRST");
  make_entity("SECOND");
  for (const auto& p : pools) EXPECT_EQ(find_pool_prefill(p.name)->instances(), p.count) << p.name;
  // A pool taken from beyond its count grows and is not topped down.
  anim_action* taken[6];
  // The pool starts with 5 instances, so the sixth acquire has to create one. Releasing them
  // returns all six to the cache and the count stays at 6.
  for (anim_action*& a : taken) a = anim_action::cache::acquire(nullptr);
  EXPECT_EQ(anim_action::cache::count(), 6);
  for (anim_action* a : taken) a->release();
  // SECOND is still alive, so the shared state must survive the removal of the AI that created it.
  remove(first);
  EXPECT_EQ(anim_action::cache::count(), 6) << "the caches live while an AI does";
  // Destroys the last AI, which releases the list, the pools and the shared hit reactions.
  entities.clear();
  EXPECT_EQ(ai_component::ai_list, nullptr);
  for (const auto& p : pools) EXPECT_EQ(find_pool_prefill(p.name)->instances(), 0) << p.name;
  EXPECT_EQ(ai_component::hit_reaction_a, nullptr);

  // The first AI after an empty level restarts the bucket and frame counters, and the grown
  // anim_action pool is back at 5 rather than 6.
  ai_component& next = make_ai("NEXT_LEVEL");
  EXPECT_EQ(next.frame_bucket, 0);
  EXPECT_EQ(ai_component::frame_counter, 0);
  for (const auto& p : pools) EXPECT_EQ(find_pool_prefill(p.name)->instances(), p.count) << p.name;
  ASSERT_NE(ai_component::hit_reaction_a, nullptr);
  EXPECT_STREQ(ai_component::hit_reaction_a->entity_name.c_str(), "fx\\zvgothitreacta");
  EXPECT_EQ(ai_component::hit_reaction_a->cache_count, 6);
  EXPECT_FLOAT_EQ(ai_component::hit_reaction_b->lifetime, 0.15f);
}

// Sets up a prototype from text and direct field writes, copies it onto a body with fewer members,
// then checks which parts the copy owns itself and which it shares.
TEST_F(AiComponent, a_copy_takes_the_prototypes_file_given_set_up_by_its_rules) {
  make_entity_maker();
  // Has to exist before read, because the prototype's text names it as its combo_file.
  write("guard.cmb", "anims\\ MOVES: MOVE JAB ANIM jab chunkend chunkend COMBOS: chunkend");
  conglomerate* proto_body = make_conglomerate("PROTO", {"HEAD", "NECK"});
  ai_component& proto = ai_of(proto_body);
  read(proto,
       "goals: idle: fidget_time 4 chunkend patrol: priority_mod 3 chunkend force_goal PATROL chunkend\n"
       "locomotion: type walk chunkend patrol_id 7\n"
       "teams: team EVIL_2 team_id 5 enemy: GOOD chunkend chunkend\n"
       "threat_freq 0.8 melee_distance 2.5 cosmetic detector force_simple_shadow combo_file guard.cmb\n"
       "aimers: head HEAD chunkend gun GUN_ARM chunkend chunkend\n"
       "dropshadow SELF 1.0 dropshadow HEAD 0.5 dropshadow NECK 0.25\n"
       "vehicle: name seat offset: RIDER pos 0 1.2 0 node SEAT chunkend chunkend\n"
       "grapple: offset: HOLD pos 0 2 0 chunkend chunkend\n"
       "chunkend\n");
  // Set directly and not through the text, so the copy can only get these two from the prototype's
  // fields.
  proto.base_visibility = 0.5f;
  proto.target_priority = 3.0f;
  ASSERT_EQ(proto.drop_shadows.size(), 3u);

  // Has no NECK, unlike the prototype, so that the third shadow has no member to attach to.
  conglomerate* copy_body = make_conglomerate("COPY", {"HEAD"});
  ai_component& copy = ai_of(copy_body);
  copy.copy_from(proto);

  // Its own DISABLE goal plus the copied IDLE and PATROL; the prototype's DISABLE goal is not
  // copied as a fourth.
  ASSERT_EQ(copy.goals.size(), 3u);
  EXPECT_EQ(copy.goals[0], copy.disable_goal_ref) << "its own DISABLE goal stays first";
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_NE(copy.goals[i], proto.goals[i]);
    EXPECT_EQ(copy.goals[i]->type_name, proto.goals[i]->type_name);
    EXPECT_EQ(copy.goals[i]->owner, &copy);
  }
  // The cast relies on the goals keeping the order of the text, with IDLE right after DISABLE.
  EXPECT_EQ(static_cast<idle_goal*>(copy.goals[1])->fidget_time, 4.0f);
  // The forced goal has to be matched to the copy's list; the prototype's pointer would name a
  // goal that belongs to another AI.
  EXPECT_EQ(copy.forced_goal, copy.goals[2]) << "the forced goal is the copy's own PATROL";
  ASSERT_EQ(copy.aimers.size(), 2u);
  for (aimer* a : copy.aimers) EXPECT_FALSE(a->enabled) << a->name.c_str();
  EXPECT_EQ(copy.aimers[1]->name, packed_name("GUN_ARM"));
  // Shadows under the same members; a member the copy lacks gives the copy's own entity.
  ASSERT_EQ(copy.drop_shadows.size(), 3u);
  EXPECT_EQ(copy.drop_shadows[0].node.get(), copy_body);
  EXPECT_EQ(copy.drop_shadows[1].node.get(), copy_body->get_member(pooled_string("HEAD")));
  EXPECT_EQ(copy.drop_shadows[2].node.get(), copy_body);
  EXPECT_EQ(copy.drop_shadows[1].size, 0.5f);
  EXPECT_NE(copy.drop_shadows[0].shadow.get(), proto.drop_shadows[0].shadow.get());
  ASSERT_NE(copy.loco, nullptr);
  EXPECT_EQ(copy.loco->kind, locomotion::WALK);
  EXPECT_EQ(copy.loco->patrol_id, 7);
  EXPECT_EQ(copy.team, proto.team);
  // The enemy word GOOD stands for the whole group, which is bits 8-15 of the mask.
  EXPECT_EQ(copy.enemy_teams, 0xff00u);
  EXPECT_EQ(copy.threat_freq, 0.8f);
  // The copy draws or keeps a timer of its own, so only the upper bound, one period of 0.8, can be
  // checked.
  EXPECT_LE(copy.threat_timer, 0.8f);
  EXPECT_EQ(copy.melee_distance, 2.5f);
  EXPECT_EQ(copy.flags & (ai_interface::COSMETIC | ai_component::DETECTOR), ai_interface::COSMETIC | ai_component::DETECTOR);
  EXPECT_TRUE(copy.flags2 & ai_component::FORCE_SIMPLE_SHADOW);
  ASSERT_NE(copy.combos, nullptr);
  // The combo table is the copy's own object, unlike the link offsets below.
  EXPECT_NE(copy.combos, proto.combos);
  EXPECT_EQ(copy.combos->moves.size(), 1u);
  // The link offsets are shared, counted once per holder.
  ASSERT_NE(copy.vehicle_link, nullptr);
  EXPECT_STREQ(copy.vehicle_link->name.c_str(), "SEAT");
  // The same object and not an equal one: prototype and copy each hold one reference, hence 2.
  EXPECT_EQ(copy.vehicle_link->offsets, proto.vehicle_link->offsets);
  EXPECT_EQ(copy.vehicle_link->offsets->references, 2);
  ASSERT_NE(copy.grapple_link, nullptr);
  EXPECT_EQ(copy.grapple_link->offsets, proto.grapple_link->offsets);
  EXPECT_EQ(copy.base_visibility, 0.5f);
  EXPECT_EQ(copy.target_priority, 3.0f);
  // Removing the copy must drop its reference only; the prototype still uses the offsets.
  remove(copy_body);
  EXPECT_EQ(proto.vehicle_link->offsets->references, 1) << "the copy gave its reference back";
}

// Three AIs cover the cases: a plain one, a cosmetic one and a cosmetic one that is a hero. The
// bool argument decides whether cosmetic AIs that are no heroes are included.
TEST_F(AiComponent, disabling_counts_nested_levels_and_every_ai_but_the_cosmetic_ones_that_are_no_heroes) {
  ai_component& plain = make_ai("PLAIN");
  ai_component& scenery = make_ai("SCENERY");
  scenery.set_flags(ai_interface::COSMETIC, true);
  entity* hero = make_entity("HERO");
  ai_of(hero).set_flags(ai_interface::COSMETIC, true);
  // Being in the world's hero list is what makes the AI a hero here; the entity's name plays no
  // part.
  world->heroes[0] = hero;
  world->hero_count = 1;
  plain.pop_disable();
  EXPECT_EQ(plain.disable_count, 0) << "never below 0";
  disable_all_ais(false);
  EXPECT_EQ(plain.disable_count, 1);
  EXPECT_EQ(scenery.disable_count, 0);
  EXPECT_EQ(ai_of(hero).disable_count, 1) << "a cosmetic hero is chosen";
  // With true the scenery is included, so the counts become 2 for plain and 1 for scenery.
  disable_all_ais(true);
  EXPECT_EQ(scenery.disable_count, 1);
  EXPECT_EQ(plain.disable_count, 2);
  // With false the scenery is passed over here as well, so its single level from the call above
  // stays.
  enable_all_ais(false);
  EXPECT_EQ(plain.disable_count, 1) << "one level undone";
  EXPECT_EQ(scenery.disable_count, 1);
  // Takes the hero out of the world again, so that its list does not name an entity the fixture is
  // about to destroy.
  world->heroes[0] = nullptr;
  world->hero_count = 0;
}

// A goal that holds one running action, as a goal does in the middle of its work.
class busy_goal : public ai_goal {
public:
  explicit busy_goal(ai_component* owning) : ai_goal(owning) { type_name = packed_name("BUSY"); }
  ai_goal* clone(ai_component* o) override { return new busy_goal(o); }
  float compute_priority(float) override { return priority = 5.0f; }
};

// Ties the doomed AI to two others through each kind of link, both raw AI pointers and entity
// references, then removes its body. A pointer left behind would be followed by the survivors'
// next update.
TEST_F(AiComponent, an_ai_that_goes_mid_action_leaves_nothing_that_names_it) {
  entity* doomed_body = make_entity("DOOMED");
  ai_component& doomed = ai_of(doomed_body);
  ai_component& hunter = make_ai("HUNTER");
  ai_component& rider = make_ai("RIDER");
  auto* goal = new busy_goal(&doomed);
  doomed.add_goal(goal);
  anim_action* action = anim_action::cache::acquire(goal);
  goal->start_action(action);
  // The fields are written directly, so the attacker entry that set_threat would make has to be
  // added by hand.
  hunter.threat.ai = &doomed;
  hunter.threat.target = doomed_body;
  doomed.add_attacker(&hunter);
  // The opposite direction: the survivor's own attackers list must lose the doomed AI too.
  hunter.add_attacker(&doomed);
  hunter.receiver->held.sender = &doomed;
  hunter.receiver->held.subject = doomed_body;
  rider.ensure_vehicle_link().vehicle = &doomed;
  doomed.ensure_vehicle_link().driver = &rider;
  hunter.ensure_grapple_link().carrying = &doomed;
  hunter.desired_threat = doomed_body;
  hunter.melee_partner = doomed_body;

  remove(doomed_body);
  EXPECT_EQ(listed(), (std::vector<ai_component*>{&hunter, &rider}));
  EXPECT_EQ(hunter.threat.ai, nullptr);
  EXPECT_EQ(hunter.get_target(), nullptr);
  EXPECT_TRUE(hunter.attackers.empty());
  EXPECT_EQ(hunter.receiver->held.sender, nullptr);
  EXPECT_EQ(hunter.receiver->held.subject.get(), nullptr);
  EXPECT_EQ(rider.vehicle_link->vehicle, nullptr);
  EXPECT_EQ(hunter.grapple_link->carrying, nullptr);
  EXPECT_EQ(hunter.desired_threat.get(), nullptr);
  EXPECT_EQ(hunter.melee_partner.get(), nullptr);
  // The action it ran is back in its cache, stopped and without an owner.
  EXPECT_EQ(anim_action::cache::used_count(), 0);
  // The action returned last sits at the front of the free list, which shows that this very object
  // came back and was not deleted.
  EXPECT_EQ(anim_action::cache::free_list().front(), action);
  EXPECT_FALSE(action->is_running());
  EXPECT_EQ(action->owner, nullptr);
}

// A goal of its own type; its destructor asks its AI for the other goal, as goals that tidy up do.
class named_goal : public ai_goal {
public:
  named_goal(ai_component* owning, const char* type, const char* asks_for) : ai_goal(owning), asks_for_(asks_for) {
    type_name = packed_name(type);
  }
  // Searches the AI's goal list during its own destruction. If the list still named a goal already
  // deleted, the write to priority_mod would go into freed memory.
  ~named_goal() override {
    if (ai_goal* other = owner->find_goal(packed_name(asks_for_))) other->priority_mod = 3.0f;
  }
  ai_goal* clone(ai_component* o) override { return new named_goal(o, "CLONE", asks_for_); }
  float compute_priority(float) override { return priority = 1.0f; }

private:
  // Only the pointer is kept, so the name must outlive the goal; the tests pass string literals.
  const char* asks_for_;
};

// A running action whose stop gives FALLING back its priority, as the thrummer's spinner does.
class spin_like_action : public pooled_action<spin_like_action> {
public:
  explicit spin_like_action(ai_goal* g = nullptr) : cached(g) {}
  bool update(float) override { return false; }
  // Needs the AI and its goals to be still reachable at the moment of the stop. The counter goes
  // up only when FALLING is found, so a stop that comes too late shows up as a missing count.
  void stop() override {
    if (ai_component* ai = get_ai()) {
      if (ai_goal* fall = ai->find_goal(packed_name("FALLING"))) {
        fall->priority_mod = 2.0f;
        ++stops_that_found_falling;
      }
    }
    ai_action::stop();
  }
  // Static, so it can be read after the AI is gone; each case sets it back to 0.
  static inline int stops_that_found_falling = 0;
};

// Two goals ask for each other, and the running action asks for FALLING. Whichever goal is deleted
// first, the action has to be stopped before either goes, so both list orders are tried.
TEST_F(AiComponent, an_ai_that_goes_stops_its_goals_actions_while_every_goal_is_whole) {
  struct teardown_case {
    const char* name;
    bool falling_first;  // the goal the stop asks for is deleted before the one that runs it
  };
  const teardown_case cases[] = {{"the asked-for goal listed first", true}, {"listed after", false}};
  make_ai("WITNESS");  // another AI keeps the action pools while the thrummer goes
  for (const teardown_case& c : cases) {
    SCOPED_TRACE(c.name);
    entity* body = make_entity("THRUMMER");
    ai_component& ai = ai_of(body);
    auto* falling = new named_goal(&ai, "FALLING", "BATTLE");
    auto* battle = new named_goal(&ai, "BATTLE", "FALLING");
    // The place of this call decides the list order: FALLING is added either before BATTLE or
    // after it.
    if (c.falling_first) ai.add_goal(falling);
    ai.add_goal(battle);
    if (!c.falling_first) ai.add_goal(falling);
    ai.current_goal = battle;
    spin_like_action* spin = spin_like_action::cache::acquire(battle);
    battle->start_action(spin);
    spin_like_action::stops_that_found_falling = 0;

    remove(body);
    // Exactly 1: 0 would mean the stop came too late or not at all, and 2 that the action was
    // stopped twice.
    EXPECT_EQ(spin_like_action::stops_that_found_falling, 1) << "the stop found FALLING whole";
    EXPECT_EQ(spin_like_action::cache::used_count(), 0);
    EXPECT_FALSE(spin->is_running());
    EXPECT_EQ(spin->owner, nullptr);
  }
}

// Covers both ways a component can be held: by an entity's slot, which must be left empty, and by
// the list alone.
TEST_F(AiComponent, destroy_all_ais_empties_every_entitys_slot_and_deletes_a_component_without_one) {
  entity* a = make_entity("A");
  entity* b = make_entity("B");
  // No entity owns this one, so only destroy_all_ais can delete it.
  new ai_component(nullptr);  // listed, with no entity to empty
  ASSERT_EQ(listed().size(), 3u);
  destroy_all_ais();
  EXPECT_EQ(a->ai, nullptr);
  EXPECT_EQ(b->ai, nullptr);
  // The list itself goes with the last component, which is why the second call must cope with a
  // null list.
  EXPECT_EQ(ai_component::ai_list, nullptr);
  destroy_all_ais();  // nothing left: nothing happens
}

}  // namespace
}  // namespace zv
