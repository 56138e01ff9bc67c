#pragma once
// keyframe_anim: the engine's entity animation (the entity_anim of visual/entity_anim.h): one image,
// or a weighted blend of two, playing on an entity and the conglomerate members below it. Each node
// of the image bound to an entity gets a node_anim_ctrl that owns the node's keyframe track and
// signal track. anim_player (the hooks of visual/anim_player.h) makes and restarts them.
//
// Rules of the room:
// - Nodes match entities by animation id (the entity's body part id; -1 matches any member): the
//   roots take the animated entity or a member below it, every child node the first free member
//   child of its parent's entity with its id. A child node without one is warned about (unless
//   NO_ANIM_WARNINGS) and stays unanimated with its subtree.
// - Each entity is driven by one controller at a time: the entity keeps the newest of equal or
//   higher priority (the slot number) and detaches the one it held; a refused controller stays
//   unattached and is never evaluated.
// - Two timers (A, and B for the second image) step forward or backward with the time scale, wrap
//   while looping (landing in (0, length] forward, [0, length) reversed; a length of 0 lands on 0)
//   and count loops down. A timer that does not loop runs past its end unclamped.
// - Root motion: an entity that physics, an AI or collision moves gets each frame's animated move
//   as a timed move as well, for its solver; a single-root image whose root track is relative
//   carries its entity on from where the last cycle ended (ROOT_MOTION, and the world rebases it
//   on the entity's current po before every frame).
// - Culled frames (the world's relevance test says no) pose only the node of the animated entity,
//   yet every signal key passed still raises its signal. Every other frame ends with the bone poses
//   of a skinned conglomerate written from its members (the poses its bone members read as their
//   absolute po's and the renderer skins with).
// - Signals are raised on the node's entity, or its nearest ancestor that is not a bone of a mesh.
//   A callback may destroy the entity or restart the animation: the frame then stops at once.
// - Restarting an animation on an entity that played it before reuses its controllers and tracks:
//   nothing is allocated.
// - The instance holds one bank reference per image while it is set up; clear and destruction give
//   them back. Main thread only; binding is not re-entrant.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/quaternion.h"
#include "entity/base/entity_handle.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/signal_track.h"
#include "visual/anim/tracks.h"
#include "visual/anim_player.h"
#include "visual/entity_anim.h"

namespace zv {

class entity;
class entity_track_tree;
class entity_widget;

// The time state of one image of an animation.
struct anim_timer {
  float time = 0.0f;
  float last_step = 0.0f;   // the raw step of the last frame, before the time scale
  float length = 0.0f;
  float fade_time = 0.5f;   // kept for the scripts; nothing here reads it
  uint32_t flags = 0;       // the play flags, WRAPPED for the last frame
  int16_t loops_left = -1;  // -1: for ever

  // Looping with loops left: never; otherwise forward at or past the length, reversed at or below 0.
  bool is_done() const;
  // One frame of step seconds at the time scale (the step is kept even when paused or done).
  void advance(float step, float time_scale);
  anim_clock clock() const { return anim_clock{time, length, flags}; }
};

// The controller of one bound node: the entity it drives, the node's tracks and its blend-in.
class node_anim_ctrl final : public anim_ctrl {
public:
  enum : uint32_t { RELATIVE_TRACK = 0x1 };

  node_anim_ctrl() = default;
  // Detached first when attached.
  ~node_anim_ctrl() override;
  // When attached: ATTACHED off, the entity told it is no longer driven, no blend-in.
  void detach() override;
  // Takes the entity over for the timer's animation; false when attached already or refused.
  bool begin(const anim_timer& timer);
  void set_time(float t) { if (track.active()) track.set_time(t); }
  void reset_signals() { if (signals.active()) signals.reset(); }

  bool active() const { return (flags & play_flag::ACTIVE) != 0; }
  bool attached() const { return (flags & play_flag::ATTACHED) != 0; }
  entity* driven_entity() const { return driven.get(); }

  entity_handle driven;
  prstrack track;
  signal_track signals;
  quaternion saved_rotation{1.0f, 0.0f, 0.0f, 0.0f};  // the entity's orientation when it was taken over
  float blend_elapsed = 0.0f;
  float blend_duration = 0.0f;
  float floor_offset = 0.0f;  // the image's, on the first controller only
  node_vector<uint16_t> raised;  // this frame's collected signals
};

class keyframe_anim final : public entity_anim {
public:
  // An idle instance of the entity's (not set up, not active).
  explicit keyframe_anim(entity* animated);
  // Deletes the controllers and gives the images back.
  ~keyframe_anim() override;

  // ---- what the entity system, the world and the physics ask (entity_anim) ----
  // The instance drives no entity itself: only its ATTACHED bit goes.
  void detach() override;
  bool is_root(const entity* e) const override;
  void update_root() override;
  void get_root_position(vector3d& position) override;
  bool is_active() const override { return (flags & play_flag::ACTIVE) != 0; }
  void frame_advance(float dt, bool culled) override;
  void set_time(float t) override;
  void attach() override;
  void clear() override;
  // Set up again at its own time with its own name, images, weights, flags and loops, on e.
  void rebind(entity* e) override;
  // Timer A's fade time, which the end window follows.
  void set_fade_time(float seconds) override {
    timer_a_.fade_time = seconds;
    end_window = seconds;
  }

