// The AI pass of the world frame: advance_all_ais with its token and buckets, one AI's frame in
// its 24 steps, the goal choice, the aimers, the radio step, the drop shadows, the end-of-frame
// pass and the spread of the periodic timers.
#include <cmath>
#include <limits>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/disable_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/effect_info.h"
#include "world/collision/capsule_alter_sys.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/colgeom.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// The alert the AI raises for a hit or an investigate order: made once.
const cue& alert_cue() {
  // A function static is built on the first call and the same object is returned afterwards, so
  // step 14 of the frame can compare its id with the held cue's to recognise an alert already
  // held.
  static const cue made = cue::made(0x6, 1000.0f, 100.0f, 10.0f, 10.0f);
  return made;
}

// Without a render extension the colour counts as opaque white, so the zero alpha repair in
// frame_advance does not fire for such an entity.
color32 render_colour(const entity& e) {
  if (e.ext != nullptr && e.ext->render) return e.ext->render->color;
  return color32(255, 255, 255, 255);
}

bool in_scene_anim(const entity& e) { return (e.flag_word2 & F2_IN_SCENE_ANIM) != 0; }

// The greatest team byte of the word (GOOD before NEUT before EVIL on ties).
uint32_t dominant_alignment(uint32_t team) {
  // The lowest byte is left out here; update_radio compares it as a separate id. For 0x40800001
  // the bytes are good 0x00, neut 0x80 and evil 0x40, and the result is 0x80.
  const uint32_t good = (team >> 8) & 0xff, neut = (team >> 16) & 0xff, evil = (team >> 24) & 0xff;
  if (good >= neut && good >= evil) return good;
  return neut >= evil ? neut : evil;
}

void rearm_callout(ai_component& ai) { ai.callout_timer = ai.callout_base + ai.callout_var * zv_rand_signed(); }

const char* const visibility_report =
    "If this happens in a level as it is shipped, please tell the AI programmers where, and what\n"
    "the level script did with the entity just before.\n";

}  // namespace

float ai_time_scale(const entity& e) { return entity_time_scale(e); }

// Rearms a timer that has run out and keeps its phase, however many periods were missed. With a
// period of 1.0, a timer at -2.3 has overshot by 0.3 and becomes 0.7; one at exactly 0 gets the
// full period. A period of zero or less leaves the timer at 0, due again at once.
void rearm_period(float& timer, float period) {
  if (timer > 0.0f) return;
  if (period <= 0.0f) {
    timer = 0.0f;
    return;
  }
  const float left = period - std::fmod(-timer, period);
  timer = left > 0.0f ? left : period;
}

// --- advance_all_ais --------------------------------------------------------------------------------

