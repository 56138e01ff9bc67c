// The HUD layout files: the safe-area pull at the end of every block, a level file over the global
// one, the nine keys in any case, the defaults of missing names and files, the two fatal reports.
#include "frontend/hud/widget_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

using test_support::report_capture;

// Supplies the tests with three fixture layouts and two helpers. Both helpers go through
// widget_layout::load, so a text written inline takes the same path as a real layout: name
// building, opening, then read.
class WidgetLayout : public testing_support::reader_test {
protected:
  WidgetLayout() {
    // The files are written with a forward slash while load builds the name with a backslash, so
    // the tests rely on both spellings reaching the same file.
    for (const char* name : {"global_widgets", "level_a", "bad_key"}) {
      write(std::string("interface/") + name + ".fe", fixture(std::string("interface/") + name + ".fe"));
    }
  }
  // The layout of one block naming element "E" with the given keys.
  void load_text(widget_layout& layout, const std::string& text) {
    // The counter outlives a single test, so the texts get the names case0, case1 and so on, and
    // no case reads what an earlier one wrote.
    static int n = 0;
    const std::string base = "case" + std::to_string(n++);
    write("interface/" + base + ".fe", text);
    // load adds the folder and the extension itself, so it gets the bare base name.
    layout.load(base.c_str());
  }
  // The fatal report of loading the text, or "" when it loads.
  std::string fatal_of(const std::string& text) {
    report_capture capture;
    widget_layout layout;
    try {
      load_text(layout, text);
    } catch (const fatal_trap&) {
      // The returned string is copied before capture leaves scope. Only a trap leads here, so a
      // text that merely causes a warning still answers "".
      return report_capture::debug_output;
    }
    return "";
  }
};

// The rows sit on both sides of each bound, as the comparisons are strict: x 255 becomes 287 while
// 256 stays, 384 stays while 385 becomes 353. For y, 191 becomes 231, 192 and 288 stay, and 289
// becomes 249.
TEST_F(WidgetLayout, every_block_end_pulls_the_position_into_the_safe_area) {
  struct row {
    float x, y, want_x, want_y;
  } rows[] = {{100, 100, 132, 140}, {300, 250, 300, 250}, {400, 400, 368, 360}, {255, 191, 287, 231},
              {256, 192, 256, 192}, {384, 288, 384, 288}, {385, 289, 353, 249}, {0, 0, 32, 40},
              {640, 480, 608, 440}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    widget_layout layout;
    // The first chunkend closes the block and the second closes the file; without the second, the
    // load would also warn. The element is written as "e" and asked for as "E", which works
    // because read puts names in upper case.
    load_text(layout, "widget e pos_x " + std::to_string(r.x) + " pos_y " + std::to_string(r.y) + " chunkend chunkend");
    EXPECT_FLOAT_EQ(layout.get_pos_x("E"), r.want_x);
    EXPECT_FLOAT_EQ(layout.get_pos_y("E"), r.want_y);
  }
}

// A second block for a known element changes only the keys it gives, but the pull at its end runs
// whether or not it gave a position.
TEST_F(WidgetLayout, a_level_file_names_an_element_again_and_it_is_pulled_again) {
  widget_layout layout;
  layout.load("global_widgets");
  EXPECT_FLOAT_EQ(layout.get_pos_x("interface-compass"), 518.0f);
  EXPECT_FLOAT_EQ(layout.get_pos_y("interface-compass"), 420.0f);
  layout.load("level_a");
  // The compass already stood at 518, 420 after the first file. Both are above the upper bounds,
  // so the second block's end takes off 32 and 40 again: 486 and 380.
  EXPECT_FLOAT_EQ(layout.get_pos_x("interface-compass"), 486.0f);
  EXPECT_FLOAT_EQ(layout.get_pos_y("interface-compass"), 380.0f);
  EXPECT_FLOAT_EQ(layout.get_width("interface-compass"), 20.0f);
  // The layer and flags still answer after the second load, because the existing entry is reused
  // and not reset to its defaults.
  EXPECT_EQ(layout.get_layer("interface-compass"), 3);
  EXPECT_EQ(layout.get_flags("interface-compass"), 5);
  // First appearance decides the order; the element named again stays in its place.
  ASSERT_EQ(layout.entries().size(), 3u);
  // The stored names are upper case whatever the file's spelling, since read converts them before
  // making the key.
  EXPECT_STREQ(layout.entries()[0]->name.c_str(), "INTERFACE-HERO_STATUS");
  EXPECT_STREQ(layout.entries()[1]->name.c_str(), "INTERFACE-COMPASS");
  EXPECT_STREQ(layout.entries()[2]->name.c_str(), "LEVEL_BANNER");
}

