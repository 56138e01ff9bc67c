// Display and renderer functions: the display settings pass through the renderer's setting codes
// unchanged, the PAL questions have fixed answers, and wait_fps_test measures the frame rate from a
// viewpoint through the world's scripted camera.
#include <climits>
#include <cstdlib>

#include "core/config/startup_options.h"
#include "core/math/po.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/platform/platform_api.h"
#include "script/script_binding.h"
#include "scriptlib/globals/global_families.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace {

// gfxGetDisplayInfo and gfxSetDisplayInfo codes.
enum : int {
  INFO_MODE_COUNT = 0, INFO_MODE_WIDTH = 1, INFO_MODE_HEIGHT = 2, INFO_MODE_DEPTH = 3, INFO_TEXTURE_LIMIT = 4,
  INFO_TEXTURE_DEPTH = 5, INFO_HARDWARE_TEXTURE_LIMIT = 6, INFO_DETAIL_LEVEL = 7, INFO_LIGHTING_SCOPE = 8,
  INFO_SHADOW_DETAIL = 9, INFO_ENVIRONMENT_MAPS = 10, INFO_POOR_DEPTH_BUFFER = 11,
};
constexpr int current_mode = -1;

constexpr int mode_widths[] = {640, 800, 1024, 1280};
constexpr int mode_heights[] = {480, 600, 768, 1024};

// Set once a script says the depth-buffer screen was shown; never cleared.
float zbuffer_screen_shown = 0.0f;

int display_info(int code, int index = 0) { return gfxGetDisplayInfo(code, index); }

pooled_string mode_text(int index) {
  return pooled_string::format("%ix%i", display_info(INFO_MODE_WIDTH, index), display_info(INFO_MODE_HEIGHT, index));
}
// A 24-bit mode is shown as 32 bits.
int shown_depth(int index) {
  const int depth = display_info(INFO_MODE_DEPTH, index);
  return depth == 24 ? 32 : depth;
}

// One "%i" of a scanned text: optional blanks and sign, then decimal, octal or hexadecimal digits;
// a number past the int range is held at its end. False, with nothing read, when no digit comes.
bool scan_int(const char*& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (end == text) return false;
  out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
  text = end;
  return true;
}

// The position (1 to 4) of a number in a table of the four modes, 0 when it is none of them.
int mode_position(const int (&table)[4], int value) {
  for (int i = 0; i < 4; ++i) {
    if (table[i] == value) return i + 1;
  }
  return 0;
}

// wait_fps_test's state words above its arguments.
enum : int {
  FPS_START = 0,       // game clock when the call began
  FPS_POSE = 1,        // 16 words: the scripted camera's relative pose
  FPS_THIRD_ROW = 17,  // 3 words
  FPS_ROLL = 20,
  FPS_SUM = 21,
  FPS_COUNT = 22,
  FPS_FLAGS = 23,
};
enum : uint32_t { FPS_MEASURING = 1, FPS_CLAIMED = 2 };
constexpr float test_camera_priority = -1000.0f;

// The world's scripted camera, when there is a game with a world that has one.
entity* scripted_camera() {
  game* g = game::instance;
  return g != nullptr && g->world != nullptr ? g->world->quillo_cam : nullptr;
}

float frame_rate() {
  const game* g = game::instance;
  const float t = g != nullptr ? g->frame_time : 0.0f;
  return t < 0.0001f ? 10000.0f : 1.0f / t;
}

bool show_fps() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::SHOW_FPS];
}

void save_camera(script_call& call, entity& camera) {
  for (int i = 0; i < 16; ++i) call.set_state_num(FPS_POSE + i, camera.rel_po.m[i]);
  const vector3d third = camera.rel_po.get_z_facing();
  call.set_state_num(FPS_THIRD_ROW, third.x);
  call.set_state_num(FPS_THIRD_ROW + 1, third.y);
  call.set_state_num(FPS_THIRD_ROW + 2, third.z);
  // The entity camera operations only set a roll; the camera's own comes back as 0.
  call.set_state_num(FPS_ROLL, 0.0f);
}

