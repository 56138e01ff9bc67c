// The script class entity beside direct C++ and Lua 5.4, side by side in one run, in a world of two
// rooms (the calls that refile find the entity's region):
// - get_abs_position() and set_rel_position(vector3d) through the real dispatch (a script loop of
//   100 000 calls on one entity) beside the same C++ body called directly and beside a Lua loop
//   calling a C function with that body registered with lua_register (the entity as light user
//   data); an empty loop of each for the loop's own cost. Counters: time per call, heap calls per
//   call;
// - n threads each driving its own entity with wait_translate, one script pass per iteration,
//   beside the same step of each move made by direct C++ calls (time per entity);
// - n threads parked in wait_prox(vector3d,num), one pass per iteration, beside n Lua coroutines
//   each resumed once and polling the same distance test from a C function before it yields;
// - heap calls per pass (or per frame of direct moves) in steady state, for n of 100, 1 000 and
//   4 000;
// - los_check and col_check through the dispatch (a loop of calls from the lobby into the roof)
//   beside the same world_segment_query called directly; get_ifc_num("HIT_POINTS") through the
//   dispatch beside the damage interface's hit points read directly;
// - n threads in wait_change_render_color, one pass per iteration, beside the same colour writes
//   made directly, for n of 200, 1 000 and 4 000 (heap calls per frame: the goal is none);
// - 500 threads parked in wait_play_anim (each on its own entity playing a clip far longer than the
//   run), in wait_change_color (each on its own light) and in wait_camera_set_roll (each on its
//   own scripted-camera object), one pass per iteration, beside the same per-frame work done by
//   direct C++ calls (the kept animation looked up by its handle and tested; the colour and the
//   roll stepped and set): the wait's own cost is the difference. Heap calls per frame: the goal
//   is none.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/script_bench.h"
#include "core/base/ftol.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/anim_player.h"
#include "visual/camera/cameras.h"
#include "visual/entity_anim.h"
#include "visual/light/light.h"
#include "visual/light/light_kinds.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"
#include "world/terrain/terrain.h"

