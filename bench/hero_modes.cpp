// The hero's frame in each of his movement modes: RUN, JUMP, FALL, SWING and CRAWL.
//
// The hero yard (bench/hero_yard.h) with N idle AIs (0, 50, 200) run by the world frame at 60
// frames a second, grown by a wall 12 high (x -40..-30, face at z = 0 looking down -z) and an
// overhang (a slab from y 45 to 47 over x -10..10, z -10..40), and a hurdle 0.8 high and 0.2 thick
// 0.9 ahead of the run. Each frame the hero is put back in the measured mode where he left it,
// outside the timed span, then his frame is timed: his locomotion frame and the late bone pass
// (where the wall push and obstacle tests run):
// - RUN: on the floor at (0, 1, 0) facing the hurdle, the stick held forward, the vault held off
//   so that every frame measures the hurdle.
// - JUMP and FALL: at (-15, 10, 0) past the apex (sinking at 1 a second) with JUMP held, so that the
//   vehicle suck-in scan of every AI runs each frame (radius 100); re-entered every frame.
// - SWING: the pendulum under the overhang, started from a fall at (0, 30, 0) with a tap of the
//   swing button; whenever the swing ends, one untimed frame starts the next.
// - CRAWL: on the wall face from height 4, facing up it, the stick held forward, carried up it at 2
//   a second (the root motion the empty clips lack); put back whenever he leaves the mode or the
//   wall (near its top, 12 high: the edge ahead is probed).
// The clips carry no root motion, so air steering moves him only through the modes' own placement. Counters: time_mean_ns and time_max_ns per frame; queries_mean and queries_max the
// world's segment queries and line queries per frame; spheres_mean the sphere tests; in_mode the
// share of timed frames that ended in the mode they began in. No peer: the figures stand alone.
// They run on the box world test double (every box in a list, empty clips), below the in-level
// cost: the names say so.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "bench/hero_yard.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;
using M = zelvan_mode;

constexpr float frame_dt = bench_support::hero_yard::frame_dt;

// The movement clips the five modes play, beside the yard's own.
constexpr bench_support::clip_length mode_clips[] = {
    {"JOCKEY_F", 1.0f}, {"JUMP_TO_RUN", 0.3f}, {"RUN_TO_IDLE_MID", 0.3f}, {"RUN_TO_IDLE_RIGHT", 0.3f},
    {"RUN_180_TURN_TO_IDLE", 0.4f}, {"IDLE_180_TURN", 0.5f}, {"FALLING", 1.0f}, {"JUMP_FLY", 0.5f},
    {"RUN_1M_LEDGE", 0.6f}, {"RUN_1M_HURDLE", 0.6f}, {"CROUCH_IDLE", 1.0f}, {"RUN_TO_SWING", 0.5f},
    {"IDLE_TO_SWING", 0.5f}, {"JUMP_TAKEOFF", 0.1f}, {"RUN_JUMP_TAKEOFF", 0.1f}, {"CROUCH_JUMP_TAKEOFF", 0.1f},
    {"JUMP_FLIP", 0.4f}, {"JUMP_LAND", 0.3f}, {"LAND", 0.3f}, {"JUMP_TO_SWING", 0.3f},
    {"FALL_TO_SWING", 0.3f}, {"JUMP_TO_CROUCH_CEILING", 0.3f}, {"SWING_BREAK_FLIP", 0.4f}, {"R_SWING", 1.0f},
    {"L_SWING", 1.0f}, {"R_SWING_FAST", 1.0f}, {"L_SWING_FAST", 1.0f}, {"R_SWING_LAND", 0.3f},
    {"L_SWING_LAND", 0.3f}, {"SWING_BREAK_R", 0.4f}, {"SWING_BREAK_L", 0.4f}, {"R_SWING_TO_CROUCH", 0.3f},
    {"L_SWING_TO_CROUCH", 0.3f}, {"R_SWING_BOUNCE_R", 0.3f}, {"R_SWING_BOUNCE_L", 0.3f}, {"L_SWING_BOUNCE_R", 0.3f},
    {"L_SWING_BOUNCE_L", 0.3f}, {"IDLE_TO_CROUCH", 0.3f}, {"RUN_TO_CRAWL", 0.4f}, {"FALL_TO_CROUCH", 0.3f},
    {"CROUCH_TO_CRAWL", 0.2f}, {"CROUCH_TO_CRAWL_TIGHT", 0.2f}, {"CRAWL_R", 0.4f}, {"CRAWL_L", 0.4f},
    {"CRAWL_TIGHT", 0.4f}, {"CRAWL_R_TO_CROUCH", 0.2f}, {"CRAWL_L_TO_CROUCH", 0.2f}, {"CRAWL_TIGHT_TO_CROUCH", 0.2f},
    {"CROUCH_TO_IDLE", 0.3f}, {"CROUCH_TO_SWING", 0.3f}, {"CRAWL_180_TURN", 0.5f}, {"CRAWL_INT_TRANS", 0.8f},
    {"CRAWL_INT_TRANS_135", 0.8f}, {"CRAWL_INT_TRANS_L", 0.8f}, {"CRAWL_INT_TRANS_R", 0.8f},
    {"CRAWL_INT_TRANS_TIGHT", 0.8f}, {"CRAWL_INT_TRANS_TO_IDLE", 0.8f}, {"CRAWL_EXT_TRANS", 0.8f},
    {"CRAWL_EXT_TRANS_L", 0.8f}, {"CRAWL_EXT_TRANS_R", 0.8f}, {"CRAWL_EXT_TRANS_TIGHT", 0.8f},
    {"CRAWL_EXT_TRANS_TO_IDLE", 0.8f}, {"CRAWL_EXT_TRANS_TO_IDLE_TIGHT", 0.8f},
    {"CRAWL_EXT_TRANS_HOP_FENCE_TO_IDLE", 1.0f}};

