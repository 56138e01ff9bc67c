#pragma once
// What the generic goals' tests share: an AI with a recording voice, radio and locomotion, a
// physical body whose floor the test sets, a damage component, clips named after their sets, and
// the hit that reaches the AI as the damage component hands it over.

#include <cctype>
#include <string>
#include <vector>

#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "entity/anim/anim_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv::testing_support {

class goal_test : public ai_test {
public:
  goal_test() { make_body("GRUNT"); }
  void make_body(const char* name) {
    body = make_entity(name);
    ai_ptr = &ai_of(body);
    body->flag_word1 |= F1_VISIBLE;
    body->set_radius(0.5f);
    create_anim_interface(*body);
    recording_parts parts = install_recording_parts(ai());
    speech = parts.speech;
    radio = parts.receiver;
    loco = parts.loco;
    physics = &create_physical_interface(*body);
    physics->mass = 1.0f;
    physics->on_floor = true;
    create_damage_interface(*body);
  }
  ai_component& ai() { return *ai_ptr; }
  // A clip for each set, its file the set's name in lower case.
  void clips(std::initializer_list<const char*> sets, float length = 0.5f) {
    for (const char* set : sets) {
      std::string file(set);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(body, set, file.c_str(), length);
    }
  }
  template <class Goal>
  Goal& goal(const std::string& label, const std::string& keys = "") {
    read(ai(), "goals: " + label + " " + keys + " chunkend chunkend");
    return *static_cast<Goal*>(ai().goals.back());
  }
  // A hit as the damage component tells it to the AI.
  void hit(int kind, const vector3d& direction = {0.0f, 0.0f, 1.0f}, const char* name = nullptr,
           const vector3d& velocity = {0.0f, 0.0f, 0.0f}) {
    damage_info d;
    d.kind = kind;
    d.damage = 10;
    d.hit_dir = direction;
    d.hit_aux = velocity;
    if (name != nullptr) d.name = packed_name(name);
    d.reacts = 1;
    d.valid = 1;
    ai().receive_hit(d);
  }
  void place(const vector3d& at, float yaw = 0.0f) {
    po p;
    if (yaw != 0.0f) p.make_rotate_y(yaw);
    p.set_position(at);
    body->set_rel_po(p);
  }
  std::string slot(int n) const {
    entity_anim* a = body->get_anim(n);
    return a != nullptr ? a->name.c_str() : "";
  }
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) world->frame_advance(dt);
  }
  // The locomotion's orders other than the stops (a go-to of its own spot with radius 100).
  std::vector<recording_locomotion::order> moves() const {
    std::vector<recording_locomotion::order> out;
    for (const recording_locomotion::order& o : loco->orders) {
      if (o.radius != 100.0f) out.push_back(o);
    }
    return out;
  }
  void set_hit_points(int hp) { body->damage.base()->hit_points.set(hp); }
  int hit_points() const { return body->damage.base()->hit_points.value; }

  entity* body = nullptr;
  ai_component* ai_ptr = nullptr;
  recording_speech* speech = nullptr;
  recording_receiver* radio = nullptr;
  recording_locomotion* loco = nullptr;
  physical_interface* physics = nullptr;
};

}  // namespace zv::testing_support
