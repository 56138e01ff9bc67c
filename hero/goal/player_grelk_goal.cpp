/*
 * Runs a player character who rides a glider and sends out bladewings, built on the hero goal it
 * derives from. The constructor creates and parks these helpers; bladewings then move from the
 * idle to the active list in launch_bladewing and back on their fade-out signal. compute_priority
 * runs this class's update before the base one, and choose_action turns buttons into a mount, a
 * release, a gourdel weapon, the dash or the hero's own action. All of the attacks draw on the
 * same webbing, and weapon actions pay when the item is used.
 */
#include "hero/goal/player_grelk_goal.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/component/ai_teams.h"
#include "ai/goals/goal_factory.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/player_aim.h"
#include "hero/goal/player_grelk_actions.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/sound/aud_api.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"
#include "world/collision/line_query.h"

namespace zv {

namespace {

using M = zelvan_mode;

constexpr uint32_t evil_teams = 0xff000000u;
constexpr float missile_ahead = 1000.0f;

// Wipes both the held state and the press, so code reading either one sees an untouched button.
void clear_button(axis_button& b) {
  b.down = b.positive = b.negative = 0;
  b.change = b.value = 0.0f;
}

// The AI's first goal of the type, made (unread) by the factory when it has none: the type's
// maker, labelled or not (else, in a test that installs none, its stand-in).
ai_goal* ensure_goal(ai_component& ai, const char* type) {
  if (ai_goal* g = ai.find_goal(packed_name(type))) return g;
  ai_goal* g = make_goal_of_type(ai, type);
  ai.add_goal(g);
  return g;
}

// A kind-1 hit of the entity's maximum hit points.
void kill_with(entity& victim, entity* attacker, const vector3d& at, const vector3d& dir) {
  // A victim without a damage interface is left alone. The amount is the maximum rather than the
  // current hit points, so it covers a victim at full health too.
  damage_interface* d = victim.damage.get();
  if (d == nullptr) return;
  d->apply_damage(attacker, d->hit_points.max, 1, at, dir, 0, packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
}

bool alive(entity* e) { return e != nullptr && e->is_alive(); }

// Passing nullptr sweeps the list: a handle whose entity is gone returns null from get and so
// matches. Callers rely on this before they dereference entries.
void drop_from(node_vector<entity_handle>& list, entity* e) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const entity_handle& h) { return h.get() == e; }), list.end());
}

}  // namespace

ai_component* player_grelk_goal::brain(entity* e) { return e != nullptr ? ai_component::ai_of_entity(e) : nullptr; }

// The goal owns what it creates here through made_, which the destructor walks; glider and the two
// bladewing lists are further handles to the same entities. Without an entity maker none of them
// exist, so the other methods must cope with a null glider and empty lists.
player_grelk_goal::player_grelk_goal(ai_component* owning_ai) : zelvan_ai_goal(owning_ai, false, false, false) {
  glider_button.control_id = glider_control;
  bladewing_button.control_id = bladewing_control;
  for (uint8_t& on : ability_enabled) on = 0;
  web_charge_level = 15.0f;
  web_charge_rate = 1.25f;
  idle_bladewings.reserve(bladewing_count);
  active_bladewings.reserve(bladewing_count);
  if (entity_maker* maker = entity_maker::instance; maker != nullptr && get_entity() != nullptr) {
    entity* g = maker->create_entity(pooled_string("items\\entities\\plrglider"), entity_maker::SCRIPT_FLAGS);
    made_.emplace_back(g);
    adopt_glider(g);
    for (int i = 0; i < bladewing_count; ++i) {
      entity* b = maker->create_entity(pooled_string("characters\\plrbladewing\\plrbladewing"), entity_maker::SCRIPT_FLAGS);
      made_.emplace_back(b);
      adopt_bladewing(b);
    }
  }
  buttons.classic_override = true;
  buttons.apply_control_config(read_control_options());
  if (zelvan_locomotion* l = hero_locomotion()) l->create_glider_status_widget();
}

player_grelk_goal::~player_grelk_goal() {
  // No level hook from here: the script may already be gone.
  if (flame_sound != 0) audStopSound(flame_sound);
  // The fade-out callbacks name this goal: each bladewing still there forgets it.
  for (auto& [h, id] : fade_callbacks_) {
    if (entity* b = h.get()) {
      if (signal* s = b->find_signal(entity::FADED_OUT)) s->remove_callback(id);
    }
  }
  entity_maker* maker = entity_maker::instance;
  for (entity_handle& h : made_) {
    entity* e = h.get();
    // The handle is emptied before the entity is destroyed, so made_ holds no reference to it
    // during the destruction.
    h = entity_handle();
    if (e != nullptr && maker != nullptr) maker->destroy_entity(e);
  }
}

