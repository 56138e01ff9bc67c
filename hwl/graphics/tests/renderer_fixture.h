#pragma once
// The renderer started on the scriptable device in a scratch working folder, its prints captured.

#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/display_settings.h"

namespace zv {

class RendererTest : public ::testing::Test {
protected:
  RendererTest() : here(dir.path()) {
    display() = display_settings{};
    adapters() = adapter_globals{};
    gfx() = gfx_state{};
    gfx_install_renderer(&device);
    printed().clear();
  }
  ~RendererTest() override {
    if (started) gfxShutdown();
    gfx_install_api(nullptr);
    set_device_backend(nullptr);
  }
  // Starts the renderer (windowed: a 640x480 back buffer) with the print hook capturing.
  void start(bool windowed = true, gfxFileHooks hooks = {}) {
    hooks.print = [](const char* t) { printed() += t; };
    gfxSetFileHooks(hooks);
    gfxSetWindow(nullptr, windowed);
    gfxInit();
    started = true;
  }
  static std::string& printed() {
    static std::string text;
    return text;
  }

  testing_support::temp_folder dir;
  testing_support::working_folder here;
  fake_device device;
  bool started = false;
};

}  // namespace zv
