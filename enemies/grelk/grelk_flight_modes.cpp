// The skirmish's fighting modes: ESCAPE, STRAFE (ram, slide, coast), DOG_FIGHT and HOVER, and the
// path-node picks the escape and the hover fly to.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "world/game/message_board.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

constexpr float full_turn = 6.28318530718f;
constexpr float notice_seconds = 1.0f;
const vector3d up(0.0f, 1.0f, 0.0f);

// An expired timer rests at exactly 0: 0.01 less a step of 0.016 gives 0, not -0.006, so tests for
// <= 0 keep holding until the timer is set again.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }
bool roll(float chance) { return zv_rand_unit() < chance; }
void notice(const char* text) { post_message(text, notice_seconds); }

// A side from a dot product: firmly one way past +-0.5, else anywhere between.
float side_of(float dot) {
  if (dot > 0.5f) return 1.0f;
  if (dot < -0.5f) return -1.0f;
  // A dot of 0.2 does not lean towards +1: from -0.5 to 0.5 the dot is ignored and the side drawn
  // afresh, so two calls in the same pose can differ. Callers store the result in side for later
  // steps.
  return zv_rand_signed();
}

// A missing entity gives the zero vector. In the escape pick its dot with an offset is 0, below
// 0.2, so the nodes all take the same penalty and distance alone sets their order.
vector3d forward_of(entity* e) { return e != nullptr ? e->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 0.0f); }
vector3d right_of(entity* e) { return e != nullptr ? e->get_abs_po()->get_x_facing() : vector3d(0.0f, 0.0f, 0.0f); }

// The name is built on the first call rather than at static initialisation, and later calls return
// that same object.
const packed_name& ram_status() {
  static const packed_name n("STRAFE_RAM");
  return n;
}
const packed_name& slide_status() {
  static const packed_name n("STRAFE_SLIDE");
  return n;
}

}  // namespace

// Dispatches on the bit handed in, not on mode_word, so a step that calls enter_mode finishes
// under its old mode and the new one starts at a later dispatch. A bit without a case here runs
// nothing.
void grelk_skirmish_goal::run_mode_step(float dt, uint32_t bit) {
  switch (bit) {
    case ESCAPE_BIT: update_escape(dt); break;
    case STRAFE_BIT: update_strafe(dt); break;
    case DOG_FIGHT_BIT: update_dog_fight(dt); break;
    case HOVER_BIT: update_hover(dt); break;
    case PICKUP_BIT: update_pickup(dt); break;
    case HAILING_BIT: update_hailing(dt); break;
    case DISMOUNTING_BIT: update_dismount(dt); break;
    default: break;
  }
}

// Asking for the mode already running changes nothing: neither its score nor its progress is
// reset. A real change raises JUST_ENTERED, which makes the new mode's update reset its step on
// its first run. Bits outside MODE_BITS are kept.
void grelk_skirmish_goal::enter_mode(uint32_t bit, int32_t score) {
  if (mode_bit() == bit) return;
  mode_word = (mode_word & ~MODE_BITS) | bit | JUST_ENTERED;
  mode_score_now = score;
}

// One-shot: the first call after a mode change returns true and clears the flag. A mode's update
// therefore asks once, near its top; a second call in the same update would see false and skip the
// reset.
bool grelk_skirmish_goal::just_entered() {
  if ((mode_word & JUST_ENTERED) == 0) return false;
  mode_word &= ~JUST_ENTERED;
  return true;
}

// --- Point picks ------------------------------------------------------------------------------------

