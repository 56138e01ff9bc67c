/*
 * Tests the goal that fights from a glider, run either by the rider or by the glider's own AI.
 * compute_priority() decides whether it runs, activate() looks up glider and items, and think()
 * scores the modes by distance, facing and arena and keeps the winner in mode_word, next to the
 * style bits. Hits reach the goal through a damage callback, which can cancel them, start a dodge
 * or request a dismount. The fixtures build on one another: the later ones add grenades in flight,
 * then ground with a navigation mesh. Global state such as the item queries and the grenade list
 * is put back or emptied in their destructors.
 */
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "enemies/grelk/grelk_miracle_goal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "ai/links/vehicle_link.h"
#include "ai/radio/radio_receiver.h"
#include "enemies/grelk/tests/grelk_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/item_queries.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "ai/testing/nav_meshes.h"
#include "world/testing/box_world.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using s = grelk_skirmish_goal;
constexpr float pi = 3.14159265f;

// Gives the target a zelvan_locomotion, so that a test can make it swing, and keeps a copy of the
// global item queries, because one test replaces them. The target only counts as the hero once a
// test puts it into world->heroes[0].
class GrelkSkirmishGoal : public testing_support::grelk_test {
protected:
  GrelkSkirmishGoal() : saved_items_(get_item_queries()) {
    hero_ai = &ai_of(target);
    // The old locomotion is deleted first because the AI holds it by plain pointer. hero_loco is
    // the same object as hero_ai->loco, kept under its full type so that current_mode can be set.
    delete hero_ai->loco;
    hero_ai->loco = hero_loco = new zelvan_locomotion(hero_ai);
  }
  ~GrelkSkirmishGoal() override {
    // Must come before the path member is destroyed, since the AI keeps only a plain pointer to
    // it.
    ai().set_path(nullptr);
    set_item_queries(saved_items_);
  }
  grelk_skirmish_goal& skirmish(const std::string& keys = "") {
    return goal<grelk_skirmish_goal>("grelk_skirmish:", keys);
  }
  // The grelk at the origin facing +z; the hero at (0, 0, z) facing +z (yaw 0) or back at him.
  void hero_at(float z, bool facing_grelk) {
    po p;
    if (facing_grelk) p.make_rotate_y(pi);
    p.set_position({0.0f, 0.0f, z});
    target->set_rel_po(p);
    ai().threat.target = entity_handle(target);
  }
  // A glider AI that can be driven, with its link named GRELK_GLIDER.
  ai_component& glider_ai() {
    entity* g = make_glider();
    ai_component& a = ai_of(g);
    // Tests call this once per row, so the parts and the vehicle block are set up only while there
    // is no link yet.
    if (a.vehicle_link == nullptr) {
      testing_support::install_recording_parts(a);
      read(a, "goals: vehicle: chunkend chunkend");
      a.ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
    }
    return a;
  }
  bool rides_glider_now() { return ai().vehicle_link != nullptr && ai().vehicle_link->vehicle != nullptr; }
  void swing(bool on) { hero_loco->current_mode = on ? zelvan_mode::SWING : zelvan_mode::RUN; }
  // The pointer leads into the goal's own text and holds only until that text changes.
  const char* status(const grelk_skirmish_goal& g) const { return g.status_text.c_str(); }

  ai_component* hero_ai = nullptr;
  zelvan_locomotion* hero_loco = nullptr;
  std::unique_ptr<path_graph> path;

private:
  item_queries saved_items_;
};

