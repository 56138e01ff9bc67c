/*
 * Plays keyframe images on an entity and its tree of members. Set-up walks the image's nodes
 * alongside the entity's links and gives each matched pair a controller, in two parallel lists
 * when two images are blended. Each frame advances the timers, evaluates the keyed nodes into
 * relative po's, writes the bone poses and raises the signals that came due. A signal can run code
 * that replays or destroys the animation, so the frame checks a guard after each one and stops if
 * its state is gone. The hooks at the end create or reuse instances and hand them to a widget or
 * the world.
 */
#include "visual/anim/keyframe_anim.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/entity_widget.h"
#include "visual/anim/anim_bank.h"
#include "visual/anim/track_tree.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

namespace pf = play_flag;

namespace {

// The reverse and loop bits, which tracks and controllers copy from their animation.
constexpr uint32_t direction_bits = pf::REVERSE | pf::LOOP;

bool is_member(const entity* e) { return (e->flag_word2 & F2_MEMBER) != 0; }
bool is_bone(const entity* e) { return e->bone_index >= 0; }
// An entity without a link counts as having no parent, children or siblings, so the tree walks
// below simply end there.
entity* parent_of(const entity* e) { return e->link != nullptr ? e->link->parent : nullptr; }
entity* first_child_of(const entity* e) { return e->link != nullptr ? e->link->first_child : nullptr; }
entity* next_sibling_of(const entity* e) { return e->link != nullptr ? e->link->next_sibling : nullptr; }

// Moved by physics, an AI or collision: such an entity also gets each animated move as a timed move.
bool free_moving(entity& e) { return !is_bone(&e) && (e.ai || e.physical || e.get_colgeom() != nullptr); }

bool anim_warnings_off() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::NO_ANIM_WARNINGS];
}

// The caller's pointer becomes null even when no bank is current, so a second call on it does
// nothing.
void release_image(entity_track_tree*& image) {
  if (image == nullptr) return;
  if (level_anim_bank* bank = level_anim_bank::current()) bank->release(image);
  image = nullptr;
}

// -1 stays as the mark for endless looping, anything lower becomes 0, and 40000 becomes 32767 so
// that the cast cannot overflow.
int16_t clamp_loops(int loops) {
  if (loops < -1) return 0;
  return static_cast<int16_t>(std::min(loops, 32767));
}

// The entities matched in the current binding generation (members ride on one parent each, so a
// linear list is short).
node_vector<const entity*>& marked_entities() {
  // One list serves all animations and is emptied by bind_roots, so the binding of one image must
  // finish before another begins.
  static node_vector<const entity*> marked;
  return marked;
}

}  // namespace

// ---- anim_timer ----

bool anim_timer::is_done() const {
  // With loops left a looping timer is not done even when its time stands exactly at the end. Once
  // loops_left is 0 it runs out like a timer that does not loop.
  if ((flags & pf::LOOP) && (loops_left == -1 || loops_left > 0)) return false;
  return (flags & pf::REVERSE) ? time <= 0.0f : time >= length;
}

// The raw step is stored before the early return, so last_step is current even for a paused or
// finished timer; the blend-in and the timed moves read it. WRAPPED is cleared first, so it speaks
// of this call alone.
void anim_timer::advance(float step, float time_scale) {
  last_step = step;
  flags &= ~pf::WRAPPED;
  if ((flags & pf::PAUSED) || is_done()) return;
  const float s = step * time_scale;
  const bool loops = (flags & pf::LOOP) && (loops_left == -1 || loops_left > 0);
  bool wrapped = false;
  if (flags & pf::REVERSE) {
    time -= s;
    if (loops && time < 0.0f) {
      wrapped = true;
      if (!(length > 0.0f)) {
        time = 0.0f;  // a cycle of no length would never get back to 0 or more
      } else if (time < -64.0f * length) {
        // Many lengths past the end, one fmod replaces a long run of additions. It keeps the sign
        // of time, hence the lift by one length: with length 2, -129 gives -1 and then 1.
        time = std::fmod(time, length);
        if (time < 0.0f) time += length;
      } else {
        while (time < 0.0f) time += length;
      }
    }
  } else {
    time += s;
    if (loops && time > length) {
      wrapped = true;
      if (!(length > 0.0f)) {
        time = 0.0f;
      } else if (time > 64.0f * length) {
        // An exact multiple must land on length and not on 0, as the subtraction loop below would
        // leave it: with length 2, 130 gives 0 here and becomes 2.
        time = std::fmod(time, length);
        if (time <= 0.0f) time = length;
      } else {
        while (time > length) time -= length;
      }
    }
  }
  // One call uses up one loop at most, however many lengths the step crossed: from time 0 with
  // length 1 and two loops left, a step of 2.5 ends at 0.5 with one left. The endless -1 is not
  // counted down.
  if (wrapped) {
    flags |= pf::WRAPPED;
    if (loops_left > 0) --loops_left;
  }
}

// ---- node_anim_ctrl ----

