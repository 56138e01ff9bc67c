// The hero locomotion's tuning: the "locomotion:" keys, the run-time names and the play-area
// helpers.

#include <array>
#include <cstring>

#include "core/base/ftol.h"
#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {

namespace {

using Z = zelvan_locomotion;

// The swing divides by the factor's range, so the factor's upper bound keeps a range.
constexpr float min_max_swing_length_mod = 1.1f;

// The two flag kinds read no value from the file: the key alone decides between 1 and 0. That is
// why disable_swing and enable_swing are two entries pointing at one member.
enum class key_kind : uint8_t { number, integer, flag_on, flag_off };

// The kind decides which pointer is set: number for a float, flag for a switch, neither for an
// integer. handle_chunk names the integer's target itself, so a second integer key in the table
// would also write zip_line_damage.
struct file_key {
  const char* key;
  key_kind kind;
  float Z::*number = nullptr;
  uint8_t Z::*flag = nullptr;
};

// These builders tie each kind to its matching pointer, because handle_chunk dereferences the
// pointer by kind without testing it for null.
constexpr file_key num(const char* k, float Z::*f) { return {k, key_kind::number, f, nullptr}; }
constexpr file_key on(const char* k, uint8_t Z::*f) { return {k, key_kind::flag_on, nullptr, f}; }
constexpr file_key off(const char* k, uint8_t Z::*f) { return {k, key_kind::flag_off, nullptr, f}; }

// In the order the reader compares them.
constexpr file_key file_keys[] = {
    num("swing_length", &Z::swing_length),
    num("max_swing_length_mod", &Z::max_swing_length_mod),
    num("zip_length", &Z::zip_length),
    num("grapple_zip_length", &Z::grapple_zip_length),
    on("disable_swing", &Z::disable_swing),
    off("enable_swing", &Z::disable_swing),
    on("disable_zip", &Z::disable_zip),
    off("enable_zip", &Z::disable_zip),
    on("disable_crawl", &Z::disable_crawl),
    off("enable_crawl", &Z::disable_crawl),
    on("disable_cosmetic_zip", &Z::disable_cosmetic_zip),
    off("enable_cosmetic_zip", &Z::disable_cosmetic_zip),
    on("disable_hang", &Z::disable_hang),
    off("enable_hang", &Z::disable_hang),
    num("min_height", &Z::min_height),
    num("max_height", &Z::max_height),
    num("min_x", &Z::min_x),
    num("max_x", &Z::max_x),
    num("min_z", &Z::min_z),
    num("max_z", &Z::max_z),
    num("camera_bound_dist", &Z::camera_bound_dist),
    num("crawl_transition_time", &Z::crawl_transition_time),
    num("jump_force", &Z::jump_force),
    num("double_jump_force", &Z::double_jump_force),
    num("swing_break_force", &Z::swing_break_force),
    num("swing_break_double_jump_force", &Z::swing_break_double_jump_force),
    num("swing_break_momentum_force", &Z::swing_break_momentum_force),
    num("jump_xz_move_speed", &Z::jump_xz_move_speed),
    num("double_jump_xz_move_speed", &Z::double_jump_xz_move_speed),
    num("max_gravity_mod", &Z::max_gravity_mod),
    num("gravity_mod_speed", &Z::gravity_mod_speed),
    num("gravity_vel_cap", &Z::gravity_vel_cap),
    num("vehicle_suckin_radius", &Z::vehicle_suckin_radius),
    num("vehicle_suckin_vel", &Z::vehicle_suckin_vel),
    on("adv_glider_controls", &Z::adv_glider_controls),
    off("simple_glider_controls", &Z::adv_glider_controls),
    {"zip_line_damage", key_kind::integer},
    num("zip_line_attack_cost", &Z::zip_line_attack_cost),
    num("max_glider_heat", &Z::max_glider_heat),
    num("glider_cool_speed", &Z::glider_cool_speed),
    num("gun_heat_speed", &Z::gun_heat_speed),
    num("bomb_heat", &Z::bomb_heat),
    num("blade_heat", &Z::blade_heat),
    num("turbo_heat_speed", &Z::turbo_heat_speed),
    on("allow_swing_lockon", &Z::allow_swing_lockon),
    off("disallow_swing_lockon", &Z::allow_swing_lockon),
};

// How a run-time value is stored: a float unchanged, a flag set by any value but 0.0, a flag set
// by a value whose truncation is not 0, an integer truncated toward zero; LOCK_CAMERA and
// MAX_SWING_LENGTH_MOD have writes of their own.
enum class name_kind : uint8_t { number, flag, truncated_flag, integer, lock_camera, swing_mod };

// set_num picks its write by kind, while get_num mostly goes by which pointer is set. So
// MAX_SWING_LENGTH_MOD and LOCK_CAMERA carry a pointer for reading even though their writes go
// through setters.
struct run_name {
  const char* name;
  name_kind kind;
  float Z::*number = nullptr;
  uint8_t Z::*flag = nullptr;
};

constexpr run_name f(const char* n, float Z::*p) { return {n, name_kind::number, p, nullptr}; }
constexpr run_name b(const char* n, uint8_t Z::*p) { return {n, name_kind::flag, nullptr, p}; }
constexpr run_name t(const char* n, uint8_t Z::*p) { return {n, name_kind::truncated_flag, nullptr, p}; }

// Some members can be reached here but have no file key, such as GRAVITY_MOD, LOCK_CONTROLS and
// the ride times. Spellings can differ too: the file's disable_hang is DISABLE_HANGING here.
constexpr run_name run_names[] = {
    f("SWING_LENGTH", &Z::swing_length),
    {"MAX_SWING_LENGTH_MOD", name_kind::swing_mod, &Z::max_swing_length_mod},
    f("ZIP_LENGTH", &Z::zip_length),
    f("GRAPPLE_ZIP_LENGTH", &Z::grapple_zip_length),
    b("DISABLE_SWING", &Z::disable_swing),
    b("DISABLE_ZIP", &Z::disable_zip),
    b("DISABLE_CRAWL", &Z::disable_crawl),
    b("DISABLE_COSMETIC_ZIP", &Z::disable_cosmetic_zip),
    b("DISABLE_HANGING", &Z::disable_hang),
    t("ALLOW_SWING_LOCKON", &Z::allow_swing_lockon),
    f("MIN_HEIGHT", &Z::min_height),
    f("MAX_HEIGHT", &Z::max_height),
    f("MIN_X", &Z::min_x),
    f("MAX_X", &Z::max_x),
    f("MIN_Z", &Z::min_z),
    f("MAX_Z", &Z::max_z),
    f("CAMERA_BOUND_DIST", &Z::camera_bound_dist),
    f("CRAWL_TRANSITION_TIME", &Z::crawl_transition_time),
    f("JUMP_FORCE", &Z::jump_force),
    f("DOUBLE_JUMP_FORCE", &Z::double_jump_force),
    f("SWING_BREAK_FORCE", &Z::swing_break_force),
    f("SWING_BREAK_DOUBLE_JUMP_FORCE", &Z::swing_break_double_jump_force),
    f("SWING_BREAK_MOMENTUM_FORCE", &Z::swing_break_momentum_force),
    f("JUMP_XZ_MOVE_SPEED", &Z::jump_xz_move_speed),
    f("DOUBLE_JUMP_XZ_MOVE_SPEED", &Z::double_jump_xz_move_speed),
    f("MAX_GRAVITY_MOD", &Z::max_gravity_mod),
    f("GRAVITY_MOD", &Z::gravity_mod),
    f("GRAVITY_MOD_SPEED", &Z::gravity_mod_speed),
    f("GRAVITY_VEL_CAP", &Z::gravity_vel_cap),
    f("VEHICLE_SUCKIN_RADIUS", &Z::vehicle_suckin_radius),
    f("VEHICLE_SUCKIN_VEL", &Z::vehicle_suckin_vel),
    b("ADV_GLIDER_CONTROLS", &Z::adv_glider_controls),
    f("MAX_GLIDER_HEAT", &Z::max_glider_heat),
    f("GLIDER_COOL_SPEED", &Z::glider_cool_speed),
    f("GUN_HEAT_SPEED", &Z::gun_heat_speed),
    f("BOMB_HEAT", &Z::bomb_heat),
    f("BLADE_HEAT", &Z::blade_heat),
    f("TURBO_HEAT_SPEED", &Z::turbo_heat_speed),
    {"ZIP_LINE_DAMAGE", name_kind::integer},
    f("ZIP_LINE_ATTACK_COST", &Z::zip_line_attack_cost),
    b("LOCK_CONTROLS", &Z::lock_controls),
    {"LOCK_CAMERA", name_kind::lock_camera, nullptr, &Z::lock_camera},
    f("COMBAT_CAMERA_CHECK_RADIUS", &Z::combat_camera_check_radius),
    f("RIDE_TIME", &Z::ride_time),
    f("RIDE_TIME_VAR", &Z::ride_time_var),
    f("GLIDER_RIDE_TIME", &Z::glider_ride_time),
    f("GLIDER_RIDE_TIME_VAR", &Z::glider_ride_time_var),
    f("GRELK_GLIDER_RIDE_TIME", &Z::grelk_glider_ride_time),
    f("GRELK_GLIDER_RIDE_TIME_VAR", &Z::grelk_glider_ride_time_var),
    f("WINGED_RIDE_TIME", &Z::winged_ride_time),
    f("WINGED_RIDE_TIME_VAR", &Z::winged_ride_time_var),
    t("GRELK_FORCE_THROW", &Z::grelk_force_throw),
};

// Taken from the table, so a new entry resizes the packed array along with it.
constexpr size_t run_name_count = sizeof(run_names) / sizeof(run_names[0]);

// The names packed once, on first use.
const std::array<packed_name, run_name_count>& packed_run_names() {
  // The static is filled by the lambda during the first call, and the language makes that
  // initialisation run once even with several threads. Slot i holds the packed form of
  // run_names[i]; find_run_name depends on the two orders matching.
  static const std::array<packed_name, run_name_count> packed = [] {
    std::array<packed_name, run_name_count> out;
    for (size_t i = 0; i < run_name_count; ++i) out[i] = packed_name(run_names[i].name);
    return out;
  }();
  return packed;
}

// A linear search over the packed names. The result points into the constant table, so it stays
// valid for the whole run; null means the name is not in the table, and the callers then ask the
// base class.
const run_name* find_run_name(const packed_name& name) {
  const auto& packed = packed_run_names();
  for (size_t i = 0; i < run_name_count; ++i) {
    if (packed[i] == name) return &run_names[i];
  }
  return nullptr;
}

}  // namespace

