/*
 * Sets up, queries and tears down the hero's locomotion, and connects it to the services other
 * code uses to reach it. Construction binds the input records to controls and builds a pool of
 * hidden web tubes sharing one material; destruction undoes this, tubes before material. Each
 * frame the control hook may re-target the records before the sticks are read, a missing goal or
 * camera is looked up, and the base locomotion then does the rest. The queries read the body, its
 * physics and the AI's links as they stand. Installation registers the maker and adds the hero's
 * entries to the shared service table.
 */
#include "hero/locomotion/zelvan_locomotion.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion_kinds.h"
#include "core/math/color32.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "frontend/settings_store.h"
#include "hero/camera/install_hero_camera.h"
#include "hero/hero_services.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "visual/entity_anim.h"
#include "visual/material.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

using M = zelvan_mode;

// A static inside the function is built on first use, so the hooks can be set from any file's
// start-up code whatever the order. Callers share the one table, and its entries may be null.
zelvan_control_hooks& control_hooks() {
  static zelvan_control_hooks hooks;
  return hooks;
}

namespace {

constexpr const char* web_texture = "tga\\zelvywebstring";

// A polytube of count control points at the origin, white, bound to the hero, hidden, in the
// world when there is one.
entity* make_web_tube(entity* hero, material* m, int count) {
  // The points are all added before the single rebuild, and the curve is built before the world
  // receives the tube.
  auto* tube = new polytube(entity_id::make_unique(), 0);
  tube->set_render_color(color32(255, 255, 255, 255));
  tube->tube_radius = 0.05f;
  tube->tiles_per_meter = 1.5f;
  tube->curve.type = 2;
  tube->set_material(m);
  if (hero != nullptr) tube->link->set_parent(hero);
  for (int i = 0; i < count; ++i) tube->add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
  tube->curve.rebuild();
  if (world_dynamics_system* w = world_dynamics_system::instance) w->add_entity(tube);
  tube->set_visible(false);
  return tube;
}

// The world deletes what it holds; a tube made without a world is the locomotion's to delete.
void remove_web_tube(entity_handle& h) {
  // The handle is cleared before the entity goes, so it never refers to a deleted tube and a
  // second call does nothing.
  entity* e = h.get();
  h = entity_handle();
  if (e == nullptr) return;
  world_dynamics_system* w = world_dynamics_system::instance;
  // With no world, or one that does not hold the tube, remove_entity is skipped or returns false
  // and the tube is deleted here; otherwise it must not be deleted a second time.
  if (w == nullptr || !w->remove_entity(e)) delete e;
}

// Judges by the three axes alone, so a plain shift of position does not count. Turning by an angle
// a about one axis gives a sum of about 2 * a * a, so the limit of 0.001 is passed at roughly
// 0.022 radians, a little over one degree.
bool moved_from_identity(const po& p) {
  const vector3d axes[3] = {p.get_x_facing(), p.get_y_facing(), p.get_z_facing()};
  const vector3d units[3] = {vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)};
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) sum += (axes[i] - units[i]).length2();
  return sum > 0.001f;
}

}  // namespace

zelvan_locomotion::zelvan_locomotion(ai_component* owning_ai) : locomotion(owning_ai) {
  // The same kind under which install_hero_locomotion registers the maker.
  kind = HERO;
  move_stick_x.control_id = 195;
  move_stick_y.control_id = 194;
  cam_stick_x.control_id = 199;
  cam_stick_y.control_id = 198;
  jump_button.control_id = 184;
  zip_button.control_id = 191;
  web_modifier_button.control_id = 188;
  swing_button.control_id = 192;
  crouch_button.control_id = 190;
  swing_alt_button.control_id = 189;
  // The glider records listen to the same controls as swing and crouch, 192 and 190, so a change
  // to one pair usually concerns the other.
  glider_up_button.control_id = 192;
  glider_down_button.control_id = 190;
  // Must exist before make_web_tubes, which hands this one material to every tube.
  web_material = new material();
  web_material->set_texture(pooled_string(web_texture));
  web_material->set_blend_mode(0);
  if (entity* body = get_entity()) last_valid_position = body->get_abs_position();
  make_web_tubes();
  // Runs after the default control ids are set, so that the hook can replace them.
  if (control_hooks().configure_controls != nullptr) control_hooks().configure_controls(*this);
  combat_camera_check_radius = 20.0f;
  reset_glider_reloads();
}

