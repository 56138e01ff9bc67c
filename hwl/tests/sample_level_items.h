#pragma once
// What the sample level's item scenarios share, on either fixture: the item kinds and the effects
// installed before the level loads, as the program installs them (every table given back after);
// an item made from its file and placed; the searchlight made from its file and set up by its
// instance section; the gunner's drill of weapon actions for the drill goal of
// sample_level_cast.h; the item sounds heard on the loopback device.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/goals/ai_goal.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_cast.h"
#include "items/effect_info.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "items/guns/gun.h"
#include "items/item/install_items.h"
#include "items/item/item.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/level_objects/scanner.h"
#include "items/weapon_queries.h"
#include "tools/entity/sample_items.h"
#include "tools/wave/sample_item_sounds.h"
#include "world/entity_kinds.h"
#include "world/entity_lists.h"

namespace zv::testing_support {

// The item kinds and effects for a test's scope; made before the fixture's level.
class installed_items {
public:
  installed_items()
      : makers_(get_entity_kind_makers()), readers_(get_entity_kind_readers()), services_(get_items_services()),
        queries_(get_item_queries()), weapons_(get_weapon_queries()), effects_(get_effect_hooks()),
        source_(get_effect_entity_source()) {
    install_items();
    install_effects();
    item::reset_pickup_throttle();
  }
  ~installed_items() {
    get_entity_kind_makers() = makers_;
    get_entity_kind_readers() = readers_;
    set_items_services(services_);
    set_item_queries(queries_);
    set_weapon_queries(weapons_);
    set_effect_hooks(effects_);
    set_effect_entity_source(source_);
  }
  installed_items(const installed_items&) = delete;
  installed_items& operator=(const installed_items&) = delete;

private:
  entity_kind_makers makers_;
  entity_kind_readers readers_;
  items_services services_;
  item_queries queries_;
  weapon_queries weapons_;
  effect_hooks effects_;
  effect_entity_source source_;
};

// The entity of that file under id, at p, sorted into its region.
inline entity* place_from_file(const char* file, const char* id, const vector3d& p, level_terrain* rooms) {
  po at;
  at.set_position(p);
  entity* e = entity_maker::instance->create_from_file(pooled_string(file), entity_id(id), at, 0);
  if (e != nullptr) e->compute_sector(rooms, false);
  return e;
}

// The sample searchlight under id at p, set up by the instance section (read through a file of
// this process's own), active and visible: the world steps it and draws its beam.
inline scanner* place_searchlight(const char* id, const vector3d& p, const std::string& section, level_terrain* rooms) {
  auto* s = dynamic_cast<scanner*>(place_from_file(tools::sample_items::searchlight, id, p, rooms));
  if (s == nullptr) return nullptr;
  const std::string name = "searchlight_" + std::to_string(getpid()) + ".txt";
  const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return nullptr;
  std::fwrite(section.data(), 1, section.size(), f);
  std::fclose(f);
  chunk_file file;
  file.open(pooled_string(("M1sample\\ai\\" + name).c_str()), chunk_file::open_read | chunk_file::text_only);
  pooled_string label;
  file.read_string(label);
  const bool read = s->parse_instance(label, file);
  file.close();
  std::remove(path.c_str());
  if (!read) return nullptr;
  s->post_load();
  s->set_active(true);
  s->set_visible(true);
  return s;
}

// The gunner's drill with the rifle in its inventory: draw it, two rounds at the chest, one at the
// wall, a timed fire that ends with the empty clip's click, a reload.
inline std::vector<item_drill_goal::step> rifle_drill(gun* rifle, const vector3d& chest, const vector3d& wall) {
  const auto fire_at = [rifle](const vector3d& at, int rounds) {
    return [rifle, at, rounds](ai_component& ai) -> ai_action* {
      ai.face_point(at, 10.0f);
      rifle->set_target_info(nullptr, at, vector3d(0.0f, 0.0f, 0.0f));
      auto* a = gun_fire_action::cache::acquire(ai.goals.back());
      a->init_rounds(rifle, rounds, nullptr);
      return a;
    };
  };
  return {
      [rifle](ai_component& ai) -> ai_action* {
        auto* a = draw_weapon_action::cache::acquire(ai.goals.back());
        a->set_item(rifle);
        return a;
      },
      fire_at(chest, 2),
      fire_at(wall, 1),
      [rifle](ai_component& ai) -> ai_action* {
        auto* a = gun_fire_action::cache::acquire(ai.goals.back());
        a->init_timed(rifle, 2.0f, nullptr);
        return a;
      },
      [rifle](ai_component& ai) -> ai_action* {
        auto* a = reload_action::cache::acquire(ai.goals.back());
        a->set_gun(rifle);
        return a;
      },
  };
}

// The hall's rifle scene: the gunner at (-1, 0, -2.5) facing north, the sample rifle in its
// inventory and its drill goal; a WALKER bystander 5 ahead of it (100 hit points, so that the first
// hit leaves him standing), the wall 3.5 behind him.
struct rifle_scene {
  ai_component* gunner = nullptr;
  entity* bystander = nullptr;
  gun* rifle = nullptr;
  item_drill_goal* goal = nullptr;
  vector3d chest{0.0f, 0.0f, 0.0f};
  const vector3d wall{-2.6f, 1.2f, 6.0f};  // on the hall's north wall, beside the bystander

