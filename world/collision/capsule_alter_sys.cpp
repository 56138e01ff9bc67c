/*
 * Turns a character's bone positions into the capsule definition its collision geometry holds.
 * Settings arrive from the file section, from another controller or through the setters, and
 * refresh is the one place that writes them to the capsule. In the two fixed modes it writes a
 * stored definition, and only when forced; in dynamic mode it rebuilds both ends from the node
 * lists on every call. Edits to the lists only mark the weights dirty, so refresh normalises them
 * before averaging.
 */
#include "world/collision/capsule_alter_sys.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/conglomerate_members.h"
#include "entity/physics/physical_interface.h"

namespace zv {

namespace {

// Divides the weights before the first null node by their sum, so 1 and 3 become 0.25 and 0.75. An
// empty list, or a sum that is not positive, leaves the weights as they are.
void normalise(entity* const (&nodes)[capsule_alter_sys::max_nodes], float (&weights)[capsule_alter_sys::max_nodes]) {
  float sum = 0.0f;
  int n = 0;
  while (n < capsule_alter_sys::max_nodes && nodes[n] != nullptr) sum += weights[n++];
  if (!(sum > 0.0f)) return;
  for (int i = 0; i < n; ++i) weights[i] /= sum;
}

pooled_string lowered(const char* text) {
  pooled_string s(text);
  s.to_lower();
  return s;
}

}  // namespace

capsule_alter_sys::capsule_alter_sys(entity* character) : owner(character) {
  colgeom* g = character->get_colgeom();
  if (g == nullptr || g->get_type() != colgeom::CAPSULE) fatal_error_cstr("Bad colgeom for 'capsule_alter_sys'");
  capsule = static_cast<capsule_colgeom*>(g);
  // Taken before anything here writes to the capsule, because disabled mode later restores exactly
  // this definition.
  initial = capsule->get_definition();
  static_definition = initial;
}

// The initial definition is not copied, so disabled mode still gives back this character's own
// capsule. In dynamic mode the capsule stays as it is until the next refresh.
void capsule_alter_sys::copy_from(const capsule_alter_sys& other) {
  mode = other.mode;
  static_definition = other.static_definition;
  avoid_floor = other.avoid_floor;
  render_scaled = other.render_scaled;
  average_radius = other.average_radius;
  base_normal_offset = other.base_normal_offset;
  end_normal_offset = other.end_normal_offset;
  for (int i = 0; i < max_nodes; ++i) {
    base_nodes[i] = mapped_node(other, other.base_nodes[i]);
    end_nodes[i] = mapped_node(other, other.end_nodes[i]);
    base_weights[i] = other.base_weights[i];
    end_weights[i] = other.end_weights[i];
  }
  weights_dirty = other.weights_dirty;
  if (mode == DISABLED || mode == STATIC) refresh(true);
}

entity* capsule_alter_sys::mapped_node(const capsule_alter_sys& other, entity* node) const {
  if (node == nullptr) return nullptr;
  if (node == other.owner) return owner;
  return conglomerate_member(owner, conglomerate_member_name(other.owner, node));
}

// An owner that is not a conglomerate stands in for whatever name is asked.
entity* capsule_alter_sys::node_named(const pooled_string& name) const {
  if (owner->flavor == entity_flavor::CONGLOMERATE && name != "SELF") return conglomerate_member(owner, name);
  return owner;
}

void capsule_alter_sys::read_nodes(chunk_file& file, entity* (&nodes)[max_nodes], float (&weights)[max_nodes],
                                   const char* what) {
  int count = 0;
  while (true) {
    pooled_string name;
    file.read_string(name);
    // Tested before the weight is read, since the closing word has no number after it.
    if (lowered(name.c_str()) == "chunkend") break;
    float weight = 0.0f;
    file.read_float(weight);
    // The last slot is kept for the terminating null, so the fifth entry is fatal although the
    // array holds five.
    if (count == max_nodes - 1) fatal_errorf("Too many %s", what);
    name.to_upper();
    nodes[count] = node_named(name);
    weights[count] = weight;
    ++count;
  }
  nodes[count] = nullptr;
  weights[count] = 0.0f;
}

void capsule_alter_sys::read(chunk_file& file) {
  // An unknown key consumes only its own word. A number following it is then read as a key itself,
  // matches nothing and is passed over too.
  while (true) {
    // Read as text: several keys are longer than a chunk keyword may be.
    pooled_string word;
    file.read_string(word);
    const pooled_string key = lowered(word.c_str());
    if (key == "chunkend") break;
    if (key == "avoid_floor") {
      avoid_floor = true;
    } else if (key == "pass_thru_floor") {
      avoid_floor = false;
    } else if (key == "avg_radius") {
      file.read_float(average_radius);
    } else if (key == "dyn_base:") {
      read_nodes(file, base_nodes, base_weights, "dyn_base_nodes");
    } else if (key == "dyn_end:") {
      read_nodes(file, end_nodes, end_weights, "dyn_end_nodes");
    } else if (key == "static_base") {
      file.read_float(static_definition.base.x);
      file.read_float(static_definition.base.y);
      file.read_float(static_definition.base.z);
    } else if (key == "static_end") {
      file.read_float(static_definition.end.x);
      file.read_float(static_definition.end.y);
      file.read_float(static_definition.end.z);
    } else if (key == "static_radius") {
      file.read_float(static_definition.radius);
    } else if (key == "base_dyn_normal_offset") {
      file.read_float(base_normal_offset);
    } else if (key == "end_dyn_normal_offset") {
      file.read_float(end_normal_offset);
    } else if (key == "dynamic_average_mode") {
      mode = DYNAMIC_AVERAGE;
    } else if (key == "static_mode") {
      mode = STATIC;
    } else if (key == "disabled_mode") {
      mode = DISABLED;
    } else if (key == "render_scaled") {
      render_scaled = true;
    } else if (key == "non_render_scaled") {
      render_scaled = false;
    }
  }
  normalise_weights();
  if (mode == DISABLED || mode == STATIC) refresh(true);
}

void capsule_alter_sys::set_mode(int new_mode) {
  const int previous = mode;
  mode = new_mode;
  // Forcing matters for the fixed modes, which otherwise write nothing; a switch to dynamic mode
  // rebuilds the capsule at once.
  if (new_mode != previous) refresh(true);
}

void capsule_alter_sys::set_static_definition(const capsule_definition& d) {
  static_definition = d;
  // Disabled mode only stores the new definition, static mode applies it now, and dynamic mode
  // rebuilds from its nodes regardless of the argument.
  refresh(mode == STATIC);
}

void capsule_alter_sys::set_static(const vector3d& base, const vector3d& end, float radius) {
  set_static_definition({base, end, radius});
}

// The weight counts relative to those already in the list, which may be normalised: adding 1 to
// 0.5 and 0.5 gives 0.25, 0.25 and 0.5 at the next refresh. A slot behind a null one has no effect
// until the gap is filled.
void capsule_alter_sys::set_base_node(int i, entity* node, float weight) {
  if (i < 0 || i >= max_nodes) fatal_errorf("capsule_alter_sys: base node slot %d out of range", i);
  base_nodes[i] = node;
  base_weights[i] = weight;
  weights_dirty = true;
}

void capsule_alter_sys::set_end_node(int i, entity* node, float weight) {
  if (i < 0 || i >= max_nodes) fatal_errorf("capsule_alter_sys: end node slot %d out of range", i);
  end_nodes[i] = node;
  end_weights[i] = weight;
  weights_dirty = true;
}

void capsule_alter_sys::forget_node(const entity* node) {
  if (node == nullptr) return;
  // Compacts in place, since a hole would end the list early. Every occurrence of the node goes:
  // dropping the first of 0.5, 0.25, 0.25 leaves 0.25, 0.25, which later normalise to 0.5 each.
  auto drop = [&](entity* (&nodes)[max_nodes], float (&weights)[max_nodes]) {
    int kept = 0;
    for (int i = 0; i < max_nodes; ++i) {
      if (nodes[i] == node) continue;
      nodes[kept] = nodes[i];
      weights[kept] = weights[i];
      ++kept;
    }
    for (; kept < max_nodes; ++kept) {
      nodes[kept] = nullptr;
      weights[kept] = 1.0f;
    }
  };
  drop(base_nodes, base_weights);
  drop(end_nodes, end_weights);
  weights_dirty = true;
}

void capsule_alter_sys::normalise_weights() {
  normalise(base_nodes, base_weights);
  normalise(end_nodes, end_weights);
  weights_dirty = false;
}

void capsule_alter_sys::refresh(bool force) {
  if (mode == DISABLED || mode == STATIC) {
    if (force) capsule->set_definition(mode == DISABLED ? initial : static_definition);
    return;
  }
  if (mode != DYNAMIC_AVERAGE) return;
  // The averages below are sums of absolute positions, so weights must total 1: a total of 0.75
  // would put nodes at x = 100 at x = 75.
  if (weights_dirty) normalise_weights();

  const po& abs = *owner->get_abs_po();
  vector3d up = abs.get_y_facing();
  if (up.length2() > 1e-10f) up = up * (1.0f / up.length());
  const vector3d position = owner->get_abs_position();
  physical_interface* body = owner->physical ? owner->physical.get() : nullptr;
  const bool on_floor_rule = avoid_floor && body != nullptr;
  // The floor is taken to lie the body's floor offset below the owner's origin, measured along its
  // up axis.
  const vector3d floor_point = on_floor_rule ? position - up * body->get_floor_offset() : zero_vector;

  float r = average_radius;
  vector3d scale(1.0f, 1.0f, 1.0f);
  bool scaling = false;
  if (render_scaled) {
    if (owner->ext != nullptr && owner->ext->render) scale = owner->ext->render->scale;
    const float t = (scale.x + scale.y + scale.z) / 3.0f;
    // Close to 1 the scale is not worth following.
    if (!(std::fabs(t - 1.0f) < 0.1f)) {
      scaling = true;
      r = t * average_radius;
    }
  }

  auto end_point = [&](entity* const (&nodes)[max_nodes], const float (&weights)[max_nodes], float normal_offset) {
    vector3d point = position;  // no nodes: the owner's origin
    if (nodes[0] != nullptr) {
      point = zero_vector;
      for (int i = 0; i < max_nodes && nodes[i] != nullptr; ++i) {
        vector3d p = nodes[i]->get_abs_position();
        if (scaling) {
          // Scaled in the owner's frame, so that each factor acts along the owner's own axis and
          // about its origin.
          const vector3d local = abs.inverse_xform_point(p);
          p = abs.xform_point(vector3d(local.x * scale.x, local.y * scale.y, local.z * scale.z));
        }
        point += p * weights[i];
      }
    }
    point += up * normal_offset;
    if (on_floor_rule) {
      // v runs from the floor point to the bottom of the end's sphere, less a 0.01 margin. With
      // radius 0.25 and a centre 0.1 above the floor its height is -0.16, so the point rises to
      // 0.26; sideways it does not move.
      const vector3d v = point - up * (r + 0.01f) - floor_point;
      const float w = v.length();
      if (w > 0.001f) {
        const float a = vector3d_dot(v * (1.0f / w), up);
        if (a < 0.0f) point += up * (-a * w);
      }
    }
    // Back to the owner's frame, in which the capsule keeps its definition.
    return abs.inverse_xform_point(point);
  };
  capsule->set_definition({end_point(base_nodes, base_weights, base_normal_offset),
                           end_point(end_nodes, end_weights, end_normal_offset), r});
}

}  // namespace zv
