/*
 * Runs the start-up sequence in blocking loops of its own. For each page it mounts a package,
 * builds the page's widgets from it, draws until the time is up, then deletes the page and resets
 * the level package. Between the two pages the movies play through a routine that opens, updates
 * and closes each one by way of the movie hooks. A file-wide flag, set when the player skips
 * everything, is read before each start-up movie.
 */
#include "world/game/startup_screens.h"

#include <strings.h>

#include <cstring>

#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "hwl/movie/movie_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/sound/aud_api.h"
#include "world/game/game.h"
#include "world/game_modes.h"
#include "world/hook_calls.h"

namespace zv {
namespace {

// Read between the start-up movies only; play_movie sets it but does not test it, so a movie asked
// for later still plays.
bool g_movies_skipped = false;

constexpr float legal_seconds = 5.0f;
constexpr float press_start_seconds = 2.0f;

bool option(int flag) { return startup_options::instance != nullptr && startup_options::instance->flags[flag]; }

ui_widget* make_bitmap(const char* name, const char* texture, int layer) {
  ui_bitmap_desc d;
  d.name = name;
  d.texture = texture;
  d.layer = layer;
  ui_widget* w = ask_hook<ui_widget*>(get_frontend_services().make_bitmap, nullptr, d);
  if (w != nullptr) w->show();
  return w;
}

ui_widget* make_text(const char* name, const char* text, float x, float y, int layer, float scale_x, float scale_y) {
  ui_text_desc d;
  d.name = name;
  d.text = text;
  d.font = "chis22";
  d.x = x;
  d.y = y;
  d.layer = layer;
  d.scale = 1.0f;
  d.justify_x = 2;  // centre
  d.justify_y = 1;  // top
  d.text_scale_x = scale_x;
  d.text_scale_y = scale_y;
  ui_widget* w = ask_hook<ui_widget*>(get_frontend_services().make_text, nullptr, d);
  if (w != nullptr) w->show();
  return w;
}

void mount(const char* package) {
  if (file_manager::instance != nullptr) {
    file_manager::instance->set_level_package(pooled_string(package), pooled_string(package));
  }
}

// The order matters: the widgets go first, so none is left when the textures are released, and the
// package they came from is dropped last.
void page_done(startup_page* page) {
  delete page;
  gfxReleaseAllTextures();
  if (file_manager::instance != nullptr) file_manager::instance->reset_level();
}

// The whole name must match, in any case: "movies\\karvelin" does, while a longer name that merely
// starts so fails the length test.
bool is_maker_movie(const pooled_string& name) {
  for (const char* m : maker_movies) {
    if (name.length() == static_cast<int>(std::strlen(m)) && strncasecmp(name.c_str(), m, std::strlen(m)) == 0) {
      return true;
    }
  }
  return false;
}

// Without an input manager or a keyboard the key counts as not held.
bool key_held(int key) {
  input_manager* im = input_manager::instance;
  if (im == nullptr) return false;
  input_device* keyboard = im->device(input_keyboard_number);
  if (keyboard == nullptr) return false;
  return keyboard->get_value(keyboard->find_input(key), key) != 0.0f;
}

bool control_pressed(int control) {
  return input_manager::instance != nullptr && input_manager::instance->control_pressed(control) != 0.0f;
}

}  // namespace

bool movies_skipped() { return g_movies_skipped; }
void set_movies_skipped(bool on) { g_movies_skipped = on; }

startup_page::~startup_page() {
  for (ui_widget* w : texts) delete w;
  delete background;
}

void startup_page::draw() const {
  gfxListInit();
  call_hook(get_frontend_services().interface_render_begin);
  if (background != nullptr) background->render();
  // No null test is needed here, because the build functions add only widgets that were made.
  for (ui_widget* w : texts) w->render();
  gfxListSend(true);
}

// A run of CR and LF is passed over in one go, so "A\r\n\r\nB" gives "A" and "B". Null bytes give
// no lines.
node_vector<pooled_string> legal_text_lines(const uint8_t* bytes, int32_t size) {
  constexpr int32_t longest = 1022;
  node_vector<pooled_string> lines;
  for (int32_t i = 0; bytes != nullptr && i < size && bytes[i] != 255;) {
    int32_t end = i;
    while (end < size && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != 255) ++end;
    // The rest of an overlong line is dropped, not carried into another line, since the scan goes
    // on from the line's real end.
    if (end > i) lines.emplace_back(reinterpret_cast<const char*>(bytes + i), end - i < longest ? end - i : longest);
    i = end;
    while (i < size && (bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  }
  return lines;
}

startup_page* build_legal_screen() {
  auto* page = new startup_page;
  page->background = make_bitmap("legal bg", "interface\\tga\\legal_0", 0);
  int32_t size = 0;
  const uint8_t* bytes = nullptr;
  if (file_manager::instance != nullptr) bytes = file_manager::instance->load(legal_text_name().c_str(), "", size);
  int n = 0;
  for (const pooled_string& line : legal_text_lines(bytes, size)) {
    ++n;
    // The number starts at 1, so the first line stands at 0.21 and the second at 0.25. A line
    // whose widget could not be made leaves a gap.
    ui_widget* w = make_text("legal text", line.c_str(), 0.5f, 0.17f + 0.04f * static_cast<float>(n), 1, 0.64f, 0.67f);
    if (w != nullptr) page->texts.push_back(w);
  }
  return page;
}

startup_page* build_press_start_screen() {
  auto* page = new startup_page;
  page->background = make_bitmap("press start bg", "interface\\tga\\pressstart0", 5);
  if (ui_widget* w = make_text("press START wid", "", 0.5f, 0.5f, 6, 1.0f, 1.0f)) page->texts.push_back(w);
  return page;
}

void run_startup_screens(game& g) {
  const bool shown = !option(startup_flag::NO_INTRO);

  mount("bonus\\legal");
  startup_page* legal = build_legal_screen();
  // Restarted after the page is built, so that loading it does not use up the time it is shown.
  g.step_timer.restart();
  g.clear_screen();
  if (shown) {
    float elapsed = 0.0f;
    // Sums the laps and tests before drawing, so at least one frame appears however slow it is.
    while (elapsed <= legal_seconds) {
      platform_process_window_messages();
      legal->draw();
      elapsed += g.step_timer.lap();
    }
  }
  page_done(legal);

  if (shown) {
    // The texture limits and the resolution are changed for all the movies together and put back
    // after the intro, so nothing between may return early.
    gfxSetIgnoreTextureLimits(true);
    gfxSwitchResolution(640, 480, 0);
    if (!option(startup_flag::NO_MOVIES)) {
      for (const char* movie : maker_movies) {
        if (g_movies_skipped) break;
        play_movie(g, pooled_string(movie));
      }
    }
    // Called with NO_MOVIES too; play_movie itself turns it down then.
    if (!g_movies_skipped) play_movie(g, pooled_string(intro_movie));
    gfxSetIgnoreTextureLimits(false);
    gfxSwitchResolution(0, 0, 0);
  }

  mount("bonus\\start");
  sound_load_global_definitions("bonus\\menu", 1);
  g.set_language_volumes();
  startup_page* press_start = build_press_start_screen();
  g.clear_screen();
  g.step_timer.restart();
  if (shown) {
    // Nothing the player presses shortens it.
    while (g.step_timer.elapsed() <= press_start_seconds) {
      platform_process_window_messages();
      press_start->draw();
    }
  }
  page_done(press_start);
  audStopAllSounds();
  audFrameAdvance(0.1f);
}

// False covers a movie played to its end as well as one refused, so it does not tell the caller
// that anything was shown.
bool play_movie(game& g, const pooled_string& name) {
  // Remembered before it is cleared, because the test below needs it; the clearing holds even when
  // the movie is refused.
  const bool demo = g.demo_playing;
  g.demo_playing = false;
  // In these two modes only the makers' movies play, unless one of the two flags is set or a demo
  // was playing.
  if ((game_in_grelk_mode() || game_in_tamm_grelk_mode()) && !is_maker_movie(name) && g.movie_flag == 0 &&
      g.animatics_flag == 0 && !demo) {
    return false;
  }
  if (option(startup_flag::NO_MOVIES)) return false;

  const movie_services& movies = get_movie_services();
  bool skipped = false;
  // The first pass opens the movie without asking whether it is playing; from the second on, a
  // movie that has stopped is closed and ends the loop.
  for (bool first = true;; first = false) {
    platform_process_window_messages();
    if (first) {
      call_hook(movies.open, name.c_str(), true, true);
    } else if (!movie_playing()) {
      call_hook(movies.close);
      break;
    }
    // This loop runs outside the normal frame, so it has to poll the devices itself before reading
    // the keys.
    if (input_manager::instance != nullptr) input_manager::instance->poll_devices();
    // Tested first, so with both keys held only this movie is skipped and the flag stays as it
    // was.
    if (key_held(skip_movie_key) || control_pressed(skip_movie_control)) {
      call_hook(movies.close);
      skipped = true;
      break;
    }
    if (key_held(skip_all_movies_key) || control_pressed(skip_all_movies_control)) {
      g_movies_skipped = true;
      call_hook(movies.close);
      skipped = true;
      break;
    }
    call_hook(movies.update);
  }
  // Reached from every way out of the loop, so the movie's last picture does not stay on the
  // screen.
  g.clear_screen();
  return skipped;
}

}  // namespace zv
