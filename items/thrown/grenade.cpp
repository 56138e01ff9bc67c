/*
 * Carries a thrown projectile from arming to its return to the pool. frame_advance drives the
 * flight: it ages the timers, moves the grenade, looks for contacts and targets, and ends in
 * explode or, where no blast is due, in reset. explode gathers what the blast reaches, damages it,
 * sets off volatile neighbours through their own explode, and finishes with reset. The item
 * supplies the settings through a handle, so it may vanish in mid-flight. reset leaves exploded
 * set, and frame_advance relies on that to stop after a blast has already returned the grenade to
 * its pool.
 */
#include "items/thrown/grenade.h"

#include <cstring>
#include <memory>

#include "ai/ai_interface.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "entity/base/entity_queries.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hwl/sound/aud_api.h"
#include "items/effects/effect_cache.h"
#include "items/thrown/thrown_item.h"
#include "visual/effects/beam.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_lists.h"
#include "world/game_modes.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr const char* explode_name = "grenade::EXPLODE";
constexpr uint32_t path_query_flags = 5;

// Removes e and also every handle whose entity is gone, so the list sheds dead entries on the way.
// After an erase the next element sits at i, hence the step back: at i = 0 the unsigned index
// wraps and ++i brings it to 0 again.
void drop_from(node_vector<entity_handle>& list, const entity* e) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == e || list[i].get() == nullptr) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      --i;
    }
  }
}

bool segment_query(const vector3d& a, const vector3d& b, level_region_entry* from, vector3d& hit, vector3d& normal,
                   entity** met) {
  // Without a world nothing is hit, and hit, normal and met keep what the caller put there.
  if (level_world::instance == nullptr) return false;
  return level_world::instance->world_segment_query(a, b, from, path_query_flags, hit, normal, nullptr, met);
}

// The lists of one explosion, kept for the next: a steady stream of explosions allocates nothing.
// A chain sets off explosions inside one another, each a level deeper with lists of its own.
struct blast_lists {
  // Raw pointers serve only to walk one query's results. targets and chain hold handles because
  // damage and nested blasts can destroy the entities they name.
  node_vector<entity*> found;
  node_vector<entity_handle> targets;
  node_vector<entity_handle> chain;
};

class blast_scratch {
public:
  blast_scratch() {
    // Each level is a separate allocation, so when a nested explosion grows this vector, the lists
    // the outer explosions are still using stay where they are.
    static node_vector<std::unique_ptr<blast_lists>> levels;
    static size_t depth = 0;
    depth_ = &depth;
    if (levels.size() <= depth) levels.push_back(std::make_unique<blast_lists>());
    lists_ = levels[depth++].get();
    lists_->found.clear();
    lists_->targets.clear();
    lists_->chain.clear();
  }
  ~blast_scratch() {
    // Emptied at once, so no handles linger until the next explosion at this depth.
    lists_->targets.clear();
    lists_->chain.clear();
    --*depth_;
  }
  blast_scratch(const blast_scratch&) = delete;
  blast_scratch& operator=(const blast_scratch&) = delete;
  blast_lists& operator*() const { return *lists_; }

private:
  blast_lists* lists_;
  size_t* depth_;
};

}  // namespace

void register_grenade_signals() {
  if (signal_manager::instance != nullptr) {
    signal_manager::instance->register_signal(pooled_string(explode_name), grenade::EXPLODE_SIGNAL);
  }
}

int grenade::get_signal_id(const char* text) {
  const size_t n = std::strlen(text), m = std::strlen(explode_name);
  // Compares the tail of the full name: for "EXPLODE", n = 7 and m = 16, so the comparison starts
  // at character 9, just past "grenade::". Empty text goes to the entity's lookup.
  if (n > 0 && n <= m && std::strcmp(explode_name + (m - n), text) == 0) return EXPLODE_SIGNAL;
  return entity::get_signal_id(text);
}

