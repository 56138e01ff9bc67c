/*
 * Turns pad, key, mouse and test-mode input into the hero's stick and button state, and steers the
 * chase camera from that state and from what he is doing. The shared state lives in the
 * zelvan_locomotion handed from step to step: read_move_input leaves the stick and buttons there,
 * update_camera_heading the heading the stick is measured against, and process_controls reads
 * both. process_controls settles the combat and track rules first, then picks one rule by movement
 * mode and writes the camera's NORMAL record. autocorrect_camera and update_ceiling_camera write
 * the same record, so the branches that call them depend on what they leave there.
 */
#include "hero/controls/control_processing.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/text/packed_name.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/camera/camera_boxes.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/game_controls.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using M = zelvan_mode;
using CM = chase_camera_mode;

constexpr float pi = std::numbers::pi_v<float>;
// Below this a source counts as idle and the next one is asked: keys after the pad, and for the
// camera the mouse after the keys.
constexpr float stick_dead_zone = 0.1f;
constexpr float direction_dead_zone = 0.3f;
constexpr float camera_stick_threshold = 0.35f;
constexpr float camera_turn_speed = 2.6179938f;   // 150 degrees a second
constexpr float steering_release = 0.5235988f;    // 30 degrees
constexpr float steady_angle = 0.08726647f;       // 5 degrees
constexpr uint32_t white_color = 0xffffffffu;
constexpr uint32_t green_color = 0xff00ff00u;
constexpr uint32_t combat_query_flags = 0x21;

float control(int32_t id) { return input_manager::instance != nullptr ? input_manager::instance->get_control_state(id) : 0.0f; }
float control_delta(int32_t id) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_delta(id) : 0.0f;
}

void post_note(const char* text, float seconds, uint32_t color = white_color) {
  if (auto post = get_frontend_services().post_message) post(text, seconds, color);
}

// The control id has to survive, or the button would read another control after being cleared;
// configure_controls assigns ids again only when a setting changes.
void clear_button(axis_button& b) {
  const int32_t id = b.control_id;
  b = axis_button{};
  b.control_id = id;
}

void retarget(axis_button& b, int32_t id) {
  b = axis_button{};
  b.control_id = id;
}

void retarget(analog_control& a, int32_t id) {
  a.control_id = id;
  a.inside = 1;
  a.delta = a.value = a.time = 0.0f;
}

// Two angles in [0, 2pi) compared over the wrap.
float angle_apart(float a, float b) {
  // For 0.1 and 6.2 the plain difference is 6.1, which is over pi, so the result is 2pi - 6.1,
  // about 0.18.
  const float d = std::fabs(a - b);
  return d > pi ? 2.0f * pi - d : d;
}

entity* player_camera(const zelvan_locomotion& l) {
  world_dynamics_system* w = world_dynamics_system::instance;
  // A slot's own camera comes first; a config outside the slots or an empty slot falls back to the
  // locomotion's camera.
  if (w != nullptr && l.control_config >= 0 && l.control_config < world_dynamics_system::hero_slots) {
    if (entity* c = w->hero_cameras[l.control_config]) return c;
  }
  return l.camera_entity();
}

// The camera's mode, or the mode a running blend goes to.
bool camera_in(chase_camera* c, CM m) { return c != nullptr && (c->effective_mode() == m || (c->blend_left > 0.0f && c->mode == m)); }

bool free_look(zelvan_locomotion& l) {
  entity* cam = l.camera_entity();
  return cam != nullptr && cam == player_camera(l) && camera_in(as_chase_camera(cam), CM::FREE_LOOK);
}

entity* body_of(zelvan_locomotion& l) { return l.get_entity(); }

// The glider the hero flies with the advanced glider controls (a kind-4 vehicle), or null.
ai_component* flown_glider(const zelvan_locomotion& l) {
  if (!l.adv_glider_controls || !l.rides_vehicle()) return nullptr;
  ai_component* v = l.owner->vehicle_link->vehicle;
  return v->get_locomotion_kind() == locomotion::HELICOPTER ? v : nullptr;
}

// The hero's surface up: his up axis, or the spine's z row during a special move.
vector3d surface_up(zelvan_locomotion& l) {
  entity* body = body_of(l);
  if (body == nullptr) return vector3d(0.0f, 1.0f, 0.0f);
  if (l.in_special_move && body->is_a_conglomerate()) {
    if (entity* spine = static_cast<conglomerate*>(body)->get_member(pooled_string("BIP01 SPINE2"))) {
      return spine->get_abs_po()->get_z_facing();
    }
  }
  return body->get_abs_po()->get_y_facing();
}

vector3d render_scale(entity* e) {
  return e != nullptr && e->ext != nullptr && e->ext->render ? e->ext->render->scale : vector3d(1.0f, 1.0f, 1.0f);
}

// The heading that looks away from a wall with the surface up.
float away_from_wall(const vector3d& up) { return wrap_angle_2pi(pi / 2.0f - std::atan2(-up.z, -up.x)); }

// The camera stick: pad, then keys, then the mouse, for each of pitch and turn. The mouse axes'
// state is the cursor's place in the window; their delta is the movement, which is what turns.
struct camera_stick {
  float pitch = 0.0f, turn = 0.0f;
};

camera_stick read_camera_stick() {
  camera_stick s{control(196), control(197)};
  // Twice the sensitivity, held between -2 and 2: 0.5 gives 1, and 1.5 gives 2 rather than 3.
  const float mouse = std::fmax(-2.0f, std::fmin(2.0f, 2.0f * gfxGetMouseSensitivity()));
  if (std::fabs(s.pitch) < stick_dead_zone) s.pitch = control(207) - control(206);
  if (std::fabs(s.pitch) < stick_dead_zone) s.pitch = control_delta(167) * mouse;
  if (std::fabs(s.turn) < stick_dead_zone) s.turn = control(209) - control(208);
  if (std::fabs(s.turn) < stick_dead_zone) s.turn = control_delta(166) * mouse;
  return s;
}

bool monkey_mode() {
  const startup_options* o = startup_options::instance;
  return o != nullptr && o->ints[startup_int::MONKEY_MODE] > 0;
}

// One axis of the automatic test mode's stick: 1, 0 or -1 with chances 0.33, 0.33 and 0.34.
float monkey_axis() {
  const float u = zv_rand_unit();
  return u < 0.33f ? 1.0f : u < 0.66f ? 0.0f : -1.0f;
}

