/*
 * Turns parts of an AI's body so that its facing follows aim_point. read_block fills an aimer from
 * an entity file, and clone carries that set-up over to another AI, matching body members by name.
 * Each update picks one of two solvers: one measures and limits angles separately for each node
 * record, the other works out one pair of angles and shares it among the records. Both get their
 * vectors from directions, move their angles with step_rotation and turn the nodes through
 * apply_rotation. update then stores how well the result lines up in aim_alignment.
 */
#include "ai/aimers/aimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/component/ai_blocks.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/entity_relation.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265f;
constexpr float degrees = 0.017453292f;

pooled_string owner_name(const ai_component* ai) {
  return ai != nullptr && ai->owner != nullptr ? ai->owner->id.get_name() : pooled_string();
}

entity* owner_entity(const ai_component* ai) { return ai != nullptr ? ai->owner : nullptr; }

// Rounding can push a dot product of unit vectors just past 1, where acos and asin give NaN.
float clamp_unit(float x) { return std::clamp(x, -1.0f, 1.0f); }

// A node of the old owner's body as the same node of the new owner's.
entity* map_node(entity* node, entity* from, entity* to) {
  // The old owner maps to the new one and a named member to the member of that name. A node that
  // is not a named member of the old body is kept as it is, so both aimers then share it.
  if (node == nullptr || from == nullptr) return node;
  if (node == from) return to;
  if (!from->is_a_conglomerate() || to == nullptr || !to->is_a_conglomerate()) return node;
  const pooled_string member = static_cast<conglomerate*>(from)->get_member_name(node);
  if (member.empty()) return node;
  return static_cast<conglomerate*>(to)->get_member(member);
}

pooled_string upper_string(chunk_file& file) {
  pooled_string s;
  file.read_string(s);
  s.to_upper();
  return s;
}

}  // namespace

const packed_name& head_aimer_name() {
  static const packed_name n("HEAD");
  return n;
}
const packed_name& r_arm_aimer_name() {
  static const packed_name n("R_ARM");
  return n;
}
const packed_name& l_arm_aimer_name() {
  static const packed_name n("L_ARM");
  return n;
}
const packed_name& chest_aimer_name() {
  static const packed_name n("CHEST");
  return n;
}
const packed_name& turret_aimer_name() {
  static const packed_name n("TURRET");
  return n;
}

void step_rotation(float& c, float t, float step) {
  // Takes the short way round through pi. From c = 3.0 to t = -3.0 the gap is 6, so c becomes
  // -3.283 and has 0.283 to go instead of 6. The step must not be negative, since std::clamp needs
  // its bounds in order.
  if (std::fabs(t - c) > pi && t * c < 0.0f) c = c > 0.0f ? c - 2.0f * pi : c + 2.0f * pi;
  c += std::clamp(t - c, -step, step);
}

// --- Nodes ------------------------------------------------------------------------------------------

void aim_node_record::apply_rotation(const po& rotation) const {
  // The rotation is in world axes about the node's own position. The position is set aside, the
  // turned axes are brought into the parent's space, and the old relative position is put back, so
  // the node turns in place.
  if (node == nullptr) return;
  po turned = *node->get_abs_po();
  turned.set_position(vector3d(0.0f, 0.0f, 0.0f));
  turned.multiply(rotation, turned);
  if (entity* parent = node->link != nullptr ? node->link->parent : nullptr) {
    turned.multiply(parent->get_abs_po()->inverse(), turned);
  }
  turned.orthonormalize();
  turned.set_position(node->rel_po.get_position());
  node->set_rel_po(turned);
}

// --- Reading ----------------------------------------------------------------------------------------

bool aimer::node_of(const char* upper_name, entity*& out) const {
  entity* me = owner_entity(owner);
  if (std::strcmp(upper_name, "SELF") == 0) {
    out = me;
    return true;
  }
  // False makes the key fail and the reader stop with a fatal error. A name that matches no member
  // still returns true with whatever get_member gave.
  if (me == nullptr || !me->is_a_conglomerate()) return false;
  out = static_cast<conglomerate*>(me)->get_member(pooled_string(upper_name));
  return true;
}

