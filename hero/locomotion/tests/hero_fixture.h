#pragma once
// The hero movement tests' fixture: the AI core with the hero's locomotion kind installed, a box
// world with a floor (top at y = 0), and a hero conglomerate with the bones the capsule reads, a
// physical interface, the hero goal double and clips of the movement animations.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/locomotion/locomotion_kinds.h"
#include "ai/testing/ai_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "hwl/input/testing/scripted_input.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/testing/hero_goal_double.h"
#include "visual/entity_anim.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/mesh_colgeom.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class hero_test : public ai_test {
protected:
  hero_test()
      : saved_hero_(get_hero_services()),
        saved_hooks_(control_hooks()) {
    install_hero_locomotion();
    level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));
  }
  ~hero_test() override {
    entities.clear();
    set_locomotion_maker(locomotion::HERO, nullptr);
    set_hero_services(saved_hero_);
    control_hooks() = saved_hooks_;
  }

  // The hero: a conglomerate with the capsule's bones, standing on the floor facing +z with his
  // origin a unit above it (where the floor offset of his animations puts it), his AI's
  // locomotion read from the keys, the goal double added.
  zelvan_locomotion& make_hero(const std::string& keys = "", const char* name = "HERO") {
    conglomerate* c = make_conglomerate(name, {"BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD", "BIP01 PELVIS",
                                               "BIP01 L CALF", "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT"});
    hero = c;
    c->set_abs_position(vector3d(0, 1, 0));
    c->get_extension().geometry = new placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    ai_component& ai = ai_of(c);
    goal = new hero_goal_double(&ai);
    ai.add_goal(goal);
    read(ai, "locomotion: type zelvan " + keys + " chunkend chunkend");
    auto* l = dynamic_cast<zelvan_locomotion*>(ai.loco);
    EXPECT_NE(l, nullptr);
    l->hero_goal = goal;
    return *l;
  }
  // A box of level geometry that is an entity (a crate, a slab) with a mesh of its box, so that
  // the queries classify its surface by its own flags.
  entity* solid_entity(const char* name, const vector3d& at, const vector3d& min, const vector3d& max) {
    entity* e = make_entity(name);
    e->delete_ai_interface();
    e->set_abs_position(at);
    tools::coll_description box;
    box.add_box({min.x, min.y, min.z}, {max.x, max.y, max.z});
    const std::string bytes = tools::coll_bytes(box);
    auto* mesh = new mesh_colgeom(pooled_string("BOX.COLL"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()));
    mesh->owner = e;
    e->get_extension().geometry = mesh;
    e->flag_word1 |= F1_COLLISIONS;
    level.add_entity_box(*e, min, max);
    // The line query walks the region's collision list.
    static_cast<fake_region*>(level.entry()->get_region())->collision.push_back(e);
    return e;
  }
  physical_interface& phys() { return *hero->physical.get(); }
  ai_component& hero_ai() { return ai_of(hero); }
  // The movement clips in the hero's table: loops and once-played moves of these lengths.
  void movement_clips() {
    const struct {
      const char* set;
      float length;
    } clips[] = {{"IDLE", 2.0f},          {"RUN", 1.0f},           {"WALK", 1.0f},
                 {"JOCKEY_F", 1.0f},      {"IDLE_TO_RUN", 0.5f},   {"JUMP_TO_RUN", 0.3f},
                 {"RUN_TO_IDLE_LEFT", 0.3f}, {"RUN_TO_IDLE_MID", 0.3f}, {"RUN_TO_IDLE_RIGHT", 0.3f},
                 {"RUN_180_TURN_TO_IDLE", 0.4f}, {"IDLE_180_TURN", 0.5f}, {"FALLING", 1.0f},
                 {"JUMP_FLY", 0.5f},      {"RUN_1M_LEDGE", 0.6f},  {"RUN_1M_HURDLE", 0.6f},
                 {"CROUCH_IDLE", 1.0f},   {"RUN_TO_SWING", 0.5f},  {"IDLE_TO_SWING", 0.5f}};
    for (const auto& c : clips) {
      std::string file = c.set;
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c.set, file.c_str(), c.length);
    }
    hero->play_anim(0, pooled_string("idle"), 0.0f, 0x4, 0);
  }
  // The name of what plays on the slot ("" for nothing).
  std::string on(int slot) const {
    entity_anim* a = hero->get_anim(slot);
    if (a == nullptr || hero->anim_finished(slot)) return "";
    std::string n = a->name.c_str();
    const size_t dot = n.rfind(".anml");
    return dot == std::string::npos ? n : n.substr(0, dot);
  }
  // Every playing slot's animation advanced by dt, as the world's animation pass does.
  void advance_anims(float dt) {
    for (int slot = 0; slot < 15; ++slot) {
      if (entity_anim* a = hero->get_anim(slot)) a->frame_advance(dt, false);
    }
  }
  // Moves the slot's animation to that part of its length.
  void at_phase(int slot, float t) {
    entity_anim* a = hero->get_anim(slot);
    ASSERT_NE(a, nullptr);
    a->set_time(t * a->end_time);
  }
  // The stick pushed: forward is negative y; the angle and magnitude as the control processing
  // leaves them.
  static void stick(zelvan_locomotion& l, float x, float y) {
    l.prev_stick_x = l.stick_x;
    l.prev_stick_y = l.stick_y;
    l.stick_x = x;
    l.stick_y = y;
    const float m = std::sqrt(x * x + y * y);
    l.stick_magnitude = m > 1.0f ? 1.0f : m;
    l.stick_angle = (x != 0.0f || y != 0.0f) ? wrap_angle_2pi(pi_f * 0.5f - std::atan2(-y, x)) : 0.0f;
    l.was_running = l.running;
    l.running = l.stick_magnitude >= 0.5f ? 1 : 0;
  }
  // A game control as the input layer reports it this frame: pressed, held down, let go.
  void press(int32_t control) { input.set_state(control, 1.0f), input.set_delta(control, 1.0f); }
  void hold(int32_t control) { input.set_state(control, 1.0f), input.set_delta(control, 0.0f); }
  void release(int32_t control) { input.set_state(control, 0.0f), input.set_delta(control, -1.0f); }
  // A button record as the control processing leaves it this frame.
  static void press(axis_button& b) { b.update(0.0f, 1.0f, 1.0f); }
  static void hold(axis_button& b, float dt) { b.update(dt, 1.0f, 0.0f); }

  testing::scripted_input_manager input;
  testing::scoped_input_manager input_installed{&input};
  box_world level;
  box_level::installed running_level{level};
  entity* hero = nullptr;
  hero_goal_double* goal = nullptr;

private:
  hero_services saved_hero_;
  zelvan_control_hooks saved_hooks_;
};

}  // namespace zv::testing_support