grenade::grenade(const entity_id& identity) : entity(identity, entity_flavor::ENTITY, 0u) {}

grenade::~grenade() {
  stop_sounds();
  stop_listening();
  // Parts made while no world stood are the grenade's; the others are the world's.
  if (owns_beam) delete laser_beam.get();
  if (owns_visual) delete visual.get();
}

void grenade::listen_for_radio(entity* source) {
  stop_listening();
  radio_source = source;
  // The callback goes with the grenade (its destructor and reset remove it), so the pointer holds.
  radio_callback = source->get_signal(RADIO_DETONATE)->add_callback(
      [](signaller*, void* data) {
        auto* g = static_cast<grenade*>(data);
        // Cleared before exploding: explode ends in reset, whose stop_listening would otherwise
        // try to remove the callback that is running at that moment.
        g->radio_callback = 0;
        if (!g->inactive) g->explode(RADIO, nullptr);
      },
      this, true);
}

void grenade::stop_listening() {
  if (radio_callback != 0) {
    if (entity* s = radio_source.get()) {
      if (signal* sig = s->find_signal(RADIO_DETONATE)) sig->remove_callback(radio_callback);
    }
  }
  radio_callback = 0;
  radio_source = nullptr;
}

pooled_string grenade::get_signal_name(int index) {
  // Indices up to SIGNAL_COUNT - 1 belong to the entity; anything above gets the grenade's one
  // name.
  return index > SIGNAL_COUNT - 1 ? pooled_string(explode_name) : entity::get_signal_name(index);
}

// The cast is unchecked, so item must hold nothing but a thrown_item. The result is null once the
// item is destroyed, and callers have to allow for that.
thrown_item* grenade::get_item() const { return static_cast<thrown_item*>(item.get()); }

entity* grenade::get_owner() const {
  // The owner is read through the item at every call, so if the item changes hands, a grenade
  // already in flight follows the new owner.
  thrown_item* i = get_item();
  return i != nullptr ? i->owner.get() : nullptr;
}

bool grenade::is_stuck() const {
  const physical_interface* p = get_physical_interface(*this);
  return p != nullptr && (p->flags & physical_interface::IS_STUCK) != 0;
}

bool grenade::is_guided() const {
  thrown_item* i = get_item();
  return i != nullptr && i->has(thrown_item::ROCKET);
}

void grenade::render(render_context* context, int pass_flags, float alpha) {
  // With a visual entity attached, that entity stands in for the grenade, which then draws nothing
  // itself.
  if (visual.get() == nullptr) entity::render(context, pass_flags, alpha);
}

void grenade::stop_sounds() {
  if (loop_sound != 0) audStopSound(loop_sound);
  if (arm_loop_sound != 0) audStopSound(arm_loop_sound);
  // Zero means no sound is playing, so clearing both makes a second call harmless.
  loop_sound = arm_loop_sound = 0;
}

void grenade::arm() {
  thrown_item* it = get_item();
  armed = true;
  if (it == nullptr) return;
  it->last_armed = this;
  effect_spawn how;
  how.position = get_abs_position();
  how.direction = get_abs_po()->get_z_facing();
  how.item = it;
  spawn_effect(it->arm_effect, how);
  if (sound_ifc* voice = sound.get()) {
    const sound_entry* played = voice->play_3d_sound_grp_looped(packed_name("ARM_LOOP"), 1.0f, 1.0f);
    arm_loop_sound = played != nullptr ? played->instance : 0;
  }
  if (it->is_laser_mine()) {
    if (laser_beam.get() == nullptr) {
      auto* b = new beam(entity_id::make_unique(), 0u);
      // The beam is made on the first arming and kept for later flights. With a world standing it
      // joins the world's entity list; otherwise the flag tells the destructor to delete it.
      owns_beam = world_entity_lists::instance == nullptr;
      if (!owns_beam) world_entity_lists::instance->add_entity_to_list(b);
      laser_beam = b;
    }
    laser_beam.get()->set_visible(true);
    laser_beam.get()->set_active(true);
    // Minus one marks the beam as not yet measured, and the zero timer makes the next update_laser
    // measure it. Without the mark, the first measurement would count as a change in length and
    // set the mine off.
    laser_length = -1.0f;
    laser_timer = 0.0f;
  }
  it->raise_signal(item::ARMED);
}

