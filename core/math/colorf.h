#pragma once
// colorf: a colour of four floats r, g, b, a (in this order), the form in which data files and
// lighting keep colours. Channels are usually 0..1 but nothing clamps them.

namespace zv {

struct colorf {
  float r, g, b, a;

  colorf() = default;
  constexpr colorf(float ar, float ag, float ab, float aa) : r(ar), g(ag), b(ab), a(aa) {}
};

static_assert(sizeof(colorf) == 16);

inline colorf& copy_color(colorf& out, const colorf& c) { return out = c; }

// The keyword that introduces a colour value in chunk files.
inline constexpr char color_keyword[] = "color";

}  // namespace zv