void zelvan_locomotion::set_max_swing_length_mod(float v) {
  // 1.05 becomes 1.1 and 1.5 stays 1.5. A NaN fails the comparison and so also ends as 1.1, which
  // it would not if the test were written the other way round as v < min.
  max_swing_length_mod = v >= min_max_swing_length_mod ? v : min_max_swing_length_mod;
}

// Compares the key with the table, case included, and the first match ends the search. A key
// without a match goes to the base class, so a key added to the table hides one of the same
// spelling there.
void zelvan_locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  for (const file_key& k : file_keys) {
    if (std::strcmp(key.c_str(), k.key) != 0) continue;
    switch (k.kind) {
      case key_kind::number: {
        // If the read leaves v untouched, a defined 0 is stored; for max_swing_length_mod the
        // setter then turns that 0 into 1.1.
        float v = 0.0f;
        file.read_float(v);
        // Two floats have setters of their own and must not be stored directly. set_num makes the
        // same choice, so a member given a setter later needs a branch in both places.
        if (k.number == &Z::max_swing_length_mod) {
          set_max_swing_length_mod(v);
        } else if (k.number == &Z::max_glider_heat) {
          set_max_glider_heat(v);
        } else {
          this->*k.number = v;
        }
        break;
      }
      case key_kind::integer:
        file.read_int(zip_line_damage);
        break;
      case key_kind::flag_on:
        this->*k.flag = 1;
        break;
      case key_kind::flag_off:
        this->*k.flag = 0;
        break;
    }
    return;
  }
  locomotion::handle_chunk(file, key);
}

