// The entity widget: the entity it owns from its file, the placement in the interface space, the
// turns, tint and scale it draws with, its own animation list and what a hidden widget still does.
#include "frontend/kinds/entity_view_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "entity/components/time_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "visual/testing/fake_anim.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using testing_support::fake_entity_anim;
using testing_support::recording_entity_lists;
using testing_support::recording_world;

constexpr float pi = std::numbers::pi_v<float>;

// A child that counts its draws.
class counting_widget : public widget {
public:
  counting_widget(widget* parent) : widget("counted", parent, 0.0f, 0.0f) {}
  // Counts every call, whether this child is shown or not, so the count tells whether the parent's
  // render got as far as its children.
  void render() override { ++draws; }
  int draws = 0;
};

class EntityViewWidget : public testing_support::entity_file_test {
protected:
  // The installed members are copied before the body replaces them, so that the destructor can put
  // them back and later tests find the table as it was.
  EntityViewWidget() : saved_members_(installed_conglomerate_members()) {
    get_entity_kind_readers().read_conglomerate = &read_conglomerate;
    install_conglomerate_members();
    write("interface/entities/box.ent", "NEWENT node box entity meshfile box chunkend");
    // A conglomerate with no mesh of its own and two members that have one each, so the number of
    // meshes drawn tells how many members are left.
    write("interface/entities/pair.ent",
          "NEWENT node pair conglom chunkend "
          "node left entity meshfile box chunkend chunkend "
          "node right entity meshfile box chunkend chunkend chunkend");
  }
  ~EntityViewWidget() override { installed_conglomerate_members() = saved_members_; }

  // A shown widget at (320, 240) pixels with the box.
  std::unique_ptr<entity_view_widget> shown_box(widget* parent = nullptr) {
    // The path is given with backslashes and no extension, and finds the file written above as
    // interface/entities/box.ent. (320, 240) is the middle of the 640 x 480 interface screen.
    auto w = std::make_unique<entity_view_widget>("box widget", parent, 320, 240, "interface\\entities\\box");
    w->show();
    return w;
  }
  // An instance on the widget's entity, the way the animation player adds one.
  fake_entity_anim* anim(entity_view_widget& w, const char* name, uint32_t flags, float time, float length) {
    // The fixture owns the instance, as the widget's list only points at it. A test can therefore
    // still read an instance after it has left the list.
    instances.push_back(std::make_unique<fake_entity_anim>(&events));
    fake_entity_anim* a = instances.back().get();
    a->name = pooled_string(name);
    a->owner = w.get_entity();
    // ATTACHED and ACTIVE are added to all instances, so callers pass only the flags that set a
    // case apart.
    a->flags = flags | anim_ctrl::ATTACHED | anim_ctrl::ACTIVE;
    a->time = time;
    a->end_time = length;
    w.add_anim(a);
    return a;
  }
  static void expect_matrix(const float* got, const std::vector<float>& want, const char* what) {
    // Reads sixteen entries of want without checking its size, so a caller has to give the whole
    // matrix, row by row.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[static_cast<size_t>(i)], 1e-5f) << what << " m" << i;
  }

  recording_world world;
  std::vector<std::unique_ptr<fake_entity_anim>> instances;
  std::vector<std::string> events;

private:
  conglomerate_members saved_members_;
};

TEST_F(EntityViewWidget, a_new_widget_owns_its_entity_turned_by_the_fixed_angles_and_placed_at_its_position) {
  auto w = shown_box();
  entity* e = w->get_entity();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->owner_widget, static_cast<entity_widget*>(w.get()));
  EXPECT_EQ(lists.main_list.size(), 0u) << "a widget's entity stays out of the world";
  EXPECT_FLOAT_EQ(w->get_axis().y, -1.0f);
  // Rx(pi/2) x Ry(pi): x -> -x, y -> -z, z -> -y, as rows.
  expect_matrix(w->get_base_orientation().m, {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, "base");
  const po& p = e->rel_po;
  EXPECT_NEAR(p.m[12], 0.0f, 1e-6f) << "the centre of the screen is x 0";
  EXPECT_NEAR(p.m[13], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.m[14], w->layer_z());
  // Entry 6 is -1 in the base orientation too: the fixed turns reach the entity's placement
  // unchanged.
  EXPECT_NEAR(p.m[6], -1.0f, 1e-6f);
}