// The automatic test mode: now and then a random swing or jump press or new stick targets; the
// stick holds its targets in between.
void monkey_input(zelvan_locomotion& l) {
  // A drawn press lasts one frame, while the stick targets stay until they are redrawn.
  l.monkey_swing_press = l.monkey_jump_press = 0;
  if (!monkey_mode()) return;
  // The threshold sets the pace: 0.9 gives about one draw in ten frames, 0.98 after new stick
  // targets about one in fifty, so a direction is held longer than the gap after a press.
  if (zv_rand_unit() - l.monkey_threshold > 0.0f) {
    const int action = zv_rand() % 3;
    const int8_t press = zv_rand_unit() < 0.5f ? 1 : -1;
    if (action == 1) {
      l.monkey_swing_press = press;
      l.monkey_threshold = 0.9f;
    } else if (action == 2) {
      l.monkey_jump_press = press;
      l.monkey_threshold = 0.9f;
    } else {
      l.monkey_stick_x = monkey_axis();
      l.monkey_stick_y = monkey_axis();
      l.monkey_threshold = 0.98f;
    }
  }
  l.stick_x = l.monkey_stick_x;
  l.stick_y = l.monkey_stick_y;
}

// The button's frame: the test mode's press when it drew one, else the control.
void update_button(axis_button& b, float dt, int8_t monkey_press) {
  if (monkey_press != 0) {
    b.update(dt, monkey_press, monkey_press);
  } else {
    b.update(dt);
  }
}

// The movement stick as read this frame: the record, or the keys below the dead zone.
void raw_stick(const zelvan_locomotion& l, float& x, float& y) {
  y = l.move_stick_y.value;
  if (std::fabs(y) < stick_dead_zone) y = control(203) - control(202);
  x = l.move_stick_x.value;
  if (std::fabs(x) < stick_dead_zone) x = control(205) - control(204);
}

}  // namespace

// --- Which controls ------------------------------------------------------------------------------------

void configure_controls(zelvan_locomotion& l) {
  const control_options o = read_control_options();
  const bool swap_swing_zip = game_setting("SWAP_SWING_ZIP") != 0.0f;
  const bool swap_dpad = game_setting("SWAP_DPAD_ANALOG") != 0.0f;
  if (l.control_config < 1 || l.control_config > 3) l.control_config = 0;
  // The last entry is stored one higher, so it is at least 1 and a record that is still all zeros
  // cannot match by chance.
  const uint8_t seen[6] = {static_cast<uint8_t>(o.classic), static_cast<uint8_t>(o.control_config),
                           static_cast<uint8_t>(swap_swing_zip), static_cast<uint8_t>(o.swap_l1_l2),
                           static_cast<uint8_t>(swap_dpad), static_cast<uint8_t>(l.control_config + 1)};
  bool same = true;
  for (int i = 0; i < 6; ++i) same = same && seen[i] == l.control_settings_seen[i];
  // Retargeting wipes button and stick state, so doing it without a changed setting would drop
  // presses in progress on each call.
  if (same) return;
  for (int i = 0; i < 6; ++i) l.control_settings_seen[i] = seen[i];
  l.classic_controls = o.classic && !l.classic_override ? 1 : 0;

  const int32_t b = controller_block(l.control_config).jump;
  retarget(l.jump_button, b + 0);
  retarget(l.zip_button, b + 7);
  retarget(l.web_modifier_button, b + 4);
  retarget(l.swing_button, b + 8);
  retarget(l.crouch_button, b + 6);
  retarget(l.swing_alt_button, b + 5);
  // The glider buttons share their ids with swing and crouch. They are separate records and the
  // swaps below do not touch them, so swapping swing and zip leaves glider up on b + 8.
  retarget(l.glider_up_button, b + 8);
  retarget(l.glider_down_button, b + 6);
  retarget(l.move_stick_x, b + 11);
  retarget(l.move_stick_y, b + 10);
  retarget(l.cam_stick_x, b + 15);
  retarget(l.cam_stick_y, b + 14);
  if (swap_swing_zip) std::swap(l.zip_button, l.swing_button);
  // An invalid number is reported and leaves jump on b + 0, as 0 and 2 do; 1 and 3 move it to b +
  // 3.
  if (o.control_config < 0 || o.control_config > 3) {
    warningf("Invalid control config '%d' Valid are 0-3!", o.control_config);
  } else if (o.control_config == 1 || o.control_config == 3) {
    l.jump_button.control_id = b + 3;
  }
  if (o.swap_l1_l2) std::swap(l.swing_alt_button, l.web_modifier_button);
  if (swap_dpad) {
    std::swap(l.move_stick_x, l.cam_stick_x);
    std::swap(l.move_stick_y, l.cam_stick_y);
  }
}

void update_camera_heading(zelvan_locomotion& l) {
  // While lock_camera is set the heading is frozen, so turning the camera does not change the
  // world direction a held stick stands for. read_move_input lifts the lock when the stick is
  // released or turned far enough.
  if (l.lock_camera) return;
  entity* cam = player_camera(l);
  if (cam == nullptr) return;
  const po& at = *cam->get_abs_po();
  vector3d f = at.get_z_facing();
  // A camera looking straight up or down has no horizontal forward part, so its x axis stands in;
  // if that has none either, both headings keep their values.
  if (std::fabs(f.x) < 0.0001f && std::fabs(f.z) < 0.0001f) {
    f = at.get_x_facing();
    if (std::fabs(f.x) < 0.0001f && std::fabs(f.z) < 0.0001f) return;
  }
  l.prev_camera_heading = l.camera_heading;
  // Heading 0 is along +z and pi/2 along +x: a facing of (1, 0, 0) gives pi/2 - 0.
  l.camera_heading = wrap_angle_2pi(pi / 2.0f - std::atan2(f.z, f.x));
}

// --- Stick and buttons ---------------------------------------------------------------------------------