namespace {

using zv::entity;
using zv::vector3d;

constexpr int loop_calls = 100000;
constexpr float frame_dt = 1.0f / 60.0f;

const char* const rooms_terx =
    "regions\nregion LOBBY meshfile lobby\nregion ROOF meshfile roof\nchunkend\nportals\nchunkend\n"
    "bsp_node 3\nbsp_sect 2\nbsp_tree\n0 0 0 1 0 0 left right\n0 0 0 0 1 0 sector LOBBY null null\n"
    "0 0 0 0 1 0 sector ROOF null null\nchunkend\n";

// One loop of loop_calls iterations around body, with the entity as the function's argument.
std::string loop_function(const std::string& name, const std::string& body) {
  return zv::bench::loop_function(name, "entity", body, loop_calls);
}

std::string script_source() {
  std::string s = "object _bench global\nstatic 16\nfunc _bench()\n  RET\n";
  s += loop_function("empty_loop", "");
  s += loop_function("abs_position", "  PSH SPR -8\n  BSL LFR entity get_abs_position()\n  POP.12\n");
  s += loop_function("rel_position",
                     "  PSH SPR -8\n  PSH NUM -2\n  PSH NUM 1\n  PSH NUM 3\n  BSL LFR entity set_rel_position(vector3d)\n");
  s += loop_function("los", "  PSH NUM -2\n  PSH NUM 1\n  PSH NUM 0\n  PSH NUM 2\n  PSH NUM 1\n  PSH NUM 0\n"
                            "  BSL LFR _global_slc los_check(vector3d,vector3d)\n  POP\n");
  s += loop_function("col", "  PSH NUM -2\n  PSH NUM 1\n  PSH NUM 0\n  PSH NUM 2\n  PSH NUM 1\n  PSH NUM 0\n"
                            "  PSH NUM 8229\n  BSL LFR _global_slc col_check(vector3d,vector3d,num)\n  POP\n");
  s += loop_function("hit_points", "  PSH SPR -8\n  PSH STR \"HIT_POINTS\"\n  BSL LFR entity get_ifc_num(str)\n  POP\n");
  // A fade far longer than any run: a colour write every frame.
  s += "func fade(entity)\n  PSH SPR -4\n  PSH NUM 0.5\n  PSH NUM 0.25\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 1e6\n"
       "  BSL LFR entity wait_change_render_color(vector3d,num,num)\n  RET\n";
  // A slow drive: one step a frame for a very long time.
  s += "func drive(entity)\n  PSH SPR -4\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 1000\n  PSH NUM 1e6\n"
       "  BSL LFR entity wait_translate(vector3d,num)\n  RET\n";
  // Parked on a clip that outlasts any run (the world's animations are not advanced here).
  s += "func anim(entity)\n  PSH SPR -4\n  PSH STR \"long\"\n  BSL LFR entity wait_play_anim(str)\n  POP\n  RET\n";
  // A colour change and a roll far longer than any run: a step every frame.
  s += "func colour(entity)\n  PSH SPR -4\n  PSH NUM 1\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 0\n"
       "  PSH NUM 1e6\n  BSL LFR entity wait_change_color(vector3d,vector3d,num)\n  RET\n";
  s += "func roll(entity)\n  PSH SPR -4\n  PSH NUM 1\n  PSH NUM 1e6\n  BSL LFR entity wait_camera_set_roll(num,num)\n  RET\n";
  // Parked: the point is never reached.
  s += "func prox(entity)\n  PSH SPR -4\n  PSH NUM 1000\n  PSH NUM 1\n  PSH NUM 0\n  PSH NUM 2\n"
       "  BSL LFR entity wait_prox(vector3d,num)\n  RET\n";
  return s;
}

struct world_env {
  world_env() {
    gfx.install();
    zv::install_script_library();
    zv::get_scriptlib_services().register_script_library();
    table.resolve_parents();
    folder = zv::bench::make_temp_folder("entity");
    files.set_root_name(zv::pooled_string((folder + "\\").c_str()));
    std::filesystem::create_directories(folder + "/rooms");
    std::ofstream(folder + "/rooms/rooms.terx") << rooms_terx;
    zv::install_anim_services();
    zv::install_entity_frame_services();
    zv::install_lights();
    world = std::make_unique<zv::world_dynamics_system>();
    world->level_terrain_data = new zv::terrain(zv::pooled_string("rooms\\rooms.terx"));
    world->level_space = world->level_terrain_data;
    // The long clip: one root moving a metre a second for a million seconds.
    {
      zv::tools::anmx_description d;
      d.length = 1e6f;
      const int r = d.add_root("");
      d.node(r).has_prs = true;
      d.node(r).positions = {{0.0f, 0, 0, 0}, {1e6f, 1e6f, 0, 0}};
      const std::string bytes = zv::tools::anmx_bytes(d);
      std::ofstream(folder + "/long.anml", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!zv::get_anim_player_hooks().load(zv::pooled_string("long"))) std::abort();
    }
    zv::bench::write_script(folder, "bench", script_source());
    zv::bench::load_bench(exe, object, instance);
    exe.frame_dt = frame_dt;
  }
  ~world_env() {
    instance->threads.clear();
    entities.clear();
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // A plain entity at p, filed where it stands.
  entity* make(const vector3d& p) {
    auto e = std::make_unique<entity>(zv::entity_id(), zv::entity_flavor::ENTITY, 0u);
    e->set_rel_position(p);
    e->compute_sector(world->level_space, false);
    entities.push_back(std::move(e));
    return entities.back().get();
  }
  zv::script_object_function* function(const char* sig) { return zv::bench::script_function(object, sig); }
  zv::vm_thread* spawn(const char* sig, entity* e) {
    zv::vm_thread* t = instance->spawn_thread(function(sig));
    t->stack.push_word(e->script_handle());
    return t;
  }
  void run(const char* sig, entity* e) {
    zv::vm_thread* t = spawn(sig, e);
    if (!t->run()) std::abort();
    instance->threads.clear();
  }
  // n entities in a line along z in the lobby.
  std::vector<entity*> line(int n) {
    std::vector<entity*> out;
    for (int i = 0; i < n; ++i) out.push_back(make(vector3d(-2.0f, 1.0f, 0.01f * static_cast<float>(i))));
    return out;
  }
  // n lights and n scripted-camera objects in the lobby, kept like the plain entities.
  std::vector<entity*> lights(int n) {
    std::vector<entity*> out;
    for (int i = 0; i < n; ++i) {
      entities.push_back(std::make_unique<zv::light>(zv::entity_id(), 0u));
      entities.back()->set_light_color(zv::colorf(1, 1, 1, 1));
      out.push_back(place(*entities.back(), i));
    }
    return out;
  }
  std::vector<entity*> cameras(int n) {
    std::vector<entity*> out;
    for (int i = 0; i < n; ++i) {
      entities.push_back(std::make_unique<zv::quillo_camera>(zv::entity_id(), zv::entity_flavor::QUILLO_CAMERA));
      out.push_back(place(*entities.back(), i));
    }
    return out;
  }
  entity* place(entity& e, int i) {
    e.set_rel_position(vector3d(-2.0f, 1.0f, 0.01f * static_cast<float>(i)));
    e.compute_sector(world->level_space, false);
    return &e;
  }
  void drop_entities() { entities.clear(); }

  std::string folder;
  zv::gfx_recorder gfx;  // the world hands its fog to the renderer
  zv::file_manager files{zv::file_manager_modes{false, false}};
  zv::script_class_table table;
  zv::signal_manager signals;
  zv::entity_registry registry;
  zv::body_part_table body_parts;
  std::unique_ptr<zv::world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
  zv::script_executable exe;
  zv::script_object* object = nullptr;
  zv::script_object_instance* instance = nullptr;
};

world_env& env() {
  static world_env e;
  return e;
}

// ---- The bodies, called directly ------------------------------------------------------------------

vector3d get_abs_position_body(entity& e) { return e.get_abs_position(); }

// set_rel_position(vector3d) without the dispatch: the same rules, in the same order.
void set_rel_position_body(entity& e, const vector3d& p) {
  namespace es = zv::entity_script;
  es::leave_floor(e);
  es::place_rel_position(e, p);
  es::after_placing(e, es::refiling::now);
  e.update_last_po();
}

// One frame of wait_translate's step, made directly.
void translate_step(entity& e, const vector3d& offset, float& remaining) {
  namespace es = zv::entity_script;
  const float dt = frame_dt * zv::entity_time_scale(e);
  const vector3d s = offset * (dt / remaining);
  remaining -= dt;
  es::leave_floor(e);
  zv::po t;
  t.make_translate(s);
  e.start_timed_transform(t, dt);
  es::place_rel_po(e, t * e.rel_po);
  es::after_placing(e, es::refiling::later);
}

// ---- Lua ------------------------------------------------------------------------------------------

using zv::bench::lua_allocations;

entity& entity_arg(lua_State* L) { return *static_cast<entity*>(lua_touserdata(L, 1)); }

int lua_abs_position(lua_State* L) {
  const vector3d p = get_abs_position_body(entity_arg(L));
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.y);
  lua_pushnumber(L, p.z);
  return 3;
}
int lua_set_rel_position(lua_State* L) {
  set_rel_position_body(entity_arg(L), vector3d(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)),
                                                static_cast<float>(lua_tonumber(L, 4))));
  return 0;
}
// The proximity test of wait_prox: strictly inside the distance.
int lua_near(lua_State* L) {
  const vector3d a = entity_arg(L).get_abs_position();
  const vector3d p(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)),
                   static_cast<float>(lua_tonumber(L, 4)));
  const float r = static_cast<float>(lua_tonumber(L, 5));
  lua_pushboolean(L, r * r > (a - p).length2());
  return 1;
}