TEST_F(WidgetLayout, keys_and_the_block_word_match_in_any_case_and_the_alignments_change_no_answer) {
  widget_layout layout;
  layout.load("level_a");
  // 300 and 250 lie between the bounds, where the pull changes nothing, so these answers show the
  // key matching alone.
  EXPECT_FLOAT_EQ(layout.get_pos_x("Level_Banner"), 300.0f);
  EXPECT_FLOAT_EQ(layout.get_pos_y("LEVEL_banner"), 250.0f);
  EXPECT_FLOAT_EQ(layout.get_scale("level_banner"), 2.0f);
  // A key the block leaves out keeps the default of the entry.
  EXPECT_FLOAT_EQ(layout.get_width("level_banner"), 0.0f);
  const widget_layout_entry* e = layout.find("level_banner");
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->alignx, 0.5f);
  EXPECT_FLOAT_EQ(e->aligny, 1.0f);
  // Only the width given: the compass's position is the defaults pulled in once.
  EXPECT_FLOAT_EQ(layout.get_pos_x("interface-compass"), 32.0f);
  EXPECT_FLOAT_EQ(layout.get_pos_y("interface-compass"), 40.0f);
}

TEST_F(WidgetLayout, names_no_entry_has_and_files_that_are_not_there_answer_the_defaults) {
  widget_layout layout;
  // A file that does not open makes load return before read, so neither an entry nor a report
  // comes of it, and the same layout can go on to load another file.
  layout.load("no_such_layout");
  EXPECT_TRUE(layout.entries().empty());
  layout.load("global_widgets");
  // The layout is filled by now, so these defaults come from a failed search and not from an empty
  // list.
  EXPECT_FLOAT_EQ(layout.get_pos_x("nothing"), 0.0f);
  EXPECT_FLOAT_EQ(layout.get_pos_y("nothing"), 0.0f);
  EXPECT_FLOAT_EQ(layout.get_width("nothing"), 0.0f);
  EXPECT_FLOAT_EQ(layout.get_height("nothing"), 0.0f);
  EXPECT_FLOAT_EQ(layout.get_scale("nothing"), 1.0f);
  EXPECT_EQ(layout.get_layer("nothing"), 0);
  EXPECT_EQ(layout.get_flags("nothing"), 0);
  // The cache of the last hit never answers for another name.
  EXPECT_FLOAT_EQ(layout.get_width("interface-hero_status"), 64.0f);
  // The compass has an entry whose width is 0. If the hit on the hero status were reused without
  // comparing names, this would answer 64.
  EXPECT_FLOAT_EQ(layout.get_width("interface-compass"), 0.0f);
  EXPECT_FLOAT_EQ(layout.get_width("interface-hero_status"), 64.0f);
}

TEST_F(WidgetLayout, a_name_over_forty_characters_is_its_first_forty) {
  widget_layout layout;
  // The file gives 45 letters and the query 40. They meet in one entry because the packed name
  // drops the last five.
  const std::string long_name(45, 'a');
  load_text(layout, "widget " + long_name + " width 7 chunkend chunkend");
  EXPECT_FLOAT_EQ(layout.get_width(std::string(40, 'a').c_str()), 7.0f);
}

TEST_F(WidgetLayout, an_unknown_top_level_word_or_key_is_fatal_and_names_the_file) {
  // The report shows the word in lower case though the file says "Gadget", because read lowers
  // each word before comparing it.
  const std::string top = fatal_of("Gadget e chunkend chunkend");
  EXPECT_NE(top.find(".fe: unknown chunk 'gadget'"), std::string::npos) << top;
  EXPECT_NE(top.find("interface\\case"), std::string::npos) << top;
  const std::string key = fatal_of("widget compass pos_x 1 COLOUR 3 chunkend chunkend");
  // The key appears lowered and the element raised, which are the forms read compares and stores.
  // The valid pos_x before it shows that the report comes from the key at fault and not from the
  // block as a whole.
  EXPECT_NE(key.find(".fe: unknown chunk 'colour' for widget 'COMPASS'"), std::string::npos) << key;
  EXPECT_EQ(fatal_of("widget e pos_x 1 chunkend"), "");  // the file may end without the last word
}

// The reader wrapped integers past 32 bits silently: "layer 99999999999" gave layer 1215752191.
TEST_F(WidgetLayout, an_integer_past_32_bits_is_fatal_and_names_the_file) {
  const struct {
    const char* text;
    bool fatal;
  } rows[] = {
      {"widget e layer 99999999999 chunkend chunkend", true},
      {"widget e flags 4294967296 chunkend chunkend", true},
      {"widget e layer -2147483649 chunkend chunkend", true},
      {"widget e flags 4294967295 chunkend chunkend", false},
  };
  // The rows stand next to the limits: 4294967296 is one past the largest unsigned 32-bit value,
  // -2147483649 one below the smallest signed one, and 4294967295 still fits in 32 bits and loads.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string report = fatal_of(r.text);
    if (r.fatal) {
      EXPECT_NE(report.find("Integer value out of range ('"), std::string::npos) << report;
      // This report comes from the integer reader and not from widget_layout::read, so it has its
      // own wording, with the file name in upper case and a line number.
      EXPECT_NE(report.find(".FE', line 1)"), std::string::npos) << report;
    } else {
      EXPECT_EQ(report, "");
    }
  }
}

