// The melee abilities: the homing jump attack (flight, animation time, landing, kinds and style
// bonuses, the bounce and the jump-attack timer), the untargeted one, the swing attack's one hit
// per victim, and the grapple punch and slam on a ridden enemy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/links/link_records.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/grapple_actions.h"
#include "hero/abilities/jump_attack_action.h"
#include "hero/abilities/swing_attack_action.h"
#include "hero/abilities/tests/ability_fixture.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using M = zelvan_mode;

// The tests skip the choice of action and run one ability by hand: fighter makes a hero whose
// clips deal damage, begin takes an action from its cache, the test calls init and start_action,
// and frame steps goal and animations together. Distances, hit points and the call log then show
// what the action did in which frame.
class MeleeAbility : public testing_support::ability_test {
protected:
  // An animation of the set in e's table that deals damage.
  void damage_clip(entity* e, const char* set, const char* file, float length, int damage) {
    if (e->anim == nullptr) create_anim_interface(*e);
    tools::anmx_description d;
    d.length = length;
    d.add_root("");
    write(std::string("anims/") + file + ".anml", tools::anmx_bytes(d));
    // An ASSERT can be used here because the helper returns void. On failure it leaves this helper
    // only, and the calling test goes on.
    ASSERT_TRUE(e->load_anim(pooled_string((std::string("anims\\") + file).c_str()))) << file;
    e->anim->add_anim(packed_name(set), 1.0f, file, damage, -1.0f, -1.0f, 0);
  }
  // The damage values 30 for the punch, 40 for the kick and 25 for the swing attack are the ones
  // the tests subtract from 1000 hit points. The mode is written after the AI frame, so that frame
  // cannot change it.
  zelvan_ai_goal& fighter(M mode) {
    zelvan_ai_goal& g = dome_hero();
    damage_clip(hero, "JUMP_PUNCH", "jump_punch", 1.0f, 30);
    damage_clip(hero, "JUMP_KICK", "jump_kick", 1.0f, 40);
    damage_clip(hero, "SWING_ATTACK", "swing_attack", 1.0f, 25);
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = mode;
    phys().mass = 1.0f;
    return g;
  }
  // The action comes back without its init, because the argument lists differ between the ability
  // classes. The caller must call init before start_action.
  template <class A>
  A* begin(zelvan_ai_goal& g) {
    A* a = A::cache::acquire(&g);
    return a;
  }
  void frame(zelvan_ai_goal& g, float dt = 0.05f) {
    // The qualified call runs the base class's think and not the goal's own override, so the
    // running action is stepped without the goal making a new choice. The animations advance
    // afterwards, so a think sees the clip times of the frame before.
    g.ai_goal::think(dt);
    advance_anims(dt);
  }
  // Searches the call log for award_style_bonus with this number and returns the second value of
  // the first match. For a logged "award_style_bonus(47,30)", style(47) gives 30; a bonus that was
  // not awarded gives -1, which no expected damage equals.
  int style(int bonus) const {
    int total = 0, n = 0;
    for (const std::string& line : testing_support::call_log()) {
      if (std::sscanf(line.c_str(), "award_style_bonus(%d,%d)", &n, &total) == 2 && n == bonus) return total;
    }
    return -1;
  }
};

