#pragma once
// The widget family's test world: the library's game (library_game.h) with the level's two
// containers in place, a real script widget holder and a plain HUD container, and calls by
// signature that answer the words left on the stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "scriptlib/testing/library_game.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv::testing_support {

class widget_script_test : public ::testing::Test {
protected:
  widget_script_test() {
    holder = new game_timer_widget("script widg holder", nullptr, 0, 0);
    hud = new widget("interface", nullptr, 0.0f, 0.0f);
    lg.g().script_widget_layer = holder;
    lg.g().interface_layer = hud;
  }
  ~widget_script_test() override {
    delete lg.g().script_widget_layer;
    lg.g().script_widget_layer = nullptr;
    delete lg.g().interface_layer;
    lg.g().interface_layer = nullptr;
  }

  library_world& w() { return lg.w; }

  // The words a call left (its result).
  std::vector<uint32_t> call(const char* cls, const char* signature, std::vector<uint32_t> words = {}) {
    return library_call(lg.w, cls, signature, std::move(words)).left();
  }
  uint32_t global(const char* signature, std::vector<uint32_t> words = {}) {
    const std::vector<uint32_t> out = call("_global_slc", signature, std::move(words));
    EXPECT_EQ(out.size(), 1u) << signature;
    return out.empty() ? 0u : out[0];
  }
  void global_void(const char* signature) { EXPECT_TRUE(call("_global_slc", signature).empty()) << signature; }
  float member_num(uint32_t handle, const char* signature, std::vector<uint32_t> words = {}) {
    words.insert(words.begin(), handle);
    const std::vector<uint32_t> out = call("widget", signature, std::move(words));
    EXPECT_EQ(out.size(), 1u) << signature;
    return out.empty() ? -99.0f : library_world::num(out[0]);
  }
  void member(uint32_t handle, const char* signature, std::vector<float> nums = {}) {
    std::vector<uint32_t> words{handle};
    for (float f : nums) words.push_back(library_world::word(f));
    call("widget", signature, std::move(words));
  }
  // A member of class cls on handle: the words it left.
  std::vector<uint32_t> on(const char* cls, uint32_t handle, const char* signature, std::vector<uint32_t> words = {}) {
    words.insert(words.begin(), handle);
    return call(cls, signature, std::move(words));
  }
  std::vector<uint32_t> on_nums(const char* cls, uint32_t handle, const char* signature, std::vector<float> nums) {
    std::vector<uint32_t> words;
    for (float f : nums) words.push_back(library_world::word(f));
    return on(cls, handle, signature, std::move(words));
  }
  // Its one number.
  float num_of(const char* cls, uint32_t handle, const char* signature) {
    const std::vector<uint32_t> out = on(cls, handle, signature);
    EXPECT_EQ(out.size(), 1u) << signature;
    return out.size() == 1 ? library_world::num(out[0]) : -99.0f;
  }
  static uint32_t n(float f) { return library_world::word(f); }
  // A string argument with that text.
  uint32_t text(const char* t) { return result_string(pooled_string(t)).handle(); }
  static widget* as_widget(uint32_t handle) { return dynamic_cast<widget*>(ui_widget::from_script_handle(handle)); }
  // The fatal report of the call ("" when none).
  std::string fatal_of(const char* cls, const char* signature, std::vector<uint32_t> words) {
    return library_world::fatal_text([&] { call(cls, signature, std::move(words)); });
  }

  library_game lg;
  game_timer_widget* holder = nullptr;
  widget* hud = nullptr;
};

}  // namespace zv::testing_support