const vector3d wall_face_start(-35.0f, 4.0f, -0.5f);
const vector3d air_start(-15.0f, 10.0f, 0.0f);
const vector3d swing_start(0.0f, 30.0f, 0.0f);
const vector3d run_start(0.0f, 1.0f, 0.0f);
constexpr float crawl_speed = 2.0f;

class mode_yard {
public:
  mode_yard(int idlers, M measured) : yard(idlers, mode_clips), mode(measured) {
    yard.level.add_box(vector3d(-40, 0, 0), vector3d(-30, 12, 2));
    yard.level.add_box(vector3d(-10, 45, -10), vector3d(10, 47, 40));
    yard.level.add_box(vector3d(-2, 0, 0.9f), vector3d(2, 0.8f, 1.1f));
    hero = yard.hero;
    hero->vehicle_suckin_radius = 100.0f;
    physical_interface& p = *yard.hero_entity->physical.get();
    p.mass = 1.0f;
    p.flags |= physical_interface::ENABLED | physical_interface::GRAVITY;
    yard.hero_entity->set_stationary(false);
  }

  // Puts the hero back in the mode (running untimed frames where the mode needs an entry), then
  // times his frame. Answers whether he was in the mode when the timed frame began.
  bool frame(double& seconds, int64_t& segments, int64_t& spheres, bool& stayed) {
    yard.world_frame();
    if (!prepare()) return false;
    stick_forward();
    const int64_t s0 = yard.level.segments();
    const int64_t p0 = yard.level.sweeps;
    const auto t0 = clock_type::now();
    hero->frame_advance(frame_dt);
    hero->adjust_bones(frame_dt);
    const auto t1 = clock_type::now();
    seconds = std::chrono::duration<double>(t1 - t0).count();
    segments = yard.level.segments() - s0;
    spheres = yard.level.sweeps - p0;
    stayed = hero->current_mode == mode;
    return true;
  }

  bench_support::hero_yard yard;
  zelvan_locomotion* hero = nullptr;
  const M mode;

private:
  entity& body() { return *yard.hero_entity; }
  physical_interface& phys() { return *yard.hero_entity->physical.get(); }

