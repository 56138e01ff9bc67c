// The hero's game controls: their kinds, their default bindings for keyboard, mouse and pads, the
// front end's controls, and the action buttons mapped by controller index and options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/testing/report_capture.h"
#include "hero/controls/game_controls.h"
#include "hero/controls/install_hero_controls.h"
#include "hero/hero_services.h"
#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

// Keyboard slot s answers key 100 + s, mouse slot s button code 3 + s.
class numbered_keys : public key_bindings {
public:
  void load() override {}
  void save() override {}
  // The second argument is ignored, so the answer depends on kind and slot alone: keyboard slot 3
  // gives 103, mouse slot 1 gives 4. Any other kind gives 0.
  int32_t get(int32_t kind, int32_t, int32_t slot) override {
    return kind == kind_keyboard ? 100 + slot : kind == kind_mouse ? 3 + slot : 0;
  }
  void set(int32_t, int32_t, int32_t) override {}
  void reset_defaults(int32_t) override {}
};

// Swaps the process-wide key table and hero services for the length of one test and records what
// the code binds in input_. The tests read that record through bound and bindings_of.
class GameControls : public ::testing::Test {
protected:
  // The initialisers copy the old globals before the body replaces them. Members are built in
  // declaration order, so input_ exists before scoped_ takes its address.
  GameControls() : scoped_(&input_), saved_keys_(key_bindings::instance), saved_services_(get_hero_services()) {
    key_bindings::instance = &keys_;
    install_hero_controls();
  }
  // The body runs before the members are destroyed, so the global stops pointing at keys_ while
  // keys_ is still alive. It also puts the table back after a test that set the pointer to null.
  ~GameControls() override {
    key_bindings::instance = saved_keys_;
    set_hero_services(saved_services_);
  }

  // All three numbers must match on one binding; further bindings on the same control do not
  // disturb the answer.
  bool bound(int32_t control, int32_t device, int32_t input) const {
    return std::any_of(input_.bindings.begin(), input_.bindings.end(), [&](const input_binding& b) {
      return b.input_index == control && b.device_number == device && b.input_code == input;
    });
  }
  // Counts whatever the input code is, so a result of 0 proves that the device has nothing at all
  // on the control.
  int bindings_of(int32_t control, int32_t device) const {
    return static_cast<int>(std::count_if(input_.bindings.begin(), input_.bindings.end(), [&](const input_binding& b) {
      return b.input_index == control && b.device_number == device;
    }));
  }

  testing::scripted_input_manager input_;
  testing::scoped_input_manager scoped_;
  numbered_keys keys_;
  key_bindings* saved_keys_;
  hero_services saved_services_;
};

TEST_F(GameControls, registration_gives_each_control_its_kind_and_leaves_the_games_own_alone) {
  get_hero_services().register_game_controls();
  struct range {
    int32_t first, last;
    int analog;
  };
  // Both ends are inclusive. The ranges cover 168 to 276 without 210 to 214, which is 109 - 5 =
  // 104 controls, the total that expected reaches.
  const range ranges[] = {{168, 177, 0}, {178, 179, 1}, {180, 181, 0}, {182, 183, 1}, {184, 193, 0}, {194, 201, 1},
                          {202, 209, 1}, {215, 216, 0}, {217, 226, 0}, {227, 234, 1}, {235, 246, 0}, {247, 254, 1},
                          {255, 266, 0}, {267, 274, 1}, {275, 276, 0}};
  size_t expected = 0;
  for (const range& r : ranges) {
    for (int32_t id = r.first; id <= r.last; ++id, ++expected) {
      // This must be an ASSERT: indexing a missing id on the next lines would insert it and spoil
      // the size check at the end.
      ASSERT_TRUE(input_.controls.count(id)) << id;
      EXPECT_EQ(input_.controls[id].analog, r.analog) << id;
      EXPECT_TRUE(input_.controls[id].bindings.empty()) << id;
    }
  }
  for (int32_t id = 210; id <= 214; ++id) EXPECT_FALSE(input_.controls.count(id)) << "the game registers " << id;
  // Catches a control registered outside the table, which the loops above would not notice.
  EXPECT_EQ(input_.controls.size(), expected);
}