// Reads all keys in one block, then asks for each value by its upper-case name, so a key wired to
// the wrong field shows up as another row's number. The special names after the table do more than
// store a number: they truncate, square, raise a request or take a string.
TEST_F(GrelkSkirmishGoal, keys_and_named_values_read_back) {
  struct row {
    const char* key;
    const char* value;
    const char* name;
    float back;
  };
  const row rows[] = {
      {"skirmish_mode", "2", "SKIRMISH_MODE", 2.0f},
      {"transit_chance_to_zoom_ahead", "0.5", "TRANSIT_CHANCE_TO_ZOOM_AHEAD", 0.5f},
      {"transit_forwardosity", "1.5", "TRANSIT_FORWARDOSITY", 1.5f},
      {"ram_strafe_percent", "0.25", "RAM_STRAFE_PERCENT", 0.25f},
      {"ram_damage", "12", "RAM_DAMAGE", 12.0f},
      {"ram_force", "4", "RAM_FORCE", 4.0f},
      {"throw_reload_duration", "6", "THROW_RELOAD_DURATION", 6.0f},
      {"throw_reload_variance", "3", "THROW_RELOAD_VARIANCE", 3.0f},
      {"dog_fight_distance", "21", "DOG_FIGHT_DISTANCE", 21.0f},
      {"dog_fight_timeout", "16", "DOG_FIGHT_TIMEOUT", 16.0f},
      {"skirmish_dog_fight_patience", "3.5", "SKIRMISH_DOG_FIGHT_PATIENCE", 3.5f},
      {"transit_dog_fight_patience", "5.5", "TRANSIT_DOG_FIGHT_PATIENCE", 5.5f},
      {"behind_zelvy_patience", "6", "BEHIND_ZELVY_PATIENCE", 6.0f},
      {"patience_variance", "2", "PATIENCE_VARIANCE", 2.0f},
      {"hover_duration", "7", "HOVER_DURATION", 7.0f},
      {"hover_variance", "1.5", "HOVER_VARIANCE", 1.5f},
      {"hover_circle_strafe_chance", "0.4", "HOVER_CIRCLE_STRAFE_CHANCE", 0.4f},
      {"slide_distance", "6", "SLIDE_DISTANCE", 6.0f},
      {"slide_engage_distance", "16", "SLIDE_ENGAGE_DISTANCE", 16.0f},
      {"enable_strafe", "0", "ENABLE_STRAFE", 0.0f},
      {"enable_escape", "0.5", "ENABLE_ESCAPE", 0.5f},
      {"enable_dogfight", "0.005", "ENABLE_DOGFIGHT", 0.005f},
      {"enable_falloff_glider", "1", "ENABLE_FALLOFF_GLIDER", 1.0f},
      {"max_x", "1", "MAX_X", 1.0f},
      {"max_y", "2", "MAX_Y", 2.0f},
      {"max_z", "3", "MAX_Z", 3.0f},
      {"min_x", "-1", "MIN_X", -1.0f},
      {"min_y", "-2", "MIN_Y", -2.0f},
      {"min_z", "-3", "MIN_Z", -3.0f},
      {"evade_all_damage", "1", "EVADE_ALL_DAMAGE", 1.0f},
      {"kinda_far", "30", "KINDA_FAR", 30.0f},  // the base's
  };
  std::string keys;
  for (const row& r : rows) keys += std::string(r.key) + " " + r.value + " ";
  grelk_skirmish_goal& g = skirmish(keys);
  for (const row& r : rows) {
    // No row uses -100, so an output that get_num() left untouched cannot pass for a value.
    float out = -100.0f;
    EXPECT_TRUE(g.get_num(packed_name(r.name), out)) << r.name;
    EXPECT_FLOAT_EQ(out, r.back) << r.name;
  }
  EXPECT_EQ(g.type_name, packed_name("GRELK_SKIRMISH"));
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
  // The special names.
  float out = 0.0f;
  EXPECT_TRUE(g.set_num(packed_name("EVADE_ALL_DAMAGE"), 0.7f));
  g.get_num(packed_name("EVADE_ALL_DAMAGE"), out);
  EXPECT_EQ(out, 0.0f) << "0.7 truncates to 0";
  EXPECT_TRUE(g.set_num(packed_name("PERSONAL_SPACE_DISTANCE"), 3.0f));
  EXPECT_EQ(g.personal_space_sq, 9.0f) << "stored squared";
  EXPECT_TRUE(g.get_num(packed_name("PERSONAL_SPACE_DISTANCE"), out));
  EXPECT_FLOAT_EQ(out, 3.0f);
  EXPECT_TRUE(g.set_num(packed_name("HAIL_GLIDER"), 1.0f));
  EXPECT_TRUE(g.hail_requested);
  // A value of 2 raises the request just as 1 does for the hail above.
  EXPECT_TRUE(g.set_num(packed_name("DISMOUNT_GLIDER"), 2.0f));
  EXPECT_TRUE(g.dismount_requested);
  EXPECT_FALSE(g.get_num(packed_name("HAIL_GLIDER"), out)) << "set only";
  EXPECT_TRUE(g.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("NAPALM_RUN")));
  EXPECT_EQ(g.forced_attack, grelk_ai_goal::NAPALM_RUN);
}