TEST_F(EntityViewWidget, the_placement_maps_the_screen_onto_the_interface_space) {
  // A fraction of the screen maps to 2x - 1 across and 1 - 2y down, so (0.25, 0.75) lands at
  // (-0.5, -0.5). The last row is the same point in pixels: 160 of 640 and 360 of 480.
  struct row {
    float x, y;
    float want_x, want_y;
  } rows[] = {{0.0f, 0.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, -1.0f}, {0.25f, 0.75f, -0.5f, -0.5f}, {160.0f, 360.0f, -0.5f, -0.5f}};
  auto w = shown_box();
  for (const row& r : rows) {
    w->move_to(r.x, r.y);
    EXPECT_NEAR(w->get_entity()->rel_po.m[12], r.want_x, 1e-5f) << r.x;
    EXPECT_NEAR(w->get_entity()->rel_po.m[13], r.want_y, 1e-5f) << r.y;
  }
}

TEST_F(EntityViewWidget, only_the_widgets_own_rotation_turns_the_entity_about_its_axis) {
  widget parent("parent", nullptr, 0.0f, 0.0f);
  auto w = shown_box(&parent);
  const po before = w->get_entity()->rel_po;
  parent.set_rotation(1.0f);
  // Entries 0 to 11 are the orientation rows. The position in 12 to 14 is left out, as only the
  // turn is in question here.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(w->get_entity()->rel_po.m[i], before.m[i], 1e-6f) << "parent turn, m" << i;
  w->set_rotation(pi / 2.0f);
  // A quarter turn about (0, -1, 0) before the fixed turns moves the model's x axis.
  EXPECT_GT(std::abs(w->get_entity()->rel_po.m[0] - before.m[0]), 0.5f);
  // Back to 0, so that the timed turn starts from a known angle.
  w->set_rotation(0.0f);
  w->rotate_about(0.0f, 1.0f, pi, 0.0f, 0.0f, 1.0f);
  // A timed step covers dt over the time left before the frame's end is counted off: 0.25 / (1 -
  // 0.25) is a third, so the angle goes from 0 to pi / 3. Entry 0 then moves from -1 to about
  // -0.5, a change of 0.5 against the limit of 0.4.
  w->frame_advance(0.25f);  // a third of what is left
  EXPECT_FLOAT_EQ(w->get_axis().z, 1.0f);
  EXPECT_NEAR(w->get_rotation(), pi / 3.0f, 1e-4f);
  EXPECT_GT(std::abs(w->get_entity()->rel_po.m[0] - before.m[0]), 0.4f) << "the timed turn about the new axis";
}

