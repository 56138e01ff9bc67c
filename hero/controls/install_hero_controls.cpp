/*
 * Copies the hero services, points two entries at functions that cover both the hero's and the
 * front end's controls, stores the copy back, then installs the control processing.
 */
#include "hero/controls/install_hero_controls.h"

#include "hero/controls/control_processing.h"
#include "hero/controls/game_controls.h"
#include "hero/hero_services.h"

namespace zv {

void install_hero_controls() {
  hero_services s = get_hero_services();
  // --- The controls' entries ---
  s.register_game_controls = [] {
    register_game_controls();
    register_frontend_controls();
  };
  s.bind_menu_controls = [] {
    bind_default_controls();
    bind_frontend_controls();
  };
  set_hero_services(s);
  install_control_processing();
}

}  // namespace zv
