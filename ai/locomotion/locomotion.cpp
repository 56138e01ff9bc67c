/*
 * Holds an AI body's movement settings and plays its movement animations, mirroring them on the
 * driver when the body is a vehicle. Settings come in as text keys from a chunk file, as named
 * numbers at run time, or by copying another locomotion. The play and stop helpers work on the
 * body first and then on whatever driver_ai finds through the vehicle link, so both stay in step.
 * The body is looked up through the owning AI at each use, and most methods do nothing or answer a
 * neutral value when there is none.
 */
#include "ai/locomotion/locomotion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/frontend_services.h"
#include "visual/entity_anim.h"
#include "visual/visual_services.h"
#include "world/level_world.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/bonus_table.h"

namespace zv {

// Indexed by the sidestep enum in the header, so the two orders must match: JOCKEY_R is 2 and
// picks "JOCKEY_R", IDLE is 9 and picks the last entry.
const char* const locomotion::anim_names[10] = {"JOCKEY_F",  "JOCKEY_FR", "JOCKEY_R", "JOCKEY_BR", "JOCKEY_B",
                                                "JOCKEY_BL", "JOCKEY_L",  "JOCKEY_FL", "FLY_IDLE", "IDLE"};

locomotion::locomotion(ai_component* owning_ai) : owner(owning_ai) {
  // Without a body facing_target keeps its default, straight along +z.
  if (entity* body = get_entity()) facing_target = body->get_abs_po()->get_z_facing();
}

entity* locomotion::get_entity() const { return owner != nullptr ? owner->owner : nullptr; }

vector3d locomotion::body_position() const {
  entity* body = get_entity();
  return body != nullptr ? body->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d locomotion::body_forward() const {
  entity* body = get_entity();
  return body != nullptr ? body->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
}

polypath_mesh* locomotion::level_mesh() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? static_cast<polypath_mesh*>(w->navigation_mesh) : nullptr;
}

// Makes a plain base object with new, which the receiver must delete; a derived class needs its
// own override to keep its behaviour, since copying kind alone does not bring it. Route, move
// order and sidestep state start at their defaults.
locomotion* locomotion::clone(ai_component* new_owner) const {
  auto* copy = new locomotion(new_owner);
  copy->kind = kind;
  copy->copy_settings(*this);
  return copy;
}

void locomotion::release_move_anims(bool force) {
  // The latch makes repeated calls cheap: after one pass the channels are left alone until
  // move_anims_released is cleared again or force is given.
  if (move_anims_released && !force) return;
  if (entity* body = get_entity()) {
    entity* driver = driver_ai() != nullptr ? driver_ai()->owner : nullptr;
    for (int channel : {2, 3, 6}) {
      if (!body->anim_finished(channel)) body->kill_anim(channel);
      if (driver != nullptr && !driver->anim_finished(channel)) driver->kill_anim(channel);
    }
  }
  // Set even when there was no body to stop anything on.
  move_anims_released = true;
}

void locomotion::copy_settings(const locomotion& from) {
  // Plain assignments: set_max_speed is not called for the copied run_speed, so a kind that keeps
  // a maximum of its own has to take it over itself.
  patrol_radius = from.patrol_radius;
  patrol_id = from.patrol_id;
  xz_movement = from.xz_movement;
  walk_speed = from.walk_speed;
  run_speed = from.run_speed;
  turn_rate = from.turn_rate;
  run_stuck_distance = from.run_stuck_distance;
  walk_stuck_distance = from.walk_stuck_distance;
  repulsion_radius = from.repulsion_radius;
  use_poly_paths = from.use_poly_paths;
  path_cache = from.path_cache;
  path_limited = from.path_limited;
}

// Looks the key up among the numbers first, then among the flags. A number key reads one float
// from the file, while a flag key reads nothing because its value stands in the table. An unknown
// key leaves both the file and the settings as they were.
void locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  struct number_key {
    const char* name;
    float locomotion::*field;
  };
  // Several keys may name one field, as "turn_rate" and "max_turn_rate" do; when both appear, the
  // later one in the file wins.
  static const number_key numbers[] = {
      {"patrol_radius", &locomotion::patrol_radius},
      {"speed_modifier", &locomotion::speed_modifier},  // taken as read, even when not positive
      {"jockey_speed", &locomotion::jockey_speed},
      {"walk_speed", &locomotion::walk_speed},
      {"ai_walk_speed", &locomotion::walk_speed},
      {"run_speed", &locomotion::run_speed},
      {"ai_run_speed", &locomotion::run_speed},
      {"turn_rate", &locomotion::turn_rate},
      {"max_turn_rate", &locomotion::turn_rate},
      {"run_stuck_distance", &locomotion::run_stuck_distance},
      {"walk_stuck_distance", &locomotion::walk_stuck_distance},
      {"repulsion_radius", &locomotion::repulsion_radius},
  };
  struct flag_key {
    const char* name;
    bool locomotion::*field;
    bool value;
  };
  // Opposite keys share a field and differ in the value stored: "path_cache" writes true,
  // "no_path_cache" writes false.
  static const flag_key flags[] = {
      {"xz_movement", &locomotion::xz_movement, true},
      {"ignore_cliffs", &locomotion::ignore_cliffs, true},
      {"no_45_jockey_anims", &locomotion::use_45_jockey_anims, false},
      {"use_45_jockey_anims", &locomotion::use_45_jockey_anims, true},
      {"blended_jockey", &locomotion::blended_jockey, true},
      {"non_blended_jockey", &locomotion::blended_jockey, false},
      {"use_poly_paths", &locomotion::use_poly_paths, true},
      {"dont_use_poly_paths", &locomotion::use_poly_paths, false},
      {"no_poly_paths", &locomotion::use_poly_paths, false},
      {"path_cache", &locomotion::path_cache, true},
      {"dont_path_cache", &locomotion::path_cache, false},
      {"no_path_cache", &locomotion::path_cache, false},
      {"path_limited_movement", &locomotion::path_limited, true},
      {"limit_to_path", &locomotion::path_limited, true},
      {"path_unlimited_movement", &locomotion::path_limited, false},
      {"not_limit_to_path", &locomotion::path_limited, false},
  };
  const char* k = key.c_str();
  for (const number_key& n : numbers) {
    if (std::strcmp(k, n.name) != 0) continue;
    file.read_float(this->*n.field);
    // Compares the field, not the key, so "run_speed" and "ai_run_speed" both pass the new value
    // on to the kind through the virtual call.
    if (n.field == &locomotion::run_speed) set_max_speed(run_speed);
    return;
  }
  for (const flag_key& f : flags) {
    if (std::strcmp(k, f.name) == 0) {
      this->*f.field = f.value;
      return;
    }
  }
}

