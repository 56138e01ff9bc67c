// The loading screen: a background, a progress picture that creeps down the screen one step per
// stage of the load, "Please Wait", and one tip of the level's tips file.
#include <cstring>

#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/text/split_path.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_managers.h"
#include "world/game/game.h"
#include "world/game/tips_text.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

// Builds the loading screen's widgets once, draws them as whole frames of their own while a level
// loads, and deletes them afterwards. Building and deleting both run with a disk reader set as the
// graphics library's file hooks, and the usual hooks are put back at the end. In between, each
// call that advances the meter moves the progress picture and then draws. The widgets and the
// chosen tip live in the game's loading record. Drawing does nothing without a progress widget, so
// it may be called before the build or after the deletion.
bool flag(int index) { return startup_options::instance != nullptr && startup_options::instance->flags[index]; }

constexpr float meter_bottom = 0.75f;
constexpr float meter_x = 0.75f;
constexpr float meter_step = 0.001f;
constexpr float front_end_meter_step = 0.002f;
constexpr int tip_lines = 13;
constexpr int menu_tip_lines = 3;
constexpr const char* loading_font = "LOADTEX\\chis22";

// While the screen's pictures load, the renderer reads them whole from disk.
bool read_from_disk(const char* name, gfxFileBuf* buf, uint32_t) {
  *buf = gfxFileBuf{};
  os_file file(pooled_string(name), os_open_read);
  if (!file.is_open()) return false;
  const int32_t size = file.get_size();
  if (size < 0) return false;
  // An empty file still gets a one-byte block, so it succeeds with size 0 and a block to free.
  void* data = mem_alloc_aligned(32, size > 0 ? size : 1);
  // A short read counts as a failure; the block is freed here because the buffer, emptied above,
  // never took it over.
  if (file.read(data, size) != size) {
    mem_free(data);
    return false;
  }
  buf->data = data;
  buf->size = size;
  return true;
}

void release_disk_read(gfxFileBuf* buf) {
  mem_free(buf->data);
  *buf = gfxFileBuf{};
}

void use_disk_reader() {
  gfxFileHooks hooks;
  hooks.read_file = read_from_disk;
  hooks.release_file = release_disk_read;
  gfxSetFileHooks(hooks);
}

void restore_file_hooks() { call_hook(get_gfx_manager_makers().restore_file_hooks); }

// The found flag separates a file that could not be loaded from one that holds no tips. The caller
// falls back to the menu's tips only in the first case.
node_vector<pooled_string> read_tips(const pooled_string& name, int lines, bool& found) {
  found = false;
  if (file_manager::instance == nullptr) return {};
  int32_t size = 0;
  path_parts parts;
  split_path(parts, name);
  const uint8_t* text = file_manager::instance->load_parts(parts, size);
  if (text == nullptr) return {};
  found = true;
  return tips_from_text(reinterpret_cast<const char*>(text), size, lines);
}

// Leaves the widget hidden, so it is visible only while this call renders it. A null widget is
// skipped, which lets callers pass one that could not be made.
void show_render_hide(ui_widget* w) {
  if (w == nullptr) return;
  w->show();
  w->render();
  w->hide();
}

}  // namespace

// The limit counts lines read, not tips kept. With "Hi\r\n\r\nRun" and a limit of 2, the first
// line gives "Hi", the empty second uses up the limit and "Run" is not reached; with 3, "Run" is
// kept although no newline ends it.
node_vector<pooled_string> tips_from_text(const char* text, int32_t size, int max_lines) {
  node_vector<pooled_string> tips;
  const char* p = text;
  const char* end = text + (size > 0 ? size : 0);
  for (int line = 0; line < max_lines && p < end; ++line) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = eol != nullptr ? eol : end;
    int length = static_cast<int>(stop - p);
    if (length > 0 && p[length - 1] == '\r') --length;
    // A zero byte ends the line's text.
    length = static_cast<int>(strnlen(p, static_cast<size_t>(length)));
    // Lines of one character are dropped like empty ones.
    if (length > 1) tips.push_back(pooled_string(p, length));
    p = eol != nullptr ? eol + 1 : end;
  }
  return tips;
}