bool grelk_skirmish_goal::pick_escape_point(const vector3d& target_point, const vector3d& hero_forward, vector3d& out,
                                            float min_dist, float max_dist) {
  // The list is a member shared by both picks, so it must be emptied first, or points from the
  // previous pick would compete with the new ones.
  candidates.clear();
  if (path == nullptr) return false;
  for (const auto& node : path->nodes) {
    const vector3d offset = node->position - target_point;
    const float d2 = offset.length2();
    // This limit holds even when min_dist and max_dist are switched off, so the relaxed second try
    // still keeps clear of the target.
    if (d2 < personal_space_sq) continue;
    // A negative limit is switched off. Both limits are exclusive: with a min_dist of 10, a node
    // exactly 10 units away has a d2 of 100 and is skipped.
    if (min_dist >= 0.0f && d2 <= min_dist * min_dist) continue;
    if (max_dist >= 0.0f && d2 >= max_dist * max_dist) continue;
    // Nodes off the hero's way ahead are the last resort.
    const float penalty = vector3d_dot(offset, hero_forward) < 0.2f ? 1000.0f : 0.0f;
    // Scores are squared distances, so the penalty trades against distance. A node ahead at 30
    // units scores 900 and beats one behind at 15 units, which scores 225 + 1000 = 1225; one ahead
    // at 40 units scores 1600 and loses to it.
    const float score = d2 + penalty;
    if (std::isnan(score)) continue;  // a broken node must not upset the sort
    candidates.push_back({score, node->position});
  }
  if (candidates.empty()) return false;
  std::sort(candidates.begin(), candidates.end(),
            [](const point_candidate& a, const point_candidate& b) { return a.score < b.score; });
  // The draw is among the five lowest scores, or fewer: three candidates give an index from 0 to
  // 2. The empty check above keeps the modulus from being zero.
  const int best = std::min<int>(5, static_cast<int>(candidates.size()));
  out = candidates[static_cast<size_t>(zv_rand() % best)].point;
  return true;
}

bool grelk_skirmish_goal::pick_transit_point(const vector3d& target_point, const vector3d& hero_forward, vector3d& out,
                                             float min_dist, float max_dist) {
  candidates.clear();
  if (path == nullptr) return false;
  for (const auto& node : path->nodes) {
    // Nodes must lie inside the current ring around the transit point. The ring is state carried
    // from pick to pick as a squared radius, so earlier hops decide what qualifies now.
    if ((node->position - transit_point).length2() >= transit_radius_sq) continue;
    const vector3d offset = node->position - target_point;
    const float d2 = offset.length2();
    if (d2 < personal_space_sq) continue;
    if (min_dist >= 0.0f && d2 <= min_dist * min_dist) continue;
    if (max_dist >= 0.0f && d2 >= max_dist * max_dist) continue;
    // The penalty is a tenth of the escape pick's, so facing is overruled sooner: a penalised node
    // at 10 units scores 200 and still beats an unpenalised one at 15 units, which scores 225.
    const float penalty = vector3d_dot(offset, hero_forward) < forward_facing_fudge_factor ? 100.0f : 0.0f;
    const float score = d2 + penalty;
    if (std::isnan(score)) continue;  // a broken node must not upset the sort
    candidates.push_back({score, node->position});
  }
  if (candidates.empty()) return false;
  std::sort(candidates.begin(), candidates.end(),
            [](const point_candidate& a, const point_candidate& b) { return a.score < b.score; });
  const int best = std::min<int>(5, static_cast<int>(candidates.size()));
  out = candidates[static_cast<size_t>(zv_rand() % best)].point;
  // Each hop narrows the ring around the transit point, so the glider works its way in.
  const float old_radius = transit_radius_sq;
  // Despite its name this holds a squared distance. A picked node 40 units from the transit point
  // gives 1600; a transit_forwardosity of 0.5 would make that 800, and zooming would cut it to
  // 560.
  float radius = (out - transit_point).length2() * transit_forwardosity;
  const bool zooming = roll(transit_chance_to_zoom_ahead);
  if (zooming) radius *= 0.7f;
  // The floor of 100 is a ring of 10 units. Without it, a pick right on the transit point would
  // shrink the ring to zero and no node could pass the strict test above again.
  transit_radius_sq = std::fmax(radius, 100.0f);
  char text[96];
  std::snprintf(text, sizeof(text), zooming ? "zooming (old %g) (new %g)" : "not zooming (old %g) (new %g)",
                static_cast<double>(old_radius), static_cast<double>(transit_radius_sq));
  notice(text);
  return true;
}

// --- ESCAPE -------------------------------------------------------------------------------------------

