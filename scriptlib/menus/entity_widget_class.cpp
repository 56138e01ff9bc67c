// The class "entity_widget": a 3-D entity shown in a script's screen. A value is the widget's
// handle; it designates a live widget of the entity kind, so a deleted widget or one of another
// kind is the binding's fatal.
#include "frontend/entity_widget.h"
#include "frontend/frontend_services.h"
#include "frontend/script_widget_makers.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/menus/menu_functions.h"
#include "world/game/game.h"

namespace zv {

template <>
struct script_handle_kind<entity_widget> {
  static constexpr const char* class_name = "entity_widget";
  static entity_widget* find(uint32_t handle) { return dynamic_cast<entity_widget*>(ui_widget::from_script_handle(handle)); }
  static uint32_t handle_of(entity_widget& w) { return dynamic_cast<ui_widget&>(w).script_handle(); }
};

void register_entity_widget_script_class() {
  auto* made = new script_library_class("entity_widget", 4, "widget");
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("entity_widget"));
  }
  // Under the game's script widget holder; without a game, a holder or the front end's maker the
  // script holds null.
  bind_global("create_entity_widget(str)", [](const pooled_string& file) -> entity_widget* {
    game* g = game::instance;
    auto* make = get_script_widget_makers().entity_widget;
    if (g == nullptr || g->script_widget_layer == nullptr || make == nullptr) return nullptr;
    return dynamic_cast<entity_widget*>(make(g->script_widget_layer, file.c_str()));
  });
  bind_member(cls, "get_entity()", [](entity_widget& w) { return w.get_entity(); });
  bind_member(cls, "set_entity_rotation(num,num,num)",
              [](entity_widget& w, float x, float y, float z) { w.set_angles(x, y, z); });
  bind_member(cls, "scale_to(num,num)", [](entity_widget& w, float sx, float sy) { w.scale_now(sx, sy); });
  // Without an entity there is nothing to stop.
  bind_member(cls, "stop_animation()", [](entity_widget& w) { w.stop_animations(); });
  bind_member(cls, "play_animation(str)", [](entity_widget&, const pooled_string&) {});
}

}  // namespace zv
