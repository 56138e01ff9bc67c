// HANG: the hero hangs below a ceiling on a vertical web line, climbs and descends it with the
// stick and turns about it; he leaves onto the ceiling at the top, standing at the floor, by a drop,
// by a zip up or when the web breaks.

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/sound/aud_api.h"
#include "items/effect_info.h"
#include "visual/entity_anim.h"
#include "world/level_world.h"

namespace zv {

using M = zelvan_mode;
using crawl_support::cast;
using crawl_support::floor_tracking;
using crawl_support::hide;
using crawl_support::move_to;
using crawl_support::set_po;
using crawl_support::settle;
using crawl_support::world_up;

namespace {

constexpr uint32_t hang_flag = 0x200;  // the AI's first word: off only while hanging
// The two filters differ in bit 0x80 alone: this one tests the web line, the other the room for a
// drop.
constexpr uint32_t line_filter = 0x2083;
constexpr uint32_t room_filter = 0x2003;

// f, or the fallback when f lies within the limit of the axis.
vector3d facing_off(const vector3d& f, const vector3d& axis, float limit, const vector3d& fallback) {
  // Keeps build_po from getting a facing nearly parallel to its up axis. For unit vectors a limit
  // of 0.95 means within about 18 degrees of the axis, either way along it.
  return std::fabs(vector3d_dot(f, axis)) > limit ? fallback : f;
}

}  // namespace

// Stops the loop if its handle is still in a live state. The handle is zeroed in either case,
// which is what lets update_hang start a new loop later.
void zelvan_locomotion::stop_hang_sound() {
  if (hang_sound != 0) {
    const int32_t status = audGetSoundStatus(hang_sound);
    if (status == AUD_STATUS_REQUESTED || status == AUD_STATUS_READY || status == AUD_STATUS_PLAYING ||
        status == AUD_STATUS_PAUSED) {
      audStopSound(hang_sound);
    }
  }
  hang_sound = 0;
}

void zelvan_locomotion::draw_web_to_hand(const vector3d& anchor) {
  entity* body = get_entity();
  auto* line = dynamic_cast<polytube*>(web_line.get());
  if (body == nullptr || line == nullptr) return;
  // The curve needs two ends: the first point is the anchor, the last the hand. Both are converted
  // to the line's own space, and the rebuild has to follow once they are set.
  if (line->curve.control_pts.size() < 2) line->curve.control_pts.resize(2);
  const po& lp = *line->get_abs_po();
  const int last = static_cast<int>(line->curve.control_pts.size()) - 1;
  line->curve.set_control_pt(0, lp.inverse_xform_point(anchor));
  line->curve.set_control_pt(last, lp.inverse_xform_point(hand_point(right_side ? "BIP01 R HAND" : "BIP01 L HAND")));
  line->curve.rebuild();
  line->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
  line->set_visible(true);
}

// Pays for the web and marks it attached through web_attached_2, which update_hang tests so that
// one hang shoots one web. The raised animation action is cleared here because it has been used
// up.
void zelvan_locomotion::shoot_web(line_query& anchor) {
  entity* body = get_entity();
  if (body == nullptr) return;
  if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->web_zip_cost());
  web_attached_2 = 1;
  body->clear_raised(entity::ANIM_ACTION);
  if (body->sound != nullptr) body->sound.base()->play_3d_sound_grp(packed_name("WEB_SHOT"), 1.0f, 1.0f);
  // An empty entity name means the effect has not been filled in yet, so the settings are copied
  // on the first shot and kept for later ones.
  if (splatter_effect.entity_name.empty()) {
    splatter_effect.entity_name = pooled_string(web_splatter.name);
    splatter_effect.lifetime = web_splatter.lifetime;
    splatter_effect.cache_count = web_splatter.cache_size;
  }
  const effect_hooks& fx = get_effect_hooks();
  if (fx.fill_cache != nullptr) fx.fill_cache(splatter_effect);
  if (fx.spawn != nullptr) {
    fx.spawn(splatter_effect, anchor.hit_point + anchor.hit_normal * 0.05f, anchor.hit_normal, body,
             anchor.hit_entity.get());
  }
}