void grelk_skirmish_goal::update_escape(float) {
  // The style chooses the opening step: STYLE_MOVE hops by path nodes around the transit point,
  // STYLE_HAULASS flies straight to that point, and other styles pick a node away from the target.
  // Each opening step issues one order and then waits in step 3.
  if (just_entered()) escape_step = style() == STYLE_MOVE ? 1 : style() == STYLE_HAULASS ? 2 : 0;
  entity* target = target_rel.other.get();
  const vector3d target_point = target != nullptr ? target->get_abs_position() : owner->last_target_pos;
  const vector3d hero_forward = forward_of(hero_rel.other.get());
  switch (escape_step) {
    case 0:
      // Without any node that qualifies the escape goes back to the last point.
      if (!pick_escape_point(target_point, hero_forward, move_point, kinda_close, too_far)) {
        // The second try drops both distance limits. A failed pick does not write its out
        // argument, so move_point still holds the earlier point when the order is given.
        pick_escape_point(target_point, hero_forward, move_point, -1.0f, -1.0f);
      }
      owner->goto_point(move_point, 3.0f, true, true, false);
      escape_step = 3;
      break;
    case 1:
      // A failed pick leaves transit_radius_sq as it was too, so the retry without limits searches
      // the same ring.
      if (!pick_transit_point(target_point, hero_forward, move_point, kinda_close, too_far)) {
        pick_transit_point(target_point, hero_forward, move_point, -1.0f, -1.0f);
      }
      owner->goto_point(move_point, 4.0f, true, true, false);
      escape_step = 3;
      break;
    case 2:
      owner->goto_point(transit_point, 4.0f, true, true, false);
      escape_step = 3;
      break;
    case 3:
      if ((owner->flags & ai_interface::DESTINATION_REACHED) != 0) {
        escape_step = 4;
      } else if (style() == STYLE_HAULASS) {
        // Just this style attacks on the way; the other two fly the leg without starting an attack
        // from here.
        consider_attack(escape_mask, &target_rel);
      }
      break;
    default:
      // The escape is over: any mode scoring 2 or more takes over at the next choice.
      escape_step = 6;
      // Clearing the escape's mode bit matters: enter_mode ignores a request for the mode already
      // held, so with the bit left in place a new escape could not restart from its opening step.
      mode_word = (mode_word & ~(MODE_BITS | JUST_ENTERED)) | ESCAPE_DONE_BIT;
      mode_score_now = 1;
      break;
  }
}

// --- STRAFE -------------------------------------------------------------------------------------------