void read_move_input(zelvan_locomotion& l, float dt) {
  // The order matters: reversals are decided first, then the stick is read and flipped, then its
  // angle and magnitude are derived, then buttons are updated, and last the locks and disables
  // clear what must not act. The reversal tests look at stick_x before it is overwritten, so they
  // see the previous frame's value.
  const M mode = l.current_mode;
  if (mode != M::RUN && mode != M::CRAWL) l.crawl_reverse = 0;

  // Stick reversals.
  bool vertical_flip = false;
  const bool looking = free_look(l);
  entity* cam = player_camera(l);
  const vector3d cam_facing = cam != nullptr ? cam->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
  if (mode == M::CRAWL) {
    const vector3d up = surface_up(l);
    const bool ceiling = is_ceiling_y(up.y), floor = is_floor_y(up.y), wall = !ceiling && !floor;
    entity* body = body_of(l);
    // p is how far the hero is from the camera along the surface's up. Positive means the camera
    // lies behind the surface plane, where left and right look swapped.
    const float p = body != nullptr && cam != nullptr
                        ? vector3d_dot(body->get_abs_position() - cam->get_abs_position(), up)
                        : 0.0f;
    if (ceiling && p < 0.0f) l.stick_x_reverse = 0;
    // A held sideways push keeps its reversal even if the camera crosses the wall; it is decided
    // anew when the stick is centred sideways or crawling has just begun.
    if (std::fabs(l.stick_x) < stick_dead_zone || l.previous_mode != M::CRAWL) {
      l.stick_x_reverse = wall && p > 0.2f && !looking ? 1 : 0;
    }
    if (looking) {
      l.stick_x_reverse = 0;
      const float fy = cam_facing.y;
      if (wall) {
        const vector3d hero_up = body != nullptr ? body->get_abs_po()->get_y_facing() : up;
        vertical_flip = vector3d_dot(cam_facing, hero_up) > 0.00001f;
      } else {
        // Unless the camera looks straight up or down, the ceiling gets one flip and ends
        // reversed, while the floor gets two that cancel out.
        if (fy >= -0.9999999f && fy < 0.9999999f) l.stick_x_reverse ^= 1;
        if (floor && std::fabs(fy) < 0.9999999f) l.stick_x_reverse ^= 1;
        if (ceiling && fy < -0.9999999f) vertical_flip = true;
      }
    }
  } else {
    l.stick_x_reverse = camera_in(as_chase_camera(cam), CM::AXIS) && l.previous_mode == M::ZIP ? 1 : 0;
    vertical_flip = looking && cam_facing.y >= 0.9999999f;
  }
  if (l.stick_reverse_toggle) l.stick_x_reverse ^= 1;
  if (l.char_rel_movement()) l.stick_x_reverse = l.crawl_reverse = 0;

  float x = 0.0f, y = 0.0f;
  raw_stick(l, x, y);
  if (l.crawl_reverse) y = -y;
  if (vertical_flip) y = -y;
  if (l.stick_x_reverse) x = -x;

  if (std::fabs(y) >= stick_dead_zone || std::fabs(x) >= stick_dead_zone) {
    l.prev_stick_y = l.stick_y;
    l.prev_stick_x = l.stick_x;
    l.stick_y = y;
    l.stick_x = x;
    if (mode == M::CRAWL) {
      // The flips were already applied to x and y, so clearing a flag here ends the reversal from
      // the next frame.
      if (std::fabs(y) < stick_dead_zone) l.crawl_reverse = 0;
      if (std::fabs(x) < stick_dead_zone) l.stick_x_reverse = 0;
    }
  } else {
    l.prev_stick_y = l.stick_y;
    l.prev_stick_x = l.stick_x;
    l.stick_y = l.stick_x = 0.0f;
  }
  // Runs after the reversals, so the test mode's targets are not flipped, and before the angle is
  // derived, so they count like a real stick.
  monkey_input(l);

  l.prev_stick_angle = l.stick_angle;
  l.prev_stick_magnitude = l.stick_magnitude;
  if (l.stick_x != 0.0f || l.stick_y != 0.0f) {
    // Forward is a negative stick_y: (0, -1) gives angle 0, (1, 0) gives pi/2 and (0, 1) gives pi.
    // A diagonal of (1, 1) has length 1.41, which the next line cuts to 1.
    l.stick_angle = wrap_angle_2pi(pi / 2.0f - std::atan2(-l.stick_y, l.stick_x));
    l.stick_magnitude = std::fmin(1.0f, std::sqrt(l.stick_x * l.stick_x + l.stick_y * l.stick_y));
  } else {
    l.stick_angle = l.stick_magnitude = 0.0f;
  }

  update_button(l.jump_button, dt, l.monkey_jump_press);
  l.zip_button.update(dt);
  if (l.control_grace_timer > 0.0f) {
    l.jump_pressed = l.zip_pressed = 0;
  } else {
    // Copied here, before the clearing further down, which resets the button records but not these
    // two values.
    l.jump_pressed = l.jump_button.positive;
    l.zip_pressed = l.zip_button.positive;
  }

  bool clear_all = true;
  // Three outcomes: a lock empties the whole stick; suspended controls or a running grace time
  // without a lock zero just the magnitude, leaving x, y and angle readable; otherwise the
  // remaining buttons are updated. The first two also wipe the buttons.
  if (!l.controls_suspended && l.lock_controls) {
    l.stick_x = l.stick_y = l.stick_magnitude = l.stick_angle = 0.0f;
  } else if (!l.controls_suspended && !l.lock_controls && l.control_grace_timer <= 0.0f) {
    l.web_modifier_button.update(dt);
    l.swing_alt_button.update(dt);
    update_button(l.swing_button, dt, l.monkey_swing_press);
    l.crouch_button.update(dt);
    if (l.adv_glider_controls) {
      l.glider_up_button.update(dt);
      l.glider_down_button.update(dt);
    }
    clear_all = false;
  } else if (l.lock_controls) {
    l.stick_x = l.stick_y = l.stick_magnitude = l.stick_angle = 0.0f;
  } else {
    l.stick_magnitude = 0.0f;
  }
  if (clear_all) {
    l.steady_stick_time = 0.0f;
    l.stick_reverse_toggle = 0;
    for (axis_button* b : {&l.jump_button, &l.zip_button, &l.web_modifier_button, &l.swing_button, &l.crouch_button,
                           &l.swing_alt_button, &l.glider_up_button, &l.glider_down_button}) {
      clear_button(*b);
    }
  }

  // Taken after the locks, so a stick emptied by lock_controls counts as released and ends the
  // reversals and the camera lock below.
  const bool stick_moved = l.stick_x != 0.0f || l.stick_y != 0.0f;
  if (l.jump_disabled) clear_button(l.jump_button);
  if (l.disable_swing) {
    clear_button(l.swing_button);
    clear_button(l.swing_alt_button);
  }
  if (l.disable_zip) clear_button(l.zip_button);
  if (stick_moved) clear_button(l.crouch_button);
  if (!stick_moved) l.stick_x_reverse = l.crawl_reverse = l.lock_camera = l.stick_reverse_toggle = 0;
  // Steering 30 degrees away from the angle held at the lock means a new direction is wanted: the
  // lock, a pending correction and the toggled reversal end together. Locked at 0.2, that happens
  // from about 0.72.
  if (l.lock_camera && angle_apart(l.stick_angle, l.locked_stick_angle) >= steering_release) {
    l.lock_camera = 0;
    l.autocorrect_pending = l.autocorrect_to_point = 0;
    l.stick_reverse_toggle = 0;
  }

  const float r = game_setting("RUN_SENSITIVITY", 0.5f);
  l.was_running = l.running;
  // Hysteresis keeps the gait from flickering: at the default 0.5 running starts at magnitude 0.5
  // and lasts until it falls under 0.25.
  l.running = l.stick_magnitude >= (l.running ? r * 0.5f : r) ? 1 : 0;
  l.move_time = stick_moved ? l.move_time + dt : 0.0f;
}

