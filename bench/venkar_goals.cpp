// The venkar's target choice and team count over the global AI list, and its tail blast.
//
// BM_venkar_hide_scan: N AIs (16, 32, 128, 512) stand on a box floor around a crawling venkar with
// the goal "venkar_hide:"; half crawl, half walk, two thirds of them its enemies, on rings 2 to
// 22 units away that turn every frame. Each frame the goal's choose_target walks ai_component's
// global list (the kept target is dropped first, so every frame walks the whole list as a frame
// without a target does) and count_seen_ais counts the target's team mates within 5 the eye
// senses (the hide goal's ground-punch test). Beside it, in the same run and frame, a peer makes
// the same choice and the same count over a flat array of those AIs' positions, teams and states
// (the array filled from the entities each frame, that fill timed apart): per_frame_ns (engine),
// peer_per_frame_ns, engine_over_peer, fill_ns; answers that differ from the peer's count as
// mismatches (goal: 0); heap_per_frame after 600 frames of warm-up (goal: 0). per_ai_ns is the
// engine's frame over N: a flat line (the list walks read the AIs' own words before their entities).
//
// BM_venkar_tail_blast: a venkar sweeping its burning tail (radius 10, damage 30, push 9, 2.25 ±
// 0.75 s) again and again among N AIs of its enemies (100, 400) spread over a disc of radius 20:
// the action blasts the ground every 0.1 s (ai_area_blast: the regions in the sphere, each entity
// once, damage to each enemy inside). Reported: per_blast_ns (the action's update time over the
// blasts made), per_entity_ns, hits_per_blast, and the same hits over a flat array of the N
// positions (peer_per_blast_ns, engine_over_peer); heap_per_frame after warm-up (goal: 0: the
// blast's victim list, past 32 entries at 400, keeps its room).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/fight_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "bench/ai_bench.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "bosses/venkar/venkar_actions.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr int warm_up_frames = 600;
constexpr uint32_t venkar_team = 0x01000000u;
constexpr uint32_t enemy_team = 0x00000100u;

using bench::seconds_since;

// The lair: a box floor, the venkar at the origin facing +z, and N AIs about it.
class lair : public bench::ai_box_stage<> {
public:
  lair() : ai_box_stage("venkar", {install_venkar_goals}) {
    box.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));
    venkar_ai = add_ai("VENKAR", vector3d(0.0f, 0.05f, 0.0f), venkar_team, enemy_team, true,
                       "goals: venkar_hide: chunkend chunkend");
    venkar = venkar_ai->owner;
    venkar_ai->aimers.push_back(new aimer(venkar_ai, packed_name("VNK_HORIZONTAL")));
    hide = static_cast<venkar_hide_goal*>(venkar_ai->goals.back());
    venkar_ai->current_goal = hide;
    hide->activate();
  }
  ai_component* add_ai(const std::string& name, const vector3d& p, uint32_t team, uint32_t enemies, bool crawler,
                       const char* goals = nullptr) {
    entities.push_back(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}));
    entity& e = *entities.back();
    e.flag_word1 |= F1_VISIBLE | F1_COLLISIONS;
    e.set_radius(0.5f);
    e.set_rel_position(p);
    e.compute_sector(&box.terrain(), false);
    auto* ai = &make_ai_body(e, {.hit_points = 1000});
    ai->team = team;
    ai->enemy_teams = enemies;
    if (crawler) read(*ai, name + "_loco.txt", "locomotion: type crawl min_zip_dist 1000 max_zip_dist 2000 chunkend chunkend");
    if (goals != nullptr) read(*ai, name + "_goals.txt", goals);
    return ai;
  }

  void read(ai_component& ai, const std::string& file, const std::string& text) { read_ai(ai, file, text); }

  ai_component* venkar_ai = nullptr;
  entity* venkar = nullptr;
  venkar_hide_goal* hide = nullptr;
};

// --- The target choice and the team count ---------------------------------------------------------

// What the peer keeps of an AI: a row of a flat array.
struct ai_row {
  vector3d position;
  uint32_t team;
  uint32_t enemy_teams;
  bool usable;   // active, with a visible, living entity
  bool crawler;  // crawling and not zipping
  ai_component* ai;
};

// The peer's answers for the frame, for the engine's to match.
struct peer_answer {
  entity* target = nullptr;
  int team_mates = 0;
};