// Standing up out of the hang onto the floor below: HANG_TO_IDLE with gravity back on.
void zelvan_locomotion::hang_stand_down() {
  // The body is used unchecked, so callers must have tested it. They must also have stored the
  // floor hit in hang_probe first: transition_from_hang reads that normal when the animation ends
  // to choose RUN over CRAWL.
  entity* body = get_entity();
  physical_interface* p = physics();
  hide(web_line);
  const po& m = *body->get_abs_po();
  const vector3d f = facing_off(m.get_z_facing(), world_up, 0.95f, m.get_y_facing());
  set_po(*body, build_po(f, world_up, m.get_position()));
  if (play("HANG_TO_IDLE", 3, 0x209)) crawl_support::pose_now(*body, 3);
  stop_anim_playing = 1;
  if (p != nullptr) {
    p->set_flag(physical_interface::GRAVITY, true);
    p->set_flag(floor_tracking, true);
    p->update_floor(false);
  }
  body->update_last_po();
  zip_stage = 3;
}

// Runs the hang as stages held in zip_stage: 0 arrives from the air, 1 plays the entry animation,
// 2 hangs and moves on the line, 3 plays an ending. transition_from_hang decides when to leave the
// mode.
void zelvan_locomotion::update_hang(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  const vector3d scale = crawl_support::render_scale(*body);
  const auto upright = [&] { return vector3d_dot(body->get_abs_po()->get_y_facing(), world_up) > 0.999f; };
  // 1.
  if (p != nullptr) {
    p->set_flag(physical_interface::GRAVITY, false);
    p->set_flag(physical_interface::SURFACE_FLOOR, false);
    p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
    // An upright hero in stage 3 is standing down under gravity, so his velocity is kept; in the
    // other cases leftover speed would pull him off the line.
    if (!(zip_stage == 3 && upright())) {
      p->velocity = vector3d(0.0f, 0.0f, 0.0f);
      zero_forces(p);
    }
  }
  // 2. Entry.
  if (previous_mode != M::HANG) {
    // The first frame sets up and returns. It is recognised by previous_mode, which
    // transition_from_hang sets to HANG when he stays, so the next update goes on to the stages
    // below.
    hang_probe = surface_probe;
    // The length is the distance to the anchor less 1.08 body scales, not below zero: at scale 1
    // an anchor 5 units away leaves 3.92.
    const float reach = std::fmax(0.0f, (hang_probe.hit_point - body->get_abs_position()).length() - 1.08f * scale.y);
    switch (previous_mode) {
      case M::RUN:
        zip_stage = 1;
        web_attached_2 = 0;
        body->clear_raised(entity::ANIM_ACTION);
        right_side = 1;
        play("IDLE_TO_HANG", 3, 0xa01);
        hang_web_length = reach;
        break;
      case M::CRAWL:
        zip_stage = 1;
        web_attached_2 = 0;
        body->clear_raised(entity::ANIM_ACTION);
        right_side = 1;
        stand_upright();
        if (play("CRAWL_TO_HANG", 3, 0x201)) crawl_support::pose_now(*body, 3);
        hang_web_length = 0.0f;
        break;
      case M::SWING:
      case M::FALL:
      case M::JUMP:
        // Coming from the air there is no entry animation to wait for, so stage 0 lets the web be
        // shot on the next update.
        kill(3);
        zip_stage = 0;
        right_side = 1;
        web_attached_2 = 0;
        body->clear_raised(entity::ANIM_ACTION);
        hang_web_length = reach;
        break;
      default:
        break;
    }
    return;
  }
  const vector3d H = hang_probe.hit_point, N = hang_probe.hit_normal;
  // 3. Getting onto the web.
  if (zip_stage == 0 || zip_stage == 1) {
    hang_probe.update_local_points();
    // From stage 1 the web waits for the animation to raise its action; the animation's end serves
    // as a fallback, so he cannot reach stage 2 without having tried to shoot.
    if (!web_attached_2 && (zip_stage == 0 || finished(3) || body->test_raised(entity::ANIM_ACTION))) {
      shoot_web(hang_probe);
    }
    if (web_attached_2) draw_web_to_hand(hang_probe.hit_point);
    if (zip_stage == 0 || finished(3)) {
      play("HANG_IDLE", 3, zip_stage == 0 ? 0xa05 : 0x205);
      zip_stage = 2;
    }
    return;
  }
  if (zip_stage == 3) {
    // 5.
    stop_hang_sound();
    // Gravity was switched off at the top of this update, so it is put back for a hero standing
    // down. One ending on a ceiling is not upright and stays without it.
    if (upright() && p != nullptr) {
      p->set_flag(physical_interface::GRAVITY, true);
      p->set_flag(floor_tracking, true);
      p->update_floor(false);
    }
    return;
  }
  if (zip_stage != 2) return;
  // 4. Hanging.
  hang_probe.update_local_points();
  const vector3d pos = body->get_abs_position();
  const vector3d ahead = pos + body->get_abs_po()->get_z_facing() * (0.3f * scale.z);
  const float ax = ahead.x - H.x, az = ahead.z - H.z;
  const bool pushed = body->move != nullptr && body->move->frame_motion.length2() > 1e-8f;
  // The web breaks when something else moved him, when the point ahead of him is more than 0.2
  // (squared, 0.04) sideways from the anchor, or when geometry crosses the line. The line's end is
  // held 0.025 off the surface so that the anchor's own surface does not count as a hit.
  if (pushed || ax * ax + az * az > 0.04f || crawl_support::segment_hits(*body, pos, H + N * 0.025f, line_filter)) {
    break_web(false);
    return;
  }
  // A positive stick lengthens the line and lowers him, at up to 5 units a second for a full
  // deflection of 1.
  float step = dt * stick_y * 5.0f;
  bool top = false;
  // A climb longer than the line left is cut to what remains. With 0.03 left and a step of -0.08,
  // the step becomes -0.03 and he has reached the top.
  if (step < 0.0f && hang_web_length < -step) {
    step = -hang_web_length;
    top = true;
  }
  vector3d V = pos - world_up * step;
  hang_web_length += scale.y * step;
  // Half a unit a second is a tenth of full stick, so slight deflections stay silent. A zero dt
  // also counts as still and avoids the division.
  if (dt > 0.0f && std::fabs(step / dt) > 0.5f) {
    if (hang_sound == 0 && body->sound != nullptr) {
      sound_entry* played = body->sound.base()->play_3d_sound_grp(packed_name("HANG_WEB_LOOP"), 1.0f, 1.0f);
      hang_sound = played != nullptr ? static_cast<int32_t>(played->instance) : 0;
    }
  } else {
    stop_hang_sound();
  }
  bool floor_reached = false;
  if (step > 0.0f) {
    line_query below;
    // The ray reaches one body scale beyond the new position, so a floor is found before he sinks
    // into it.
    if (cast(below, pos, V - world_up * scale.y)) {
      if (is_floor_y(below.hit_normal.y)) {
        V = below.hit_point + below.hit_normal;
        // The floor replaces the ceiling anchor here, which is how the later transition knows he
        // ended on the ground.
        hang_probe = below;
        floor_reached = true;
      } else {
        // Something below that is too steep for a floor cancels the descent and he stays at his
        // height.
        V = pos;
        hang_web_length -= step;
      }
    }
  }
  move_to(*body, V);
  body->record_frame_motion(V - pos, dt);
  if (top) {
    hide(web_line);
    const po& m = *body->get_abs_po();
    // The anchor's normal becomes his up direction, so he ends up clinging to the ceiling. After
    // settling, the pose is built again from the floor normal the physics found, which may differ
    // from the anchor's.
    const vector3d f = facing_off(m.get_z_facing(), N, 0.95f, m.get_y_facing());
    set_po(*body, build_po(f, N, m.get_position()));
    if (play("HANG_TO_CRAWL_CEILING", 3, 0x209)) crawl_support::pose_now(*body, 3);
    if (p != nullptr) {
      p->set_flag(physical_interface::SURFACE_FLOOR, true);
      p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
    }
    settle(p);
    if (on_floor()) {
      const po& now = *body->get_abs_po();
      const vector3d g = facing_off(f, p->floor_normal, 0.99f, now.get_y_facing());
      set_po(*body, build_po(g, p->floor_normal, now.get_position()));
      settle(p);
      body->update_last_po();
    } else {
      break_web(false);
    }
    zip_stage = 3;
    return;
  }
  if (floor_reached) {
    hang_stand_down();
    return;
  }
  update_turning(dt);
  // Drawn after the move and the turn, so the line's end matches where the hand is now.
  draw_web_to_hand(hang_probe.hit_point);
}

