#pragma once
// The hero goal's tests: the movement fixture's world and hero, with the real goal in place of the
// double, made by the goal factory from the "zelvanx:" keys of his AI file.

#include <string>

#include "ai/goals/goal_factory.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/tests/hero_fixture.h"

namespace zv::testing_support {

class goal_test : public hero_test {
protected:
  goal_test() { install_zelvan_ai_goal(); }
  ~goal_test() override {
    entities.clear();
    set_goal_maker("ZELVANX", nullptr);
  }

  // The hero of the movement fixture, his AI read from a file with the goal's keys (and any
  // locomotion type).
  zelvan_ai_goal& make_goal_hero(const std::string& goal_keys = "", const char* name = "HERO",
                                 const char* loco_type = "zelvan") {
    conglomerate* c = make_conglomerate(name, {"BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD", "BIP01 PELVIS",
                                               "BIP01 L CALF", "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT"});
    hero = c;
    c->set_abs_position(vector3d(0, 1, 0));
    c->get_extension().geometry = new placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    ai_component& ai = ai_of(c);
    read(ai, std::string("locomotion: type ") + loco_type + " chunkend goals: zelvanx: " + goal_keys +
                 " chunkend chunkend chunkend");
    auto* g = dynamic_cast<zelvan_ai_goal*>(ai.find_goal(packed_name("ZELVANX")));
    EXPECT_NE(g, nullptr);
    return *g;
  }
  zelvan_locomotion& loco() { return *static_cast<zelvan_locomotion*>(hero_ai().loco); }
  static float num(zelvan_ai_goal& g, const char* name) {
    float v = -999.0f;
    EXPECT_TRUE(g.get_num(packed_name(name), v)) << name;
    return v;
  }
};

}  // namespace zv::testing_support