void grelk_skirmish_goal::update_strafe(float) {
  // Step 0 chooses, 1 rams, 2 flies to the start of the slide, 3 coasts and 6 ends the strafe. The
  // timer of 30 is set here and merely read below.
  if (just_entered()) {
    strafe_step = 0;
    strafe_timer = 30.0f;
  }
  entity* target = target_rel.other.get();
  entity* e = get_entity();
  if (target == nullptr || e == nullptr) {
    // Nothing left to strafe; a coast in progress hands the flight back first.
    if (strafe_step == 3) {
      owner->set_physics_mode(false);
      owner->stop_cruise();
    }
    // Step 6 has no case in the switch, so the null target is not dereferenced on the way to the
    // hand-over at the end.
    strafe_step = 6;
  }
  if (strafe_step != 6) {
    // A sighting tops the sight timer up to 4, so a brief loss of view does not end the run. Once
    // the strafe timer is out the sight timer is pinned at 0, which stops the ram's pursuit,
    // starts the coast from step 2 and ends a coast in step 3.
    if (strafe_timer > 0.0f) {
      if (target_rel.line_of_sight(false, entity_relation::sight_blockers)) sight_timer = 4.0f;
    } else {
      sight_timer = 0.0f;
    }
  }
  const bool napalm = glider_weapon == NAPALM_RUNNING;
  switch (strafe_step) {
    case 0: {
      const vector3d target_point = target->get_abs_position();
      bool ram = zv_rand_unit() <= ram_strafe_percent;
      // A lost draw can still become a ram: a hero target who is not swinging, with the direction
      // to him more than 0.5 in y, is rammed rather than slid past.
      if (!ram && target_is_hero && !hero_swings(target) && target_rel.direction().y > 0.5f) ram = true;
      if (ram) {
        status_text = ram_status();
        notice("Here I come!");
        owner->goto_point(target_point, 3.0f, true, true, false);
        strafe_step = 1;
      } else {
        status_text = slide_status();
        notice("Slide slide, slip and slide!");
        // The side is stored because step 2 reuses it each time it recomputes its aim; a fresh
        // draw there could throw the glider from one side to the other.
        side = side_of(vector3d_dot(right_of(target), forward_of(hero_rel.other.get())));
        move_point = target_point + forward_of(target) * (slide_distance * side) + up;
        owner->goto_point(move_point, 3.0f, true, true, false);
        strafe_step = 2;
      }
      break;
    }
    case 1: {
      const vector3d target_point = target->get_abs_position();
      const bool reached = (owner->flags & ai_interface::DESTINATION_REACHED) != 0;
      if (!reached && sight_timer > 0.0f) {
        // The order is renewed on each update because the target moves. Napalm runs aim 2 units
        // above him instead of at him.
        owner->goto_point(napalm ? target_point + up * 2.0f : target_point, 3.0f, true, true, false);
        if (actions.empty()) consider_attack(strafe_mask, &target_rel);
        break;
      }
      // This is asked once the approach is over, by arrival or by loss of sight. A napalm run with
      // a clear probe stays in step 1 and flies on; otherwise the ram is settled below.
      const bool blocked = probe_hits();
      if (napalm && !blocked) {
        // Keep the run going over his head until the bombs are out.
        owner->goto_point(target_point + up * 2.0f + forward_of(e) * 5.0f, 3.0f, true, true, false);
        break;
      }
      if (target_rel.dist() < ultra_close) {
        // The glider, when there is one, deals the blow, so the damage source and the push
        // direction are taken from it rather than from the rider.
        entity* rammer = glider.get() != nullptr ? glider.get() : e;
        const vector3d d = loco_math::unit(target_point - rammer->get_abs_position());
        damage_interface* dmg = target->damage.get();
        if (target->is_alive() && dmg != nullptr) {
          // The truncation drops the fraction: a ram_damage of 12.9 deals 12.
          dmg->apply_damage(rammer, ftol_truncate(ram_damage), ram_damage_kind, rammer->get_abs_position(), d, 0,
                            packed_name(), vector3d(0.0f, 0.0f, 0.0f));
        }
        physical_interface* body = target->physical.get();
        // The push is for a target without an AI component; one that has such a component takes
        // the damage and no force from here.
        if (ai_component::ai_of_entity(target) == nullptr && body != nullptr) {
          // Adding up before normalising lifts the throw: a level blow along (1, 0, 0) becomes
          // about (0.71, 0.71, 0), which is 45 degrees upwards.
          body->apply_force(loco_math::unit(d + up) * ram_force, false);
        }
      }
      strafe_step = 6;
      break;
    }
    case 2: {
      const vector3d target_point = target->get_abs_position();
      if (target_rel.dist() <= slide_engage_distance || sight_timer <= 0.0f) {
        // Coasting: only the handshake can break in now.
        mode_score_now = slide_score;
        strafe_step = 3;
        // Both exits from step 3 in this method switch physics mode off and stop the cruise again.
        // A new exit must do the same, or the glider would be left coasting.
        owner->start_cruise(true);
        owner->set_physics_mode(true);
        break;
      }
      move_point = target_point + (napalm ? up * 3.0f : right_of(target) * (slide_distance * side) + up);
      owner->goto_point(move_point, 3.0f, true, true, false);
      if (actions.empty()) consider_attack(strafe_mask, &target_rel);
      break;
    }
    case 3:
      // The coast starts within slide_engage_distance but ends at 1.5 times that. With a distance
      // of 10 it may begin at 10 and last until 15, so it does not stop on the update after it
      // began.
      if (owner->get_speed() > 2.0f && target_rel.dist() < 1.5f * slide_engage_distance && sight_timer > 0.0f) {
        owner->face_point(target->get_abs_position(), 10.0f);
        if (actions.empty()) consider_attack(strafe_slide_mask, &target_rel);
      } else {
        owner->set_physics_mode(false);
        owner->stop_cruise();
        strafe_step = 6;
        mode_score_now = strafe_score;
      }
      break;
    default: break;
  }
  // This runs in the same update that set step 6, so a finished strafe spends no idle update, and
  // escape_score replaces whatever score the coast left behind.
  if (strafe_step == 6) enter_mode(ESCAPE_BIT, escape_score);
}

