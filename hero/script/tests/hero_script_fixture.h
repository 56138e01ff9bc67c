#pragma once
// The hero script functions' tests: the hero goal's fixture with two players (the real locomotion
// and goal each, a chase camera each in the world's slots), the script library's master
// registration with the hero's step filled, and a call harness that runs one function on a thread's
// data stack built by hand and answers the words it left.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hero/camera/chase_camera.h"
#include "hero/goal/tests/goal_fixture.h"
#include "hero/script/hero_script_functions.h"
#include "core/signal/signal_manager.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/testing/assembled_scripts.h"
#include "script/vm_thread.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "world/paths/path_graph.h"

namespace zv::testing_support {

// The argument words of a call, in signature order: nums, vectors (x deepest), entities, raw words.
struct words {
  words() = default;
  template <class... A>
  explicit words(A... a) {
    (add(a), ...);
  }
  void add(float f) { w.push_back(vm_stack::to_word(f)); }
  void add(double f) { add(static_cast<float>(f)); }
  void add(int i) { add(static_cast<float>(i)); }
  void add(const vector3d& v) { add(v.x), add(v.y), add(v.z); }
  void add(entity* e) { w.push_back(e != nullptr ? e->script_handle() : 0u); }
  void add(uint32_t raw) { w.push_back(raw); }
  std::vector<uint32_t> w;
};

class hero_script_test : public goal_test {
protected:
  hero_script_test() : saved_view_(view_camera()) {
    install_script_library();
    install_hero_script_functions();
    get_scriptlib_services().register_script_library();
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n");

    goal1 = &make_goal_hero("", "HERO");
    hero1 = hero;
    goal2 = &make_goal_hero("", "HERO2");
    hero2 = hero;
    hero = hero1;
    cam1 = std::make_unique<chase_camera>(entity_id("CHASE_CAM"), hero1);
    cam2 = std::make_unique<chase_camera>(entity_id("CHASE_CAM2"), hero2);
    world->heroes[0] = hero1;
    world->heroes[1] = hero2;
    world->hero_cameras[0] = cam1.get();
    world->hero_cameras[1] = cam2.get();
    world->hero_count = 2;
    loco1().set_camera(cam1.get());
    loco2().set_camera(cam2.get());
  }
  ~hero_script_test() override {
    for (int i = 0; i < world_dynamics_system::hero_slots; ++i) world->heroes[i] = world->hero_cameras[i] = nullptr;
    world->hero_count = 0;
    cam1.reset();
    cam2.reset();
    exe.reset();
    lock_on_hooks() = {};
    view_camera() = saved_view_;
  }

  static zelvan_locomotion& loco_of(entity* e) { return *zelvan_locomotion::of(e); }
  zelvan_locomotion& loco1() { return loco_of(hero1); }
  zelvan_locomotion& loco2() { return loco_of(hero2); }

  vm_thread* thread() {
    script_object* o = exe->find_script_object("_t");
    return o->find_instance("__auto")->spawn_thread(o->functions[1].get());
  }
  script_library_function* function(const char* signature) const {
    script_library_class* g = table.find_class(pooled_string("_global_slc"));
    return g != nullptr ? g->find_function(pooled_string(signature)) : nullptr;
  }
  // One call on a fresh stack holding the words: the words it left. Every function finishes.
  std::vector<uint32_t> call(const char* signature, const words& args = words()) {
    vm_thread* t = thread();
    t->stack.top = 0;
    for (uint32_t w : args.w) t->stack.push_word(w);
    script_library_function* fn = function(signature);
    EXPECT_NE(fn, nullptr) << signature;
    if (fn == nullptr) return {};
    EXPECT_TRUE(fn->execute(t->stack, false)) << signature;
    std::vector<uint32_t> out;
    for (int at = 0; at < t->stack.top; at += 4) out.push_back(t->stack.word_at(at));
    return out;
  }
  float num(const char* signature, const words& args = words()) {
    const std::vector<uint32_t> out = call(signature, args);
    EXPECT_EQ(out.size(), 1u) << signature;
    return out.size() == 1 ? vm_stack::to_float(out[0]) : -99.0f;
  }
  vector3d vec(const char* signature, const words& args = words()) {
    const std::vector<uint32_t> out = call(signature, args);
    EXPECT_EQ(out.size(), 3u) << signature;
    if (out.size() != 3) return vector3d(-99.0f, -99.0f, -99.0f);
    return vector3d(vm_stack::to_float(out[0]), vm_stack::to_float(out[1]), vm_stack::to_float(out[2]));
  }
  // The text of the fatal report the code ends with ("" when it ends normally).
  static std::string fatal_text(const std::function<void()>& f) {
    test_support::report_capture::debug_output.clear();
    try {
      f();
    } catch (const fatal_trap&) {
      return test_support::report_capture::debug_output;
    }
    return "";
  }
  // A string value with that text, alive for the test.
  uint32_t text(const char* t) {
    strings.push_back(std::make_unique<script_string>(pooled_string(t)));
    return strings.back()->handle();
  }
  // A camera path of the world with a camera_track block.
  path_graph* camera_path(const char* name) {
    auto* g = new path_graph;
    g->name = pooled_string(name);
    g->track = new camera_track;
    EXPECT_TRUE(world->add_camera_path(g));
    return g;
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  std::vector<std::unique_ptr<script_string>> strings;
  entity *hero1 = nullptr, *hero2 = nullptr;
  zelvan_ai_goal *goal1 = nullptr, *goal2 = nullptr;
  std::unique_ptr<chase_camera> cam1, cam2;

private:
  view_camera_query saved_view_;
};

}  // namespace zv::testing_support
