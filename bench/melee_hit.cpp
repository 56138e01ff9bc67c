// The melee attack's hit test: one multi-hit move (front arc of 90 degrees each side, reach 3)
// among N candidates (10, 50, 200) standing round the attacker in a box world's one region, half of
// them in the arc, each a damageable body with an AI of the enemy team. One iteration is one area
// test of melee_attack_action::update (the hit list emptied first, damage 0 so nobody dies): the
// region search with its line-of-sight queries, the team and arc tests and the strikes.
//
// The peer: the loop a game programmer writes over an array of positions and teams (distance
// squared, team id and mask, acos of the normalised dot), doing the same tests and "striking" by
// counting, with no region search and no line of sight. peer_over_ours < 1 means ours is slower;
// per_candidate_ns shows how each grows with N.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/melee_actions.h"
#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/goals/ai_goal.h"
#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

constexpr uint32_t EVIL = 0x01000000u;
constexpr uint32_t GOOD = 0x00010000u;

class still_goal : public ai_goal {
public:
  explicit still_goal(ai_component* ai) : ai_goal(ai) {}
  ai_goal* clone(ai_component* o) override { return new still_goal(o); }
  float compute_priority(float) override { return priority = 0.0f; }
};

// Candidate i on a ring of radius 1 to 2.5 round the attacker, every other one in front.
vector3d spot(int i) {
  const float angle = static_cast<float>(i) * 2.3999632f;  // the golden angle
  const float r = 1.0f + 1.5f * static_cast<float>(i % 7) / 6.0f;
  return vector3d(r * std::sin(angle), 0.0f, r * std::cos(angle));
}

class melee_scene {
public:
  explicit melee_scene(int count) : running(level) {
    zv_srand(3);
    install_ai_core();
    attacker = make("ATTACKER", vector3d(0, 0, 0), EVIL | 2);
    ai = static_cast<ai_component*>(attacker->ai.base());
    ai->enemy_teams = GOOD;
    goal = new still_goal(ai);
    ai->goals.push_back(goal);
    ai->ensure_combo_table();
    combo_move& m = ai->combos->find_move(packed_name("PUNCH"));
    m.anim = packed_name();
    m.flags = COMBO_MULTI_HIT | COMBO_NON_SIGNAL;
    m.damage = 0;
    for (int i = 0; i < count; ++i) {
      entity* v = make(("CANDIDATE_" + std::to_string(i)).c_str(), spot(i), GOOD | 3);
      level.entry()->get_region()->add_entity(v);
    }
    action = melee_attack_action::cache::acquire(goal);
    action->choose_move(0, 0, false, false);
    action->move.anim = packed_name();
  }
  ~melee_scene() {
    action->release();
    bodies.clear();
  }
  int test_once() {
    action->hits.clear();
    action->multi_hit_timer = 0.0f;
    action->update(0.016f);
    return static_cast<int>(action->hits.size());
  }

  testing_support::box_world level;
  testing_support::box_level::installed running;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  std::vector<std::unique_ptr<entity>> bodies;
  entity* attacker = nullptr;
  ai_component* ai = nullptr;
  still_goal* goal = nullptr;
  melee_attack_action* action = nullptr;

private:
  entity* make(const char* name, const vector3d& at, uint32_t team) {
    bodies.push_back(std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, uint32_t{0}));
    entity* e = bodies.back().get();
    e->set_abs_position(at);
    e->flag_word1 |= F1_VISIBLE;
    create_damage_interface(*e);
    e->create_ai_interface();
    e->ai->set_flags(ai_interface::ACTIVE, true);
    static_cast<ai_component*>(e->ai.base())->team = team;
    return e;
  }
};

// The hand-written peer.
struct peer_candidate {
  float x, y, z;
  uint32_t team;
  bool alive;
};

int peer_test(const std::vector<peer_candidate>& all, uint32_t own_team, uint32_t enemies, float reach, float arc) {
  int struck = 0;
  const float reach2 = reach * reach;
  for (const peer_candidate& c : all) {
    if (!c.alive) continue;
    const float d2 = c.x * c.x + c.y * c.y + c.z * c.z;
    if (d2 > reach2) continue;
    if ((own_team & 0xff) != 0 && (c.team & 0xff) == (own_team & 0xff)) continue;
    if ((c.team & 0xffffff00u & enemies) == 0) continue;
    const float l = std::sqrt(d2);
    const float cz = l < 1e-6f ? 1.0f : c.z / l;  // forward is +z
    if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, cz))) <= arc) ++struck;
  }
  return struck;
}

void BM_melee_hit_test(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  melee_scene scene(count);
  int struck = 0;
  for (auto _ : state) {
    struck = scene.test_once();
    benchmark::DoNotOptimize(struck);
  }
  state.counters["struck"] = struck;
  state.counters["per_candidate_ns"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_melee_hit_test_peer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<peer_candidate> all;
  for (int i = 0; i < count; ++i) {
    const vector3d p = spot(i);
    all.push_back({p.x, p.y, p.z, GOOD | 3, true});
  }
  int struck = 0;
  for (auto _ : state) {
    struck = peer_test(all, EVIL | 2, GOOD, 3.0f, 1.5707964f);
    benchmark::DoNotOptimize(struck);
  }
  state.counters["struck"] = struck;
  state.counters["per_candidate_ns"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_melee_hit_test)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_melee_hit_test_peer)->Arg(10)->Arg(50)->Arg(200);
