// The sample level with the real front end: the program runs in a child (this test's binary
// started again in child mode, headless on the offscreen driver, in a copy of the sample game) at
// FRAME_LOCK 60. The level load makes the interface layer and the script widget holder through the
// game's seam and sets up the subtitles; test code stands where the level script's widget
// functions will: in the level's first frame it makes a text block and a bitmap under the holder,
// moves and fades them, starts the holder's timer counting down to a callback into the level
// script and shows a subtitle. The child keeps the quads of the level's frame 120, the script
// global the callback sets, and what is left when the unload has deleted the holder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "frontend/frontend_services.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "frontend/layer/tests/interface_child.h"
#include "hwl/tests/program_child.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

constexpr int kept_frame = 120;

// --- The child: one run of the program -----------------------------------------------------------------

using child = testing_support::interface_child;

struct child_run {
  std::FILE*& facts = child::facts;
  int level_frame = 0;
  frontend_services seam;
  uint32_t handles[4] = {};  // the holder, its timer, the text block, the bitmap
};
child_run run;

// What the level script will do through its widget functions.
void make_script_widgets(game& g) {
  auto* holder = static_cast<game_timer_widget*>(g.script_widget_layer);
  text_block_params p;
  p.font = "frontendfont";
  p.text = "Zelvan sample";
  p.scale = 0.7f;
  p.line_spacing = 20.0f;
  p.max_width = 620.0f;
  auto* text = new text_block_widget("script text_block widg", holder, 0, 0, p);
  text->set_layer(0);
  text->show();
  text->move_to(0.0f, 1.0f, 320, 100);
  auto* panel = new bitmap_widget("script bitmap widg", holder, 0, 0);
  panel->set_layer(0);
  panel->set_texture("panel");
  panel->show();
  panel->move_to(0.0f, 1.0f, 100, 60);
  panel->fade_to(0.5f, 1.0f, 0.5f);
  timer_widget* timer = holder->get_timer();
  timer->set_time_left(1.5f);
  timer->add_function("timer_done", 0.0f);
  timer->show();
  subtitle_show("A subtitle of the sample level", 1.0f, 1.0f, 1.0f, 1.0f);
  run.handles[0] = holder->script_handle();
  run.handles[1] = timer->script_handle();
  run.handles[2] = text->script_handle();
  run.handles[3] = panel->script_handle();
}

void write_quads() {
  for (const gfxQuad& q : child::quads) {
    std::fprintf(run.facts, "quad %s %.3f %.3f %.3f %.3f %.5f %.5f %.5f %.5f %08X %.4f\n",
                 q.texture != nullptr ? q.texture->name.text().s : "none", q.corner[0].x, q.corner[0].y, q.corner[3].x,
                 q.corner[3].y, q.corner[0].u, q.corner[0].v, q.corner[3].u, q.corner[3].v, q.corner[0].color, q.depth);
  }
}

void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running) ++run.level_frame;
  if (running && run.level_frame == 1) make_script_widgets(*g);
  child::recording = running && run.level_frame == kept_frame;
  child::app.frame();
  child::recording = false;
  if (running && run.level_frame == kept_frame) {
    write_quads();
    float done = 0.0f;
    if (world_dynamics_system::instance != nullptr && world_dynamics_system::instance->level_script_object != nullptr) {
      uint32_t word;
      std::memcpy(&word, world_dynamics_system::instance->level_script_object->static_data.buffer.get() + 60, 4);
      done = vm_stack::to_float(word);
    }
    std::fprintf(run.facts, "timer_done %g\n", done);
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* facts) {
  return child::run(work, facts, frame, [] {
    // The unload, right after it deleted the layers: what is left of the script widgets.
    run.seam = get_frontend_services();
    frontend_services fs = run.seam;
    fs.clear_subtitles = [] {
      if (run.level_frame >= kept_frame) {
        int alive = 0;
        for (uint32_t h : run.handles) alive += ui_widget::from_script_handle(h) != nullptr ? 1 : 0;
        std::fprintf(run.facts, "after_unload widgets %d panel %d digit %d subtitle %d\n", alive,
                     gfxGetTexture(gfxNameKey::make("panel")) != nullptr ? 1 : 0,
                     gfxGetTexture(gfxNameKey::make("bombnumber0")) != nullptr ? 1 : 0, subtitle_widget() != nullptr ? 1 : 0);
      }
      run.seam.clear_subtitles();
    };
    set_frontend_services(fs);
  });
}

// --- The test --------------------------------------------------------------------------------------------

struct kept_quad {
  std::string texture;
  float x0, y0, x3, y3, u0, v0, u3, v3;
  uint32_t color;
  float depth;
};

// The depth a widget of that layer and depth gives its quads.
float z(int layer, int depth) {
  return static_cast<float>(12 - layer) * 83.33333f - static_cast<float>(depth) * 0.8333333f + 0.0001f;
}

