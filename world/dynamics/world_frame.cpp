// The world frame: the one place where entities, script threads, controllers, animations, AIs,
// physics, collision, item pick-up and triggers advance, in a fixed order.
#include <algorithm>

#include "ai/ai_services.h"
#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "items/items_services.h"
#include "visual/entity_anim.h"
#include "visual/visual_services.h"
#include "world/collision/colgeom.h"
#include "world/controllers/entity_controller.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/hook_calls.h"
#include "world/level_space.h"

namespace zv {

namespace {

bool has_parent(const entity* e) { return e->link != nullptr && e->link->parent != nullptr; }
bool has_sound(const entity* e) { return static_cast<bool>(e->sound); }
bool has_physics(const entity* e) { return static_cast<bool>(e->physical); }
bool drawn(const entity* e) { return (e->flag_word1 & F1_DRAWN) != 0; }
bool allow_item_pickup() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::ALLOW_ITEM_PICKUP];
}

// A physical component in motion: its ENABLED bit, which also keeps a body that starts at rest
// collected, so gravity and contacts can move it.
bool physics_in_motion(const entity* e) {
  return has_physics(e) && (e->physical.base()->flags & physical_interface_base::ENABLED) != 0;
}
bool motion_trail(entity* e) { return ask_hook(get_entity_services().has_motion_trail, false, e); }
bool motion_blur(entity* e) { return ask_hook(get_entity_services().has_motion_blur, false, e); }

// collect puts the entity in active_this_frame and ages it, age_only just ages it, and skip does
// neither.
enum class region_pass { collect, age_only, skip };

}  // namespace

// An entity's step uses entity_time_scale alone; time_dilation is applied here only when there is
// no entity, as for an animation without an owner. With dt 0.02 and time_dilation 0.5 that case
// gives 0.01.
float world_dynamics_system::scaled_step(entity* e, float dt) const {
  return e != nullptr ? dt * entity_time_scale(*e) : dt * time_dilation;
}

// The list must be empty, not merely free of live entities: scrub nulls the entity of a scene
// anim's record but keeps the record, and that still makes this call fatal.
void world_dynamics_system::set_time_dilation(float dilation) {
  if (!playing_scene_anims.empty()) fatal_error_cstr("Cannot set time dilation during a scene anim.");
  time_dilation = dilation;
}

// Step 8's decision for one entity of a region's per-frame list.
bool world_dynamics_system::kind_collects(entity* e) {
  switch (e->flavor) {
    case entity_flavor::ENTITY:
    case entity_flavor::CONGLOMERATE:
    case entity_flavor::SWITCH: {
      bool active;
      if (has_sound(e) || motion_trail(e) || motion_blur(e) || e->ai != nullptr) {
        active = true;
      } else if ((e->flag_word2 & F2_MEMBER) != 0) {
        // A member with no sound, trail, blur or AI is switched off here even if something had
        // activated it since the last frame.
        active = false;
      } else {
        // is_active() is read before the flag is written below, so an entity that is already
        // active stays so; a light set or a body in motion can wake one that is not.
        active = e->is_active() || e->light_set != nullptr || physics_in_motion(e);
      }
      e->set_active(active);
      return active;
    }
    case entity_flavor::MARKER:
    case entity_flavor::ITEM:
    case entity_flavor::SKY:
      // Unlike the kinds above, these are only asked: their active flag is left as it was.
      return e->is_active() || has_sound(e) || physics_in_motion(e) || motion_trail(e) || e->ai != nullptr;
    case entity_flavor::PHYSICAL:
      return e->is_active() && !e->is_stationary();
    case entity_flavor::BEAM:
    case entity_flavor::SCANNER:
    case entity_flavor::POLYTUBE:
    case entity_flavor::LENSFLARE:
    case entity_flavor::NEOLIGHT:
      // Visibility alone decides for these kinds; an inactive beam that is visible is still
      // collected.
      return e->is_visible();
    case entity_flavor::MANIP: {
      // A manipulated object holds no other objects here: only its flight keeps it active.
      const bool active = physics_in_motion(e);
      e->set_active(active);
      return active;
    }
    default:
      // Cameras, microphones, lights, mobiles, turrets, morphable items, box triggers: never.
      return false;
  }
}