void restore_camera(script_call& call, entity& camera) {
  po saved;
  for (int i = 0; i < 16; ++i) saved.m[i] = call.state_num(FPS_POSE + i);
  camera.set_rel_po(saved);
  const vector3d third(call.state_num(FPS_THIRD_ROW), call.state_num(FPS_THIRD_ROW + 1), call.state_num(FPS_THIRD_ROW + 2));
  camera.camera_set_target(saved.get_position() + third);
  camera.camera_set_roll(call.state_num(FPS_ROLL));
}

// The first call: the start time, and unless SHOW_FPS is set (or there is no scripted camera to
// look through) the camera's pose put aside and the camera placed at the viewpoint.
void begin_fps_test(script_call& call, const vector3d& position, const vector3d& direction) {
  call.set_state_word(FPS_START, platform_game_clock());
  call.set_state_word(FPS_FLAGS, 0);
  entity* camera = scripted_camera();
  if (show_fps() || camera == nullptr) return;
  call.set_state_num(FPS_SUM, 0.0f);
  call.set_state_word(FPS_COUNT, 0);
  uint32_t flags = FPS_MEASURING;
  if (!game::instance->world->scripted_camera) {
    game::instance->enable_quillo_camera(true, false, test_camera_priority, 0.0f);
    flags |= FPS_CLAIMED;
  }
  call.set_state_word(FPS_FLAGS, flags);
  save_camera(call, *camera);
  camera->camera_set_target(position + direction);
  camera->camera_set_roll(0.0f);
  po view;
  view.look_at(direction);
  view.set_position(position);
  camera->set_rel_po(view);
}

}  // namespace