int32_t classify_stick_turn(zelvan_locomotion& l, float h) {
  // The cap at 90 degrees lets the forward and back ranges meet at the sides but not pass each
  // other. Where ranges overlap the earlier test wins, so forward and back go before left and
  // right.
  h = std::fmin(h, pi / 2.0f);
  if (l.stick_x == 0.0f && l.stick_y == 0.0f) return STICK_NONE;
  const float c = l.get_stick_turn_angle();
  if (std::fabs(c) <= h) return STICK_FORWARD;
  if (std::fabs(std::fabs(c) - pi) <= h) return STICK_BACK;
  if (std::fabs(c - pi / 2.0f) <= h) return STICK_LEFT;
  if (std::fabs(c + pi / 2.0f) <= h) return STICK_RIGHT;
  return STICK_NONE;
}

int32_t get_stick_direction(zelvan_locomotion& l, float h) {
  h = std::fmin(h, pi / 2.0f);
  float x = 0.0f, y = 0.0f;
  // Works on the raw stick, so reversals, locks and the test mode's targets do not affect the
  // answer, unlike in classify_stick_turn.
  raw_stick(l, x, y);
  if (std::fabs(y) <= direction_dead_zone && std::fabs(x) <= direction_dead_zone) return STICK_NONE;
  const float a = wrap_angle_2pi(pi / 2.0f - std::atan2(-y, x));
  // Forward straddles the wrap, so 0.1 and 6.2 both have to count: 2pi - 6.2 is about 0.08.
  if (a <= h || 2.0f * pi - a <= h) return STICK_FORWARD;
  if (std::fabs(a - pi) <= h) return STICK_BACK;
  if (std::fabs(a - pi / 2.0f) <= h) return STICK_RIGHT;
  if (std::fabs(a - 3.0f * pi / 2.0f) <= h) return STICK_LEFT;
  return STICK_NONE;
}

// --- The hero's camera control ---------------------------------------------------------------------------

namespace {

// The combat camera: a visible threat near the hero holds the camera further out.
void combat_camera(zelvan_locomotion& l, float dt) {
  l.combat_hold_time = std::fmax(0.0f, l.combat_hold_time - dt);
  l.combat_check_time = std::fmax(0.0f, l.combat_check_time - dt);
  ai_component* ai = l.owner;
  entity* body = body_of(l);
  bool checked = false;
  if (ai != nullptr && body != nullptr && !ai->threat_list.empty() && l.combat_check_time <= 0.0f) {
    checked = true;
    // The random part keeps the sight checks off a fixed beat; between checks the hold time
    // carries the result.
    l.combat_check_time = 0.2f + 0.1f * zv_rand_signed();
    // The sight line runs between aim points, clear of the floor the hero stands on.
    const vector3d from = ai_entity_aim_point(body, false);
    const float r2 = l.combat_camera_check_radius * l.combat_camera_check_radius;
    for (const threat_record& t : ai->threat_list) {
      entity* e = t.target.get();
      if (e == nullptr || (e->get_abs_position() - body->get_abs_position()).length2() >= r2) continue;
      vector3d hit, normal;
      level_world* w = level_world::instance;
      const bool seen = w == nullptr || !w->world_segment_query(from, ai_entity_aim_point(e, false), body->get_primary_region(),
                                                                combat_query_flags, hit, normal, nullptr, nullptr);
      if (!seen) continue;
      // Renewed at each check that sees a threat, so the camera stays out for about 2 seconds
      // after the last sighting. The targets are set just on the change, or the one-second ease
      // would start over at each check.
      l.combat_hold_time = 2.0f;
      if (!l.combat_camera) {
        l.camera_xz.set_target(l.combat_camera_xz, 1.0f);
        l.camera_y.set_target(l.combat_camera_y, 1.0f);
        l.combat_camera = 1;
        post_note("Going turbo!", 4.0f);
      }
      break;
    }
  }
  if (!checked && l.combat_camera && l.combat_hold_time <= 0.0f) {
    l.camera_xz.set_target(l.floor_camera_xz, 1.0f);
    l.camera_y.set_target(l.floor_camera_y, 1.0f);
    l.combat_camera = 0;
    post_note("Wrong Korvid!", 4.0f);
  }
}

// The NORMAL record's distances and heights, scaled by the hero's render scale (x for distances,
// y for heights), and its heading.
struct camera_write {
  // Null when there is no chase camera: writes then do nothing and heading_now() is 0, so the mode
  // rules need no checks of their own.
  camera_mode_record* normal;
  vector3d scale{1.0f, 1.0f, 1.0f};
  void distance(float v, float t) const { if (normal) normal->xz_distance.set_target(v * scale.x, t); }
  void height(float v, float t) const { if (normal) normal->y_distance.set_target(v * scale.y, t); }
  void heading(float v, float t) const { if (normal) normal->heading.set_target(v, t); }
  float heading_now() const { return normal ? normal->heading.value : 0.0f; }
};

camera_write writer_for(zelvan_locomotion& l, chase_camera* cam) {
  return camera_write{cam != nullptr ? &cam->record(CM::NORMAL) : nullptr, render_scale(body_of(l))};
}

// Which way the camera stick points (0 forward, pi/2 right) and how far, at most 1.
float stick_angle_of(float x, float y) { return wrap_angle_2pi(pi / 2.0f - std::atan2(-y, x)); }

// The heading from the hero toward his target, or the current heading without one.
float heading_to(entity* from, entity* to, float fallback) {
  if (from == nullptr || to == nullptr) return fallback;
  const vector3d d = to->get_abs_position() - from->get_abs_position();
  // A target straight above or below gives no heading, so the fallback is kept.
  if (d.x * d.x + d.z * d.z <= 1e-10f) return fallback;
  return wrap_angle_2pi(std::atan2(d.x, d.z));
}

bool locked_on(const zelvan_locomotion& l) { return l.goal() != nullptr && l.goal()->lock_on_target() != nullptr; }

// The steady-stick rule of the automatic turning: a stick held still for a while, or a pending
// correction, brings the camera behind the hero.
bool steady_correction_due(zelvan_locomotion& l, chase_camera* cam, float k) {
  // k comes from process_controls and passes 0.2 when the stick points more than 72 degrees off
  // straight ahead, so walking away from the camera does not trigger a steady-stick correction.
  const bool steady = l.steady_stick_time > 0.75f && !l.lock_camera && k > 0.2f && l.auto_camera_enabled &&
                      game_setting("CAMERA_AUTO_CORRECT") != 0.0f;
  return steady || (l.autocorrect_pending && !(cam != nullptr && cam->effective_mode() == CM::TRACK));
}

}  // namespace

