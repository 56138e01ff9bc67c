#pragma once
// conglomerate: an entity assembled from member entities (a door with its hinge, a machine with its
// moving parts, a character whose props and lights ride on its bones). Its entity file gives it a
// mesh like any entity, then a tree of "node" chunks, one member each.
//
// Rules of the room:
// - The members are kept flat in reading order (a node before the nodes inside it), with their
//   node names (upper case) and the index of their parent member (255: the conglomerate itself).
//   The three arrays always have one length; a parent index is smaller than its member's own.
//   A parent index is one byte, so a conglomerate holds at most 255 members.
// - A member is attached when its bone index is 0 or more (its absolute po is a pose of the
//   skinned mesh's bone poses, and it is not filed in the world by itself), free otherwise (an
//   ordinary world entity following its parent through the links).
// - Most state changes of the conglomerate (flags, visibility, regions, age, colour, texture
//   frames) are passed on to the members; copies clone the members and rename them after the copy.
// - Destruction: attached members are deleted, free ones destroyed through the entity maker or
//   released to its cache; then the bone poses and the light set go.
// - A member destroyed by anyone else (a script's destroy_entity) leaves an empty slot: its name
//   and parent index stay, so every index still matches the prototype's members, and everything
//   passed on or looked up skips it (get_member of its name answers null). Its children follow the
//   conglomerate itself when they are linked again. A member names the conglomerate that holds it
//   (member_of), which its destruction tells (entity::leave_conglomerate); the conglomerate's AI
//   forgets it too.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity.h"
#include "entity/base/entity_interface.h"

namespace zv {

class chunk_file;
struct gfxMaterial;

// The bone transforms of a skinned mesh that attached members read their absolute po from.
class bone_pose_set : public owned_interface {
public:
  explicit bone_pose_set(entity* owner_entity) : owned_interface(owner_entity) {}
  ~bone_pose_set() override;
  bone_pose_set(const bone_pose_set&) = delete;
  bone_pose_set& operator=(const bone_pose_set&) = delete;

  // n identity poses; marks the owner's absolute po out of date. Called once, after construction.
  void allocate(int n);
  // Points m's absolute po at pose b (the caller checks 0 <= b < count) and marks it out of date.
  void fasten(int b, entity* m);

  po* poses = nullptr;
  int32_t count = 0;
};

class conglomerate : public entity {
public:
  static constexpr uint8_t no_parent_member = 255;
  static constexpr int max_members = 255;