zelvan_locomotion::~zelvan_locomotion() {
  if (splatter_effect.cache != nullptr && get_effect_hooks().release != nullptr) get_effect_hooks().release(splatter_effect);
  // The glider status may belong to someone else; only one marked as owned is deleted.
  if (glider_status_owned) delete glider_status();
  // The tubes point at the material, so they have to go first.
  remove_web_tubes();
  delete web_material;
}

// Makes 14 tubes: two for the web lines and four for each of the three strand pools.
void zelvan_locomotion::make_web_tubes() {
  entity* hero = get_entity();
  web_line = make_web_tube(hero, web_material, 2);
  web_line_2 = make_web_tube(hero, web_material, 3);
  const auto fill = [&](web_strand* pool, int points) {
    for (int i = 0; i < 4; ++i) {
      // Resetting the slot also drops its old handle. Calling this again without remove_web_tubes
      // first would lose track of tubes that still exist.
      pool[i] = web_strand();
      pool[i].tube = make_web_tube(hero, web_material, points);
      pool[i].points = points;
    }
  };
  fill(loose_strands, 3);
  fill(yank_strands, 6);
  fill(tie_strands, 6);
}

void zelvan_locomotion::remove_web_tubes() {
  remove_web_tube(web_line_2);
  remove_web_tube(web_line);
  for (web_strand& s : loose_strands) remove_web_tube(s.tube);
  for (web_strand& s : yank_strands) remove_web_tube(s.tube);
  for (web_strand& s : tie_strands) remove_web_tube(s.tube);
}

locomotion* zelvan_locomotion::clone(ai_component* new_owner) const {
  // The constructor gives the copy its own tubes, material and control records for the new owner.
  // Only settings and tuning are then carried over, not the current mode or any strand in flight.
  auto* copy = new zelvan_locomotion(new_owner);
  copy->copy_settings(*this);
  copy->copy_tuning_from(*this);
  return copy;
}

// A tuning field added to the class has to be added here too, or clones will keep the
// constructor's value for it.
void zelvan_locomotion::copy_tuning_from(const zelvan_locomotion& o) {
  grelk_glider_ride_time = o.grelk_glider_ride_time;
  grelk_glider_ride_time_var = o.grelk_glider_ride_time_var;
  glider_ride_time = o.glider_ride_time;
  glider_ride_time_var = o.glider_ride_time_var;
  winged_ride_time = o.winged_ride_time;
  winged_ride_time_var = o.winged_ride_time_var;
  ride_time = o.ride_time;
  ride_time_var = o.ride_time_var;
  adv_glider_controls = o.adv_glider_controls;
  allow_swing_lockon = o.allow_swing_lockon;
}

// Tells whether the last frame turned two entities differently. If just one turned they differ,
// and if neither did they don't, which spares the inverse in those cases. If both turned, the
// relative frame decides: 30 degrees each about the same axis cancels to identity and gives false,
// while 30 and 40 leave 10 degrees and give true.
bool zelvan_locomotion::last_po_differs(entity* a, entity* b) {
  // No entity is the level's geometry, which never moves.
  const po& pa = a != nullptr ? a->get_last_po() : identity_po;
  const po& pb = b != nullptr ? b->get_last_po() : identity_po;
  const bool ma = moved_from_identity(pa), mb = moved_from_identity(pb);
  if (ma != mb) return true;
  if (!ma) return false;
  po relative;
  relative = pa * pb.inverse();
  return moved_from_identity(relative);
}

void zelvan_locomotion::rotate_yaw(float angle) {
  entity* body = get_entity();
  // A hanging hero turns about the vertical line through the point his web hangs from, taken at
  // his own height; turning about his own centre would swing him off that line.
  if (current_mode == M::HANG && body != nullptr) {
    const vector3d p = body->get_abs_position();
    rotate_yaw_about(angle, vector3d(hang_probe.hit_point.x, p.y, hang_probe.hit_point.z));
    return;
  }
  locomotion::rotate_yaw(angle);
}

