// The compass's dial over the entity widget: the shell entity's four members found by name, moved to
// the origin by the compass, the arrows turned and the blue one shown and hidden; an entity without
// the members is left alone.
#include "frontend/hud/compass_shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "entity/conglomerate_members.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "frontend/hud/compass_widget.h"

namespace zv {
namespace {

// Writes two small entity files and installs the entity-backed shell through the hooks. The hooks
// and the conglomerate members are global, so the old ones are kept and put back after each test.
class EntityCompassShell : public testing_support::entity_file_test {
protected:
  // Both copies are taken in the initializer list, before the body installs anything; taken later
  // they would hold the test's own values.
  EntityCompassShell() : saved_members_(installed_conglomerate_members()), saved_hooks_(get_hud_hooks()) {
    get_entity_kind_readers().read_conglomerate = &read_conglomerate;
    install_conglomerate_members();
    // The ring stands at (1, 2, 3) and the arrow at (4, 5, 6), unturned, so a later position of
    // zero shows that the compass moved them.
    write("interface/entities/compass_shell.ent",
          "NEWENT node compass_shell conglom chunkend "
          "node COMPASS_OUTER_RING po 1 0 0 1 0 1 0 2 0 0 1 3 entity meshfile part chunkend chunkend "
          "node COMPASS_ZELVAR_ARROW po 1 0 0 4 0 1 0 5 0 0 1 6 entity meshfile part chunkend chunkend "
          "node COMPASS_ZELVAR_ARROW_BLUE entity meshfile part chunkend chunkend "
          "node COMPASS_RED_BUBBLE entity meshfile part chunkend chunkend chunkend");
    write("interface/entities/plain.ent", "NEWENT node plain entity meshfile part chunkend");
    hud_hooks h;
    h.make_compass_shell = make_entity_compass_shell;
    h.hero_po = [](po& out) {
      out = po();
      return true;
    };
    set_hud_hooks(h);
  }
  ~EntityCompassShell() override {
    set_hud_hooks(saved_hooks_);
    installed_conglomerate_members() = saved_members_;
  }

private:
  conglomerate_members saved_members_;
  hud_hooks saved_hooks_;
};

TEST_F(EntityCompassShell, the_compass_puts_the_members_at_the_origin_and_turns_the_arrows) {
  compass_widget compass("interface-compass", nullptr, 0, 0);
  // The cast holds because the fixture's hook makes this very type; with another maker installed
  // it would be wrong.
  auto* shell = static_cast<entity_compass_shell*>(compass.get_shell());
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(shell->get_entity(), nullptr);
  for (int m = 0; m < compass_shell::member_count; ++m) {
    ASSERT_NE(shell->member(m), nullptr) << m;
    const vector3d p = shell->member(m)->rel_po.get_position();
    EXPECT_EQ(p.x, 0.0f) << m;
    EXPECT_EQ(p.y, 0.0f) << m;
    EXPECT_EQ(p.z, 0.0f) << m;
  }
  EXPECT_FLOAT_EQ(shell->sort_value(compass_shell::outer_ring), 0.99f);
  EXPECT_FLOAT_EQ(shell->sort_value(compass_shell::arrow_blue), 0.97f);
  EXPECT_EQ(shell->get_layer(), 5);
  // A destination along +x: the arrow turns by -pi/2 about x; far away, the blue arrow is hidden.
  compass.set_dest(vector3d(20, 0, 0));
  // A hidden compass skips its frame, so it has to be shown before frame_advance turns anything.
  compass.show();
  compass.frame_advance(0.016f);
  const po& arrow = shell->member(compass_shell::arrow)->rel_po;
  // After a quarter turn about x the cosine at m[5] is 0 and the sine at m[6] has size 1; fabs
  // leaves the sign open.
  EXPECT_NEAR(arrow.m[5], 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(arrow.m[6]), 1.0f, 1e-5f);
  EXPECT_EQ(shell->member(compass_shell::arrow_blue)->rel_po, arrow);
  // No regions hook is set, so distance alone decides: 20 is beyond the compass's limit of 5, and
  // the 2 set next is within it.
  EXPECT_FALSE(shell->member(compass_shell::arrow_blue)->is_visible());
  compass.set_dest(vector3d(2, 0, 0));
  compass.frame_advance(0.016f);
  EXPECT_TRUE(shell->member(compass_shell::arrow_blue)->is_visible());
}

TEST_F(EntityCompassShell, an_entity_without_the_members_is_left_alone) {
  entity_compass_shell shell("interface-compass_shell", nullptr, "interface\\entities\\plain");
  ASSERT_NE(shell.get_entity(), nullptr);
  po p;
  // plain.ent gives an entity but none of the four names, so the read reports false and the two
  // writes below have to pass without effect.
  EXPECT_FALSE(shell.get_member_rel_po(compass_shell::arrow, p));
  shell.set_member_rel_po(compass_shell::arrow, p);
  shell.set_member_visible(compass_shell::arrow_blue, false);
  EXPECT_EQ(shell.member(compass_shell::arrow), nullptr);
  entity_compass_shell none("interface-compass_shell", nullptr, "");
  EXPECT_FALSE(none.get_member_rel_po(compass_shell::outer_ring, p));
}

}  // namespace
}  // namespace zv