// A priority of 1.1 comes either from a live target, for a rider or a glider, or from a request
// that makes sense at the moment. A hail is kept only on foot and a dismount only while riding;
// compute_priority() clears a request that does not fit, so it cannot fire later. A result of 0
// also takes the ENGAGED flag away.
TEST_F(GrelkSkirmishGoal, priority_by_riding_target_and_requests) {
  struct row {
    const char* what;
    bool is_glider;
    bool rides;
    bool target;
    bool target_alive;
    bool hail, dismount;
    bool pickup_call;
    float priority;
    bool hail_after, dismount_after;
  };
  const row rows[] = {
      {"a rider with a live target", false, true, true, true, false, false, false, 1.1f, false, false},
      {"a rider with a dead target", false, true, true, false, false, false, false, 0.0f, false, false},
      {"on foot with a target", false, false, true, true, false, false, false, 0.0f, false, false},
      {"on foot hailing", false, false, false, false, true, false, false, 1.1f, true, false},
      {"a hail while riding is dropped", false, true, false, false, true, false, false, 0.0f, false, false},
      {"a dismount while riding", false, true, false, false, false, true, false, 1.1f, false, true},
      {"a dismount on foot is dropped", false, false, false, false, false, true, false, 0.0f, false, false},
      {"the glider with a target", true, false, true, true, false, false, false, 1.1f, false, false},
      {"the glider's hail is dropped", true, false, false, false, true, false, false, 0.0f, false, false},
      {"the riderless glider hears a pickup call", true, false, false, false, false, false, true, 1.1f, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_skirmish_goal& g = skirmish();
    ai_component& glider = glider_ai();
    // The link's name is what makes an AI count as a glider, so naming the grelk's own link turns
    // him into one for this row.
    if (r.is_glider) ai().ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
    if (r.rides) {
      ASSERT_TRUE(mount_vehicle(ai(), &glider));
    }
    ai().threat.target = r.target ? entity_handle(target) : entity_handle();
    target->damage.get()->hit_points.set(r.target_alive ? 100 : 0);
    g.hail_requested = r.hail;
    g.dismount_requested = r.dismount;
    radio->held.pending = r.pickup_call;
    radio->held.type = 19;
    // Set beforehand, so that the check below sees the flag being cleared and not merely missing.
    ai().set_flags(ai_component::ENGAGED, true);
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), r.priority);
    EXPECT_EQ(g.hail_requested, r.hail_after);
    EXPECT_EQ(g.dismount_requested, r.dismount_after);
    if (r.priority == 0.0f) {
      EXPECT_EQ(ai().get_flags() & ai_component::ENGAGED, 0u) << "disengaged";
    }
    dismount_vehicle(ai());
    // An empty name turns him back into a rider for the next row.
    if (ai().vehicle_link != nullptr) ai().vehicle_link->name = pooled_string();
    radio->held.pending = false;
  }
}