  // ---- setting up ----
  // The image alone (the caller holds the reference the instance keeps) at start, with priority
  // and loops; fatal "<name>: anim_id mismatch; could not construct animation for entity <entity>"
  // when a root finds no entity.
  void init(const pooled_string& anim_name, entity_track_tree* image, uint32_t play_flags, float start,
            int32_t anim_priority, int loops);
  // The blend of a and b, the weights stored normalised (both 0: 1 and 0). The two images must bind
  // the same number of nodes.
  void init_blend(const pooled_string& anim_name, entity_track_tree* a, entity_track_tree* b, float wa, float wb,
                  uint32_t play_flags, float start, int32_t anim_priority, int loops);
  // wa / (wa + wb) and wb / (wa + wb); 1 and 0 when the sum is 0.
  void set_blend(float wa, float wb) override;
  // mask on or off (set_flag_bits / clear_flag_bits) in the flag word and both timers.
  void set_flags(uint32_t mask, bool on);
  void set_flag_bits(uint32_t mask) { set_flags(mask, true); }
  void clear_flag_bits(uint32_t mask) { set_flags(mask, false); }
  // Every active controller's signal track reset (an animation jumped to another time).
  void reset_signals();

  // ---- state ----
  const anim_timer& timer_a() const { return timer_a_; }
  const anim_timer& timer_b() const { return timer_b_; }
  entity_track_tree* image_a() const { return image_a_; }
  entity_track_tree* image_b() const { return image_b_; }
  float weight_a() const { return weight_a_; }
  float weight_b() const { return weight_b_; }
  // The controllers bound by the last set-up (A, and B paired with them by position).
  size_t bound_a() const { return bound_a_; }
  node_anim_ctrl& controller_a(size_t i) const { return *ctrl_a_[i]; }
  node_anim_ctrl& controller_b(size_t i) const { return *ctrl_b_[i]; }
  bool culled_last_frame() const { return culled_last_; }

private:
  struct raise_guard;
  struct binding;

  void set_up(const pooled_string& anim_name, entity_track_tree* a, entity_track_tree* b, uint32_t play_flags,
              float start, int32_t anim_priority, int loops);
  bool bind_node(binding& b, entity* e, int node);
  void bind_roots(binding& b, const char* which);
  // Timers take the bits of the flag word the entity system may have changed directly.
  void sync_timers();
  // Timer A's state into the fields the entity system and the world read.
  void publish();
  node_anim_ctrl* first_a() const { return ctrl_a_.empty() ? nullptr : ctrl_a_[0]; }
  // The node evaluations; false when a raised signal's callback destroyed or restarted this
  // animation (the caller stops at once).
  bool evaluate(raise_guard& g, node_anim_ctrl& c, const anim_timer& t, bool culled, const entity* first);
  bool evaluate_blended(raise_guard& g, node_anim_ctrl& c, node_anim_ctrl& partner, bool culled);
  // The timed move (from before_move, given for an entity that physics, an AI or collision moves)
  // and region filing after a node moved its entity.
  void after_move(entity& e, const po* before_move, const anim_timer& t);
  // Collects c's signals with t and raises them on c's entity (climbing to the nearest ancestor
  // that is not a bone of a mesh), or, with on_owner_for_bones, on the animated entity when c's
  // entity is a bone.
  bool raise_collected(raise_guard& g, node_anim_ctrl& c, const anim_timer& t, bool on_owner_for_bones);
  // The guard's animation is alive and was not set up again or cleared since setups was read.
  static bool still_here(const raise_guard& g, uint32_t setups);
  // Writes a skinned conglomerate owner's bone poses from its bone members.
  void write_bone_poses();

  entity_track_tree* image_a_ = nullptr;
  entity_track_tree* image_b_ = nullptr;
  float weight_a_ = 1.0f;
  float weight_b_ = 0.0f;
  anim_timer timer_a_;
  anim_timer timer_b_;
  node_vector<node_anim_ctrl*> ctrl_a_;
  node_vector<node_anim_ctrl*> ctrl_b_;
  size_t bound_a_ = 0;
  size_t bound_b_ = 0;
  node_vector<node_anim_ctrl*> signal_ctrls_;  // not owned
  node_vector<uint32_t> keyed_;  // the bound nodes with keys (of A, or of B for a blend), in order
  // The bone poses of a skinned conglomerate owner: each bone member's relative po on its parent's
  // absolute one (a bone parent's pose, else that entity's absolute po), parents first.
  struct pose_step {
    const po* rel;
    const po* parent_pose;
    entity* parent;
    po* out;
  };
  node_vector<pose_step> pose_plan_;
  const void* plan_poses_ = nullptr;  // the pose set the plan was made for
  size_t plan_members_ = 0;
  uint32_t plan_losses_ = 0;  // the owner's member_losses the plan was made at
  bool culled_last_ = false;
  uint32_t setups_ = 0;  // counts set-ups and clears: a frame stops when a callback changed it
  raise_guard* guards_ = nullptr;
};

// The animation player behind anim_player_hooks: the bank of the running world, and instances made
// and restarted as keyframe_anims, added to the owner widget or else the world's animation list.
anim_player_hooks keyframe_anim_player();

}  // namespace zv
