// The eye and the ear: what they sense (range, arcs, visibility, line of sight), which cue they
// hold, their timers, their blocks and their copies.
#include "ai/senses/ai_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/cues/cue_list.h"
#include "ai/testing/sensing_fixture.h"
#include "items/testing/items_double.h"

namespace zv {
namespace {

// Arcs are held in radians as full widths, so the eye's default of 120 * deg = 2.0943952 reaches
// 60 degrees to either side of straight ahead.
constexpr float deg = 0.017453292f;

class Scanner : public testing_support::sensing_test {
protected:
  // The cue carries both flags, so either sense may take it, and a fresh id, so a test can tell
  // which of two equal cues is held. Decay stays at the cue's default, which the sense replaces
  // when it takes the cue.
  cue visible_cue(const vector3d& p, float strength) {
    cue c;
    c.id = cue::take_id();
    c.flags = cue::VISIBLE | cue::AUDIBLE;
    c.position = p;
    c.strength = strength;
    return c;
  }
  // The first chunkend closes the eyes block, the second the AI section around it.
  void read_eyes(ai_component& ai, const std::string& block) {
    read(ai, "eyes: " + block + " chunkend chunkend");
  }
};

TEST_F(Scanner, the_constructors_give_each_sense_its_defaults) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  const eye_scanner& eye = *a.eye;
  const ear_scanner& ear = *a.ear;
  EXPECT_EQ(eye.min_dist, 1.5f);
  EXPECT_EQ(eye.max_dist, 20.0f);
  EXPECT_NEAR(eye.xz_arc, 120 * deg, 1e-6f);
  EXPECT_NEAR(eye.y_arc, 45 * deg, 1e-6f);
  EXPECT_EQ(eye.update_freq, 0.25f);
  // The timer starts at some phase within the period, so the test can only bound it.
  EXPECT_GE(eye.update_timer, 0.0f);
  EXPECT_LE(eye.update_timer, 0.25f);
  EXPECT_EQ(ear.min_dist, 0.0f);
  EXPECT_NEAR(ear.xz_arc, 2 * 3.14159265f, 1e-6f);
  EXPECT_EQ(ear.update_freq, 0.2f);
  EXPECT_LE(ear.update_timer, 0.2f);
  // The held cue starts dead but complete: flags, decay and an id of its own are set before any
  // scan takes something.
  EXPECT_TRUE(eye.held_cue.is_dead());
  EXPECT_EQ(eye.held_cue.flags, 0xB6);
  EXPECT_EQ(eye.held_cue.decay, 25.0f);
  EXPECT_NE(eye.held_cue.id, ear.held_cue.id);
  EXPECT_NEAR(eye.scanner_lookat.y, -0.19611613f, 1e-7f);
  EXPECT_TRUE(eye.is_eye() && !eye.is_ear() && !eye.is_radar());
  EXPECT_TRUE(ear.is_ear() && !ear.is_eye());
  // A sighting held by an eye carries this shared cue's id, so the id tells that it is a sighting
  // and the cue's source tells of whom.
  const cue& sighting = eye_scanner::sighting_cue();
  EXPECT_EQ(sighting.flags, 0x16);
  EXPECT_EQ(sighting.reach, 1.0f);
  EXPECT_EQ(sighting.strength, 100.0f);
  EXPECT_EQ(sighting.lifetime, 0.5f);
  EXPECT_EQ(&eye_scanner::sighting_cue(), &sighting) << "one shared cue";
}

// Inside min_dist neither the arcs nor visibility count. Beyond it the eye's far range is max_dist
// times visibility, and a visibility below 1 also narrows the horizontal arc, while one above 1
// leaves it as it is. The ear ignores visibility and has a full-circle arc.
TEST_F(Scanner, range_arcs_and_visibility_decide_what_each_sense_reaches) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  // T stands beyond every range on purpose: it only lends its visibility to the call, while the
  // distance and angle come from the row's point.
  ai_component& t = at("T", vector3d(0, 0, 50));
  // The point is 8 away, inside the 10 that visibility 0.5 leaves of the far range, so only the
  // arc can refuse it: 50 degrees is within 60 to a side, but outside the 45 of a 90 degree arc.
  const float off50x = std::sin(50 * deg) * 8, off50z = std::cos(50 * deg) * 8;
  struct row {
    const char* name;
    vector3d point;
    float visibility;
    bool eye, ear;
  };
  // The vertical arc of 45 degrees allows 22.5 up or down. (0, 3, 5) rises about 31 degrees and
  // fails, (0, 1, 5) about 11 and passes. (0, 1, 0.5) is steeper than both but only 1.12 away,
  // within min_dist 1.5, where no arc is tested.
  const row rows[] = {
      {"near range behind, no arc test", vector3d(0, 0, -1.2f), 1, true, true},
      {"ahead inside the far range", vector3d(0, 0, 15), 1, true, true},
      {"beyond the far range", vector3d(0, 0, 25), 1, false, false},
      {"behind beyond the near range", vector3d(0, 0, -5), 1, false, true},
      {"60 degrees off is on the arc's edge", vector3d(std::sin(59.9f * deg) * 8, 0, std::cos(59.9f * deg) * 8), 1,
       true, true},
      {"visibility 0 outside the near range", vector3d(0, 0, 5), 0, false, true},
      {"visibility 0 inside the near range", vector3d(0, 0, 1), 0, true, true},
      {"visibility 0.5 halves the far range", vector3d(0, 0, 11), 0.5f, false, true},
      {"visibility 0.5 inside half the range", vector3d(0, 0, 9), 0.5f, true, true},
      {"50 degrees off at full visibility", vector3d(off50x, 0, off50z), 1, true, true},
      {"50 degrees off at visibility 0.5 (arc 90)", vector3d(off50x, 0, off50z), 0.5f, false, true},
      {"visibility 2 doubles the far range", vector3d(0, 0, 35), 2, true, false},
      {"visibility 2 beyond twice the range", vector3d(0, 0, 41), 2, false, false},
      {"visibility 2 keeps the arc whole", vector3d(std::sin(59 * deg) * 30, 0, std::cos(59 * deg) * 30), 2, true,
       false},
      {"above the vertical arc", vector3d(0, 3, 5), 1, false, true},
      {"steep but inside the near range", vector3d(0, 1, 0.5f), 1, true, true},
      {"inside the vertical arc", vector3d(0, 1, 5), 1, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    t.visibility_factor = r.visibility;
    EXPECT_EQ(a.eye->can_sense_point(r.point, 0.0f, t.owner), r.eye);
    EXPECT_EQ(a.ear->can_sense_point(r.point, 0.0f, t.owner), r.ear);
  }
  // The reach widens both ranges; the current target is seen at full visibility.
  t.visibility_factor = 1.0f;
  // With reach 5 the far range becomes 25, which takes in 24, and the near range 6.5, which takes
  // in 6 straight behind.
  EXPECT_TRUE(a.eye->can_sense_point(vector3d(0, 0, 24), 5.0f, nullptr));
  EXPECT_TRUE(a.eye->can_sense_point(vector3d(0, 0, -6), 5.0f, nullptr)) << "inside min + reach";
  t.visibility_factor = 0.0f;
  // At 10 the target is past the near range, so visibility 0 leaves it no range at all until it
  // becomes the threat's target.
  t.owner->set_rel_position(vector3d(0, 0, 10));
  EXPECT_FALSE(a.eye->can_sense_entity(t.owner, 0.0f));
  a.threat.target = t.owner;
  EXPECT_TRUE(a.eye->can_sense_entity(t.owner, 0.0f));
  t.base_visibility = 0.5f;
  // The target has to be cleared first: as the current target it would count at full visibility
  // and be seen at 12. Now 0.5 * 1 gives a far range of 10, and 12 is outside it.
  a.threat.target.reset();
  t.visibility_factor = 1.0f;
  t.owner->set_rel_position(vector3d(0, 0, 12));
  EXPECT_FALSE(a.eye->can_sense_entity(t.owner, 0.0f)) << "the product of both factors";
  // Base visibility goes back to 1, which puts 12 within range again, so the cleared flag alone
  // explains the refusals. It hides the entity from the ear as well.
  t.owner->flag_word1 &= ~F1_VISIBLE;
  t.base_visibility = 1.0f;
  EXPECT_FALSE(a.eye->can_sense_entity(t.owner, 0.0f)) << "invisible";
  EXPECT_FALSE(a.ear->can_sense_entity(t.owner, 0.0f));
  EXPECT_FALSE(a.eye->can_sense_entity(nullptr, 0.0f));
}

TEST_F(Scanner, line_of_sight_goes_through_the_terrain_then_the_sight_blockers) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  level.add_box(vector3d(-5, -5, 4), vector3d(5, 5, 5));  // a wall across z 4..5
  // The crate's centre lies exactly on the line from the eye to (4.5, 0, 12): at z 8 that line is
  // at x 3.
  entity* crate = blocker("CRATE", vector3d(3, 0, 8), 1.0f);
  struct row {
    const char* name;
    vector3d point;
    float reach;
    bool eye, ear;
  };
  // Reach 6 makes the near range 7.5, so the point at 7 skips the arcs, yet the wall still hides
  // it: being near does not spare the eye its line of sight.
  const row rows[] = {
      {"behind the wall", vector3d(0, 0, 7), 0, false, true},
      {"before the wall", vector3d(0, 0, 3), 0, true, true},
      {"behind the wall but inside min_dist + reach", vector3d(0, 0, 7), 6, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(a.eye->can_sense_point(r.point, r.reach, nullptr), r.eye);
    EXPECT_EQ(a.ear->can_sense_point(r.point, r.reach, nullptr), r.ear);
  }
  // With the wall gone, the crate is the one thing left that can stop the eye.
  level.boxes.clear();
  EXPECT_FALSE(a.eye->can_sense_point(vector3d(4.5f, 0, 12), 0.0f, nullptr)) << "the crate is in the way";
  EXPECT_TRUE(a.eye->can_sense_point(crate->get_abs_position(), 0.0f, nullptr)) << "a point on the blocker itself";
  EXPECT_TRUE(a.eye->can_sense_entity(crate, 0.0f)) << "the blocker hit is the entity looked for";
  ai_component& behind = at("BEHIND", vector3d(4.5f, 0, 12));
  EXPECT_FALSE(a.eye->can_sense_entity(behind.owner, 0.0f));
  // This follows both a clear and a blocked look, so the collisions must be restored on either way
  // out.
  EXPECT_TRUE(a.owner->are_collisions_enabled()) << "the owner's collisions come back";
  a.eye->radar = true;
  EXPECT_TRUE(a.eye->can_sense_entity(behind.owner, 0.0f)) << "radar needs no line of sight";
  behind.visibility_factor = 0.0f;
  EXPECT_TRUE(a.eye->can_sense_entity(behind.owner, 0.0f)) << "nor scales by visibility";
  EXPECT_TRUE(a.eye->is_radar());
  behind.visibility_factor = 1.0f;
  a.eye->radar = false;
  // Radar looks ask for no line of sight, so the last two queries logged are those of the blocked
  // look at BEHIND: terrain with filter 0x1 first, then the blockers with 0x20.
  EXPECT_EQ(level.queries.back().filter, 0x20u);
  EXPECT_EQ(level.queries[level.queries.size() - 2].filter, 0x1u);
  // Without a region at the node or the owner the eye sees nothing beyond the arcs.
  a.owner->primary_region = nullptr;
  // The same point was seen above while the owner had a region, so range and arcs are not what
  // fails here.
  EXPECT_FALSE(a.eye->can_sense_point(vector3d(0, 0, 3), 0.0f, nullptr));
}

TEST_F(Scanner, the_held_cue_is_the_strongest_then_the_nearest_and_an_equal_newcomer_wins) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  ear_scanner& ear = *a.ear;
  struct row {
    const char* name;
    float strength, z;
    bool taken;
  };
  // The rows build on each other: each newcomer meets the cue left by the rows before it. After
  // the fourth row the ear holds strength 50 at 10, so an equal cue at 5 wins by distance, and
  // strength 60 at 19 then wins although it is much farther.
  const row rows[] = {
      {"the first cue", 50, 10, true},
      {"weaker", 40, 2, false},
      {"equal and farther", 50, 11, false},
      {"equal and as near", 50, 10, true},
      {"equal and nearer", 50, 5, true},
      {"stronger and far", 60, 19, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const cue c = visible_cue(vector3d(0, 0, r.z), r.strength);
    EXPECT_EQ(ear.consider_cue(c), r.taken);
    if (r.taken) {
      EXPECT_EQ(ear.held_cue.id, c.id);
    }
  }
  EXPECT_EQ(ear.held_cue.decay, 25.0f) << "a cue without decay fades at 25 once held";
  EXPECT_FALSE(ear.consider_cue(visible_cue(vector3d(0, 0, 30), 90))) << "out of reach";
  ear.held_cue.kill();
  EXPECT_TRUE(ear.consider_cue(visible_cue(vector3d(0, 0, 9), 1))) << "anything replaces a dead cue";
  // The held cue is killed again so that nothing competes: strength 4 is refused only because it
  // is below the floor of 5.
  ear.min_strength = 5.0f;
  ear.held_cue.kill();
  EXPECT_FALSE(ear.consider_cue(visible_cue(vector3d(0, 0, 9), 4)));
}

TEST_F(Scanner, update_freq_0_scans_every_frame_and_a_negative_one_never_while_the_held_cue_fades) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  auto* list = new world_cue_list;
  world->cues = list;
  list->add(vector3d(0, 0, 6), nullptr, 50, 0, 0, -1, pooled_string(), cue::AUDIBLE);
  struct row {
    float freq;
    int scans;  // of 5 frames of 0.1 s
  };
  // update answers true only when it takes a cue, yet the count equals the scans: the list keeps
  // offering the same cue, and an equal one as near replaces the held one, as does any cue
  // stronger than a faded one.
  const row rows[] = {{0.0f, 5}, {-1.0f, 0}, {0.25f, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.freq);
    a.ear->update_freq = r.freq;
    a.ear->update_timer = 0.04f;
    a.ear->held_cue.kill();
    int scans = 0;
    for (int i = 0; i < 5; ++i) scans += a.ear->update(0.1f) ? 1 : 0;
    EXPECT_EQ(scans, r.scans);
    if (r.freq == 0.0f) {
      // Without a period the timer is put back to 0 and does not run further below it with every
      // frame.
      EXPECT_EQ(a.ear->update_timer, 0.0f);
    }
  }
  // A period too small to add up still starts afresh within one period.
  a.ear->update_freq = 1e-30f;
  a.ear->update_timer = 0.0f;
  EXPECT_TRUE(a.ear->update(0.1f));
  EXPECT_GT(a.ear->update_timer, 0.0f);
  EXPECT_LE(a.ear->update_timer, 1e-30f);
  // At decay 25 a frame of 0.2 s takes off 5: strength 10 falls to 5, then to 0, which is dead.
  // The negative period stops the scans but not the fading.
  a.ear->held_cue = visible_cue(vector3d(0, 0, 6), 10);
  a.ear->held_cue.decay = 25.0f;
  a.ear->update_freq = -1.0f;
  EXPECT_FALSE(a.ear->update(0.2f));
  EXPECT_NEAR(a.ear->held_cue.strength, 5.0f, 1e-5f);
  EXPECT_FALSE(a.ear->update(0.2f));
  EXPECT_TRUE(a.ear->held_cue.is_dead());
  // The eye takes visible cues only, the ear audible ones only.
  list->add(vector3d(0, 0, 3), nullptr, 70, 0, 0, -1, pooled_string(), cue::VISIBLE);
  // The visible cue is both stronger and nearer, so an ear that did not check the flags would end
  // up with 70 in place of 50.
  a.eye->update_freq = a.ear->update_freq = 0.0f;
  a.eye->update_timer = a.ear->update_timer = 0.0f;
  EXPECT_TRUE(a.eye->update(0.1f));
  EXPECT_EQ(a.eye->held_cue.strength, 70.0f);
  EXPECT_TRUE(a.ear->update(0.1f));
  EXPECT_EQ(a.ear->held_cue.strength, 50.0f);
}