TEST_F(GameControls, default_bindings_follow_the_key_table_the_fixed_keys_and_the_pads) {
  get_hero_services().bind_menu_controls();
  struct row {
    int32_t control, device, input;
  };
  // Device 9 is the keyboard, 10 the mouse and 1 to 4 the pads. Inputs from the key table carry
  // the double's numbers, so 103 on device 9 means slot 3. A control listed twice for one pad,
  // such as 200 with 3 and 1, must have both bindings.
  const row rows[] = {
      {184, 9, 100},  // keyboard slot JUMP
      {187, 9, 103},  // WEB
      {193, 9, 110},  // TARGET_CAMERA
      {202, 9, 111},  // UP
      {209, 9, 118},  // R_RIGHT
      {215, 9, 105},  // START
      {186, 10, 4},   // mouse slot PUNCH
      {215, 10, 8},   // mouse START
      {166, 10, 0},   {167, 10, 1},
      {210, 9, 83},   {211, 9, 84},  {212, 9, 86}, {213, 9, 85}, {214, 9, 48},
      {184, 1, 10},   {186, 1, 13},  {185, 1, 11}, {187, 1, 14}, {190, 1, 6},  {215, 1, 20}, {192, 1, 19},
      {191, 1, 17},   {188, 1, 18},  {189, 1, 16}, {193, 1, 9},  {194, 1, 5},  {195, 1, 4},  {196, 1, 8},
      {197, 1, 7},    {198, 1, 1},   {199, 1, 0},  {200, 1, 3},  {200, 1, 1},  {201, 1, 2},  {201, 1, 0},
      {217, 2, 10},   {218, 2, 11},  {220, 2, 14}, {236, 2, 21}, {233, 2, 3},  {233, 2, 1},
      {237, 3, 10},   {256, 3, 21},  {257, 4, 10}, {266, 4, 9},  {274, 4, 2},  {274, 4, 0},  {276, 4, 21},
      {168, 1, 10},   {173, 1, 18},  {178, 1, 3},  {178, 1, 1},  {179, 1, 2},  {179, 1, 0},  {182, 1, 8},
      {183, 1, 7},    {180, 1, 20},  {181, 1, 21},
  };
  for (const row& r : rows) EXPECT_TRUE(bound(r.control, r.device, r.input)) << r.control << " " << r.device << " " << r.input;
  EXPECT_EQ(bindings_of(216, 1), 0) << "the first pad has no second system button";
  EXPECT_EQ(bindings_of(174, 1), 0);
  EXPECT_EQ(bindings_of(177, 1), 0);
  EXPECT_EQ(bindings_of(217, 1), 0) << "block 1 is the second pad's alone";
}

TEST_F(GameControls, without_a_key_table_the_keyboard_and_mouse_slots_bind_input_zero) {
  // The fixture's destructor restores the pointer. The pad row below shows that pad bindings do
  // not depend on the table.
  key_bindings::instance = nullptr;
  bind_default_controls();
  EXPECT_TRUE(bound(184, 9, 0));
  EXPECT_TRUE(bound(184, 10, 0));
  EXPECT_TRUE(bound(184, 1, 10));
}

// One case: the inputs up to classic_override, then the control id expected for each button, the
// index kept afterwards and whether a warning is printed. Rows are filled by position, so the
// field order matters.
struct mapping_row {
  const char* name;
  int32_t index;
  control_options options;
  bool classic_override;
  int32_t web, punch, kick, jump, modifier, lock, target, classic_alt;
  int32_t index_after;
  bool warns;
};

class HeroActionButtons : public ::testing::TestWithParam<mapping_row> {};