// Each row activates a fresh goal, lets it think once and reads the winner. Escape, hover and
// strafe depend on distance and on who faces whom, and dog fight needs a swinging hero with the
// grelk ahead of him. A later mode replaces an earlier one only with a higher score: 10 behind the
// hero, escape and strafe both reach 3, and escape stays.
TEST_F(GrelkSkirmishGoal, the_mode_choice_by_score_with_ties_keeping_the_earlier_mode) {
  struct row {
    const char* what;
    const char* keys;
    float hero_z;
    bool hero_faces_grelk;  // the grelk in the hero's front half (hero facing +z, grelk ahead) when false
    bool swinging;
    bool hero_target;
    uint32_t mode;
    int score;
    const char* status;
  };
  const row rows[] = {
      {"near: escape (3)", "", 10, true, false, true, s::ESCAPE_BIT, 3, "ESCAPE"},
      {"mid range, watched: hover (2)", "", 20, true, false, true, s::HOVER_BIT, 2, "HOVER"},
      {"far and in sight: strafe (4)", "", 40, true, false, true, s::STRAFE_BIT, 4, "STRAFE_"},
      {"behind the hero: strafe (3)", "", 20, false, false, true, s::STRAFE_BIT, 3, "STRAFE_"},
      {"near behind him: escape and strafe tie, escape kept", "", 10, false, false, true, s::ESCAPE_BIT, 3, "ESCAPE"},
      {"ahead of the swinging hero: dog fight (4)", "", -20, false, true, true, s::DOG_FIGHT_BIT, 4, "DOG_FIGHT"},
      {"ahead of him, not swinging: hover", "", -20, false, false, true, s::HOVER_BIT, 2, "HOVER"},
      {"not the hero: no strafe from behind", "", 20, false, false, false, s::HOVER_BIT, 2, "HOVER"},
      {"dog fight off", "enable_dogfight 0", -20, false, true, true, s::HOVER_BIT, 2, "HOVER"},
      {"escape off", "enable_escape 0", 10, true, false, true, s::HOVER_BIT, 2, "HOVER"},
      {"out of the arena: escape (4)", "max_x -1", 20, true, false, true, s::ESCAPE_BIT, 4, "ESCAPE"},
      {"within the personal space: escape (4)", "", 10, true, false, true, s::ESCAPE_BIT, 4, "ESCAPE"},
      {"haulass: escape (2) only", "skirmish_mode 2", 40, true, false, true, s::ESCAPE_BIT, 2, "ESCAPE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new body brings a new goal, so no mode or score of the previous row can hold on.
    // relation.self has to follow to the new body, and the goals are installed again.
    remove(body);
    make_body("GRELK");
    relation.self = body;
    install_grelk_goals();
    grelk_skirmish_goal& g = skirmish(r.keys);
    // The row is recognised by its text. With the hero 10 away, a personal space of 11 is broken,
    // 100 being less than the stored 121, and escape rises from 3 to 4.
    if (std::string(r.what).find("personal") != std::string::npos) g.set_num(packed_name("PERSONAL_SPACE_DISTANCE"), 11);
    // Without the entry the target stays the same entity but is no longer the hero, which costs
    // strafe its 3 from behind and leaves hover's 2.
    world->heroes[0] = r.hero_target ? target : nullptr;
    swing(r.swinging);
    hero_at(r.hero_z, r.hero_faces_grelk);
    g.activate();
    g.think(0.1f);
    EXPECT_EQ(g.mode_bit(), r.mode);
    EXPECT_EQ(g.mode_score_now, r.score);
    // A strafe names its kind (ram or slide) itself.
    EXPECT_EQ(std::string(status(g)).rfind(r.status, 0), 0u) << status(g);
    EXPECT_EQ(g.mode_word & s::JUST_ENTERED, 0u) << "the mode's step took its entry";
  }
}

TEST_F(GrelkSkirmishGoal, leaving_the_arena_resets_the_mode_and_escape_takes_over) {
  grelk_skirmish_goal& g = skirmish("max_z 5");
  world->heroes[0] = target;
  hero_at(20.0f, true);
  g.activate();
  g.think(0.1f);
  EXPECT_EQ(g.mode_bit(), s::HOVER_BIT);
  EXPECT_TRUE(g.in_arena);
  // A z of 6 passes max_z = 5. Outside the arena escape is worth 4, which beats the 2 that hover
  // won with on the first think().
  place({0.0f, 0.0f, 6.0f});
  g.think(0.1f);
  EXPECT_FALSE(g.in_arena);
  EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
  EXPECT_EQ(g.mode_score_now, 4);
  // A mode scoring no higher does not replace the current one.
  place({0.0f, 0.0f, 0.0f});
  g.think(0.1f);
  EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT);
}

// The dog fight keeps its 4 points for a while after the hero stops swinging. The first
// mode_score() call without a chase draws a patience within a range, and further calls use it up.
// mode_score() therefore changes the goal, and how often it is called matters.
TEST_F(GrelkSkirmishGoal, a_dog_fight_holds_through_its_patience_once_the_chase_ends) {
  grelk_skirmish_goal& g = skirmish();
  world->heroes[0] = target;
  swing(true);
  hero_at(-20.0f, false);
  g.activate();
  g.think(0.1f);
  ASSERT_EQ(g.mode_bit(), s::DOG_FIGHT_BIT);
  EXPECT_EQ(g.mode_score(0.1f, s::DOG_FIGHT, true), 4) << "still chased";
  swing(false);
  EXPECT_EQ(g.mode_score(0.1f, s::DOG_FIGHT, true), 4);
  EXPECT_GE(g.dog_fight_patience, 2.0f);
  EXPECT_LE(g.dog_fight_patience, 4.0f);
  // Each call takes 0.5 off the patience. From 2 to 4 that makes 4 to 8 calls, and the one that
  // reaches 0 may no longer return 4, hence at least 3. The limit of 20 ends the loop should the
  // patience never run out.
  int frames = 0;
  while (g.mode_score(0.5f, s::DOG_FIGHT, true) == 4 && frames < 20) ++frames;
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 8);
  EXPECT_EQ(g.dog_fight_patience, 0.0f);
  // The MOVE style's patience.
  g.skirmish_mode = 0.0f;
  // think() brings the changed skirmish_mode into the style bits; the direct call after it then
  // draws from the transit range, 4 to 6 instead of 2 to 4.
  g.think(0.1f);
  g.mode_score(0.1f, s::DOG_FIGHT, true);
  EXPECT_GE(g.dog_fight_patience, 4.0f);
  EXPECT_LE(g.dog_fight_patience, 6.0f);
}

