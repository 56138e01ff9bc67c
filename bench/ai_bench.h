#pragma once
// The common stage of the AI benchmarks: a scratch data folder behind a file manager, the
// registries, a recording renderer, the AI core followed by the installers a benchmark names (its
// goals, the items), the animation and frame services, and the world. The benchmark adds its own
// level (a box world) and bodies and, in its destructor, drops them and the running level before
// this stage resets the world; ai_box_stage does that for a box world and the bodies it owns.
// Beside the stage: make_ai_body for a body's interfaces, a box world counting its segment tests,
// and the timing helpers (a timed frame loop, a timed AI pass, a run's frame-time summary).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/ai_interface.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "bench/file_folder.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace zv::bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// body() timed as one AI pass: its seconds pushed onto SECONDS, then the heap blocks taken since it
// began (the push's among them) added to HEAP.
template <class Body>
void time_pass(std::vector<double>& seconds, uint64_t& heap, Body&& body) {
  const uint64_t h = mem_heap_calls();
  const auto t0 = std::chrono::steady_clock::now();
  body();
  seconds.push_back(seconds_since(t0));
  heap += mem_heap_calls() - h;
}

// The frame times of a run: their sum and the 99th percentile (by rank among the frames counted).
struct frame_summary {
  double sum = 0.0;
  double p99 = 0.0;
};
inline frame_summary summarize(std::vector<double> seconds, double frames) {
  std::sort(seconds.begin(), seconds.end());
  frame_summary out;
  for (double s : seconds) out.sum += s;
  out.p99 = seconds[static_cast<size_t>(0.99 * (frames - 1))];
  return out;
}

// What heap_per_frame counts: the heap blocks of the whole timed loop, or of the frames alone.
enum class heap_count { whole_loop, within_frames };

// frame(true) once an iteration, its answer the iteration's time (for UseManualTime), and
// heap_per_frame set; the number of frames timed.
template <class Frame>
double time_frames(benchmark::State& state, Frame&& frame, heap_count counted = heap_count::whole_loop) {
  const uint64_t loop_start = mem_heap_calls();
  uint64_t within = 0;
  int timed = 0;
  for (auto _ : state) {
    const uint64_t before = counted == heap_count::within_frames ? mem_heap_calls() : 0;
    state.SetIterationTime(frame(true));
    if (counted == heap_count::within_frames) within += mem_heap_calls() - before;
    ++timed;
  }
  const uint64_t heap = counted == heap_count::within_frames ? within : mem_heap_calls() - loop_start;
  const double n = static_cast<double>(timed);
  state.counters["heap_per_frame"] = static_cast<double>(heap) / n;
  return n;
}

// Line queries reach the solids through the terrain's segment test; counting there sees them all.
class counted_box_world : public testing_support::box_world {
public:
  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                         vector3d& hit_normal) override {
    ++line_queries;
    return box_world::intersect_segment(start, end, hit_point, hit_normal);
  }
  // Every segment the world was asked for so far.
  int64_t segments() const { return line_queries + segment_queries; }

  int64_t line_queries = 0;
};

// What make_ai_body gives a body beside its animation, physics, damage and AI.
struct ai_body {
  int hit_points = 0;      // 0: the damage interface's own
  int max_hit_points = 0;  // 0: the damage interface's own; set before hit_points
  bool on_floor = true;
  std::span<const char* const> clips = {};  // loaded from their files (write_clip)
};

// Whether the world hooks hand an animation's removal to the world; rooms whose bodies have no
// animation leave the hook as it is.
enum class anim_removal { through_world, unhooked };

