#pragma once
// capsule_alter_sys: rewrites a character's collision capsule from the character's own bones, so
// that the capsule crouches, crawls, lies down and swings with the body. Each end of the capsule is
// a weighted average of the absolute positions of up to five nodes (bone nodes of the owner, or the
// owner itself), lifted along the owner's up axis, optionally kept above the floor and scaled with
// the owner's render scale. It can instead hold a fixed static capsule, or give back the capsule the
// character was made with.
//
// Rules of the room:
// - Modes: 0 disabled (the capsule as it was when the controller was made), 1 static (the static
//   definition), 2 dynamic average (the nodes, whenever refreshed). Modes 0 and 1 are applied when
//   switched to (or when forced); mode 2 at every refresh, which the AI component calls every frame.
// - Each node list ends at its first null node; at most four nodes come from the file. The nodes
//   are the owner and its members: the owner outlives this controller, a member tells it of its end
//   (forget_node, through the AI).
// - The definition written is the capsule's, in the owner's frame; its world form follows at the
//   capsule's next preparation.
// - The AI component owns one per character whose AI file has a capsule_alter: section; the owner
//   and its capsule are not owned. Fatal: an owner whose geometry is not a capsule, a fifth node in
//   a list of the file.
// - Main thread only.

#include "core/math/vector3d.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {

class chunk_file;
class entity;

class capsule_alter_sys {
public:
  enum : int { DISABLED = 0, STATIC = 1, DYNAMIC_AVERAGE = 2 };
  static constexpr int max_nodes = 5;

  explicit capsule_alter_sys(entity* character);
  capsule_alter_sys(const capsule_alter_sys&) = delete;
  capsule_alter_sys& operator=(const capsule_alter_sys&) = delete;
  virtual ~capsule_alter_sys() = default;

  // Takes other's mode, static definition, switches, radius, offsets, nodes and weights; a node that
  // is other's owner becomes this owner, any other node this owner's member of the same name. Modes
  // 0 and 1 are applied at once.
  virtual void copy_from(const capsule_alter_sys& other);

  // The capsule_alter: section up to its "chunkend" (keys taken lower-case, others skipped); then
  // the weights are normalised and modes 0 and 1 applied.
  void read(chunk_file& file);
  // A change of mode applies the new one.
  void set_mode(int new_mode);
  // See the modes above; force applies modes 0 and 1.
  void refresh(bool force);
  void set_static_definition(const capsule_definition& d);
  void set_static(const vector3d& base, const vector3d& end, float radius);
  // Slot i (0 to 4) of a list.
  void set_base_node(int i, entity* node, float weight);
  void set_end_node(int i, entity* node, float weight);
  // A member of the owner that is going leaves both lists: the nodes after it move up with their
  // weights, and the weights are normalised again at the next refresh.
  void forget_node(const entity* node);
  void set_avg_radius(float r) { average_radius = r; }
  void set_base_normal_offset(float d) { base_normal_offset = d; }
  void set_end_normal_offset(float d) { end_normal_offset = d; }
  void set_avoid_floor(bool on) { avoid_floor = on; }

  entity* owner;
  int mode = DISABLED;
  capsule_colgeom* capsule;
  capsule_definition initial;
  capsule_definition static_definition;
  entity* base_nodes[max_nodes] = {};
  entity* end_nodes[max_nodes] = {};
  float base_weights[max_nodes] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float end_weights[max_nodes] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float average_radius = 0.25f;
  float base_normal_offset = 0.0f;
  float end_normal_offset = 0.0f;
  bool avoid_floor = false;
  bool weights_dirty = false;
  bool render_scaled = false;

private:
  void normalise_weights();
  void read_nodes(chunk_file& file, entity* (&nodes)[max_nodes], float (&weights)[max_nodes], const char* what);
  entity* node_named(const pooled_string& name) const;
  entity* mapped_node(const capsule_alter_sys& other, entity* node) const;
};

}  // namespace zv
