#pragma once
// Stand-in lights for the tests of the regions and the world render: while a light_queries_double
// lives, its table is the installed one (the previous table comes back after). A fake_light holds
// the property flags the regions read, the light source entity and what its properties give the
// frame's light list.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"
#include "visual/light_queries.h"

namespace zv::test {

struct fake_light {
  uint32_t flags = 0;
  entity* source = nullptr;
  bool has_properties = true;
  uint32_t kind = 0;  // 0 a point light, others directional
  uint32_t mask = 0x1000000;
};

class light_queries_double {
public:
  light_queries_double() : saved_(installed_light_queries()) {
    installed_light_queries().counted_by_regions = [](const light* l) {
      return (reinterpret_cast<const fake_light*>(l)->flags & 1u) != 0;
    };
    installed_light_queries().light_entity = [](light* l) { return reinterpret_cast<fake_light*>(l)->source; };
    installed_light_queries().light_description = [](light* l, gfxLightDesc& out) {
      const fake_light& f = *reinterpret_cast<const fake_light*>(l);
      out.kind = f.kind;
      out.mask = f.mask;
      return f.has_properties;
    };
  }
  ~light_queries_double() { installed_light_queries() = saved_; }
  light_queries_double(const light_queries_double&) = delete;
  light_queries_double& operator=(const light_queries_double&) = delete;

  static light* as_light(fake_light& f) { return reinterpret_cast<light*>(&f); }

private:
  light_queries saved_;
};

}  // namespace zv::test