void locomotion::set_speed_modifier(float value) {
  // Written as a negated test so that NaN is refused along with zero and negative values.
  if (!(value > 0.0f)) return;
  speed_modifier = value;
  // Other kinds only store the value; walk and crawl also retime what is playing now.
  if (kind != WALK && kind != CRAWL) return;
  entity* body = get_entity();
  if (body == nullptr) return;
  for (int channel : {6, 2}) {
    if (body->anim_finished(channel)) continue;
    // The time scale is set, not multiplied, so repeated calls do not compound.
    if (entity_anim* a = body->get_anim(channel)) a->set_timescale(value);
  }
}

// Answers whether the name is known, not whether the value was taken: SPEED_MODIFIER with -1
// changes nothing and still gives true.
bool locomotion::set_num(const packed_name& name, float value) {
  if (name == packed_name("PATROL_RADIUS")) {
    patrol_radius = value;
  } else if (name == packed_name("JOCKEY_SPEED")) {
    jockey_speed = value;
  } else if (name == packed_name("SPEED_MODIFIER")) {
    set_speed_modifier(value);
  } else if (name == packed_name("IGNORE_CLIFFS")) {
    // Any value but zero switches it on, so 0.5 written here reads back from get_num as 1.
    ignore_cliffs = value != 0.0f;
  } else if (name == packed_name("TURN_SPEED_MOD")) {
    turn_speed_mod = value;
  } else {
    return false;
  }
  return true;
}

bool locomotion::get_num(const packed_name& name, float& out) {
  if (name == packed_name("PATROL_RADIUS")) {
    out = patrol_radius;
  } else if (name == packed_name("JOCKEY_SPEED")) {
    out = jockey_speed;
  } else if (name == packed_name("SPEED_MODIFIER")) {
    out = speed_modifier;
  } else if (name == packed_name("IGNORE_CLIFFS")) {
    out = ignore_cliffs ? 1.0f : 0.0f;
  } else if (name == packed_name("TURN_SPEED_MOD")) {
    out = turn_speed_mod;
  } else {
    // out is left untouched for an unknown name.
    return false;
  }
  return true;
}

pooled_string locomotion::debug_text(bool, bool) {
  entity* body = get_entity();
  if (owner == nullptr || body == nullptr) return pooled_string("No Locomotion");
  const bool hero = level_world::instance != nullptr && level_world::instance->is_hero(body);
  // Tested before the vehicle, so the hero, or an AI that has arrived, shows this text even while
  // linked to a vehicle.
  if ((owner->get_flags() & ai_component::DESTINATION_REACHED) != 0 || hero) return pooled_string("Reached dest");
  if (owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr &&
      owner->vehicle_link->vehicle->owner != nullptr) {
    return pooled_string("Driving Vehicle [") + owner->vehicle_link->vehicle->owner->id.get_name() + "]";
  }
  if (auto draw = get_visual_services().draw_debug_line) draw(body->get_abs_position(), move_target, 0x80FFFF00u, 0.1f);
  char text[96];
  // Cut off at the buffer's size if huge coordinates would overrun it.
  std::snprintf(text, sizeof text, "<%.2f, %.2f, %.2f> %s", move_target.x, move_target.y, move_target.z,
                run ? "fast" : "slow");
  return pooled_string(text);
}

