// The animation pass of one world frame for 64 characters (and 16 and 256) of 24 bones (the sample game's walker
// figure): a quarter each playing the walk, a 3:1 blend of walk and run, the walk reversed and the
// run, all looping, half of them culled; items are bones, so 1e9 / items per second is ns per bone.
// Steady frames (a 60th of a second) against wrap frames (a step of a whole cycle, so every timer
// wraps and every cursor searches from the first key), beside a plain reference sampler over the
// same keys decoded into float arrays: a binary search per channel, GLM's slerp and mix, a local
// matrix per bone and the hierarchy's products, root motion carried over the wraps. Debian 12
// packages no skeletal-animation runtime to compare with. side_by_side runs a frame of each in
// turn and gives their ratio from the one run. Last, the fix-up of a 1 MB image, beside the copy
// of its bytes that it needs.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/walker.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/track_tree.h"

namespace {

using namespace zv;
namespace walker = tools::walker;

constexpr int bones = 24;
constexpr float steady_step = 1.0f / 60.0f;
constexpr float wrap_step = 1.0f;  // a whole walk cycle; the run's 0.6 s cycle wraps too

// An image fixed up in aligned memory of its own.
struct image {
  explicit image(const std::string& file) : words((file.size() + 3) / 4, 0) {
    std::memcpy(words.data(), file.data(), file.size());
    auto* b = reinterpret_cast<uint8_t*>(words.data());
    entity_track_tree::fix_up(b, static_cast<uint32_t>(file.size()), pooled_string("BENCH"));
    tree = std::make_unique<entity_track_tree>(b, static_cast<uint32_t>(file.size()), pooled_string("BENCH"));
  }
  std::vector<uint32_t> words;
  std::unique_ptr<entity_track_tree> tree;
};

class stand_in_body : public physical_interface_base {
public:
  using physical_interface_base::physical_interface_base;
};

// A skinned conglomerate of the walker's bones, fastened to its bone poses.
std::unique_ptr<conglomerate> make_character(int i) {
  auto c = std::make_unique<conglomerate>(entity_id(), uint32_t{0});
  c->physical.adopt(new stand_in_body(c.get()));
  po at;
  at.set_position(vector3d(static_cast<float>(i % 8) * 3.0f, 0.0f, static_cast<float>(i / 8) * 3.0f));
  c->set_rel_po(at);
  std::vector<entity*> made;
  for (const walker::bone& b : walker::skeleton()) {
    auto* m = new entity(entity_id(), entity_flavor::ENTITY, b.part);
    m->bone_index = static_cast<int16_t>(made.size());
    m->link->keep_private_abs = 0;
    entity* parent = b.parent < 0 ? c.get() : made[static_cast<size_t>(b.parent)];
    const std::array<float, 3> up = b.parent < 0 ? std::array<float, 3>{0, 0, 0}
                                                 : walker::skeleton()[static_cast<size_t>(b.parent)].head;
    po placement;
    placement.set_position(vector3d(b.head[0] - up[0], b.head[1] - up[1], b.head[2] - up[2]));
    m->set_rel_po(placement);
    m->link->set_parent(parent);
    c->add_member(m, pooled_string(b.member));
    made.push_back(m);
  }
  c->bone_poses = new bone_pose_set(c.get());
  c->bone_poses->allocate(bones);
  for (entity* m : c->members) c->bone_poses->fasten(m->bone_index, m);
  return c;
}

struct engine_scene {
  explicit engine_scene(int count) : characters(count) {
    for (int i = 0; i < characters; ++i) {
      bodies.push_back(make_character(i));
      auto a = std::make_unique<keyframe_anim>(bodies.back().get());
      const uint32_t loop = play_flag::LOOP;
      switch (i % 4) {
        case 0: a->init(pooled_string("walk"), walk.tree.get(), loop, 0.1f, 0, -1); break;
        case 1: a->init_blend(pooled_string("(walk+run)"), walk.tree.get(), run.tree.get(), 3, 1, loop, 0.1f, 0, -1); break;
        case 2: a->init(pooled_string("walk"), walk.tree.get(), loop | play_flag::REVERSE, 0.9f, 0, -1); break;
        default: a->init(pooled_string("run"), run.tree.get(), loop, 0.1f, 0, -1); break;
      }
      anims.push_back(std::move(a));
    }
  }
  ~engine_scene() {
    anims.clear();
    bodies.clear();
  }
  // One world frame's animation pass, as the world runs it.
  void frame(float step) {
    for (int i = 0; i < characters; ++i) {
      keyframe_anim& a = *anims[static_cast<size_t>(i)];
      if (a.control & entity_anim::CONTROL_ROOT) a.update_root();
      a.frame_advance(step, (i & 1) != 0);
    }
  }
  int characters;
  image walk{tools::anmx_bytes(walker::walk())};
  image run{tools::anmx_bytes(walker::run())};
  std::vector<std::unique_ptr<conglomerate>> bodies;
  std::vector<std::unique_ptr<keyframe_anim>> anims;
};

// ---- the reference ----

struct ref_channel {
  std::vector<float> times;
  std::vector<glm::vec3> positions;
  std::vector<glm::quat> rotations;
  std::vector<float> scales;
};

struct ref_node {
  int parent = -1;  // -1: the character's root
  ref_channel c;
};

struct ref_clip {
  float length;
  bool relative_root;
  glm::vec3 root_end{0.0f};  // the root's position at the end of a cycle
  ref_channel root;
  std::vector<ref_node> nodes;  // the bones, in skeleton order
};

template <class V, class Mix>
V sample(const std::vector<float>& times, const std::vector<V>& values, float t, Mix mix) {
  const auto hi = std::upper_bound(times.begin(), times.end(), t);
  if (hi == times.begin()) return values.front();
  if (hi == times.end()) return values.back();
  const size_t k = static_cast<size_t>(hi - times.begin());
  const float gap = times[k] - times[k - 1];
  const float u = gap > 0.0001f ? (t - times[k - 1]) / gap : 1.0f;
  return mix(values[k - 1], values[k], u);
}

ref_clip decode(const tools::anmx_description& d) {
  ref_clip clip;
  clip.length = d.length;
  auto channel = [](const tools::anmx_node& n, ref_channel& c) {
    for (const auto& k : n.rotations) {
      c.times.push_back(k.time);
      c.rotations.push_back(glm::quat(k.w, k.x, k.y, k.z));
    }
    for (const auto& k : n.positions) c.positions.push_back(glm::vec3(k.x, k.y, k.z));
  };
  const tools::anmx_node& root = d.nodes[0];
  clip.relative_root = root.relative;
  for (const auto& k : root.positions) {
    clip.root.times.push_back(k.time);
    clip.root.positions.push_back(glm::vec3(k.x, k.y, k.z));
  }
  if (!root.positions.empty()) clip.root_end = clip.root.positions.back();
  for (const walker::bone& b : walker::skeleton()) {
    ref_node n;
    n.parent = b.parent;
    for (const auto& node : d.nodes) {
      if (node.name == b.part) channel(node, n.c);
    }
    clip.nodes.push_back(n);
  }
  return clip;
}

struct ref_character {
  const ref_clip* a;
  const ref_clip* b = nullptr;  // the blend's second clip
  float wa = 1.0f, wb = 0.0f;
  bool reversed = false, culled = false;
  float ta = 0.1f, tb = 0.1f;
  glm::vec3 root{0.0f};
  std::vector<glm::vec3> rest;  // each bone's offset from its parent
  std::vector<glm::mat4> local, world;
};

float advance(float t, float step, float length, bool reversed, bool& wrapped) {
  t += reversed ? -step : step;
  wrapped = false;
  if (t > length) t = std::fmod(t, length), wrapped = true;
  if (t < 0.0f) t = length + std::fmod(t, length), wrapped = true;
  return t;
}

glm::vec3 root_at(const ref_clip& c, float t) {
  return sample(c.root.times, c.root.positions, t, [](const glm::vec3& x, const glm::vec3& y, float u) { return glm::mix(x, y, u); });
}

struct reference_scene {
  explicit reference_scene(int characters) {
    for (int i = 0; i < characters; ++i) {
      ref_character c;
      c.a = (i % 4) == 3 ? &run : &walk;
      if (i % 4 == 1) c.b = &run, c.wa = 0.75f, c.wb = 0.25f;
      c.reversed = (i % 4) == 2;
      if (c.reversed) c.ta = 0.9f;
      c.culled = (i & 1) != 0;
      for (const walker::bone& b : walker::skeleton()) {
        const glm::vec3 up = b.parent < 0 ? glm::vec3(0.0f)
                                          : glm::vec3(walker::skeleton()[static_cast<size_t>(b.parent)].head[0],
                                                      walker::skeleton()[static_cast<size_t>(b.parent)].head[1],
                                                      walker::skeleton()[static_cast<size_t>(b.parent)].head[2]);
        c.rest.push_back(glm::vec3(b.head[0], b.head[1], b.head[2]) - up);
      }
      c.local.resize(bones);
      c.world.resize(bones);
      chars.push_back(c);
    }
  }
  void frame(float step) {
    const auto slerp = [](const glm::quat& x, const glm::quat& y, float u) { return glm::slerp(x, y, u); };
    for (ref_character& c : chars) {
      // Root motion: the cycle's move since the last frame, and a whole cycle's at a wrap.
      bool wrapped = false;
      const glm::vec3 before = root_at(*c.a, c.ta);
      c.ta = advance(c.ta, step, c.a->length, c.reversed, wrapped);
      glm::vec3 moved = root_at(*c.a, c.ta) - before;
      if (wrapped) moved += c.reversed ? -c.a->root_end : c.a->root_end;
      if (c.b != nullptr) {
        const glm::vec3 b_before = root_at(*c.b, c.tb);
        c.tb = advance(c.tb, step, c.b->length, false, wrapped);
        glm::vec3 b_moved = root_at(*c.b, c.tb) - b_before;
        if (wrapped) b_moved += c.b->root_end;
        moved = moved * c.wa + b_moved * c.wb;
      }
      c.root += moved;
      const glm::mat4 root = glm::translate(glm::mat4(1.0f), c.root);
      if (c.culled) continue;
      for (size_t n = 0; n < c.a->nodes.size(); ++n) {
        const ref_channel& ca = c.a->nodes[n].c;
        glm::quat q(1, 0, 0, 0);
        if (!ca.rotations.empty()) q = sample(ca.times, ca.rotations, c.ta, slerp);
        if (c.b != nullptr) {
          const ref_channel& cb = c.b->nodes[n].c;
          const glm::quat qb = cb.rotations.empty() ? glm::quat(1, 0, 0, 0) : sample(cb.times, cb.rotations, c.tb, slerp);
          q = glm::slerp(q, qb, c.wb);
        }
        glm::mat4 m = glm::mat4_cast(q);
        m[3] = glm::vec4(c.rest[n], 1.0f);
        c.local[n] = m;
        const int parent = c.a->nodes[n].parent;
        c.world[n] = (parent < 0 ? root : c.world[static_cast<size_t>(parent)]) * m;
      }
    }
  }
  ref_clip walk = decode(walker::walk());
  ref_clip run = decode(walker::run());
  std::vector<ref_character> chars;
};

struct tables {
  tables() : parts(new body_part_table), registry(new entity_registry) {}
  std::unique_ptr<body_part_table> parts;
  std::unique_ptr<entity_registry> registry;
};

tables& shared_tables() {
  static tables t;
  return t;
}

template <float Step>
void engine_pass(benchmark::State& state) {
  shared_tables();
  const int characters = static_cast<int>(state.range(0));
  engine_scene scene(characters);
  scene.frame(steady_step);
  for (auto _ : state) {
    scene.frame(Step);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * characters * bones);
}

template <float Step>
void reference_pass(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  reference_scene scene(characters);
  scene.frame(steady_step);
  for (auto _ : state) {
    scene.frame(Step);
    benchmark::DoNotOptimize(scene.chars.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * characters * bones);
}

void engine_steady(benchmark::State& s) { engine_pass<steady_step>(s); }
void engine_wrapping(benchmark::State& s) { engine_pass<wrap_step>(s); }
void reference_steady(benchmark::State& s) { reference_pass<steady_step>(s); }
void reference_wrapping(benchmark::State& s) { reference_pass<wrap_step>(s); }
// 64 characters is the case asked for; 16 and 256 show how the cost grows.
BENCHMARK(engine_steady)->Arg(64)->Arg(16)->Arg(256);
BENCHMARK(reference_steady)->Arg(64)->Arg(16)->Arg(256);
BENCHMARK(engine_wrapping)->Arg(64);
BENCHMARK(reference_wrapping)->Arg(64);

// Both passes in one run, a frame of each in turn, each timed: the ratio taken within the run (on a
// busy machine separate benchmarks see different loads). reference_over_engine above 1 when the
// engine is faster; engine_ns_per_bone and reference_ns_per_bone beside it.
void side_by_side(benchmark::State& state) {
  shared_tables();
  const int characters = static_cast<int>(state.range(0));
  engine_scene engine(characters);
  reference_scene reference(characters);
  engine.frame(steady_step);
  reference.frame(steady_step);
  using clock_type = std::chrono::steady_clock;
  clock_type::duration ours{}, theirs{};
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    engine.frame(steady_step);
    benchmark::ClobberMemory();
    const auto t1 = clock_type::now();
    reference.frame(steady_step);
    benchmark::DoNotOptimize(reference.chars.data());
    benchmark::ClobberMemory();
    const auto t2 = clock_type::now();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double bones_done = static_cast<double>(state.iterations()) * characters * bones;
  state.counters["engine_ns_per_bone"] = std::chrono::duration<double, std::nano>(ours).count() / bones_done;
  state.counters["reference_ns_per_bone"] = std::chrono::duration<double, std::nano>(theirs).count() / bones_done;
  state.counters["reference_over_engine"] =
      std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
}
BENCHMARK(side_by_side)->Arg(16)->Arg(64)->Arg(256);

// About 1 MB: 1500 nodes with 20 position, 20 rotation and 2 scale keys each and a signal key.
std::string big_image() {
  tools::anmx_description d;
  d.length = 2.0f;
  int parent = d.add_root("");
  for (int i = 0; i < 1500; ++i) {
    const int n = d.add_child(i % 30 == 0 ? 0 : parent, "BENCH_NODE_" + std::to_string(i));
    tools::anmx_node& node = d.node(n);
    node.has_prs = true;
    for (int k = 0; k < 20; ++k) {
      const float t = static_cast<float>(k) * 0.1f;
      node.positions.push_back({t, static_cast<float>(k), 0, 0});
      node.rotations.push_back({t, 1, 0, 0, 0});
    }
    node.scales = {{0, 1}, {2, 1}};
    node.has_signals = true;
    node.signals = {{1.0f, 1}};
    parent = n;
  }
  return tools::anmx_bytes(d);
}

void fix_up_1mb(benchmark::State& state) {
  shared_tables();
  const std::string file = big_image();
  std::vector<uint32_t> words(file.size() / 4 + 1);
  for (auto _ : state) {
    std::memcpy(words.data(), file.data(), file.size());
    entity_track_tree::fix_up(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(file.size()),
                              pooled_string("BIG"));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.counters["bytes"] = static_cast<double>(file.size());
}

void copy_1mb(benchmark::State& state) {
  const std::string file = big_image();
  std::vector<uint32_t> words(file.size() / 4 + 1);
  for (auto _ : state) {
    std::memcpy(words.data(), file.data(), file.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(fix_up_1mb)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_1mb)->Unit(benchmark::kMicrosecond);

}  // namespace