void update_camera_track(zelvan_locomotion& l) {
  chase_camera* cam = as_chase_camera(l.camera_entity());
  entity* body = body_of(l);
  world_dynamics_system* w = world_dynamics_system::instance;
  if (cam == nullptr || body == nullptr) return;
  const bool on_track = cam->effective_mode() == CM::TRACK;
  const M m = l.current_mode;
  // A sticky track can be used in whatever mode the hero is in, others just in the modes listed.
  // g->track must be set; the callers test it before asking.
  auto usable = [m](const path_graph* g) {
    return m == M::UNSET || m == M::AUTO || m == M::RUN || m == M::FALL || m == M::JUMP ||
           g->track->type == camera_track::STICKY;
  };
  auto attach = [&](path_graph* g, bool forced) {
    if (on_track) return;
    post_note("Attaching", 1.0f, green_color);
    const vector3d facing = body->get_abs_po()->get_z_facing(), camera_facing = cam->get_abs_po()->get_z_facing();
    // The correction must come before set_mode_track: with the camera on a track,
    // autocorrect_camera either refuses or switches it back to NORMAL.
    if (g->track->attach_auto_correct && vector3d_dot(facing, camera_facing) < 0.0f) autocorrect_camera(l, 0.25f, true);
    cam->set_mode_track(0.7f, g, forced);
  };
  auto detach = [&] {
    if (!on_track) return;
    cam->set_mode_normal(0.2f, false);
    post_note("Detaching", 1.0f, green_color);
  };
  // 1 picks a track by nearness, 2 holds the named track, and other values leave the track.
  switch (l.camera_track_mode) {
    case 1: {
      if (l.autocorrect_pending) return;
      if (on_track) {
        if (cam->track == nullptr || cam->track->track == nullptr || !usable(cam->track)) detach();
        return;
      }
      path_graph* found = nullptr;
      if (w != nullptr) {
        for (path_graph* g : w->camera_paths) {
          // A successful call stores its edge in the camera, so found has to be the last graph
          // that succeeded; set_mode_track discards an edge from another graph. Later graphs
          // therefore win over earlier ones, whichever is nearer.
          if (g != nullptr && g->track != nullptr && usable(g) && cam->attach_to_nearest_track(g)) found = g;
        }
      }
      if (found != nullptr) attach(found, false);
      return;
    }
    case 2: {
      path_graph* forced = nullptr;
      if (w != nullptr && !l.camera_track_forced.empty()) {
        for (path_graph* g : w->camera_paths) {
          if (g != nullptr && g->track != nullptr && g->name == l.camera_track_forced) forced = g;
        }
      }
      // A forced track skips the nearness test and, being passed on as forced, is not left for
      // distance in follow_track.
      if (forced != nullptr) {
        attach(forced, true);
      } else {
        detach();
      }
      return;
    }
    default: detach(); return;
  }
}

void set_camera_track_off(zelvan_locomotion& l) { l.camera_track_mode = 0; }
void set_camera_track_normal(zelvan_locomotion& l) { l.camera_track_mode = 1; }
void set_camera_track_forced(zelvan_locomotion& l, const char* name) {
  l.camera_track_mode = 2;
  l.camera_track_forced = pooled_string(name != nullptr ? name : "");
  // Names are compared as they stand, so a path's name has to be in capitals to be found.
  l.camera_track_forced.to_upper();
  l.camera_track_name = l.camera_track_forced.c_str();
}

