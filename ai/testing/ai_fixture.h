#pragma once
// What the AI core's tests share: the real AI core installed (its maker of AI components, its
// services and its script step) for the test's scope, a scratch data folder with its file manager,
// an empty world, the real animation player and bank, and entities that carry real AI components.
// Fatal errors throw fatal_trap while the fixture lives; fatal_text (entity_support.h) answers a
// report's text. The generator is seeded, so random times are the same on every run.
//
// At the end the entities go first (their AIs with them, the last one releasing the pools), then
// the world.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_interface.h"
#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/base/tests/entity_support.h"
#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/anim_player.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv::testing_support {

class ai_test : public reader_test {
protected:
  ai_test()
      : saved_hooks_(get_ai_hooks()),
        saved_services_(get_ai_services()),
        saved_scriptlib_(get_scriptlib_services()),
        saved_visual_(get_visual_services()),
        saved_entity_(get_entity_services()),
        saved_world_(get_world_hooks()),
        saved_player_(get_anim_player_hooks()) {
    zv_srand(1);
    gfx.install();
    install_ai_core();
    install_anim_services();
    install_entity_frame_services();
    world_hooks w = get_world_hooks();
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    world = std::make_unique<world_dynamics_system>();
  }
  ~ai_test() override {
    entities.clear();
    maker.reset();
    world.reset();
    set_anim_player_hooks(saved_player_);
    set_world_hooks(saved_world_);
    set_entity_services(saved_entity_);
    set_visual_services(saved_visual_);
    set_scriptlib_services(saved_scriptlib_);
    set_ai_services(saved_services_);
    set_ai_hooks(saved_hooks_);
  }

  // A plain entity carrying a real AI component (made as the entity system makes one), active.
  entity* make_entity(const char* name, entity_flavor kind = entity_flavor::ENTITY) {
    entities.push_back(std::make_unique<entity>(entity_id(name), kind, uint32_t{0}));
    entity* e = entities.back().get();
    e->create_ai_interface();
    e->ai->set_flags(ai_interface::ACTIVE, true);
    return e;
  }
  // A conglomerate with members of those node names (upper case) linked below it, and a real AI.
  conglomerate* make_conglomerate(const char* name, std::initializer_list<const char*> members) {
    auto* c = new conglomerate(entity_id(name), entity_flavor::CONGLOMERATE, uint32_t{0});
    entities.emplace_back(c);
    for (const char* m : members) {
      auto* member = new entity(entity_id((std::string(name) + "_" + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
      member->flag_word2 |= F2_MEMBER;
      member->link->set_parent(c);
      c->add_member(member, pooled_string(m));
    }
    c->create_ai_interface();
    c->ai->set_flags(ai_interface::ACTIVE, true);
    return c;
  }
  // An entity maker for the test's scope, with the drop-shadow entity file in the data folder.
  void make_entity_maker() {
    write("items/entities/dropshadow.ent", "NEWENT node dropshadow entity chunkend");
    maker = std::make_unique<entity_maker>();
  }
  static ai_component& ai_of(entity* e) { return *static_cast<ai_component*>(e->ai.base()); }
  ai_component& make_ai(const char* name) { return ai_of(make_entity(name)); }
  // Reads an "ai:" section's text (as the entity reader hands it over) into ai.
  void read(ai_component& ai, const std::string& section) {
    chunk_file file;
    file.open(pooled_string(write_case(section).c_str()), chunk_file::open_read | chunk_file::text_only);
    ai.read_ai_file(file);
  }
  // A clip of that file name and length in the bank, as an entry of the set in e's animation table
  // (made when missing).
  void clip(entity* e, const char* set, const char* file, float length = 2.0f, uint32_t entry_flags = 0) {
    if (e->anim == nullptr) create_anim_interface(*e);
    tools::anmx_description d;
    d.length = length;
    d.add_root("");
    write(std::string("anims/") + file + ".anml", tools::anmx_bytes(d));
    ASSERT_TRUE(e->load_anim(pooled_string((std::string("anims\\") + file).c_str()))) << file;
    e->anim->add_anim(packed_name(set), 1.0f, file, 0, -1.0f, -1.0f, entry_flags);
  }
  // Removes the entity (and so its AI) made by make_entity.
  void remove(entity* e) {
    for (auto it = entities.begin(); it != entities.end(); ++it) {
      if (it->get() == e) {
        entities.erase(it);
        return;
      }
    }
  }
  static std::vector<ai_component*> listed() {
    if (ai_component::ai_list == nullptr) return {};
    return {ai_component::ai_list->begin(), ai_component::ai_list->end()};
  }

  test_support::report_capture reports;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
  std::unique_ptr<entity_maker> maker;

private:
  ai_hooks saved_hooks_;
  ai_services saved_services_;
  scriptlib_services saved_scriptlib_;
  visual_services saved_visual_;
  entity_services saved_entity_;
  world_hooks saved_world_;
  anim_player_hooks saved_player_;
};

}  // namespace zv::testing_support