// In this style strafe depends on whether the target lies toward the transit point. With the hero
// at z = 20, a point at z = 50 puts him on the way and one at z = -50 does not. The point comes
// from an entity named TRANSIT_GOAL if there is one, otherwise from the first node of the path.
TEST_F(GrelkSkirmishGoal, the_move_style_strafes_toward_the_transit_point_and_finds_it_by_name_or_path) {
  path = std::make_unique<path_graph>();
  path->add_node({0.0f, 0.0f, 50.0f}, 0);
  ai().set_path(path.get());
  grelk_skirmish_goal& g = skirmish("skirmish_mode 0");
  world->heroes[0] = target;
  hero_at(20.0f, true);
  g.activate();
  EXPECT_EQ(g.transit_point.z, 50.0f) << "the path's first node";
  EXPECT_EQ(g.transit_radius_sq, FLT_MAX);
  g.think(0.1f);
  EXPECT_EQ(g.style(), s::STYLE_MOVE);
  EXPECT_EQ(g.mode_bit(), s::STRAFE_BIT) << "the target lies on the way";
  // The marker wins over the path; a new transit point forgets the radius.
  entity* marker = make_entity("TRANSIT_GOAL");
  po p;
  p.set_position({0.0f, 0.0f, -50.0f});
  marker->set_rel_po(p);
  // A finite radius set by hand, so that its return to FLT_MAX can be seen when the point moves.
  g.transit_radius_sq = 100.0f;
  g.think(0.1f);
  EXPECT_EQ(g.transit_point.z, -50.0f);
  EXPECT_EQ(g.transit_radius_sq, FLT_MAX);
  // Drops the strafe mode and its score but leaves the style bits; otherwise the old score would
  // hold against the lower ones that are left.
  g.mode_word &= ~s::MODE_BITS;
  g.mode_score_now = 0;
  g.think(0.1f);
  EXPECT_EQ(g.mode_bit(), s::ESCAPE_BIT) << "the target off the way: no strafe, and hover's 2 only ties escape's";
  EXPECT_EQ(g.mode_score_now, 2);
}

// activate() throws away a running mode with a score of 2, style bits included, and keeps one with
// 4. deactivate() drops the pickup mode even at a score of 5, since a handshake cannot go on
// without the goal. The glider and the rider's items are looked up on activation, so both are in
// place before it.
TEST_F(GrelkSkirmishGoal, activation_keeps_only_modes_above_three_and_finds_the_glider_of_its_ride) {
  grelk_skirmish_goal& g = skirmish();
  give_rider_items();
  ai_component& glider = glider_ai();
  ASSERT_TRUE(mount_vehicle(ai(), &glider));
  g.mode_word = s::HOVER_BIT | s::STYLE_SKIRMISH;
  g.mode_score_now = 2;
  g.activate();
  EXPECT_EQ(g.mode_word, 0u);
  EXPECT_EQ(g.glider.get(), glider.owner);
  EXPECT_NE(g.left_blade.get(), nullptr);
  EXPECT_NE(g.rider_item(grelk_ai_goal::weapon_of(grelk_ai_goal::GOURDEL_PIE)->slot), nullptr);
  EXPECT_TRUE(g.evade_ready);
  EXPECT_EQ(g.dog_fight_timer, 15.0f);
  g.mode_word = s::DOG_FIGHT_BIT;
  g.mode_score_now = 4;
  g.activate();
  EXPECT_EQ(g.mode_bit(), s::DOG_FIGHT_BIT) << "kept";
  // Deactivated in a handshake mode, the mode goes.
  g.mode_word = s::PICKUP_BIT;
  g.mode_score_now = 5;
  g.deactivate();
  EXPECT_EQ(g.mode_bit(), 0u);
  EXPECT_FALSE(g.evade_ready);
  dismount_vehicle(ai());
  // The glider's own AI fires its own weapons and carries no rider items.
  grelk_skirmish_goal& own = *new grelk_skirmish_goal(&glider);
  glider.add_goal(&own);
  own.activate();
  EXPECT_TRUE(own.is_glider);
  EXPECT_EQ(own.glider.get(), glider.owner);
  EXPECT_EQ(own.rider_item(grelk_ai_goal::weapon_of(grelk_ai_goal::GOURDEL_PIE)->slot), nullptr);
}

