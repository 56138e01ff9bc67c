#pragma once
// What the link tests share: AIs whose bodies have animations, physics (enabled, on the floor),
// collisions on and recording parts, placed and turned; conglomerates with member nodes; clips
// named after their sets.

#include <cctype>
#include <initializer_list>
#include <string>

#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "entity/anim/anim_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv::testing_support {

class link_test : public ai_test {
public:
  // The body's AI, its entity set up as a character standing at the point, turned by yaw.
  ai_component& body(entity* e, const vector3d& at = {0, 0, 0}, float yaw = 0.0f) {
    ai_component& ai = ai_of(e);
    e->flag_word1 |= F1_VISIBLE;
    if (e->anim == nullptr) create_anim_interface(*e);
    install_recording_parts(ai);
    physical_interface& p = create_physical_interface(*e);
    p.flags |= physical_interface::ENABLED | physical_interface::GRAVITY;
    p.mass = 1.0f;
    p.on_floor = p.was_on_floor = true;
    e->set_character_collision(true);
    e->set_object_collision(true);
    e->enable_collisions(true, false);
    place(e, at, yaw);
    return ai;
  }
  ai_component& body(const char* name, const vector3d& at = {0, 0, 0}, float yaw = 0.0f) {
    return body(make_entity(name), at, yaw);
  }
  static void place(entity* e, const vector3d& at, float yaw = 0.0f) {
    po p;
    if (yaw != 0.0f) p.make_rotate_y(yaw);
    p.set_position(at);
    e->set_rel_po(p);
  }
  static recording_locomotion& loco_of(ai_component& ai) { return *static_cast<recording_locomotion*>(ai.loco); }
  // A goal of the label read into the AI.
  void give_goal(ai_component& ai, const std::string& label, const std::string& keys = "") {
    read(ai, "goals: " + label + " " + keys + " chunkend chunkend");
  }
  // A clip for each set on e, its file the set's name in lower case.
  void clips(entity* e, std::initializer_list<const char*> sets, float length = 1.0f) {
    for (const char* set : sets) clip(e, set, file_of(set).c_str(), length);
  }
  static std::string file_of(const char* set) {
    std::string file(set);
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
  }
  // The name of the slot's animation ("" for none), as file_of names it.
  static std::string slot(entity* e, int n) {
    entity_anim* a = e->get_anim(n);
    if (a == nullptr) return "";
    std::string name = a->name.c_str();
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
  }
  static bool collides(entity* e) {
    return (e->flag_word1 & F1_CHARACTER_COLLISION) != 0 && (e->flag_word1 & F1_OBJECT_COLLISION) != 0;
  }
  static physical_interface& physics(entity* e) { return *get_physical_interface(*e); }
};

}  // namespace zv::testing_support