node_anim_ctrl::~node_anim_ctrl() { detach(); }

// The flag goes off before the entity is told, so a detach entered again from there would return
// at the first line.
void node_anim_ctrl::detach() {
  if (!attached()) return;
  flags &= ~pf::ATTACHED;
  if (entity* e = driven.get()) e->clear_scene_anim();
  blend_elapsed = 0.0f;
  blend_duration = 0.0f;
}

// Takes hold of the driven entity and, where a blend-in applies, saves the rotation it starts
// from. False means already attached, entity gone or entity refusing, and the caller then leaves
// the node alone. Easing needs rotation keys and a member entity; otherwise blend_duration stays 0
// and the track's pose is used directly.
bool node_anim_ctrl::begin(const anim_timer& timer) {
  if (attached()) return false;
  entity* e = driven.get();
  if (e == nullptr || !e->set_scene_anim(this)) return false;
  blend_duration = 0.0f;
  if ((timer.flags & pf::BLEND_IN) && track.active() && track.rotations.active() && is_member(e)) {
    po rotation = e->rel_po;
    rotation.orthonormalize();
    rotation.get_quaternion(saved_rotation);
    blend_duration = 0.3f;
    if ((timer.flags & pf::LOOP) == 0) {
      // Eased in over what is left of the animation when that is short.
      const float r = timer.length - timer.time;
      // With 0.1 seconds left the ease lasts 0.1, with 0.4 it lasts 0.2, with 1.0 it lasts 0.25;
      // from 1.2 upwards the 0.3 set above stands.
      if (r < 0.0f) {
        blend_duration = 0.0f;
      } else if (r < 0.2f) {
        blend_duration = r;
      } else if (r < 0.6f) {
        blend_duration = r * 0.5f;
      } else if (r < 1.2f) {
        blend_duration = r * 0.25f;
      }
    }
  }
  blend_elapsed = 0.0f;
  flags |= pf::ATTACHED;
  return true;
}

// ---- keyframe_anim ----

struct keyframe_anim::raise_guard {
  // Guards live on the stack of running frames and are chained from the animation, newest first.
  // The animation's destructor clears alive in each, which keeps the guard's own destructor from
  // writing to freed memory.
  explicit raise_guard(keyframe_anim* a) : anim(a), next(a->guards_) { a->guards_ = this; }
  ~raise_guard() {
    if (alive) anim->guards_ = next;
  }
  raise_guard(const raise_guard&) = delete;
  raise_guard& operator=(const raise_guard&) = delete;

  keyframe_anim* anim;
  raise_guard* next;
  bool alive = true;
};

// The state of one image's walk. Controllers are reused from the front of the list, and the final
// cursor is the number of nodes bound; any controllers after it are left over from a larger set-up
// and stay inactive.
struct keyframe_anim::binding {
  entity_track_tree* image;
  node_vector<node_anim_ctrl*>& list;
  size_t cursor = 0;
};

keyframe_anim::keyframe_anim(entity* animated) { owner = animated; }

// Running frames are told first, so they stop at their next check. Deleting a controller detaches
// it from its entity, and the images are given back last because the tracks were bound to their
// data. signal_ctrls_ only borrows pointers from the two lists.
keyframe_anim::~keyframe_anim() {
  for (raise_guard* g = guards_; g != nullptr; g = g->next) g->alive = false;
  for (node_anim_ctrl* c : ctrl_a_) delete c;
  for (node_anim_ctrl* c : ctrl_b_) delete c;
  ctrl_a_.clear();
  ctrl_b_.clear();
  signal_ctrls_.clear();
  flags &= ~pf::ACTIVE;
  release_image(image_a_);
  release_image(image_b_);
}

// alive must be tested first, since anim may already be freed. The set-up count catches the other
// case, the same object cleared or set up again while a signal was being handled.
bool keyframe_anim::still_here(const raise_guard& g, uint32_t setups) { return g.alive && g.anim->setups_ == setups; }

void keyframe_anim::detach() { flags &= ~pf::ATTACHED; }

// The animation's own word takes the low 16 bits and the timers take the whole mask:
// ATTACH_AT_ZERO, 0x10000, would reach the timers but not flags. control is worked out again
// because ROOT_MOTION may be in the mask.
void keyframe_anim::set_flags(uint32_t mask, bool on) {
  if (on) {
    flags |= mask & 0xFFFF;
    timer_a_.flags |= mask;
    timer_b_.flags |= mask & ~pf::BLEND_IN;
  } else {
    flags &= ~mask;
    timer_a_.flags &= ~mask;
    timer_b_.flags &= ~mask;
  }
  control = (flags & pf::ROOT_MOTION) ? uint32_t{CONTROL_ROOT} : 0u;
}