void zelvan_locomotion::transition_from_hang(float) {
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  const vector3d scale = crawl_support::render_scale(*body);
  // 1.
  if (owner != nullptr) owner->set_flags(hang_flag, true);
  const auto leave = [&](M m) {
    previous_mode = current_mode;
    current_mode = m;
  };
  // 2. Ended: onto the floor or the ceiling once the ending animation is over.
  if (zip_stage == 3 && finished(3)) {
    kill(2), kill(3), kill(9);
    hide(web_line);
    // Both ways of standing down store a floor hit in hang_probe; after a climb to the top it
    // still holds the ceiling anchor, and he goes on crawling there.
    if (is_floor_y(hang_probe.hit_normal.y)) {
      leave(M::RUN);
      if (p != nullptr) {
        p->set_flag(physical_interface::GRAVITY, true);
        p->set_flag(physical_interface::SURFACE_FLOOR, false);
        p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
        p->set_flag(floor_tracking, true);
        p->update_floor(false);
      }
    } else {
      leave(M::CRAWL);
      if (p != nullptr) {
        p->set_flag(physical_interface::GRAVITY, false);
        p->set_flag(physical_interface::SURFACE_FLOOR, true);
        p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
      }
      settle(p);
    }
    body->update_last_po();
    return;
  }
  // 3. Drop.
  bool stay = false;
  // A drop is refused when the surface below has too little headroom. At scale 1, with ground 1.5
  // below and a ceiling 0.2 above him, the upward test finds the ceiling 1.7 over the ground,
  // inside 1.9, and he stays on the web.
  if (zip_stage == 2 && jump_button.positive) {
    const vector3d pos = body->get_abs_position();
    const float room = 1.9f * scale.y * scale.y;
    vector3d hit, normal;
    if (crawl_support::segment_hits(*body, pos, pos - world_up * room, room_filter, &hit, &normal)) {
      const vector3d from = hit + normal * 0.025f;
      stay = crawl_support::segment_hits(*body, from, hit + world_up * room, room_filter);
    }
    if (!stay) {
      line_query below;
      // With a floor within three body scales he stands down instead of falling. The mode remains
      // HANG while that animation plays, and stay also keeps this frame from starting a zip.
      if (cast(below, pos, pos - world_up * (3.0f * scale.y)) && is_floor_y(below.hit_normal.y)) {
        hang_probe = below;
        hang_stand_down();
        stay = true;
      } else {
        leave(M::FALL);
        kill(2), kill(3), kill(9);
        web_attached = 0;
        hide(web_line);
        stand_upright();
        play("FALLING", 2, 0xa01);
        return;
      }
    }
  }
  // 4. Zip up.
  if (!stay && zip_button.positive && find_web_anchor(false) && !grapple_linked()) {
    leave(M::ZIP);
    kill(2), kill(3), kill(9);
    return;
  }
  // 5.
  if (zip_stage == 2 && owner != nullptr) owner->set_flags(hang_flag, false);
  // Reaching this line means he stays. Setting previous_mode as well tells the next update_hang
  // that entry is done; otherwise it would run its setup again.
  previous_mode = current_mode = M::HANG;
}

}  // namespace zv