void advance_all_ais(float dt) {
  // The hit reaction caches are advanced before the list is tested, so they run even when there
  // are no AIs.
  const effect_hooks& fx = get_effect_hooks();
  if (fx.update_cache != nullptr) {
    if (ai_component::hit_reaction_b != nullptr) fx.update_cache(*ai_component::hit_reaction_b, dt);
    if (ai_component::hit_reaction_a != nullptr) fx.update_cache(*ai_component::hit_reaction_a, dt);
  }
  if (ai_component::ai_list == nullptr) return;
  // One awake AI receives the token per pass. The holder gives it up, which sets passed, and the
  // next awake AI further down the list takes it, which sets given. With A, B and C awake, it goes
  // from A to B, then to C, and then back to A through the loop at the end.
  bool given = false, passed = false;
  // The list pointer and the size are read again on each turn, because an AI's frame may change
  // the list.
  for (size_t i = 0; ai_component::ai_list != nullptr && i < ai_component::ai_list->size(); ++i) {
    ai_component& ai = *(*ai_component::ai_list)[i];
    if (ai.first_frame) {
      // Bucket -1 matches the reset test below in each frame, so a hero's bucket_time does not
      // build up over several frames.
      if (ai.owner != nullptr && ai.owner->is_hero()) ai.frame_bucket = -1;
      if (ai.loco != nullptr) ai.loco->first_frame_hook();
      ai.bucket_time = 0.0f;
      ai.token_time = 0.0f;
    }
    // Both times collect the unscaled dt, also for an inactive AI; only frame_advance gets the
    // time scaled for the entity.
    ai.bucket_time += dt;
    ai.token_time += dt;
    if (ai.frame_token) {
      ai.frame_token = false;
      passed = true;
    } else if (!given && passed && (ai.flags & ai_component::AWAKE) != 0 && ai.owner != nullptr) {
      ai.frame_token = true;
      given = true;
    }
    if ((ai.flags & ai_interface::ACTIVE) != 0 && ai.owner != nullptr) {
      const float scale = ai_time_scale(*ai.owner);
      if (ai.loco != nullptr) ai.loco->release_move_anims(false);
      ai.frame_advance(dt * scale);
    }
    ai.first_frame = false;
    // The times are reset after the AI's frame, so that frame can still read what has built up
    // since the last turn.
    if (ai.frame_token) ai.token_time = 0.0f;
    // frame_counter runs from 0 to 4, so an AI in bucket 2 is reset once in five frames.
    if (ai.frame_bucket < 0 || ai.frame_bucket == ai_component::frame_counter) ai.bucket_time = 0.0f;
  }
  if (!given && ai_component::ai_list != nullptr) {
    // Nobody after the old holder could take the token, or there was no holder yet: the first
    // awake AI in the list gets it. If none is awake, the token stays ungiven and this search runs
    // again next frame.
    for (ai_component* ai : *ai_component::ai_list) {
      if ((ai->flags & ai_component::AWAKE) != 0 && ai->owner != nullptr) {
        ai->frame_token = true;
        break;
      }
    }
  }
  ai_component::frame_counter = (ai_component::frame_counter + 1) % 5;
}

// --- One AI's frame ---------------------------------------------------------------------------------