class ai_bench_world {
public:
  // ai_pass, when given, replaces the world frame's AI pass (a benchmark times its own; the pass it
  // replaced is kept in replaced_ai_pass).
  ai_bench_world(const std::string& tag, std::initializer_list<void (*)()> installers,
                 void (*ai_pass)(float) = nullptr, anim_removal removal = anim_removal::through_world)
      : folder(tag) {
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string(folder.engine().c_str()));
    zv_srand(7);
    gfx.install();
    install_ai_core();
    for (void (*install)() : installers) install();
    install_anim_services();
    install_entity_frame_services();
    if (removal == anim_removal::through_world) {
      world_hooks w = get_world_hooks();
      w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
      set_world_hooks(w);
    }
    if (ai_pass != nullptr) {
      ai_services s = get_ai_services();
      replaced_ai_pass = s.advance_all_ais;
      s.advance_all_ais = ai_pass;
      set_ai_services(s);
    }
    world = std::make_unique<world_dynamics_system>();
  }
  ~ai_bench_world() { world.reset(); }
  ai_bench_world(const ai_bench_world&) = delete;
  ai_bench_world& operator=(const ai_bench_world&) = delete;

  static std::string clip_file(const char* set) {
    std::string file(set);
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
  }

  // FILE, written in the folder before, read into ai as its AI file.
  static void read_ai(ai_interface& ai, const char* file) {
    chunk_file section;
    section.open(pooled_string(file), chunk_file::open_read | chunk_file::text_only);
    ai.read_ai_file(section);
  }
  // TEXT written as FILE in the folder and read into ai as its AI file.
  void read_ai(ai_interface& ai, const std::string& file, const std::string& text) {
    folder.write(file, text);
    read_ai(ai, file.c_str());
  }

  // A root-only clip of LENGTH seconds written as anims/<set in lower case>.anml; its base name.
  std::string write_clip(const char* set, float length) {
    const std::string file = clip_file(set);
    tools::anmx_description d;
    d.length = length;
    d.add_root("");
    folder.write("anims/" + file + ".anml", tools::anmx_bytes(d));
    return file;
  }
  // The clip of SET (written with write_clip) loaded into e's animation and added to its table.
  static void load_clip(entity& e, const char* set) {
    const std::string file = clip_file(set);
    e.load_anim(pooled_string(("anims\\" + file).c_str()));
    e.anim->add_anim(packed_name(set), 1.0f, file.c_str(), 0, -1.0f, -1.0f, 0);
  }
  // e (a plain entity named NAME made here, unless given), owned by OWNED and visible.
  static entity& adopt(std::vector<std::unique_ptr<entity>>& owned, const std::string& name, entity* e = nullptr) {
    if (e == nullptr) e = new entity(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0});
    owned.emplace_back(e);
    e->flag_word1 |= F1_VISIBLE;
    return *e;
  }
  // write_clip, then load_clip.
  void add_clip(entity& e, const char* set, float length) {
    write_clip(set, length);
    load_clip(e, set);
  }

  // e made an AI's body: an animation (with the clips, written before), a physical body of mass 1,
  // damage and an active AI; its brain.
  static ai_component& make_ai_body(entity& e, const ai_body& body) {
    create_anim_interface(e);
    for (const char* set : body.clips) load_clip(e, set);
    physical_interface& p = create_physical_interface(e);
    p.mass = 1.0f;
    if (body.on_floor) p.on_floor = true;
    create_damage_interface(e);
    if (body.max_hit_points != 0) e.damage.base()->hit_points.set_max(body.max_hit_points);
    if (body.hit_points != 0) e.damage.base()->hit_points.set(body.hit_points);
    e.create_ai_interface();
    e.ai->set_flags(ai_interface::ACTIVE, true);
    return *static_cast<ai_component*>(e.ai.base());
  }

  file_folder folder;
  std::unique_ptr<file_manager> files;
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;
  void (*replaced_ai_pass)(float) = nullptr;
};

// The stage with a box world (BOX, a box_world or one of its kind) as the running level (after
// the world, which installs itself) and the bodies it owns. The benchmark adds the solids; the
// bodies go first, then the running level, then the world.
template <class Box = testing_support::box_world>
class ai_box_stage : public ai_bench_world {
public:
  ai_box_stage(const std::string& tag, std::initializer_list<void (*)()> installers, void (*ai_pass)(float) = nullptr,
               size_t queries_kept = 4096)
      : ai_bench_world(tag, installers, ai_pass) {
    running.emplace(box);
    box.queries.reserve(queries_kept);
  }
  ~ai_box_stage() {
    entities.clear();
    running.reset();
    world.reset();
  }

  // An owned body at p with the flags, of radius 0.5.
  entity* add(std::unique_ptr<entity> owned, const vector3d& p, uint32_t flags = F1_VISIBLE) {
    entities.push_back(std::move(owned));
    entity* e = entities.back().get();
    e->flag_word1 |= flags;
    e->set_radius(0.5f);
    put(e, p);
    return e;
  }
  // e moved to p and filed in the box world.
  void put(entity* e, const vector3d& p) {
    po at;
    at.set_position(p);
    e->set_rel_po(at);
    e->compute_sector(&box.terrain(), false);
  }

  Box box;
  std::optional<testing_support::box_level::installed> running;
  std::vector<std::unique_ptr<entity>> entities;
};

}  // namespace zv::bench