void aimer::read_block(chunk_file& file) {
  for (pooled_string t = next_ai_token(file); !t.empty() && t != "chunkend"; t = next_ai_token(file)) {
    t.to_lower();
    if (!handle_key(file, t.c_str())) fatal_errorf("Bad data in 'aimers:' chunk for entity '%s'", owner_name(owner).c_str());
  }
  if (aim_node == nullptr) aim_node = owner_entity(owner);
  reset_current_nodes();
}

bool aimer::handle_key(chunk_file& file, const char* key) {
  struct flag_key {
    const char* name;
    bool aimer::*field;
    bool value;
  };
  static const flag_key flags[] = {
      {"return_on_max", &aimer::return_on_max, true},     {"stay_on_max", &aimer::return_on_max, false},
      {"use_node_vectors", &aimer::use_node_vectors, true}, {"use_entity_vectors", &aimer::use_node_vectors, false},
      {"use_abs_facing", &aimer::use_abs_facing, true},   {"use_rel_facing", &aimer::use_abs_facing, false},
      {"inverse_facing", &aimer::inverse_facing, true},   {"non_inverse_facing", &aimer::inverse_facing, false},
  };
  struct float_key {
    const char* name;
    float aimer::*field;
  };
  static const float_key floats[] = {{"rot_speed", &aimer::rot_speed}, {"max_h_rot", &aimer::max_h_rot},
                                     {"max_v_rot", &aimer::max_v_rot}, {"min_h_rot", &aimer::min_h_rot},
                                     {"min_v_rot", &aimer::min_v_rot}};
  for (const flag_key& f : flags) {
    if (std::strcmp(key, f.name) == 0) {
      this->*f.field = f.value;
      return true;
    }
  }
  for (const float_key& f : floats) {
    // Matching only the length of the name lets one entry serve both spellings: "max_h_rot" is
    // read as radians, and "max_h_rot_deg" with 90 is stored as 1.5708.
    const size_t n = std::strlen(f.name);
    if (std::strncmp(key, f.name, n) != 0) continue;
    if (key[n] == '\0') {
      file.read_float(this->*f.field);
      return true;
    }
    if (std::strcmp(key + n, "_deg") == 0) {
      float v = 0.0f;
      file.read_float(v);
      this->*f.field = v * degrees;
      return true;
    }
  }
  if (std::strcmp(key, "aim_node") == 0) return node_of(upper_string(file).c_str(), aim_node);
  if (std::strcmp(key, "dual_aim_node") == 0) {
    // Both names are read before either is looked up, so the file stands after the pair even if
    // the first look-up fails.
    const pooled_string first = upper_string(file), second = upper_string(file);
    return node_of(first.c_str(), aim_node) && node_of(second.c_str(), dual_aim_node);
  }
  if (std::strcmp(key, "nodes:") == 0) {
    read_nodes(file);
    return true;
  }
  return false;
}

void aimer::read_nodes(chunk_file& file) {
  for (pooled_string t = next_ai_token(file); !t.empty() && t != "chunkend"; t = next_ai_token(file)) {
    t.to_lower();
    if (t != "node:") fatal_errorf("Bad data in 'aimers::nodes:' chunk for entity '%s'", owner_name(owner).c_str());
    aim_node_record record;
    for (pooled_string k = next_ai_token(file); !k.empty() && k != "chunkend"; k = next_ai_token(file)) {
      k.to_lower();
      if (k == "name") {
        const pooled_string node_name = upper_string(file);
        entity* me = owner_entity(owner);
        if (node_name == "SELF") {
          record.node = me;
        } else if (me != nullptr && me->is_a_conglomerate()) {
          record.node = static_cast<conglomerate*>(me)->get_member(node_name);
        }
      } else if (k == "h_percent") {
        file.read_float(record.h_percent);
      } else if (k == "v_percent") {
        file.read_float(record.v_percent);
      } else {
        fatal_errorf("Bad data in 'aimers::nodes::node:' chunk for entity '%s'", owner_name(owner).c_str());
      }
    }
    nodes.push_back(record);
  }
  // Scales the shares so that they add up to 1: shares of 1, 1 and 2 become 0.25, 0.25 and 0.5. A
  // record whose node was not found still counts, and a sum of 0 leaves the shares alone.
  float h_sum = 0.0f, v_sum = 0.0f;
  for (const aim_node_record& r : nodes) {
    h_sum += r.h_percent;
    v_sum += r.v_percent;
  }
  for (aim_node_record& r : nodes) {
    if (h_sum > 0.0f) r.h_percent /= h_sum;
    if (v_sum > 0.0f) r.v_percent /= v_sum;
  }
}