void world_dynamics_system::collect_region_entity(entity* e, float dt) {
  // Stamped before any return, so an entity filed in several regions is handled by the first one
  // and passed over by the rest, whatever is decided below.
  e->pass_stamp = entity::pass_counter;
  // Listed before the decision, so that even a skipped or merely aged entity follows its parent's
  // region late in the frame.
  if (has_parent(e)) attached_this_frame.push_back(e);
  e->update_last_po();

  region_pass pass;
  if (e->flavor == entity_flavor::PHYSICAL && !drawn(e) && !e->is_active() && e->is_stationary() && e->is_visible()) {
    pass = region_pass::skip;
  } else if (e->ext != nullptr && e->ext->collision_box.has_value() && !physics_in_motion(e)) {
    // This path takes the plain dt, not the scaled step, and returns before kind_collects, so the
    // entity is not collected and its active flag is not touched.
    e->advance_age(dt);
    return;
  } else if (e->flavor == entity_flavor::PARTICLE) {
    // Live particles keep an unseen generator collected until they are gone.
    if (e->is_active() && drawn(e)) {
      pass = region_pass::collect;
    } else if (e->is_visible()) {
      // A visible generator that is inactive or not drawn is not even aged, so its age stands
      // still until it is drawn and active again.
      pass = region_pass::skip;
    } else {
      pass = e->is_rendered() ? region_pass::collect : region_pass::skip;
    }
  } else {
    pass = kind_collects(e) ? region_pass::collect : region_pass::age_only;
  }
  if (pass == region_pass::skip) return;
  if (pass == region_pass::collect) active_this_frame.push_back(e);
  e->advance_age(scaled_step(e, dt));
}

// A record first counts down in the entity's own time, and only a later frame that finds it at
// zero or below hides the entity. With 0.05 left and steps of 0.02 it goes 0.03, 0.01, -0.01, and
// the fourth frame hides it.
void world_dynamics_system::expire_timed_entities(float dt) {
  for (size_t i = 0; i < timed_entities.size();) {
    timed_entity& t = timed_entities[i];
    if (t.seconds > 0.0f) {
      t.seconds -= scaled_step(t.e, dt);
      ++i;
      continue;
    }
    // Copied out, because the reference t no longer names this record once it is erased.
    entity* e = t.e;
    e->set_visible(false);
    // Hidden but still rendered: the record stays and is looked at again next frame, so the entity
    // is not removed while it is in use for drawing.
    if (e->is_rendered()) {
      ++i;
      continue;
    }
    timed_entities.erase(timed_entities.begin() + static_cast<std::ptrdiff_t>(i));
    // Records of e before i that its removal scrubs move the walk's place back; a return to the
    // maker's cache may leave them, and then the place stays.
    const auto earlier = static_cast<size_t>(std::count_if(
        timed_entities.begin(), timed_entities.begin() + static_cast<std::ptrdiff_t>(i),
        [e](const timed_entity& r) { return r.e == e; }));
    // The size shows whether the removal scrubbed other records of e. With records e, b, e, c and
    // i at 2, the erase leaves e, b, c; the scrub then leaves b, c, and i drops by 1 to land on c.
    const size_t before = timed_entities.size();
    // Any entity not of the maker's cache leaves the world by its kind.
    if (return_to_maker(e)) {
      // back in the cache
    } else if (e->flavor == entity_flavor::LIGHT_SOURCE) {
      remove_light_source(e);
    } else if (e->flavor == entity_flavor::ITEM) {
      if (remove_item(e)) delete e;
    } else if (remove_from_entity_lists(e)) {
      delete e;
    }
    if (timed_entities.size() < before) i -= earlier;
  }
}

// The same entity may be requested twice: scrub nulls its other slots in removal_requests, so the
// loop passes over them and does not delete it again.
void world_dynamics_system::remove_requested() {
  for (size_t i = 0; i < removal_requests.size(); ++i) {
    entity* e = removal_requests[i];
    if (e == nullptr) continue;
    // scrub would clear this list too, but it does not run here when return_to_maker takes the
    // entity, so the slot is nulled for both outcomes.
    std::replace(attached_this_frame.begin(), attached_this_frame.end(), e, static_cast<entity*>(nullptr));
    if (!return_to_maker(e) && remove_from_entity_lists(e)) delete e;
  }
}