// Returns true once a name from the table has been stored, even if a setter changed the value; for
// other names the base class gives the answer.
bool zelvan_locomotion::set_num(const packed_name& name, float value) {
  const run_name* r = find_run_name(name);
  if (r == nullptr) return locomotion::set_num(name, value);
  switch (r->kind) {
    case name_kind::number:
      if (r->number == &Z::max_glider_heat) {
        set_max_glider_heat(value);
      } else {
        // Stored without a range check, so a lower bound of the play area can end up above its
        // upper one. The clamp helpers give the lower bound in that case.
        this->*r->number = value;
      }
      break;
    case name_kind::flag:
      // 0.5 sets the flag, and so does a NaN, since it compares unequal to 0.0; -0.0 clears it.
      this->*r->flag = value != 0.0f ? 1 : 0;
      break;
    case name_kind::truncated_flag:
      // Here 0.5 truncates to 0 and clears the flag, while 1.0 and -1.0 set it.
      this->*r->flag = ftol_truncate(value) != 0 ? 1 : 0;
      break;
    case name_kind::integer:
      // 7.9 is stored as 7, so get_num then reports 7.0 and not the value that was written.
      zip_line_damage = ftol_truncate(value);
      break;
    case name_kind::lock_camera:
      set_lock_camera(value != 0.0f);
      break;
    case name_kind::swing_mod:
      set_max_swing_length_mod(value);
      break;
  }
  return true;
}