void ai_component::frame_advance(float dt) {
  // The owner must be set; advance_all_ais tests it before the call. The order below matters:
  // senses feed the threats and cues, and these must be up to date before choose_goal scores the
  // goals.
  entity& e = *owner;
  // 1. Movement.
  bool reached = loco != nullptr ? loco->frame_advance(dt) : true;
  if (vehicle_link != nullptr && vehicle_link->vehicle != nullptr) {
    // The arrival of a linked vehicle replaces the AI's own. An AI with neither locomotion nor
    // vehicle counts as arrived.
    reached = (vehicle_link->vehicle->flags & DESTINATION_REACHED) != 0;
  }
  set_flags(DESTINATION_REACHED, reached);
  // 2, 3.
  if (!aimers.empty() && disable_count <= 0 && e.is_alive() && !in_scene_anim(e)) update_aimers(dt);
  callout_timer -= dt;
  // Held at zero, so waiting does not build up a debt that a later rearm would have to work off.
  if (callout_timer < 0.0f) callout_timer = 0.0f;
  // 4.
  if (!is_cosmetic() && disable_count <= 0 && e.is_alive()) {
    // 5. Visibility repair.
    colgeom* g = e.get_colgeom();
    // The repair covers only AIs with a capsule and a current goal, and leaves the death goal
    // alone, since a dying AI may rightly fade out.
    if (g != nullptr && g->get_type() == colgeom::CAPSULE && current_goal != nullptr &&
        current_goal->type_name != death_type()) {
      if (!e.is_visible()) {
        warningf("Entity '%s' is active but invisible.\n\nForcing AI visible again...\n\nDid you give them health "
                 "before waiting for a FADED_OUT signal,\nor did you just forget to make them visible or "
                 "suspended?\nIf they AI is supposed to be invisible, then it needs to also be suspended.\n\n%s",
                 e.id.get_name().c_str(), visibility_report);
        e.set_visible(true);
      }
      color32 c = render_colour(e);
      if (c.a() == 0) {
        warningf("Entity '%s' is active but has a '0' alpha render color.\n\nReverting to a 255 render alpha to "
                 "make AI visible again.\n\n%s",
                 e.id.get_name().c_str(), visibility_report);
        // Only the alpha is replaced; the colour channels keep their values.
        e.set_render_color(color32(c.r(), c.g(), c.b(), 255));
      }
    }
    // 6, 7.
    flags |= AWAKE;
    // The two flags record whether each sense took a cue in this frame. Step 13 reads them, so
    // both updates must come before it.
    set_flags(EYE_TOOK_CUE, eye->update(dt));
    set_flags(EAR_TOOK_CUE, ear->update(dt));
    // 8-10.
    update_threats(dt);
    if (receiver->enabled) update_radio(dt);
    update_fear(dt);
    // 11. Call-outs.
    if (speech->enabled) {
      // The timer must have run out, and an AI in its falling goal keeps quiet. The timer is
      // rearmed only after a line was asked for, so a blocked call does not start a new wait.
      const bool may_call = callout_timer <= 0.0f && current_goal != nullptr && current_goal->type_name != falling_type();
      if ((flags & THREAT_ACQUIRED) != 0) {
        entity* target = get_target();
        auto* target_ai = target != nullptr ? dynamic_cast<ai_component*>(target->ai.base()) : nullptr;
        if (target_ai != nullptr && may_call) {
          const uint32_t rank = dominant_alignment(target_ai->team);
          // The bits split the rank into bands: 64 and up is high, 8 to 63 is medium, below 8 is
          // plain. A rank of 0x50 gives NEW_THREAT_HIGH and 0x10 gives NEW_THREAT_MED.
          const int event = (rank & 0xc0) != 0   ? voice::NEW_THREAT_HIGH
                            : (rank & 0x38) != 0 ? voice::NEW_THREAT_MED
                                                 : voice::NEW_THREAT;
          speech->say_event(event, 1.01f, 1.0f, -1.0f);
          rearm_callout(*this);
        }
      } else if ((flags & THREAT_LOST) != 0) {
        if ((flags & (LYING_FRONT | LYING_BACK)) == 0 && may_call) {
          speech->say_event(voice::LOST_THREAT, 1.0f, 1.0f, -1.0f);
          rearm_callout(*this);
        }
      } else if ((flags & VOICE_REACTION) != 0) {
        // With the strength at zero, a new cue of any positive strength from the eye or ear can
        // take its place in step 13. The name and flags stay and are still used below to pick the
        // line.
        own_cue.strength = 0.0f;
        if (!own_cue.name.empty()) {
          if ((own_cue.flags & cue::SAY_ONCE) != 0) {
            speech->say(own_cue.name, 1.0f, 1.0f);
          } else {
            speech->say_looped(own_cue.name, 1.0f, 1.0f);
          }
        } else if ((own_cue.flags & (cue::VISIBLE | cue::AUDIBLE)) != 0) {
          speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, -1.0f);
        }
      }
    }
    // 12, 13. The own cue fades; a stronger cue of a sense takes its place.
    own_cue.advance(dt);
    // The eye comes first and the comparison is strict, so an ear cue of the same strength does
    // not replace the eye's. With own 3, eye 5 and ear 5, the eye's cue is kept.
    if ((flags & EYE_TOOK_CUE) != 0 && eye->held_cue.strength > own_cue.strength) {
      own_cue = eye->held_cue;
      flags |= HOLDS_CUE;
    }
    if ((flags & EAR_TOOK_CUE) != 0 && ear->held_cue.strength > own_cue.strength) {
      own_cue = ear->held_cue;
      flags |= HOLDS_CUE;
    }
    // 14. An alert waits while a living cue of another kind is held.
    if ((flags2 & (ALERT_DAMAGE | ALERT_INVESTIGATE)) != 0 &&
        ((flags & HOLDS_CUE) == 0 || own_cue.id == alert_cue().id || own_cue.is_dead())) {
      own_cue = alert_cue();
      // When both alerts wait, the investigate position wins over the damage source. Both flags
      // are then cleared together, so the damage alert is not raised separately later.
      own_cue.position = (flags2 & ALERT_INVESTIGATE) != 0 ? investigate_pos : damage_source_point(kept_damage);
      flags |= HOLDS_CUE;
      flags2 &= ~(ALERT_DAMAGE | ALERT_INVESTIGATE);
    }
    // 15, 16.
    if (get_target() != nullptr || own_cue.is_dead()) flags &= ~HOLDS_CUE;
    // Tested again although the block began with a living AI, because the steps in between may
    // have changed that.
    if (!e.is_alive()) {
      desired_threat.reset();
      clear_engaged();
    }
  } else if ((flags & AWAKE) != 0) {
    // 18. Falling asleep: senses, threat and cues are dropped once.
    flags &= ~AWAKE;
    // The attacker entry must be removed while the record still holds the pointer; the next line
    // wipes it.
    if (threat.ai != nullptr) threat.ai->remove_attacker(this);
    threat = threat_record{};
    flags &= ~(THREAT_ACQUIRED | THREAT_LOST | THREAT_CHANGED | EYE_TOOK_CUE | EAR_TOOK_CUE | HOLDS_CUE);
    own_cue.kill();
    eye->held_cue.kill();
    ear->held_cue.kill();
    if (!e.is_alive()) {
      desired_threat.reset();
      clear_engaged();
    }
    // Only the damage alert is dropped. An investigate order stays set and is taken up when the AI
    // wakes.
    flags2 &= ~ALERT_DAMAGE;
  }
  // 19. A sleeping AI keeps the phase of its periodic work.
  if ((flags & AWAKE) == 0 && !is_cosmetic()) {
    // The timers run on without the senses being updated, so sleeping AIs keep the spread given by
    // stagger_ai_timers and do not all scan in the same frame on waking. A negative frequency
    // leaves a timer untouched.
    for (ai_scanner* s : {static_cast<ai_scanner*>(eye), static_cast<ai_scanner*>(ear)}) {
      if (s->update_freq < 0.0f) continue;
      s->update_timer -= dt;
      rearm_period(s->update_timer, s->update_freq);
    }
    if (threat_freq >= 0.0f) {
      threat_hold_time = 0.0f;
      threat_timer -= dt;
      rearm_period(threat_timer, threat_freq);
    }
  }
  // 20, 21.
  choose_goal(dt);
  if (receiver->enabled) receiver->update(dt);
  if (speech->enabled) speech->update(dt);
  // 22.
  if ((flags & HIT_RECEIVED) != 0 && (flags2 & KEEP_DAMAGE) == 0) {
    // A hit stays readable through the goal choice above and is then wiped. KEEP_DAMAGE saves it
    // for this frame only, as the flag itself is cleared just below.
    last_damage = damage_info{};
    flags &= ~HIT_RECEIVED;
  }
  flags2 &= ~(KEEP_DAMAGE | CLEARED_EACH_FRAME);
  // 23. The capsule follows the bones only near a hero (or on a crawler).
  if (capsule_alter != nullptr && e.are_collisions_enabled()) {
    bool near = false;
    if (e.is_visible() && !in_scene_anim(e)) {
      // A crawler needs no hero nearby, but it must still be visible and outside a scene
      // animation.
      if (get_locomotion_kind() == locomotion::CRAWL) {
        near = true;
      } else if (world_dynamics_system* w = world_dynamics_system::instance; w != nullptr && e.in_active_region()) {
        // Without options the distance is 75. It is squared below to match the squared hero
        // distance.
        const float cull = w->options != nullptr ? w->options->animation_cull_distance : 75.0f;
        near = w->nearest_hero_distance_sq(e.get_abs_position()) <= cull * cull;
      }
    }
    if (near) {
      // The mode is set only when it changes; while it stays the same, a refresh is enough.
      if (capsule_alter->mode != capsule_alter_sys::DYNAMIC_AVERAGE) {
        capsule_alter->set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
      } else {
        capsule_alter->refresh(false);
      }
      if ((e.collides_with_objects() || e.collides_with_objects_alt()) && e.physical != nullptr) {
        e.physical.base()->flags |= 0x4000;
      }
    } else if (capsule_alter->mode != capsule_alter_sys::DISABLED) {
      capsule_alter->set_mode(capsule_alter_sys::DISABLED);
    }
  }
  // 24.
  if (!drop_shadows.empty()) update_drop_shadows(dt);
}

