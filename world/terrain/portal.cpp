/*
 * A polygon read from a mesh block is measured and then replaced by a flat rectangle, against
 * which contacts and crossings are tested. read_mesh checks the corner indices before
 * compute_bounds uses them, and compute_bounds takes all its measures before it overwrites the
 * vertices, so centre, radius and thickness keep describing the polygon. touches_sphere and
 * segment_passes rely on those measures, while segment_face_test uses the rectangle's triangles.
 * clip_quad_by_plane stands apart and works on pointers, so corners that are not cut still name
 * the caller's points.
 */
#include "world/terrain/portal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "visual/mesh_text_reader.h"
#include "world/terrain/plane_contacts.h"
#include "world/terrain/region.h"
#include "world/terrain/sector.h"

namespace zv {

namespace {

constexpr float float_max = std::numeric_limits<float>::max();
constexpr int complex_vertex_count = 32;
constexpr float planar_limit = 0.1f;

const char* entry_name(const region_entry* e) { return e && e->reg ? e->reg->get_name().c_str() : "?"; }

int sign_of(float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); }

// What keeps a polygon of these vertices, faces and sum of face normals from having a plane.
const char* polygon_fault(const node_vector<vector3d>& vertices, size_t face_count, const vector3d& normal_sum) {
  if (vertices.empty()) return "has no vertices";
  for (const vector3d& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "has a vertex that is not finite";
  }
  if (face_count == 0) return "has no faces";
  const float length2 = normal_sum.length2();
  // The negated comparison also catches a NaN sum, while an infinite one passes here and is caught
  // next. Faces wound in opposite directions can cancel and end up here too.
  if (!(length2 > normalize_epsilon2)) return "has faces without an area";
  if (!std::isfinite(length2)) return "has faces too large to measure";
  return nullptr;
}

}  // namespace

portal::portal(chunk_file& file) { read_mesh(file); }

portal::portal(region_entry* first_entry, region_entry* second_entry) : first(first_entry), second(second_entry) {}

portal::~portal() = default;

void portal::read_mesh(chunk_file& file) {
  auto read = installed_mesh_text_reader().read;
  if (!read) fatal_errorf("%s: no mesh text reader is installed to read a portal", file.get_name().c_str());
  mesh_text_geometry g;
  read(file, g);
  const int count = static_cast<int>(g.vertices.size());
  // compute_bounds indexes vertices by these corners without a check, so a bad index has to stop
  // here.
  for (size_t f = 0; f < g.faces.size(); ++f) {
    for (int16_t c : g.faces[f]) {
      if (c < 0 || c >= count) {
        fatal_errorf("%s: portal face %d names vertex %d of %d", file.get_name().c_str(), static_cast<int>(f), c,
                     count);
      }
    }
  }
  vertices = std::move(g.vertices);
  faces = std::move(g.faces);
  compute_bounds();
}

pooled_string portal::region_names() const {
  return pooled_string(entry_name(second)) + "->" + entry_name(first);
}