// One step is 40 x 0.05 = 2 units. The foe stands 10 away, so after four steps the hero is at 8
// with 2 left, and the hit falls in that frame.
TEST_F(MeleeAbility, a_homing_jump_attack_flies_at_40_and_lands_within_the_hit_radius_with_its_kind) {
  const struct {
    const char* name;
    bool punch;
    bool down;
    int damage, kind, flags, bonus;
  } rows[] = {
      {"punch", true, false, 30, DAMAGE_MELEE, 0x200020, 47},
      {"kick on a standing enemy: heavy", false, false, 40, DAMAGE_HEAVY, 0x200080, 46},
      {"kick on a downed enemy: melee", false, true, 40, DAMAGE_MELEE, 0x200080, 46},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    // Both kick rows expect bonus 46 with 40, and style returns the first match. Without this the
    // last row could pass on the award of the row before.
    testing_support::call_log().clear();
    zelvan_ai_goal& g = fighter(M::FALL);
    entity* foe = someone("FOE", {0, 0, 10}, "EVIL_1");
    // The bit 0x4000 is what makes this enemy count as downed, and it turns the kick's damage from
    // heavy to melee.
    if (r.down) ai_of(foe).flags |= 0x4000;
    auto* a = begin<jump_attack_action>(g);
    a->init(r.punch, foe, 10.0f, 5.0f);
    g.start_action(a);
    // The path is the 10 units to the foe plus the 5 passed to init.
    EXPECT_FLOAT_EQ(a->path_length, 15.0f);
    EXPECT_EQ(phys().flags & physical_interface::GRAVITY, 0u) << "no gravity in flight";
    EXPECT_EQ(hero_ai().melee_partner.get(), foe);
    frame(g);
    EXPECT_NEAR(hero->get_abs_position().z, 2.0f, 1e-4f) << "40 units a second";
    // After 2 of 10 units the clip of 1.0 s stands at 2 x 1.5 / 10 = 0.3 s.
    EXPECT_NEAR(hero->get_anim(7)->time, 1.0f * 2.0f * 1.5f / 10.0f, 1e-4f) << "1.5 x the flown fraction";
    EXPECT_EQ(hit_points(foe), 1000);
    for (int i = 0; i < 3; ++i) frame(g);
    EXPECT_NEAR(hero->get_abs_position().z, 8.0f, 1e-3f);
    EXPECT_EQ(hit_points(foe), 1000 - r.damage) << "within 2.0 of it";
    EXPECT_EQ(foe->damage->last_hit.kind, r.kind);
    EXPECT_EQ(foe->damage->last_hit.hit_flags, r.flags);
    EXPECT_EQ(style(r.bonus), r.damage);
    // A landing has to undo what the start did: the action is gone, gravity is back and the melee
    // partner is released. The timer it sets to 4 is the one that makes a second attack end
    // differently.
    EXPECT_TRUE(g.actions.empty()) << "the landing ends the flight";
    EXPECT_NE(phys().flags & physical_interface::GRAVITY, 0u);
    EXPECT_EQ(hero_ai().melee_partner.get(), nullptr);
    EXPECT_FLOAT_EQ(g.jump_attack_timer, 4.0f);
    // The bounce: 20 x normalise(0.25 away + 0.75 up).
    const vector3d v = phys().pending_change;
    const float n = std::sqrt(0.25f * 0.25f + 0.75f * 0.75f);
    // The root of 0.0625 + 0.5625 is about 0.791, so the push is about 6.32 backwards and 18.97
    // up. The minus sign is there because the foe lies toward positive z.
    EXPECT_NEAR(v.z, -20.0f * 0.25f / n, 1e-3f);
    EXPECT_NEAR(v.y, 20.0f * 0.75f / n, 1e-3f);
  }
}

TEST_F(MeleeAbility, a_jump_attack_that_never_meets_its_target_flies_15_units_and_holds_the_animation_at_99_percent) {
  zelvan_ai_goal& g = fighter(M::JUMP);
  entity* foe = someone("FOE", {0, 0, 10}, "EVIL_1");
  auto* a = begin<jump_attack_action>(g);
  a->init(false, foe, 0.0f, 5.0f);
  g.start_action(a);
  // Moved after the start, so the flight keeps the path laid out toward the old place while the
  // target itself can no longer be hit.
  foe->set_abs_position(vector3d(0, 50, 0));  // out of reach from now on
  // Six frames cover 12 units. The animation formula would give 1.5 x 12 / 10 = 1.8, so the 0.99
  // read below is the cap and not the formula.
  for (int i = 0; i < 6; ++i) frame(g);
  EXPECT_NEAR(hero->get_anim(7)->time, 0.99f, 1e-4f) << "past where it stood";
  EXPECT_FALSE(g.actions.empty());
  // Seven steps reach 14 of the 15 units, so the eighth may go 1 unit and not 2. The frames left
  // over must not move the hero further.
  for (int i = 0; i < 4; ++i) frame(g);
  EXPECT_TRUE(g.actions.empty());
  EXPECT_NEAR(hero->get_abs_position().z, 15.0f, 1e-3f) << "10 to where it stood, 5 past";
  EXPECT_EQ(hit_points(foe), 1000);
}

// With no distance to the foe, neither a flight direction nor a flown fraction can be had by
// dividing by that distance. Position and hit direction must still be finite, and the hit
// direction must have length 1 and not be a zero vector.
TEST_F(MeleeAbility, a_jump_attack_at_a_target_on_the_hero_lands_at_once_with_finite_numbers) {
  zelvan_ai_goal& g = fighter(M::JUMP);
  entity* foe = someone("FOE", {0, 0, 0}, "EVIL_1");
  auto* a = begin<jump_attack_action>(g);
  a->init(true, foe, 10.0f, 5.0f);
  g.start_action(a);
  frame(g);
  const vector3d p = hero->get_abs_position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_EQ(hit_points(foe), 1000 - 30);
  const vector3d d = foe->damage->last_hit.hit_dir;
  EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
  EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
  EXPECT_TRUE(g.actions.empty());
}