// Each row expects a fatal report, a warning or silence. The cut files differ in where the text
// stops: before the name, before a key, or between a key and its value, and each place has its own
// end check in read. The width of 0 in the last row shows that the limit for sizes includes zero.
TEST_F(WidgetLayout, a_damaged_layout_is_fatal_or_told_naming_its_file) {
  const struct {
    const char* name;
    const char* text;
    const char* fatal;    // after ".fe: "; null: it loads
    const char* warning;  // after ".fe: "; null: none
  } rows[] = {
      {"an empty file", "", nullptr, "a HUD layout of no widgets"},
      {"comments only", "// nothing here\n/* nor here */", nullptr, "a HUD layout of no widgets"},
      {"the last word only", "chunkend", nullptr, "a HUD layout of no widgets"},
      {"cut before the last chunkend", "widget e pos_x 1 chunkend", nullptr,
       "the HUD layout ends without its last chunkend"},
      {"cut before a name", "widget", "cut before the name of a widget", nullptr},
      {"cut inside a block", "widget e pos_x 1", "cut inside the block of widget 'E'", nullptr},
      {"cut after a key", "widget e pos_x", "cut inside the block of widget 'E'", nullptr},
      {"cut after an integer key", "widget e layer", "cut inside the block of widget 'E'", nullptr},
      {"a negative width", "widget e width -5 chunkend chunkend", "bad width -5 for widget 'E'", nullptr},
      {"a negative height", "widget e height -0.5 chunkend chunkend", "bad height -0.5 for widget 'E'", nullptr},
      {"a whole layout", "widget e pos_x 1 width 0 chunkend chunkend", nullptr, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    report_capture capture;
    widget_layout layout;
    std::string fatal;
    try {
      load_text(layout, r.text);
    } catch (const fatal_trap&) {
      fatal = report_capture::debug_output;
    }
    // A reference to the captured text, read while capture is still alive. It holds warnings too,
    // which is why fatal is kept apart and filled only when the trap was thrown.
    const std::string& told = report_capture::debug_output;
    if (r.fatal != nullptr) {
      EXPECT_NE(fatal.find(std::string(".fe: ") + r.fatal), std::string::npos) << fatal;
      EXPECT_NE(fatal.find("interface\\case"), std::string::npos) << fatal;
    } else {
      EXPECT_EQ(fatal, "");
    }
    if (r.warning != nullptr) {
      EXPECT_NE(told.find(std::string(".fe: ") + r.warning), std::string::npos) << told;
      // The captured text alone would not tell a warning from a fatal report; the prefix on the
      // clipboard does.
      EXPECT_NE(report_capture::clipboard.find("Warning: "), std::string::npos) << "a warning, not a fatal report";
    } else if (r.fatal == nullptr) {
      EXPECT_EQ(told, "");
    }
  }
}

TEST_F(WidgetLayout, the_current_layout_answers_the_game_and_the_defaults_while_there_is_none) {
  // The current layout is one global pointer, so the test clears it first and does not depend on
  // what ran before.
  hud_layouts_destroy();
  EXPECT_FLOAT_EQ(get_widget_pos_x("interface-compass"), 0.0f);
  EXPECT_FLOAT_EQ(get_widget_scale("interface-compass"), 1.0f);
  hud_layouts_create();
  hud_layouts_load("global_widgets");
  hud_layouts_load("level_a");
  // The free functions give the same 486 as the member queries after the same two loads, so they
  // add nothing but the check for a current layout.
  EXPECT_FLOAT_EQ(get_widget_pos_x("interface-compass"), 486.0f);
  EXPECT_FLOAT_EQ(get_widget_width("interface-compass"), 20.0f);
  EXPECT_EQ(get_widget_layer("interface-compass"), 3);
  EXPECT_EQ(get_widget_flags("interface-compass"), 5);
  EXPECT_FLOAT_EQ(get_widget_height("interface-hero_status"), 64.0f);
  EXPECT_FLOAT_EQ(get_widget_pos_y("interface-hero_status"), 140.0f);
  hud_layouts_create();  // the next level starts afresh
  // A layout exists here but is empty, so this 0 comes from the missing entry, unlike the first
  // queries of the test, which had no layout at all.
  EXPECT_FLOAT_EQ(get_widget_pos_x("interface-compass"), 0.0f);
  hud_layouts_destroy();
  EXPECT_EQ(hud_layouts(), nullptr);
  // The safe rectangle is constant and answers the same with no layout loaded.
  EXPECT_FLOAT_EQ(get_screensafe_left(), 60.0f);
  EXPECT_FLOAT_EQ(get_screensafe_top(), 40.0f);
  EXPECT_FLOAT_EQ(get_screensafe_right(), 580.0f);
  EXPECT_FLOAT_EQ(get_screensafe_bottom(), 440.0f);
}

TEST_F(WidgetLayout, the_bad_key_fixture_is_fatal) {
  // The capture must live until the report has been compared, since the text is read after the
  // throw.
  report_capture capture;
  widget_layout layout;
  EXPECT_THROW(layout.load("bad_key"), fatal_trap);
  EXPECT_NE(report_capture::debug_output.find("interface\\bad_key.fe: unknown chunk 'colour' for widget 'INTERFACE-COMPASS'"),
            std::string::npos)
      << report_capture::debug_output;
}

}  // namespace
}  // namespace zv