const char* const lua_source = R"(
local n = 100000
function empty_loop(e) for i = 1, n do end end
function abs_position(e) for i = 1, n do local x, y, z = abs_position_c(e) end end
function rel_position(e) for i = 1, n do rel_position_c(e, -2, 1, 3) end end
function prox(e) while not near_c(e, 1000, 1, 0, 2) do coroutine.yield() end end
)";

struct lua_env {
  lua_env()
      : L(zv::bench::open_lua(
            lua_newstate(zv::bench::counting_alloc, nullptr),
            {{"abs_position_c", lua_abs_position}, {"rel_position_c", lua_set_rel_position}, {"near_c", lua_near}},
            lua_source)) {}
  ~lua_env() { lua_close(L); }
  void call(const char* fn, entity* e) {
    lua_getglobal(L, fn);
    lua_pushlightuserdata(L, e);
    lua_call(L, 1, 0);
  }
  lua_State* L;
};

lua_env& lua() {
  static lua_env e;
  return e;
}

// ---- Cheap calls ----------------------------------------------------------------------------------

void per_call_counters(benchmark::State& state, double heap_calls) {
  const double total = static_cast<double>(state.iterations()) * loop_calls;
  state.counters["per_call"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap/call"] = heap_calls / total;
}

void script_calls(benchmark::State& state, const char* sig) {
  world_env& w = env();
  entity* e = w.make(vector3d(-2, 1, 0));
  w.run(sig, e);  // warm
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) w.run(sig, e);
  per_call_counters(state, static_cast<double>(zv::mem_heap_calls() - heap));
  w.drop_entities();
}