bool zelvan_locomotion::frame_advance(float dt) {
  if (control_hooks().configure_controls != nullptr) {
    // The hook re-targets the records itself when the settings it last applied have changed.
    control_hooks().configure_controls(*this);
  }
  // The sticks are read after the hook, since it may just have changed which controls they listen
  // to.
  move_stick_x.update(dt);
  move_stick_y.update(dt);
  cam_stick_x.update(dt);
  cam_stick_y.update(dt);
  zip_stuck_timer = zip_stuck_timer > dt ? zip_stuck_timer - dt : 0.0f;
  // Looked up until it is found, as the goal may be added after the locomotion. A goal of another
  // type casts to null and is simply tried again next frame.
  if (hero_goal == nullptr && owner != nullptr) {
    hero_goal = dynamic_cast<hero_goal_link*>(owner->find_goal(packed_name("ZELVANX")));
  }
  // The world's camera for the player slot, when none was handed over (the level set-up gives the
  // first player's hero none): the control processing steers it.
  if (camera.get() == nullptr) {
    world_dynamics_system* w = world_dynamics_system::instance;
    // A player index outside the slots falls back to slot 0, which keeps the array reads below in
    // range.
    const int slot = control_config >= 0 && control_config < world_dynamics_system::hero_slots ? control_config : 0;
    // The slot must hold this very entity, so a hero who is not that slot's player doesn't take
    // over the player's camera.
    if (w != nullptr && w->heroes[slot] != nullptr && w->heroes[slot] == get_entity() && w->hero_cameras[slot] != nullptr) {
      set_camera(w->hero_cameras[slot]);
    }
  }
  // Comes after the camera look-up so that a camera found this frame is already in place. The flag
  // is cleared even without a hook, so a hook installed later does not trigger it.
  if (first_frame_autocorrect) {
    if (control_hooks().autocorrect_camera != nullptr) control_hooks().autocorrect_camera(*this, 0.0f, true);
    first_frame_autocorrect = 0;
  }
  keep_glider_heat(dt);
  return locomotion::frame_advance(dt);
}

// ---- Predicates ---------------------------------------------------------------------------------

physical_interface* zelvan_locomotion::physics() const {
  // Borrowed from the body, and null when there is no body or it has no physics; callers have to
  // test for that.
  entity* body = get_entity();
  return body != nullptr ? body->physical.get() : nullptr;
}

bool zelvan_locomotion::on_floor() const {
  physical_interface* p = physics();
  return p != nullptr && p->on_floor;
}

bool zelvan_locomotion::rides_vehicle() const {
  // A vehicle counts only while it has an owner of its own; a link left pointing at a vehicle
  // without one does not.
  return owner != nullptr && owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr &&
         owner->vehicle_link->vehicle->owner != nullptr;
}

bool zelvan_locomotion::grapple_linked() const {
  return owner != nullptr && owner->grapple_link != nullptr && owner->grapple_link->carrying != nullptr;
}

bool zelvan_locomotion::carries_anything() const {
  return hero_goal != nullptr && hero_goal->carried_object() != nullptr;
}

// The first test also guards the use of hero_goal in the second.
bool zelvan_locomotion::carries_heavy() const { return carries_anything() && !hero_goal->carried_is_light(); }

bool zelvan_locomotion::riding_helicopter_as_rider() const {
  // rides_vehicle must be part of this test, because it establishes that the links followed in the
  // next line are not null.
  if (hero_goal == nullptr || !hero_goal->rides_glider() || !rides_vehicle()) return false;
  return owner->vehicle_link->vehicle->get_locomotion_kind() == HELICOPTER;
}

bool zelvan_locomotion::is_running() const {
  // The mode alone is not enough: the body must also have moved this frame, so a hero standing
  // still in run mode is not running. Crawling along a surface does count.
  if (current_mode != M::RUN && current_mode != M::CRAWL) return false;
  entity* body = get_entity();
  if (body == nullptr || body->move == nullptr) return false;
  return body->move->frame_motion.length2() > 0.0f;
}