void grenade::frame_advance(float dt) {
  if (exploded || inactive) return;
  thrown_item* it = get_item();
  // With the item gone there are no settings to fly by, so the grenade goes back without a blast.
  if (it == nullptr) {
    reset(false);
    return;
  }
  physical_interface* p = get_physical_interface(*this);
  const bool stuck = is_stuck();
  if (stuck && it->has(thrown_item::STICKY_KILL_SOUND) && loop_sound != 0) {
    audStopSound(loop_sound);
    loop_sound = 0;
  }
  if (stuck) {
    stuck_time += dt;
    // A laser mine arms once it holds on to something.
    if (it->is_laser_mine()) laser_arming = true;
    vector3d stop;
    // A grenade hanging from a parent must still have a region, and the zero-length sweep at its
    // position must return true. If either fails it explodes where it is, or simply resets when it
    // has no blast radius.
    if (link != nullptr && link->parent != nullptr &&
        (regions.empty() || get_primary_region() == nullptr ||
         !world_sphere_sweep(get_abs_position(), 0.0f, vector3d(0.0f, 0.0f, 0.0f), get_primary_region(), stop, false))) {
      if (it->radius > 0.0f) {
        explode(LOST_HOLD, nullptr);
      } else {
        reset(true);
      }
      return;
    }
  }
  entity* o = get_owner();
  // Once true this stays true until reset, so a grenade that comes back can hit its thrower. The
  // margin is the trigger radius plus one if there is one: with a trigger radius of 4 the thrower
  // must be more than 5 away. With no owner left it is clear at once.
  if (!clear_of_owner) {
    float r = 1.0f;
    if (it->has(thrown_item::TRIGGER_RADIUS)) {
      r = it->trigger_radius + 1.0f;
    } else if (o != nullptr && o->get_radius() > 0.0f) {
      r = o->get_radius();
    }
    const vector3d at = get_abs_position();
    clear_of_owner = o == nullptr || (o->get_abs_position() - at).length2() > r * r;
    // Clear of his vehicle (or its driver) too.
    if (entity* partner = vehicle_partner(o); clear_of_owner && partner != nullptr) {
      clear_of_owner = (partner->get_abs_position() - at).length2() > r * r;
    }
  }
  // Clamped to exactly zero, because the arming test below compares with 0.0f. A remaining 0.02
  // less a step of 0.03 gives 0 and arms in this same frame.
  arm_time = arm_time - dt > 0.0f ? arm_time - dt : 0.0f;
  const bool laser_mine = it->is_laser_mine();
  if (!armed && arm_time == 0.0f && (!laser_mine || laser_arming)) arm();
  if (armed) {
    // The fuse runs only while armed, and the frame that arms the grenade already counts against
    // it.
    if (it->has(thrown_item::TIMER)) fuse = fuse - dt > 0.0f ? fuse - dt : 0.0f;
    laser_timer = laser_timer - dt > 0.0f ? laser_timer - dt : 0.0f;
  }
  if (!it->has(thrown_item::RADIO_DETONATED) && !laser_mine) {
    bool expired = false;
    // Once a sticky grenade holds on, its lifetime replaces the fuse; a negative lifetime leaves
    // the fuse in charge.
    if (stuck && it->has(thrown_item::STICKY) && it->sticky_lifetime >= 0.0f) {
      expired = stuck_time >= it->sticky_lifetime;
    } else {
      expired = it->has(thrown_item::TIMER) && fuse == 0.0f;
    }
    if (expired) {
      // Expiry without a blast: either there is no radius, or the grenade is stuck and its item
      // lacks STICKY_DETONATE.
      if (it->radius == 0.0f || (stuck && it->has(thrown_item::STICKY) && !it->has(thrown_item::STICKY_DETONATE))) {
        reset(true);
      } else {
        explode(FUSE, nullptr);
      }
      return;
    }
  }
  // The first frame's path begins at the thrower rather than at the launch point, so a wall or
  // target between the two is not skipped. Later frames start from the last position.
  const vector3d start = first_frame ? (o != nullptr ? o->get_abs_position() : get_abs_position()) : get_last_position();
  vector3d end = get_abs_position();
  bool contact = false;
  entity* contact_entity = nullptr;
  if (!stuck) {
    entity::frame_advance(dt);
    end = get_abs_position();
    if (scale < 0.99f || scale > 1.01f) {
      po s;
      s.make_scale(vector3d(scale, scale, scale));
      rel_po = rel_po * s;
      dirty_family(false);
    }
    contact = p != nullptr && (p->flags & physical_interface::HAS_BOUNCED) != 0;
    if (contact && p != nullptr) contact_entity = p->bounce_entity.get();
    // Physics reports bounces only for its own movement, so the stretch from thrower to grenade
    // gets its own segment query, started in the thrower's region. respond_to_hit may move the
    // grenade, hence the fresh read of end.
    if (first_frame && p != nullptr && !contact) {
      vector3d hit, normal;
      entity* met = nullptr;
      level_region_entry* from = o != nullptr ? o->get_primary_region() : get_primary_region();
      if (segment_query(start, end, from, hit, normal, &met)) {
        normal.normalize();
        p->respond_to_hit(hit, normal, met);
        end = get_abs_position();
        contact = true;
        contact_entity = met;
      }
    }
    first_frame = false;
    // Touching the thrower does not count until the grenade has got clear of him.
    if (contact && !(clear_of_owner == false && contact_entity != nullptr && contact_entity == o)) {
      const bool plain = !it->has(thrown_item::RADIO_DETONATED) && !laser_mine;
      if (plain && it->has(thrown_item::CONTACT_DETONATE) && armed) {
        vector3d point;
        int found = 0;
        // Before settling for the surface it bounced on, the grenade looks for a target along its
        // path. It is moved to the touch point first because explode centres the blast on the
        // current position. With a trigger radius no direct hit is passed on, so the target takes
        // plain blast damage.
        if (entity* target = find_target(start, end, point, found)) {
          set_rel_position(point);
          dirty_family(false);
          po_changed();
          explode(found, it->has(thrown_item::TRIGGER_RADIUS) ? nullptr : target);
        }
      }
      if (!exploded && plain && armed) {
        bool go = true;
        const bool has_damage = contact_entity != nullptr && contact_entity->damage.base() != nullptr;
        // Bouncy and sticky items ignore walls and floors: they go off only with CONTACT_DETONATE
        // and against something that has a damage interface. Other items go off on bare world
        // geometry too, where contact_entity is null.
        if (it->has(thrown_item::BOUNCY) || it->has(thrown_item::STICKY)) {
          go = it->has(thrown_item::CONTACT_DETONATE) && has_damage;
        }
        if (go && contact_entity != nullptr) go = contact_entity->is_targetable() && it->can_hit(contact_entity);
        if (go) explode(CONTACT, has_damage ? contact_entity : nullptr);
      }
      // The effect needs a squared speed of at least 2, about 1.41 units, or a fresh stick, so a
      // grenade rolling to rest does not repeat it at every small bounce.
      if (!exploded && (it->has(thrown_item::STICKY) || it->has(thrown_item::BOUNCY)) && p != nullptr &&
          (p->velocity.length2() >= 2.0f || is_stuck())) {
        effect_spawn how;
        how.position = p->bounce_position;
        how.direction = p->bounce_normal;
        how.item = it;
        spawn_effect(it->bounce_effect, how);
      }
      if (exploded) return;
    }
  }
  if (laser_mine && is_stuck() && armed) {
    update_laser();
    if (exploded) return;
  }
  // This search needs no contact and also runs for a stuck grenade, provided it has a blast
  // radius.
  if (!it->has(thrown_item::RADIO_DETONATED) && !laser_mine && it->has(thrown_item::CONTACT_DETONATE) && armed &&
      !exploded && (!is_stuck() || it->radius > 0.0f)) {
    vector3d point;
    int found = 0;
    if (entity* target = find_target(start, end, point, found)) {
      // The touch point is in world space while the relative position is in the parent's. Under an
      // unrotated, unscaled parent at (10, 0, 0), the point (12, 0, 0) becomes (2, 0, 0).
      set_rel_position(link != nullptr && link->parent != nullptr ? link->parent->get_abs_po()->inverse().xform_point(point)
                                                                  : point);
      dirty_family(false);
      po_changed();
      explode(found, it->has(thrown_item::TRIGGER_RADIUS) ? nullptr : target);
      return;
    }
  }
  // The visual is a separate entity that does not follow by itself, so it is given the grenade's
  // absolute placement and region each frame the flight goes on.
  if (entity* v = visual.get()) {
    v->rel_po = *get_abs_po();
    v->dirty_family(false);
    v->po_changed();
    v->force_region(get_primary_region());
  }
}