void lua_calls(benchmark::State& state, const char* fn) {
  world_env& w = env();
  lua_env& l = lua();
  entity* e = w.make(vector3d(-2, 1, 0));
  l.call(fn, e);
  const long long heap = lua_allocations;
  for (auto _ : state) l.call(fn, e);
  per_call_counters(state, static_cast<double>(lua_allocations - heap));
  w.drop_entities();
}

void BM_script_empty_loop(benchmark::State& s) { script_calls(s, "empty_loop(entity)"); }
void BM_lua_empty_loop(benchmark::State& s) { lua_calls(s, "empty_loop"); }
void BM_script_get_abs_position(benchmark::State& s) { script_calls(s, "abs_position(entity)"); }
void BM_lua_get_abs_position(benchmark::State& s) { lua_calls(s, "abs_position"); }
void BM_script_set_rel_position(benchmark::State& s) { script_calls(s, "rel_position(entity)"); }
void BM_lua_set_rel_position(benchmark::State& s) { lua_calls(s, "rel_position"); }

void BM_script_los_check(benchmark::State& s) { script_calls(s, "los(entity)"); }
void BM_script_col_check(benchmark::State& s) { script_calls(s, "col(entity)"); }

// call() loop_calls times an iteration, then the per-call counters; the entities made go after.
template <class Call>
void direct_calls(benchmark::State& state, world_env& w, Call&& call) {
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (int i = 0; i < loop_calls; ++i) call();
  }
  per_call_counters(state, static_cast<double>(zv::mem_heap_calls() - heap));
  w.drop_entities();
}

// The query both checks make, from the lobby into the roof.
void BM_direct_world_segment_query(benchmark::State& state) {
  world_env& w = env();
  zv::level_world* world = zv::level_world::instance;
  const vector3d a(-2, 1, 0);
  const vector3d b(2, 1, 0);
  zv::level_region_entry* entry = world->get_terrain()->find_region_entry(a);
  direct_calls(state, w, [&] {
    vector3d point;
    vector3d normal;
    entity* hit = nullptr;
    benchmark::DoNotOptimize(world->world_segment_query(a, b, entry, 0x2025, point, normal, nullptr, &hit));
  });
}

void BM_script_get_ifc_num_hit_points(benchmark::State& state) {
  world_env& w = env();
  entity* e = w.make(vector3d(-2, 1, 0));
  e->damage.adopt(new zv::damage_interface(e));
  w.run("hit_points(entity)", e);  // warm
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) w.run("hit_points(entity)", e);
  per_call_counters(state, static_cast<double>(zv::mem_heap_calls() - heap));
  w.drop_entities();
}

void BM_direct_damage_hit_points(benchmark::State& state) {
  world_env& w = env();
  entity* e = w.make(vector3d(-2, 1, 0));
  auto* d = new zv::damage_interface(e);
  e->damage.adopt(d);
  direct_calls(state, w, [&] {
    benchmark::DoNotOptimize(static_cast<float>(d->hit_points.value));
    benchmark::ClobberMemory();
  });
}

void BM_direct_get_abs_position(benchmark::State& state) {
  world_env& w = env();
  entity* e = w.make(vector3d(-2, 1, 0));
  direct_calls(state, w, [&] { benchmark::DoNotOptimize(get_abs_position_body(*e)); });
}

void BM_direct_set_rel_position(benchmark::State& state) {
  world_env& w = env();
  entity* e = w.make(vector3d(-2, 1, 0));
  direct_calls(state, w, [&] {
    set_rel_position_body(*e, vector3d(-2, 1, 3));
    benchmark::ClobberMemory();
  });
}

// ---- Many threads, one pass per iteration --------------------------------------------------------

void per_entity_counters(benchmark::State& state, int n, uint64_t heap) {
  state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap/frame"] =
      static_cast<double>(zv::mem_heap_calls() - heap) / static_cast<double>(state.iterations());
}

void script_pass(benchmark::State& state, const char* sig) {
  world_env& w = env();
  const int n = static_cast<int>(state.range(0));
  for (entity* e : w.line(n)) w.spawn(sig, e);
  w.exe.run(frame_dt, false);  // every thread is now waiting
  w.exe.run(frame_dt, false);  // and has taken its first step
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) w.exe.run(frame_dt, false);
  per_entity_counters(state, n, heap);
  w.instance->threads.clear();
  w.drop_entities();
}