TEST_F(EntityViewWidget, set_layer_leaves_the_entity_at_the_identity_until_the_next_placement) {
  auto w = shown_box();
  w->move_to(0.25f, 0.25f);
  w->set_layer(5);
  EXPECT_EQ(w->get_entity()->rel_po, po());
  w->render();
  ASSERT_EQ(gfx.mesh_adds.size(), 1u);
  EXPECT_EQ(std::memcmp(gfx.mesh_adds[0].matrix.m, po().m, sizeof po().m), 0) << "drawn at the identity";
  // The coordinates are the ones the widget already has, so this also shows that move_to places
  // the entity again when the position does not change.
  w->move_to(0.25f, 0.25f);
  EXPECT_NEAR(w->get_entity()->rel_po.m[12], -0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(w->get_entity()->rel_po.m[14], w->layer_z()) << "the new layer's depth";
}

TEST_F(EntityViewWidget, the_entity_draws_with_the_corner_colour_and_the_absolute_x_scale) {
  // Colour bytes are cut, not rounded: 0.5 x 255 = 127.5 gives 0x7F, while 0.2, 0.4 and 0.6 give
  // 0x33, 0x66 and 0x99. The colour and scale of the last row are not read, because nothing is
  // drawn at alpha 0.
  struct row {
    float alpha;
    float sx, sy;
    size_t draws;
    uint32_t colour;
    float scale;
  } rows[] = {
      {1.0f, 1.0f, 1.0f, 1, 0xFF336699u, 1.0f},
      {0.5f, 0.1f, 0.5f, 1, 0x7F336699u, 0.1f},
      {0.0f, 1.0f, 1.0f, 0, 0, 0.0f},
  };
  for (const row& r : rows) {
    auto w = shown_box();
    auto* child = new counting_widget(w.get());
    child->show();
    w->set_color(0.2f, 0.4f, 0.6f, r.alpha);
    w->set_scale(r.sx, r.sy);
    gfx.mesh_adds.clear();
    w->render();
    // Has to be an ASSERT, as the first recorded mesh is read below.
    ASSERT_EQ(gfx.mesh_adds.size(), r.draws) << r.alpha;
    EXPECT_EQ(child->draws, r.draws == 0 ? 0 : 1) << "alpha 0 draws no child either";
    if (r.draws == 0) continue;
    const auto& x = w->get_entity()->ext->render;
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->color.word, r.colour) << r.alpha;
    const gfxRenderParams& p = gfx.mesh_adds[0].params;
    EXPECT_TRUE(p.flags & GFX_RP_TINT);
    EXPECT_NEAR(p.tint[0], 0.2f, 1e-6f);
    // Alpha counts twice in the tint, once as the float and once as the packed byte: 0.5 x 127 /
    // 255 is about 0.249.
    EXPECT_NEAR(p.tint[3], r.alpha * static_cast<float>(r.colour >> 24) / 255.0f, 1e-6f) << "alpha times the byte";
    EXPECT_FLOAT_EQ(p.scale[0], r.scale);
    EXPECT_FLOAT_EQ(p.scale[1], r.scale) << "uniform: only the x scale counts";
    EXPECT_FLOAT_EQ(p.scale[2], r.scale);
  }
}

TEST_F(EntityViewWidget, a_conglomerates_members_are_drawn_and_advanced_each_by_its_own_time_factor) {
  auto w = std::make_unique<entity_view_widget>("pair widget", nullptr, 0, 0, "interface\\entities\\pair");
  w->show();
  entity* pair = w->get_entity();
  ASSERT_TRUE(pair != nullptr && pair->is_a_conglomerate());
  // The file writes the member names in lower case, yet they are looked up in upper case.
  entity* left = conglomerate_member(pair, pooled_string("LEFT"));
  entity* right = conglomerate_member(pair, pooled_string("RIGHT"));
  ASSERT_TRUE(left != nullptr && right != nullptr);
  // Only the right member gets a time interface. A frame of 0.5 ages it by 0.5 x 0.25 = 0.125,
  // while the left member and the conglomerate age by the full 0.5.
  time_interface& slow = create_time_interface(*right);
  slow.time_mode = 1;
  slow.time_dilation = 0.25f;
  w->frame_advance(0.5f);
  EXPECT_FLOAT_EQ(pair->age.time, 0.5f);
  EXPECT_FLOAT_EQ(left->age.time, 0.5f);
  EXPECT_FLOAT_EQ(right->age.time, 0.125f);
  gfx.mesh_adds.clear();
  w->set_scale(0.3f);
  w->render();
  ASSERT_EQ(gfx.mesh_adds.size(), 2u) << "both members";
  // The second mesh is checked because the widget's scale has to reach each member, not just the
  // first one drawn.
  EXPECT_FLOAT_EQ(gfx.mesh_adds[1].params.scale[0], 0.3f);
}

