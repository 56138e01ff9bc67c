// The creators of the widget family: their kinds, names, containers, layers and defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "script/script_library.h"
#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using testing_support::library_world;

// Calls the widget creators by their script signatures and checks the C++ objects behind the
// handles they answer. Each test passes its argument words to global(), which returns the one word
// the call left, and looks that word up again to read the widget's name, parent, layer or
// settings. The containers holder and hud come from the base fixture and are deleted in its
// destructor. The last test deletes holder itself to check that handles go dead, so it must clear
// the pointers it has used up.
class WidgetCreators : public testing_support::widget_script_test {
protected:
  // The holder's layer, so that a creator that sets layer 0 shows against one that keeps it.
  WidgetCreators() { holder->set_layer(7); }

  // Answers null both when the handle finds no widget and when the widget is of another kind, so
  // one ASSERT_NE on the result checks both.
  template <class T>
  T* made(uint32_t handle) {
    return dynamic_cast<T*>(ui_widget::from_script_handle(handle));
  }
};

TEST_F(WidgetCreators, each_creator_builds_its_kind_by_its_name_under_its_container) {
  struct row {
    const char* signature;
    // The words in signature order: a string goes in as its handle, a number as
    // library_world::word of the float.
    std::vector<uint32_t> args;
    const char* name;
    int layer;  // 7: the holder's, kept
    bool at_origin;  // false: the kind places itself
    // A dynamic_cast also accepts derived kinds. The vibe text block is a text block too, so the
    // plain text block's row has to rule it out explicitly.
    bool (*is_kind)(ui_widget*);
  };
  const uint32_t font = text("wfont");
  // Names do not identify a kind: the rect creator answers a bitmap widget under the bitmap's
  // name, and the scaling bitmap shares its name with the scroll text. That is why each row
  // carries its own kind check as well.
  const row rows[] = {
      {"create_text_with_buttons_widget(str,str,num)", {font, text("go"), library_world::word(1.0f)}, "scripttextbuttons", 0, false,
       [](ui_widget* u) { return dynamic_cast<text_with_buttons_widget*>(u) != nullptr; }},
      {"create_text_block_widget(str,str)", {font, text("t")}, "script text_block widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<text_block_widget*>(u) != nullptr && dynamic_cast<vibe_text_block_widget*>(u) == nullptr; }},
      {"create_bitmap_widget(str)", {text("tga\\alpha")}, "script bitmap widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<bitmap_widget*>(u) != nullptr; }},
      {"create_rect_widget()", {}, "script bitmap widg", 0, true, [](ui_widget* u) { return dynamic_cast<bitmap_widget*>(u) != nullptr; }},
      {"create_bitmap6_widget(str)", {text("tga\\shot")}, "script bitmap6 widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<bitmap6_widget*>(u) != nullptr; }},
      {"create_fluid_bar_widget(num)", {library_world::word(0.0f)}, "script fluid_bar widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<fluid_bar_widget*>(u) != nullptr; }},
      {"create_shade_widget()", {}, "script shade widg", 0, true, [](ui_widget* u) { return dynamic_cast<shade_widget*>(u) != nullptr; }},
      {"create_scroll_text_widget()", {}, "script scroll_text_block widg", 7, true,
       [](ui_widget* u) { return dynamic_cast<scroll_text_widget*>(u) != nullptr; }},
      {"create_scaling_bitmap_widget(str)", {text("tga\\alpha")}, "script scroll_text_block widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<scaling_bitmap_widget*>(u) != nullptr; }},
      {"create_vibe_text_block_widget(str,str)", {font, text("t")}, "script vibe_text_block widg", 0, true,
       [](ui_widget* u) { return dynamic_cast<vibe_text_block_widget*>(u) != nullptr; }},
      {"create_blur_text_widget()", {}, "script blur_text_block widg", 7, true,
       [](ui_widget* u) { return dynamic_cast<blur_text_widget*>(u) != nullptr; }},
      {"create_text_file_widget(str)", {text("")}, "text file widget", 7, true,
       [](ui_widget* u) { return dynamic_cast<text_file_widget*>(u) != nullptr; }},
  };
  for (const row& r : rows) {
    const uint32_t h = global(r.signature, r.args);
    ui_widget* u = ui_widget::from_script_handle(h);
    // An assert, not an expect: the lines below dereference the widget, so the test has to stop
    // here when the handle finds none.
    ASSERT_NE(u, nullptr) << r.signature;
    EXPECT_TRUE(r.is_kind(u)) << r.signature;
    widget* wd = dynamic_cast<widget*>(u);
    EXPECT_EQ(wd->get_name(), pooled_string(r.name)) << r.signature;
    EXPECT_EQ(wd->get_parent(), holder) << r.signature;
    EXPECT_EQ(wd->get_layer(), r.layer) << r.signature;
    if (r.at_origin) {
      EXPECT_FLOAT_EQ(wd->get_x(), 0.0f) << r.signature;
      EXPECT_FLOAT_EQ(wd->get_y(), 0.0f) << r.signature;
    }
    // The mask keeps two flags and the comparison wants exactly one of them, so this checks that
    // the shown flag is clear as well as that the pause flag is set. Other flags are ignored.
    EXPECT_EQ(wd->get_flags() & (WIDGET_SHOWN | WIDGET_HIDDEN_DURING_PAUSE), WIDGET_HIDDEN_DURING_PAUSE)
        << r.signature << ": starts hidden";
  }
}

TEST_F(WidgetCreators, two_create_timer_widget_calls_answer_the_holders_one_timer) {
  const uint32_t first = global("create_timer_widget()");
  // Checked first, because two failed calls that both answered 0 would pass the equality below.
  EXPECT_NE(first, 0u);
  EXPECT_EQ(global("create_timer_widget()"), first);
  EXPECT_EQ(first, holder->get_timer()->script_handle());
}

TEST_F(WidgetCreators, the_fluid_bar_direction_is_truncated_and_anything_but_0_to_3_is_1) {
  struct row {
    float given;
    // Truncation toward zero comes before the range check: -0.5 becomes 0 and is kept, while -1.0
    // stays -1, is out of range and gives 1. Likewise 2.7 gives 2, and 7.0 falls back to 1.
    int direction;
  } rows[] = {{2.7f, 2}, {7.0f, 1}, {-1.0f, 1}, {0.0f, 0}, {3.0f, 3}, {-0.5f, 0}};
  for (const row& r : rows) {
    auto* bar = made<fluid_bar_widget>(global("create_fluid_bar_widget(num)", {library_world::word(r.given)}));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->get_fill_direction(), r.direction) << r.given;
    // The size is a fraction of a 640 by 480 screen, here 0.0625 wide and about 0.0208 high, and
    // it is the same for each direction.
    EXPECT_FLOAT_EQ(bar->get_width(), 40.0f / 640.0f);
    EXPECT_FLOAT_EQ(bar->get_height(), 10.0f / 480.0f);
  }
}

TEST_F(WidgetCreators, create_text_file_widget_of_the_empty_text_reads_no_file) {
  auto* empty = made<text_file_widget>(global("create_text_file_widget(str)", {text("")}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->get_num_lines(), 0);
  EXPECT_FALSE(empty->is_loaded());
  // Two lines, each ended by a carriage return and line feed. The count of 2 below shows that the
  // final line end does not add an empty third line.
  w().folder.write("lines.txt", "first line\r\nthird line\r\n");
  // The creator gets the bare name lines.txt, so the folder holding the file must be the working
  // folder before the call.
  testing_support::working_folder here(w().folder.path());
  auto* read = made<text_file_widget>(global("create_text_file_widget(str)", {text("lines.txt")}));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->is_loaded());
  EXPECT_EQ(read->get_num_lines(), 2);
}

TEST_F(WidgetCreators, the_text_block_creators_fill_their_params) {
  struct row {
    const char* signature;
    // The line limit is the one default in which the two creators differ; the checks below expect
    // the same values from both.
    int lines;
  } rows[] = {{"create_text_block_widget(str,str)", 10}, {"create_vibe_text_block_widget(str,str)", 5}};
  for (const row& r : rows) {
    auto* block = made<text_block_widget>(global(r.signature, {text("wfont"), text("hello")}));
    ASSERT_NE(block, nullptr);
    const text_block_params p = block->get_params();
    EXPECT_FLOAT_EQ(p.scale, 0.7f) << r.signature;
    EXPECT_EQ(p.max_lines, r.lines) << r.signature;
    EXPECT_FLOAT_EQ(p.line_spacing, 20.0f);
    EXPECT_FLOAT_EQ(p.max_width, 620.0f);
    EXPECT_EQ(p.separator, pooled_string("\n"));
    EXPECT_EQ(p.font, pooled_string("wfont"));
    EXPECT_EQ(p.text, pooled_string("hello"));
    for (float c : p.color) EXPECT_FLOAT_EQ(c, 1.0f);
    EXPECT_EQ(p.align_x, 0);
    EXPECT_EQ(p.align_y, 0);
  }
}

TEST_F(WidgetCreators, the_shade_covers_the_screen_in_opaque_black) {
  auto* shade = made<shade_widget>(global("create_shade_widget()"));
  ASSERT_NE(shade, nullptr);
  EXPECT_FLOAT_EQ(shade->get_shade_width(), 1.0f);
  EXPECT_FLOAT_EQ(shade->get_shade_height(), 1.0f);
  // Each corner has its own colour, so all four must be black with alpha 1 for the shade to be
  // uniform.
  for (int c = 0; c < 4; ++c) {
    const float* rgba = shade->get_rel_corner_color(c);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
  }
}

TEST_F(WidgetCreators, the_entry_matrix_takes_its_font_scales_and_colours) {
  std::vector<uint32_t> args{text("wfont"), library_world::word(1.5f), library_world::word(0.75f)};
  // A vector3d takes three words, so the five parameters need nine: the font, two scales and six
  // colour components.
  for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}) args.push_back(library_world::word(f));
  auto* m = made<entry_matrix_widget>(global("create_entry_matrix_widget(str,num,num,vector3d,vector3d)", args));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_name(), pooled_string("script entry matrix widg"));
  EXPECT_EQ(m->font_name, pooled_string("wfont"));
  // The scales arrive selected first, then normal, but the colours arrive normal first, then
  // selected. The values all differ, so a swap in either pair would show.
  EXPECT_FLOAT_EQ(m->selected_scale, 1.5f);
  EXPECT_FLOAT_EQ(m->normal_scale, 0.75f);
  // The fourth component is not among the arguments: the creator supplies an alpha of 1.
  const float normal[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  const float selected[4] = {0.4f, 0.5f, 0.6f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m->normal_color[i], normal[i]);
    EXPECT_FLOAT_EQ(m->selected_color[i], selected[i]);
  }
}

TEST_F(WidgetCreators, the_enemy_bars_hang_under_the_hud_container_over_their_enemy) {
  entity* enemy = new entity(entity_id(), entity_flavor::ENTITY, 0u);
  const char* const creators[] = {"create_enemy_health_widget(entity)", "create_enemy_status_widget(entity)",
                                  "create_one_bar_enemy_status_widget(entity)"};
  const char* const names[] = {"Enemy Health Widget", "interface-enemy_status", "interface-enemy_status"};
  // Different from both 0 and the holder's 7, so a bar on layer 3 can only have taken it from hud.
  hud->set_layer(3);
  for (int i = 0; i < 3; ++i) {
    uint32_t h = 0;
    // The lambda captures h by reference, so the one call yields both the handle and the fatal
    // report, which must be empty.
    EXPECT_EQ(library_world::fatal_text([&] { h = global(creators[i], {enemy->script_handle()}); }), "");
    auto* bar = made<enemy_bar_widget>(h);
    ASSERT_NE(bar, nullptr) << creators[i];
    EXPECT_EQ(bar->get_name(), pooled_string(names[i]));
    EXPECT_EQ(bar->get_parent(), hud);
    EXPECT_EQ(bar->get_critter(), enemy);
    EXPECT_EQ(bar->get_layer(), 3) << "keeps the container's layer";
    EXPECT_FLOAT_EQ(bar->get_current_armor(), 100.0f);
    EXPECT_FLOAT_EQ(bar->get_max_armor(), 100.0f);
  }
  // The test made this entity and deletes it here; hud lives on until the fixture's destructor.
  delete enemy;
}

TEST_F(WidgetCreators, focus_managers_and_script_widgets_die_with_the_level) {
  const uint32_t f1 = global("create_focus_manager()");
  const uint32_t f2 = global("create_focus_manager()");
  // Unlike the timer creator, this one makes a new object on each call.
  EXPECT_NE(f1, f2);
  EXPECT_NE(script_handle_kind<focus_manager>::find(f1), nullptr);
  EXPECT_EQ(script_focus_manager_count(), 2);
  const uint32_t block = global("create_text_block_widget(str,str)", {text("wfont"), text("x")});
  const uint32_t timer = global("create_timer_widget()");

  // What the level unload does: the containers go, and the class table releases its values.
  delete lg.g().script_widget_layer;
  // The fixture's destructor deletes this pointer again. Deleting null does nothing, but a stale
  // pointer would be deleted twice. holder points to the same object and is cleared with it.
  lg.g().script_widget_layer = nullptr;
  holder = nullptr;
  w().table.release_all_values();
  // The old handle words are still held here, and looking them up must answer null instead of a
  // pointer to a deleted widget.
  EXPECT_EQ(ui_widget::from_script_handle(block), nullptr);
  EXPECT_EQ(ui_widget::from_script_handle(timer), nullptr);
  EXPECT_EQ(script_handle_kind<focus_manager>::find(f1), nullptr);
  EXPECT_EQ(script_handle_kind<focus_manager>::find(f2), nullptr);
  EXPECT_EQ(script_focus_manager_count(), 0);
}

}  // namespace
}  // namespace zv