// --- The goal choice --------------------------------------------------------------------------------

void ai_component::choose_goal(float dt) {
  ai_goal* pick = forced_goal;
  // The disable goal overrides even a forced goal, but only for a living owner that is disabled
  // and invisible.
  if (disable_count > 0 && owner != nullptr && !owner->is_visible() && owner->is_alive()) pick = disable_goal_ref;
  const bool forced = pick != nullptr;
  float best = std::numeric_limits<float>::max();
  if (!forced) {
    // Starting at -1 lets a goal with score 0 be picked, while a score of -1 or less is not. With
    // a forced pick this loop is skipped and no priorities are computed.
    best = -1.0f;
    for (ai_goal* g : goals) {
      g->compute_priority(dt);
      const float score = g->score();
      // A strict comparison: among equal scores the earlier goal in the list wins.
      if (score > best) {
        best = score;
        pick = g;
      }
    }
  }
  // Cleared before any goal activates or thinks, so a reaction that a goal sets now lasts until
  // step 11 of the next frame.
  flags &= ~VOICE_REACTION;
  // Without a pick the current goal stays: there would be nothing to activate.
  if (pick != nullptr && current_goal != pick && (forced || current_goal == nullptr || current_goal->score() < best)) {
    // The old goal is closed before the pointer moves on. An unforced pick must beat the current
    // goal's score outright: at 0.5 against 0.5 the current goal stays, which prevents flipping
    // between equals.
    if (current_goal != nullptr) current_goal->deactivate();
    current_goal = pick;
    pick->activate();
  }
  // A goal activated just above also thinks in this same frame.
  if (current_goal != nullptr) current_goal->think(dt);
}