void grenade::update_laser() {
  thrown_item* it = get_item();
  const float before = laser_length;
  const vector3d from = get_abs_position();
  if (laser_timer == 0.0f) {
    const vector3d to = from + get_abs_po()->get_z_facing() * laser_reach;
    vector3d hit = to, normal;
    entity* met = nullptr;
    // A miss puts hit back at the far end, so an unobstructed beam measures the full laser_reach
    // of 100.
    if (!segment_query(from, to, get_primary_region(), hit, normal, &met)) hit = to;
    laser_length = (hit - from).length();
    if (auto* b = dynamic_cast<beam*>(laser_beam.get())) {
      b->set_point_to_point(from, hit);
      if (level_world::instance != nullptr) b->compute_sector(level_world::instance->get_terrain(), false);
    }
    // On a parent, which may move, the beam is measured every frame; elsewhere every 0.25 seconds
    // is enough. Between measurements the length equals before and cannot trip the mine.
    laser_timer = link != nullptr && link->parent != nullptr ? 0.0f : laser_interval;
  }
  // The first measurement only sets the reference, since before is still -1. If the beam then goes
  // from 6.0 to 4.5, the change of 1.5 sets the mine off. A beam of 0.1 or less does so at once.
  if ((before > 0.0f && std::fabs(laser_length - before) >= 0.1f) || laser_length <= 0.1f) {
    explode(LASER, nullptr);
    return;
  }
  // Anything the item may hit standing across the beam trips it.
  const vector3d to = from + get_abs_po()->get_z_facing() * laser_length;
  // A sphere around the beam's midpoint with half its length as radius covers the whole beam: 10
  // long gives radius 5. The segment test below then picks out what really crosses it.
  const int n = find_entities_in_radius(QUERY_ANY, (from + to) * 0.5f, laser_length * 0.5f, get_primary_region());
  for (int i = 0; i < n; ++i) {
    entity* e = entity_query_results()[static_cast<size_t>(i)];
    if (e == nullptr || e == this || e == laser_beam.get() || e == visual.get()) continue;
    if (!e->is_targetable() || !it->can_hit(e)) continue;
    if (e->test_segment(from, to, nullptr, nullptr, 1.0f, false)) {
      explode(LASER, nullptr);
      return;
    }
  }
}

