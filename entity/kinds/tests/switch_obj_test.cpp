// Switches: toggling and its signals, the extension file keys, copies of a prototype, the signal
// names and ids, and a switch read from its entity file.
#include "entity/kinds/switch_obj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/signal/signal_manager.h"
#include "entity/maker/tests/entity_file_fixture.h"

namespace zv {
namespace {

using testing_support::recording_entity_lists;

// The constructor puts the switch reader into the shared table before a test body runs, because
// the maker stops with a fatal error when a file's keyword has no reader. It also places both
// files of the lever, so that make("lever", ...) finds the entity file and its extension.
class SwitchObj : public testing_support::entity_file_test {
protected:
  SwitchObj() {
    get_entity_kind_readers().read_switch_obj = &read_switch_obj;
    place("entities/lever.ent");
    place("entities/lever.enx");
  }
};

TEST_F(SwitchObj, two_toggles_raise_toggle_on_toggle_off_and_leave_it_off) {
  switch_obj lever(entity_id("LEVER_1"), 0);
  entity hero(entity_id("HERO"), uint32_t{0});
  // The lambda captures nothing, so its data pointer must tell it both where to write and which
  // signal fired. The callbacks keep the address of an array element, so the notes have to stay
  // where they are until the last toggle.
  struct note {
    std::vector<int>* order;
    int index;
  };
  std::vector<int> order;
  note notes[3];
  for (int i = 0; i < 3; ++i) {
    notes[i] = {&order, switch_obj::SWITCH_TOGGLE + i};
    lever.get_signal(notes[i].index)->add_callback(
        [](signaller*, void* data) {
          auto* n = static_cast<note*>(data);
          n->order->push_back(n->index);
        },
        &notes[i], false);
  }

  lever.toggle(&hero);
  EXPECT_EQ(lever.state, 1);
  EXPECT_EQ(lever.pressed_by, &hero);
  EXPECT_FALSE(lever.ready);
  lever.toggle(nullptr);

  // The general signal comes before the specific one: the first toggle gives 38 then 39 (on), the
  // second 38 then 40 (off).
  EXPECT_EQ(order, (std::vector<int>{38, 39, 38, 40}));
  EXPECT_EQ(lever.state, 0);
  EXPECT_EQ(lever.pressed_by, nullptr);
}

// The state is written without a signal, so this shows that toggle decides from the current state
// and not from earlier toggles.
TEST_F(SwitchObj, a_switch_set_on_directly_turns_off_at_the_next_toggle) {
  switch_obj lever(entity_id("LEVER_1"), 0);
  lever.state = 1;
  lever.toggle(nullptr);
  EXPECT_EQ(lever.state, 0);
  EXPECT_TRUE(lever.test_raised(switch_obj::SWITCH_OFF));
  EXPECT_FALSE(lever.test_raised(switch_obj::SWITCH_ON));
}

TEST_F(SwitchObj, defaults_and_the_special_target_mark) {
  switch_obj lever(entity_id("LEVER_1"), 0);
  EXPECT_EQ(lever.flavor, entity_flavor::SWITCH);
  EXPECT_TRUE(lever.is_a_switch());
  EXPECT_EQ(lever.state, 0);
  EXPECT_TRUE(lever.ready);
  EXPECT_FLOAT_EQ(lever.radius_mod, 1.0f);
  EXPECT_FALSE(lever.alarm || lever.no_web_target || lever.single_use || lever.ignore_hero);
  EXPECT_TRUE(lever.flag_word2 & F2_SPECIAL_TARGET);
  lever.construct_signal_list();
  // The highest id is 40 (SWITCH_OFF) and ids start at 0, hence 41 signals.
  EXPECT_EQ(lever.signal_count(), 41);
}

TEST_F(SwitchObj, a_switch_file_is_read_with_its_extension_keys) {
  entity* e = make("lever", "LEVER_1");
  ASSERT_TRUE(e->is_a_switch());
  auto* lever = static_cast<switch_obj*>(e);
  EXPECT_TRUE(lever->alarm);
  EXPECT_TRUE(lever->no_web_target);
  EXPECT_TRUE(lever->ignore_hero);
  EXPECT_FLOAT_EQ(lever->radius_mod, 1.5f);
  EXPECT_FALSE(lever->single_use) << "single_flip then multi_flip: usable again";
  EXPECT_TRUE(lever->flag_word2 & F2_COVER) << "the entity's sections still read";
  EXPECT_NE(lever->get_colgeom(), nullptr);
  EXPECT_TRUE(lever->flag_word1 & F1_MOVABLE) << "the maker makes switches movable";
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, e));
}