bool world_dynamics_system::should_animate(const entity_anim* anim) const {
  if (anim == nullptr || (anim->flags & entity_anim::PAUSED) != 0 || anim->timer_expired || anim->owner == nullptr) {
    return false;
  }
  entity* owner = anim->owner;
  // This comes before the hero and ALWAYS_ANIMATE exceptions, so an invisible owner with an AI
  // gets no for an answer even if it is a hero.
  if (owner->ai != nullptr && !owner->is_visible()) return false;
  const bool drives_root = (anim->control & entity_anim::CONTROL_ROOT) != 0;
  const bool hero = is_hero(owner);
  if (drives_root && (anim->flags & entity_anim::NO_CULL_SKIP) == 0 && !motion_trail(owner) &&
      (anim->flags & (entity_anim::LOOPING | entity_anim::SKIP_WHEN_UNSEEN)) != 0 && !drawn(owner) &&
      ((owner->flag_word1 & F1_HAS_MESH) == 0 || !owner->in_active_region())) {
    // A culled animation at or below 0.01 still goes on to the tests below, so one that has just
    // begun is not stopped by this rule.
    if (anim->time > 0.01f && !hero) return false;
  }
  if (hero || (anim->flags & entity_anim::ALWAYS_ANIMATE) != 0 || !drives_root || scripted_camera) return true;
  // Without options the distance is 0, and since no squared distance is below 0, the loop then
  // finds no hero near enough. With 30, a hero 12 away passes as 144 < 900.
  const float cull = options != nullptr ? options->animation_cull_distance : 0.0f;
  const vector3d at = owner->get_abs_position();
  for (int i = 0; i < hero_count && i < hero_slots; ++i) {
    if (heroes[i] != nullptr && vector3d_distance2(at, heroes[i]->get_abs_position()) < cull * cull) return true;
  }
  return false;
}

void world_dynamics_system::advance_animations(float dt) {
  // The size is read anew each turn, so an animation appended during the walk is advanced this
  // frame, while one put in an earlier null slot waits for the next.
  for (size_t i = 0; i < animations.size(); ++i) {
    entity_anim* a = animations[i];
    if (a == nullptr) continue;
    const bool visible = should_animate(a);
    if ((a->flags & entity_anim::ACTIVE) != 0 && (a->control & entity_anim::CONTROL_ROOT) != 0) a->update_root();
    // A culled animation is still handed its step; only the second argument tells it that it need
    // not be shown.
    a->frame_advance(scaled_step(a->owner, dt), !visible);
    if ((a->flags & entity_anim::AUTO_RELEASE) == 0) continue;
    if (!a->played_out()) continue;
    // Nulled before the release, so the list no longer holds the animation when the hook runs. One
    // without an owner just leaves the list.
    animations[i] = nullptr;
    if (a->owner != nullptr) call_hook(get_entity_services().release_anim, a->owner, a);
  }
}

