// The hit effect the hero's landed blow shows: heavy blows the heavy one, on the victim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/combos/combo_table.h"
#include "entity/damage/damage_interface.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/effect_info.h"
#include "items/testing/weapon_double.h"

namespace zv {
namespace {

// Checks what a landed blow of the hero sets off: the effect shown, the trails on the striking
// limbs, and direct damage or a thrown impact web. The fixture puts recorders in place of the
// effect hooks, and these append to two file-level vectors that its constructor clears. A test
// builds the hero's goal after that, so effects cached while the goal is built are recorded too.
// It then calls the goal's methods directly and compares the vectors, the markers or the weapon
// double with a table of cases.
struct spawn_record {
  std::string effect;
  entity* attach;
};
std::vector<spawn_record> spawns;
std::vector<std::string> caches;

class ZelvanAiGoalHitEffects : public testing_support::goal_test {
protected:
  ZelvanAiGoalHitEffects() : saved_(get_effect_hooks()) {
    spawns.clear();
    caches.clear();
    effect_hooks h;
    h.fill_cache = [](effect_info& i) {
      caches.push_back(i.entity_name.c_str() + std::string(" ") + std::to_string(i.cache_count));
    };
    h.spawn = [](effect_info& i, const vector3d&, const vector3d&, entity*, entity* attach) {
      spawns.push_back({i.entity_name.c_str(), attach});
    };
    set_effect_hooks(h);
  }
  // The entities go first, while the recorders are still installed, so nothing their destruction
  // does with effects reaches the saved hooks.
  ~ZelvanAiGoalHitEffects() override {
    entities.clear();
    set_effect_hooks(saved_);
  }
  effect_hooks saved_;
};

TEST_F(ZelvanAiGoalHitEffects, heavy_blows_show_the_heavy_effect_on_the_victim_and_light_ones_the_other) {
  zelvan_ai_goal& g = make_goal_hero();
  // Guards the end() - 2 below, which would step before the start of the vector if fewer than two
  // caches were recorded.
  ASSERT_GE(caches.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(caches.end() - 2, caches.end()),
            (std::vector<std::string>{"fx\\zvhitreactb 15", "fx\\zvhitreacta 15"}))
      << "the goal's own caches, after the AI core's";
  entity* victim = make_entity("VICTIM");
  victim->set_abs_position(vector3d(0, 1, 1.5f));
  // The undoing bits win over both ways of being heavy: 0x800 cancels the heavy kind, and 0x1010
  // is 0x1000 cancelling the heavy bit 0x10 in the same word.
  const struct {
    const char* name;
    int32_t kind;
    uint32_t flags;
    const char* effect;
  } rows[] = {
      {"heavy kind", DAMAGE_HEAVY, 0, "fx\\zvhitreactb"},
      {"heavy bit 0x10", DAMAGE_MELEE, 0x10, "fx\\zvhitreactb"},
      {"heavy bit 0x2000 with the right hand", DAMAGE_MELEE, 0x2020, "fx\\zvhitreactb"},
      {"heavy bits undone by 0x800", DAMAGE_HEAVY, 0x800, "fx\\zvhitreacta"},
      {"heavy bits undone by 0x1000", DAMAGE_MELEE, 0x1010, "fx\\zvhitreacta"},
      {"plain melee", DAMAGE_MELEE, 0x80, "fx\\zvhitreacta"},
      {"gun", DAMAGE_GUN, 0, "fx\\zvhitreacta"},
  };
  for (const auto& r : rows) {
    // Emptied for each row, so the size of 1 below means exactly one effect per blow and not a
    // running total.
    spawns.clear();
    g.on_hit_delivered(victim, 10, r.kind, r.flags);
    ASSERT_EQ(spawns.size(), 1u) << r.name;
    EXPECT_EQ(spawns[0].effect, r.effect) << r.name;
    EXPECT_EQ(spawns[0].attach, victim) << r.name;
  }
  spawns.clear();
  // Uses the heavy kind, which did spawn an effect in the first row, so the missing victim alone
  // explains the empty list.
  g.on_hit_delivered(nullptr, 10, DAMAGE_HEAVY, 0);
  EXPECT_TRUE(spawns.empty()) << "no victim, no effect";
}

TEST_F(ZelvanAiGoalHitEffects, the_striking_limbs_draw_trails_from_their_markers_while_the_attack_runs) {
  zelvan_ai_goal& g = make_goal_hero();
  // The order is the index order of trail_markers, and the digit strings below rely on it:
  // "00001010" has ones at 4 and 6, R_FOOT and L_FOOT.
  const char* names[8] = {"R_HAND", "R_ARM", "L_HAND", "L_ARM", "R_FOOT", "R_LEG", "L_FOOT", "L_LEG"};
  for (int i = 0; i < 8; ++i) {
    entity* m = make_entity(names[i]);
    m->delete_ai_interface();
    g.trail_markers[i] = entity_handle(m);
  }
  auto trails = [&] {
    std::string on;
    for (int i = 0; i < 8; ++i) on += g.trail_markers[i].get()->has_motion_trail() ? "1" : "0";
    return on;
  };
  const struct {
    const char* name;
    bool swing, flying, punch;
    const char* expect;  // markers in order: hands, then feet, each with its upper part
  } rows[] = {
      {"swing attack: both feet", true, false, false, "00001010"},
      {"flying kick: the right foot", false, true, false, "00001000"},
      {"flying punch: the left hand", false, true, true, "00100000"},
  };
  for (const auto& r : rows) {
    // All three flags are written for each row while the markers stay the same, so
    // update_limb_trails must also switch off the trails of the row before: L_FOOT is on in the
    // first row and off in the second.
    g.swing_attack_trail = r.swing;
    g.flying_attack_trail = r.flying;
    g.flying_attack_punch = r.punch;
    g.update_limb_trails();
    EXPECT_EQ(trails(), r.expect) << r.name;
  }
  // No attack running: the attack's trail flags end with the frame.
  g.think(0.05f);
  // The last row left both flags true, so it is think that cleared them.
  EXPECT_FALSE(g.flying_attack_trail);
  EXPECT_FALSE(g.flying_attack_punch);
}

// The first argument selects the delivery. Code 2 damages the victim and returns the 30 dealt;
// code 0 triggers the web item and returns 0, because no damage is dealt at that moment.
TEST_F(ZelvanAiGoalHitEffects, a_coded_blow_hits_directly_or_throws_the_impact_web_for_at_most_the_energy_left) {
  testing_support::weapon_double weapons;
  zelvan_ai_goal& g = make_goal_hero();
  entity* victim = make_entity("VICTIM");
  victim->set_abs_position(vector3d(0, 1, 4));
  create_damage_interface(*victim);
  entity* web = make_entity("IMPACT_WEB");
  web->delete_ai_interface();
  // Points along +x while the victim stands on +z, so an aim left over from the throw would show
  // in the checks on the item below.
  weapons[*web].aim = vector3d(1, 0, 0);
  weapons[*web].speed = 20.0f;
  combo_move move;
  // A direct blow: the victim's damage interface takes it, from the hero's position.
  EXPECT_EQ(g.deliver_hit(2, &move, victim, 30, DAMAGE_MELEE, vector3d(0, 0, 1)), 30);
  EXPECT_EQ(victim->damage->last_hit.kind, DAMAGE_MELEE);
  EXPECT_TRUE(weapons.triggers.empty());
  // Code 0 without an impact web item: nothing.
  EXPECT_EQ(g.deliver_hit(0, &move, victim, 30, DAMAGE_MELEE, vector3d(0, 0, 1)), 0);
  EXPECT_TRUE(weapons.triggers.empty());
  g.impact_web_item = entity_handle(web);
  const struct {
    float energy;
    bool target;
    float left;
  } rows[] = {{50.0f, true, 40.0f}, {6.0f, true, 0.0f}, {50.0f, false, 40.0f}};
  // The cost is 10: 50 leaves 40, and 6 is used up to 0 with the web still thrown. A throw without
  // a target costs the same.
  for (const auto& r : rows) {
    weapons.triggers.clear();
    g.set_webbing(r.energy);
    // Cleared so that a true value below can come only from this row's throw.
    weapons.globals_set = false;
    EXPECT_EQ(g.deliver_hit(0, &move, r.target ? victim : nullptr, 30, DAMAGE_MELEE, vector3d(0, 0, 1)), 0);
    ASSERT_EQ(weapons.triggers.size(), 1u);
    EXPECT_EQ(weapons.users[0], hero);
    EXPECT_TRUE(weapons.globals_set);
    EXPECT_EQ(weapons.global_target, r.target ? victim : nullptr);
    // With a target the point is the victim's position, z = 4. Without one it lies 1000 along the
    // given +z direction.
    EXPECT_NEAR(weapons.global_point.z, r.target ? 4.0f : 1000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(g.webbing(), r.left) << "cost 10, never more than what is left";
    EXPECT_NEAR(weapons[*web].aim.x, 1.0f, 1e-6f) << "the item's own aim restored";
    EXPECT_FLOAT_EQ(weapons[*web].speed, 20.0f);
  }
}

}  // namespace
}  // namespace zv