// Copies the low word into both timers, so a bit changed in flags alone counts there too. The high
// bits exist only in the timers and WRAPPED is each timer's own result, so both are kept.
void keyframe_anim::sync_timers() {
  const uint32_t shared = flags & 0xFFFF & ~pf::WRAPPED;
  const uint32_t own = 0xFFFF0000u | pf::WRAPPED;
  timer_a_.flags = (timer_a_.flags & own) | shared;
  timer_b_.flags = (timer_b_.flags & own) | (shared & ~pf::BLEND_IN);
}

// Outside readers see timer A only; timer B has no published fields. A negative count is turned
// into endless_loops because loop_count is unsigned.
void keyframe_anim::publish() {
  time = timer_a_.time;
  end_time = timer_a_.length;
  end_window = timer_a_.fade_time;
  loop_count = timer_a_.loops_left < 0 ? endless_loops : static_cast<uint16_t>(timer_a_.loops_left);
  timer_expired = timer_a_.is_done();
  control = (flags & pf::ROOT_MOTION) ? uint32_t{CONTROL_ROOT} : 0u;
}

// ---- setting up ----

bool keyframe_anim::bind_node(binding& b, entity* e, int node) {
  // Binds one image node at e, or at the first fitting member below it, depth first, and then
  // binds the node's children under the entity found. False means that nothing in this subtree
  // carries the node's id; a node without an id fits e itself.
  const entity_track_tree& image = *b.image;
  const int32_t id = image.node_id(node);
  if (id != entity_track_tree::no_id && id != static_cast<int32_t>(e->body_part_id)) {
    for (entity* child = first_child_of(e); child != nullptr; child = next_sibling_of(child)) {
      if (is_member(child) && bind_node(b, child, node)) return true;
    }
    return false;
  }
  node_anim_ctrl* c;
  // A replay takes the old controllers in order and allocates only past their number. Everything
  // they held from the last image is therefore reset below.
  if (b.cursor < b.list.size()) {
    c = b.list[b.cursor];
  } else {
    c = new node_anim_ctrl;
    b.list.push_back(c);
  }
  ++b.cursor;
  c->driven = e;
  c->flags = (flags & direction_bits) | pf::ACTIVE;
  c->track.deactivate();
  c->signals.deactivate();
  if (image.has_prs(node)) {
    const prs_block block = image.prs(node);
    // The track is bound to a copy, so binding leaves the entity's po as it is. The copy is made
    // orthonormal when the image brings no scale keys of its own.
    po copy = e->rel_po;
    if (!block.scales) copy.orthonormalize();
    c->track.bind(copy, block, flags & direction_bits);
    if (c->track.active() && c->track.relative()) c->flags |= node_anim_ctrl::RELATIVE_TRACK;
  }
  if (image.has_signals(node)) {
    c->signals.bind(image.signals(node), flags & direction_bits);
    if (std::find(signal_ctrls_.begin(), signal_ctrls_.end(), c) == signal_ctrls_.end()) signal_ctrls_.push_back(c);
  }
  node_vector<const entity*>& marked = marked_entities();
  for (int child = image.first_child(node); child >= 0; child = image.next_sibling(child)) {
    const int32_t child_id = image.node_id(child);
    entity* match = nullptr;
    // The first member not yet marked wins. Two image children without ids under an entity with
    // two members thus take the first and the second, rather than both taking the first.
    for (entity* m = first_child_of(e); m != nullptr && match == nullptr; m = next_sibling_of(m)) {
      if (!is_member(m) || std::find(marked.begin(), marked.end(), m) != marked.end()) continue;
      if (child_id == entity_track_tree::no_id || child_id == static_cast<int32_t>(m->body_part_id)) match = m;
    }
    if (match != nullptr) {
      marked.push_back(match);
      // The match already fits the child's id, so this call cannot fail and its result is not
      // needed. A child without a match is dropped with its whole subtree, after a warning at
      // most.
      bind_node(b, match, child);
    } else if (!anim_warnings_off()) {
      const body_part_table* parts = body_part_table::instance;
      const pooled_string track = parts != nullptr ? parts->name_of(static_cast<uint16_t>(child_id))
                                                   : pooled_string::from_int(child_id);
      warning(name + ": no match found for track " + track + " in entity " + e->id.get_name());
    }
  }
  return true;
}

// Nodes 0 up to the root count are the roots, and each is searched for from the owner. A root that
// fits nowhere is fatal, unlike a missing child. Marks and cursor start afresh for each image, so
// the second image can match the same entities as the first.
void keyframe_anim::bind_roots(binding& b, const char* which) {
  marked_entities().clear();
  b.cursor = 0;
  const uint32_t roots = b.image->root_count();
  for (uint32_t r = 0; r < roots; ++r) {
    if (!bind_node(b, owner, static_cast<int>(r))) {
      fatal_error(name + ": anim_id mismatch; could not construct animation" + which + " for entity " +
                  owner->id.get_name());
    }
  }
}