void world_dynamics_system::frame_advance(float dt) {
  const entity_services& es = get_entity_services();
  // 1-4: messages, the slow-motion pulse, lip-sync, the clock.
  call_hook(get_frontend_services().advance_bonus_messages, dt);
  slowmo_effect::frame_advance(dt);
  if (lipsync_players != nullptr) lipsync_players->frame_advance(dt);
  ++world_frame_count;
  last_dt = dt;
  world_time += dt;
  // 5, 6.
  expire_timed_entities(dt);
  // From here on, removals null slots in these lists and do not erase them. The index walks below
  // therefore stay in place, and must test each slot for null.
  active_this_frame.clear();
  collision_candidates.clear();
  attached_this_frame.clear();
  removal_requests.clear();
  // 7: the always-active entities, collected without an age step.
  const int stamp = ++entity::pass_counter;
  for (size_t i = 0; i < always_active.size(); ++i) {
    entity* e = always_active[i];
    if (e == nullptr) continue;
    // The stamp keeps the region walk from collecting the same entity a second time.
    e->pass_stamp = stamp;
    if (has_parent(e)) attached_this_frame.push_back(e);
    e->set_active(true);
    active_this_frame.push_back(e);
    e->update_last_po();
  }
  // 8: every region's per-frame list, each entity once.
  if (level_space != nullptr) {
    for (level_region* r : level_space->get_regions()) {
      for (size_t i = 0; i < r->get_frame_entities().size(); ++i) {
        entity* e = r->get_frame_entities()[i];
        if (e == nullptr || e->pass_stamp == stamp) continue;
        collect_region_entity(e, dt);
      }
    }
  }
  // 9-11: scripts, the start-up countdown, the removals asked for so far.
  scripts.run(dt, false);
  if (startup_countdown > 0) --startup_countdown;
  remove_requested();
  // 12-18.
  pass_dt = dt;
  for (size_t i = 0; i < player_controllers.size(); ++i) {
    if (player_controllers[i]->enabled != 0) player_controllers[i]->frame_advance(dt);
  }
  advance_animations(dt);
  call_hook(get_ai_services().advance_all_ais, dt);
  // Cues run in dilated time, while the controllers around them get the plain dt.
  if (cues != nullptr) cues->frame_advance(dt * time_dilation);
  if (!playing_scene_anims.empty()) update_scene_anims();
  for (auto* list : {&controllers_b, &controllers_a}) {
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i]->is_active()) (*list)[i]->frame_advance(dt);
    }
  }
  // 19: the collected entities.
  for (size_t i = 0; i < active_this_frame.size(); ++i) {
    entity* e = active_this_frame[i];
    if (e == nullptr) continue;
    const float step = scaled_step(e, dt);
    e->clear_colgeom_flag();
    if (has_physics(e)) {
      // Last frame's contact marks are wiped before the entity moves and collisions are resolved,
      // so what is set afterwards belongs to this frame.
      physical_interface* body = e->physical.get();
      body->flags &= ~(physical_interface::TOUCHED | physical_interface::COLLIDED);
      body->touched_entity = nullptr;
    }
    call_hook(es.frame_advance, e, step);
    // The slot is compared and e is not read: removal nulls the slot, and e may already be
    // deleted.
    if (active_this_frame[i] != e) continue;  // removed by its own frame
    // An attached entity is left to follow_parent_region further down, unless it has an AI, in
    // which case it is filed by its own position.
    if ((e->flag_word2 & F2_REFILE_PENDING) != 0 && (!has_parent(e) || e->ai != nullptr)) {
      e->compute_sector(level_space, false);
    }
    if (has_physics(e)) call_hook(es.update_motion_velocity, e, step);
    colgeom* g = e->get_colgeom();
    // Capsules collide only while visible; other geometry takes part unseen. Entities in a scene
    // anim stay out altogether.
    if (g != nullptr && e->are_collisions_enabled() && e->has_entity_collision() &&
        (e->flag_word2 & F2_IN_SCENE_ANIM) == 0 && (g->get_type() != colgeom::CAPSULE || e->is_visible())) {
      collision_candidates.push_back(e);
    }
  }
  // 20-23.
  for (size_t i = 0; i < controllers_c.size(); ++i) {
    if (controllers_c[i]->is_active()) controllers_c[i]->frame_advance(dt);
  }
  resolve_collisions(dt);
  if (allow_item_pickup()) {
    const items_services& is = get_items_services();
    for (size_t i = 0; i < items.size(); ++i) {
      entity* item = items[i];
      if (item != nullptr && item->is_visible() && item->in_active_region() && !ask_hook(is.is_held, false, item)) {
        call_hook(is.check_pickup, item);
      }
    }
  }
  // pass_dt holds the step only from the player controllers up to this point; at other times it
  // reads no_pass_dt.
  pass_dt = no_pass_dt;
  // 24-28.
  for (size_t i = 0; i < active_this_frame.size(); ++i) {
    if (active_this_frame[i] != nullptr) call_hook(es.record_last_position, active_this_frame[i]);
  }
  call_hook(get_items_services().advance_triggers);
  // Done after movement and collision, when the parents have reached their places for this frame.
  for (size_t i = 0; i < attached_this_frame.size(); ++i) {
    if (attached_this_frame[i] != nullptr) attached_this_frame[i]->follow_parent_region(false);
  }
  level_region* hero_region = nullptr;
  if (heroes[0] != nullptr && heroes[0]->get_primary_region() != nullptr) {
    hero_region = heroes[0]->get_primary_region()->get_region();
  }
  for (camera_box* box : camera_boxes) {
    // A box without forced regions keeps the enabled value it has. The others are on only while
    // the primary region of the first hero is in their list, and off when there is no such region.
    if (box->forced_regions.empty()) continue;
    box->enabled = hero_region != nullptr && std::find(box->forced_regions.begin(), box->forced_regions.end(),
                                                       hero_region) != box->forced_regions.end();
  }
  call_hook(get_ai_services().post_frame_all_ais, dt);
  // 29: effects that are neither active nor drawn any more.
  node_vector<entity*> spent;
  // Gathered first and removed afterwards, because scrub takes entities out of spawned_effects and
  // would disturb this walk.
  for (entity* e : spawned_effects) {
    if (e != nullptr && !e->is_active() && !e->is_rendered()) spent.push_back(e);
  }
  for (entity* e : spent) {
    remove_from_entity_lists(e);
    take_out(e);
  }
  call_hook(get_visual_services().prune_particle_generators);
}

}  // namespace zv
