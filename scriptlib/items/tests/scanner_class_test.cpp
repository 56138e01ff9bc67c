// The class "scanner": scanners named in code and data, their colour bytes, and the conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "items/level_objects/scanner.h"
#include "scriptlib/items/tests/item_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::from_data;

// Exercises the script class scanner from three sides: lookups on the class object taken from the
// world's table, member and global calls given by signature with their argument words, and a
// loaded script run on a thread. Tests put a scanner in the world through searchlight, then
// compare handles or read the colour back from that same object. Calls expected to end the program
// are wrapped in fatal_of, and their report is matched by a fragment of its text.
class ScannerClass : public testing_support::item_script_test {
protected:
  script_library_class& cls() { return *w.table.find_class(pooled_string("scanner")); }
  scanner* searchlight(const char* name) { return adopt(new scanner(entity_id(name), entity_flavor::SCANNER, 0u)); }
};

TEST_F(ScannerClass, names_find_scanners_and_end_the_program_for_anything_else) {
  scanner* lamp = searchlight("LAMP");
  // CRATE has to exist as an entity of another kind, or its row below would get the not-found
  // report and the kind check would go untested.
  make("CRATE");
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  EXPECT_EQ(cls().find_instance(pooled_string("LAMP")), lamp->script_handle());
  struct row {
    const char* name;
    const char* report;
  } rows[] = {{"NOBODY", "scanner NOBODY not found\n"}, {"CRATE", "entity CRATE is not a scanner\n"}};
  for (const row& r : rows) {
    EXPECT_THAT(fatal_of([&] { cls().find_instance(pooled_string(r.name)); }), HasSubstr(r.report)) << r.name;
  }
  EXPECT_EQ(cls().parent_name, pooled_string("entity"));
  EXPECT_EQ(cls().value_size, 4);
}

TEST_F(ScannerClass, set_color_keeps_the_low_byte_of_each_truncated_number_in_blue_green_red_alpha_order) {
  scanner* lamp = searchlight("LAMP");
  // Row two, worked: 255.9 truncates to 255, 256 is 0x100 and keeps 0, -1 is all ones and keeps
  // 255, 0.5 truncates to 0; stored blue first that reads 255, 0, 255, 0. In row three 511 is
  // 0x1FF and keeps 255, while -0.99 truncates towards zero and gives 0, not 255.
  struct row {
    float r, g, b, a;
    uint8_t bytes[4];  // in memory: blue, green, red, alpha
  } rows[] = {
      {255, 128, 0, 255, {0, 128, 255, 255}},
      {255.9f, 256, -1, 0.5f, {255, 0, 255, 0}},
      {511, 1.99f, -0.99f, -256, {0, 1, 255, 0}},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(member("scanner", lamp, "set_color(num,num,num,num)", call_words() << r.r << r.g << r.b << r.a));
    uint8_t stored[4];
    // Copies the raw bytes instead of asking the colour's accessors, so the order in memory is
    // itself under test.
    std::memcpy(stored, &lamp->colour, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(stored[i], r.bytes[i]) << r.r << " " << r.g << " " << r.b << " " << r.a << " byte " << i;
    }
  }
}

TEST_F(ScannerClass, to_scanner_answers_the_same_handle_and_ends_the_program_for_another_kind) {
  scanner* lamp = searchlight("LAMP");
  entity* crate = make("CRATE");
  ASSERT_TRUE(call("_global_slc", "to_scanner(entity)", call_words() << lamp));
  EXPECT_EQ(result_word(), lamp->script_handle());
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "to_scanner(entity)", call_words() << crate); }),
              HasSubstr("to_scanner(): CRATE is not a scanner"));
  // Four ordinary numbers, so the crate standing in the scanner's place is the only thing wrong
  // with the call.
  const call_words colour = call_words() << 1.0f << 2.0f << 3.0f << 4.0f;
  EXPECT_THAT(fatal_of([&] { member("scanner", crate, "set_color(num,num,num,num)", colour); }),
              HasSubstr("reference to bad or uninitialized scanner value"))
      << "a member takes only a scanner";
}

TEST_F(ScannerClass, data_reads_a_scanner_name_as_written) {
  scanner* lamp = searchlight("LAMP");
  EXPECT_EQ(from_data(cls(), "LAMP"), lamp->script_handle());
  EXPECT_EQ(from_data(cls(), "NULL"), 0u);
  EXPECT_THAT(fatal_of([&] { from_data(cls(), "lamp"); }), HasSubstr("scanner lamp not found\n")) << "case is kept";
}

TEST_F(ScannerClass, a_scene_names_a_scanner_for_a_script_that_colours_it) {
  // The entity argument is pushed and converted, and the handle to_scanner leaves on the stack
  // then lies beneath the four numbers as the object of set_color.
  w.load("object _t global\nstatic 16\nfunc _t()\n  RET\nfunc run(entity)\n"
         "  PSH SPR -4\n  BSL LFR _global_slc to_scanner(entity)\n"
         "  PSH NUM 255\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 200\n  BSL LFR scanner set_color(num,num,num,num)\n  RET\n");
  scanner* lamp = searchlight("ROOM_B_SCANNER");
  vm_thread* t = w.thread();
  // This word is run's one argument and must be on the stack before the thread starts, because the
  // script reads it at SPR -4.
  t->stack.push_word(cls().find_instance(pooled_string("ROOM_B_SCANNER")));
  ASSERT_TRUE(w.instance()->run_thread(t, false));
  EXPECT_EQ(lamp->colour.r(), 255);
  EXPECT_EQ(lamp->colour.g(), 0);
  EXPECT_EQ(lamp->colour.b(), 0);
  EXPECT_EQ(lamp->colour.a(), 200);
}

}  // namespace
}  // namespace zv
