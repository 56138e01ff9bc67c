#pragma once
// What the entity class's tests stand on: the real library registered (scriptlib/testing/
// library_world.h), the entity registry, a world of two rooms (LOBBY for x < 0, ROOF for x >= 0,
// both above the floor y = 0; no portal between), the real entity maker and a recording renderer.
// Entities made with make() belong to the world, which deletes them with itself.
//
// The call harness runs one function of the class on the test's thread with the words given
// (the entity's handle first for a member function), as the interpreter would; a wait is run again
// frame after frame with the same argument words in place.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "scriptlib/testing/library_world.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/terrain.h"

namespace zv::testing_support {

inline const char* const lobby_and_roof_terx =
    "regions\n"
    "region LOBBY meshfile lobby\n"
    "region ROOF meshfile roof\n"
    "chunkend\n"
    "portals\n"
    "chunkend\n"
    "bsp_node 3\n"
    "bsp_sect 2\n"
    "bsp_tree\n"
    "0 0 0   1 0 0   left right\n"
    "0 0 0   0 1 0   sector LOBBY null null\n"
    "0 0 0   0 1 0   sector ROOF null null\n"
    "chunkend\n";

// The arguments of a call, as the words a script would have pushed.
class call_words {
public:
  call_words& operator<<(entity* e) {
    words.push_back(e != nullptr ? e->script_handle() : 0u);
    return *this;
  }
  call_words& operator<<(entity& e) { return *this << &e; }
  call_words& operator<<(float f) {
    words.push_back(vm_stack::to_word(f));
    return *this;
  }
  call_words& operator<<(const vector3d& v) { return *this << v.x << v.y << v.z; }
  call_words& operator<<(const script_string& s) {
    words.push_back(s.handle());
    return *this;
  }
  std::vector<uint32_t> words;
};

class entity_script_test : public ::testing::Test {
protected:
  entity_script_test() {
    gfx.install();
    install_world_collision();
    maker = std::make_unique<entity_maker>();
    world = std::make_unique<world_dynamics_system>();
    w.folder.write("rooms/rooms.terx", lobby_and_roof_terx);
    world->level_terrain_data = new terrain(pooled_string("rooms\\rooms.terx"));
    world->level_space = world->level_terrain_data;
    thread = w.thread();
  }
  ~entity_script_test() override {
    world.reset();
    maker.reset();
    collision_bank::clear();
  }

  // A plain entity of the world at p (null: without a name, never registered).
  entity* make(const char* name, const vector3d& p = vector3d(0, 0, 0), entity_flavor kind = entity_flavor::ENTITY) {
    auto* e = new entity(name != nullptr ? entity_id(name) : entity_id(), kind, 0u);
    adopt(e, p);
    return e;
  }
  // An entity made by the test (of a kind of its own) given to the world and placed at p.
  template <class E>
  E* adopt(E* e, const vector3d& p = vector3d(0, 0, 0)) {
    world->add_entity_to_list(e);
    e->set_rel_position(p);
    e->compute_sector(world->level_space, false);
    return e;
  }
  // The entity under a parent, keeping its relative po.
  static void attach(entity* child, entity* parent) { child->link->set_parent(parent); }

  // A text argument, kept for the test's scope.
  script_string& text(const char* t) { return *texts.emplace_back(std::make_unique<script_string>(pooled_string(t))); }

  // One call of the signature of class_name (the first call of its call site); true when it
  // finished. The stack is left as the function left it.
  bool call(const char* class_name, const char* signature, const call_words& in, bool resumed = false) {
    thread->stack.top = 0;
    for (uint32_t word : in.words) thread->stack.push_word(word);
    entry_top = thread->stack.top;
    return w.again(thread, class_name, signature, resumed);
  }
  bool call(const char* signature, const call_words& in) { return call("entity", signature, in); }
  // The same call again on the next frame: the arguments as the last run left them.
  bool repeat(const char* class_name, const char* signature) {
    thread->stack.top = entry_top;
    return w.again(thread, class_name, signature, true);
  }
  // A waiting call run on frames of dt seconds until it finishes: the frames it waited (0 when
  // its first call finished it), or -1 when it had not finished after most.
  int frames_until_done(const char* class_name, const char* signature, const call_words& in, float dt,
                        int most = 1000) {
    w.exe->frame_dt = dt;
    if (call(class_name, signature, in)) return 0;
    for (int frame = 1; frame <= most; ++frame) {
      if (repeat(class_name, signature)) return frame;
    }
    return -1;
  }
  int frames_until_done(const char* signature, const call_words& in, float dt, int most = 1000) {
    return frames_until_done("entity", signature, in, dt, most);
  }

  // The result the last call left on top of the stack.
  float result_num() const { return vm_stack::to_float(thread->stack.word_at(thread->stack.top - 4)); }
  uint32_t result_word() const { return thread->stack.word_at(thread->stack.top - 4); }
  vector3d result_vector() const {
    const int at = thread->stack.top - 12;
    return vector3d(vm_stack::to_float(thread->stack.word_at(at)), vm_stack::to_float(thread->stack.word_at(at + 4)),
                    vm_stack::to_float(thread->stack.word_at(at + 8)));
  }
  entity* result_entity() const { return script_handle_kind_entity(result_word()); }
  static entity* script_handle_kind_entity(uint32_t handle) {
    signaller* s = signaller::from_script_handle(handle);
    return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
  }

  // The fatal report f ends with ("" when it ends normally).
  static std::string fatal_of(const std::function<void()>& f) { return library_world::fatal_text(f); }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  library_world w;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  std::unique_ptr<entity_maker> maker;
  std::unique_ptr<world_dynamics_system> world;
  vm_thread* thread = nullptr;
  int entry_top = 0;
  std::vector<std::unique_ptr<script_string>> texts;
};

// Turned by yaw about y, at p.
inline po turned(float yaw, const vector3d& p) {
  po r;
  r.make_rotate_y(yaw);
  r.set_position(p);
  return r;
}

// Every element within tolerance (NaN never is).
inline bool same_po(const po& a, const po& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) {
    if (!(std::fabs(a.m[i] - b.m[i]) <= tolerance)) return false;
  }
  return true;
}

// Two vectors within tolerance of each other.
inline ::testing::AssertionResult near_vector(const vector3d& got, const vector3d& want, float tolerance = 1e-4f) {
  if ((got - want).length() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

}  // namespace zv::testing_support