bool peer_is_enemy(const ai_row& me, const ai_row& other) {
  const uint32_t own_id = me.team & 0xffu;
  if (own_id != 0 && (other.team & 0xffu) == own_id) return false;
  return ((other.team & 0xffffff00u) & me.enemy_teams) != 0;
}

peer_answer peer_scan(const std::vector<ai_row>& rows, size_t self, eye_scanner* eye) {
  const ai_row& me = rows[self];
  peer_answer out;
  float best_d2 = 0.0f;
  size_t best = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ai_row& r = rows[i];
    if (i == self || !r.usable || !r.crawler || !peer_is_enemy(me, r)) continue;
    const float d2 = (r.position - me.position).length2();
    if (!(d2 < 100.0f)) continue;
    if (best == rows.size() || d2 < best_d2) {
      best = i;
      best_d2 = d2;
    }
  }
  if (best == rows.size()) return out;
  out.target = rows[best].ai->owner;
  const uint32_t mask = rows[best].team & 0xffffff00u;
  for (const ai_row& r : rows) {
    if (!r.usable || (r.team & mask) == 0) continue;
    if ((r.position - me.position).length2() > 25.0f) continue;
    if (eye->can_sense_entity(r.ai->owner, 1000.0f)) ++out.team_mates;
  }
  return out;
}

void BM_venkar_hide_scan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  lair l;
  std::vector<ai_component*> others;
  for (int i = 0; i < count; ++i) {
    const bool enemy = (i % 3) != 0;
    const bool crawler = (i % 2) == 0;
    others.push_back(l.add_ai("A_" + std::to_string(i), vector3d(0.0f, 0.05f, 5.0f), enemy ? enemy_team : venkar_team,
                              enemy ? venkar_team : enemy_team, crawler));
  }
  std::vector<ai_row> rows;
  rows.reserve(static_cast<size_t>(count) + 1);
  const node_vector<ai_component*>& list = *ai_component::ai_list;
  int frames = 0;
  auto move = [&] {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    for (int i = 0; i < count; ++i) {
      const float ring = 2.0f + 20.0f * static_cast<float>(i % 11) / 10.0f;
      const float a = t * (0.2f + 0.01f * static_cast<float>(i % 7)) + 0.7f * static_cast<float>(i);
      others[i]->owner->set_rel_position(vector3d(ring * std::sin(a), 0.05f, ring * std::cos(a)));
    }
  };
  double engine_s = 0.0, peer_s = 0.0, fill_s = 0.0;
  int64_t mismatches = 0, targets = 0;
  auto frame = [&](bool timed) {
    move();
    auto t0 = clock_type::now();
    l.hide->target = entity_handle();
    entity* target = l.hide->choose_target();
    const ai_component* t = ai_component::ai_of_entity(target);
    const int mates = t != nullptr ? l.venkar_ai->count_seen_ais(t->team & 0xffffff00u, 5.0f) : 0;
    const double e = seconds_since(t0);
    t0 = clock_type::now();
    rows.clear();
    size_t self = 0;
    for (ai_component* ai : list) {
      entity* o = ai->owner;
      if (ai == l.venkar_ai) self = rows.size();
      const bool usable = (ai->flags & ai_interface::ACTIVE) != 0 && o != nullptr && o->is_visible() && o->is_alive();
      rows.push_back(ai_row{o != nullptr ? o->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f), ai->team,
                            ai->enemy_teams, usable, crawls(ai) && !crawl_command_is_zip(ai), ai});
    }
    const double f = seconds_since(t0);
    t0 = clock_type::now();
    const peer_answer p = peer_scan(rows, self, l.venkar_ai->eye);
    const double s = seconds_since(t0);
    if (p.target != target || p.team_mates != mates) ++mismatches;
    if (target != nullptr) ++targets;
    if (timed) {
      engine_s += e;
      peer_s += s;
      fill_s += f;
    }
    return e;
  };
  for (int i = 0; i < warm_up_frames; ++i) frame(false);
  mismatches = targets = 0;
  // Counted around the frames only: the benchmark loop's own start and end take a few blocks.
  const double n = bench::time_frames(state, frame, bench::heap_count::within_frames);
  state.counters["per_frame_ns"] = engine_s / n * 1e9;
  state.counters["per_ai_ns"] = engine_s / n / count * 1e9;
  state.counters["peer_per_frame_ns"] = peer_s / n * 1e9;
  state.counters["fill_ns"] = fill_s / n * 1e9;
  state.counters["engine_over_peer"] = engine_s / peer_s;
  state.counters["mismatches"] = static_cast<double>(mismatches);
  state.counters["target_frames"] = static_cast<double>(targets) / n;
  state.SetComplexityN(count);
}
BENCHMARK(BM_venkar_hide_scan)
    ->Arg(16)
    ->Arg(32)
    ->Arg(128)
    ->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond)
    ->Complexity(benchmark::oN);

