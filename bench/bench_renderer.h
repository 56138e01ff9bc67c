#pragma once
// The renderer started for a benchmark: a scratch working folder (the renderer writes its settings
// file there), the renderer installed on a device, its prints dropped; and a device that draws
// nothing, for the benchmarks of what the engine hands the renderer.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/display_settings.h"

namespace zv::bench {

struct scratch_folder {
  scratch_folder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zv_bench_XXXXXX";
    path = mkdtemp(pattern.data()) != nullptr ? pattern : ".";
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~scratch_folder() {
    std::filesystem::current_path(previous);
    std::error_code ec;
    if (path != ".") std::filesystem::remove_all(path, ec);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  std::string path;
  std::filesystem::path previous;
};

class quiet_device : public fake_device {
public:
  void clear(uint32_t, uint32_t, float, uint32_t) override {}
  void present() override {}
  void draw_primitive_up(gfx_primitive, uint32_t, const void*, uint32_t) override {}
  void draw_primitive(gfx_primitive, uint32_t, uint32_t) override {}
  void set_render_state(gfx_rs, uint32_t) override {}
  void set_stage_state(uint32_t, gfx_tss, uint32_t) override {}
  void set_texture(uint32_t, gfxDeviceTexture*) override {}
  void set_transform(gfx_transform, const matrix4x4&) override {}
  void set_vertex_format(uint32_t) override {}
};

struct renderer_on {
  renderer_on(device_backend* device, void* window) {
    display() = display_settings{};
    adapters() = adapter_globals{};
    gfx() = gfx_state{};
    gfx_install_renderer(device);
    gfxFileHooks h;
    h.print = [](const char*) {};
    gfxSetFileHooks(h);
    gfxSetWindow(window, true);
    gfxInit();
  }
  ~renderer_on() {
    gfxShutdown();
    gfx_install_api(nullptr);
    set_device_backend(nullptr);
  }
  renderer_on(const renderer_on&) = delete;
  renderer_on& operator=(const renderer_on&) = delete;
};

}  // namespace zv::bench