TEST_F(MeleeAbility, a_target_gone_mid_flight_ends_the_homing_where_the_hero_is) {
  zelvan_ai_goal& g = fighter(M::JUMP);
  entity* foe = someone("FOE", {0, 0, 10}, "EVIL_1");
  auto* a = begin<jump_attack_action>(g);
  a->init(true, foe, 10.0f, 5.0f);
  g.start_action(a);
  frame(g);
  // Removed between two frames, so the action finds its target gone at the start of its next step.
  // The hero stays at 2 and does not go on to 4.
  remove(foe);
  frame(g);
  EXPECT_TRUE(g.actions.empty());
  EXPECT_NEAR(hero->get_abs_position().z, 2.0f, 1e-4f) << "no step after it went";
  EXPECT_NE(phys().flags & physical_interface::GRAVITY, 0u);
  EXPECT_EQ(hero_ai().melee_partner.get(), nullptr);
}

TEST_F(MeleeAbility, a_second_jump_attack_while_the_timer_runs_forces_the_fall_and_clears_the_timer) {
  zelvan_ai_goal& g = fighter(M::FALL);
  // At 3 away the first step of 2 units already brings him within the hit radius, so a single
  // frame is enough for the landing.
  entity* foe = someone("FOE", {0, 0, 3}, "EVIL_1");
  g.jump_attack_timer = 2.0f;
  auto* a = begin<jump_attack_action>(g);
  a->init(true, foe, 10.0f, 5.0f);
  g.start_action(a);
  frame(g);
  EXPECT_TRUE(g.actions.empty());
  EXPECT_EQ(loco().desired_mode, M::FALL);
  EXPECT_EQ(loco().force_desired_mode, 1);
  EXPECT_EQ(loco().attack_fall, 1);
  // An ordinary landing sets the timer to 4. This one finds it still running and sets it to zero,
  // with a forced fall in place of the bounce.
  EXPECT_EQ(g.jump_attack_timer, 0.0f);
  EXPECT_NEAR(phys().pending_change.length(), 0.0f, 1e-6f) << "no bounce";
}

TEST_F(MeleeAbility, an_untargeted_jump_attack_strikes_the_nearest_enemy_within_its_reach_only) {
  zelvan_ai_goal& g = fighter(M::JUMP);
  // The mate stands nearer than the enemy and inside the reach, so a search by distance alone
  // would strike him.
  entity* mate = someone("MATE", {0, 0, 1}, "HERO");
  entity* far = someone("FAR", {0, 0, 2.5f}, "EVIL_1");
  auto* a = begin<jump_attack_action>(g);
  a->init(false, nullptr, 10.0f, 5.0f);
  g.start_action(a);
  frame(g);
  EXPECT_EQ(hit_points(far), 1000) << "2.5 away, the reach is 2";
  // Placed from the hero's position after the first frame, so the 1.5 holds even if he has moved
  // in the meantime.
  far->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 1.5f));
  frame(g);
  EXPECT_EQ(hit_points(far), 1000 - 40);
  EXPECT_EQ(far->damage->last_hit.kind, DAMAGE_MELEE) << "an untargeted kick is no heavy blow";
  EXPECT_EQ(hit_points(mate), 1000);
  frame(g);
  EXPECT_EQ(hit_points(far), 1000 - 40) << "one landing";
  // This action has no target to land on; leaving the air modes is what ends it.
  loco().current_mode = M::RUN;
  frame(g);
  EXPECT_TRUE(g.actions.empty()) << "landed on the ground: over";
}