TEST_F(SwitchObj, each_key_stands_alone) {
  struct key_case {
    const char* enx;
    bool alarm, no_web_target, single_use;
  };
  // Within a pair of opposite words the later one wins: "alarm non_alarm" ends false, while the
  // third row puts each setting word last and ends with all three true.
  const key_case cases[] = {
      {"alarm non_alarm", false, false, false},
      {"no_web_target web_target", false, false, false},
      {"non_alarm alarm web_target no_web_target multi_flip single_flip", true, true, true},
  };
  int n = 0;
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.enx);
    // Each case needs a name of its own (sw0, sw1, sw2). Under a repeated name the maker would
    // clone the prototype already filed and not read the new extension file.
    const std::string name = "sw" + std::to_string(n++);
    write("entities/" + name + ".ent", "NEWENT node " + name + " switch chunkend");
    write("entities/" + name + ".enx", c.enx);
    auto* s = static_cast<switch_obj*>(make(name.c_str(), ("S_" + name).c_str()));
    EXPECT_EQ(s->alarm, c.alarm);
    EXPECT_EQ(s->no_web_target, c.no_web_target);
    EXPECT_EQ(s->single_use, c.single_use);
  }
}

TEST_F(SwitchObj, a_copy_takes_the_settings_but_starts_off_and_ready) {
  auto* prototype = static_cast<switch_obj*>(make("lever", "LEVER_1"));
  // The lever's file leaves single_use false, so finding it true in the copy below proves that the
  // setting comes from the live prototype and not from the file.
  prototype->single_use = true;
  entity hero(entity_id("HERO"), uint32_t{0});
  prototype->toggle(&hero);
  ASSERT_EQ(prototype->state, 1);

  // The second make under the same file name takes the clone path, which is what this test is
  // about.
  entity* e = make("lever", "LEVER_2");
  ASSERT_NE(e, prototype);
  ASSERT_TRUE(e->is_a_switch());
  auto* copy = static_cast<switch_obj*>(e);
  EXPECT_EQ(copy->flavor, entity_flavor::SWITCH);
  EXPECT_EQ(copy->state, 0);
  EXPECT_TRUE(copy->ready);
  EXPECT_EQ(copy->pressed_by, nullptr);
  EXPECT_TRUE(copy->alarm);
  EXPECT_TRUE(copy->no_web_target);
  EXPECT_TRUE(copy->ignore_hero);
  EXPECT_TRUE(copy->single_use);
  EXPECT_FLOAT_EQ(copy->radius_mod, 1.5f);
  EXPECT_TRUE(copy->flag_word2 & F2_SPECIAL_TARGET);
  EXPECT_TRUE(copy->flag_word2 & F2_COVER) << "the entity's instance data";
}

TEST_F(SwitchObj, signal_names_and_ids) {
  switch_obj lever(entity_id("LEVER_1"), 0);
  EXPECT_EQ(lever.get_signal_name(38), "switch_obj::SWITCH_TOGGLE");
  EXPECT_EQ(lever.get_signal_name(39), "switch_obj::SWITCH_ON");
  EXPECT_EQ(lever.get_signal_name(40), "switch_obj::SWITCH_OFF");
  EXPECT_EQ(lever.get_signal_name(41), "");
  EXPECT_EQ(lever.get_signal_name(-1), "") << "taken as 65535";
  for (int i = 0; i < entity::SIGNAL_COUNT; ++i) EXPECT_EQ(lever.get_signal_name(i), entity_signal_name(i));

  struct id_case {
    const char* text;
    int id;
  };
  // A name is accepted with or without its class prefix, entity signals resolve too, and an
  // unknown name gives 0xffff.
  const id_case ids[] = {
      {"SWITCH_ON", 39}, {"switch_obj::SWITCH_ON", 39}, {"SWITCH_OFF", 40}, {"TOGGLE", 38},
      {"DAMAGED", 1},    {"entity::BOUNCED", 32},       {"NOTHING", 0xffff},
  };
  for (const id_case& c : ids) EXPECT_EQ(switch_obj::get_signal_id(c.text), c.id) << c.text;
}

TEST_F(SwitchObj, the_signal_names_are_registered_with_their_indexes) {
  // The manager has to exist before the names are registered, since the lookups below go through
  // it.
  testing_support::scoped_instance<signal_manager> manager;
  register_switch_signal_names();
  EXPECT_EQ(manager->find_signal(pooled_string("switch_obj::SWITCH_TOGGLE")), 38);
  EXPECT_EQ(manager->find_signal(pooled_string("switch_obj::SWITCH_ON")), 39);
  EXPECT_EQ(manager->find_signal(pooled_string("switch_obj::SWITCH_OFF")), 40);
}

}  // namespace
}  // namespace zv