void portal::compute_bounds() {
  thickness = 0.0f;
  normal = vector3d(0, 0, 0);
  if (vertices.empty()) {
    shape_fault_ = polygon_fault(vertices, faces.size(), normal);
    centre = vector3d(0, 0, 0);
    radius = 1.0f;
  } else {
    const size_t n = vertices.size();
    vector3d sum(0, 0, 0);
    // The test comes before the decrement, so i runs from n - 1 to 0 and the unsigned wrap at the
    // end is never used as an index.
    for (size_t i = n; i-- > 0;) sum += vertices[i];
    sum /= static_cast<float>(n);
    centre = sum;
    for (size_t f = faces.size(); f-- > 0;) {
      const vector3d& a = vertices[static_cast<size_t>(faces[f][0])];
      const vector3d& b = vertices[static_cast<size_t>(faces[f][1])];
      const vector3d& c = vertices[static_cast<size_t>(faces[f][2])];
      // The cross product is twice the face's area long, so large faces weigh more in the
      // direction of the normal.
      normal += vector3d_cross(b - a, c - a);
    }
    // This must come before normalize, since the length of the raw sum is what tells whether the
    // faces have an area.
    shape_fault_ = polygon_fault(vertices, faces.size(), normal);
    normal.normalize();
    if (n > complex_vertex_count) warning_cstr("portal is too complex");
    float r2 = 0.0f;
    for (size_t i = n; i-- > 0;) {
      const vector3d d = vertices[i] - centre;
      thickness = std::max(thickness, std::fabs(vector3d_dot(d, normal)));
      r2 = std::max(r2, d.length2());
    }
    if (r2 <= normalize_epsilon2) {
      // All vertices at one point (so the faces have no area either, a shape fault): the fixed
      // radius keeps the flatness and every test finite.
      radius = 1.0f;
    } else {
      radius = std::sqrt(r2);
    }
    const float flatness = thickness / radius;
    if (flatness > planar_limit) {
      warning(pooled_string("portal [") + region_names() + "] is not sufficiently planar");
    }
    // A flatness of 0.1 gives -0.5001, which makes the scale q below 1.25005; a perfectly flat
    // polygon gets 1.00005.
    margin_factor = -5.0f * flatness - 0.0001f;

    // The portal's own frame: z the normal, y as near to up as it can be.
    vector3d up(0, 1, 0);
    // When the normal is nearly vertical, up has no usable part left within the plane, so the z
    // axis stands in for it.
    if (vector3d_cross(up, normal).length2() <= 1e-8f) up = vector3d(0, 0, 1);
    vector3d z = normal;
    z.normalize();
    // Removing the part of up along z leaves a vector in the portal's plane, at right angles to
    // the normal.
    vector3d y = up - z * vector3d_dot(up, z);
    y.normalize();
    const vector3d x = vector3d_cross(y, z);
    float min_x = float_max, min_y = float_max, max_x = -float_max, max_y = -float_max;
    for (const vector3d& v : vertices) {
      const vector3d d = v - centre;
      const float lx = vector3d_dot(d, x);
      const float ly = vector3d_dot(d, y);
      min_x = std::min(min_x, lx);
      max_x = std::max(max_x, lx);
      min_y = std::min(min_y, ly);
      max_y = std::max(max_y, ly);
    }
    const float q = 1.0f - 0.5f * margin_factor;
    const float corners[4][2] = {{min_x, min_y}, {min_x, max_y}, {max_x, max_y}, {max_x, min_y}};
    vertices.assign(4, vector3d(0, 0, 0));
    // The extents are measured from the vertices' average, so the rectangle need not be centred on
    // it. The scaling pushes each side outwards from centre in proportion to its distance.
    for (int i = 0; i < 4; ++i) vertices[static_cast<size_t>(i)] = centre + x * (q * corners[i][0]) + y * (q * corners[i][1]);
    faces.clear();
    // Corners run up the left side and across the top, so the cross product of a face's edges
    // points against normal. A second compute_bounds on the rectangle would therefore turn normal
    // round and enlarge it again.
    faces.push_back({0, 1, 2});
    faces.push_back({0, 2, 3});
  }
  mesh_bounds();
  face_plane.set(centre, normal);
}