void BM_script_threads_in_wait_translate(benchmark::State& s) { script_pass(s, "drive(entity)"); }
void BM_script_threads_in_wait_prox(benchmark::State& s) { script_pass(s, "prox(entity)"); }
void BM_script_threads_in_wait_change_render_color(benchmark::State& s) { script_pass(s, "fade(entity)"); }

// One frame of each fade made directly: the interpolated colour of the elapsed time, clamped and
// written as bytes.
void BM_direct_render_color_writes(benchmark::State& state) {
  world_env& w = env();
  const int n = static_cast<int>(state.range(0));
  const std::vector<entity*> faded = w.line(n);
  const float target[4] = {0.5f, 0.25f, 0.0f, 0.0f};
  const float duration = 1e6f;
  std::vector<float> elapsed(faded.size(), 0.0f);
  auto step = [&](size_t i) {
    entity& e = *faded[i];
    elapsed[i] = std::min(elapsed[i] + frame_dt * zv::entity_time_scale(e), duration);
    const float f = elapsed[i] / duration;
    uint8_t bytes[4];
    for (int c = 0; c < 4; ++c) {
      const float v = 1.0f + (target[c] - 1.0f) * f;
      bytes[c] = static_cast<uint8_t>(zv::ftol_truncate(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    e.set_render_color(zv::color32(bytes[0], bytes[1], bytes[2], bytes[3]));
  };
  for (size_t i = 0; i < faded.size(); ++i) step(i);
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < faded.size(); ++i) step(i);
  }
  per_entity_counters(state, n, heap);
  w.drop_entities();
}

void BM_direct_translate_steps(benchmark::State& state) {
  world_env& w = env();
  const int n = static_cast<int>(state.range(0));
  const std::vector<entity*> moved = w.line(n);
  std::vector<float> remaining(moved.size(), 1e6f);
  const vector3d offset(0, 0, 1000);
  for (size_t i = 0; i < moved.size(); ++i) translate_step(*moved[i], offset, remaining[i]);
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < moved.size(); ++i) translate_step(*moved[i], offset, remaining[i]);
  }
  per_entity_counters(state, n, heap);
  w.drop_entities();
}

// ---- The visual waits: 500 threads beside the same work done directly ---------------------------

constexpr int visual_waiters = 500;

// script_pass over entities made by make(n).
template <class Make>
void visual_pass(benchmark::State& state, const char* sig, Make make) {
  world_env& w = env();
  for (entity* e : make(w, visual_waiters)) w.spawn(sig, e);
  w.exe.run(frame_dt, false);  // every thread is now waiting
  w.exe.run(frame_dt, false);  // and has taken its first step
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) w.exe.run(frame_dt, false);
  per_entity_counters(state, visual_waiters, heap);
  w.instance->threads.clear();
  w.drop_entities();
}

void BM_script_threads_in_wait_play_anim(benchmark::State& s) {
  visual_pass(s, "anim(entity)", [](world_env& w, int n) { return w.line(n); });
}
void BM_script_threads_in_wait_change_color(benchmark::State& s) {
  visual_pass(s, "colour(entity)", [](world_env& w, int n) { return w.lights(n); });
}
void BM_script_threads_in_wait_camera_set_roll(benchmark::State& s) {
  visual_pass(s, "roll(entity)", [](world_env& w, int n) { return w.cameras(n); });
}

// The clip started on each entity as wait_play_anim starts it, then each frame the animation looked
// up by its handle and tested.
void BM_direct_play_anim_checks(benchmark::State& state) {
  world_env& w = env();
  std::vector<uint32_t> handles;
  for (entity* e : w.line(visual_waiters)) {
    zv::entity_anim* a = e->play_anim_slot0(zv::pooled_string("long"), 0.0f, zv::anim_ctrl::ALWAYS_ANIMATE, -1);
    if (a == nullptr) std::abort();
    handles.push_back(a->script_handle());
  }
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (uint32_t h : handles) {
      zv::entity_anim* a = zv::entity_anim::from_script_handle(h);
      benchmark::DoNotOptimize(a == nullptr || a->played_out());
    }
  }
  per_entity_counters(state, visual_waiters, heap);
  w.drop_entities();
}

