#pragma once
// The goal fixture on a box world: the AI and its neighbours filed in the box world's region, an
// eye that senses everything but what it is told to miss, a path of nodes for the evasion searches
// and the tether, and switches in the world's list.

#include <memory>
#include <set>
#include <vector>

#include "ai/senses/ai_scanner.h"
#include "ai/testing/goal_fixture.h"
#include "entity/kinds/switch_obj.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class seeing_eye : public eye_scanner {
public:
  using eye_scanner::eye_scanner;
  bool update(float) override { return false; }
  bool can_sense_entity(entity* e, float) override { return missed.count(e) == 0; }
  bool can_sense_point(const vector3d&, float, entity*) override { return true; }
  std::set<entity*> missed;
};

class box_goal_test : public goal_test {
public:
  box_goal_test() : running(level) {
    file(body);
    eye = give_eye(ai());
  }
  ~box_goal_test() override {
    for (entity*& e : world->entities) {
      for (const auto& s : switches) {
        if (e == s.get()) e = nullptr;
      }
    }
    for (ai_component* ai : listed()) {
      if (ai->loco != nullptr) ai->loco->path = nullptr;
    }
    entities.clear();
    switches.clear();
  }
  void file(entity* e) {
    e->set_visible(true);
    e->sector_position = vector3d(1e30f, 1e30f, 1e30f);
    e->compute_sector(&level.terrain(), false);
  }
  // The body moved and filed again where it now stands.
  void move_to(entity* e, const vector3d& at) {
    e->set_abs_position(at);
    file(e);
  }
  static seeing_eye* give_eye(ai_component& ai) {
    delete ai.eye;
    auto* eye = new seeing_eye(&ai);
    ai.eye = eye;
    return eye;
  }
  // Another AI at the point, of the team word, filed in the region.
  ai_component& neighbour(const char* name, const vector3d& at, uint32_t team_word) {
    entity* e = make_entity(name);
    e->set_radius(0.5f);
    ai_component& a = ai_of(e);
    a.team = team_word;
    move_to(e, at);
    create_damage_interface(*e);
    return a;
  }
  // Nodes of the AI's path.
  void give_path(std::initializer_list<vector3d> nodes) {
    for (const vector3d& p : nodes) graph.add_node(p, 0);
    loco->path = &graph;
  }
  switch_obj& add_switch(const char* name, const vector3d& at, bool alarm) {
    switches.push_back(std::make_unique<switch_obj>(entity_id(name), uint32_t{0}));
    switch_obj& s = *switches.back();
    s.alarm = alarm;
    s.set_abs_position(at);
    world->add_entity_to_list(&s);
    return s;
  }

  box_world level;
  box_level::installed running;
  path_graph graph;
  seeing_eye* eye = nullptr;
  std::vector<std::unique_ptr<switch_obj>> switches;
};

}  // namespace zv::testing_support
