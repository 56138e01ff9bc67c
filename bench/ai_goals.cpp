// The goal choice and the running goal's think.
//
// 128 AIs (and 32, 64 for the growth), each with 12 goals: its own DISABLE, IDLE, GUARD, PATROL,
// FOLLOW, DEATH, WOUNDED, EXPLODED, KNOCKDOWN, PRONE, FALLING and a stand-in. A quarter idle, a
// quarter patrol a path of three points, a quarter guard their post, a quarter follow a far leader;
// every 30 frames one AI in eight takes a melee hit (WOUNDED plays its reaction) and every 120
// frames one in 32 a knock-down (KNOCKDOWN, then PRONE lies and gets up). The world frame runs at
// 60 frames a second with the AI pass replaced by the goal choice of every AI (ai_component::
// choose_goal: every goal's compute_priority, the switch, the current goal's think with its
// actions), which alone is timed: mean per frame, p99_us over the run, per_ai_ns.
//
// Beside it, in the same run, the same choice written as its users would write it in plain C++:
// per AI a std::vector of 12 std::unique_ptr goals with a virtual score and think, the current
// one replaced only by a strictly higher score; its goals score constants (the dispatch and the
// choice alone). ours_over_plain is what the real goals' scoring and thinking cost above that
// floor. 600 frames of warm-up come first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

std::vector<double>& choice_seconds() {
  static std::vector<double> seconds;
  return seconds;
}

// The AI pass as the benchmark runs it: every AI's goal choice (timed), then the end of its frame
// that the choice relies on (the hit record cleared).
void choose_all_goals(float dt) {
  if (ai_component::ai_list == nullptr) return;
  const auto t0 = clock_type::now();
  for (ai_component* ai : *ai_component::ai_list) ai->choose_goal(dt);
  const auto t1 = clock_type::now();
  choice_seconds().push_back(std::chrono::duration<double>(t1 - t0).count());
  for (ai_component* ai : *ai_component::ai_list) {
    if ((ai->flags & ai_interface::HIT_RECEIVED) != 0) {
      ai->last_damage = damage_info{};
      ai->flags &= ~ai_interface::HIT_RECEIVED;
    }
  }
}

const char* const clip_sets[] = {"IDLE", "FIDGET", "GUARD", "WOUNDED", "EXPLODE_LAUNCH_FRONT", "EXPLODE_LAUNCH_BACK",
                                 "EXPLODE_LAND_FRONT", "EXPLODE_LAND_BACK", "PRONE_FRONT", "PRONE_BACK",
                                 "GET_UP_FRONT", "GET_UP_BACK"};

class goal_level : public bench::ai_bench_world {
public:
  explicit goal_level(int count) : ai_bench_world("goals", {}, choose_all_goals) {
    for (const char* set : clip_sets) write_clip(set, std::string(set) == "IDLE" ? 2.0f : 0.5f);
    folder.write("path.txt", "walk\n node 0 0 0 0\n node 10 0 0 0\n node 20 0 0 0\n edge 0 1 1 256\n edge 1 2 1 256\nchunkend\n");
    {
      chunk_file file;
      file.open(pooled_string("path.txt"), chunk_file::open_read);
      pooled_string token;
      file.read_string(token);
      path.read(file, token);
    }
    for (int i = 0; i < count; ++i) add_ai(i);
  }
  ~goal_level() {
    ais.clear();
    world.reset();
    choice_seconds().clear();
  }