TEST_F(MeleeAbility, a_swing_attack_strikes_each_enemy_once_and_ends_with_the_swing_side) {
  zelvan_ai_goal& g = fighter(M::SWING);
  loco().right_side = 1;
  loco().swing_phase = 2100.0f;
  entity* foe = someone("FOE", {1, 0, 0}, "EVIL_1");
  entity* crate = someone("CRATE", {-1.5f, 0, 0}, nullptr);
  // The crate belongs to no team, so this flag is what marks it as something the swing attack may
  // hit.
  crate->flag_word2 |= F2_SPECIAL_TARGET;
  entity* far = someone("FAR", {0, 0, 4}, "EVIL_1");
  auto* a = begin<swing_attack_action>(g);
  a->init(false);
  g.start_action(a);
  EXPECT_EQ(a->damage, 25);
  frame(g);
  EXPECT_EQ(hit_points(foe), 1000 - 25);
  EXPECT_EQ(foe->damage->last_hit.kind, DAMAGE_HEAVY);
  EXPECT_EQ(hit_points(crate), 1000 - 25) << "a damageable object within 2";
  EXPECT_EQ(hit_points(far), 1000);
  EXPECT_EQ(style(48), 25);
  // Three units forward bring the far enemy from 4 to 1 away, while the foe at the side is now
  // about 3.2 away. Going back puts the foe in reach a second time, which tests that the action
  // remembers its victims.
  hero->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 3));
  frame(g);
  EXPECT_EQ(hit_points(far), 1000 - 25);
  hero->set_abs_position(hero->get_abs_position() - vector3d(0, 0, 3));
  frame(g);
  EXPECT_EQ(hit_points(foe), 1000 - 25) << "passed twice, hit once";
  EXPECT_FALSE(g.actions.empty());
  // The action started on the right side, so the flip alone must end it; the swing phase is still
  // 2100.
  loco().right_side = 0;
  frame(g);
  EXPECT_TRUE(g.actions.empty()) << "the other side";
  EXPECT_EQ(loco().controls_suspended, 0);
}

// Both stand 2.5 away, between the normal reach of 2.0 and the 2 x 1.5 = 3.0 for flying enemies,
// so the way they move makes the difference.
TEST_F(MeleeAbility, a_swing_attack_reaches_a_flying_enemy_from_one_and_a_half_times_as_far) {
  zelvan_ai_goal& g = fighter(M::SWING);
  entity* walker = someone("WALKER", {2.5f, 0, 0}, "EVIL_1");
  entity* bat = someone("BAT", {-2.5f, 0, 0}, "EVIL_1");
  read(ai_of(bat), "locomotion: type winged chunkend chunkend");
  // Checks the setup first: if the text were not read as a flying kind, the hit check on the bat
  // would fail for a misleading reason.
  ASSERT_EQ(ai_of(bat).get_locomotion_kind(), 3);
  auto* a = begin<swing_attack_action>(g);
  a->init(false);
  g.start_action(a);
  frame(g);
  EXPECT_EQ(hit_points(walker), 1000) << "beyond 2.0";
  EXPECT_EQ(hit_points(bat), 1000 - 25) << "within 3.0";
}

TEST_F(MeleeAbility, the_swing_attack_lasts_up_to_the_phase_3584) {
  zelvan_ai_goal& g = fighter(M::SWING);
  // The limit itself still belongs to the attack; one step beyond it ends it.
  loco().swing_phase = 3584.0f;
  auto* a = begin<swing_attack_action>(g);
  a->init(false);
  g.start_action(a);
  frame(g);
  EXPECT_FALSE(g.actions.empty());
  loco().swing_phase = 3585.0f;
  frame(g);
  EXPECT_TRUE(g.actions.empty());
}

// Adds a rider's setup to the melee helpers: two AI components linked to each other, with the
// clips both of them play. The actions find those clips by set names built from the link names, so
// the names and the clip sets here must agree.
class GrappleAttack : public MeleeAbility {
protected:
  // The hero riding a thug through the vehicle link (the thug's link named THUG, the hero's HERO).
  entity* ridden_thug(zelvan_ai_goal&) {
    entity* thug = someone("THUG", {0, 0, 1}, "EVIL_1");
    ai_component& t = ai_of(thug);
    ai_component& h = hero_ai();
    // The link has two ends, and both must be set: the hero's points to the thug as the vehicle,
    // the thug's points back to the hero as the driver.
    h.ensure_vehicle_link().vehicle = &t;
    h.vehicle_link->name = pooled_string("HERO");
    t.ensure_vehicle_link().driver = &h;
    t.vehicle_link->name = pooled_string("THUG");
    // The hero's clips carry the damage, 25 for the punch and 60 for the slam. The thug's own
    // clips are reactions without damage.
    damage_clip(hero, "THUG_HERO_GRAPPLE_PUNCH_R", "grapple_punch_r", 1.0f, 25);
    damage_clip(hero, "THUG_GRAPPLE_SLAM", "grapple_slam", 1.0f, 60);
    clip(thug, "HERO_GRAPPLE_PUNCH_R_REACT", "punch_react", 1.0f);
    clip(thug, "ZELVAN_GRAPPLE_SLAM", "slammed", 1.0f);
    return thug;
  }
  // Gives the clip the thug plays in a slot without its ".anml" ending, or an empty string if the
  // slot is empty or its clip has finished. A finished reaction therefore cannot pass as a running
  // one.
  std::string thug_on(entity* thug, int slot) {
    entity_anim* a = thug->get_anim(slot);
    if (a == nullptr || thug->anim_finished(slot)) return "";
    std::string n = a->name.c_str();
    return n.substr(0, n.rfind(".anml"));
  }
};