// --- Switches and copies ----------------------------------------------------------------------------

void aimer::set_enabled(bool on) {
  // A call that changes nothing keeps the current angles, so it can be repeated every frame
  // without the aim jumping back.
  if (on != enabled) {
    cur_h_rot = cur_v_rot = 0.0f;
    // -1 means facing directly away, so an aimer that has not been updated yet does not pass for
    // one that is on target.
    aim_alignment = -1.0f;
    for (aim_node_record& r : nodes) r.cur_h_rot = r.cur_v_rot = 0.0f;
    if (!on) region_check = false;
  }
  enabled = on;
}

aimer* aimer::clone(ai_component* new_owner) const {
  // Carries over the set-up but not the aim point or the running angles, so the copy does not
  // start in the middle of a turn.
  auto* copy = new aimer(new_owner, name);
  copy->max_h_rot = max_h_rot;
  copy->max_v_rot = max_v_rot;
  copy->min_h_rot = min_h_rot;
  copy->min_v_rot = min_v_rot;
  copy->rot_speed = rot_speed;
  copy->use_abs_facing = use_abs_facing;
  copy->inverse_facing = inverse_facing;
  copy->use_node_vectors = use_node_vectors;
  copy->return_on_max = return_on_max;
  entity* from = owner_entity(owner);
  entity* to = owner_entity(new_owner);
  copy->aim_node = map_node(aim_node, from, to);
  copy->dual_aim_node = map_node(dual_aim_node, from, to);
  for (const aim_node_record& r : nodes) {
    aim_node_record mapped;
    mapped.node = map_node(r.node, from, to);
    mapped.h_percent = r.h_percent;
    mapped.v_percent = r.v_percent;
    copy->nodes.push_back(mapped);
  }
  copy->reset_current_nodes();
  return copy;
}

// --- Turning ----------------------------------------------------------------------------------------

void aimer::directions(vector3d& f, vector3d& t) const {
  const vector3d at = current_aim_node->get_abs_position();
  if (current_dual_node != nullptr) {
    f = current_dual_node->get_abs_position() - at;
  } else {
    f = current_aim_node->get_abs_po()->get_z_facing();
  }
  if (!use_abs_facing && inverse_facing) f = -f;
  t = aim_point - at;
  // A point less than 0.1 from the node gives no steady direction, so it counts as straight ahead
  // and asks for no turn.
  if (t.length2() < 0.01f) t = f;
}

void aimer::forget_node(const entity* member) {
  if (member == nullptr) return;
  for (entity** n : {&aim_node, &dual_aim_node}) {
    if (*n == member) *n = nullptr;
  }
  for (aim_node_record& r : nodes) {
    // The record stays in the list without a node: the solvers skip it, and the shares of the
    // others are not scaled up.
    if (r.node == member) r.node = nullptr;
  }
  // A current node that was it reads null already: the next update takes the own nodes again.
}

void aimer::update(float dt) {
  entity* me = owner_entity(owner);
  if (region_check && (me == nullptr || !me->in_active_region())) return;
  // A current node that has gone (or whose entity went back to the maker's cache) gives way to the
  // aimer's own nodes.
  if ((current_aim_node.is_set() && current_aim_node == nullptr) ||
      (current_dual_node.is_set() && current_dual_node == nullptr)) {
    reset_current_nodes();
  }
  if (current_aim_node == nullptr) return;
  const float step = dt * rot_speed * speed_scale;
  if (use_node_vectors) {
    update_node_vectors(step);
  } else {
    update_entity_vectors(step);
  }
  // Measured again after the nodes have turned: 1 is straight at the point, 0 is square to it and
  // -1 is directly away.
  vector3d f, t;
  directions(f, t);
  if (f.length() > 1e-5f) f.normalize();
  if (t.length() > 1e-5f) t.normalize();
  aim_alignment = vector3d_dot(f, t);
}