// --- Aimers -----------------------------------------------------------------------------------------

void ai_component::update_aimers(float dt) {
  static const packed_name head("HEAD");
  for (aimer* a : aimers) {
    if (a->name == head) {
      // For the head, HEAD_OFF wins over HEAD_LOOK_AT, and both win over the threat target. In the
      // look-at case the aim point is left as it was set elsewhere.
      if ((flags & HEAD_OFF) != 0) {
        a->set_enabled(false);
      } else if ((flags & HEAD_LOOK_AT) != 0) {
        a->set_enabled(true);
      } else {
        entity* target = get_target();
        const bool on = owner != nullptr && !in_scene_anim(*owner) && target != nullptr;
        a->set_enabled(on);
        a->region_check = on;
        if (on) a->aim_point = ai_entity_aim_point(target, true);
      }
    }
    if (a->enabled) a->update(dt);
  }
}

// --- The radio step ---------------------------------------------------------------------------------

void ai_component::update_radio(float dt) {
  radio_cooldown -= dt;
  if (radio_cooldown < 0.0f) radio_cooldown = 0.0f;
  entity* target = get_target();
  // A newly acquired or changed threat is sent at once; it neither waits for the cooldown nor
  // starts it.
  if ((flags & (THREAT_ACQUIRED | THREAT_CHANGED)) != 0 && target != nullptr) {
    radio_message m;
    m.type = 4;
    m.value = static_cast<float>(threat.team_score);
    m.subject = target;
    m.position_a = target->get_abs_position();
    receiver->broadcast(2, m);
  } else if ((target != nullptr || (flags2 & CALL_FOR_HELP) != 0) && radio_cooldown <= 0.0f) {
    radio_message m;
    m.type = 1;
    // Without a target the AI calls for help on its own behalf, with itself as subject and the
    // fixed value 128.
    m.value = target != nullptr ? static_cast<float>(threat.team_score) : 128.0f;
    entity* subject = target != nullptr ? target : owner;
    m.subject = subject;
    if (subject != nullptr) m.position_a = subject->get_abs_position();
    receiver->broadcast(2, m);
    // These repeated calls are at least half a second apart. A CALL_FOR_HELP raised during the
    // cooldown stays set until a call goes out.
    radio_cooldown = 0.5f;
    flags2 &= ~CALL_FOR_HELP;
  }
  const radio_message& held = receiver->held;
  if (!held.pending) return;
  ai_component* sender = held.sender;
  const bool drives_me = vehicle_link != nullptr && vehicle_link->driver != nullptr;
  const bool from_my_vehicle = vehicle_link != nullptr && sender != nullptr && vehicle_link->vehicle == sender;
  switch (held.type) {
    case 1:
    case 4: {
      // An AI with its own target, with a driver, or hearing its own vehicle does not respond to a
      // threat call.
      if (target != nullptr || drives_me || from_my_vehicle) break;
      const uint32_t my_id = team & 0xff;
      // The same nonzero low byte brings the AI to the point at any distance. An id of 0 means no
      // match, or all AIs without an id would answer each other.
      if (sender != nullptr && my_id != 0 && (sender->team & 0xff) == my_id) {
        goto_point(held.position_a, 3.0f, true, true, false);
        break;
      }
      if (sender != nullptr && owner != nullptr && sender->owner != nullptr && ai_teams_share_group(team, sender->team)) {
        const float d2 = (sender->owner->get_abs_position() - owner->get_abs_position()).length2();
        // AIs that only share a group must also be within hearing range of the sender and in the
        // same region; otherwise the AI may at most turn to face the point.
        if (d2 < ear->max_dist * ear->max_dist && sender->owner->get_primary_region() == owner->get_primary_region()) {
          goto_point(held.position_a, 3.0f, true, true, false);
          break;
        }
      }
      if (eye->can_sense_point(held.position_a, eye->max_dist, nullptr) && !is_held()) {
        face_point(held.position_a, 1.0f);
      }
      break;
    }
    case 5:
      damage_fear += 5.0f;
      break;
    case 14:
      if (!drives_me && !from_my_vehicle) goto_point(held.position_a, 2.0f, true, true, true);
      break;
    case 15:
      desired_threat = held.subject;
      break;
    default:
      break;
  }
}