// Takes over one reference to each image, given back by the next clear or the destructor. The
// order matters: the old controllers and images go first, binding reads the direction bits from
// flags, attaching reads the timers, and update_root must follow the attach because it rebases the
// first controller only when attached.
void keyframe_anim::set_up(const pooled_string& anim_name, entity_track_tree* a, entity_track_tree* b,
                           uint32_t play_flags, float start, int32_t anim_priority, int loops) {
  flags = (play_flags & 0xFFFF) | pf::ACTIVE;
  clear();
  ++setups_;
  plan_poses_ = nullptr;  // the members may have changed since the last set-up
  name = anim_name;
  image_a_ = a;
  image_b_ = b;
  timer_a_ = anim_timer{};
  timer_a_.time = start;
  timer_a_.length = a->length();
  timer_a_.flags = play_flags;
  timer_a_.loops_left = clamp_loops(loops);
  timer_b_ = timer_a_;
  timer_b_.flags &= ~pf::BLEND_IN;
  // Both timers start at the same time, but each runs against its own length, so they may wrap in
  // different frames.
  if (b != nullptr) timer_b_.length = b->length();
  timescale = 1.0f;
  set_flags(pf::ACTIVE, true);
  signal_ctrls_.clear();
  binding bind_a{a, ctrl_a_};
  bind_roots(bind_a, b != nullptr ? " A" : "");
  bound_a_ = bind_a.cursor;
  bound_b_ = 0;
  if (b != nullptr) {
    binding bind_b{b, ctrl_b_};
    bind_roots(bind_b, " B");
    bound_b_ = bind_b.cursor;
    // Nodes are paired by index, entry i of one list with entry i of the other, so the lists must
    // be equally long.
    if (bound_a_ != bound_b_) {
      fatal_errorf("Blended animation '%s' does not contain the same number of nodes in each animation: %d vs %d",
                   name.c_str(), static_cast<int>(bound_a_), static_cast<int>(bound_b_));
    }
  }
  // NO_ROOT_MOTION counts only without a second image. Either way root motion also needs a
  // single-root image whose first bound node has a relative track.
  const bool may_move = b != nullptr || (play_flags & pf::NO_ROOT_MOTION) == 0;
  if (may_move && a->single_root() && bound_a_ > 0 && (ctrl_a_[0]->flags & node_anim_ctrl::RELATIVE_TRACK)) {
    set_flag_bits(pf::ROOT_MOTION);
  }
  priority = anim_priority;
  for (node_anim_ctrl* c : ctrl_a_) {
    if (c->active()) c->priority = anim_priority;
  }
  // Lists the nodes the full frame has to visit. A node with keys in the second image alone is
  // listed too, since the blended path can pose it from there.
  keyed_.clear();
  for (size_t i = 0; i < bound_a_; ++i) {
    const bool b_keys = b != nullptr && i < bound_b_ && (ctrl_b_[i]->track.active() || ctrl_b_[i]->signals.active());
    if (ctrl_a_[i]->track.active() || ctrl_a_[i]->signals.active() || b_keys) keyed_.push_back(static_cast<uint32_t>(i));
  }
  attach();
  update_root();
  floor_offset = a->floor_offset();
  if (node_anim_ctrl* first = first_a()) first->floor_offset = floor_offset;
  publish();
}

void keyframe_anim::init(const pooled_string& anim_name, entity_track_tree* image, uint32_t play_flags, float start,
                         int32_t anim_priority, int loops) {
  set_up(anim_name, image, nullptr, play_flags, start, anim_priority, loops);
  weight_a_ = 1.0f;
  weight_b_ = 0.0f;
}

void keyframe_anim::init_blend(const pooled_string& anim_name, entity_track_tree* a, entity_track_tree* b, float wa,
                               float wb, uint32_t play_flags, float start, int32_t anim_priority, int loops) {
  set_blend(wa, wb);
  set_up(anim_name, a, b, play_flags, start, anim_priority, loops);
}

// Scales the weights to a sum of 1, which evaluate_blended relies on: 1 and 3 become 0.25 and
// 0.75.
void keyframe_anim::set_blend(float wa, float wb) {
  const float sum = wa + wb;
  if (sum == 0.0f) {
    weight_a_ = 1.0f;  // no weight at all: the first image alone
    weight_b_ = 0.0f;
    return;
  }
  weight_a_ = wa / sum;
  weight_b_ = wb / sum;
}

// Starts the same images again on e, or on the present owner when e is null, at the current time
// and with the loops still left. The values are copied to locals first because the set-up clears
// or overwrites the members they come from.
void keyframe_anim::rebind(entity* e) {
  if (image_a_ == nullptr) return;  // cleared: nothing to set up again
  if (e != nullptr) owner = e;
  entity_track_tree* a = image_a_;
  entity_track_tree* b = image_b_;
  // The set-up below gives back the references held now; the instance keeps holding its images.
  if (level_anim_bank* bank = level_anim_bank::current()) {
    // Retaining a null second image does nothing, so a single animation needs no test here.
    bank->retain(a);
    bank->retain(b);
  }
  sync_timers();
  const pooled_string own_name = name;
  const uint32_t word = flags & 0xFFFF;
  const float t = timer_a_.time;
  const int loops = timer_a_.loops_left;
  if (b == nullptr) {
    init(own_name, a, word, t, priority, loops);
  } else {
    init_blend(own_name, a, b, weight_a_, weight_b_, word, t, priority, loops);
  }
}