// The holder query is a plain function and cannot capture the fixture's body, so the answer
// reaches it through this variable.
entity* held_by_grelk = nullptr;
// Gives the same holder for whatever item is asked about.
entity* holder_of(const entity&) { return held_by_grelk; }

// Three outcomes are told apart: the hit stands (100 - 10 = 90), it is cancelled by a dodge, or it
// is cancelled without one. The last is for his own item while the target is far off: at 10 the
// hit is dropped, at 4 it counts.
TEST_F(GrelkSkirmishGoal, hits_are_dodged_and_cancelled_by_the_rules) {
  struct row {
    const char* what;
    bool evade_all;
    bool own_item;
    float target_distance;
    bool active;
    bool damaged;
    bool dodges;
  };
  const row rows[] = {
      {"a plain hit stands", false, false, 10, true, true, false},
      {"every hit dodged", true, false, 10, true, false, true},
      {"an inactive goal does not dodge", true, false, 10, false, true, false},
      {"his own grenade far from the target is cancelled", false, true, 10, true, false, false},
      {"his own grenade beside the target stands", false, true, 4, true, true, false},
  };
  held_by_grelk = body;
  item_queries q;
  q.get_holder = holder_of;
  set_item_queries(q);
  auto* own = new thrown_item(entity_id("OWN_GRENADES"), 0u);
  body->add_item(own);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_skirmish_goal& g = skirmish(std::string("evade_all_damage ") + (r.evade_all ? "1" : "0"));
    hero_at(r.target_distance, true);
    g.activate();
    g.think(0.1f);
    // Cleared by hand instead of through deactivate(), and evade_ready is set below, so that being
    // inactive is the one thing that stops the dodge.
    if (!r.active) g.active = false;
    g.evading = false;
    g.evade_ready = true;
    set_hit_points(100);
    // A start value other than 50, so that the dodge's change of speed can be seen.
    loco->jockey_speed = 2.0f;
    body->damage.get()->apply_damage(r.own_item ? static_cast<entity*>(own) : target, 10, 1, {}, {0, 0, 1}, 0,
                                     packed_name("HIT"), {});
    EXPECT_EQ(hit_points(), r.damaged ? 90 : 100);
    EXPECT_EQ(g.evading, r.dodges);
    if (r.dodges) {
      EXPECT_EQ(loco->jockey_speed, 50.0f);
      EXPECT_FALSE(g.evade_ready);
      // A hit during the dodge is cancelled too, even with evasion no longer possible.
      g.evade_all_damage = false;
      body->damage.get()->apply_damage(target, 10, 1, {}, {0, 0, 1}, 0, packed_name("HIT"), {});
      EXPECT_EQ(hit_points(), 100);
      // The dodge ends once the AI no longer jockeys; the speed stays 50.
      ai().stop_jockey();
      g.think(0.1f);
      EXPECT_FALSE(g.evading);
      EXPECT_EQ(loco->jockey_speed, 50.0f);
    }
    g.deactivate();
  }
}

// The goal is never activated here; the fields a dodge needs are set by hand, so the callback must
// have been there since construction. Deleting the goal has to take it away again, or the next hit
// would call into freed memory.
TEST_F(GrelkSkirmishGoal, a_removed_goal_leaves_no_callback_behind) {
  auto* g = new grelk_skirmish_goal(&ai());
  g->evade_all_damage = true;
  g->evade_ready = true;
  g->active = true;
  set_hit_points(100);
  body->damage.get()->apply_damage(target, 10, 1, {}, {0, 0, 1}, 0, packed_name("HIT"), {});
  EXPECT_EQ(hit_points(), 100) << "the live goal cancels";
  delete g;
  body->damage.get()->apply_damage(target, 10, 1, {}, {0, 0, 1}, 0, packed_name("HIT"), {});
  EXPECT_EQ(hit_points(), 90) << "nothing answers for the deleted goal";
}