TEST_F(EntityViewWidget, add_anim_reuses_the_entry_a_removal_left_empty) {
  auto w = shown_box();
  fake_entity_anim* a = anim(*w, "a", 0, 0.0f, 1.0f);
  anim(*w, "b", 0, 0.0f, 1.0f);
  w->remove_anim(a);
  EXPECT_EQ(w->get_anims()[0], nullptr);
  w->remove_anim(a);  // not in the list any more: ignored
  // The list was {a, b}, then {null, b}. The new instance takes entry 0, so b keeps its index and
  // the size stays 2.
  fake_entity_anim* c = anim(*w, "c", 0, 0.0f, 1.0f);
  ASSERT_EQ(w->get_anims().size(), 2u);
  EXPECT_EQ(w->get_anims()[0], c);
}

TEST_F(EntityViewWidget, the_animation_step_advances_running_instances_and_lets_played_out_auto_releases_go) {
  // Each row is stepped once by 0.5. "ends now" goes from 0.75 to 1.25, past its length of 1, and
  // leaves in that same step without its time being cut back. A reversed instance has played out
  // at time 0. At its end an instance stays unless it has AUTO_RELEASE, and one with endless loops
  // runs on, here to 1.5.
  struct row {
    const char* name;
    uint32_t flags;
    uint32_t control;
    float time, length;
    uint16_t loops;
    float want_time;
    bool stays;
  } rows[] = {
      {"running", 0, 0, 0.0f, 1.0f, 0, 0.5f, true},
      {"root", 0, entity_anim::CONTROL_ROOT, 0.0f, 1.0f, 0, 0.5f, true},
      {"paused", anim_ctrl::PAUSED, 0, 0.2f, 1.0f, 0, 0.2f, true},
      {"done kept", 0, 0, 1.0f, 1.0f, 0, 1.0f, true},
      {"done released", anim_ctrl::AUTO_RELEASE, 0, 1.0f, 1.0f, 0, 1.0f, false},
      {"ends now", anim_ctrl::AUTO_RELEASE, 0, 0.75f, 1.0f, 0, 1.25f, false},
      {"reversed done", anim_ctrl::REVERSED | anim_ctrl::AUTO_RELEASE, 0, 0.0f, 1.0f, 0, 0.0f, false},
      {"looping for ever", anim_ctrl::LOOPING | anim_ctrl::AUTO_RELEASE, 0, 1.0f, 1.0f, entity_anim::endless_loops,
       1.5f, true},
  };
  auto w = shown_box();
  std::vector<fake_entity_anim*> made;
  for (const row& r : rows) {
    fake_entity_anim* a = anim(*w, r.name, r.flags, r.time, r.length);
    a->control = r.control;
    a->loop_count = r.loops;
    made.push_back(a);
  }
  w->set_layer(2);  // the identity until an animation step places the entity again
  w->frame_advance(0.5f);
  // made and the list share their indices: the list started empty, so instances were appended in
  // row order, and one that leaves turns its entry null instead of moving the others.
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_FLOAT_EQ(made[i]->time, rows[i].want_time) << rows[i].name;
    EXPECT_EQ(w->get_anims()[i] != nullptr, rows[i].stays) << rows[i].name;
  }
  // Only the row with CONTROL_ROOT records an event; the other rows must leave the list alone.
  EXPECT_EQ(events, std::vector<std::string>{"root update_root"});
  EXPECT_FLOAT_EQ(w->get_entity()->rel_po.m[14], w->layer_z()) << "placed again after the step";
}

TEST_F(EntityViewWidget, a_hidden_widget_runs_its_events_but_not_its_entity_or_animations) {
  auto w = shown_box();
  fake_entity_anim* a = anim(*w, "a", 0, 0.0f, 1.0f);
  w->hide();
  // A move from x 0.5 (320 of 640) to 0 over 2 units of time. The frame of 0.5 covers 0.5 / 1.5, a
  // third of the way, which leaves x at 1/3.
  w->move_to(0.0f, 2.0f, 0.0f, 0.0f);
  w->set_delayed_visibility(1, 0.5f);
  w->frame_advance(0.5f);
  // The widget becomes shown during this frame, but its entity and animation do not move yet. They
  // start with the next frame, which is why both read 0.25 at the end and not 0.75.
  EXPECT_FLOAT_EQ(w->get_entity()->age.time, 0.0f);
  EXPECT_FLOAT_EQ(a->time, 0.0f);
  EXPECT_NEAR(w->get_x(), 1.0f / 3.0f, 1e-5f) << "the timed move ran";
  EXPECT_TRUE(w->is_shown()) << "the delayed show ran";
  w->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(w->get_entity()->age.time, 0.25f);
  EXPECT_FLOAT_EQ(a->time, 0.25f);
}

