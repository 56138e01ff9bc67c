/*
 * Sorts points, segments and spheres down a tree of splitting planes to tell open space from
 * solid. Nodes are added unlinked, then hung under a parent or made the root. The point walk is a
 * plain loop, the segment walk keeps its own stack in g_frames, and the sphere walk recurses,
 * gathering the planes the sphere straddles in touched_ for the solid leaf to measure.
 * begin_sphere_query must run before a sphere walk, because it sets the output places that walk
 * writes through.
 */
#include "world/terrain/bsp_tree.h"

#include "core/base/error_report.h"
#include "world/terrain/plane_contacts.h"
#include "world/terrain/sector.h"

namespace zv {

namespace {

float side_of(const plane& p, const vector3d& x) { return vector3d_dot(p.normal, x) - p.d; }

// Flipping d along with the normal keeps the plane in place and only changes the sign of side_of:
// for the plane y = 2 and a point at y = 5, 3 becomes -3. A second call restores the plane
// exactly.
void negate(plane& p) {
  p.d = -p.d;
  p.normal = -p.normal;
}

bool is_negation(const plane& a, const plane& b) {
  return a.d == -b.d && a.normal.x == -b.normal.x && a.normal.y == -b.normal.y && a.normal.z == -b.normal.z;
}

// One piece of the segment query's walk. States: -1 plain, 0 or 3 front descent, 1 back descent,
// 2 first half of a split (which becomes the second half when it found nothing).
struct segment_frame {
  int state;
  // Names the child this frame visits; in a split frame its node is the one that was split, so the
  // second half can look up the same plane again.
  bsp_tree::iterator it;
  vector3d start;
  vector3d end;
  vector3d normal;  // the candidate hit normal
  float d2;         // the end's distance to the split plane
  bool finished;
  bool result;
};

// Allocated once for the program's life: the query is not re-entrant.
segment_frame g_frames[bsp_tree::segment_frames];

// Half the thickness of the band around a plane in which a segment's end counts as lying on it, so
// an end that merely touches a plane causes no split.
constexpr float on_plane = 0.01f;

}  // namespace

bsp_tree::bsp_tree(const node_vector<sector>* sectors) : sectors_(sectors) { touched_.reserve(32); }

void bsp_tree::clear() {
  nodes_.clear();
  // The root must go with the nodes, or the next query would index an emptied table.
  root_ = -1;
}

void bsp_tree::reserve(int32_t nodes) {
  // A negative count cast to size_t would ask for an enormous table.
  if (nodes > 0) nodes_.reserve(static_cast<size_t>(nodes));
}

int32_t bsp_tree::add_node(const vector3d& point, const vector3d& normal, int32_t sector) {
  bsp_node n;
  n.split.normal = normal;
  n.split.normal.normalize();
  n.split.d = vector3d_dot(n.split.normal, point);
  n.sector = sector;
  nodes_.push_back(n);
  return static_cast<int32_t>(nodes_.size()) - 1;
}

void bsp_tree::attach(int32_t parent, int on_side, int32_t node) {
  if (on_side == root_side) {
    root_ = node;
  } else if (on_side == left_side) {
    nodes_[static_cast<size_t>(parent)].left = node;
  } else {
    nodes_[static_cast<size_t>(parent)].right = node;
  }
}

int32_t bsp_tree::named(iterator it) const {
  if (it.side == root_side) return it.node;
  const bsp_node& n = nodes_[static_cast<size_t>(it.node)];
  return it.side == left_side ? n.left : n.right;
}

const sector* bsp_tree::find_sector(const vector3d& p) const {
  int32_t at = root_;
  if (at < 0) return nullptr;
  for (;;) {
    const bsp_node& n = nodes_[static_cast<size_t>(at)];
    if (side_of(n.split, p) < 0.0f) {
      if (n.left < 0) return nullptr;
      at = n.left;
    } else {
      if (n.right < 0) return n.sector < 0 ? nullptr : &(*sectors_)[static_cast<size_t>(n.sector)];
      at = n.right;
    }
  }
}

bool bsp_tree::intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                                 vector3d& hit_normal) {
  bool split_seen = false;
  bool second_half = false;
  int top = 0;
  g_frames[0] = segment_frame{-1, {root_, root_side}, start, end, hit_normal, 0.0f, false, false};
  for (;;) {
    segment_frame& f = g_frames[top];
    if (!f.finished) {
      f.result = false;
      const int32_t at = f.it.node < 0 ? -1 : named(f.it);
      if (at < 0) {
        f.finished = true;
        if (f.it.side != right_side && split_seen) {
          f.result = true;
          // A first-half piece ends on the plane it was cut at and a second-half piece starts
          // there, so the hit is whichever end lies on that plane.
          hit_point = second_half ? f.start : f.end;
          hit_normal = f.normal;
        }
        continue;
      }
      if (top + 1 >= segment_frames) fatal_errorf("BSP segment query: tree deeper than %d", segment_frames - 1);
      const plane& pl = nodes_[static_cast<size_t>(at)].split;
      const float d1 = side_of(pl, f.start);
      const float d2 = side_of(pl, f.end);
      // An end inside the band takes the other end's side: distances 0.005 and -2 give class 1,
      // with no split. Only ends clearly on opposite sides give 2, and two ends in the band give
      // 3, which descends like the front.
      int cls = d1 >= on_plane ? 0 : (d1 <= -on_plane ? 1 : 3);
      if (d2 >= on_plane) {
        if (cls == 3) cls = 0;
        else if (cls == 1) cls = 2;
      } else if (d2 <= -on_plane) {
        if (cls == 3) cls = 1;
        else if (cls == 0) cls = 2;
      }
      segment_frame& child = g_frames[top + 1];
      if (cls == 0 || cls == 3) {
        child = segment_frame{cls, {at, right_side}, f.start, f.end, f.normal, 0.0f, false, false};
      } else if (cls == 1) {
        child = segment_frame{1, {at, left_side}, f.start, f.end, f.normal, 0.0f, false, false};
      } else {
        const vector3d along = f.end - f.start;
        // The divisor equals d2 - d1, so d1 = 3 and d2 = -1 give t = -3 / -4 = 0.75. It cannot be
        // near zero, since a split needs both ends at least on_plane away on opposite sides.
        const float t = -d1 / vector3d_dot(along, pl.normal);
        const vector3d split_point = f.start + along * t;
        // Once in a second half, the piece's start lies on an earlier plane, so a further split
        // must keep that plane's normal.
        vector3d normal = second_half ? f.normal : (d2 >= 0.0f ? -pl.normal : pl.normal);
        child = segment_frame{2, {at, d1 >= 0.0f ? right_side : left_side}, f.start, split_point, normal, d2,
                              false, false};
        split_seen = true;
      }
      ++top;
      continue;
    }
    if (f.state == 2 && !f.result) {
      // The half on the start's side found nothing: walk the other half on the far side.
      const plane& pl = nodes_[static_cast<size_t>(f.it.node)].split;
      if (f.d2 >= 0.0f) {
        f.it.side = right_side;
        f.normal = -pl.normal;
      } else {
        f.it.side = left_side;
        f.normal = pl.normal;
      }
      // The parent frame still holds the uncut segment, because only deeper frames are
      // overwritten. The order matters: the old end, the split point, must become the start before
      // the end is replaced.
      f.start = f.end;
      f.end = g_frames[top - 1].end;
      f.state = -1;
      f.finished = false;
      second_half = true;
      continue;
    }
    if (top == 0) return f.result;
    // Handing the result up marks the parent finished; if the parent is itself an unsuccessful
    // first half, the next turn of the loop starts its second half.
    g_frames[top - 1].finished = true;
    g_frames[top - 1].result = f.result;
    --top;
  }
}