void process_controls(zelvan_locomotion& l, float dt) {
  // 1. Timers.
  l.camera_ramp_time = std::fmax(0.0f, l.camera_ramp_time - dt);
  l.camera_xz.update(dt);
  l.camera_y.update(dt);
  // Counts frames since the last correction, stopping at 2. autocorrect_camera sets it to 0, so
  // finding 1 there means it also ran on the frame before.
  if (l.autocorrect_age < 2) ++l.autocorrect_age;
  // 2.
  combat_camera(l, dt);

  entity* cam_entity = l.camera_entity();
  chase_camera* cam = as_chase_camera(cam_entity);
  const camera_write out = writer_for(l, cam);
  entity* body = body_of(l);

  // 3.
  update_camera_track(l);

  // 4. A correction is done once the camera looks the wanted way.
  if ((l.autocorrect_pending || l.autocorrect_to_point) && cam != nullptr && body != nullptr) {
    vector3d want = l.autocorrect_to_point ? l.autocorrect_point - body->get_abs_position() : body->get_abs_po()->get_z_facing();
    vector3d facing = cam->get_abs_po()->get_z_facing();
    // Height is dropped so that a camera looking down at him does not count as being off. A dot
    // product above 0.95 is within about 18 degrees.
    want.y = facing.y = 0.0f;
    if (want.length2() > 1e-10f && facing.length2() > 1e-10f &&
        vector3d_dot(want * (1.0f / want.length()), facing * (1.0f / facing.length())) > 0.95f) {
      l.autocorrect_pending = l.autocorrect_to_point = 0;
    }
  }

  // 6. Moving clears the flag that the player turned the camera.
  if (l.stick_x != 0.0f || l.stick_y != 0.0f) l.player_moved_camera = 0;

  // 7. The camera stick.
  const camera_stick stick = read_camera_stick();
  float camera_turn = 0.0f;
  if (std::fabs(stick.turn) >= camera_stick_threshold) {
    l.player_moved_camera = 1;
    l.autocorrect_pending = l.autocorrect_to_point = 0;
    l.steady_stick_time = 0.0f;
    // The cube keeps the sign and softens small pushes: 0.5 turns 0.125 * 150 = 18.75 degrees a
    // second, a full push 150.
    camera_turn = stick.turn * stick.turn * stick.turn * dt * camera_turn_speed;
    // The angle is noted once, when the lock begins; noting it each frame would let the stick
    // creep round without reaching the 30 degree release.
    if (!l.lock_camera) {
      l.lock_camera = 1;
      l.locked_stick_angle = l.stick_angle;
    }
  }
  // 5 and 8. The steady stick.
  const float lock_angle = angle_apart(l.stick_angle, l.steer_reference_angle);
  if (game_setting("CAMERA_AUTO_CORRECT") != 0.0f && lock_angle < steady_angle && cam_entity == player_camera(l) &&
      !camera_in(cam, CM::FREE_LOOK)) {
    l.steady_stick_time += dt;
  } else {
    l.steer_reference_angle = l.stick_angle;
    l.steady_stick_time = 0.0f;
  }

  // 9. The surface the hero stands on.
  const vector3d up = surface_up(l);
  const uint32_t surface = is_ceiling_y(up.y) ? SITUATION_CEILING : is_floor_y(up.y) ? SITUATION_FLOOR : SITUATION_WALL;
  auto situate = [cam](uint32_t bits) {
    if (cam != nullptr) cam->set_situation(bits);
  };

  M mode = l.current_mode;
  if (mode == M::JUMP && l.jump_launch_voiced) mode = M::RUN;
  // 10. Flying the glider the camera works as on the ground, by the glider rule below.
  ai_component* glider = flown_glider(l);
  if (glider != nullptr) mode = M::RUN;
  const float heading = l.get_heading();
  // 11. The swing distance scaled like the current distance.
  const float z = l.floor_camera_xz != 0.0f ? l.camera_xz.value / l.floor_camera_xz * l.swing_camera_xz : l.swing_camera_xz;

  switch (mode) {
    case M::UNSET:
    case M::AUTO:
      situate(SITUATION_FLOOR);
      out.heading(heading, 0.0f);
      break;
    case M::SWING:
      situate(0x8);
      out.distance(z, 0.0f);
      out.height(l.swing_climb_input * 1.5f + l.swing_camera_y, 0.25f);
      out.heading(heading, 0.25f);
      break;
    case M::ZIP: {
      // A grapple zip starts on the surface the hero clings to: while it launches the camera keeps
      // to that surface.
      const bool grapple = l.zip_kind >= 6;
      const bool launching = l.zip_stage <= 1;
      if (grapple && launching) {
        situate(SITUATION_FLOOR);
        if (surface == SITUATION_FLOOR) {
          out.distance(l.camera_xz.value, l.camera_ramp_time);
          out.height(l.camera_y.value, 0.0f);
        } else if (surface == SITUATION_WALL) {
          out.distance(l.wall_camera_xz, 0.0f);
          out.height(l.wall_camera_y, 0.0f);
          out.heading(away_from_wall(up), 0.0f);
        } else {
          update_ceiling_camera(l, false);
          // A blocked view is moved on by 36 degrees a frame, so ten frames cover a full circle.
          if (cam != nullptr && cam->camera_blocked) out.heading(wrap_angle_2pi(out.heading_now() + 0.62831855f), 0.0f);
        }
        break;
      }
      uint32_t bits = SITUATION_FLOOR;
      if (l.web_attached) bits |= SITUATION_KEEP_SPINE_HEIGHT | SITUATION_WALL;
      if (launching) bits |= SITUATION_AXIS_BLEND;
      situate(bits);
      if (grapple) {
        out.distance(l.camera_xz.value, 0.4f);
        out.height(l.camera_y.value, 0.4f);
      } else if (launching && l.surface_probe.hit && is_wall_y(l.surface_probe.hit_normal.y)) {
        // A plain zip launched at a wall brings the camera to 5 back and 1 up, before the render
        // scale.
        out.distance(5.0f, 0.1f);
        out.height(1.0f, 0.1f);
      }
      break;
    }
    case M::FALL:
    case M::JUMP: {
      situate(mode == M::FALL ? 0x10 : 0x20);
      if (locked_on(l)) {
        // Locked on: close, high and looking toward the target.
        entity* target = l.owner != nullptr && l.owner->get_target() != nullptr ? l.owner->get_target()
                                                                                 : l.goal()->lock_on_target();
        out.distance(l.camera_xz.value * 0.5f, 0.0f);
        out.height(3.0f, 0.075f);
        out.heading(heading_to(body, target, out.heading_now()), 0.075f);
        break;
      }
      out.distance(l.camera_xz.value, 0.0f);
      out.heading(wrap_angle_2pi(out.heading_now() + camera_turn), 0.0f);
      physical_interface* phys = l.physics();
      const bool rising = phys != nullptr && phys->velocity.y > 0.0f;
      if (rising) {
        out.height(0.0f, 0.0f);
      } else {
        out.height(l.falling_camera_y, mode == M::FALL ? 0.25f : 0.75f);
      }
      break;
    }
    case M::VEHICLE:
      situate(SITUATION_FLOOR);
      break;
    case M::HANG:
      situate(SITUATION_FLOOR);
      out.distance(2.0f, 0.0f);
      out.height(2.0f, 0.0f);
      out.heading(heading, 0.25f);
      break;
    case M::RUN:
    case M::CRAWL: {
      const float turned = wrap_angle_2pi(out.heading_now() + camera_turn);
      uint32_t bits = SITUATION_FLOOR | surface | (mode == M::CRAWL ? 0x200u : 0x800u);
      if (glider != nullptr) {
        // The glider rule: the swing's distance, the height pitched by the stick, and the heading
        // brought behind him while the glider holds its course or he steers.
        const bool halted = glider->is_halted();
        const bool inverted = halted && game_setting("INVERT_GLIDER_CONTROLS") != 0.0f;
        situate(0x8 | bits);
        out.distance(z, 0.0f);
        out.height(l.swing_camera_y + (inverted ? -2.0f : 2.0f) * l.stick_y, 0.25f);
        if (halted || l.stick_x != 0.0f) {
          out.heading(heading, halted ? 0.25f : 0.1f);
        } else {
          out.heading(turned, 0.0f);
        }
        break;
      }
      if (l.in_special_move) bits |= SITUATION_KEEP_SPINE_HEIGHT;
      // Without an installed corner hook, or outside a special crawl move, the default state is
      // used.
      const crawl_corner_state corner =
          mode == M::CRAWL && l.in_special_move && crawl_corner() != nullptr ? crawl_corner()(l) : crawl_corner_state{};
      const vector3d probe_normal = l.surface_probe.hit_normal;
      const bool hero_on_ceiling = body != nullptr && is_ceiling_y(body->get_abs_po()->get_y_facing().y);
      // The probe's surface faces the camera: the corner turns the hero toward it.
      const bool faces_camera = cam != nullptr && body != nullptr &&
                                vector3d_dot(probe_normal, cam->get_abs_position() - body->get_abs_position()) > 0.0f;
      if (mode == M::CRAWL && surface == SITUATION_WALL) {
        bool wild = false;
        if (corner.running) {
          if (hero_on_ceiling && faces_camera) {
            update_ceiling_camera(l, true);
            post_note("That's wild", 0.5f);
            bits |= 0x2000;
            wild = true;
          } else if (is_floor_y(probe_normal.y) && corner.outer) {
            post_note("Neat", 0.5f);
            // Going from the wall to a floor: at least 0.3 seconds of ramp makes the floor rule
            // further down ease its distance instead of jumping.
            l.camera_ramp_time = std::fmax(l.camera_ramp_time, 0.3f);
          }
        }
        situate(bits);
        const float away = away_from_wall(up);
        const float orbit = std::fmin(1.0f, std::sqrt(stick.turn * stick.turn + stick.pitch * stick.pitch));
        // The orbit needs a hero at rest and a push of at least 0.35; otherwise the view settles
        // looking away from the wall.
        if (camera_in(cam, CM::NORMAL) && l.stick_magnitude < 0.01f && orbit >= camera_stick_threshold) {
          // The camera stick orbits the camera round the hero on the wall.
          const float q = stick_angle_of(stick.turn, stick.pitch);
          // Full right swings the heading by 1.07 radians, about 61.5 degrees, with height 0 and
          // the whole distance. Full forward keeps the heading, sets the height to -2.6 and halves
          // the distance.
          out.heading(wrap_angle_2pi(away + std::sin(q) * orbit * 1.0737866f), 0.25f);
          out.height(-(std::cos(q) * orbit) * 2.6041667f, 0.25f);
          out.distance(l.wall_camera_xz * (1.0f - std::fabs(std::cos(q)) * 0.5f), 0.25f);
        } else {
          out.heading(away, wild ? 0.1f : 0.25f);
          out.distance(l.wall_camera_xz, 0.25f);
          out.height(l.wall_camera_y, 0.25f);
        }
        break;
      }
      situate(bits);
      const bool blocked = l.vent_camera_enabled && body != nullptr && find_camera_box(body->get_abs_position()) != nullptr;
      if (mode == M::RUN && !l.running && l.char_rel_movement()) {
        // Character-relative walking leaves the camera where the player put it.
      } else if (l.stick_x == 0.0f && l.stick_y == 0.0f) {
        // A pending correction is already easing the heading; writing it here would replace that
        // target.
        if (!l.autocorrect_pending) out.heading(turned, 0.0f);
      } else {
        // Automatic turning behind the hero: w is the stick's turn away from straight ahead.
        const float w = wrap_angle_2pi(l.camera_heading - wrap_angle_2pi(l.camera_heading + l.stick_angle));
        const float k = 0.25f * (w < 1.5f * pi ? w * 2.0f / pi : 1.0f - (w - 1.5f * pi) * 2.0f / pi);
        // The front sector reaches about 105.5 degrees to either side. Behind it, with him walking
        // toward the camera, the view does not swing round to the stick's heading unless a
        // correction is due.
        if (w < 1.840777f || w > 4.4424086f) {
          if (!blocked) {
            if (steady_correction_due(l, cam, k)) {
              // autocorrect_pending may stay set after this call, and then steady_correction_due
              // repeats it on later frames until step 4 or the call itself ends it.
              autocorrect_camera(l, 0.05f, true);
              l.steady_stick_time = 0.0f;
            } else if (camera_turn != 0.0f || l.lock_camera) {
              out.heading(turned, 0.0f);
            } else {
              // The stick's world heading: the camera turns to follow it.
              out.heading(wrap_angle_2pi(l.camera_heading + l.stick_angle), 1.0f + k);
            }
          }
        } else if (steady_correction_due(l, cam, k)) {
          autocorrect_camera(l, 0.05f, true);
          l.steady_stick_time = 0.0f;
        } else {
          out.heading(turned, 0.0f);
        }
      }
      if (blocked) {
        out.distance(l.ceiling_camera_xz, 0.0f);
        out.height(l.ceiling_camera_y, 0.0f);
      } else if (mode == M::CRAWL && surface != SITUATION_FLOOR) {
        update_ceiling_camera(l, false);
        if (corner.running && hero_on_ceiling && faces_camera) post_note("That's wacky", 0.5f);
      } else {
        out.distance(l.camera_xz.value, l.camera_ramp_time > 0.0f ? l.camera_ramp_time : 0.0f);
        out.height(l.camera_y.value, 0.0f);
      }
      break;
    }
  }
}

