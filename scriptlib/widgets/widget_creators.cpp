// The creators of the widget family: each builds one widget of the front end under its container
// with the names and defaults scripts rely on, and answers its handle.
#include "entity/base/entity.h"
#include "script/script_library.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv {

namespace {

constexpr const char* button_icon_font = "interface\\font\\E_button_icons_PC_36px";

// The container of a creator, or its fatal script error: no level holds one.
game_timer_widget& holder_for(script_call& call, const char* function) {
  // The function text goes into the error so that the script's author sees which creator failed.
  // Returning the dereferenced pointer is valid only because call.fail does not come back for a
  // null holder.
  game_timer_widget* h = script_widget_holder();
  if (h == nullptr) call.fail(pooled_string(function) + ": no script widget holder (no level is loaded)");
  return *h;
}
// Works as holder_for does, but for the enemy bars, which hang under the HUD container and not
// under the script widget holder.
widget& hud_for(script_call& call, const char* function) {
  widget* h = script_hud_container();
  if (h == nullptr) call.fail(pooled_string(function) + ": no HUD container (no level is loaded)");
  return *h;
}

// The text block creators' record: the defaults, then the script's look.
text_block_params script_text_block(const pooled_string& font, const pooled_string& text, int max_lines) {
  text_block_params p;
  p.scale = 0.7f;
  p.line_spacing = 20.0f;
  p.max_width = 620.0f;
  // The field is 8 bits wide, so max_lines must stay within 0 to 255; 256 would become 0. The
  // callers pass 10 and 5.
  p.max_lines = static_cast<uint8_t>(max_lines);
  p.font = font;
  p.text = text;
  p.separator = pooled_string("\n");
  return p;
}

// Returns the widget's own type and not a base reference, so a creator can go on to call members
// of that kind, as create_bitmap_widget does with set_texture.
template <class W>
W& at_layer_0(W* w) {
  w->set_layer(0);
  return *w;
}

}  // namespace

