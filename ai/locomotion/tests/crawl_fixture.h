#pragma once
// What the crawl and command tests share: the AI core over a box world whose floor's top is at
// y = 0, and crawlers (entities with a physical interface and a "type crawl" locomotion) placed at
// a point with their forward and up axes. Bodies stand 0.05 above their surface, so probes along
// the surface run in open space and those just under it start inside the solid.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/locomotion/crawl_locomotion.h"
#include "ai/testing/ai_fixture.h"
#include "core/math/po.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class crawl_test : public ai_test {
protected:
  ~crawl_test() override { entities.clear(); }

  // The floor: a slab of that thickness under y = 0 over x, z in -100..100 (or the given z range).
  void floor_slab(float thickness = 10.0f, float z_min = -100.0f, float z_max = 100.0f) {
    level.add_box(vector3d(-100, -thickness, z_min), vector3d(100, 0, z_max));
  }

  crawl_locomotion& crawler(const char* name, const vector3d& at, const vector3d& forward = {0, 0, 1},
                            const vector3d& up = {0, 1, 0}, const std::string& keys = "") {
    entity* e = make_entity(name);
    create_physical_interface(*e);
    e->set_abs_po(build_po(forward, up, at));
    ai_component& ai = ai_of(e);
    read(ai, "locomotion: type crawl " + keys + " chunkend chunkend");
    auto& c = *static_cast<crawl_locomotion*>(ai.loco);
    c.first_frame = false;
    e->physical.get()->on_floor = true;
    return c;
  }

  static physical_interface& phys(crawl_locomotion& c) { return *c.get_entity()->physical.get(); }
  static std::vector<std::string> names(const crawl_locomotion& c) {
    std::vector<std::string> out;
    for (locomotion_command* cmd : c.commands) out.emplace_back(cmd->name.c_str());
    return out;
  }
  static std::string on_channel(entity* body, int channel) {
    entity_anim* a = body->get_anim(channel);
    if (a == nullptr) return "";
    const std::string name = a->name.c_str();
    return name.size() > 5 && name.ends_with(".anml") ? name.substr(0, name.size() - 5) : name;
  }
  // Zips by chance never (the distances lie under min_zip_dist) or always (over max_zip_dist).
  static constexpr const char* never_zip = "min_zip_dist 1000 max_zip_dist 2000";
  static constexpr const char* always_zip = "min_zip_dist 0.1 max_zip_dist 0.2";

  box_world level;
  box_level::installed running{level};
};

}  // namespace zv::testing_support