// ---- controllers ----

void keyframe_anim::attach() {
  sync_timers();
  set_flags(pf::ATTACHED, true);
  node_anim_ctrl* first = first_a();
  const entity* first_entity = first != nullptr ? first->driven_entity() : nullptr;
  for (size_t i = 0; i < ctrl_a_.size(); ++i) {
    node_anim_ctrl& c = *ctrl_a_[i];
    if (!c.active()) continue;
    const bool own = c.driven_entity() == first_entity;
    if ((timer_a_.flags & pf::SKIP_OWN_ENTITY) && own) continue;
    if (!c.begin(timer_a_)) continue;
    // The nodes handled later in this loop take their time from timer A as well, so they start at
    // 0 too.
    if ((timer_a_.flags & pf::ATTACH_AT_ZERO) && own) timer_a_.time = 0.0f;
    c.set_time(timer_a_.time);
    if (image_b_ != nullptr && i < ctrl_b_.size() && ctrl_b_[i]->active()) ctrl_b_[i]->set_time(timer_b_.time);
  }
  // Forces the next frame through the full path, even if it is culled.
  culled_last_ = false;
  publish();
}

// Raising the count stops a frame that is in progress at its next check. The controllers are
// detached and made inactive but stay allocated for the next set-up.
void keyframe_anim::clear() {
  ++setups_;
  for (auto* list : {&ctrl_a_, &ctrl_b_}) {
    for (node_anim_ctrl* c : *list) {
      if (!c->active()) continue;
      c->detach();
      c->flags &= ~pf::ACTIVE;
    }
  }
  release_image(image_a_);
  release_image(image_b_);
  set_flags(pf::ACTIVE, false);
}

void keyframe_anim::set_time(float t) {
  sync_timers();
  timer_a_.time = t;
  timer_b_.time = t;
  for (node_anim_ctrl* c : ctrl_a_) {
    if (c->active()) c->set_time(t);
  }
  if (image_b_ != nullptr) {
    for (node_anim_ctrl* c : ctrl_b_) {
      if (c->active()) c->set_time(t);
    }
  }
  publish();
}

void keyframe_anim::reset_signals() {
  for (auto* list : {&ctrl_a_, &ctrl_b_}) {
    for (node_anim_ctrl* c : *list) {
      if (c->active()) c->reset_signals();
    }
  }
}

bool keyframe_anim::is_root(const entity* e) const {
  node_anim_ctrl* first = first_a();
  return first != nullptr && first->driven_entity() == e;
}

// Bases the relative root tracks on where the owner stands now, each at its own timer's clock.
// Nothing happens when the first node drives some other entity. The second image's controller is
// not asked whether it is attached, because attach never begins it.
void keyframe_anim::update_root() {
  sync_timers();
  node_anim_ctrl* first = first_a();
  if (first == nullptr) return;
  entity* e = first->driven_entity();
  if (e == nullptr || e != owner) return;
  auto rebase = [e](node_anim_ctrl& c, const anim_timer& t) {
    if (c.active() && (c.flags & node_anim_ctrl::RELATIVE_TRACK) && c.track.active()) {
      c.track.rebase_to_current(t.clock(), e->rel_po);
    }
  };
  if (first->attached()) rebase(*first, timer_a_);
  if (image_b_ != nullptr && !ctrl_b_.empty()) rebase(*ctrl_b_[0], timer_b_);
}

// Leaves position untouched unless the first node has an active relative track with position keys,
// so the caller should fill it beforehand. The cursor is used only while attached; otherwise the
// value is looked up by time.
void keyframe_anim::get_root_position(vector3d& position) {
  node_anim_ctrl* first = first_a();
  if (first == nullptr || !first->active() || (first->flags & node_anim_ctrl::RELATIVE_TRACK) == 0 ||
      !first->track.active() || !first->track.positions.active()) {
    return;
  }
  position = first->attached() ? first->track.positions.value_at_cursor(timer_a_.clock())
                               : first->track.positions.value_at(timer_a_.time);
}

// ---- the frame ----