  void stick_forward() {
    hero->stick_x = hero->prev_stick_x = 0.0f;
    hero->stick_y = hero->prev_stick_y = -1.0f;
    hero->stick_magnitude = 1.0f;
    hero->stick_angle = 0.0f;
    hero->running = hero->was_running = 1;
  }
  void place(const vector3d& facing, const vector3d& up, const vector3d& at) {
    body().set_abs_po(build_po(facing, up, at));
    body().update_last_po();
  }
  bool prepare() {
    physical_interface& p = phys();
    switch (mode) {
      case M::RUN:
        place(vector3d(0, 0, 1), vector3d(0, 1, 0), run_start);
        p.on_floor = true;
        p.velocity = vector3d(0, 0, 0);
        // The vault stays off so that every frame runs the whole obstacle test.
        hero->obstacle_time = 0.0f;
        if (hero->current_mode != M::RUN) hero->current_mode = hero->previous_mode = M::RUN;
        return true;
      case M::JUMP:
      case M::FALL:
        place(vector3d(0, 0, 1), vector3d(0, 1, 0), air_start);
        p.on_floor = false;
        p.velocity = vector3d(0, -1, 0);
        hero->current_mode = hero->previous_mode = mode;
        hero->jump_button.update(frame_dt, 1.0f, 0.0f);
        return true;
      case M::SWING:
        if (hero->current_mode == M::SWING) return true;
        place(vector3d(0, 0, 1), vector3d(0, 1, 0), swing_start);
        p.on_floor = false;
        p.velocity = vector3d(0, -5, 0);
        hero->current_mode = hero->previous_mode = M::FALL;
        hero->swing_button.update(frame_dt, 1.0f, 1.0f);
        stick_forward();
        hero->frame_advance(frame_dt);
        hero->swing_button = axis_button{hero->swing_button.control_id};
        return hero->current_mode == M::SWING;
      case M::CRAWL: {
        const vector3d at = body().get_abs_position();
        const bool on_wall = at.y > 1.0f && at.y < 11.8f && at.x > -40.0f && at.x < -30.0f && at.z < 0.0f && at.z > -1.0f;
        if (hero->current_mode == M::CRAWL && on_wall) {
          // The step's root motion up the wall, as a crawl clip would carry him.
          const vector3d step(0.0f, crawl_speed * frame_dt, 0.0f);
          body().update_last_po();
          body().set_abs_position(at + step);
          body().start_timed_translate(step, frame_dt);
          return true;
        }
        place(vector3d(0, 1, 0), vector3d(0, 0, -1), wall_face_start);
        p.floor_offset = 0.5f;
        p.on_floor = true;
        p.flags |= physical_interface::SURFACE_FLOOR;
        p.flags &= ~physical_interface::GRAVITY;
        hero->current_mode = hero->previous_mode = M::CRAWL;
        return true;
      }
      default:
        return false;
    }
  }
};

void hero_frame_in_mode(benchmark::State& state, M mode) {
  const int idlers = static_cast<int>(state.range(0));
  mode_yard y(idlers, mode);
  double seconds = 0.0;
  int64_t segments = 0, spheres = 0;
  bool stayed = false;
  for (int i = 0; i < 120; ++i) y.frame(seconds, segments, spheres, stayed);
  double total = 0.0, worst = 0.0;
  int64_t frames = 0, refused = 0, kept = 0, all_segments = 0, most_segments = 0, all_spheres = 0;
  for (auto _ : state) {
    if (!y.frame(seconds, segments, spheres, stayed)) {
      // The mode could not be entered: nothing was timed.
      ++refused;
      state.SetIterationTime(0.0);
      continue;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    worst = std::max(worst, seconds);
    all_segments += segments;
    most_segments = std::max(most_segments, segments);
    all_spheres += spheres;
    kept += stayed ? 1 : 0;
    ++frames;
  }
  const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
  state.counters["time_mean_ns"] = total / n * 1e9;
  state.counters["time_max_ns"] = worst * 1e9;
  state.counters["queries_mean"] = static_cast<double>(all_segments) / n;
  state.counters["queries_max"] = static_cast<double>(most_segments);
  state.counters["spheres_mean"] = static_cast<double>(all_spheres) / n;
  state.counters["in_mode"] = static_cast<double>(kept) / n;
  if (refused > 0) state.SetLabel("mode refused " + std::to_string(refused) + " times");
}

void BM_box_world_hero_frame_RUN(benchmark::State& state) { hero_frame_in_mode(state, M::RUN); }
void BM_box_world_hero_frame_JUMP(benchmark::State& state) { hero_frame_in_mode(state, M::JUMP); }
void BM_box_world_hero_frame_FALL(benchmark::State& state) { hero_frame_in_mode(state, M::FALL); }
void BM_box_world_hero_frame_SWING(benchmark::State& state) { hero_frame_in_mode(state, M::SWING); }
void BM_box_world_hero_frame_CRAWL(benchmark::State& state) { hero_frame_in_mode(state, M::CRAWL); }

#define ZV_HERO_MODE_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kNanosecond)
ZV_HERO_MODE_BENCH(BM_box_world_hero_frame_RUN);
ZV_HERO_MODE_BENCH(BM_box_world_hero_frame_JUMP);
ZV_HERO_MODE_BENCH(BM_box_world_hero_frame_FALL);
ZV_HERO_MODE_BENCH(BM_box_world_hero_frame_SWING);
ZV_HERO_MODE_BENCH(BM_box_world_hero_frame_CRAWL);

}  // namespace