// Call this before each walk. The two places are kept as pointers and written during the walk, so
// they must outlive it.
void bsp_tree::begin_sphere_query(const vector3d& reference_direction, vector3d* contact_normal,
                                  vector3d* contact_point) {
  touched_.clear();
  plane_depth_ = 0;
  reference_direction_ = reference_direction;
  contact_normal_ = contact_normal;
  contact_point_ = contact_point;
}

bool bsp_tree::intersect_sphere(iterator it, const vector3d& centre, float radius) {
  const int32_t at = it.node < 0 ? -1 : named(it);
  if (plane_depth_ == plane_stack_size) fatal_errorf("BSP sphere query: tree deeper than %d", max_depth);
  plane_stack_[plane_depth_++] = at < 0 ? nullptr : &nodes_[static_cast<size_t>(at)].split;
  bool result;
  if (at >= 0) {
    plane& top = *plane_stack_[plane_depth_ - 1];
    const float s = side_of(top, centre);
    if (s >= radius) {
      // The plane faces away from the side being walked while its right subtree is visited, and is
      // turned back afterwards so the tree is unchanged for the next query.
      negate(top);
      result = intersect_sphere({at, right_side}, centre, radius);
      negate(top);
    } else if (s <= -radius) {
      result = intersect_sphere({at, left_side}, centre, radius);
    } else {
      const vector3d normal = top.normal;
      const int32_t left = nodes_[static_cast<size_t>(at)].left;
      // A thin wall written as a plane and its back face: go straight past the back face.
      const bool back_face = left >= 0 && is_negation(nodes_[static_cast<size_t>(left)].split, top);
      iterator first{at, left_side};
      if (back_face) {
        first = {left, right_side};
      } else {
        touched_.push_back(&top);
        // This is written before a contact is known, so the normal can change even on a miss. It
        // also stands as the answer when a leaf with three or more planes finds no corner within
        // the radius.
        if (vector3d_dot(reference_direction_, normal) < 0.0001f) *contact_normal_ = normal;
      }
      result = intersect_sphere(first, centre, radius);
      if (!result) {
        // touched_ holds a pointer to this same plane, so the leaves on the right see it turned
        // around. The right side is walked only when the left found no contact.
        negate(top);
        result = intersect_sphere({at, right_side}, centre, radius);
        negate(top);
      }
      if (!back_face) touched_.pop_back();
    }
  } else if (it.side == right_side) {
    result = false;
  } else {
    result = solid_leaf_contact(centre, radius);
  }
  --plane_depth_;
  return result;
}