TEST_F(EntityViewWidget, an_entity_destroyed_elsewhere_leaves_the_widget_that_showed_it) {
  struct destroyed_case {
    const char* name;
    const char* file;
    const char* member;  // null: the shown entity itself
    bool entity_stays;
    size_t meshes_drawn;
  };
  const destroyed_case cases[] = {
      {"the shown entity", "interface\\entities\\box", nullptr, false, 0},
      {"a member of the shown conglomerate", "interface\\entities\\pair", "LEFT", true, 1},
  };
  for (const destroyed_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = std::make_unique<entity_view_widget>("widget", nullptr, 0, 0, c.file);
    w->show();
    // Gives the later frame_advance an instance to step after its entity is gone.
    anim(*w, "a", 0, 0.0f, 1.0f);
    entity* shown = w->get_entity();
    ASSERT_NE(shown, nullptr);
    entity* doomed = c.member != nullptr ? conglomerate_member(shown, pooled_string(c.member)) : shown;
    ASSERT_NE(doomed, nullptr);
    // The entity is destroyed through the maker, not through the widget. The calls that follow
    // would reach a dead entity if the widget or the conglomerate still pointed at it. Of the
    // pair, the right member remains and gives the one mesh expected.
    entity_maker::instance->destroy_entity(doomed);
    EXPECT_EQ(w->get_entity() != nullptr, c.entity_stays);
    w->frame_advance(0.1f);
    w->set_layer(4);
    w->set_angles(0.0f, 0.0f, 0.0f);
    w->stop_animations();
    gfx.mesh_adds.clear();
    w->render();
    EXPECT_EQ(gfx.mesh_adds.size(), c.meshes_drawn);
    w.reset();  // the widget's end destroys only what is left
  }
}

TEST_F(EntityViewWidget, a_widget_without_a_file_has_no_entity_and_still_draws_its_children) {
  entity_view_widget w("empty", nullptr, 100, 100, nullptr);
  // The child is never shown, yet one draw is expected: the parent calls render on its children
  // and leaves the shown check to them.
  auto* child = new counting_widget(&w);
  w.show();
  EXPECT_EQ(w.get_entity(), nullptr);
  w.frame_advance(0.1f);
  w.stop_animations();
  w.set_base_orientation(matrix4x4());
  w.render();
  EXPECT_EQ(child->draws, 1);
}

TEST_F(EntityViewWidget, a_widget_without_an_entity_starts_at_the_same_fixed_angles) {
  // The cast gives both entries the type const char*; a bare nullptr beside a string would leave
  // the list without a common type to deduce.
  for (const char* file : {static_cast<const char*>(nullptr), ""}) {
    entity_view_widget w("empty", nullptr, 0, 0, file);
    EXPECT_EQ(w.get_entity(), nullptr);
    expect_matrix(w.get_base_orientation().m, {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, "base");
  }
}

TEST_F(EntityViewWidget, the_script_maker_names_it_and_puts_it_on_layer_3) {
  widget holder("script widg holder", nullptr, 0.0f, 0.0f);
  // The maker sets the layer last, so the entity is still at the identity when the script receives
  // the widget, until something places it.
  entity_view_widget* w = create_script_entity_widget(&holder, "interface\\entities\\box");
  EXPECT_STREQ(w->get_name().c_str(), "script ent widg");
  EXPECT_EQ(w->get_parent(), &holder);
  EXPECT_EQ(w->get_layer(), 3);
  EXPECT_EQ(w->get_entity()->rel_po, po()) << "set_layer's identity";
}

}  // namespace
}  // namespace zv