// While the hero faces the grelk, each think() sets the timer anew to between 4 and 6. Once the
// grelk is behind him the time step is taken off, here 0.5. For a target that is not the hero it
// is simply 1.
TEST_F(GrelkSkirmishGoal, the_behind_timer_rearms_in_front_of_the_hero_and_runs_down_behind) {
  grelk_skirmish_goal& g = skirmish();
  world->heroes[0] = target;
  hero_at(20.0f, true);
  g.activate();
  g.think(0.1f);
  EXPECT_GE(g.behind_timer, 4.0f);
  EXPECT_LE(g.behind_timer, 6.0f);
  hero_at(20.0f, false);
  const float before = g.behind_timer;
  g.think(0.5f);
  EXPECT_FLOAT_EQ(g.behind_timer, before - 0.5f);
  world->heroes[0] = nullptr;
  g.think(0.1f);
  EXPECT_EQ(g.behind_timer, 1.0f) << "a target that is not the hero";
  // One count for each of the three think() calls above.
  EXPECT_EQ(g.frame_count, 3);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Adds grenades through the global flying_grenades() list, which check_projectiles() goes through.
// The destructor empties it, so no handle from one test is met by the next.
class GrelkSkirmishThreats : public GrelkSkirmishGoal {
protected:
  // A grenade in flight at p, thrown by thrower, with that velocity (none: no physics).
  entity* grenade_at(const vector3d& p, entity* thrower, const vector3d* velocity) {
    // A grenade consists of two entities: the thrown item holds the thrower and the reach of the
    // blast, and the grenade holds position, size and motion.
    auto* item = new thrown_item(entity_id::make_unique(), 0u);
    entities.emplace_back(item);
    item->set_owner(thrower);
    item->radius = 1.0f;  // the blast's reach counts, not the grenade's own size
    auto* g = new grenade(entity_id::make_unique());
    entities.emplace_back(g);
    g->item = item;
    // Chosen different from the item's 1, so the limit tells which radius is used: 1 + 10 = 11
    // lets 11.5 pass, while 3 + 10 = 13 would make him dodge it.
    g->set_radius(3.0f);
    po at;
    at.set_position(p);
    g->set_rel_po(at);
    // Without a velocity no physical interface is created, and distance alone decides.
    if (velocity != nullptr) create_physical_interface(*g).velocity = *velocity;
    flying_grenades().push_back(entity_handle(g));
    return g;
  }
  ~GrelkSkirmishThreats() override { flying_grenades().clear(); }
};

// A grenade within reach is dodged if it has no physics or moves toward him; at the same distance
// of 8, one moving away is ignored. Grenades thrown by him or by the glider he rides are ignored
// even at 2, which is why he is mounted first.
TEST_F(GrelkSkirmishThreats, thrown_items_coming_near_are_dodged_unless_his_own) {
  struct row {
    const char* what;
    vector3d at;
    int thrower;  // 0 the hero, 1 the grelk, 2 the glider
    bool physics;
    vector3d velocity;
    bool dodges;
  };
  const row rows[] = {
      {"a grenade within its blast radius + 10", {0, 0, 10.5f}, 0, false, {}, true},
      {"just outside", {0, 0, 11.5f}, 0, false, {}, false},
      {"flying toward him", {0, 0, 8}, 0, true, {0, 0, -5}, true},
      {"flying away", {0, 0, 8}, 0, true, {0, 0, 5}, false},
      {"his own", {0, 0, 2}, 1, false, {}, false},
      {"his glider's", {0, 0, 2}, 2, false, {}, false},
  };
  grelk_skirmish_goal& g = skirmish();
  ai_component& glider = glider_ai();
  ASSERT_TRUE(mount_vehicle(ai(), &glider));
  hero_at(30.0f, true);
  g.activate();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    flying_grenades().clear();
    // A dodge from the row before would keep check_projectiles() from looking at all.
    g.evading = false;
    entity* thrower = r.thrower == 0 ? target : r.thrower == 1 ? body : glider.owner;
    grenade_at(r.at, thrower, r.physics ? &r.velocity : nullptr);
    g.check_projectiles();
    EXPECT_EQ(g.evading, r.dodges);
  }
  // Nothing is looked at while a dodge runs.
  g.evading = true;
  g.evade_ready = true;
  g.check_projectiles();
  EXPECT_TRUE(g.evade_ready);
  dismount_vehicle(ai());
}

// Adds flat ground at y = 0 and an L-shaped navigation mesh, so that a place can have ground below
// it and still not be walkable.
class GrelkSkirmishFalloff : public GrelkSkirmishGoal {
protected:
  GrelkSkirmishFalloff() : running(level) {
    level.add_half_space({0.0f, 1.0f, 0.0f}, 0.0f);
    mesh = testing_support::mesh_of(testing_support::l_shape());
    world->navigation_mesh = mesh.get();
  }
  // The world holds a plain pointer to the mesh, so it is cleared before the mesh goes.
  ~GrelkSkirmishFalloff() override { world->navigation_mesh = nullptr; }
  testing_support::box_world level;
  // Built from level, so it has to be declared after it; it is then also destroyed first.
  testing_support::box_level::installed running;
  std::unique_ptr<polypath_mesh> mesh;
};

