#pragma once
// The lights a test adds to the frame, with their positions and colours: while a light_capture
// lives, the installed renderer's light entries (point, directional and described lights) record
// into it (the previous table comes back after).

#include <cstdint>
#include <vector>

#include "hwl/graphics/gfx_api.h"

namespace zv::testing_support {

struct captured_light {
  uint32_t type;  // 0 point, 1 terrain point, 2 directional
  uint32_t mask;
  gfxVec4 at;     // position or direction
  float near_dist, far_dist;
  float color[4];
};

class light_capture {
public:
  light_capture() : saved_(gfx_installed_api()), table_(*saved_) {
    table_.list_add_point_light = [](uint32_t type, uint32_t mask, const gfxVec4& p, float n, float f, const float* c) {
      lights().push_back({type, mask, p, n, f, {c[0], c[1], c[2], c[3]}});
    };
    table_.list_add_dir_light = [](uint32_t mask, const gfxVec4& d, const float* c) {
      lights().push_back({2, mask, d, 0.0f, 0.0f, {c[0], c[1], c[2], c[3]}});
    };
    table_.list_add_light = [](const gfxLightDesc& d, const gfxVec4& p, const gfxVec4& dir) {
      lights().push_back({d.kind, d.mask, d.kind == 2 ? dir : p, d.near_dist, d.far_dist,
                          {d.color[0], d.color[1], d.color[2], d.color[3]}});
    };
    lights().clear();
    gfx_install_api(&table_);
  }
  ~light_capture() { gfx_install_api(saved_); }
  light_capture(const light_capture&) = delete;
  light_capture& operator=(const light_capture&) = delete;

  static std::vector<captured_light>& lights() {
    static std::vector<captured_light> list;
    return list;
  }

private:
  const gfx_api* saved_;
  gfx_api table_;
};

}  // namespace zv::testing_support