TEST_F(Scanner, the_eye_sights_the_nearest_enemy_in_view_and_passes_over_friends) {
  // A's enemy mask is 0xff00: 0x0100 and 0x0200 fall in it and 0x010000 does not. SAME_ID is
  // 0x0103, an enemy by the mask, but its low byte 03 equals A's and makes it a friend.
  ai_component& a = at("A", vector3d(0, 0, 0), 0x01000003u, 0x0000ff00u);
  at("FAR", vector3d(0, 0, 12), 0x0100u);
  ai_component& near_enemy = at("NEAR", vector3d(1, 0, 6), 0x0200u);
  at("SAME_ID", vector3d(0, 0, 3), 0x0100u | 0x03u);           // an enemy's bits, but the same team id
  at("NEUTRAL", vector3d(0, 0, 2.5f), 0x010000u);              // not an enemy
  ai_component& behind = at("BEHIND", vector3d(0, 0, -8), 0x0100u);  // out of the arc
  ai_component& sleeper = at("SLEEPER", vector3d(0, 0, 4), 0x0100u);
  // SAME_ID at 3, NEUTRAL at 2.5 and the inactive SLEEPER at 4 are all nearer than NEAR at about
  // 6.1, so any of them wrongly let through would win the scan.
  sleeper.set_flags(ai_interface::ACTIVE, false);
  a.eye->update_freq = 0.0f;
  a.eye->update_timer = 0.0f;
  ASSERT_TRUE(a.eye->update(0.1f));
  EXPECT_EQ(a.eye->held_cue.source.get(), near_enemy.owner);
  EXPECT_EQ(a.eye->held_cue.id, eye_scanner::sighting_cue().id);
  EXPECT_EQ(a.eye->held_cue.lifetime, 0.5f);
  EXPECT_EQ(a.eye->held_cue.decay, 25.0f);
  near_enemy.owner->flag_word1 &= ~F1_VISIBLE;
  // The second scan starts with nothing held, so FAR does not have to beat the old sighting of
  // NEAR.
  a.eye->held_cue.kill();
  ASSERT_TRUE(a.eye->update(0.1f));
  EXPECT_EQ(a.eye->held_cue.source.get()->id.get_name(), pooled_string("FAR"));
  (void)behind;
}