// Run after the replacement, this measures the enlarged rectangle, so its sphere can differ from
// centre and radius. Without vertices the huge limits cancel and both results are zero.
void portal::mesh_bounds() {
  vector3d lo(float_max, float_max, float_max);
  vector3d hi(-float_max, -float_max, -float_max);
  for (const vector3d& v : vertices) {
    lo = vector3d(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
    hi = vector3d(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
  }
  bound_centre = (lo + hi) * 0.5f;
  float r2 = 0.0f;
  for (const vector3d& v : vertices) r2 = std::max(r2, vector3d_distance2(v, bound_centre));
  bound_radius = std::sqrt(r2);
}

bool portal::touches_sphere(const sphere& s) const {
  const float reach = radius + s.radius;
  if (vector3d_distance2(s.center, centre) > reach * reach) return false;
  // The polygon strayed up to thickness from this plane, so that much slack is added to the
  // sphere's radius.
  return std::fabs(face_plane.signed_distance(s.center)) < s.radius + thickness;
}

bool portal::segment_passes(const vector3d& from, const vector3d& to) const {
  const vector3d a = from - centre;
  const vector3d b = to - centre;
  const float d1 = vector3d_dot(normal, a);
  const float d2 = vector3d_dot(normal, b);
  if (sign_of(d1) == sign_of(d2)) return false;
  // The signs differ, so the sum is not zero; d1 = 3 and d2 = -1 put the crossing at 0.75 of the
  // way.
  const float t = std::fabs(d1) / (std::fabs(d1) + std::fabs(d2));
  const vector3d p = a + (b - a) * t;
  return p.length2() < radius * radius;
}

bool portal::segment_face_test(int i, const vector3d& from, const vector3d& to, vector3d& hit) const {
  // The qualifier is needed because the member function of the same name hides the free one.
  return zv::segment_face_test(vertices[static_cast<size_t>(get_face_vert(i, 0))],
                               vertices[static_cast<size_t>(get_face_vert(i, 1))],
                               vertices[static_cast<size_t>(get_face_vert(i, 2))], from, to, hit);
}

void clip_quad_by_plane(const vector3d* vertices[5], const plane& p, vector3d spare[2]) {
  float d[4];
  int outside = 0;
  int first_inside = -1;
  for (int i = 0; i < 4; ++i) {
    // A corner exactly on the plane counts as inside, so a quad that only touches it is left
    // whole.
    d[i] = p.signed_distance(*vertices[i]);
    if (d[i] < 0.0f) {
      ++outside;
    } else if (first_inside < 0) {
      first_inside = i;
    }
  }
  vertices[4] = nullptr;
  // The point where the edge from inside corner a to outside corner b crosses the plane.
  auto crossing = [&](int a, int b, vector3d& out) -> const vector3d* {
    // a must be inside and b outside, which keeps the divisor above zero: distances 3 and -1 give
    // 0.75 of the edge.
    const vector3d& va = *vertices[a];
    const vector3d& vb = *vertices[b];
    out = va + (vb - va) * (d[a] / (d[a] - d[b]));
    return &out;
  };
  // Wraps corner numbers round the quad: -1 becomes 3 and 4 becomes 0.
  auto at = [](int i) { return (i + 4) % 4; };
  if (outside == 0) return;
  if (outside == 4) {
    for (int i = 0; i < 5; ++i) vertices[i] = nullptr;
    return;
  }
  if (outside == 1) {
    int n = 0;
    while (d[n] >= 0.0f) ++n;
    const vector3d* before = crossing(at(n - 1), n, spare[0]);
    const vector3d* after = crossing(at(n + 1), n, spare[1]);
    // Both crossings are computed before this shift, which overwrites the corners they read. With
    // corner 1 outside, the result is 0, before, after, 2, 3.
    for (int i = 4; i > n + 1; --i) vertices[i] = vertices[i - 1];
    vertices[n] = before;
    vertices[n + 1] = after;
    return;
  }
  if (outside == 2) {
    int n = 0;
    // Looks for two neighbouring corners outside, including the pair 3 and 0; the break keeps d
    // from being read at 4.
    while (!(d[n] < 0.0f && d[at(n + 1)] < 0.0f)) {
      if (++n == 4) break;
    }
    if (n < 4) {
      const int m = at(n + 1);
      const vector3d* a = crossing(at(n - 1), n, spare[0]);
      const vector3d* b = crossing(at(m + 1), m, spare[1]);
      vertices[n] = a;
      vertices[m] = b;
    } else {
      // Opposite corners outside (only a degenerate quad does that): each moves along the edge
      // toward the corner after it, which is inside.
      int used = 0;
      for (int i = 0; i < 4; ++i) {
        if (d[i] < 0.0f) vertices[i] = crossing(at(i + 1), i, spare[used++]);
      }
    }
    return;
  }
  // Three corners are outside, so the first inside corner is also the only one.
  const int e = first_inside;
  const vector3d* back = crossing(e, at(e - 1), spare[0]);
  const vector3d* ahead = crossing(e, at(e + 1), spare[1]);
  const vector3d* places[4] = {vertices[0], vertices[1], vertices[2], vertices[3]};
  places[at(e - 1)] = back;
  places[at(e + 1)] = ahead;
  const int dropped = at(e + 2);
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    // Places are packed in their old order to keep the winding. With corner 1 inside, corner 3 is
    // dropped and the triangle is back, 1, ahead.
    if (i != dropped) vertices[k++] = places[i];
  }
  vertices[3] = nullptr;
}

}  // namespace zv