void register_widget_creators() {
  // Builds nothing itself: it hands out what the holder's get_timer answers, as a pointer and not
  // a reference like the other creators.
  bind_global("create_timer_widget()", [](script_call& call) -> timer_widget* {
    return holder_for(call, "create_timer_widget()").get_timer();
  });
  bind_global("create_text_with_buttons_widget(str,str,num)",
              [](script_call& call, const pooled_string& font, const pooled_string& text, float scale) -> ui_widget& {
                // Fetched before the widget is constructed, so a missing level ends the call with
                // no widget made.
                widget& h = holder_for(call, "create_text_with_buttons_widget(str,str,num)");
                // The script gives font then text, while the constructor takes text then font.
                // Both are strings, so the compiler would not notice a swap.
                return at_layer_0(new text_with_buttons_widget("scripttextbuttons", &h, 0, 0, text.c_str(), font.c_str(), scale));
              });
  bind_global("create_text_block_widget(str,str)",
              [](script_call& call, const pooled_string& font, const pooled_string& text) -> ui_widget& {
                widget& h = holder_for(call, "create_text_block_widget(str,str)");
                return at_layer_0(new text_block_widget("script text_block widg", &h, 0.0f, 0.0f, script_text_block(font, text, 10)));
              });
  bind_global("create_bitmap_widget(str)", [](script_call& call, const pooled_string& texture) -> ui_widget& {
    bitmap_widget& b = at_layer_0(new bitmap_widget("script bitmap widg", &holder_for(call, "create_bitmap_widget(str)"), 0.0f, 0.0f));
    b.set_texture(texture.c_str());
    return b;
  });
  // A rectangle is a bitmap widget that is given no texture here, so the members of
  // "bitmap_widget" accept it as well.
  bind_global("create_rect_widget()", [](script_call& call) -> ui_widget& {
    return at_layer_0(new bitmap_widget("script bitmap widg", &holder_for(call, "create_rect_widget()"), 0.0f, 0.0f));
  });
  bind_global("create_bitmap6_widget(str)", [](script_call& call, const pooled_string& base) -> ui_widget& {
    // The helper's result is dereferenced at once, so it must not be null. This also holds for the
    // other create_script helpers used below.
    return *create_script_bitmap6_widget(&holder_for(call, "create_bitmap6_widget(str)"), base.c_str());
  });
  bind_global("create_fluid_bar_widget(num)", [](script_call& call, float direction) -> ui_widget& {
    return *create_script_fluid_bar_widget(&holder_for(call, "create_fluid_bar_widget(num)"), direction);
  });
  bind_global("create_vrep_widget(str)", [](script_call& call, const pooled_string& file) -> ui_widget& {
    return *create_script_vrep_widget(&holder_for(call, "create_vrep_widget(str)"), file.c_str());
  });
  // The script passes the selected scale before the normal one, but the normal colour before the
  // selected one. With scales 1.2 and 1.0, the selected scale is 1.2 and the normal scale 1.0; the
  // constructor call puts them in its own order.
  bind_global("create_entry_matrix_widget(str,num,num,vector3d,vector3d)",
              [](script_call& call, const pooled_string& font, float selected_scale, float scale, vector3d color,
                 vector3d selected_color) -> ui_widget& {
                widget& h = holder_for(call, "create_entry_matrix_widget(str,num,num,vector3d,vector3d)");
                // A script vector has three components, so the fourth is fixed at 1.0. Both arrays
                // end with this call, so the widget must not keep their addresses.
                const float normal[4] = {color.x, color.y, color.z, 1.0f};
                const float selected[4] = {selected_color.x, selected_color.y, selected_color.z, 1.0f};
                return at_layer_0(new entry_matrix_widget("script entry matrix widg", &h, 0.0f, 0.0f, font.c_str(), scale,
                                                          selected_scale, normal, selected));
              });
  // Needs no container, because a focus manager is no widget and has no parent to delete it. It is
  // recorded at once so that the class can delete it at the next release.
  bind_global("create_focus_manager()", []() -> focus_manager& {
    auto* f = new focus_manager;
    keep_script_focus_manager(f);
    return *f;
  });
  bind_global("create_shade_widget()", [](script_call& call) -> ui_widget& {
    return *create_script_shade_widget(&holder_for(call, "create_shade_widget()"));
  });
  bind_global("create_scroll_text_widget()", [](script_call& call) -> ui_widget& {
    // The layer is not set here, so the widget keeps the one its constructor leaves, as the blur
    // text, text file and enemy bar creators do.
    return *new scroll_text_widget("script scroll_text_block widg", &holder_for(call, "create_scroll_text_widget()"), nullptr);
  });
  bind_global("create_scaling_bitmap_widget(str)", [](script_call& call, const pooled_string& texture) -> ui_widget& {
    return *create_script_scaling_bitmap_widget(&holder_for(call, "create_scaling_bitmap_widget(str)"), texture.c_str());
  });
  bind_global("create_vibe_text_block_widget(str,str)",
              [](script_call& call, const pooled_string& font, const pooled_string& text) -> ui_widget& {
                widget& h = holder_for(call, "create_vibe_text_block_widget(str,str)");
                // Uses the same record as the plain text block, but with 5 lines at most and not
                // 10.
                return at_layer_0(
                    new vibe_text_block_widget("script vibe_text_block widg", &h, 0.0f, 0.0f, script_text_block(font, text, 5)));
              });
  bind_global("create_blur_text_widget()", [](script_call& call) -> ui_widget& {
    return *new blur_text_widget("script blur_text_block widg", &holder_for(call, "create_blur_text_widget()"), 0.0f, 0.0f);
  });
  bind_global("create_text_file_widget(str)", [](script_call& call, const pooled_string& file) -> ui_widget& {
    widget& h = holder_for(call, "create_text_file_widget(str)");
    // An empty name selects the constructor without a file argument, so no empty path is handed
    // on.
    if (file.empty()) return *new text_file_widget("text file widget", &h, 0.0f, 0.0f);
    return *new text_file_widget("text file widget", &h, 0.0f, 0.0f, file.c_str());
  });
  bind_global("create_enemy_health_widget(entity)", [](script_call& call, entity& enemy) -> ui_widget& {
    // The bar is given the enemy's address, and the reference parameter rules out a null enemy.
    // Being an enemy bar under the HUD container is what lets delete_widget accept it later.
    return *new enemy_health_widget("Enemy Health Widget", &hud_for(call, "create_enemy_health_widget(entity)"), 0, 0, &enemy);
  });
  bind_global("create_enemy_status_widget(entity)", [](script_call& call, entity& enemy) -> ui_widget& {
    return *new enemy_status_widget("interface-enemy_status", &hud_for(call, "create_enemy_status_widget(entity)"), 0, 0, &enemy);
  });
  bind_global("create_one_bar_enemy_status_widget(entity)", [](script_call& call, entity& enemy) -> ui_widget& {
    // Carries the same widget name as the two-row bar above, so the name cannot tell the two
    // apart; the type does.
    return *new one_bar_enemy_status_widget("interface-enemy_status",
                                            &hud_for(call, "create_one_bar_enemy_status_widget(entity)"), 0, 0, &enemy);
  });
}

}  // namespace zv