TEST_F(Scanner, a_scan_senses_from_its_node_and_falls_back_to_the_owner) {
  conglomerate* body = make_conglomerate("BODY", {"HEAD", "GUN"});
  place(body, vector3d(0, 0, 0));
  ai_component& a = ai_of(body);
  entity* head = body->get_member(pooled_string("HEAD"));
  // A member that sits on a bone makes the eye face the other way by default; a facing key placed
  // before the node key overrides that.
  head->bone_index = 3;
  head->set_rel_position(vector3d(0, 2, 0));
  read_eyes(a, "node HEAD");
  EXPECT_EQ(a.eye->node.get(), head);
  EXPECT_TRUE(a.eye->inverse_facing) << "a bone member faces backwards";
  read_eyes(a, "non_inverse_facing node HEAD");
  EXPECT_FALSE(a.eye->inverse_facing) << "a facing given first stays";
  // An unknown member name falls back to the owner, and the facing is worked out anew for it.
  read_eyes(a, "node nobody");
  EXPECT_EQ(a.eye->node.get(), body);
  EXPECT_FALSE(a.eye->inverse_facing);
  read_eyes(a, "node HEAD update_freq 0");
  // Not animating: the scan falls back to the owner.
  a.eye->update(0.1f);
  // node is the setting and stays at HEAD, while current_node is what the last scan really sensed
  // from.
  EXPECT_EQ(a.eye->current_node.get(), body);
  // A plain owner keeps its node whatever the name.
  ai_component& plain = at("PLAIN", vector3d(5, 0, 5));
  read_eyes(plain, "node HEAD");
  EXPECT_EQ(plain.eye->node.get(), plain.owner);
}