ai_goal* make_player_grelk_goal(ai_component* owner) { return new player_grelk_goal(owner); }

ai_goal* player_grelk_goal::clone(ai_component* new_owner) {
  // The constructor runs in full here, so the copy creates its own glider and bladewings instead
  // of sharing the source's handles.
  auto* copy = new player_grelk_goal(new_owner);
  copy->prox_gourdel_cost = prox_gourdel_cost;
  copy->guided_gourdel_cost = guided_gourdel_cost;
  copy->mirv_gourdel_cost = mirv_gourdel_cost;
  copy->rocket_gourdel_cost = rocket_gourdel_cost;
  copy->speed_attack_cost = speed_attack_cost;
  copy->speed_attack_damage = speed_attack_damage;
  copy->copy_tuning(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

// --- Tuning ---------------------------------------------------------------------------------------

namespace {

// One row ties a file key, a script parameter name and a member together. handle_chunk, set_num
// and get_num walk the same table, so a new float needs just one row; speed_attack_damage is an
// integer and is handled apart in all three.
struct grelk_number {
  const char* key;
  const char* name;
  float player_grelk_goal::*field;
};

constexpr grelk_number grelk_numbers[] = {
    {"bladewing_cost", "BLADEWING_COST", &player_grelk_goal::bladewing_cost},
    {"prox_gourdel_cost", "PROX_GOURDEL_COST", &player_grelk_goal::prox_gourdel_cost},
    {"guided_gourdel_cost", "GUIDED_GOURDEL_COST", &player_grelk_goal::guided_gourdel_cost},
    {"mirv_gourdel_cost", "MIRV_GOURDEL_COST", &player_grelk_goal::mirv_gourdel_cost},
    {"rocket_gourdel_cost", "ROCKET_GOURDEL_COST", &player_grelk_goal::rocket_gourdel_cost},
    {"speed_attack_cost", "SPEED_ATTACK_COST", &player_grelk_goal::speed_attack_cost},
};

}  // namespace

void player_grelk_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  for (const grelk_number& n : grelk_numbers) {
    if (key == n.key) {
      file.read_float(this->*n.field);
      return;
    }
  }
  if (key == "speed_attack_damage") {
    file.read_int(speed_attack_damage);
  } else if (key == "using_tamm") {
    // This key is a bare flag: its presence sets the member and no value is read from the file.
    using_tamm = 1;
  } else {
    zelvan_ai_goal::handle_chunk(file, key);
  }
}

bool player_grelk_goal::set_num(const packed_name& name, float value) {
  for (const grelk_number& n : grelk_numbers) {
    if (name == packed_name(n.name)) {
      this->*n.field = value;
      return true;
    }
  }
  if (name == packed_name("SPEED_ATTACK_DAMAGE")) {
    // The fraction is cut off, so 7.9 is stored as 7 and get_num then reports 7.0.
    speed_attack_damage = static_cast<int32_t>(value);
    return true;
  }
  return zelvan_ai_goal::set_num(name, value);
}

bool player_grelk_goal::get_num(const packed_name& name, float& out) {
  for (const grelk_number& n : grelk_numbers) {
    if (name == packed_name(n.name)) {
      out = this->*n.field;
      return true;
    }
  }
  if (name == packed_name("SPEED_ATTACK_DAMAGE")) {
    out = static_cast<float>(speed_attack_damage);
    return true;
  }
  return zelvan_ai_goal::get_num(name, out);
}

// --- The glider and the bladewings ----------------------------------------------------------------

void player_grelk_goal::adopt_glider(entity* e) {
  if (e == nullptr) return;
  glider = entity_handle(e);
  if (ai_component* ai = brain(e)) {
    // The glider's brain sleeps until activate_glider pops its disables.
    ai->push_disable();
    ai->set_team(team_bit("NEUT_1"));
    ai->set_enemy_teams(evil_teams);
    if (ai->receiver != nullptr) ai->receiver->enabled = false;
  }
  damage_interface& d = create_damage_interface(*e);
  d.hit_points.set_max(glider_hit_points);
  d.hit_points.set(glider_hit_points);
  e->flag_word2 |= F2_INVULNERABLE;
  e->set_visible(false);
}

// Prepares a bladewing and parks it: goals are set up and the brain is disabled, it is hidden, and
// it enters the idle list. launch_bladewing undoes the parking.
void player_grelk_goal::adopt_bladewing(entity* e) {
  if (e == nullptr) return;
  if (ai_component* ai = brain(e)) {
    ai->set_team(team_bit("GOOD_7"));
    ai->set_enemy_teams(evil_teams);
    ai->push_disable();
    entity* rider = get_entity();
    if (ai_goal* f = ensure_goal(*ai, "FOLLOW")) {
      f->set_num(packed_name("MAX_DIST"), 5.0f);
      // The leader is given by name, so FOLLOW is bound to the rider's name at the time of
      // adoption.
      if (rider != nullptr) f->set_str(packed_name("LEADER"), rider->id.get_name());
    }
    if (ai_goal* c = ensure_goal(*ai, "BLADEWING_COMBAT")) {
      c->set_num(packed_name("ATTACK_TIME"), 2.0f);
      c->set_num(packed_name("ATTACK_TIME_VAR"), 1.0f);
      c->set_num(packed_name("DAMAGE_AMOUNT"), 5.0f);
    }
    ensure_goal(*ai, "BLADEWING_REPAIR");
  }
  e->set_visible(false);
  if (e->damage.get() == nullptr) {
    damage_interface& d = create_damage_interface(*e);
    d.hit_points.set_max(5);
    d.hit_points.set(5);
  }
  damage_interface& d = *e->damage.get();
  // A negative value means not yet known, so the first bladewing adopted sets it. This must be
  // read before the maximum is raised on the next line: one given the default interface above has
  // a maximum of 5, so bladewing_hit_points becomes 5, and it ends with 5 current hit points under
  // a maximum of glider_hit_points.
  if (bladewing_hit_points < 0) bladewing_hit_points = d.hit_points.max;
  d.hit_points.set_max(glider_hit_points);
  d.hit_points.set(bladewing_hit_points);
  idle_bladewings.emplace_back(e);
  // The callback id is kept beside the handle because the destructor needs both to unhook this
  // goal from a signal that may outlive it.
  if (signal* s = e->get_signal(entity::FADED_OUT)) {
    fade_callbacks_.emplace_back(entity_handle(e), s->add_callback(on_bladewing_faded, this, false));
  }
}

void player_grelk_goal::on_bladewing_faded(signaller* s, void* user_data) {
  // If the signaller is no entity the cast gives null, which return_bladewing ignores.
  static_cast<player_grelk_goal*>(user_data)->return_bladewing(dynamic_cast<entity*>(s));
}

void player_grelk_goal::return_bladewing(entity* bladewing) {
  if (bladewing == nullptr) return;
  // Only from the active list: a second fade-out, or one while idle, must not list it twice.
  auto at = std::find_if(active_bladewings.begin(), active_bladewings.end(),
                         [&](const entity_handle& h) { return h.get() == bladewing; });
  if (at == active_bladewings.end()) return;
  active_bladewings.erase(at);
  // Returned ones join at the back while launches take from the front, so the bladewings take
  // turns. Nothing else is reset here; position, hit points and collision are set up again at the
  // next launch.
  idle_bladewings.emplace_back(bladewing);
}

// Called by the release action at its animation event, some time after choose_action approved it.
// Webbing and the idle list may have changed meanwhile, so both are tested again before anything
// is spent.
void player_grelk_goal::launch_bladewing() {
  drop_from(idle_bladewings, nullptr);  // those the world took
  entity* rider = get_entity();
  if (idle_bladewings.empty() || rider == nullptr || !affordable(bladewing_cost)) return;
  // The sweep above removed dead handles, so the front entry yields a live pointer.
  entity* b = idle_bladewings.front().get();
  idle_bladewings.erase(idle_bladewings.begin());
  active_bladewings.emplace_back(b);
  spend_webbing(bladewing_cost * web_cost_mod);
  // Restores the starting hit points, as this bladewing may have been killed on an earlier flight.
  if (damage_interface* d = b->damage.get()) d->hit_points.set(bladewing_hit_points);
  // A unit and a half above the rider, or half a unit off whatever is closer above him.
  const vector3d at = rider->get_abs_position();
  vector3d place = at + vector3d(0.0f, 1.5f, 0.0f);
  line_query up;
  up.start = at;
  up.end = at + vector3d(0.0f, 2.0f, 0.0f);
  // The probe is half a unit longer than the default height so that the clearance holds there too.
  // With a flat ceiling 1.8 units up, the normal points down and the bladewing appears at 1.8 -
  // 0.5 = 1.3 units instead of 1.5.
  if (up.check(probe_flags, false)) place = up.hit_point + up.hit_normal * 0.5f;
  // Copies the rider's whole transform first, so the bladewing starts with his heading and differs
  // in position.
  po p = *rider->get_abs_po();
  p.set_position(place);
  b->set_abs_po(p);
  b->set_visible(true);
  ai_component* ai = brain(b);
  // Disables are counted, so popping once might leave the brain asleep; the loop runs the count
  // down to zero, including the push from adoption.
  if (ai != nullptr) {
    while (ai->get_disable_count() > 0) ai->pop_disable();
  }
  b->set_active(true);
  b->flag_word1 |= F1_OBJECT_COLLISION;
  b->flag_word1 &= ~F1_CHARACTER_COLLISION;
  b->flag_word2 &= ~F2_NOT_TARGETABLE;
  if (physical_interface* ph = b->physical.get()) ph->set_flag(physical_interface::GRAVITY, false);
  if (entity* target = pick_target(16, false); target != nullptr && ai != nullptr) {
    line_query to;
    to.start = b->get_abs_position();
    to.end = target->get_abs_position() + vector3d(0.0f, 1.0f, 0.0f);
    // Aims one unit above the target's origin. If the level blocks the way, the destination is one
    // unit off the surface along its normal, so the bladewing is not sent into the wall.
    const vector3d dest = to.check(probe_flags, false) ? to.hit_point + to.hit_normal : to.end;
    ai->goto_point(dest, 3.0f, false, false, false);
  }
  say("FIRE_BLADEWING", 0.1f);
}

// Places the glider under the rider and mounts him. It serves both the button press and the
// reseating in update. A rider who still has a vehicle is turned away, so reseating must dismount
// first.
void player_grelk_goal::activate_glider() {
  zelvan_locomotion* l = hero_locomotion();
  entity* rider = get_entity();
  entity* g = glider.get();
  ai_component* vehicle = brain(g);
  if (rider == nullptr || g == nullptr || (owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr)) {
    return;
  }
  // The dash and the running actions are ended before mounting, so neither carries on into the
  // ride.
  stop_speed_attack();
  release_all_actions();
  if (vehicle != nullptr) {
    while (vehicle->get_disable_count() > 0) vehicle->pop_disable();
  }
  // Seated one unit under the rider, or on the ground just under him.
  po seat = *rider->get_abs_po();
  const vector3d at = rider->get_abs_position();
  vector3d place = at - vector3d(0.0f, 1.0f, 0.0f);
  line_query down;
  down.start = at;
  down.end = place;
  // With the rider at height 10 and nothing below, the glider goes to 9. With ground at 9.4 it
  // goes to 10.4, one unit above the surface rather than inside it.
  if (down.check(probe_flags, false)) place = down.hit_point + vector3d(0.0f, 1.0f, 0.0f);
  seat.set_position(place);
  g->set_abs_po(seat);
  g->flag_word2 |= F2_REFILE_PENDING;
  g->set_visible(true);
  if (physical_interface* ph = g->physical.get()) {
    vector3d none(0.0f, 0.0f, 0.0f);
    ph->collide(none, true);
  }
  // Clears the rider's animations in slots 1 to 10, so nothing from walking or fighting keeps
  // playing on the glider.
  for (int slot = 1; slot <= 10; ++slot) rider->kill_anim(slot);
  owner->stop_moving(true);
  // The mount comes first, then the hero's locomotion changes mode, and the vehicle's locomotion
  // is told last, when both sides are already set up.
  if (vehicle != nullptr) mount_vehicle(*owner, vehicle);
  if (l != nullptr) l->set_desired_mode(M::VEHICLE, true);
  if (vehicle != nullptr && vehicle->loco != nullptr) vehicle->loco->on_vehicle_mount();
}

bool player_grelk_goal::glider_trigger_on(glider_trigger trigger) const {
  switch (trigger) {
    // The guns read down and so stay on while the button is held; the blades and napalm read
    // positive, the press that choose_action also uses for its one-off actions.
    case glider_trigger::guns: return buttons.punch.down != 0;
    case glider_trigger::blades: return buttons.kick.positive != 0;
    case glider_trigger::napalm: return buttons.web.positive != 0;
  }
  return false;
}

// --- The frame ------------------------------------------------------------------------------------

float player_grelk_goal::think(float dt) {
  glider_button.update(dt);
  bladewing_button.update(dt);
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  // Clearing comes after the button updates, which would otherwise fill in the press again, and
  // before the base think, so a locked hero gets no glider or bladewing.
  if (l != nullptr && l->lock_controls) {
    clear_button(glider_button);
    clear_button(bladewing_button);
  }
  return zelvan_ai_goal::think(dt);
}

float player_grelk_goal::compute_priority(float dt) {
  // This class's update goes first because it zeroes the sense levels at its end, and the base
  // update then starts from zero. The priority itself is a constant 1.
  update(dt);
  // The hero's frame update runs as well (its energy, sense and timers), not a second one of ours.
  zelvan_ai_goal::update(dt);
  priority = 1.0f;
  return priority;
}

void player_grelk_goal::update(float) {
  entity* rider = get_entity();
  entity* g = glider.get();
  ai_component* vehicle = brain(g);
  zelvan_locomotion* l = hero_locomotion();
  if (rider == nullptr) return;
  // driven implies a vehicle brain, and brain returns null for a null entity, so the reseating
  // below can use g and vehicle without further tests.
  const bool driven = vehicle != nullptr && vehicle->vehicle_link != nullptr && vehicle->vehicle_link->driver != nullptr;
  // 1.
  if (g != nullptr) g->set_visible(driven);
  // 2. A glider knocked out from under the rider is seated again.
  if (driven && !rider->test_raised(entity::ANIM_ACTION)) {
    // The yaw from the glider to a point ten units ahead of the rider shows how far their headings
    // have parted. Too much distance or too much yaw is enough to reseat him.
    const vector3d ahead = point_ahead(*rider, 10.0f);
    const bool far = (rider->get_abs_position() - g->get_abs_position()).length() > seat_distance;
    if (far || std::fabs(vehicle->yaw_to_point(ahead)) > seat_yaw) {
      // Without the dismount, activate_glider would see the existing vehicle link and return at
      // once.
      dismount_vehicle(*owner);
      activate_glider();
    }
  }
  // 3.
  if (owner->vehicle_link != nullptr && owner->vehicle_link->vehicle == vehicle && vehicle != nullptr) {
    owner->set_flags2(0x10, true);
  }
  // 4. Time follows the rider; a bladewing that strays is killed.
  const float scale = std::max(0.0f, entity_time_scale(*rider));
  // Gives the entity the rider's time scale: if he runs at 0.5, so do the glider and the active
  // bladewings. The scale is clamped at zero, so a negative one freezes them.
  auto follow_time = [&](entity* e) {
    time_interface& t = create_time_interface(*e);
    t.time_mode = 1;
    t.time_dilation = scale;
  };
  if (g != nullptr) follow_time(g);
  // The loop below dereferences each entry without a null test and depends on this sweep.
  drop_from(active_bladewings, nullptr);
  // While the rider's own brain is disabled the modifier is 0, which holds back the bladewings'
  // combat and repair goals; FOLLOW is not touched.
  const float mod = owner->get_disable_count() > 0 ? 0.0f : 1.0f;
  for (const entity_handle& h : active_bladewings) {
    entity* b = h.get();
    const vector3d off = b->get_abs_position() - rider->get_abs_position();
    // Compares squared lengths, so stray_distance_sq has to be the square of the distance meant.
    // The alive test keeps a bladewing that is already dying from being hit again frame after
    // frame.
    if (alive(b) && vector3d_dot(off, off) > stray_distance_sq) {
      // The killed bladewing stays in the active list; it goes back to idle when its fade-out
      // signal arrives.
      kill_with(*b, rider, rider->get_abs_position(), rider->get_abs_po()->get_z_facing());
    } else {
      follow_time(b);
    }
    if (ai_component* ai = brain(b)) {
      for (const char* type : {"BLADEWING_COMBAT", "BLADEWING_REPAIR"}) {
        if (ai_goal* goal = ai->find_goal(packed_name(type))) goal->priority_mod = mod;
      }
    }
  }
  // 5.
  if (l != nullptr) l->disable_zip = l->disable_crawl = l->disable_swing = 1;
  sense_script_level = sense_extra_level = sense_target_level = sense_level = 0.0f;
}

void player_grelk_goal::activate() {
  entity* e = get_entity();
  auto find = [&](entity_handle& h, const char* name) {
    // Looks up just those items whose handle is empty, so reactivating the goal keeps valid
    // handles and finds replacements for lost ones.
    if (h.get() == nullptr && e != nullptr) h = entity_handle(e->get_item_by_name(pooled_string(name)));
  };
  find(prox_grenade, "proximity_grenade");
  find(guided_gourdel, "guided_gourdel");
  find(mirv_grenade, "mirv_grenade");
  find(gourdel_missile, "gourdel_missile");
  zelvan_ai_goal::activate();
}

void player_grelk_goal::deactivate() {
  zelvan_ai_goal::deactivate();
  stop_speed_attack();
  // The scales live in the locomotion, not in this goal, so they would stay in force after it
  // stops.
  set_jump_scales(1.0f, 1.0f, 1.0f, 1.0f);
}

void player_grelk_goal::say(const char* line, float chance) {
  // chance is a fraction: 0.1 lets the line through about one time in ten.
  if (zv_rand_unit() < chance && owner->speech != nullptr) owner->speech->say(pooled_string(line), 0.001f, 1.0f);
}

void player_grelk_goal::set_jump_scales(float force, float double_force, float side, float double_side) {
  if (zelvan_locomotion* l = hero_locomotion()) {
    l->jump_force_scales[0] = force;
    l->jump_force_scales[1] = double_force;
    l->jump_force_scales[2] = side;
    l->jump_force_scales[3] = double_side;
  }
}

// --- The action choice ----------------------------------------------------------------------------

void player_grelk_goal::choose_action(float dt) {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const bool riding = owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr;
  const bool grappled = l != nullptr && l->grapple_linked();
  const bool modifier_held = buttons.modifier.down != 0;
  // Taken once, before the branches. The glider and bladewing branches need an empty action list,
  // so a press during another action falls through to the later choices.
  const bool idle = actions.empty();
  if (glider_button.positive != 0 && !riding && idle) {
    // 1. The glider.
    say("GLIDER_ACTIVATE", 0.1f);
    activate_glider();
  } else if (bladewing_button.positive != 0 && (affordable(bladewing_cost) || modifier_held) && idle && !grappled) {
    // 2. The bladewings: one sent out, or with the modifier every live one dismissed for half its cost.
    if (!modifier_held) {
      // Tested here as well as on launch, so no release animation starts with an empty list or too
      // little webbing.
      if (!idle_bladewings.empty() && affordable(bladewing_cost)) {
        auto* a = bladewing_release_action::cache::acquire(this);
        a->init(next_hand_right != 0);
        // The hand flips when the release starts, and the gourdel weapons use the same member, so
        // the two kinds of attack alternate together.
        next_hand_right = next_hand_right != 0 ? 0 : 1;
        start_action(a);
      }
    } else if (entity* rider = get_entity()) {
      // Counts those killed here and skips ones already dying, so repeating the press does not
      // refund the same bladewing twice. Three killed at a cost of 20 and a factor of 1 give back
      // 3 * 20 * 0.5 = 30.
      int32_t count = 0;
      for (const entity_handle& h : active_bladewings) {
        entity* b = h.get();
        if (!alive(b)) continue;
        kill_with(*b, rider, rider->get_abs_position(), rider->get_abs_po()->get_z_facing());
        ++count;
      }
      add_webbing(static_cast<float>(count) * bladewing_cost * web_cost_mod * 0.5f);
    }
  } else if (!choose_gourdel(modifier_held, grappled)) {
    // 4. The speed dash while running with the web button held; otherwise the hero's choice.
    const bool running = l != nullptr && l->current_mode == M::RUN && l->running != 0;
    if (buttons.web.down != 0 && !riding && running && actions.empty() &&
        (webbing_value >= speed_attack_cost * web_cost_mod || speed_attack_active != 0)) {
      // Half the cost is charged once at the start, before start_speed_attack sets the active
      // flag; run_speed_attack then charges the full cost per unit of dt. At a cost of 20 and a
      // factor of 1 that is 10 at once, then 20 for each unit.
      if (speed_attack_active == 0) spend_webbing(speed_attack_cost * web_cost_mod * 0.5f);
      start_speed_attack();
    } else {
      stop_speed_attack();
      zelvan_ai_goal::choose_action(dt);
    }
  }
  // 6.
  run_speed_attack(dt);
}

// Returns true when the frame's choice is used up, and false when the dash and the hero's own
// actions may still run.
bool player_grelk_goal::choose_gourdel(bool modifier_held, bool grappled) {
  if (!modifier_held || grappled) return false;
  // With the modifier held and an action under way the answer is true, so the same buttons are not
  // also read as the hero's ordinary moves.
  if (!actions.empty()) return true;
  entity* rider = get_entity();
  if (rider == nullptr) return false;
  enum class aim { probe_or_target, target, ahead };
  struct weapon_row {
    const axis_button& button;
    entity* item;
    float cost;
    bool launch;
    int32_t live_limit;
    aim how;
    float ahead;
    bool right_on_ground;
    const char* line;
  };
  // Rebuilt on each call because the item handles and costs can change. Row order is precedence:
  // if punch and kick are pressed together and the first row passes its tests, the kick row is not
  // reached.
  const weapon_row rows[] = {
      {buttons.punch, prox_grenade.get(), prox_gourdel_cost, false, 2, aim::probe_or_target, 10.0f, true, "FIRE_GOURDEL_BOMB"},
      {buttons.web, guided_gourdel.get(), guided_gourdel_cost, true, 1, aim::target, 500.0f, false, "FIRE_HOMING_GOURDEL"},
      {buttons.jump, mirv_grenade.get(), mirv_gourdel_cost, false, 1, aim::ahead, 15.0f, false, "FIRE_MIRV_GOURDEL"},
      {buttons.kick, gourdel_missile.get(), rocket_gourdel_cost, true, 3, aim::probe_or_target, 500.0f, true,
       "FIRE_GOURDEL_MISSILE"},
  };
  for (const weapon_row& r : rows) {
    // A row that fails one test gives way to the next. The live limit counts projectiles still
    // out: with three missiles in flight the kick row is skipped until one is gone.
    if (r.button.positive == 0 || r.item == nullptr || !affordable(r.cost) ||
        weapon::live_projectiles(*r.item) >= r.live_limit) {
      continue;
    }
    zelvan_locomotion* l = hero_locomotion();
    entity* target = pick_target(15, false);
    stop_speed_attack();
    // Where it goes: the free-look point, the target, or straight ahead.
    vector3d point;
    entity* at_entity = nullptr;
    bool faces = false;
    // The free-look point wins over the target for the rows that use it. The guided gourdel skips
    // it, and with no target it is sent to the point 500 units ahead.
    if (r.how == aim::probe_or_target && free_look_aim_point(l, point)) {
      faces = true;
    } else if (r.how != aim::ahead && target != nullptr) {
      at_entity = target;
      point = target->get_abs_position();
      faces = true;
    } else {
      point = point_ahead(*rider, r.ahead);
    }
    // A shot straight ahead needs no turn, and outside running and crawling the rider's facing is
    // left alone.
    if (faces && l != nullptr && (l->current_mode == M::RUN || l->current_mode == M::CRAWL)) {
      owner->face_point(point, 2.0f);
    }
    const bool riding = owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr;
    const bool grounded = !riding && l != nullptr && l->is_on_ground();
    // On the ground the row fixes the hand; riding or airborne, the hands alternate.
    const bool right = grounded ? r.right_on_ground : next_hand_right != 0;
    const char* prefix = grounded ? "" : "FLY_";
    weapon::set_drawn_limb(*r.item, pooled_string(right ? "BIP01 R HAND" : "BIP01 L HAND"));
    if (carried_item* c = as_carried_item(r.item)) c->draw(true);
    // Set to the opposite of the hand just used, even when the row fixed it, so an airborne shot
    // after a ground throw comes from the other side.
    next_hand_right = right ? 0 : 1;
    ai_action* started;
    if (r.launch) {
      auto* a = player_launch_action::cache::acquire(this);
      // A launch keeps the target entity itself; the throw below takes just the point where the
      // target stands now.
      if (at_entity != nullptr) {
        a->init_at_entity(r.item, at_entity, false);
      } else {
        a->init_at_point(r.item, point, false);
      }
      a->anim_prefix = pooled_string(prefix);
      // Nothing is spent here. The action carries the scaled cost and pays once its item is used,
      // so an interrupted launch is free.
      a->cost = r.cost * web_cost_mod;
      started = a;
    } else {
      auto* a = player_throw_action::cache::acquire(this);
      a->init_at_point(r.item, point);
      a->anim_prefix = pooled_string(prefix);
      a->cost = r.cost * web_cost_mod;
      started = a;
    }
    start_action(started);
    say(r.line, 0.05f);
    return true;
  }
  // Nothing thrown: the dash and the hero's choice have their turn.
  return false;
}

// --- The speed dash -------------------------------------------------------------------------------

void player_grelk_goal::start_speed_attack() {
  // choose_action calls this on every frame of the dash; the guard keeps the sound and the level
  // hook to one start.
  if (speed_attack_active != 0) return;
  speed_attack_active = 1;
  entity* rider = get_entity();
  call_level_hook(dash_start_hook, {rider});
  if (rider != nullptr && rider->sound != nullptr) {
    sound_entry* s = rider->sound.base()->play_3d_sound_grp(packed_name("FLAME"), 1.0f, 1.0f);
    // Zero stands for no sound, and the code that stops it tests for that.
    flame_sound = s != nullptr ? static_cast<int32_t>(s->instance) : 0;
  }
  say("FIRE_FLAMING_FEET", 0.05f);
}

// May be called at any time: without a running dash it just empties the victim list, which lets
// the next dash hit the same enemies again.
void player_grelk_goal::stop_speed_attack() {
  if (speed_attack_active != 0) {
    if (flame_sound != 0) audStopSound(flame_sound);
    flame_sound = 0;
    speed_attack_active = 0;
    entity* rider = get_entity();
    call_level_hook(dash_finish_hook, {rider});
    zelvan_locomotion* l = hero_locomotion();
    entity_anim* a = rider != nullptr ? rider->get_anim(2) : nullptr;
    // Restores normal speed just where the dash's own 3.0 is still in force, so the value must
    // match the one set in run_speed_attack. The exact comparison works because that same constant
    // was stored.
    if (l != nullptr && l->current_mode == M::RUN && a != nullptr && !rider->anim_finished(2) && a->timescale == 3.0f) {
      a->set_timescale(1.0f);
    }
  }
  speed_attack_victims.clear();
}

void player_grelk_goal::run_speed_attack(float dt) {
  entity* rider = get_entity();
  zelvan_locomotion* l = hero_locomotion();
  if (rider == nullptr) return;
  const vector3d at = rider->get_abs_position();
  // A victim is hit once and then remembered. Beyond the forget distance it drops off the list, so
  // charging back at it within the same dash can hurt it again.
  speed_attack_victims.erase(std::remove_if(speed_attack_victims.begin(), speed_attack_victims.end(),
                                            [&](const entity_handle& h) {
                                              entity* v = h.get();
                                              return v == nullptr ||
                                                     (v->get_abs_position() - at).length() > victim_forget_distance;
                                            }),
                             speed_attack_victims.end());
  if (speed_attack_active == 0) {
    // A jump begun during the dash keeps its scales until it is over, even if the dash ends in
    // mid-air.
    if (l == nullptr || l->current_mode != M::JUMP) set_jump_scales(1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  set_jump_scales(1.5f, 0.75f, 3.0f, 3.0f);
  spend_webbing(speed_attack_cost * web_cost_mod * dt);
  // Stops at one unit or less, not at zero; the jump scales set above go back to 1 on a later
  // call, through the inactive branch.
  if (webbing_value <= 1.0f) {
    stop_speed_attack();
    return;
  }
  if (l != nullptr && l->current_mode == M::RUN) {
    for (int slot : {2, 3}) {
      entity_anim* a = rider->get_anim(slot);
      // Loops the run by hand: a finished animation in slot 2 or 3 is rewound and replayed at
      // triple speed, while one still playing runs out first.
      if (a != nullptr && rider->anim_finished(slot)) {
        a->set_time(0.0f);
        a->set_timescale(3.0f);
      }
    }
  }
  if (speed_attack_damage <= 0) return;
  damage_interface::area_damage(at, dash_reach, 2, false);
  // Taken as a copy, because the damage dealt in the loop may lead to another area query that
  // replaces the shared results.
  const node_vector<damage_interface*> near = damage_interface::area_results();
  for (damage_interface* d : near) {
    entity* v = d->owner;
    if (v == nullptr || v == rider || !v->is_visible()) continue;
    ai_component* ai = brain(v);
    // Things without a brain count if targetable. Otherwise the low byte must differ from the
    // rider's or be zero, and the upper 24 bits must overlap his enemy teams. A victim with team
    // 0x01000000 against enemy teams 0xff000000 has low byte 0 and overlap 0x01000000, so it
    // counts.
    const bool counts = ai == nullptr ? v->is_targetable()
                                      : ((ai->team & 0xffu) != (owner->team & 0xffu) || (ai->team & 0xffu) == 0) &&
                                            (ai->team & owner->enemy_teams & 0xffffff00u) != 0;
    if (!counts) continue;
    const bool hit_before = std::any_of(speed_attack_victims.begin(), speed_attack_victims.end(),
                                        [&](const entity_handle& h) { return h.get() == v; });
    if (hit_before) continue;
    // Recorded before the damage is applied, so this dash will not strike it again next frame.
    speed_attack_victims.emplace_back(v);
    vector3d dir = v->get_abs_position() - at;
    const float len = dir.length();
    // A victim exactly at the rider's position has no direction, and dividing by its zero length
    // must be avoided; his facing is used instead.
    dir = len > 0.0f ? dir * (1.0f / len) : rider->get_abs_po()->get_z_facing();
    d->apply_damage(rider, speed_attack_damage, 6, at, dir, 0, packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    if (v->sound != nullptr) v->sound.base()->play_3d_sound_grp(packed_name("IMPACT"), 1.0f, 1.0f);
  }
}

// --- The missile request --------------------------------------------------------------------------

int32_t player_grelk_goal::deliver_hit(int32_t code_combo, const combo_move* move, entity* victim, int32_t amount,
                                       int32_t kind, const vector3d& direction) {
  // A nonzero combo code is an ordinary hit for the base class. Zero asks for a missile, fired at
  // once without a pooled action, and the result is 0 because no damage is dealt directly here.
  if (code_combo != 0) return zelvan_ai_goal::deliver_hit(code_combo, move, victim, amount, kind, direction);
  entity* rider = get_entity();
  entity* missile = gourdel_missile.get();
  if (rider == nullptr || missile == nullptr) return 0;
  // Capped at what is left, so the missile flies even when webbing is short: a cost of 30 with 12
  // left takes 12.
  const float cost = std::min(rocket_gourdel_cost * web_cost_mod, webbing_value);
  const vector3d target = victim != nullptr ? victim->get_abs_position() : point_ahead(*rider, missile_ahead);
  vector3d aim_before;
  float speed = 0.0f;
  // The item's aim is also used by the button-fired launches, so it is saved here and put back
  // after this shot.
  weapon::get_aim(*missile, aim_before, speed);
  vector3d dir = target - rider->get_abs_position();
  const float len = dir.length();
  if (len > 0.0f) dir = dir * (1.0f / len);
  // The direction is computed in world space, but the weapon takes its aim in the holder's frame.
  // The speed is passed through unchanged.
  weapon::set_aim(*missile, weapon::world_to_holder(*missile, dir), speed);
  weapon::set_launch_globals(victim, target, dir * -1.0f);
  weapon::activate(*missile, rider);
  spend_webbing(cost);
  // Restored after the activation, which has to see the temporary aim.
  weapon::set_aim(*missile, aim_before, speed);
  return 0;
}

}  // namespace zv