void aimer::update_node_vectors(float step) {
  vector3d f, t;
  directions(f, t);
  // The target of a record beyond its limits: 0 (and marked) with return_on_max, else the limit.
  auto limit = [&](float a, float low, float high, bool& out_of_range) {
    if (a >= low && a <= high) return a;
    if (return_on_max) {
      out_of_range = true;
      return 0.0f;
    }
    return std::clamp(a, low, high);
  };
  for (aim_node_record& r : nodes) {
    if (r.node == nullptr) continue;
    const node_frame frame = frame_of(r.node);
    bool out_of_range = false;
    if (r.h_percent > 0.0f) {
      const float target = limit(signed_xz_angle_between(r.node, f, t), min_h_rot, max_h_rot, out_of_range);
      step_rotation(r.cur_h_rot, target, step);
      po turn;
      // The record's angle is scaled by its share: 0.8 rad at 0.25 turns this node by 0.2.
      turn.make_rotate_axis(frame.up, r.cur_h_rot * r.h_percent);
      r.apply_rotation(turn);
    }
    if (r.v_percent > 0.0f) {
      // When the horizontal angle was out of range under return_on_max, the vertical one goes back
      // to 0 as well, so the node returns to rest on both axes.
      float target = 0.0f;
      if (!out_of_range) {
        // The horizontal turn has just moved the node, so the vectors from before it would give a
        // wrong vertical angle.
        directions(f, t);
        bool ignored = false;
        target = limit(signed_y_angle_between(r.node, f, t), min_v_rot, max_v_rot, ignored);
      }
      step_rotation(r.cur_v_rot, target, step);
      po turn;
      turn.make_rotate_axis(frame.right, r.cur_v_rot * r.v_percent);
      r.apply_rotation(turn);
    }
  }
}

void aimer::update_entity_vectors(float step) {
  vector3d f, t;
  directions(f, t);
  // Horizontal.
  vector3d fh(f.x, 0.0f, f.z), th(t.x, 0.0f, t.z);
  if (fh.length2() > 1e-10f) fh.normalize();
  if (th.length2() > 1e-10f) th.normalize();
  const float k = vector3d_dot(fh, th);
  // Above a cosine of 0.999, about 2.6 degrees, the angle is taken as exactly 0, and near -1 as
  // exactly pi.
  float d = std::fabs(k) < 0.999f ? std::acos(clamp_unit(k)) : (k < 0.0f ? pi : 0.0f);
  // acos gives no side, so the cross product does: facing +z with the point towards +x gives -1,
  // and the angle becomes -pi/2.
  if (!(fh.x * th.z - fh.z * th.x > 0.0f)) d = -d;
  // This solver uses max_h_rot for both sides. Beyond it the horizontal target is 0, and the
  // vertical one below stays 0 too.
  const bool in_range = std::fabs(d) <= max_h_rot;
  step_rotation(cur_h_rot, in_range ? d : 0.0f, step);
  for (const aim_node_record& r : nodes) {
    if (r.node == nullptr || r.h_percent <= 0.0f) continue;
    po turn;
    turn.make_rotate_y(cur_h_rot * r.h_percent);
    r.apply_rotation(turn);
  }
  // Vertical, about the axis across the entity's up and the way to the point.
  if (f.length2() > 0.0f) f.normalize();
  if (t.length2() > 0.0f) t.normalize();
  float e = 0.0f;
  if (in_range) {
    const float m = clamp_unit(f.y), u = clamp_unit(t.y);
    // e is the change in elevation from the facing to the point. With m = 0.5 and u = -0.5 the two
    // 30 degree angles add up to 60, and the sign turns negative because the point is lower.
    if ((m >= 0.0f && u >= 0.0f) || (m <= 0.0f && u <= 0.0f)) {
      e = std::asin(u) - std::asin(m);
    } else {
      e = std::asin(std::fabs(u)) + std::asin(std::fabs(m));
      if (u < m) e = -e;
    }
    if (std::fabs(e) > max_v_rot) e = 0.0f;
  }
  step_rotation(cur_v_rot, e, step);
  entity* me = owner_entity(owner);
  const vector3d up = me != nullptr ? me->get_abs_po()->get_y_facing() : vector3d(0.0f, 1.0f, 0.0f);
  const vector3d axis = vector3d_cross(up, t);
  // A point straight along the body's up axis leaves no axis to tilt about, so the vertical turn
  // is left out this frame.
  if (axis.length2() <= 1e-10f) return;
  for (const aim_node_record& r : nodes) {
    if (r.node == nullptr || r.v_percent <= 0.0f) continue;
    po turn;
    turn.make_rotate_axis(axis, cur_v_rot * r.v_percent);
    r.apply_rotation(turn);
  }
}

}  // namespace zv