TEST_F(Scanner, the_blocks_read_their_keys_and_skip_the_unknown_ones) {
  ai_component& a = at("A", vector3d(0, 0, 0));
  // Keys match in any case, but the block's end must be lower case. An unknown key is passed over
  // together with its value, here "bogus 7", and without a report.
  read(a,
       "eyes: MIN_DIST 2 max_dist 30 xz_arc_deg 90 y_arc 0.5 update_freq 0.5 radar bogus 7 CHUNKEND "
       "inverse_facing chunkend "
       "ears: max_dist 15 xz_arc 1.0 y_arc 0.25 chunkend chunkend");
  EXPECT_EQ(a.eye->min_dist, 2.0f);
  EXPECT_EQ(a.eye->max_dist, 30.0f);
  EXPECT_NEAR(a.eye->xz_arc, 90 * deg, 1e-6f);
  EXPECT_EQ(a.eye->y_arc, 0.5f);
  EXPECT_EQ(a.eye->update_freq, 0.5f);
  EXPECT_TRUE(a.eye->radar);
  EXPECT_TRUE(a.eye->inverse_facing) << "\"CHUNKEND\" in upper case does not end the block";
  EXPECT_EQ(a.ear->max_dist, 15.0f);
  EXPECT_EQ(a.ear->xz_arc, 1.0f);
  read_eyes(a, "non_radar scanner_lookat 0 0 0 scanner_offset 1 2 3 scanner_only");
  EXPECT_FALSE(a.eye->radar);
  EXPECT_EQ(a.eye->scanner_lookat.z, 0.0f) << "a zero look direction stays unnormalised";
  EXPECT_EQ(a.eye->scanner_offset.y, 2.0f);
  // (0, 3, 4) has length 5, so at unit length its y is 3 / 5 = 0.6. A zero vector has no length to
  // divide by and is kept as given.
  read_eyes(a, "scanner_lookat 0 3 4");
  EXPECT_NEAR(a.eye->scanner_lookat.y, 0.6f, 1e-6f);
  EXPECT_TRUE(reports.debug_output.empty()) << reports.debug_output;
}