bool zelvan_locomotion::get_num(const packed_name& name, float& out) {
  const run_name* r = find_run_name(name);
  if (r == nullptr) return locomotion::get_num(name, out);
  // Must be tested first: the integer entry has neither pointer set and would otherwise reach the
  // flag branch with a null one. The number branch then serves plain floats and
  // MAX_SWING_LENGTH_MOD, and what remains are flags, LOCK_CAMERA among them.
  if (r->kind == name_kind::integer) {
    out = static_cast<float>(zip_line_damage);
  } else if (r->number != nullptr) {
    out = this->*r->number;
  } else {
    out = this->*r->flag != 0 ? 1.0f : 0.0f;
  }
  return true;
}

// Locking remembers the stick angle of that moment, and locking again while locked takes a new
// one. Unlocking clears the reverse toggle but leaves the remembered angle as it was.
void zelvan_locomotion::set_lock_camera(bool on) {
  lock_camera = on ? 1 : 0;
  if (on) {
    locked_stick_angle = stick_angle;
  } else {
    stick_reverse_toggle = 0;
  }
}

// The edges count as inside. Height is not looked at: min_height and max_height play no part here.
bool zelvan_locomotion::inside_play_area(const vector3d& p) const {
  return min_x <= p.x && p.x <= max_x && min_z <= p.z && p.z <= max_z;
}

// He must be past a side and facing further out across that same side. With max_x 100, x 101 and
// f.x -1 the x axis gives false, but being past max_z with f.z above 0 still makes the whole
// result true. A point exactly on an edge gives false.
bool zelvan_locomotion::heading_out_of_play_area(const vector3d& p, const vector3d& f) const {
  return (p.x < min_x && f.x < 0.0f) || (p.x > max_x && f.x > 0.0f) || (p.z < min_z && f.z < 0.0f) ||
         (p.z > max_z && f.z > 0.0f);
}

// Leaves y alone and ignores a null pointer. The lower bound is applied last, so it wins if the
// bounds are crossed.
void zelvan_locomotion::clamp_to_play_area(vector3d* p) const {
  if (p == nullptr) return;
  if (p->x > max_x) p->x = max_x;
  if (p->x < min_x) p->x = min_x;
  if (p->z > max_z) p->z = max_z;
  if (p->z < min_z) p->z = min_z;
}

// The play area shrunk by the margin on each side: 0 to 100 with a margin of 10 accepts 10 to 90.
// If the margin is more than half the width, no point is inside.
bool zelvan_locomotion::inside_camera_bounds(const vector3d& p) const {
  const float m = camera_bound_dist;
  return min_x + m <= p.x && p.x <= max_x - m && min_z + m <= p.z && p.z <= max_z - m;
}

// With 0 to 10 and a margin of 8 the limits are 8 and 2: x 5 first drops to 2, then rises to 8.
// inside_camera_bounds still rejects that 8, so a caller must not repeat the clamp until the test
// passes.
void zelvan_locomotion::clamp_to_camera_bounds(vector3d* p) const {
  if (p == nullptr) return;
  const float m = camera_bound_dist;
  // The lower bound goes last: a box narrower than twice the margin gives the lower bound.
  if (p->x > max_x - m) p->x = max_x - m;
  if (p->x < min_x + m) p->x = min_x + m;
  if (p->z > max_z - m) p->z = max_z - m;
  if (p->z < min_z + m) p->z = min_z + m;
}

}  // namespace zv
