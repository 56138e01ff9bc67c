/*
 * Checks the entry grid through its public calls: the highlight's path between rows of unequal
 * length, the placing of entries, the string built by select, and the cases where nothing may
 * happen. The fixture's matrix starts empty, so each test fills it and calls done before expecting
 * a selection. The highlight is observed through the scale of the text widgets, and colours are
 * looked at separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/menus/menu_widgets.h"
#include "frontend/testing/widget_test_fixture.h"

namespace zv {
namespace {

const float normal_rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Differs from the normal colour in green and blue, so the second colour component tells the two
// apart in the checks below.
const float selected_rgba[4] = {1.0f, 0.0f, 0.0f, 1.0f};

class EntryMatrixWidget : public testing_support::widget_test {
protected:
  entry_matrix_widget matrix{"script entry matrix widg", nullptr, 0.0f, 0.0f, "wfont", 1.0f, 1.5f, normal_rgba,
                             selected_rgba};
  // Rows of 3 and 5 entries: letters, then a back and a finish entry.
  void fill_3_5() {
    for (const char* t : {"A", "B", "C"}) matrix.add_item(t, 0);
    matrix.start_new_row();
    for (const char* t : {"D", "E", "F"}) matrix.add_item(t, 0);
    matrix.add_item("<", 1);
    matrix.add_item("END", 2);
    matrix.done();
  }
  // Needs done to have run and the entry to exist, as the widget pointer is used unchecked. The
  // exact comparison works because 1.5 is stored as given and is exact in binary.
  bool highlighted(int r, int c) const { return matrix.entry_widget(r, c)->get_scale(0) == 1.5f; }
};

TEST_F(EntryMatrixWidget, the_highlight_keeps_its_place_across_rows_and_wraps) {
  fill_3_5();
  EXPECT_TRUE(highlighted(0, 0));
  matrix.move_selection(2, 0);
  EXPECT_EQ(matrix.column, 2);
  EXPECT_FALSE(highlighted(0, 0));
  EXPECT_TRUE(highlighted(0, 2));
  struct row {
    int dx, dy, row, column;
  };
  // The moves form one chain, each starting where the one before ended, the first from row 0,
  // column 2. Reordering them changes the expected places.
  const row moves[] = {
      {0, 1, 1, 4},   // trunc(5 * 2.5 / 3)
      {1, 0, 1, 0},   // past the end of the row
      {-1, 0, 1, 4},  // past its start
      {0, 1, 0, 2},   // past the last row, trunc(3 * 4.5 / 5)
      {0, -1, 1, 4},  // before the first row: the last
      {0, -7, 1, 4},  // however large the step
  };
  for (const row& m : moves) {
    matrix.move_selection(m.dx, m.dy);
    EXPECT_EQ(matrix.row, m.row) << m.dx << "," << m.dy;
    EXPECT_EQ(matrix.column, m.column) << m.dx << "," << m.dy;
    EXPECT_TRUE(highlighted(m.row, m.column));
  }
  // Counts over all eight entries, so a highlight left behind on any earlier stop would show up.
  int lit = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < static_cast<int>(matrix.rows()[r].size()); ++c) lit += highlighted(r, c) ? 1 : 0;
  EXPECT_EQ(lit, 1);
  EXPECT_FLOAT_EQ(matrix.entry_widget(1, 4)->get_corner_color(0).y, 0.0f);  // the selected red
  EXPECT_FLOAT_EQ(matrix.entry_widget(0, 2)->get_corner_color(0).y, 1.0f);
}

TEST_F(EntryMatrixWidget, entries_spread_over_the_area) {
  for (const char* t : {"1", "2", "3", "4"}) matrix.add_item(t, 0);
  matrix.start_new_row();
  matrix.add_item("x", 0);
  matrix.done();
  // The default width of 0.5 over 4 + 1 gives steps of 0.1. The single entry of the second row
  // stands at 0.5 / 2 = 0.25, and two rows give a row step of 0.5 / 3.
  const float xs[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 4; ++i) {
    text_widget* t = matrix.entry_widget(0, i);
    EXPECT_FLOAT_EQ(t->get_x(), xs[i]) << i;
    EXPECT_FLOAT_EQ(t->get_y(), 0.0f);
    EXPECT_EQ(t->align_x, 2);
    EXPECT_EQ(t->align_y, 3);
    EXPECT_FALSE(t->is_shown());
    EXPECT_STREQ(t->get_name().c_str(), "entry matrix widg");
  }
  EXPECT_FLOAT_EQ(matrix.entry_widget(1, 0)->get_x(), 0.25f);
  EXPECT_FLOAT_EQ(matrix.entry_widget(1, 0)->get_y(), 0.5f / 3.0f);
  matrix.resize(640.0f, 0.9f);  // pixels across
  matrix.done();
  // A first entry at 0.2 means a width of 0.2 * 5 = 1, so 640 was taken as the full width.
  EXPECT_FLOAT_EQ(matrix.entry_widget(0, 0)->get_x(), 0.2f);
  EXPECT_EQ(matrix.children().size(), 5u);  // laid out anew, not doubled
}

TEST_F(EntryMatrixWidget, select_kinds_build_the_string) {
  fill_3_5();
  pooled_string s;
  matrix.select(s);  // A
  matrix.move_selection(1, 0);
  matrix.select(s);  // B
  EXPECT_EQ(s, "AB");
  EXPECT_EQ(matrix.selection_type(), 0);
  // Moving down from B leads to F, and one step right of it is the back entry in column 3.
  matrix.move_selection(0, 1);  // column trunc(5 * 1.5 / 3) = 2, F
  matrix.move_selection(1, 0);  // back
  EXPECT_EQ(matrix.selection_type(), 1);
  EXPECT_TRUE(matrix.back(s));
  EXPECT_EQ(s, "AB");
  // Three backs meet two characters: "AB" becomes "A", then empty, and the third must leave the
  // empty string alone.
  matrix.select(s);
  matrix.select(s);
  matrix.select(s);
  EXPECT_EQ(s, "");
  matrix.move_selection(1, 0);  // finish
  EXPECT_FALSE(matrix.finished());
  matrix.select(s);
  EXPECT_TRUE(matrix.finished());
  // The first reading cleared the flag, so the same selection is not reported twice.
  EXPECT_FALSE(matrix.finished());
  // The finish entry's label is appended here although selecting it added nothing.
  matrix.get_selected_text(s);
  EXPECT_EQ(s, "END");
  s = "xyz";
  matrix.reset(s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(matrix.row, 0);
  EXPECT_EQ(matrix.column, 0);
  EXPECT_TRUE(highlighted(0, 0));
  EXPECT_FALSE(highlighted(1, 4));
}

TEST_F(EntryMatrixWidget, an_empty_text_adds_nothing_and_other_kinds_do_nothing) {
  matrix.add_item("", 0);
  // Kind 7 matches none of the three that select handles, yet selection_type must still report it
  // unchanged.
  matrix.add_item("q", 7);
  matrix.done();
  pooled_string s("ab");
  matrix.get_selected_text(s);
  EXPECT_EQ(s, "ab");
  matrix.move_selection(1, 0);
  matrix.select(s);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(matrix.selection_type(), 7);
  EXPECT_FALSE(matrix.finished());
}

TEST_F(EntryMatrixWidget, before_done_and_on_an_empty_row_nothing_happens) {
  matrix.add_item("A", 0);
  matrix.add_item("<", 1);
  pooled_string s("ab");
  matrix.select(s);
  matrix.move_selection(1, 1);
  // Even reset must leave the caller's "ab" in place while the grid is not laid out.
  matrix.reset(s);
  matrix.get_selected_text(s);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(matrix.selection_type(), -1);
  EXPECT_EQ(matrix.entry_widget(0, 0), nullptr);
  // A last row left empty.
  matrix.start_new_row();
  matrix.done();
  // The highlight may enter the empty row, but without a current entry there the later move has no
  // start and the row stays 1.
  matrix.move_selection(0, 1);
  EXPECT_EQ(matrix.row, 1);
  matrix.select(s);
  matrix.move_selection(0, 1);  // nothing to move from
  EXPECT_EQ(matrix.row, 1);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(matrix.selection_type(), -1);
}

TEST_F(EntryMatrixWidget, focus_and_unfocus_switch_the_highlight) {
  fill_3_5();
  // Unfocusing repaints the entry but leaves row and column alone, which is why focus lights the
  // same entry again.
  matrix.unfocus();
  EXPECT_FALSE(highlighted(0, 0));
  EXPECT_FLOAT_EQ(matrix.entry_widget(0, 0)->get_corner_color(0).y, 1.0f);
  matrix.focus();
  EXPECT_TRUE(highlighted(0, 0));
}

}  // namespace
}  // namespace zv