// --- DOG_FIGHT ----------------------------------------------------------------------------------------

void grelk_skirmish_goal::update_dog_fight(float dt) {
  if (just_entered()) {
    dog_fight_step = 0;
    dog_fight_yaw = dog_fight_pitch = 0.0f;
    dog_fight_range = 1.0f;
    // The fight's length varies around the timeout: a timeout of 20 with a variance of 5 gives
    // between 15 and 25.
    dog_fight_timer = dog_fight_timeout + patience_variance * zv_rand_signed();
  }
  count_down(dog_fight_timer, dt);
  if (dog_fight_timer <= 0.0f && dog_fight_step != 2) {
    notice("Woof woof, time's up!");
    dog_fight_step = 2;
  }
  entity* target = target_rel.other.get();
  // Step 2 has no case of its own in the switch, so this also keeps the steps below from
  // dereferencing a null target.
  if (target == nullptr) dog_fight_step = 2;
  switch (dog_fight_step) {
    case 0: {
      const vector3d ahead = forward_of(target);
      owner->goto_point(target->get_abs_position() + ahead * dog_fight_distance, 2.0f, true, true, false);
      owner->face_direction(ahead, 1.0f);
      notice("Let's Dog-Fight!");
      dog_fight_step = 1;
      break;
    }
    case 1: {
      // The mode is scored again as one already held; a score of 0 means its conditions have
      // lapsed, and the fight ends before its timer does.
      if (mode_score(dt, DOG_FIGHT, true) == 0) {
        notice("Woof woof I'm done dog fighting!");
        dog_fight_step = 2;
        break;
      }
      // One draw from 0 to 249 drives both changes: 0 to 3 set a new range and new angles, 4 and 5
      // new angles alone, 6 straightens them, and the rest keep the station. It is drawn on each
      // update, so the rate of change follows the frame rate.
      const int r = zv_rand() % 250;
      static const struct {
        const char* text;
        float range;
      } ranges[] = {{"Zuper close range!", -0.25f}, {"Close range!", 0.5f}, {"normal range!", 1.0f}, {"Long range!", 1.5f}};
      if (r <= 3) {
        notice(ranges[r].text);
        dog_fight_range = ranges[r].range;
      }
      if (r <= 5) {
        dog_fight_yaw = zv_rand_unit() - 0.5f;
        dog_fight_pitch = zv_rand_unit() * 0.5f - 0.25f;
      } else if (r == 6) {
        dog_fight_yaw = dog_fight_pitch = 0.0f;
      }
      const vector3d ahead = forward_of(target);
      po yaw, pitch, turn;
      yaw.make_rotate_y(dog_fight_yaw);
      pitch.make_rotate_x(dog_fight_pitch);
      yaw.multiply(pitch, turn);
      // The station lies ahead of the target, turned by the current angles. With a
      // dog_fight_distance of 20, a range of 1.5 puts it 30 units in front, and -0.25 puts it 5
      // units behind.
      const vector3d station =
          target->get_abs_position() + turn.xform_vector(ahead * (dog_fight_distance * dog_fight_range));
      owner->face_direction(ahead, 1.0f);
      owner->goto_point(station, 2.0f, true, true, false);
      consider_attack(dog_fight_mask, &target_rel);
      break;
    }
    default: break;
  }
  if (dog_fight_step == 2) enter_mode(ESCAPE_BIT, escape_score);
}

// --- HOVER --------------------------------------------------------------------------------------------