void keyframe_anim::write_bone_poses() {
  if (owner == nullptr || !owner->is_a_conglomerate()) return;
  const auto& c = static_cast<const conglomerate&>(*owner);
  const bone_pose_set* poses = c.bone_poses;
  if (poses == nullptr) return;
  if (poses != plan_poses_ || c.members.size() != plan_members_ || c.member_losses != plan_losses_) {
    // The plan of the products, made once per set-up and again when a member has gone: reading it
    // touches the relative po's and the poses only, not the members' other fields.
    pose_plan_.clear();
    for (entity* m : c.members) {
      // A member takes part only if its abs_po points at its own slot of this pose set; writing
      // through any other pointer would overwrite a po kept elsewhere.
      if (m == nullptr || m->bone_index < 0 || m->bone_index >= poses->count || m->abs_po != &poses->poses[m->bone_index]) continue;
      entity* parent = parent_of(m);
      // A bone parent's pose is written just before (parents come first) and read as it stands, so
      // its out-of-date mark stays and the next frame's marking stops there.
      const bool bone_parent = parent != nullptr && is_bone(parent) && parent->abs_po != &parent->rel_po;
      pose_plan_.push_back({&m->rel_po, bone_parent ? parent->abs_po : nullptr, bone_parent ? nullptr : parent, m->abs_po});
    }
    plan_poses_ = poses;
    plan_members_ = c.members.size();
    plan_losses_ = c.member_losses;
  }
  // The steps keep the order of the members, so a bone parent's slot holds this frame's pose when
  // its children read it. Without a parent the relative po already is the absolute one.
  for (const pose_step& step : pose_plan_) {
    if (step.parent_pose != nullptr) {
      step.rel->multiply(*step.parent_pose, *step.out);
    } else if (step.parent != nullptr) {
      step.rel->multiply(*step.parent->get_abs_po(), *step.out);
    } else {
      step.out->po_copy(*step.rel);
    }
  }
}

// The timers move and are published even when the animation is inactive. dt is the raw step; the
// timers apply timescale themselves.
void keyframe_anim::frame_advance(float dt, bool culled) {
  sync_timers();
  timer_a_.advance(dt, timescale);
  if (image_b_ != nullptr) timer_b_.advance(dt, timescale);
  publish();
  if ((flags & pf::ACTIVE) == 0) {
    culled_last_ = culled;
    return;
  }
  raise_guard guard(this);
  const uint32_t setups = setups_;
  // The first culled frame after a seen one still visits all the keyed nodes, which lets evaluate
  // finish their blend-ins at once. From the second on the short path is taken.
  const bool full = !culled || !culled_last_;
  node_anim_ctrl* first = first_a();
  const entity* first_entity = first != nullptr ? first->driven_entity() : nullptr;
  const bool blended = image_b_ != nullptr;
  auto live = [](const node_anim_ctrl* c) { return c->active() && c->attached(); };
  auto node = [&](size_t i) {
    node_anim_ctrl& c = *ctrl_a_[i];
    node_anim_ctrl* partner = blended && i < ctrl_b_.size() ? ctrl_b_[i] : nullptr;
    // Without a partner, or with no weight on the second image, the node plays from the first
    // image and timer A alone.
    if (partner == nullptr || !(weight_b_ > 0.0f)) return evaluate(guard, c, timer_a_, culled, first_entity);
    return evaluate_blended(guard, c, *partner, culled);
  };
  if (full) {
    // Only the nodes with keys do anything: the others hold their entity and are skipped unseen.
    for (size_t k = 0; k < keyed_.size(); ++k) {
      const size_t i = keyed_[k];
      if (i >= ctrl_a_.size() || !live(ctrl_a_[i])) continue;
      // False means that a signal destroyed the animation or set it up again, so no member may be
      // touched after it.
      if (!node(i)) return;
    }
    write_bone_poses();
  } else {
    // Only the animated entity's own node is posed; every other node's signal keys still fire.
    bool first_blended = false;
    if (first != nullptr && live(first) && first_entity == owner) {
      first_blended = blended && !ctrl_b_.empty() && weight_b_ > 0.0f;
      if (!node(0)) return;
    }
    for (size_t i = 0; i < signal_ctrls_.size(); ++i) {
      node_anim_ctrl* c = signal_ctrls_[i];
      if (!live(c) || !c->signals.active() || (c == first && !first_blended)) continue;
      if (!raise_collected(guard, *c, timer_a_, true)) return;
    }
  }
  if (!still_here(guard, setups)) return;
  culled_last_ = culled;
}

// Raises the signals that came due on one controller and returns false once the animation is gone
// or set up anew. Bones do not receive signals while something above them can: the full path
// climbs to the nearest ancestor that is not a bone, the culled path goes straight to the owner.
bool keyframe_anim::raise_collected(raise_guard& g, node_anim_ctrl& c, const anim_timer& t, bool on_owner_for_bones) {
  const uint32_t setups = setups_;
  c.signals.collect(t.clock(), c.raised);
  if (c.raised.empty()) return true;
  entity* target = c.driven_entity();
  if (target == nullptr) return true;
  if (on_owner_for_bones) {
    if (is_bone(target)) target = owner;
  } else {
    while (is_bone(target) && parent_of(target) != nullptr) target = parent_of(target);
  }
  // A signal may delete its target, so the entity is fetched from the handle each time; when it is
  // gone the remaining signals are dropped and the frame goes on.
  const entity_handle to(target);
  for (size_t i = 0; i < c.raised.size(); ++i) {
    entity* e = to.get();
    if (e == nullptr) break;
    e->raise_signal(c.raised[i]);
    // This check has to come before the loop reads c.raised again, because c belongs to the
    // animation.
    if (!still_here(g, setups)) return false;
  }
  return true;
}

