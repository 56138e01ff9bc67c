// The hero's web work: the web anchor search at its worst and the strands and lines rebuilt.
//
// A box world (the level's queries, no world frame) with a floor and a wall 12 high whose top reaches 2 behind its face. The hero, a
// conglomerate with his hand bones, a physical interface and the hero goal double, clings to the
// wall face at height 8 facing up it.
// - BM_web_anchor_crawl_grapple_at_an_edge: the crawl grapple from there: nothing ahead, nothing
//   above the edge, the probe back under the top, the re-run onto the face, the room and headroom
//   probes, the fit and the kind query (the longest way through the search).
//   segment_queries_per_call counts the world's segment queries of one search (the fit's and the
//   kind's; the probes themselves are line queries).
// - BM_strands_and_lines_rebuilt: all twelve strands live (four loose ones curling, four yank
//   strands following a moving target, four quivering tie strands) and both web lines shown, the
//   swing line bent onto the hand: one frame's strand and line passes.
// No peer library does either: the figures stand alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/testing/hero_goal_double.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

constexpr float frame_dt = 1.0f / 60.0f;

class web_level {
public:
  web_level() {
    zv_srand(7);
    gfx.install();
    install_ai_core();
    install_hero_locomotion();
    level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));
    level.add_box(vector3d(-5, 0, 0), vector3d(5, 12, 2));
    auto* c = new conglomerate(entity_id("HERO"), entity_flavor::CONGLOMERATE, uint32_t{0});
    for (const char* m : {"BIP01 SPINE2", "BIP01 PELVIS", "BIP01 L HAND", "BIP01 R HAND"}) {
      auto* member = new entity(entity_id((std::string("HERO_") + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
      member->flag_word2 |= F2_MEMBER;
      member->link->set_parent(c);
      c->add_member(member, pooled_string(m));
    }
    create_physical_interface(*c).on_floor = true;
    entities.emplace_back(c);
    c->flag_word1 |= F1_VISIBLE;
    c->set_abs_po(build_po(vector3d(0, 1, 0), vector3d(0, 0, -1), vector3d(0, 8, -0.5f)));
    c->create_ai_interface();
    auto* ai = static_cast<ai_component*>(c->ai.base());
    goal = new testing_support::hero_goal_double(ai);
    ai->add_goal(goal);
    hero = new zelvan_locomotion(ai);
    ai->loco = hero;
    hero->hero_goal = goal;
    hero_entity = c;
    target = new entity(entity_id("TARGET"), entity_flavor::ENTITY, uint32_t{0});
    entities.emplace_back(target);
    target->set_abs_position(vector3d(0, 1, 10));
  }
  ~web_level() { entities.clear(); }

  zelvan_locomotion* hero = nullptr;
  testing_support::hero_goal_double* goal = nullptr;
  entity* hero_entity = nullptr;
  entity* target = nullptr;
  testing_support::box_world level;

private:
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing_support::box_level::installed running{level};
  std::vector<std::unique_ptr<entity>> entities;
};

void BM_web_anchor_crawl_grapple_at_an_edge(benchmark::State& state) {
  web_level w;
  zelvan_locomotion& l = *w.hero;
  l.current_mode = l.previous_mode = zelvan_mode::CRAWL;
  l.running = 1;
  l.disable_cosmetic_zip = 0;
  int64_t calls = 0, found = 0;
  const int before = w.level.segment_queries;
  for (auto _ : state) {
    found += l.find_web_anchor(false) ? 1 : 0;
    ++calls;
    w.level.queries.clear();
  }
  state.counters["segment_queries_per_call"] =
      static_cast<double>(w.level.segment_queries - before) / static_cast<double>(calls);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(calls);
}
BENCHMARK(BM_web_anchor_crawl_grapple_at_an_edge)->Unit(benchmark::kNanosecond);

void BM_strands_and_lines_rebuilt(benchmark::State& state) {
  web_level w;
  zelvan_locomotion& l = *w.hero;
  entity& hero = *w.hero_entity;
  hero.set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 1, 0)));
  // The lines: the swing line bent from the right hand to its top, the zip line shown.
  auto* swing = dynamic_cast<polytube*>(l.web_line_2.get());
  auto* zip = dynamic_cast<polytube*>(l.web_line.get());
  swing->curve.control_pts = {vector3d(0, 2, 0), vector3d(0, 30, 7), vector3d(0, 41, 10)};
  swing->set_visible(true);
  zip->set_visible(true);
  l.current_mode = zelvan_mode::SWING;
  l.swing_hand_member = "BIP01 R HAND";
  l.swing_anchor = vector3d(0, 21, 10);
  l.web_top = vector3d(0, 41, 10);
  const float forever = 1e9f;
  for (int i = 0; i < 4; ++i) {
    swing->curve.control_pts[0] = vector3d(static_cast<float>(i + 1), 2, 0);
    l.start_loose_strand(swing, forever);
    l.start_yank_strand(w.target, vector3d(0, 0, 0), vector3d(0, 1, 0), i, true, forever)->attached = 1;
    l.start_tie_strand(w.target, (i & 1) != 0);
  }
  float t = 0.0f;
  for (auto _ : state) {
    t += frame_dt;
    w.target->set_abs_position(vector3d(std::sin(t) * 3.0f, 1, 10));
    l.update_loose_strands(frame_dt);
    l.adjust_bones(frame_dt);
  }
  state.counters["strands"] = 12;
}
BENCHMARK(BM_strands_and_lines_rebuilt)->Unit(benchmark::kNanosecond);

}  // namespace