  // An empty conglomerate (flavor CONGLOMERATE, or kind for the kinds derived from it).
  conglomerate(const entity_id& identity, uint32_t construction_flags);
  conglomerate(const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  // Reads the rest of an entity chunk (the file stands after "conglom" or "char"), then the node
  // tree up to the conglomerate's "chunkend". A token other than "node" is fatal.
  conglomerate(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  ~conglomerate() override;

  // Sections "members:" and "flags:", else the entity's.
  // Its own mesh only (members draw themselves): skinned with the bone poses, tinted by the light
  // set when it has a capsule, with the blob shadow under it; its motion trail in every pass.
  void render(render_context* context, int pass_flags, float alpha) override;
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  // "scanner" goes to the first scanner member (fatal without one); other labels to the entity.
  bool parse_instance(const pooled_string& label, chunk_file& file) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  void set_flags(uint32_t mask, bool on) override;
  void set_ext_flags(uint32_t mask, bool on) override;
  // Free members follow; a hidden member stays invisible.
  void set_visible(bool on) override;
  bool is_rendered() const override;
  void set_colgeom_flags(uint32_t mask, bool on) override;
  bool is_a_conglomerate() const override { return true; }
  // The visual radius, or the radius when the visual radius is below 0.1 and the radius larger.
  float get_bounding_radius() override;
  // The entity's refiling, then every member below it in the links: free ones follow their parent's
  // region, attached ones take their parent's primary region.
  void compute_sector(level_terrain* terrain, bool filter) override;
  void force_region(level_region_entry* r) override;
  void force_current_region() override;
  void unforce_regions() override;
  light_manager* get_light_set() override;
  void set_age(float t) override;
  // The entity's reset; then every free member is taken again from its maker cache record and
  // linked to its parent again.
  void reset(uint32_t new_flags) override;
  // The entity's; then every free member is released to the maker and unlinked.
  void remove_from_world() override;
  // Not its own box: the box of every free plain or conglomerate member that is not movable.
  void compute_collision_bbox() override;
  void update_region_frame_lists() override;
  void update_region_render_lists() override;
  void update_region_collision_lists() override;
  void set_render_color(const color32& c) override;
  // Texture frames: its own, then every free member's.
  void ifl_play() override;
  void ifl_lock(int frame) override;
  void ifl_pause() override;

  // Motion blur on every member (the first argument is not used), off on every member.
  virtual void members_motion_blur_on(uint32_t ignored, float strength, int samples, float interval);
  virtual void members_motion_blur_off();
  // post_frame of every member (members_post_frame of a member conglomerate).
  virtual void members_post_frame();

  // The blob shadow: a textured quad on the ground under the first bone-attached child.
  void render_shadow();

  // The prototype's flags, members (cloned, renamed after this conglomerate and filed by kind),
  // names, instance data, light set, links, bone poses and capsule.
  virtual void copy_instance_data(conglomerate& prototype);

  // The first member whose node name equals name exactly (names are upper case), or null.
  entity* get_member(const pooled_string& name) const;
  // The node name of a member; the empty text for null or a non-member.
  pooled_string get_member_name(const entity* member) const;
  bool is_member(const entity* e) const;
  entity* find_member_by_flavor(entity_flavor kind) const;
  // The first member linked to parent, searching after the member after (from the start when
  // null); null when parent is null, after is not a member, or nothing matches.
  entity* find_child_member(const entity* parent, const entity* after) const;
  // Appends e as a member named name (its parent index from its current link parent).
  void add_member(entity* e, const pooled_string& name);
  // m's slot (every slot that names it) emptied, and the AI told; called by m's destruction.
  void forget_member(entity* m);
  int member_count() const { return static_cast<int>(members.size()); }
  // The radius: the collision mesh's, grown to reach every member's sphere.
  void compute_radius();

  node_vector<entity*> members;
  node_vector<pooled_string> member_names;
  node_vector<uint8_t> member_parents;
  uint32_t member_losses = 0;              // members forgotten so far: plans made over the members redo
  light_manager* own_light_set = nullptr;  // owned; only with a skinned mesh
  bone_pose_set* bone_poses = nullptr;     // owned; only with a skinned mesh

private:
  void destroy_members();
  // m now in a slot of this conglomerate; m out of one (its member_of cleared when it names this).
  void hold(entity* m);
  void let_go(entity* m);
  void read_node(chunk_file& file, entity* parent);
  entity* make_member(chunk_file& file, const pooled_string& kind, const entity_id& id, const po& placement);
  void push_member(entity* e, const pooled_string& name);
  uint8_t parent_index_of(const entity* e) const;
  void make_light_set();
  void make_bone_poses(int bones);
  void take_capsule_settings();
  void read_members_section(chunk_file& file);
  void read_flags_section(chunk_file& file);
  void link_member(entity* m, int index);
};

// The shared shadow material "hwlshadow": loaded once (a second load does nothing while it is
// loaded), released at shutdown. No shadow is drawn while hires_shadows_enabled is 0.
void load_shadow_texture();
void release_shadow_texture();
const gfxMaterial& shadow_material();
inline uint8_t hires_shadows_enabled = 1;

// The world's reader of "conglom" and "char" chunks: a conglomerate under id, put into the world
// through the maker.
entity* read_conglomerate(chunk_file& file, const entity_id& id, uint32_t construction_flags);
// Fills the member look-ups that the layers below use (entity/conglomerate_members.h).
void install_conglomerate_members();

}  // namespace zv
