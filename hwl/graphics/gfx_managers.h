#pragma once
// gfx_managers: the renderer's global managers that the application makes and destroys, and the
// program's renderer file hooks.
//
// Rules of the room:
// - The display object (screen size queries, a default 90-degree perspective centred on the
//   screen), the texture list and the font manager live above the game loop; the application makes
//   them in its fixed order through this table and destroys them in reverse. The program entry
//   installs the renderer's makers; tests install the double of hwl/graphics/testing/.
// - A null entry makes nothing; its destroy entry then has nothing to destroy.
// - Main thread only.

namespace zv {

struct gfx_manager_makers {
  void (*create_display_object)() = nullptr;
  void (*destroy_display_object)() = nullptr;
  void (*create_texture_list)() = nullptr;
  void (*destroy_texture_list)() = nullptr;
  void (*create_font_manager)() = nullptr;
  void (*destroy_font_manager)() = nullptr;
  // Hands the renderer the program's own file hooks again, after a caller installed others for a
  // while (the loading screen reads its pictures straight from disk).
  void (*restore_file_hooks)() = nullptr;
};

inline gfx_manager_makers& gfx_manager_makers_table() {
  static gfx_manager_makers table;
  return table;
}
inline const gfx_manager_makers& get_gfx_manager_makers() { return gfx_manager_makers_table(); }
inline void set_gfx_manager_makers(const gfx_manager_makers& table) { gfx_manager_makers_table() = table; }

}  // namespace zv