TEST_F(Scanner, a_scanner_entity_decides_for_an_eye_that_works_only_through_it) {
  testing_support::items_double items;
  conglomerate* body = make_conglomerate("TOWER", {"DISH"});
  place(body, vector3d(0, 0, 0));
  ai_component& a = ai_of(body);
  ai_component& seen = at("SEEN", vector3d(0, 0, 6), 0x0100u);
  ai_component& other = at("OTHER", vector3d(1, 0, 6), 0x0100u);
  read_eyes(a, "scanner_node dish");
  EXPECT_EQ(a.eye->scanner.get(), nullptr) << "the member is not a scanner entity";
  entity* dish = body->get_member(pooled_string("DISH"));
  // The scanner is set by hand because scanner_node turns down DISH, a plain entity.
  a.eye->scanner = dish;
  read_eyes(a, "scanner_only update_freq 0");
  // SEEN and OTHER both stand in plain view; the one difference is that the dish has detected
  // SEEN. In scanner_only mode that alone decides, and bare points, cues and sightings are
  // refused.
  items.detected[dish] = seen.owner;
  EXPECT_TRUE(a.eye->can_sense_entity(seen.owner, 0.0f));
  EXPECT_FALSE(a.eye->can_sense_entity(other.owner, 0.0f));
  EXPECT_FALSE(a.eye->can_sense_point(seen.owner->get_abs_position(), 0.0f, nullptr));
  EXPECT_FALSE(a.eye->update(0.1f)) << "no cues or sightings";
  EXPECT_TRUE(a.eye->held_cue.is_dead());
  a.eye->scanner.reset();
  EXPECT_TRUE(a.eye->can_sense_entity(other.owner, 0.0f)) << "without the entity the eye sees for itself";
}