void game::build_loading_screen() {
  if (loading.built || loading.background != nullptr) return;
  // Set before the flag test, so with NO_LOAD_SCREEN later calls also return at once, with no
  // widgets made.
  loading.built = true;
  if (flag(startup_flag::NO_LOAD_SCREEN)) return;
  const frontend_services& fs = get_frontend_services();
  // From here to restore_file_hooks at the end there must be no early return, or the disk reader
  // would stay in place for later loads.
  use_disk_reader();

  ui_text_desc please_wait;
  please_wait.name = "Please Wait";
  please_wait.text = "$Please Wait";
  please_wait.font = loading_font;
  please_wait.x = 320.0f / 640.0f;
  please_wait.y = 410.0f / 480.0f;
  please_wait.width = 358.0f / 640.0f;
  please_wait.height = 28.0f / 480.0f;
  please_wait.layer = 4;
  please_wait.scale = 0.85f;
  loading.please_wait = ask_hook<ui_widget*>(fs.make_text, nullptr, please_wait);

  if (!flag(startup_flag::NO_TIPS) && loading.tips_enabled) {
    loading.tip_count = 0;
    // Only a package name that begins with this folder counts, not one that has it further in.
    const bool bonus_level = level_package.find("bonus\\") == 0;
    bool found = false;
    node_vector<pooled_string> tips = read_tips(tips_file_path(level_package, bonus_level), tip_lines, found);
    if (!found) tips = read_tips(tips_file_path(pooled_string("menu"), false), menu_tip_lines, found);
    for (const pooled_string& tip : tips) {
      if (loading.tip_count >= loading_screen::max_tips) break;
      ui_text_desc d;
      d.name = "Tips";
      d.text = tip.c_str();
      d.font = loading_font;
      d.x = 320.0f / 640.0f;
      d.y = 240.0f / 480.0f;
      d.width = 0.56f;
      d.height = 0.06f;
      d.layer = 6;
      d.scale = 0.85f;
      // A widget that came back null still takes a place in the count; drawing skips it.
      loading.tips[loading.tip_count++] = ask_hook<ui_widget*>(fs.make_text, nullptr, d);
    }
    // A tips file without a tip shows none.
    loading.tip_shown = loading.tip_count > 1 ? zv_rand() % loading.tip_count : 0;
  }

  ui_bitmap_desc background;
  background.name = "loading bg";
  background.texture = "LOADTEX\\SMLOAD0";
  background.layer = 0;
  loading.background = ask_hook<ui_widget*>(fs.make_bitmap, nullptr, background);
  if (loading.background != nullptr) loading.background->show();
  ui_bitmap_desc progress;
  progress.name = "Loading Zelvar";
  progress.texture = level_is_front_end() ? "LOADTEX\\rzelvarc" : "LOADTEX\\rzelvar";
  progress.layer = 5;
  progress.x = 448.0f / 640.0f;
  progress.y = 96.0f / 480.0f;
  progress.scale_x = 0.5f;
  progress.scale_y = 0.99f;
  loading.progress = ask_hook<ui_widget*>(fs.make_bitmap, nullptr, progress);
  if (loading.progress != nullptr) loading.progress->show();
  restore_file_hooks();
}

void game::draw_loading_screen() {
  if (loading.progress == nullptr || flag(startup_flag::NO_LOAD_SCREEN)) return;
  gfxListInit();
  gfxListBeginScene();
  call_hook(get_frontend_services().interface_render_begin);
  show_render_hide(loading.background);
  // Tips may have been made for the front end too, but they are not drawn there.
  if (!flag(startup_flag::NO_TIPS) && !level_is_front_end() && loading.tip_count > 0) {
    show_render_hide(loading.tips[loading.tip_shown]);
  }
  show_render_hide(loading.progress);
  show_render_hide(loading.please_wait);
  gfxListEndScene();
  gfxListSend(true);
}

void game::advance_load_meter() {
  if (loading.progress != nullptr && !flag(startup_flag::NO_LOAD_SCREEN)) {
    // The widget's own position is the only record of progress. A step may pass the bottom
    // slightly, say from 0.7495 to 0.7505; the next call then puts it back to 0.75.
    float y = loading.progress->get_y();
    if (y >= meter_bottom) {
      y = meter_bottom;
    } else {
      y += level_is_front_end() ? front_end_meter_step : meter_step;
    }
    loading.progress->set_position(meter_x, y);
  }
  draw_loading_screen();
}

void game::destroy_loading_screen() {
  // Worked out before the pointers are cleared, because the last line needs it too. When nothing
  // was made, the file hooks are left alone.
  const bool made = loading.background != nullptr || loading.progress != nullptr || loading.please_wait != nullptr ||
                    loading.tip_count > 0;
  if (made) use_disk_reader();
  delete loading.background;
  loading.background = nullptr;
  delete loading.progress;
  loading.progress = nullptr;
  delete loading.please_wait;
  loading.please_wait = nullptr;
  // Goes through the whole array rather than tip_count entries; deleting a null pointer does
  // nothing.
  for (ui_widget*& tip : loading.tips) {
    delete tip;
    tip = nullptr;
  }
  loading.tip_count = 0;
  loading.tip_shown = 0;
  if (made) restore_file_hooks();
}

}  // namespace zv
