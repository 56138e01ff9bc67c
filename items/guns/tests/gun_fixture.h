#pragma once
// What the gun tests stand on: the item fixture, one region filling the test's space, a world whose
// segment query answers scripted hits (and records every query), effect entities made by a logging
// source, a recording sound layer, and guns fed from small section texts with sound groups of their
// own.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "items/effects/effect_cache.h"
#include "items/guns/gun.h"
#include "items/item/tests/item_fixture.h"
#include "world/testing/fake_level.h"

namespace zv::testing_support {

// One scripted answer of the world's aim and bolt queries (flags 0x8045).
struct scripted_hit {
  entity* victim = nullptr;  // null with hit: the level geometry
  bool hit = true;
  vector3d point{0.0f, 0.0f, 0.0f};
  vector3d normal{0.0f, 0.0f, -1.0f};
};

struct recorded_query {
  vector3d start, end;
  uint32_t flags;
};

// The fake level's spheres answer unless a scripted hit is queued; the terrain-only pull-out test
// (flags 1) answers the wall when there is one.
class scripted_level : public fake_level {
public:
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t filter,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    queries.push_back({start, end, filter});
    if (filter == qf_terrain) {
      if (!wall) return false;
      hit_point = wall_point;
      hit_normal = wall_normal;
      return true;
    }
    if (!script.empty()) {
      const scripted_hit h = script.front();
      script.pop_front();
      if (!h.hit) return false;
      hit_point = h.point;
      hit_normal = h.normal;
      if (hit_entity != nullptr) *hit_entity = h.victim;
      if (hit_entry != nullptr) *hit_entry = start_entry;
      return true;
    }
    return fake_level::world_segment_query(start, end, start_entry, filter, hit_point, hit_normal, hit_entry,
                                           hit_entity);
  }

  std::deque<scripted_hit> script;
  std::vector<recorded_query> queries;
  bool wall = false;
  vector3d wall_point{0.0f, 0.0f, 0.0f};
  vector3d wall_normal{0.0f, 0.0f, 1.0f};
};

struct effect_log {
  std::vector<std::string> created;  // entity names, in order
  std::vector<entity_handle> made;
};
inline effect_log* current_effect_log = nullptr;

class gun_test : public item_test {
protected:
  gun_test() : saved_source_(get_effect_entity_source()) {
    current_effect_log = &effects;
    effect_entity_source s;
    s.create = [](const pooled_string& name, uint32_t) -> entity* {
      current_effect_log->created.push_back(name.c_str());
      auto* e = new entity(entity_id(), uint32_t{0});
      current_effect_log->made.emplace_back(e);
      return e;
    };
    s.dispose = [](entity*) {};
    s.expire = [](entity*, float) {};
    set_effect_entity_source(s);
    hall = level.add_region("HALL", vector3d(-500, -500, -500), vector3d(500, 500, 500));
    for (const char* name : {"EMPTY", "RELOAD", "COCK", "FIRE", "RICOCHET", "BODYHIT"}) {
      layer.define_sound((std::string(name) + "1").c_str());
      audLoadSound((std::string(name) + "1").c_str());
    }
  }
  ~gun_test() override {
    for (entity_handle& h : effects.made) delete h.get();
    set_effect_entity_source(saved_source_);
    current_effect_log = nullptr;
  }

  // A gun fed the section text (a "gun_effects:" section), held by the shooter, with the sound
  // groups EMPTY, RELOAD, COCK, FIRE, RICOCHET and BODYHIT.
  std::unique_ptr<gun> make_gun(const std::string& section, const char* base = "rifle") {
    auto g = std::make_unique<gun>(entity_id::make_unique(), 0u);
    if (!section.empty()) feed(*g, base, section);
    give_sounds(*g);
    g->owner = &shooter;
    return g;
  }
  static void give_sounds(entity& e) {
    sound_ifc& s = create_sound_ifc(e);
    s.groups = sound_group_table::create();
    const char* names[] = {"EMPTY", "RELOAD", "COCK", "FIRE", "RICOCHET", "BODYHIT"};
    node_vector<sound_group> groups(6);
    for (int i = 0; i < 6; ++i) {
      groups[static_cast<size_t>(i)].name = packed_name(names[i]);
      sound_entry entry;
      entry.name = packed_name((std::string(names[i]) + "1").c_str());
      entry.source = static_cast<audSourceId>(i + 1);
      groups[static_cast<size_t>(i)].sounds.push_back(entry);
      groups[static_cast<size_t>(i)].refill_pick_list();
    }
    s.groups->add_groups(groups);
  }
  // The groups of the sounds started since the last call, in order.
  std::vector<std::string> played() {
    std::vector<std::string> out;
    std::vector<int> ids;
    for (const std::string& c : layer.calls) {
      int id = 0;
      if (std::sscanf(c.c_str(), "play_at %d", &id) == 1 || std::sscanf(c.c_str(), "play %d", &id) == 1) {
        std::string name = layer.get_source_name(id >> 8);
        out.push_back(name.substr(0, name.size() - 1));
        ids.push_back(id);
      }
    }
    for (int id : ids) layer.stop_sound(id);  // frees the slot for the next sound
    layer.calls.clear();
    return out;
  }
  // A visible, targetable entity with hit points in the hall, hit by the level's spheres at p.
  entity& victim(const vector3d& p, int hit_points = 1000) {
    auto e = std::make_unique<entity>(entity_id::make_unique(), F1_VISIBLE);
    e->set_rel_position(p);
    e->damage = new damage_interface(e.get());
    e->damage.get()->hit_points.value = hit_points;
    level.region(hall)->entities.push_back(e.get());
    level.obstacles.push_back({p, 0.5f, e.get()});
    victims.push_back(std::move(e));
    return *victims.back();
  }
  static int taken(entity& e) { return 1000 - e.damage.get()->hit_points.value; }
  // Names created by spawns (an effect with cache 0 makes a fresh entity per spawn).
  std::vector<std::string> spawned() {
    std::vector<std::string> out = effects.created;
    effects.created.clear();
    return out;
  }
  // The gun's effects as uncached named entities, so each spawn shows in the log.
  static void name_effects(gun& g) {
    struct {
      effect_info* info;
      const char* name;
    } named[] = {{&g.ricochet, "ric"}, {&g.bodyhit, "body"}, {&g.bullet_hole, "hole"}, {&g.muzzle_flash, "flash"}};
    for (auto& n : named) {
      n.info->entity_name = pooled_string(n.name);
      n.info->cache_count = 0;
    }
  }

  scripted_level level;
  fake_level::installed installed{level};
  fake_region_entry* hall = nullptr;
  aud_double layer;
  effect_log effects;
  entity shooter{entity_id("SHOOTER"), F1_VISIBLE};
  std::vector<std::unique_ptr<entity>> victims;

private:
  effect_entity_source saved_source_;
};

}  // namespace zv::testing_support
