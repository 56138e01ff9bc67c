#pragma once
// Stand-in lights for the tests of the regions: while a light_queries_double lives, its table is
// the installed one (the previous table comes back after). A fake_light holds only the property
// flags the regions read.

#include <cstdint>

#include "visual/light_queries.h"

namespace zv::test {

struct fake_light {
  uint32_t flags = 0;
};

class light_queries_double {
public:
  light_queries_double() : saved_(installed_light_queries()) {
    installed_light_queries().counted_by_regions = [](const light* l) {
      return (reinterpret_cast<const fake_light*>(l)->flags & 1u) != 0;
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
