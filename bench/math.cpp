// The hot math operations per call, each beside the same operation in GLM in the same run.
//
// Every benchmark walks a table of 256 prepared inputs so nothing can be folded or hoisted. GLM is
// column-vector, so the engine's row-vector product a*b is GLM's B*A; the cost is the same.

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <vector>

#include "core/math/po.h"
#include "core/math/quaternion.h"
#include "core/base/random.h"

namespace {

constexpr int table_size = 256;

float unit_random() { return zv::zv_rand_signed(); }

// A rigid po with a random rotation and position.
zv::po random_po() {
  zv::vector3d axis(unit_random(), unit_random(), unit_random() + 2.0f);
  zv::po p;
  p.make_rotate_axis(axis, 3.0f * unit_random());
  p.set_position({100 * unit_random(), 100 * unit_random(), 100 * unit_random()});
  return p;
}

// The same matrix in GLM's layout: GLM's columns are the engine's rows.
glm::mat4 to_glm(const zv::po& p) {
  glm::mat4 m;
  std::memcpy(glm::value_ptr(m), p.m, sizeof p.m);
  return m;
}

zv::quaternion random_quaternion() {
  zv::quaternion q;
  random_po().get_quaternion(q);
  return q;
}

struct tables {
  std::vector<zv::po> pos;
  std::vector<glm::mat4> mats;
  std::vector<zv::quaternion> quats;
  std::vector<glm::quat> glm_quats;
  std::vector<float> ts;

  tables() {
    zv::zv_srand(12345);
    for (int i = 0; i < table_size; ++i) {
      pos.push_back(random_po());
      mats.push_back(to_glm(pos.back()));
      zv::quaternion q = random_quaternion();
      // Keep half of the pairs on the far side so the sign flip is exercised too.
      if (i % 2) q = zv::quaternion(-q.w, -q.x, -q.y, -q.z);
      quats.push_back(q);
      glm_quats.push_back(glm::quat(q.w, q.x, q.y, q.z));
      ts.push_back(0.5f + 0.5f * unit_random());
    }
  }
};

const tables& data() {
  static const tables t;
  return t;
}

// Runs op(i, next) for every iteration, walking the tables, and keeps its result alive.
template <class Op>
void walk(benchmark::State& state, Op op) {
  int i = 0;
  for (auto _ : state) {
    const int next = (i + 1) & (table_size - 1);
    auto out = op(i, next);
    benchmark::DoNotOptimize(out);
    i = next;
  }
}

void BM_po_multiply(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int next) {
    zv::po out{zv::po::uninitialized_tag{}};
    d.pos[i].multiply(d.pos[next], out);
    return out;
  });
}
BENCHMARK(BM_po_multiply);

void BM_glm_mat4_multiply(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int next) { return d.mats[next] * d.mats[i]; });
}
BENCHMARK(BM_glm_mat4_multiply);

void BM_po_inverse(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int) { return d.pos[i].inverse(); });
}
BENCHMARK(BM_po_inverse);

// The same rigid inverse written with GLM types: transposed rotation, rotated negated position.
void BM_glm_rigid_inverse(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int) {
    const glm::mat4& m = d.mats[i];
    const glm::mat3 rt = glm::transpose(glm::mat3(m));
    glm::mat4 out(rt);
    out[3] = glm::vec4(-(rt * glm::vec3(m[3])), 1.0f);
    return out;
  });
}
BENCHMARK(BM_glm_rigid_inverse);

void BM_glm_affine_inverse(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int) { return glm::affineInverse(d.mats[i]); });
}
BENCHMARK(BM_glm_affine_inverse);

void BM_glm_general_inverse(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int) { return glm::inverse(d.mats[i]); });
}
BENCHMARK(BM_glm_general_inverse);

void BM_quaternion_slerp(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int next) {
    zv::quaternion out;
    zv::quaternion_slerp(out, d.quats[i], d.quats[next], d.ts[i]);
    return out;
  });
}
BENCHMARK(BM_quaternion_slerp);

void BM_glm_slerp(benchmark::State& state) {
  const tables& d = data();
  walk(state, [&](int i, int next) { return glm::slerp(d.glm_quats[i], d.glm_quats[next], d.ts[i]); });
}
BENCHMARK(BM_glm_slerp);

}  // namespace