// --- Drop shadows -----------------------------------------------------------------------------------

void ai_component::update_drop_shadows(float) {
  color32 colour(255, 255, 255, 255);
  entity& e = *owner;
  const startup_options* options = startup_options::instance;
  // FORCE_SIMPLE_SHADOW keeps the drop shadows even when the options disable shadows.
  const bool shadows_off = options != nullptr && options->flags[startup_flag::DISABLE_SHADOWS] &&
                           (flags2 & FORCE_SIMPLE_SHADOW) == 0;
  if (e.is_hero() || shadows_off) {
    for (drop_shadow& d : drop_shadows) d.update(false, colour);
    return;
  }
  const color32 own = render_colour(e);
  // The shadow takes only the alpha of its owner, so both fade together.
  colour = color32(255, 255, 255, own.a());
  const bool collisions = e.are_collisions_enabled();
  // Collisions are off while the shadows look for the ground, so that the downward query does not
  // hit this AI's own body. The earlier state is put back after the loop, so do not return in
  // between.
  e.enable_collisions(false, false);
  for (drop_shadow& d : drop_shadows) d.update(e.is_visible(), colour);
  e.enable_collisions(collisions, false);
}

void drop_shadow::update(bool visible, color32 colour) {
  entity* shadow_entity = shadow.get();
  entity* n = node.get();
  if (shadow_entity == nullptr) return;
  // Without its node the shadow has no place to go and is hidden.
  if (n == nullptr) visible = false;
  if (visible) {
    const vector3d p = n->get_abs_position();
    vector3d point = p, normal(0.0f, 1.0f, 0.0f);
    const auto* body = n->physical != nullptr ? dynamic_cast<const physical_interface*>(n->physical.base()) : nullptr;
    const uint32_t pf = body != nullptr ? body->flags : 0;
    const bool physics_floor = body != nullptr && (pf & 0x1) && !(pf & 0x2) && (pf & 0x4) && !(pf & 0x200) &&
                               (body->on_floor || std::fabs(body->floor_height - p.y) <= 3.0f);
    if (physics_floor) {
      normal = body->floor_normal;
      // The point is lifted 0.01 along the normal to keep the shadow from flickering within the
      // floor: a level floor at height 2 gives 2.01.
      point = vector3d(p.x + normal.x * 0.01f, body->floor_height + normal.y * 0.01f, p.z + normal.z * 0.01f);
    } else if (level_world::instance != nullptr) {
      vector3d hit, hit_normal;
      // Looks up to 1000 units straight down. On a miss the defaults remain: the node's own
      // position and an upright normal.
      if (level_world::instance->world_segment_query(p, p - vector3d(0.0f, 1000.0f, 0.0f), n->get_primary_region(),
                                                     0x2003, hit, hit_normal, nullptr, nullptr)) {
        normal = hit_normal;
        point = hit + normal * 0.01f;
      }
    }
    const po& at = *n->get_abs_po();
    vector3d forward = at.get_z_facing();
    // A forward axis within about 26 degrees of the normal would make the cross product below too
    // short for a stable frame, so the node's y axis is used instead.
    if (std::fabs(vector3d_dot(forward, normal)) > 0.9f) forward = at.get_y_facing();
    const float s = std::fmax(shadow_entity->get_radius(), 0.45f);
    float r = n->get_radius();
    if (r < 0.5f && n->get_colgeom() != nullptr) r = n->get_colgeom()->get_radius();
    r = std::fmax(r, 0.5f);
    // Scales the shadow to the node's radius: a node of 0.9 over a shadow of 0.45 with size 1
    // gives 2. The lower limits above keep tiny radii from giving extreme values.
    float scale = s > 0.00001f ? r / s * size : size;
    if (scale <= 0.0f) scale = size;
    if (scale > 0.0f) {
      po frame;
      frame.from_axes(vector3d_cross(normal, forward), normal, forward, vector3d(0.0f, 0.0f, 0.0f));
      // The order matters: orthonormalizing after the scaling would remove the scale again.
      frame.orthonormalize();
      frame.scale_rotation(scale);
      frame.set_position(point);
      shadow_entity->set_rel_po(frame);
      // The shadow has moved, so its sector must be found anew from its new place.
      if (level_world::instance != nullptr) shadow_entity->compute_sector(level_world::instance->get_terrain(), false);
    } else {
      visible = false;
    }
  }
  shadow_entity->set_visible(visible);
  shadow_entity->set_render_color(colour);
}