  void frame() {
    ++frames;
    for (size_t i = 0; i < ais.size(); ++i) {
      ai_component& ai = *static_cast<ai_component*>(ais[i]->ai.base());
      damage_info hit;
      hit.damage = 1;
      hit.hit_dir = vector3d(0.0f, 0.0f, 1.0f);
      hit.reacts = hit.valid = 1;
      if (frames % 30 == 0 && (frames / 30 + i) % 8 == 0) {
        hit.kind = DAMAGE_MELEE;
        ai.receive_hit(hit);
      } else if (frames % 120 == 0 && (frames / 120 + i) % 32 == 0) {
        hit.kind = 8;
        ai.receive_hit(hit);
      }
    }
    world->frame_advance(frame_dt);
  }

private:
  void add_ai(int i) {
    ais.push_back(std::make_unique<entity>(entity_id(("AI_" + std::to_string(i)).c_str()), entity_flavor::ENTITY,
                                           uint32_t{0}));
    entity& e = *ais.back();
    e.flag_word1 |= F1_VISIBLE;
    po at;
    at.set_position(vector3d(static_cast<float>(i % 16) * 3.0f, 0.0f, static_cast<float>(i / 16) * 3.0f));
    e.set_rel_po(at);
    make_ai_body(e, {.clips = clip_sets});
    const int role = i % 4;
    const std::string leader = "AI_" + std::to_string(i - role);
    std::string goals = "goals: idle: chunkend guard: priority_mod " + std::string(role == 2 ? "1" : "0.5") +
                        " chunkend patrol: priority_mod " + (role == 1 ? "1" : "0") +
                        " chunkend follow: max_dist 2 priority_mod " + (role == 3 ? "1" : "0") +
                        (role == 3 ? " leader " + leader : "") +
                        " chunkend death: chunkend wounded: chunkend exploded: chunkend knockdown: chunkend"
                        " prone: chunkend falling: chunkend coward: chunkend chunkend";
    read_ai(*e.ai.base(), "ai_" + std::to_string(i) + ".txt", goals);
    auto& ai = *static_cast<ai_component*>(e.ai.base());
    ai.flags |= 0x2000000;  // knock-downs reach it
    if (role == 1) ai.set_path(&path);
  }

  path_graph path;
  std::vector<std::unique_ptr<entity>> ais;
  int frames = 0;
};

// The plain C++ choice: virtual goals with constant scores, strictly-higher switching.
struct plain_goal {
  explicit plain_goal(float s) : score(s) {}
  virtual ~plain_goal() = default;
  virtual float priority(float) { return score; }
  virtual void think(float dt) { elapsed += dt; }
  float score;
  float elapsed = 0.0f;
};
struct plain_ai {
  std::vector<std::unique_ptr<plain_goal>> goals;
  plain_goal* current = nullptr;
  void choose(float dt) {
    plain_goal* pick = nullptr;
    float best = -1.0f;
    for (auto& g : goals) {
      const float s = g->priority(dt);
      if (s > best) {
        best = s;
        pick = g.get();
      }
    }
    if (pick != current && (current == nullptr || current->priority(dt) < best)) current = pick;
    if (current != nullptr) current->think(dt);
  }
};

void BM_goal_choice(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  goal_level level(count);
  for (int i = 0; i < 600; ++i) level.frame();
  std::vector<plain_ai> plain(static_cast<size_t>(count));
  for (size_t i = 0; i < plain.size(); ++i) {
    for (int g = 0; g < 12; ++g) plain[i].goals.push_back(std::make_unique<plain_goal>(0.01f * static_cast<float>((g * 7 + i) % 12)));
  }
  choice_seconds().clear();
  double plain_total = 0.0;
  for (auto _ : state) {
    level.frame();
    state.SetIterationTime(choice_seconds().back());
    const auto t0 = clock_type::now();
    for (plain_ai& ai : plain) ai.choose(frame_dt);
    plain_total += std::chrono::duration<double>(clock_type::now() - t0).count();
    benchmark::DoNotOptimize(plain.data());
  }
  const double frames = static_cast<double>(choice_seconds().size());
  const auto [sum, p99] = bench::summarize(choice_seconds(), frames);
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["per_ai_ns"] = sum / frames / count * 1e9;
  state.counters["plain_us"] = plain_total / frames * 1e6;
  state.counters["ours_over_plain"] = sum / plain_total;
  state.SetComplexityN(count);
}
BENCHMARK(BM_goal_choice)->Arg(32)->Arg(64)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