bool zelvan_locomotion::is_on_ground() const {
  entity* body = get_entity();
  if (current_mode == M::HANG || body == nullptr) return false;
  // Needs both an upright hero and contact. The slant is taken from the hero's own up axis, not
  // from the surface under him.
  return is_floor_y(body->get_abs_po()->get_y_facing().y) && on_floor();
}

bool zelvan_locomotion::is_on_ceiling() const {
  entity* body = get_entity();
  if (current_mode != M::CRAWL || body == nullptr) return false;
  // on_floor stands for contact with whatever surface he crawls on, so it is expected to be true
  // on a ceiling as well.
  return is_ceiling_y(body->get_abs_po()->get_y_facing().y) && on_floor();
}

bool zelvan_locomotion::is_on_surface_wall() const {
  entity* body = get_entity();
  // Goes by the hero's tilt alone, with no test of mode or contact, unlike the floor and ceiling
  // queries.
  return body != nullptr && is_wall_y(body->get_abs_po()->get_y_facing().y);
}

// ---- Animation helpers ----------------------------------------------------------------------------

bool zelvan_locomotion::play(const char* name, int slot, uint32_t flags) {
  if (owner == nullptr) return false;
  return owner->play_anim(packed_name(name), slot, flags, nullptr, nullptr, nullptr, nullptr, false);
}

void zelvan_locomotion::kill(int slot) {
  if (entity* body = get_entity()) body->kill_anim(slot);
}

bool zelvan_locomotion::finished(int slot) const {
  entity* body = get_entity();
  // A missing body counts as finished, so code waiting for an animation to end doesn't wait
  // forever.
  return body == nullptr || body->anim_finished(slot);
}

void zelvan_locomotion::zero_forces(physical_interface* p) {
  if (p == nullptr) return;
  p->pending_change = vector3d(0.0f, 0.0f, 0.0f);
  p->pending_half = vector3d(0.0f, 0.0f, 0.0f);
  p->previous_half = vector3d(0.0f, 0.0f, 0.0f);
}

void zelvan_locomotion::reset_move_anims() {
  kill(2);
  kill(9);
  kill(3);
  // The flags describe animations in the slots just killed, so they have to be cleared along with
  // them.
  turn_180_active = turn_180_standing = run_start_playing = 0;
}

void zelvan_locomotion::rewind_idle() {
  entity* body = get_entity();
  if (body == nullptr) return;
  if (entity_anim* a = body->get_anim(0)) a->set_time(0.0f);
}

// ---- Settings -----------------------------------------------------------------------------------

namespace {

bool setting_on(const char* name) {
  settings_store* s = get_settings_store();
  float v = 0.0f;
  // Off when there is no store, when the setting is missing and when its value is zero.
  return s != nullptr && s->get_num(packed_name(name), v) && v != 0.0f;
}

bool first_person_bonus() {
  auto get = get_frontend_services().get_bonus;
  return get != nullptr && get(21) != 0;
}

}  // namespace

bool zelvan_locomotion::char_rel_movement() const { return setting_on("CHAR_REL_MOVEMENT") || first_person_bonus(); }
bool zelvan_locomotion::crawl_char_rel_movement() const {
  return setting_on("CRAWL_CHAR_REL_MOVEMENT") || first_person_bonus();
}

float zelvan_locomotion::get_heading() {
  entity* body = get_entity();
  if (body == nullptr) return 0.0f;
  const po& p = *body->get_abs_po();
  if (current_mode == zelvan_mode::CRAWL && is_wall_y(p.get_y_facing().y)) {
    // On a wall the facing points up or down it, where a world yaw means nothing: the heading is
    // measured in the wall's own frame, from straight up it toward the hero's right as seen from
    // outside. World up seen from the hero (its parts along his x and z axes) is never short on a
    // wall, whose up is at most 0.83 off the horizontal.
    return wrap_angle_2pi(std::atan2(p.get_z_facing().y, p.get_x_facing().y) + pi_f * 1.5f);
  }
  const vector3d f = p.get_z_facing();
  // Heading 0 is along +z and grows toward +x: a facing of (0, 0, 1) gives pi/2 - pi/2 = 0, and
  // (1, 0, 0) gives pi/2.
  return wrap_angle_2pi(pi_f * 0.5f - std::atan2(f.z, f.x));
}