TEST_F(Scanner, a_copy_takes_the_settings_and_the_node_by_member_name) {
  conglomerate* proto = make_conglomerate("PROTO", {"HEAD"});
  conglomerate* copy = make_conglomerate("COPY", {"HEAD"});
  ai_component& p = ai_of(proto);
  read_eyes(p, "node HEAD min_dist 3 max_dist 9 xz_arc 1 y_arc 0.3 radar update_freq 0.7 inverse_facing");
  p.eye->min_strength = 4.0f;
  ai_component& c = ai_of(copy);
  c.eye->copy_settings(*p.eye);
  // The node is looked up by name in the copy's own body, so the copy does not sense from the
  // prototype's head. current_node follows at once, without waiting for a scan.
  EXPECT_EQ(c.eye->node.get(), copy->get_member(pooled_string("HEAD")));
  EXPECT_EQ(c.eye->current_node.get(), c.eye->node.get());
  EXPECT_EQ(c.eye->min_dist, 3.0f);
  EXPECT_EQ(c.eye->max_dist, 9.0f);
  EXPECT_EQ(c.eye->xz_arc, 1.0f);
  EXPECT_EQ(c.eye->y_arc, 0.3f);
  EXPECT_TRUE(c.eye->radar);
  EXPECT_EQ(c.eye->update_freq, 0.7f);
  EXPECT_EQ(c.eye->min_strength, 4.0f);
  EXPECT_TRUE(c.eye->inverse_facing);
  ai_component& plain = make_ai("PLAIN");
  plain.eye->copy_settings(*p.eye);
  EXPECT_EQ(plain.eye->node.get(), p.eye->node.get()) << "not both conglomerates: the other's node";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class ScannerEntities : public testing_support::sensing_test {};

TEST_F(ScannerEntities, create_scanner_places_a_scanner_entity_in_the_world_and_the_eye_gives_it_back) {
  testing_support::items_double items;
  items_services table = get_items_services();
  // The lambda captures nothing, so the AI it was called for is passed out through a static.
  static ai_interface* asked_for = nullptr;
  table.make_scanner = [](ai_interface* owner) -> entity* {
    asked_for = owner;
    return new entity(entity_id::make_unique(), entity_flavor::SCANNER, uint32_t{0});
  };
  set_items_services(table);
  entity* tower = make_entity("TOWER");
  place(tower, vector3d(2, 0, 3));
  ai_component& a = ai_of(tower);
  // The offset comes before create_scanner in the block, so it is known when the entity is placed:
  // (2, 0, 3) + (0, 4, 0) = (2, 4, 3).
  read(a, "eyes: scanner_offset 0 4 0 create_scanner chunkend chunkend");
  entity* made = a.eye->scanner.get();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(asked_for, &a);
  EXPECT_TRUE(a.eye->created_scanner);
  EXPECT_TRUE(world->has_entity(made));
  const vector3d p = made->get_abs_position();
  EXPECT_EQ(p.x, 2.0f);
  EXPECT_EQ(p.y, 4.0f) << "the offset added as it stands";
  EXPECT_EQ(p.z, 3.0f);
  // Removing the tower destroys its AI and the eye with it. From here on made serves only as an
  // address to look up and must not be dereferenced.
  remove(tower);
  EXPECT_FALSE(world->has_entity(made)) << "taken out of the world with the eye";
  // Without the items' entry nothing is made, and the eye still counts it as its own.
  table.make_scanner = nullptr;
  set_items_services(table);
  ai_component& b = at("B", vector3d(0, 0, 0));
  read(b, "eyes: create_scanner chunkend chunkend");
  EXPECT_EQ(b.eye->scanner.get(), nullptr);
  // created_scanner can be true while the scanner handle is null, so code that gives the scanner
  // back has to allow for both.
  EXPECT_TRUE(b.eye->created_scanner);
}

}  // namespace
}  // namespace zv