// In flight, the path is tested first and a hit counts as CONTACT; only items with a trigger
// radius then try the distance. When stuck, distance alone decides, using the trigger radius or
// else the entity's own. point and found_kind may be written even when the answer is false, so use
// them only after true.
bool grenade::touches(entity* e, const vector3d& start, const vector3d& end, vector3d& point, int& found_kind) {
  thrown_item* it = get_item();
  float r = 0.0f;
  if (!is_stuck()) {
    vector3d hit;
    if (e->test_segment(start, end, &hit, nullptr, 1.0f, false)) {
      point = hit;
      found_kind = CONTACT;
      return true;
    }
    if (!it->has(thrown_item::TRIGGER_RADIUS)) return false;
    r = it->trigger_radius;
  } else if (it->has(thrown_item::TRIGGER_RADIUS)) {
    r = it->trigger_radius;
  } else {
    r = e->get_radius() > 0.0f ? e->get_radius() : 1.0f;
  }
  point = get_abs_position();
  found_kind = PROXIMITY;
  // Measured from centre to centre in squares: a radius of 3 reaches an entity 2.5 away, since 9
  // >= 6.25.
  return r * r >= (get_abs_position() - e->get_abs_position()).length2();
}

entity* grenade::find_target(const vector3d& start, const vector3d& end, vector3d& point, int& found_kind) {
  thrown_item* it = get_item();
  entity* o = get_owner();
  // Only the heroes are tried here, without the radius query and without can_hit.
  if (it->has(thrown_item::HIT_HERO_ONLY)) {
    auto* w = world_dynamics_system::instance;
    if (w == nullptr) return nullptr;
    for (int i = 0; i < w->hero_count; ++i) {
      entity* h = w->heroes[i];
      if (h == nullptr || (h == o && !clear_of_owner)) continue;
      if (touches(h, start, end, point, found_kind)) return h;
    }
    return nullptr;
  }
  // The query reaches beyond the trigger radius so that entities whose centre lies further out can
  // still meet the path. A trigger radius of 2 gives 5; with a blast radius of 12 the reach
  // becomes 15. The first match in query order wins, not the nearest.
  float reach = it->has(thrown_item::TRIGGER_RADIUS) ? it->trigger_radius + 3.0f : 10.0f;
  if (it->radius > reach) reach = it->radius + 3.0f;
  const int n = find_entities_in_radius(QUERY_HAS_DAMAGE | QUERY_VISIBLE | QUERY_ALIVE, get_abs_position(), reach,
                                        get_primary_region());
  // The filter and the touch test run no query: the shared results stay valid.
  for (int i = 0; i < n; ++i) {
    entity* e = entity_query_results()[static_cast<size_t>(i)];
    if (e == nullptr || e == this) continue;
    // The thrower's vehicle, or the driver of a throwing vehicle, is spared for as long as the
    // thrower is.
    if ((e == o || (o != nullptr && vehicle_partner(e) == o)) && !clear_of_owner) continue;
    if (!it->can_hit(e)) continue;
    if (touches(e, start, end, point, found_kind)) return e;
  }
  return nullptr;
}