// --- The tail blast ---------------------------------------------------------------------------------

void BM_venkar_tail_blast(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  lair l;
  std::vector<entity*> victims;
  for (int i = 0; i < count; ++i) {
    // Even over the disc: a quarter of them inside the blast's 10.
    const float r = 20.0f * std::sqrt(zv_rand_unit());
    const float a = 6.2831853f * zv_rand_unit();
    victims.push_back(l.add_ai("V_" + std::to_string(i), vector3d(r * std::sin(a), 0.05f, r * std::cos(a)), enemy_team,
                               venkar_team, false)
                          ->owner);
  }
  std::vector<vector3d> positions;
  for (entity* v : victims) positions.push_back(v->get_abs_position());
  venkar_tail_blast_action* action = nullptr;
  double update_s = 0.0, peer_s = 0.0;
  int64_t blasts = 0, hits = 0, peer_hits = 0, dealt = 0;
  auto frame = [&](bool timed) {
    if (action == nullptr) {
      action = venkar_tail_blast_action::cache::acquire(l.hide);
      action->init(l.venkar->get_abs_position(), 10.0f, 30.0f, 9.0f, 2.25f, 0.75f);
      action->start();
    }
    const int before = action->blasts;
    auto t0 = clock_type::now();
    const bool done = action->update(frame_dt);
    const double e = seconds_since(t0);
    const int made = action->blasts - before;
    double s = 0.0;
    if (made > 0) {
      // The peer's blast: the same ground point, radius and damage over the flat array.
      const vector3d centre = l.venkar->get_abs_position() - vector3d(0.0f, 0.05f, 0.0f);
      t0 = clock_type::now();
      for (size_t i = 0; i < positions.size(); ++i) {
        const vector3d d = positions[i] - centre;
        if (d.length2() > 100.0f) continue;
        const float len = d.length();
        const vector3d dir = len > 1e-6f ? d * (1.0f / len) : d;
        auto* di = static_cast<damage_interface*>(victims[i]->damage.base());
        di->apply_damage(victims[i], 30, DAMAGE_HEAVY, centre, dir, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
        ++peer_hits;
      }
      s = seconds_since(t0);
    }
    if (done) {
      action->stop();
      action->release();
      action = nullptr;
    }
    // Hit points back to full after each frame, the damage dealt counted.
    int64_t lost = 0;
    for (entity* v : victims) {
      lost += 1000 - v->damage.base()->hit_points.value;
      v->damage.base()->hit_points.set(1000);
    }
    if (timed) {
      update_s += e;
      peer_s += s;
      blasts += made;
      dealt += lost;
    }
    return e;
  };
  for (int i = 0; i < warm_up_frames; ++i) frame(false);
  peer_hits = 0;
  // Counted around the frames only: the benchmark loop's own start and end take a few blocks.
  const double n = bench::time_frames(state, frame, bench::heap_count::within_frames);
  // Both blasts hurt the same victims by 30 a hit; the engine's hits are what the peer's leave.
  hits = dealt / 30 - peer_hits;
  if (action != nullptr) {
    action->stop();
    action->release();
  }
  const double b = static_cast<double>(std::max<int64_t>(blasts, 1));
  state.counters["blasts_per_s"] = static_cast<double>(blasts) / (n * frame_dt);
  state.counters["per_blast_ns"] = update_s / b * 1e9;
  state.counters["per_entity_ns"] = update_s / b / count * 1e9;
  state.counters["hits_per_blast"] = static_cast<double>(hits) / b;
  state.counters["peer_hits_per_blast"] = static_cast<double>(peer_hits) / b;
  state.counters["peer_per_blast_ns"] = peer_s / b * 1e9;
  state.counters["engine_over_peer"] = update_s / peer_s;
  state.SetComplexityN(count);
}
BENCHMARK(BM_venkar_tail_blast)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kNanosecond)->Complexity(benchmark::oN);

}  // namespace
