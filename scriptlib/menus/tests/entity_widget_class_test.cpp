// The class "entity_widget" on the front end's entity widget under the game's script widget
// holder: the start angles, the rotation, the scale, the members that do nothing and the handle
// checks.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

#include "frontend/kinds/entity_view_widget.h"
#include "frontend/script_widget_makers.h"
#include "frontend/widgets/widget.h"
#include "scriptlib/menus/tests/menu_world.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::library_call;

constexpr float pi = std::numbers::pi_v<float>;

// Tests reach the widget through script calls and then inspect the C++ object behind the handle.
// The holder belongs to this class and the game to the base, so the game outlives the holder and
// must not keep its address.
class EntityWidgetClass : public testing_support::MenuWorld {
protected:
  // The makers are copied before the body installs new ones, so the destructor can put the earlier
  // table back for later tests.
  EntityWidgetClass() : saved_makers_(get_script_widget_makers()) {
    install_script_widget_makers();
    lg.g().script_widget_layer = &holder;
  }
  ~EntityWidgetClass() override {
    // Cleared while the holder still exists: members are destroyed after this body, and the base's
    // game is torn down later still.
    lg.g().script_widget_layer = nullptr;
    script_widget_makers_table() = saved_makers_;
  }

  // create_entity_widget with no entity maker: the file never loads.
  entity_view_widget* create(const char* file = "interface\\entities\\box") {
    const library_call c = run("create_entity_widget(str)", {text(file)});
    EXPECT_EQ(c.left().size(), 1u);
    // The answered word is a handle, not a pointer. The cast yields null for another kind of
    // widget, and because the check below doesn't stop the test, callers assert on the result
    // themselves.
    auto* w = dynamic_cast<entity_view_widget*>(ui_widget::from_script_handle(c.left().at(0)));
    EXPECT_NE(w, nullptr);
    return w;
  }
  void member(const char* signature, entity_view_widget& w, std::vector<uint32_t> args = {}) {
    // A member call expects the object's handle as the first word, ahead of its arguments. The
    // vector is taken by value, so the caller's list is unchanged.
    args.insert(args.begin(), w.script_handle());
    EXPECT_TRUE(run(signature, args, "entity_widget").left().empty()) << signature;
  }
  static void expect_matrix(const matrix4x4& m, std::initializer_list<float> want) {
    int i = 0;
    // Only as many entries as the list holds are compared, so a full check needs sixteen values,
    // and more would read past the matrix.
    for (float v : want) {
      EXPECT_NEAR(m.m[i], v, 1e-6f) << i;
      ++i;
    }
  }
  static void expect_same(const matrix4x4& a, const matrix4x4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-6f) << i;
  }

  widget holder{"script widget holder", nullptr, 0.0f, 0.0f};

private:
  script_widget_makers saved_makers_;
};

TEST_F(EntityWidgetClass, a_new_widget_sits_under_the_holder_on_layer_3_turned_by_its_start_angles) {
  entity_view_widget* w = create();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->get_parent(), &holder);
  EXPECT_EQ(std::string(w->get_name().c_str()), "script ent widg");
  EXPECT_EQ(w->get_layer(), 3);
  // pi/2 about x, then pi about y, then 0 about z.
  expect_matrix(w->get_base_orientation(), {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
}

TEST_F(EntityWidgetClass, rotation_and_scale_apply_at_once_and_play_animation_changes_nothing) {
  entity_view_widget* w = create();
  ASSERT_NE(w, nullptr);
  // Zero angles give the identity, which shows that a new rotation replaces the start angles
  // instead of adding to them.
  member("set_entity_rotation(num,num,num)", *w, {word(0), word(0), word(0)});
  expect_matrix(w->get_base_orientation(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  member("set_entity_rotation(num,num,num)", *w, {word(0.3f), word(-1.1f), word(pi / 2)});
  // The expected matrix comes from a second widget turned directly in C++. Three different angles
  // would expose arguments passed in the wrong order.
  entity_view_widget direct("direct", nullptr, 0, 0, nullptr);
  direct.set_angles(0.3f, -1.1f, pi / 2);
  expect_same(w->get_base_orientation(), direct.get_base_orientation());
  member("scale_to(num,num)", *w, {word(2), word(2)});
  EXPECT_FLOAT_EQ(w->get_abs_scale(0), 2.0f);
  EXPECT_FLOAT_EQ(w->get_abs_scale(1), 2.0f);
  const matrix4x4 before = w->get_base_orientation();
  member("play_animation(str)", *w, {text("walk")});
  member("stop_animation()", *w);
  expect_same(w->get_base_orientation(), before);
  EXPECT_FLOAT_EQ(w->get_abs_scale(0), 2.0f);
}

TEST_F(EntityWidgetClass, a_failed_load_has_no_entity_and_nothing_to_stop) {
  entity_view_widget* w = create("interface\\entities\\missing");
  ASSERT_NE(w, nullptr);
  const library_call c = run("get_entity()", {w->script_handle()}, "entity_widget");
  // A missing entity reaches the script as the single word 0, not as an empty answer.
  EXPECT_EQ(c.left(), std::vector<uint32_t>{0u});
  member("stop_animation()", *w);
}

TEST_F(EntityWidgetClass, without_a_holder_the_script_holds_null) {
  lg.g().script_widget_layer = nullptr;
  // The function is run directly because create() expects a widget and would report a failure
  // here.
  EXPECT_EQ(run("create_entity_widget(str)", {text("x")}).left(), std::vector<uint32_t>{0u});
}

TEST_F(EntityWidgetClass, a_widget_of_another_kind_or_a_deleted_one_is_a_bad_value) {
  widget plain{"plain", &holder, 0.0f, 0.0f};
  entity_view_widget* gone = create();
  ASSERT_NE(gone, nullptr);
  // The handle has to be read before the delete; afterwards it is the stale value under test.
  const uint32_t stale = gone->script_handle();
  delete gone;
  // Three ways to be bad: a live widget of the wrong kind, a handle whose widget is gone, and
  // null. All must give the same report.
  for (uint32_t value : {plain.script_handle(), stale, 0u}) {
    const std::string report = testing_support::library_world::fatal_text([&] {
      run("scale_to(num,num)", {value, word(2), word(2)}, "entity_widget");
    });
    EXPECT_NE(report.find("reference to bad or uninitialized entity_widget value"), std::string::npos) << report;
  }
  // The scale is still 1, so the rejected call didn't reach the plain widget before it was
  // reported.
  EXPECT_FLOAT_EQ(plain.get_abs_scale(0), 1.0f);
}

}  // namespace
}  // namespace zv