TEST_P(HeroActionButtons, map_onto_the_block_of_the_controller_by_the_options) {
  const mapping_row& r = GetParam();
  hero_action_buttons b;
  b.classic_override = r.classic_override;
  // Dirty values, so that the checks for cleared state below can fail.
  b.web.down = 1;
  b.jump.held_time = 3.0f;
  // Must be in place before the mapping call, which is what prints the warning.
  test_support::report_capture capture;
  b.set_controller_index(r.index, r.options);
  EXPECT_EQ(b.web.control_id, r.web);
  EXPECT_EQ(b.punch.control_id, r.punch);
  EXPECT_EQ(b.kick.control_id, r.kick);
  EXPECT_EQ(b.jump.control_id, r.jump);
  EXPECT_EQ(b.modifier.control_id, r.modifier);
  EXPECT_EQ(b.lock.control_id, r.lock);
  EXPECT_EQ(b.target.control_id, r.target);
  EXPECT_EQ(b.classic_alt.control_id, r.classic_alt);
  EXPECT_EQ(b.controller_index, r.index_after);
  EXPECT_EQ(b.web.down, 0) << "an assignment clears the state";
  EXPECT_EQ(b.jump.held_time, 0.0f);
  const bool warned = capture.debug_output.find("Invalid control config '7' Valid are 0-3!") != std::string::npos;
  EXPECT_EQ(warned, r.warns);
  EXPECT_FALSE(b.options_changed(r.options));
}

// Blocks start at 184, 217, 237 and 257. Config 0 puts jump, kick, punch and web at offsets 0 to
// 3, so block 2 has web at 237 + 3 = 240. Config 1 exchanges web and jump, 2 exchanges punch and
// kick, 3 does both. The third option swaps modifier and lock. Index 5 falls back to block 0, and
// config 7 maps like config 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HeroActionButtons,
    ::testing::Values(
        mapping_row{"block0", 0, {}, false, 187, 186, 185, 184, 188, 189, 193, 262, 0, false},
        mapping_row{"config3_swap", 0, {false, 3, true}, false, 184, 185, 186, 187, 189, 188, 193, 262, 0, false},
        mapping_row{"config1", 1, {false, 1, false}, false, 217, 219, 218, 220, 221, 222, 226, 262, 1, false},
        mapping_row{"config2", 3, {false, 2, false}, false, 260, 258, 259, 257, 261, 262, 266, 262, 3, false},
        mapping_row{"config7", 0, {false, 7, false}, false, 187, 186, 185, 184, 188, 189, 193, 262, 0, true},
        mapping_row{"block2", 2, {}, false, 240, 239, 238, 237, 241, 242, 246, 262, 2, false},
        mapping_row{"index5", 5, {}, false, 187, 186, 185, 184, 188, 189, 193, 262, 0, false},
        mapping_row{"classic", 2, {true, 0, false}, false, 240, 239, 238, 237, 241, 242, 246, 241, 2, false},
        mapping_row{"classic_overridden", 2, {true, 0, false}, true, 240, 239, 238, 237, 241, 242, 246, 262, 2, false}),
    [](const ::testing::TestParamInfo<mapping_row>& i) { return std::string(i.param.name); });

TEST(HeroActionButtonsOptions, a_changed_option_makes_the_mapping_due_again) {
  hero_action_buttons b;
  // Applying the defaults sets the baseline; each check below then changes one option against it.
  b.apply_control_config({});
  EXPECT_FALSE(b.options_changed({}));
  EXPECT_TRUE(b.options_changed({true, 0, false}));
  EXPECT_TRUE(b.options_changed({false, 1, false}));
  EXPECT_TRUE(b.options_changed({false, 0, true}));
  b.classic_override = true;
  EXPECT_FALSE(b.options_changed({true, 0, false})) << "classic controls overridden stay off";
}

}  // namespace
}  // namespace zv