bool grenade::explode(int explosion_kind, entity* hit) {
  if (exploded) return false;
  // Set before any signal or damage goes out, because both can lead back here; the second call
  // then returns false.
  exploded = true;
  thrown_item* it = get_item();
  if (it == nullptr) {
    reset(false);
    return true;
  }
  // Signal handlers and damage may destroy the grenade or its item. These handles reveal it, and
  // they are tested after each such stretch before either is used again.
  entity_handle self(this);
  entity_handle keep_item(it);
  // Dropped before the signals, so the item no longer reports this grenade as its live projectile.
  if (it->last_spawned.get() == this) it->last_spawned = nullptr;
  const vector3d at = get_abs_position();
  it->detonate_position = at;
  it->last_detonated = this;
  it->raise_signal(item::DETONATE);
  raise_signal(EXPLODE_SIGNAL);
  if (self.get() == nullptr || keep_item.get() == nullptr) return true;
  effect_spawn how;
  how.position = at;
  how.direction = get_abs_po()->get_z_facing();
  how.item = it;
  spawn_effect(it->explode_effect, how);
  // Without damage the whole block is skipped, so no switch is toggled and no volatile grenade is
  // set off either.
  if (it->damage > 0) {
    const blast_scratch scratch;
    node_vector<entity_handle>& targets = (*scratch).targets;
    node_vector<entity_handle>& chain = (*scratch).chain;
    node_vector<entity*>& found = (*scratch).found;
    // The direct hit goes in first, and the loop below skips it so that it is not damaged twice.
    // With no blast radius it is the only possible target.
    if (hit != nullptr && it->can_hit(hit)) targets.emplace_back(hit);
    if (it->radius > 0.0f) {
      uint32_t mask = QUERY_HAS_DAMAGE | QUERY_GRENADE | QUERY_VISIBLE;
      if (it->has(thrown_item::AFFECT_SWITCHES)) mask |= QUERY_SWITCH;
      const int n = find_entities_in_radius(mask, at, it->radius, get_primary_region());
      // Switches and damage may run callbacks that query again: the results are copied first.
      found.assign(entity_query_results().begin(), entity_query_results().begin() + n);
      for (entity* e : found) {
        if (e == nullptr || e == this || e == hit) continue;
        if (e->damage.base() != nullptr && e->damage.base()->hit_points.value <= 0) continue;
        if (e->is_a_grenade()) {
          auto* other = static_cast<grenade*>(e);
          thrown_item* oi = other->get_item();
          // Grenades are never damaged: volatile ones still in flight are queued to explode, the
          // rest are passed over.
          if (!other->exploded && !other->inactive && oi != nullptr && oi->has(thrown_item::VOLATILE)) chain.emplace_back(e);
        } else if (e->flavor == entity_flavor::SWITCH) {
          if (auto* s = dynamic_cast<switch_obj*>(e)) s->toggle(this);
        } else if (it->can_hit(e)) {
          targets.emplace_back(e);
        }
      }
    }
    const bool explosive = it->has(thrown_item::EXPLOSIVE);
    auto* w = world_dynamics_system::instance;
    const bool first_hero = w != nullptr && w->hero_count > 0 && w->heroes[0] != nullptr && w->heroes[0] == it->owner.get();
    for (entity_handle& h : targets) {
      entity* t = h.get();
      if (t == nullptr || t->damage.get() == nullptr) continue;
      // Damage does not fall off with distance. Only the direct hit is scaled, and the fraction is
      // cut: 25 at a modifier of 1.5 gives 37.
      const int amount = t == hit ? static_cast<int>(static_cast<float>(it->damage) * it->direct_hit_modifier) : it->damage;
      vector3d dir = t->get_abs_position() - at;
      physical_interface* p = get_physical_interface(*this);
      // Explosives push away from the centre; a rocket without a blast pushes along its flight.
      if (!explosive && it->has(thrown_item::ROCKET) && p != nullptr) dir = p->velocity;
      if (dir.length2() > 0.0f) dir.normalize();
      t->damage.get()->apply_damage(it, amount, explosive ? 6 : 2, at, dir, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
      if (first_hero) {
        if (auto award = get_frontend_services().award_style_bonus) {
          award(game_in_grelk_mode() || game_in_tamm_grelk_mode() ? 42 : 41, amount);
        }
      }
    }
    for (entity_handle& h : chain) {
      auto* other = static_cast<grenade*>(h.get());
      // Runs after this blast's own damage is done. If A queued B and C and B's blast already set
      // off C, C is skipped here.
      if (other != nullptr && !other->exploded) other->explode(CHAIN, nullptr);
    }
  }
  if (self.get() == nullptr || keep_item.get() == nullptr) return true;
  if (it->has(thrown_item::RADIO_DETONATED)) {
    if (entity* o = it->owner.get()) {
      // Uses up one detonator. The closing reset therefore gets false, or the same blast would
      // cost two.
      if (auto* d = as_carried_item(o->get_item_by_name(it->radio_detonator_name))) d->set_count(d->get_count() - 1);
    }
  }
  physical_interface* p = get_physical_interface(*this);
  vector3d dir = get_abs_po()->get_z_facing();
  // The sub-munitions inherit the flight direction. A grenade almost at rest, with squared speed
  // below 0.001, uses its facing instead, while a rocket relies on its velocity at any speed.
  if (it->has(thrown_item::ROCKET) && p != nullptr) {
    dir = p->velocity;
  } else if (p != nullptr && p->velocity.length2() >= 0.001f) {
    dir = p->velocity;
  }
  if (dir.length2() > 0.0f) dir.normalize();
  entity* target = nullptr;
  vector3d target_point(0.0f, 0.0f, 0.0f);
  if (p != nullptr) {
    if (auto* b = dynamic_cast<homing_behaviour*>(p->behaviour.get())) {
      target = b->target.get();
      target_point = b->target_point;
    }
  }
  // Comes before reset, which zeroes the velocity and puts the grenade in the idle list.
  it->spawn_mirvs(explosion_kind, at, dir, target, target_point);
  reset(false);
  return true;
}

void grenade::intercept() {
  thrown_item* it = get_item();
  if (it != nullptr) {
    effect_spawn how;
    how.position = get_abs_position();
    how.direction = get_abs_po()->get_z_facing();
    how.item = it;
    spawn_effect(it->intercept_effect, how);
  }
  // Ends the flight without damage or sub-munitions, but still costs a radio item its detonator.
  // BEING_WEBBED follows the reset, so listeners find the grenade already idle.
  reset(true);
  raise_signal(BEING_WEBBED);
}

void grenade::reset(bool use_up_detonator) {
  thrown_item* it = get_item();
  // Only a grenade still in flight joins the idle list, so a repeated reset cannot enter it twice.
  // inactive is set further down, after this test.
  if (!inactive && home != nullptr) home->idle.emplace_back(this);
  if (it != nullptr) drop_from(it->flying, this);
  drop_from(flying_grenades(), this);
  set_visible(false);
  set_active(false);
  stuck_time = 0.0f;
  if (entity* b = laser_beam.get()) {
    b->set_active(false);
    b->set_visible(false);
  }
  stop_sounds();
  if (entity* v = visual.get()) {
    v->set_active(false);
    v->set_visible(false);
    if (v->has_motion_trail()) v->motion_trail_off();
  }
  if (has_motion_trail()) motion_trail_off();
  fuse = 0.0f;
  clear_of_owner = armed = laser_arming = false;
  arm_time = 0.0f;
  laser_length = -1.0f;
  laser_timer = 0.0f;
  if (link != nullptr && link->parent != nullptr) {
    // Copied before the parent is removed: without a parent the relative placement is the world
    // one, so the grenade stays where it was instead of jumping.
    const po absolute = *get_abs_po();
    link->set_parent(nullptr);
    rel_po = absolute;
    dirty_family(false);
    po_changed();
  }
  inactive = first_frame = further = true;
  if (physical_interface* p = get_physical_interface(*this)) {
    // Cleared so that the next flight does not start out stuck or with an old bounce.
    p->flags &= ~(physical_interface::IS_STUCK | physical_interface::HAS_BOUNCED);
    p->velocity = p->angular_velocity = vector3d(0.0f, 0.0f, 0.0f);
  }
  if (use_up_detonator && it != nullptr && it->has(thrown_item::RADIO_DETONATED)) {
    if (entity* o = it->owner.get()) {
      if (auto* d = as_carried_item(o->get_item_by_name(it->radio_detonator_name))) d->set_count(d->get_count() - 1);
    }
  }
  stop_listening();
  remove_from_regions();
  // Raised last, when the flight state is cleared and the grenade has left its regions.
  raise_signal(FADED_OUT);
}

}  // namespace zv