// A dismount is requested only if the hit is of kind 6, the falloff key is on, he is not a glider
// himself, and walkable mesh lies close enough below. At (3, 10, 6) there is mesh 10 below him;
// (15, 10, 4) is over the notch of the L, and from a height of 60 the ground is too far.
TEST_F(GrelkSkirmishFalloff, a_ram_over_walkable_ground_throws_the_rider_off) {
  struct row {
    const char* what;
    const char* keys;
    vector3d at;
    int kind;
    bool glider;
    bool dismount;
  };
  const row rows[] = {
      {"a ram over the mesh", "enable_falloff_glider 1", {3, 10, 6}, 6, false, true},
      {"another kind of hit", "enable_falloff_glider 1", {3, 10, 6}, 1, false, false},
      {"over the missing square", "enable_falloff_glider 1", {15, 10, 4}, 6, false, false},
      {"ground too far below", "enable_falloff_glider 1", {3, 60, 6}, 6, false, false},
      {"falloff off", "enable_falloff_glider 0", {3, 10, 6}, 6, false, false},
      {"the glider itself", "enable_falloff_glider 1", {3, 10, 6}, 6, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_skirmish_goal& g = skirmish(r.keys);
    if (r.glider) ai().ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
    place(r.at);
    g.activate();
    g.dismount_requested = false;
    set_hit_points(100);
    body->damage.get()->apply_damage(target, 10, r.kind, {}, {0, 0, 1}, 0, packed_name("RAM"), {});
    // He is on foot here, and compute_priority() would drop a dismount request made on foot, so
    // the flag is read straight after the hit.
    EXPECT_EQ(g.dismount_requested, r.dismount);
    EXPECT_EQ(hit_points(), 90) << "the ram itself stands";
    if (ai().vehicle_link != nullptr) ai().vehicle_link->name = pooled_string();
    g.deactivate();
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Empty on purpose: it only gives the test below a suite name of its own.
class GrelkGoalsRun : public GrelkSkirmishGoal {};

// Runs both goals through whole AI frames instead of calling them directly: the goals are made
// from their block names, the AI picks its target and then the goal with the highest priority.
// Riding, skirmish wins with 1.1; on foot below the save height it falls to 0 and the miracle's
// 1003 takes over.
TEST_F(GrelkGoalsRun, the_factory_makes_both_goals_and_a_riding_grelk_runs_them_through_its_frames) {
  ai_component& glider = glider_ai();
  read(glider, "goals: grelk_skirmish: skirmish_mode 1 chunkend chunkend");
  read(ai(), "goals: grelk_skirmish: skirmish_mode 2 evade_all_damage 1 chunkend "
             "grelk_miracle: glider_name \"GLIDER\" miracle_save_height -20 chunkend chunkend");
  ASSERT_NE(ai().find_goal(packed_name("GRELK_SKIRMISH")), nullptr);
  auto* m = dynamic_cast<grelk_miracle_goal*>(ai().find_goal(packed_name("GRELK_MIRACLE")));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->glider_name, "GLIDER");
  give_rider_items();
  ASSERT_TRUE(mount_vehicle(ai(), &glider));
  world->heroes[0] = target;
  hero_at(20.0f, true);
  // Only the wish is set here; the frames have to turn it into the actual target, which the first
  // check after them confirms.
  ai().desired_threat = entity_handle(target);
  glider.desired_threat = entity_handle(target);
  frames(10, 0.1f);
  ASSERT_EQ(ai().get_target(), target);
  auto* mine = dynamic_cast<grelk_skirmish_goal*>(ai().current_goal);
  ASSERT_NE(mine, nullptr) << "riding with a live target: "
                           << (ai().current_goal != nullptr ? ai().current_goal->type_name.c_str() : "none");
  // The rider's block says 2 and the glider's says 1, so this also shows that each AI kept its own
  // setting.
  EXPECT_EQ(mine->style(), grelk_skirmish_goal::STYLE_HAULASS);
  EXPECT_EQ(mine->glider.get(), glider.owner);
  // Fallen off below the save height, the miracle takes over at once.
  dismount_vehicle(ai());
  place({0.0f, -30.0f, 0.0f});
  frames(1, 0.1f);
  EXPECT_EQ(ai().current_goal, m);
  // The same single frame both switched the goal and put him back on a glider.
  EXPECT_TRUE(rides_glider_now());
}

}  // namespace
}  // namespace zv