TEST_F(GrappleAttack, the_punch_names_both_links_and_hits_once_on_the_attack_signal) {
  zelvan_ai_goal& g = fighter(M::VEHICLE);
  entity* thug = ridden_thug(g);
  press(g.buttons.punch);
  g.choose_action(0.05f);
  ASSERT_EQ(g.actions.size(), 1u);
  EXPECT_NE(dynamic_cast<grapple_punch_action*>(g.actions.front()), nullptr);
  EXPECT_FALSE(g.grapple_punch_right) << "the next punch is the left";
  EXPECT_EQ(on(9), "grapple_punch_r");
  EXPECT_EQ(thug_on(thug, 9), "punch_react");
  // This frame has no attack signal, so the blow must wait, although the punch animation is
  // already running.
  frame(g);
  EXPECT_EQ(hit_points(thug), 1000);
  hero->raise_signal(entity::ATTACK);
  frame(g);
  EXPECT_EQ(hit_points(thug), 1000 - 25);
  EXPECT_EQ(thug->damage->last_hit.kind, DAMAGE_MELEE);
  EXPECT_EQ(style(38), 25);
  hero->raise_signal(entity::ATTACK);
  frame(g);
  EXPECT_EQ(hit_points(thug), 1000 - 25) << "one hit";
  // Lets the whole 1.0 s clip run out; the think in the next frame then finds it finished and
  // drops the action.
  advance_anims(1.0f);
  frame(g);
  EXPECT_TRUE(g.actions.empty());
}

TEST_F(GrappleAttack, the_slam_lets_go_holds_the_victim_and_hits_it_once_with_plain_damage) {
  zelvan_ai_goal& g = fighter(M::VEHICLE);
  entity* thug = ridden_thug(g);
  ai_component& t = ai_of(thug);
  // Set beforehand so that the check below shows the slam clearing it.
  t.flags |= 0x4000;
  press(g.buttons.kick);
  g.choose_action(0.05f);
  ASSERT_EQ(g.actions.size(), 1u);
  EXPECT_NE(dynamic_cast<grapple_slam_action*>(g.actions.front()), nullptr);
  EXPECT_EQ(on(12), "grapple_slam");
  EXPECT_EQ(thug_on(thug, 12), "slammed");
  EXPECT_EQ(hero_ai().vehicle_link->vehicle, nullptr) << "dismounted";
  // 0x18000 is two bits, 0x10000 and 0x8000. Comparing with the full mask demands both, where a
  // test against zero would accept either one.
  EXPECT_EQ(t.flags & 0x18000u, 0x18000u);
  EXPECT_EQ(t.flags & 0x4000u, 0u);
  EXPECT_EQ(hero_ai().flags & 0x2000200u, 0u);
  EXPECT_FALSE(hero->collides_with_characters());
  // The bonus is awarded at the start of the slam, while the victim still has its 1000 hit points;
  // the blow waits for the signal.
  EXPECT_EQ(style(39), 60);
  frame(g);
  EXPECT_EQ(hit_points(thug), 1000);
  hero->raise_signal(entity::ATTACK);
  frame(g);
  EXPECT_EQ(hit_points(thug), 1000 - 60);
  EXPECT_EQ(thug->damage->last_hit.kind, DAMAGE_PLAIN) << "the victim's goals never see it as melee";
  advance_anims(1.0f);
  frame(g);
  EXPECT_TRUE(g.actions.empty());
  // The two hero bits cleared at the start must both be back when the slam ends, together with his
  // collisions with characters; otherwise he would stay in the state of the slam.
  EXPECT_EQ(hero_ai().flags & 0x2000200u, 0x2000200u);
  EXPECT_TRUE(hero->collides_with_characters());
  EXPECT_EQ(hit_points(thug), 1000 - 60) << "one hit";
}

}  // namespace
}  // namespace zv
