// The walker's clips of a body on the ground: a landing falls flat, the prone clips lie flat on the
// front or the back, and a get-up rises from there to standing.
#include "tools/anmx/walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace zv::tools::walker {
namespace {

const rider_clip& clip_of(const char* set) {
  for (const rider_clip& c : rider_clips) {
    if (std::strcmp(c.set, set) == 0) return c;
  }
  ADD_FAILURE() << set << " is not a rider clip";
  return rider_clips[0];
}

// Where the figure's up axis points after the pelvis's key (no key: upright).
struct pose {
  float up_y, up_z, pelvis_y;
};
pose pelvis_pose(const anmx_description& d, bool at_end) {
  for (const anmx_node& n : d.nodes) {
    if (n.name != "PELVIS") continue;
    if (n.rotations.empty()) break;
    const anmx_rotation_key& q = at_end ? n.rotations.back() : n.rotations.front();
    // (0, 1, 0) turned by the unit quaternion (w, x, 0, 0) about x.
    const float up_y = 1.0f - 2.0f * q.x * q.x, up_z = 2.0f * q.w * q.x;
    const float y = n.positions.empty() ? skeleton()[0].head[1] : (at_end ? n.positions.back() : n.positions.front()).y;
    return {up_y, up_z, y};
  }
  return {1.0f, 0.0f, skeleton()[0].head[1]};
}

TEST(WalkerClips, bodies_on_the_ground_lie_flat_and_rise_from_there) {
  // Lying: the up axis horizontal, ahead (+1, face down) or behind (-1, face up), the pelvis low.
  enum class at { standing, front, back };
  const struct {
    const char* set;
    at start, end;
  } cases[] = {
      {"PRONE_FRONT", at::front, at::front},         {"PRONE_BACK", at::back, at::back},
      {"EXPLODE_LAND_FRONT", at::standing, at::front}, {"EXPLODE_LAND_BACK", at::standing, at::back},
      {"GET_UP_FRONT", at::front, at::standing},     {"GET_UP_BACK", at::back, at::standing},
  };
  for (const auto& c : cases) {
    const anmx_description d = rider(clip_of(c.set));
    for (const bool end : {false, true}) {
      const pose p = pelvis_pose(d, end);
      const at want = end ? c.end : c.start;
      const std::string where = std::string(c.set) + (end ? " at its end" : " at its start");
      if (want == at::standing) {
        EXPECT_NEAR(p.up_y, 1.0f, 1e-4f) << where;
        EXPECT_NEAR(p.pelvis_y, skeleton()[0].head[1], 1e-4f) << where;
        continue;
      }
      EXPECT_NEAR(p.up_y, 0.0f, 1e-4f) << where;
      EXPECT_NEAR(p.up_z, want == at::front ? 1.0f : -1.0f, 1e-4f) << where;
      EXPECT_LT(p.pelvis_y, 0.2f) << where;
    }
  }
}

}  // namespace
}  // namespace zv::tools::walker