// --- Steering, autocorrect, ceiling and setters -------------------------------------------------------

float get_steer_turn(zelvan_locomotion& l, float dt) { return l.steering_request(dt).yaw; }

namespace {

bool autocorrect_allowed(zelvan_locomotion& l) {
  switch (l.current_mode) {
    case M::UNSET:
    case M::AUTO:
    case M::JUMP:
    case M::RUN: return true;
    // On a wall the crawl rule dictates the heading, so a correction would be overwritten.
    case M::CRAWL: return !is_wall_y(surface_up(l).y);
    case M::VEHICLE: {
      // Flying the glider: while it holds its course the camera stays behind him.
      ai_component* glider = flown_glider(l);
      return glider != nullptr && !glider->is_halted();
    }
    default: return false;
  }
}

}  // namespace

// Starts or continues a turn behind the hero, or toward autocorrect_point, by giving the NORMAL
// heading a new target. from_hero marks a request that may stay pending over several frames; a
// request without it gives way to one already pending.
void autocorrect_camera(zelvan_locomotion& l, float seconds, bool from_hero) {
  chase_camera* cam = as_chase_camera(l.camera_entity());
  entity* body = body_of(l);
  if (cam == nullptr || body == nullptr || !autocorrect_allowed(l) || l.in_special_move) return;
  const bool on_track = cam->effective_mode() == CM::TRACK;
  if (on_track && cam->track != nullptr && cam->track->track != nullptr && !cam->track->track->auto_correct) return;
  if (!from_hero) {
    if (l.autocorrect_pending) return;
    l.autocorrect_pending = l.autocorrect_to_point = 0;
  }
  l.autocorrect_pending = from_hero ? 1 : 0;
  vector3d want = l.autocorrect_to_point ? l.autocorrect_point - body->get_abs_position() : body->get_abs_po()->get_z_facing();
  want.y = 0.0f;
  if (want.length2() <= 1e-10f) return;
  want = want * (1.0f / want.length());
  const float d = std::atan2(want.x, want.z);
  // Called again on the very next frame (the steady stick does so while it holds): the correction
  // only hurries, its extra time shrinking.
  const bool repeat = l.autocorrect_age == 1 && !l.lock_camera;
  l.autocorrect_age = 0;
  if (repeat) {
    // From 0.16 seconds extra the next calls use 0.128, then about 0.102.
    l.autocorrect_extra *= 0.8f;
  } else {
    vector3d facing = cam->get_abs_po()->get_z_facing();
    facing.y = 0.0f;
    if (facing.length2() > 1e-10f) facing = facing * (1.0f / facing.length());
    const float f = vector3d_dot(want, facing);
    const bool moving = l.stick_x != 0.0f || l.stick_y != 0.0f;
    // Near enough already, within about 45 degrees at rest or 18 while moving: nothing stays
    // pending, though the heading target below is still set this once.
    if (f > 0.7f && (!moving || f > 0.95f)) l.autocorrect_pending = l.autocorrect_to_point = 0;
    l.autocorrect_extra = 0.0f;
    if (f > 0.2f) {
      // Halved and then squared, so it fades fast: f = 1 gives 0.16 seconds, f = 0.6 gives 0.04.
      l.autocorrect_extra = (f - 0.2f) * 0.5f;
      l.autocorrect_extra *= l.autocorrect_extra;
      if (l.autocorrect_pending && moving) {
        l.lock_camera = 1;
        l.locked_stick_angle = l.stick_angle;
      }
    } else {
      // More than about 78 degrees to turn: the lock freezes camera_heading, so the held stick
      // keeps its direction while the view swings.
      l.lock_camera = 1;
      l.locked_stick_angle = l.stick_angle;
      // Turned right round, the stick's sideways sense flips with the view; a track's view flips back.
      l.stick_reverse_toggle = (f < -0.95f) != on_track ? 1 : 0;
    }
  }
  if (on_track) cam->set_mode_normal(0.0f, false);  // the correction leaves the track at once
  camera_mode_record& normal = cam->record(CM::NORMAL);
  if (seconds > 0.0f) {
    normal.heading.set_target(wrap_angle_2pi(d), seconds + l.autocorrect_extra);
  } else {
    // With no time given the camera's live heading is overwritten along with the record's, so
    // there is no old heading left to ease from.
    normal.heading.set_at_rest(d);
    cam->state.heading = normal.heading;
    cam->snap_behind_hero();
  }
}

