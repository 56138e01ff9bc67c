// The crawl kind's replan: a crawler on the floor of a long room (its length N: 25, 100, 400 units,
// 20 high, a ceiling over it) is sent to a point high on the far wall. The surface route's first
// leg runs the room's length, and its edge scan probes it one unit at a time; the planner then
// turns the route into commands. Each iteration is one replan_commands (a new target every time,
// alternating between two points of the wall so that the plan is made afresh). Reported: the mean
// time per replan, probes_per_replan the probes the planner ran (line queries and world segment
// queries), heap_per_replan the heap blocks taken. No peer plans routes over
// walls this way: the figures stand alone, and their growth with N is the measure.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "bench/ai_bench.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/math/po.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

class crawl_room : public bench::ai_bench_world {
public:
  explicit crawl_room(float length)
      : ai_bench_world("crawl", {}, nullptr, bench::anim_removal::unhooked), far_wall(length) {
    running = std::make_unique<testing_support::box_level::installed>(room);
    room.add_box(vector3d(-10, -10, -5), vector3d(10, 0, length + 5));          // floor
    room.add_box(vector3d(-10, 20, -5), vector3d(10, 22, length + 5));          // ceiling
    room.add_box(vector3d(-10, 0, length), vector3d(10, 20, length + 5));       // the far wall
    folder.write("crawler.txt", "locomotion: type crawl min_zip_dist 1000 max_zip_dist 2000 chunkend chunkend");
    body = std::make_unique<entity>(entity_id("CRAWLER"), entity_flavor::ENTITY, uint32_t{0});
    create_physical_interface(*body);
    body->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 0.05f, 0)));
    body->create_ai_interface();
    body->ai->set_flags(ai_interface::ACTIVE, true);
    read_ai(*body->ai.get(), "crawler.txt");
    crawler = static_cast<crawl_locomotion*>(static_cast<ai_component*>(body->ai.base())->loco);
  }
  ~crawl_room() {
    body.reset();
    running.reset();
    world.reset();
  }
  void replan(int i) {
    crawler->goto_point(vector3d((i & 1) != 0 ? 2.0f : -2.0f, 15, far_wall), 1.0f, true, false, true);
    crawler->replan_commands();
  }

  float far_wall;
  testing_support::box_world room;
  std::unique_ptr<testing_support::box_level::installed> running;
  std::unique_ptr<entity> body;
  crawl_locomotion* crawler = nullptr;
};

void BM_crawl_replan(benchmark::State& state) {
  crawl_room room(static_cast<float>(state.range(0)));
  for (int i = 0; i < 20; ++i) room.replan(i);
  int i = 0;
  int64_t probes = 0;
  uint64_t heap_calls = 0;
  for (auto _ : state) {
    const int64_t p0 = crawl_locomotion::probe_count;
    const uint64_t heap_before = mem_heap_calls();
    const auto t0 = clock_type::now();
    room.replan(i++);
    const auto t1 = clock_type::now();
    heap_calls += mem_heap_calls() - heap_before;
    probes += crawl_locomotion::probe_count - p0;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["probes_per_replan"] = static_cast<double>(probes) / n;
  state.counters["heap_per_replan"] = static_cast<double>(heap_calls) / n;
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_crawl_replan)->Arg(25)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(
    benchmark::oN);

}  // namespace