void keyframe_anim::after_move(entity& e, const po* before_move, const anim_timer& t) {
  if (before_move != nullptr) {
    const po& before = *before_move;
    // The frame's move as a timed move, for the solver that collides the entity.
    entity* parent = parent_of(&e);
    const po now = parent != nullptr ? e.rel_po * *parent->get_abs_po() : e.rel_po;
    // The product supplies the turn, but its position would include the old position rotated. It
    // is replaced by the plain difference: from (1, 0, 0) to (3, 0, 0) the move is (2, 0, 0).
    po delta = now * before.inverse();
    delta.set_position(now.get_position() - before.get_position());
    e.start_timed_transform(delta, t.last_step);
  }
  e.flag_word2 |= F2_REFILE_PENDING;
  // Only an entity without a parent, and only on request, has its sector worked out at once; the
  // others just carry the flag set above.
  if (parent_of(&e) == nullptr && (t.flags & pf::RECOMPUTE_REGION) && level_world::instance != nullptr) {
    e.compute_sector(level_world::instance->get_terrain(), false);
  }
}

bool keyframe_anim::evaluate(raise_guard& g, node_anim_ctrl& c, const anim_timer& t, bool culled,
                             const entity* first) {
  const bool easing = (t.flags & pf::BLEND_IN) != 0;
  // An unseen node jumps to the end of its ease, so it does not resume halfway when it is seen
  // again. The step is the raw one, so timescale does not stretch the ease.
  if (easing && c.blend_elapsed < c.blend_duration) {
    c.blend_elapsed = culled ? c.blend_duration : c.blend_elapsed + t.last_step;
  }
  if (!c.track.active() && !c.signals.active()) return true;  // a node that only holds its entity
  entity* e = c.driven_entity();
  if (e == nullptr) return true;
  // While culled, the first node's entity is still posed, which keeps the animated entity itself
  // moving unseen.
  if (c.track.active() && (!culled || e == first)) {
    const bool moving = free_moving(*e);
    // Only an entity others move needs its pose from before (a bone's is never read).
    po before{po::uninitialized_tag{}};
    if (moving) before = *e->get_abs_po();
    const anim_clock clock = t.clock();
    // Only the rotation is eased; position and scale come straight from the track. At 0.1 of a 0.3
    // second ease the rotation has gone a third of the way from the saved one.
    if (!easing || !(c.blend_elapsed < c.blend_duration)) {
      c.track.evaluate(clock, e->rel_po);
    } else {
      vector3d p;
      quaternion q;
      float s;
      c.track.evaluate_to(clock, p, q, s);
      quaternion eased;
      quaternion_slerp(eased, c.saved_rotation, q, c.blend_elapsed / c.blend_duration);
      write_pose(e->rel_po, p, eased, s);
    }
    if (t.flags & pf::ORTHONORMALISE) {
      // Making the po orthonormal drops its scale, so the length of the x axis is saved and put
      // back on all axes.
      const float length = e->rel_po.get_x_facing().length();
      e->rel_po.orthonormalize();
      e->rel_po.scale_rotation(length);
    }
    e->dirty_family(false);
    after_move(*e, moving ? &before : nullptr, t);
  }
  // Signals come last, after all use of c and e, because raising them may destroy both.
  if (c.signals.active()) return raise_collected(g, c, t, false);
  return true;
}

bool keyframe_anim::evaluate_blended(raise_guard& g, node_anim_ctrl& c, node_anim_ctrl& b, bool culled) {
  const anim_timer& ta = timer_a_;
  const bool easing = (ta.flags & pf::BLEND_IN) != 0;
  if (easing && c.blend_elapsed < c.blend_duration) {
    c.blend_elapsed = culled ? c.blend_duration : c.blend_elapsed + ta.last_step;
  }
  entity* e = c.driven_entity();
  if (e == nullptr) return true;
  if ((c.track.active() || b.track.active()) && (!culled || e == owner)) {
    const bool moving = free_moving(*e);
    // Only an entity others move needs its pose from before (a bone's is never read).
    po before{po::uninitialized_tag{}};
    if (moving) before = *e->get_abs_po();
    const vector3d p0 = e->get_abs_position();
    vector3d pb(0.0f, 0.0f, 0.0f);
    quaternion qb(1.0f, 0.0f, 0.0f, 0.0f);
    float sb = 0.0f;
    if (b.track.active()) b.track.evaluate_to(timer_b_.clock(), pb, qb, sb);
    vector3d position = pb;
    quaternion rotation = qb;
    float scale = sb;
    // Without weight or track on the first image, the second one's pose is used as it stands.
    if (weight_a_ > 0.0f && c.track.active()) {
      vector3d pa;
      quaternion qa;
      float sa;
      c.track.evaluate_to(ta.clock(), pa, qa, sa);
      // The weights sum to 1, so p0 cancels out: with weights 0.25 and 0.75, x values of 4 and 8
      // give 7 wherever p0 lies. The rotation goes by the same share, 1 - weight_a_, while the
      // scale is taken from the first image.
      position = p0 + (pa - p0) * weight_a_ + (pb - p0) * weight_b_;
      quaternion_slerp(rotation, qa, qb, 1.0f - weight_a_);
      scale = sa;
    }
    // The ease runs on top of the mix, from the saved rotation towards the blended one.
    if (easing && c.blend_elapsed < c.blend_duration) {
      const quaternion target = rotation;
      quaternion_slerp(rotation, c.saved_rotation, target, c.blend_elapsed / c.blend_duration);
    }
    write_pose(e->rel_po, position, rotation, scale);
    if (ta.flags & pf::ORTHONORMALISE) e->rel_po.orthonormalize();
    e->dirty_family(false);
    after_move(*e, moving ? &before : nullptr, ta);
  }
  // Each image's signals follow its own timer. If the first one's end the animation, the second
  // controller must not be read any more, hence the early return.
  if (c.signals.active() && !raise_collected(g, c, ta, false)) return false;
  if (b.signals.active() && !raise_collected(g, b, timer_b_, false)) return false;
  return true;
}