float zelvan_locomotion::get_stick_turn_angle() {
  // A centred stick has no direction, so its angle must not be read as a turn.
  if (stick_x == 0.0f && stick_y == 0.0f) return 0.0f;
  // Positive when the stick points to a smaller heading than the hero's. The outer wrap picks the
  // short way round: heading 0.1 against a stick heading of 6.2 gives -6.1, which wraps to about
  // 0.18. find_web_anchor depends on this sign when it takes the turn off the heading.
  return wrap_angle_pi(get_heading() - wrap_angle_2pi(stick_angle + camera_heading));
}

// ---- Installation -------------------------------------------------------------------------------

zelvan_locomotion* zelvan_locomotion::of(entity* hero) {
  // Null if any step is missing or of another type: no entity, no AI, or a different locomotion.
  // The service functions below use it to accept any entity.
  if (hero == nullptr || hero->ai == nullptr) return nullptr;
  auto* ai = dynamic_cast<ai_component*>(hero->ai.base());
  return ai != nullptr ? dynamic_cast<zelvan_locomotion*>(ai->loco) : nullptr;
}

namespace {

void set_player_index(entity* hero, int index, entity* cam) {
  if (zelvan_locomotion* l = zelvan_locomotion::of(hero)) {
    l->control_config = index;
    l->set_camera(cam);
    // The controls are set up again at once, since the new index may select other settings.
    if (control_hooks().configure_controls != nullptr) control_hooks().configure_controls(*l);
  }
  // Done even when the hero has no locomotion of this type.
  attach_chase_camera(hero, cam);
}

bool locomotion_height_range(entity* hero, float& lo, float& hi) {
  zelvan_locomotion* l = zelvan_locomotion::of(hero);
  // On failure lo and hi keep the values the caller gave them.
  if (l == nullptr) return false;
  lo = l->min_height;
  hi = l->max_height;
  return true;
}

// The hero's goal as the locomotion knows it, looked up when the locomotion has not yet.
hero_goal_link* goal_of(entity* hero) {
  zelvan_locomotion* l = zelvan_locomotion::of(hero);
  if (l == nullptr) return nullptr;
  // frame_advance stores the goal only once it has run, so before the first frame it is searched
  // for here, without being stored.
  if (l->goal() != nullptr) return l->goal();
  return l->owner != nullptr ? dynamic_cast<hero_goal_link*>(l->owner->find_goal(packed_name("ZELVANX"))) : nullptr;
}

}  // namespace

void install_hero_locomotion() {
  set_locomotion_maker(locomotion::HERO, zelvan_locomotion::make);
  crawl_corner() = [](const zelvan_locomotion& l) {
    // A corner move is reported only while a special move is under way; a flag left over from an
    // earlier one is ignored.
    return crawl_corner_state{l.in_special_move != 0 && l.corner_move != 0, l.corner_outer != 0};
  };
  // The current table is read, changed and written back, so entries installed by others survive.
  hero_services s = get_hero_services();
  s.set_player_index = &set_player_index;
  s.locomotion_height_range = &locomotion_height_range;
  s.is_glider_rider = [](entity* hero) {
    hero_goal_link* g = goal_of(hero);
    return g != nullptr && g->rides_glider();
  };
  s.is_alternate_rider = [](entity* hero) {
    hero_goal_link* g = goal_of(hero);
    return g != nullptr && g->is_alternate_rider();
  };
  s.set_locomotion_action = [](entity* hero, bool on) {
    if (zelvan_locomotion* l = zelvan_locomotion::of(hero)) l->action_flag = on ? 1 : 0;
  };
  s.locomotion_mode = [](entity* hero) {
    const zelvan_locomotion* l = zelvan_locomotion::of(hero);
    // -1 tells the caller that the entity has no locomotion of this type.
    return l != nullptr ? static_cast<int32_t>(l->current_mode) : -1;
  };
  set_hero_services(s);
}

}  // namespace zv