void autocorrect_camera_to(zelvan_locomotion& l, const vector3d& point, float seconds, bool from_hero) {
  l.autocorrect_point = point;
  l.autocorrect_to_point = 1;
  autocorrect_camera(l, seconds, from_hero);
}

// Returns true when the special placement was used: by force, or for a surface within 3 units
// above, and with no camera box at that height. A box there takes precedence even over force.
bool update_ceiling_camera(zelvan_locomotion& l, bool force) {
  chase_camera* cam = as_chase_camera(l.camera_entity());
  entity* body = body_of(l);
  if (cam != nullptr) cam->set_situation(SITUATION_CEILING);
  if (body == nullptr) return false;
  const camera_write out = writer_for(l, cam);
  // During a corner move the room above is looked for from the surface the hero turns onto.
  const bool corner = l.current_mode == M::CRAWL && l.in_special_move && crawl_corner() != nullptr && crawl_corner()(l).running;
  // Starting 0.1 off the surface keeps the query from hitting that surface itself.
  const vector3d from = corner ? l.surface_probe.hit_point + l.surface_probe.hit_normal * 0.1f : body->get_abs_position();
  const vector3d to = from + vector3d(0.0f, 3.0f, 0.0f);
  vector3d hit, normal;
  level_world* w = level_world::instance;
  const bool hits = w != nullptr && w->world_segment_query(from, to, body->get_primary_region(), 0x611, hit, normal, nullptr, nullptr);
  if (find_camera_box(to) == nullptr && (force || hits)) {
    // With ceiling values of 4 and 2, force gives distance 1 and a surface above gives 8; the
    // height is -0.5 for both.
    out.distance((force ? 0.25f : 2.0f) * l.ceiling_camera_xz, 0.25f);
    out.height(-0.25f * l.ceiling_camera_y, 0.25f);
    return true;
  }
  float pitch = control(196);
  if (std::fabs(pitch) < stick_dead_zone) pitch = control(206) - control(207);
  // Pitch -1 brings the height to 0, -0.5 to half, and 0 to the full ceiling height.
  const float height = pitch < camera_stick_threshold ? (pitch + 1.0f) * l.ceiling_camera_y : l.ceiling_camera_y;
  out.distance(l.ceiling_camera_xz, 0.25f);
  out.height(height, 0.25f);
  return false;
}

void enable_vent_camera(zelvan_locomotion& l, bool on) {
  // Two copies of one switch: process_controls reads the hero's and the camera holds its own, so
  // both have to change together.
  l.vent_camera_enabled = on ? 1 : 0;
  if (chase_camera* cam = as_chase_camera(l.camera_entity())) cam->ventcam = on;
}

void enable_grelk_camera_boxes(bool on) { set_grelk_camera_boxes(on); }

void set_floor_camera_y(zelvan_locomotion& l, float height, float seconds) {
  // Stored as well as eased to, because the combat camera returns to floor_camera_y when it ends.
  l.floor_camera_y = height;
  l.camera_y.set_target(height, seconds);
}

void install_control_processing() {
  // These five are reached through the hook table; the setters above get no entry here. Calling
  // again stores the same pointers.
  zelvan_control_hooks& h = control_hooks();
  h.configure_controls = configure_controls;
  h.update_camera_heading = update_camera_heading;
  h.read_move_input = read_move_input;
  h.process_controls = process_controls;
  h.autocorrect_camera = autocorrect_camera;
}

}  // namespace zv