bool bsp_tree::solid_leaf_contact(const vector3d& centre, float radius) {
  const size_t count = touched_.size();
  const float r2 = radius * radius;
  // With no straddled plane recorded there is nothing to measure against, so the leaf reports
  // contact at the centre with an upward normal.
  if (count == 0) {
    *contact_normal_ = vector3d(0, 1, 0);
    *contact_point_ = centre;
    return true;
  }
  if (count == 1) {
    const plane& p = *touched_[0];
    *contact_point_ = centre - p.normal * side_of(p, centre);
    *contact_normal_ = p.normal;
    return vector3d_distance2(centre, *contact_point_) < r2;
  }
  if (count == 2) {
    const plane& f = *touched_[0];
    const plane& g = *touched_[1];
    vector3d q;
    if (!sphere_crease_contact(centre, radius, f, g, q)) return false;
    *contact_point_ = q;
    // The crease belongs to two planes; the one whose normal points more along the way back to the
    // centre gives the contact normal, and a tie goes to the second.
    const vector3d away = centre - q;
    *contact_normal_ = vector3d_dot(f.normal, away) > vector3d_dot(g.normal, away) ? f.normal : g.normal;
    return vector3d_distance2(centre, q) < r2;
  }
  *contact_point_ = centre;
  // Starting below zero lets a corner exactly at the centre qualify. Among corners inside the
  // sphere the farthest wins: with radius 1, squared distances 0.25 and 0.81 pick 0.81.
  float best = -1.0f;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      for (size_t k = j + 1; k < count; ++k) {
        const plane* triple[3] = {touched_[i], touched_[j], touched_[k]};
        vector3d q;
        // One triple without a corner contact settles the whole leaf as no contact, whatever
        // earlier triples gave.
        if (!sphere_corner_contact(centre, radius, *triple[0], *triple[1], *triple[2], q)) return false;
        const float d2 = vector3d_distance2(centre, q);
        if (d2 < r2 && d2 > best) {
          best = d2;
          *contact_point_ = q;
          const vector3d away = centre - q;
          const plane* pick = triple[0];
          for (const plane* p : triple) {
            if (vector3d_dot(p->normal, away) >= vector3d_dot(pick->normal, away)) pick = p;
          }
          *contact_normal_ = pick->normal;
        }
      }
    }
  }
  return true;
}

}  // namespace zv