void register_display_functions() {
  bind_global("gfx_num_display_modes()", [] { return display_info(INFO_MODE_COUNT); });
  bind_global("gfx_get_display_mode(num)", [](int index) { return mode_text(index); });
  bind_global("gfx_get_display_depth(num)", [](int index) { return shown_depth(index); });
  bind_global("gfx_get_current_display_mode()", [] { return mode_text(current_mode); });
  bind_global("gfx_get_current_display_depth()", [] { return shown_depth(current_mode); });
  // Only the four modes, each its own pair of width and height; anything else is 640x480. The
  // switch itself waits for gfx_switch_resolution().
  bind_global("gfx_set_display_mode(str,num)", [](const pooled_string& mode, int depth) {
    int width = 0, height = 0;
    const char* p = mode.c_str();
    if (scan_int(p, width) && *p == 'x') {
      ++p;
      scan_int(p, height);
    }
    const int w = mode_position(mode_widths, width);
    const int h = mode_position(mode_heights, height);
    if (w != h || w == 0) {
      width = 640;
      height = 480;
    }
    gfxSetDisplayInfo(INFO_MODE_WIDTH, width);
    gfxSetDisplayInfo(INFO_MODE_HEIGHT, height);
    gfxSetDisplayInfo(INFO_MODE_DEPTH, depth);
  });
  bind_global("gfx_switch_resolution()", [] { gfxSwitchResolution(0, 0, 0); });
  bind_global("gfx_hw_max_texture_size()", [] { return display_info(INFO_HARDWARE_TEXTURE_LIMIT); });
  bind_global("gfx_get_max_texture_size()", [] { return display_info(INFO_TEXTURE_LIMIT); });
  bind_global("gfx_get_texture_depth()", [] { return display_info(INFO_TEXTURE_DEPTH); });
  bind_global("gfx_set_texture_settings(num,num)", [](int limit, int depth) {
    gfxSetDisplayInfo(INFO_TEXTURE_LIMIT, limit);
    gfxSetDisplayInfo(INFO_TEXTURE_DEPTH, depth);
  });
  bind_global("gfx_get_lighting_scope()", [] { return display_info(INFO_LIGHTING_SCOPE); });
  bind_global("gfx_set_lighting_scope(num)", [](int v) { gfxSetDisplayInfo(INFO_LIGHTING_SCOPE, v); });
  bind_global("gfx_get_detail_level()", [] { return display_info(INFO_DETAIL_LEVEL); });
  bind_global("gfx_set_detail_level(num)", [](int v) { gfxSetDisplayInfo(INFO_DETAIL_LEVEL, v); });
  bind_global("gfx_get_env_maps()", [] { return display_info(INFO_ENVIRONMENT_MAPS); });
  bind_global("gfx_set_env_maps(num)", [](int v) { gfxSetDisplayInfo(INFO_ENVIRONMENT_MAPS, v); });
  bind_global("gfx_get_shadow()", [] { return display_info(INFO_SHADOW_DETAIL); });
  bind_global("gfx_set_shadow(num)", [](int v) { gfxSetDisplayInfo(INFO_SHADOW_DETAIL, v); });
  bind_global("gfx_shitty_zbuffer()", [] { return display_info(INFO_POOR_DEPTH_BUFFER); });
  bind_global("gfx_zbuffer_shown(num)", [](float shown) {
    if (shown == 1.0f) zbuffer_screen_shown = 1.0f;
    return zbuffer_screen_shown;
  });
  bind_global("set_widescreen(num)", [](bool on) {
    if (auto* set = get_frontend_services().set_widescreen) set(on);
  });
  bind_global("get_widescreen()", [] {
    auto* get = get_frontend_services().get_widescreen;
    return get != nullptr && get();
  });
  bind_global("is_PAL_allowed()", [] { return 0.0f; });
  bind_global("is_PAL_enabled()", [] { return 0.0f; });
  bind_global("is_refresh_at_50Hz()", [] { return 0.0f; });
  bind_global("enable_PAL(num)", [](float) {});
  bind_global("lock_frame_rate(num)", [](float) { return 1.0f; });
  bind_global("set_fog_table_gamma(num)", [](float) {});
  // The texture stays loaded, and the folder set, after the call; a texture that cannot be loaded
  // is the renderer's report.
  bind_global("preload_texture(str)", [](const pooled_string& path) {
    path_parts parts;
    split_path(parts, path);
    gfxSetTexturePath(parts.directory.empty() ? "tga\\" : parts.directory.c_str());
    gfxLoadTextureStr(parts.name.c_str());
  });
  bind_global("clear_screen()", [] { game::clear_screen(); });
  // Answers 1, or 0 when the frames measured averaged below min_rate.
  bind_global("wait_fps_test(num,num,vector3d,vector3d)",
              [](script_call& call, float min_rate, float seconds, finite_vector3d position, finite_vector3d direction) {
                if (!call.resumed()) {
                  begin_fps_test(call, position, direction);
                  call.wait();
                  return 0.0f;
                }
                const uint32_t flags = call.state_word(FPS_FLAGS);
                const float elapsed = static_cast<float>(platform_game_clock() - call.state_word(FPS_START)) * 0.0001f;
                if (elapsed < seconds) {
                  if ((flags & FPS_MEASURING) != 0) {
                    call.set_state_num(FPS_SUM, call.state_num(FPS_SUM) + frame_rate());
                    call.set_state_word(FPS_COUNT, call.state_word(FPS_COUNT) + 1);
                  }
                  call.wait();
                  return 0.0f;
                }
                if ((flags & FPS_MEASURING) == 0) return 1.0f;
                const uint32_t count = call.state_word(FPS_COUNT);
                const bool slow = count > 0 && call.state_num(FPS_SUM) / static_cast<float>(count) < min_rate;
                if (entity* camera = scripted_camera()) restore_camera(call, *camera);
                if ((flags & FPS_CLAIMED) != 0 && game::instance != nullptr) {
                  game::instance->enable_quillo_camera(false, true, test_camera_priority, 0.0f);
                }
                return slow ? 0.0f : 1.0f;
              });
}

}  // namespace zv