  bool set_up(level_terrain* rooms) {
    gunner = post_gunner("GUNNER", vector3d(-1.0f, 0.0f, -2.5f));
    bystander = place_from_file("civilian", "BYSTANDER", vector3d(-1.0f, 0.0f, 2.5f), rooms);
    if (gunner == nullptr || bystander == nullptr || bystander->damage.base() == nullptr) return false;
    rifle = dynamic_cast<gun*>(place_from_file(tools::sample_items::rifle, "GUNNER_RIFLE",
                                               gunner->owner->get_abs_position(), rooms));
    if (rifle == nullptr) return false;
    gunner->owner->add_item(rifle);
    bystander->damage.base()->hit_points.set_max(100);
    bystander->damage.base()->hit_points.set(100);
    chest = bystander->get_abs_position() + vector3d(0.0f, 1.2f, 0.0f);
    goal = new item_drill_goal(gunner, rifle_drill(rifle, chest, wall));
    gunner->goals.push_back(goal);
    return true;
  }
};

// What the loopback device played, frame by frame: the level of each item sound's tone.
struct heard_item_sounds {
  // Renders one frame's samples of the layer and keeps their tone levels.
  void listen(aud_pc& layer, int rate, float step) {
    std::vector<float> samples(static_cast<size_t>(static_cast<float>(rate) * step + 0.5f));
    layer.render(samples.data(), static_cast<int>(samples.size()));
    for (const tools::item_sound& s : tools::sample_item_sounds) {
      levels[s.group].push_back(tone_level(samples, s.hz, rate));
    }
  }
  // The frames from `from` up to `to` in which the group's tone was heard.
  int frames(const char* group, size_t from = 0, size_t to = SIZE_MAX) {
    int n = 0;
    const std::vector<float>& l = levels[group];
    for (size_t i = from; i < l.size() && i < to; ++i) n += l[i] > 0.02f ? 1 : 0;
    return n;
  }
  size_t count() { return levels[tools::sample_item_sounds[0].group].size(); }

  std::map<std::string, std::vector<float>> levels;
};

// The cached effects of the record showing now.
inline int effects_showing(const effect_info& info) {
  int n = 0;
  if (info.cache == nullptr) return 0;
  for (const effect_cache_entry& e : info.cache->entries) n += e.time_left > 0.0f ? 1 : 0;
  return n;
}

}  // namespace zv::testing_support