// --- The end of the frame and the timer spread --------------------------------------------------------

void post_frame_all_ais(float arg) {
  if (ai_component::ai_list == nullptr) return;
  for (ai_component* ai : *ai_component::ai_list) {
    // This pass does not test ACTIVE, so inactive AIs in the list get it too.
    if (ai->loco != nullptr) ai->loco->adjust_bones(arg);
    if (ai->speech != nullptr) ai->speech->clear_started();
  }
}

void stagger_ai_timers() {
  if (ai_component::ai_list == nullptr) return;
  int n = 0;
  float threat_sum = 0.0f, eye_sum = 0.0f, ear_sum = 0.0f;
  for (const ai_component* ai : *ai_component::ai_list) {
    // Cosmetic AIs are skipped in both loops, so n and i count the same AIs and the eye and ear
    // are read only for the others.
    if (ai->is_cosmetic()) continue;
    ++n;
    threat_sum += ai->threat_freq;
    eye_sum += ai->eye->update_freq;
    ear_sum += ai->ear->update_freq;
  }
  if (n == 0) return;
  // One division by n gives the mean period, the second splits it into n equal steps. Four AIs
  // with a threat period of 1.0 give 4 / 16 = 0.25, so their timers start at 0, 0.25, 0.5 and
  // 0.75.
  const float n2 = static_cast<float>(n) * static_cast<float>(n);
  // The fear step uses a fixed period of 0.25 in place of a sum: five AIs start 0.05 apart.
  const float step_threat = threat_sum / n2, step_fear = 0.25f * static_cast<float>(n) / n2;
  const float step_eye = eye_sum / n2, step_ear = ear_sum / n2;
  int i = 0;
  for (ai_component* ai : *ai_component::ai_list) {
    if (ai->is_cosmetic()) continue;
    const float k = static_cast<float>(i++);
    ai->fear_timer = k * step_fear;
    ai->threat_timer = k * step_threat;
    ai->eye->update_timer = k * step_eye;
    ai->ear->update_timer = k * step_ear;
  }
}

}  // namespace zv
