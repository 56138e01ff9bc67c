#include "hwl/input/key_binding_tables.h"

#include <gtest/gtest.h>

#include "core/testing/temp_folder.h"
#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

using testing_support::temp_folder;

class KeyBindings : public ::testing::Test {
protected:
  KeyBindings() { settings_file_set_path((dir.engine() + "Game.ini").c_str()); }
  std::string ini() const { return dir.read("Game.ini"); }

  temp_folder dir;
  key_binding_tables tables;
};

TEST_F(KeyBindings, without_a_file_every_default_is_written) {
  tables.load();
  EXPECT_EQ(ini(),
            "[KEYBOARD]\r\nJUMP=49\r\nPUNCH=96\r\nKICK=98\r\nWEB=100\r\nCROUCH=3\r\nSTART=46\r\n"
            "WEB_SWING=97\r\nWEB_ZIP=99\r\nWEB_MODIFIER=37\r\nCAMERA_LOCK=94\r\nTARGET_CAMERA=101\r\n"
            "UP=23\r\nDOWN=19\r\nLEFT=1\r\nRIGHT=4\r\nR_UP=86\r\nR_DOWN=85\r\nR_LEFT=84\r\nR_RIGHT=83\r\n"
            "[JOYSTICK]\r\nJUMP=1\r\nPUNCH=2\r\nKICK=3\r\nWEB_ATTACK=4\r\nCROUCH=5\r\nSTART=6\r\n"
            "WEB_SWING=7\r\nWEB_ZIP=8\r\nWEB_MODIFIER=9\r\nCAMERA_LOCK=10\r\nTARGET_CAMERA=11\r\n"
            "[MOUSE]\r\nJUMP=-1\r\nPUNCH=-1\r\nKICK=-1\r\nWEB_ATTACK=-1\r\nCROUCH=-1\r\nSTART=-1\r\n"
            "WEB_SWING=-1\r\nWEB_ZIP=-1\r\nWEB_MODIFIER=-1\r\nCAMERA_LOCK=-1\r\nTARGET_CAMERA=-1\r\n");
}

TEST_F(KeyBindings, the_file_is_read_in_its_stored_forms) {
  dir.write("Game.ini",
            "[Flags]\nCONTROLLER_TYPE=99\n[keyboard]\njump=27\n[JOYSTICK]\nJUMP=0\nKICK=6\nSTART=-3\n"
            "[MOUSE]\nJUMP=1\nPUNCH=8\nKICK=12\n");
  tables.load();
  EXPECT_EQ(tables.get(1, 0, 0), 27);
  EXPECT_EQ(tables.get(1, 0, 1), 96);  // missing: the default
  EXPECT_EQ(tables.get(2, 0, 0), -1);  // 0 reads as no button
  EXPECT_EQ(tables.get(2, 1, 0), 47);
  EXPECT_EQ(tables.get(2, 0, 2), 6);
  EXPECT_EQ(tables.get(2, 1, 2), 53);
  EXPECT_EQ(tables.get(2, 0, 5), -3);  // negative values stay
  EXPECT_EQ(tables.get(3, 1, 0), 3);   // mouse button 0
  EXPECT_EQ(tables.get(3, 1, 1), 10);  // button 7
  EXPECT_EQ(tables.get(3, 1, 2), -1);  // button 11 has no input code
  EXPECT_EQ(tables.get(3, 0, 2), 12);
  // Written back whole, in the stored forms, next to what else the file holds.
  const std::string text = ini();
  EXPECT_NE(text.find("CONTROLLER_TYPE=99"), std::string::npos);
  EXPECT_NE(text.find("[JOYSTICK]\nJUMP=-1\n"), std::string::npos);
  EXPECT_NE(text.find("R_RIGHT=83"), std::string::npos);

  key_binding_tables again;
  again.load();
  for (int32_t kind = 1; kind <= 3; ++kind) {
    for (int32_t slot = 0; slot < (kind == 1 ? 19 : 11); ++slot) {
      EXPECT_EQ(again.get(kind, 1, slot), tables.get(kind, 1, slot)) << kind << " " << slot;
    }
  }
}

TEST_F(KeyBindings, setting_a_held_value_swaps_it_with_the_old_one) {
  struct {
    int32_t kind, slot, value;
    int32_t other_slot, other_stored;  // form-0 value of the slot that gave it up
  } cases[] = {
      {1, 0, 96, 1, 49},    // keyboard JUMP takes PUNCH's key: PUNCH gets the space bar
      {2, 0, 3, 3, 1},      // joystick JUMP takes button 3: WEB_ATTACK gets button 0 (stored 1)
      {3, 2, -1, 3, -1},    // a mouse slot set to -1 changes no other slot
  };
  for (auto c : cases) {
    key_binding_tables t;
    t.set(c.kind, c.slot, c.value);
    EXPECT_EQ(t.get(c.kind, 0, c.other_slot), c.other_stored) << c.kind;
  }
  key_binding_tables t;
  t.set(2, 4, -1);
  t.set(2, 0, -1);  // slot 4 held -1: it takes slot 0's old button
  EXPECT_EQ(t.get(2, 1, 4), 48);
  t.set(3, 1, 2);
  t.set(3, 0, 2);  // PUNCH held button 2; it takes JUMP's old -1
  EXPECT_EQ(t.get(3, 1, 0), 5);
  EXPECT_EQ(t.get(3, 1, 1), -1);
}

TEST_F(KeyBindings, reset_kinds_restore_their_own_slots) {
  key_binding_tables t;
  t.set(1, 0, 5);
  t.set(1, 12, 6);
  t.set(2, 0, 9);
  t.set(3, 0, 1);
  t.reset_defaults(0);
  EXPECT_EQ(t.get(1, 0, 0), 49);
  EXPECT_EQ(t.get(1, 0, 12), 6);  // UP to R_RIGHT untouched
  t.reset_defaults(2);
  EXPECT_EQ(t.get(1, 0, 12), 19);
  t.reset_defaults(1);
  EXPECT_EQ(t.get(2, 0, 0), 1);
  t.reset_defaults(3);
  EXPECT_EQ(t.get(3, 0, 0), -1);
}

TEST_F(KeyBindings, slots_outside_the_tables_read_zero_and_are_never_written) {
  key_binding_tables t;
  for (int32_t slot : {-1, 19, 1000}) {
    t.set(1, slot, 7);
    EXPECT_EQ(t.get(1, 0, slot), 0);
  }
  for (int32_t slot : {-1, 11}) {
    t.set(2, slot, 7);
    t.set(3, slot, 7);
    EXPECT_EQ(t.get(2, 1, slot), 0);
    EXPECT_EQ(t.get(3, 1, slot), 0);
  }
  EXPECT_EQ(t.get(4, 0, 0), 0);
  for (int32_t slot = 0; slot < 11; ++slot) EXPECT_EQ(t.get(2, 0, slot), slot + 1);  // nothing moved
  t.set(3, 0, INT32_MAX);  // accepted unchanged
  EXPECT_EQ(t.get(3, 1, 0), -1);
}

}  // namespace
}  // namespace zv