// ---- the player ----

namespace {

// The widget takes precedence over the world. With neither present the animation is set up but
// nothing is asked to advance it.
void add_to_player(entity_anim* a, entity_widget* widget) {
  if (widget != nullptr) {
    widget->add_anim(a);
  } else if (world_dynamics_system::instance != nullptr) {
    world_dynamics_system::instance->add_anim(a);
  }
}

// The cast of a null pointer is null too, so a missing animation and one of another kind both end
// in the fatal report.
entity_track_tree* image_of(animation* a, const pooled_string& name) {
  auto* tree = dynamic_cast<entity_track_tree*>(a);
  if (tree == nullptr) fatal_error(name + ": must load anim before playing");
  return tree;
}

// In reverse the start counts back from the end: with length 3, a start of 0.5 begins at 2.5.
float start_time(const entity_track_tree* image, uint32_t flags, float start) {
  return (flags & pf::REVERSE) ? image->length() - start : start;
}

// The instance must be one this player made, as the cast is not checked. The owner is set before
// init because binding starts from it, and the slot doubles as the priority.
void replay_single(entity_anim* instance, const pooled_string& name, animation* anim, entity* e, uint32_t flags,
                   float start, int slot, int loops, entity_widget* widget) {
  auto* k = static_cast<keyframe_anim*>(instance);
  entity_track_tree* image = image_of(anim, name);
  k->owner = e;
  k->slot = slot;
  k->init(name, image, flags, start_time(image, flags, start), slot, loops);
  add_to_player(k, widget);
}

void replay_blend(entity_anim* instance, const pooled_string& name, animation* a, animation* b, float wa, float wb,
                  entity* e, uint32_t flags, float start, int slot, int loops, entity_widget* widget) {
  auto* k = static_cast<keyframe_anim*>(instance);
  entity_track_tree* first = image_of(a, name);
  entity_track_tree* second = image_of(b, name);
  k->owner = e;
  k->slot = slot;
  // Both timers start from the first image's time, so a reverse start is measured from that
  // image's length.
  k->init_blend(name, first, second, wa, wb, flags, start_time(first, flags, start), slot, loops);
  add_to_player(k, widget);
}

}  // namespace

anim_player_hooks keyframe_anim_player() {
  anim_player_hooks h;
  h.load = [](const pooled_string& name) {
    level_anim_bank* bank = level_anim_bank::current();
    return bank != nullptr && bank->load(name);
  };
  h.acquire = [](const pooled_string& name) -> animation* {
    level_anim_bank* bank = level_anim_bank::current();
    return bank != nullptr ? bank->acquire(name) : nullptr;
  };
  h.play = [](const pooled_string& name, animation* a, entity* e, uint32_t flags, float start, int slot, int loops,
              entity_widget* widget) -> entity_anim* {
    // The pointer frees the new instance if an exception leaves the set-up, and gives it up once
    // it is ready. Replay runs the same function on an instance that already exists.
    auto instance = std::make_unique<keyframe_anim>(e);
    replay_single(instance.get(), name, a, e, flags, start, slot, loops, widget);
    return instance.release();
  };
  h.replay = replay_single;
  h.play_blended = [](const pooled_string& name, animation* a, animation* b, float wa, float wb, entity* e,
                      uint32_t flags, float start, int slot, int loops, entity_widget* widget) -> entity_anim* {
    auto instance = std::make_unique<keyframe_anim>(e);
    replay_blend(instance.get(), name, a, b, wa, wb, e, flags, start, slot, loops, widget);
    return instance.release();
  };
  h.replay_blended = replay_blend;
  return h;
}

}  // namespace zv