// Each light's colour and additive colour stepped toward red over the entity's time and set.
void BM_direct_light_color_steps(benchmark::State& state) {
  world_env& w = env();
  const std::vector<entity*> lit = w.lights(visual_waiters);
  struct fade {
    zv::colorf colour, additive;
    float elapsed = 0.0f;
  };
  std::vector<fade> fades;
  for (entity* e : lit) fades.push_back({e->get_light_color(), e->get_light_additive_color()});
  const float seconds = 1e6f;
  const auto toward = [](float a, float b, float t) { return a + (b - a) * t; };
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < lit.size(); ++i) {
      entity& e = *lit[i];
      fade& f = fades[i];
      f.elapsed = std::min(f.elapsed + frame_dt * zv::entity_time_scale(e), seconds);
      const float t = f.elapsed / seconds;
      e.set_light_color(zv::colorf(toward(f.colour.r, 1, t), toward(f.colour.g, 0, t), toward(f.colour.b, 0, t), 0.0f));
      e.set_light_additive_color(
          zv::colorf(toward(f.additive.r, 0, t), toward(f.additive.g, 0, t), toward(f.additive.b, 0, t), 0.0f));
    }
  }
  per_entity_counters(state, visual_waiters, heap);
  w.drop_entities();
}

// Each camera's roll stepped toward 1 over the entity's time and set.
void BM_direct_camera_roll_steps(benchmark::State& state) {
  world_env& w = env();
  const std::vector<entity*> cams = w.cameras(visual_waiters);
  std::vector<float> start(cams.size()), elapsed(cams.size(), 0.0f);
  for (size_t i = 0; i < cams.size(); ++i) start[i] = static_cast<zv::quillo_camera&>(*cams[i]).roll;
  const float seconds = 1e6f;
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < cams.size(); ++i) {
      entity& e = *cams[i];
      elapsed[i] += frame_dt * zv::entity_time_scale(e);
      e.camera_set_roll(start[i] + (elapsed[i] / seconds) * (1.0f - start[i]));
    }
  }
  per_entity_counters(state, visual_waiters, heap);
  w.drop_entities();
}

void BM_lua_coroutines_polling_proximity(benchmark::State& state) {
  world_env& w = env();
  lua_env& l = lua();
  const int n = static_cast<int>(state.range(0));
  std::vector<lua_State*> coroutines;
  std::vector<int> refs;
  for (entity* e : w.line(n)) {
    lua_State* co = lua_newthread(l.L);
    refs.push_back(luaL_ref(l.L, LUA_REGISTRYINDEX));
    lua_getglobal(co, "prox");
    lua_pushlightuserdata(co, e);
    int results = 0;
    lua_resume(co, l.L, 1, &results);  // to its first yield
    coroutines.push_back(co);
  }
  const long long lua_heap = lua_allocations;
  const uint64_t heap = zv::mem_heap_calls();
  for (auto _ : state) {
    for (lua_State* co : coroutines) {
      int results = 0;
      lua_resume(co, l.L, 0, &results);
    }
  }
  per_entity_counters(state, n, heap);
  state.counters["lua_heap/frame"] =
      static_cast<double>(lua_allocations - lua_heap) / static_cast<double>(state.iterations());
  for (int r : refs) luaL_unref(l.L, LUA_REGISTRYINDEX, r);
  lua_gc(l.L, LUA_GCCOLLECT);
  w.drop_entities();
}

}  // namespace

BENCHMARK(BM_script_empty_loop);
BENCHMARK(BM_lua_empty_loop);
BENCHMARK(BM_script_get_abs_position);
BENCHMARK(BM_direct_get_abs_position);
BENCHMARK(BM_lua_get_abs_position);
BENCHMARK(BM_script_set_rel_position);
BENCHMARK(BM_direct_set_rel_position);
BENCHMARK(BM_lua_set_rel_position);
BENCHMARK(BM_script_los_check);
BENCHMARK(BM_script_col_check);
BENCHMARK(BM_direct_world_segment_query);
BENCHMARK(BM_script_get_ifc_num_hit_points);
BENCHMARK(BM_direct_damage_hit_points);
BENCHMARK(BM_script_threads_in_wait_translate)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(BM_direct_translate_steps)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(BM_script_threads_in_wait_prox)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(BM_lua_coroutines_polling_proximity)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(BM_script_threads_in_wait_change_render_color)->Arg(200)->Arg(1000)->Arg(4000);
BENCHMARK(BM_direct_render_color_writes)->Arg(200)->Arg(1000)->Arg(4000);
BENCHMARK(BM_script_threads_in_wait_play_anim);
BENCHMARK(BM_direct_play_anim_checks);
BENCHMARK(BM_script_threads_in_wait_change_color);
BENCHMARK(BM_direct_light_color_steps);
BENCHMARK(BM_script_threads_in_wait_camera_set_roll);
BENCHMARK(BM_direct_camera_roll_steps);