void locomotion::adjust_bones(float) {
  const frontend_services& fs = get_frontend_services();
  if (fs.get_bonus == nullptr || fs.get_bonus(bonus_big_heads) == 0) return;
  entity* body = get_entity();
  // The cast below depends on the conglomerate test made here.
  if (body == nullptr || !body->is_a_conglomerate() || !body->is_visible() || body->is_hero()) return;
  const auto* whole = static_cast<const conglomerate*>(body);
  for (const char* name : {"BIP01 HEAD", "BIP01 R FOOT", "BIP01 L FOOT"}) {
    entity* member = whole->get_member(pooled_string(name));
    if (member == nullptr) continue;
    // Made rigid again before the scale, so a scale applied every frame does not grow.
    po m = member->rel_po;
    // The translation is set aside while the rotation is cleaned and scaled, then put back, so the
    // member grows about its own origin and keeps its place on its parent.
    const vector3d at = m.get_position();
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.orthonormalize();
    m.scale_rotation(3.0f);
    m.m[12] = at.x;
    m.m[13] = at.y;
    m.m[14] = at.z;
    member->set_rel_po(m);
  }
}

// A result that is not null guarantees that owner, its vehicle_link and the driver's own entity
// exist; the callers dereference all three without testing them again.
ai_component* locomotion::driver_ai() const {
  if (owner == nullptr || owner->vehicle_link == nullptr) return nullptr;
  ai_component* driver = owner->vehicle_link->driver;
  return driver != nullptr && driver->owner != nullptr ? driver : nullptr;
}

// Plays the set on the body, then on the driver, whose play is tried even if the body's failed.
// The answer speaks for the body alone.
bool locomotion::play_on(int channel, const char* set, float timescale) {
  entity* body = get_entity();
  const bool played =
      owner != nullptr && owner->play_anim(packed_name(set), channel, 0x4805, nullptr, nullptr, nullptr, nullptr, false);
  entity_anim* mine = played && body != nullptr ? body->get_anim(channel) : nullptr;
  // A negative timescale, the default, leaves the animation's own rate; zero is applied and holds
  // it still.
  if (mine != nullptr && timescale >= 0.0f) mine->set_timescale(timescale);
  // A driver rides along in step: the same set under the vehicle link's prefix.
  if (ai_component* driver = driver_ai()) {
    const pooled_string& prefix = owner->vehicle_link->name;
    // With a link named "BIKE" the set "IDLE" becomes "BIKE_IDLE" for the driver; an unnamed link
    // uses the set's name as it is.
    const std::string name = prefix.empty() ? std::string(set) : std::string(prefix.c_str()) + "_" + set;
    if (driver->play_anim(packed_name(name.c_str()), channel, 0x4805, nullptr, nullptr, nullptr, nullptr, false) &&
        mine != nullptr) {
      if (entity_anim* theirs = driver->owner->get_anim(channel)) {
        // Starts the driver's animation at the body's current time, so the two do not drift apart
        // from the first frame.
        theirs->set_time(mine->time);
        if (timescale >= 0.0f) theirs->set_timescale(timescale);
      }
    }
  }
  return played;
}

// Body and driver are resolved separately, each through its own animation table, so one may play
// while the other lacks a set. Both get the same weights, start and time scale. Unlike play_on,
// the time scale is applied whatever its sign, so callers must pass a real one.
void locomotion::play_blend_on(int channel, const char* set_a, const char* set_b, float weight_a, float weight_b,
                               float start, float timescale) {
  // Each set resolved through the entity's own table; nothing plays unless both resolve.
  auto play = [&](entity* e, const std::string& a, const std::string& b) -> entity_anim* {
    if (e == nullptr || e->anim == nullptr) return nullptr;
    const pooled_string name_a = e->anim->choose_anim(packed_name(a.c_str()), nullptr, nullptr, nullptr, nullptr);
    const pooled_string name_b = e->anim->choose_anim(packed_name(b.c_str()), nullptr, nullptr, nullptr, nullptr);
    if (name_a.empty() || name_b.empty()) return nullptr;
    entity_anim* played = e->play_anim_blend(channel, name_a, name_b, weight_a, weight_b, start, 0x4805, -1);
    if (played != nullptr) played->set_timescale(timescale);
    return played;
  };
  play(get_entity(), set_a, set_b);
  if (ai_component* driver = driver_ai()) {
    // The separator is part of the prefix, so an unnamed link adds neither name nor underscore.
    const std::string prefix = owner->vehicle_link->name.empty() ? "" : std::string(owner->vehicle_link->name.c_str()) + "_";
    play(driver->owner, prefix + set_a, prefix + set_b);
  }
}

void locomotion::stop_on(int channel) {
  // Kills the channel without asking whether it has finished, unlike release_move_anims.
  if (entity* body = get_entity()) body->kill_anim(channel);
  if (ai_component* driver = driver_ai()) driver->owner->kill_anim(channel);
}

}  // namespace zv