void grelk_skirmish_goal::update_hover(float dt) {
  if (just_entered()) {
    hover_step = 0;
    hover_timer = hover_duration + hover_variance * zv_rand_signed();
  }
  if (hover_timer <= 0.0f) hover_step = 6;
  entity* target = target_rel.other.get();
  entity* e = get_entity();
  if (target == nullptr || e == nullptr) hover_step = 6;  // nothing to hang about
  // The step test comes first so that no sight check is made once the target or the grelk himself
  // is gone.
  const bool in_sight = hover_step != 6 && target_rel.line_of_sight(false, entity_relation::sight_blockers);
  const bool reached = (owner->flags & ai_interface::DESTINATION_REACHED) != 0;
  // Time does not count while he is flying blind between nodes, in step 2 with neither arrival nor
  // view. The hover is thus measured in time near a node or in sight, not in travel.
  if (hover_step <= 5 && (hover_step != 2 || reached || in_sight)) count_down(hover_timer, dt);
  switch (hover_step) {
    case 0: hover_step = in_sight ? 3 : 1; break;
    case 1: {
      const vector3d hero_forward = forward_of(hero_rel.other.get());
      const vector3d target_point = target->get_abs_position();
      if (!pick_escape_point(target_point, hero_forward, move_point, kinda_close, too_far)) {
        pick_escape_point(target_point, hero_forward, move_point, -1.0f, -1.0f);
      }
      owner->goto_point(move_point, 3.0f, true, true, false);
      hover_step = 2;
      break;
    }
    case 2:
      if (in_sight) {
        hover_step = 3;
      } else if (reached) {
        // He arrived without a view of the target, so step 1 picks another node; this repeats
        // until he sees the target or the hover ends.
        owner->face_point(target->get_abs_position(), 1.0f);
        hover_step = 1;
      } else {
        notice("on the move");
      }
      break;
    case 3:
      owner->face_point(target->get_abs_position(), 1.0f);
      if (mode_attack_timer[HOVER_MODE] <= 0.0f) {
        hover_step = 5;
        break;
      }
      if (!owner->is_jockeying()) {
        po turn;
        // Turning his up vector about the line to the target keeps its angle to that line. When
        // the two are at right angles, each random push is sideways and the range holds.
        turn.make_rotate_axis(target_rel.direction(), zv_rand_unit() * full_turn);
        owner->jockey(turn.xform_vector(e->get_abs_po()->get_y_facing()), zv_rand_unit() * 1.5f);
        notice("I'm jockeying");
        if (roll(hover_circle_strafe_chance) && target_rel.dist() < kinda_far) {
          hover_step = 4;
          side = side_of(vector3d_dot(right_of(e), forward_of(hero_rel.other.get())));
        }
      }
      break;
    // This step does not leave by itself: once circling, he goes on until the hover timer runs out
    // or the target is gone.
    case 4:
      owner->face_point(target->get_abs_position(), 1.0f);
      if (!owner->is_jockeying()) {
        owner->jockey((forward_of(e) + right_of(e)) * side, zv_rand_unit() * 1.5f);
        notice("I'm cirlcing");
      }
      // Waiting for an empty action list means the next pair of shots starts after both current
      // ones have finished.
      if (in_sight && actions.empty() && left_gun.get() != nullptr && right_gun.get() != nullptr) {
        // Both guns straight from the circle, outside the mounted weapon's bookkeeping.
        for (entity* gun : {left_gun.get(), right_gun.get()}) {
          gun_fire_action* f = gun_fire_action::cache::acquire(this);
          f->init_timed(gun, 2.0f, nullptr);
          start_action(f);
        }
      }
      break;
    case 5:
      owner->face_point(target->get_abs_position(), 1.0f);
      if (in_sight) {
        consider_attack(hover_mask, &target_rel);
        hover_step = 3;
      } else {
        // No view means no shot; he goes back to looking for a node that has one.
        hover_step = 1;
      }
      break;
    default:
      // A skirmisher goes on to strafe, and the strafe itself ends in an escape; the other styles
      // escape at once.
      if (style() == STYLE_SKIRMISH) {
        enter_mode(STRAFE_BIT, strafe_score);
      } else {
        enter_mode(ESCAPE_BIT, escape_score);
      }
      break;
  }
}

}  // namespace zv