class SampleLevelInterface : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    exit_code = child::start(*folder, "--interface-child", log, [](const std::string& kind, std::istringstream& in,
                                                                    const std::string& line) {
      if (kind == "quad") {
        kept_quad q;
        std::string color;
        in >> q.texture >> q.x0 >> q.y0 >> q.x3 >> q.y3 >> q.u0 >> q.v0 >> q.u3 >> q.v3 >> color >> q.depth;
        q.color = static_cast<uint32_t>(std::stoul(color, nullptr, 16));
        quads.push_back(q);
      } else {
        others.push_back(line);
      }
    });
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static bool has(const std::string& line) {
    for (const std::string& o : others)
      if (o == line) return true;
    return false;
  }

  static testing_support::temp_folder* folder;
  static int exit_code;
  static std::string log;
  static std::vector<kept_quad> quads;
  static std::vector<std::string> others;
};

testing_support::temp_folder* SampleLevelInterface::folder = nullptr;
int SampleLevelInterface::exit_code = -1;
std::string SampleLevelInterface::log;
std::vector<kept_quad> SampleLevelInterface::quads;
std::vector<std::string> SampleLevelInterface::others;

TEST_F(SampleLevelInterface, frame_120_draws_the_hud_the_subtitle_the_timer_the_text_and_the_panel) {
  ASSERT_EQ(exit_code, 0) << log;
  // Runs of quads in drawing order: how many, the texture, the first one's corners, colour, depth.
  struct run_of {
    const char* what;
    size_t count;
    const char* texture;
    float x0, y0, x3, y3;
    uint32_t color;
    float depth;
  } table[] = {
      // The HUD's status panel at the layout's (0, 0) pulled into the safe area, (32, 40): its
      // frame, the health bar (empty: the sample hero has no damage component) and the web bar
      // (full: his goal's web energy).
      {"status panel", 1, "e_healthbar_2_rows", 32, 40, 192, 104, 0xFFFFFFFF, z(1, 2)},
      {"health bar", 1, "none", 103, 71, 103, 81, 0xFF990000, z(1, 2) * 0.95f},
      {"web bar", 1, "none", 99, 85, 162, 89, 0xFF0F3B7F, z(1, 2) * 0.99f},
      // 30 characters of 8 pixels centred at x 320, hanging from y 408 (0.85), layer 11.
      {"subtitle", 30, "frontendfont", 200, 396, 209, 409, 0xFFFFFFFF, z(11, 1)},
      // The holder's timer at (320, 210), at 0:00.0 since the callback: colon, point, four zeros.
      {"colon", 2, "alpha", 165, 156, 185, 176, 0xFFFFFFFF, z(1, 2)},
      {"point", 1, "alpha", 460, 280, 480, 300, 0xFFFFFFFF, z(1, 2)},
      {"digits", 4, "bombnumber0", -1, 187, 189, 377, 0xFFFFFFFF, z(1, 2)},
      // The text block moved to (320, 100) at 0.7 of the font's size.
      {"text", 13, "frontendfont", 320, 100, 326.3f, 109.1f, 0xFFFFFFFF, z(0, 2)},
      // The panel moved to (100, 60) and faded to half.
      {"panel", 1, "panel", 100, 60, 164, 92, 0x7FFFFFFF, z(0, 1)},
  };
  size_t at = 0;
  for (const run_of& r : table) {
    SCOPED_TRACE(r.what);
    ASSERT_LE(at + r.count, quads.size());
    for (size_t i = at; i < at + r.count; ++i) {
      EXPECT_EQ(quads[i].texture, r.texture) << i;
      EXPECT_EQ(quads[i].color, r.color) << i;
      EXPECT_NEAR(quads[i].depth, r.depth, 1e-3f) << i;
    }
    const kept_quad& q = quads[at];
    EXPECT_NEAR(q.x0, r.x0, 0.01f);
    EXPECT_NEAR(q.y0, r.y0, 0.01f);
    EXPECT_NEAR(q.x3, r.x3, 0.01f);
    EXPECT_NEAR(q.y3, r.y3, 0.01f);
    at += r.count;
  }
  EXPECT_EQ(at, quads.size()) << "nothing else is drawn";
  // The panel's texture coordinates keep half a texel in.
  const kept_quad& panel = quads.back();
  EXPECT_NEAR(panel.u0, 1.0f / 128, 1e-5f);
  EXPECT_NEAR(panel.v3, 1.0f - 1.0f / 64, 1e-5f);
}

TEST_F(SampleLevelInterface, the_timer_s_callback_ran_in_the_level_script) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_TRUE(has("timer_done 1")) << folder->read("facts.txt");
}

TEST_F(SampleLevelInterface, the_unload_deletes_every_widget_and_gives_back_their_textures) {
  ASSERT_EQ(exit_code, 0) << log;
  // The game's end clears the subtitles first, then unloads the level, which deletes the layers.
  std::string last;
  for (const std::string& o : others)
    if (o.rfind("after_unload", 0) == 0) last = o;
  EXPECT_EQ(last, "after_unload widgets 0 panel 0 digit 0 subtitle 0") << folder->read("facts.txt");
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--interface-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
