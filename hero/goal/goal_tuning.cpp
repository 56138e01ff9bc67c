// The hero goal's tuning: the AI-file keys of "zelvanx:", the run-time names and the copy of one
// goal's tuning into another.
#include <cmath>
#include <cstring>

#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "frontend/frontend_services.h"
#include "hero/goal/zelvan_ai_goal.h"

namespace zv {

namespace {

using G = zelvan_ai_goal;

// Decides which member pointer of a row is live and how a run-time value converts: a number keeps
// the float as given, an integer truncates it, and a flag or ability reduces it to 0 or 1.
// set_field and get_field switch over it, and handle_chunk and copy_tuning branch on it as well,
// so a new kind has to be handled in all four.
enum class kind : uint8_t { ability, flag, integer, number };

// One tuning field: its AI-file key and run-time name (null where it has none) and where it lives.
struct tuning_row {
  // A null key keeps the row out of the AI file: row_of_key skips it. The field may still be
  // reached by keys that handle_chunk tests itself, as constant_targetting is.
  const char* key;
  const char* name;
  kind k;
  // The pointer that matches k is set and the other two stay null; an ability row leaves all three
  // null and uses the index instead. Look at k before following one of them.
  float G::*number = nullptr;
  int32_t G::*integer = nullptr;
  uint8_t G::*flag = nullptr;
  // Index into ability_enabled; -1 marks rows of the other kinds, where it must not be used as an
  // index.
  int32_t ability = -1;
};

// The four builders fill the aggregate in member order, so a row cannot pair a kind with the wrong
// pointer. Reordering the members of tuning_row means reordering these lists too. The WEB_TIE row,
// for example, gets three null pointers and the index G::WEB_TIE.
constexpr tuning_row ability_row(const char* key, const char* name, int32_t index) {
  return {key, name, kind::ability, nullptr, nullptr, nullptr, index};
}
constexpr tuning_row number_row(const char* key, const char* name, float G::*field) {
  return {key, name, kind::number, field, nullptr, nullptr, -1};
}
constexpr tuning_row integer_row(const char* key, const char* name, int32_t G::*field) {
  return {key, name, kind::integer, nullptr, field, nullptr, -1};
}
// The uint8_t member type keeps a flag from being entered as an integer row by mistake: a pointer
// to such a member does not convert to int32_t G::*.
constexpr tuning_row flag_row(const char* key, const char* name, uint8_t G::*field) {
  return {key, name, kind::flag, nullptr, nullptr, field, -1};
}

// The plain fields, in table order. WEBBING, the lock-on angle, the power-up readings, the
// switch pairs, the trail keys and the icons have their own code.
const tuning_row rows[] = {
    ability_row("web_tie_enabled", "WEB_TIE_ENABLED", G::WEB_TIE),
    ability_row("web_spikes_enabled", "WEB_SPIKES_ENABLED", G::WEB_SPIKES),
    ability_row("adv_web_spikes_enabled", "ADV_WEB_SPIKES_ENABLED", G::ADV_WEB_SPIKES),
    ability_row("web_dome_enabled", "WEB_DOME_ENABLED", G::WEB_DOME),
    ability_row("adv_web_dome_enabled", "ADV_WEB_DOME_ENABLED", G::ADV_WEB_DOME),
    ability_row("impact_web_enabled", "IMPACT_WEB_ENABLED", G::IMPACT_WEB),
    ability_row("adv_impact_web_enabled", "ADV_IMPACT_WEB_ENABLED", G::ADV_IMPACT_WEB),
    ability_row("web_laser_enabled", "WEB_LASER_ENABLED", G::WEB_LASER),
    ability_row("web_yank_enabled", "WEB_YANK_ENABLED", G::WEB_YANK),
    ability_row("jump_attack_enabled", "JUMP_ATTACK_ENABLED", G::JUMP_ATTACK),
    ability_row("swing_attack_enabled", "SWING_ATTACK_ENABLED", G::SWING_ATTACK),
    flag_row(nullptr, "LOCK_USE_LOS", &G::lock_use_los),
    integer_row("impact_web_damage", "IMPACT_WEB_DAMAGE", &G::impact_web_damage),
    integer_row("adv_impact_web_damage", "ADV_IMPACT_WEB_DAMAGE", &G::adv_impact_web_damage),
    flag_row(nullptr, "CONSTANT_TARGETTING", &G::constant_targetting),
    number_row("max_web_tieup_length", "WEB_TIEUP_LENGTH", &G::max_web_tieup_length),
    number_row("max_web_yank_length", "WEB_YANK_LENGTH", &G::max_web_yank_length),
    number_row("web_cost_mod", "WEB_COST_MOD", &G::web_cost_mod),
    number_row("impact_web_cost", "IMPACT_WEB_COST", &G::impact_web_cost),
    number_row("adv_impact_web_cost", "ADV_IMPACT_WEB_COST", &G::adv_impact_web_cost),
    number_row("impact_web_charge_cost", "IMPACT_WEB_CHARGE_COST", &G::impact_web_charge_cost),
    number_row("adv_impact_web_charge_time", "ADV_IMPACT_WEB_CHARGE_TIME", &G::adv_impact_web_charge_time),
    number_row("web_dome_cost", "WEB_DOME_COST", &G::web_dome_cost),
    number_row("adv_web_dome_cost", "ADV_WEB_DOME_COST", &G::adv_web_dome_cost),
    number_row("web_spikes_cost", "WEB_SPIKES_COST", &G::web_spikes_cost),
    number_row("adv_web_spikes_cost", "ADV_WEB_SPIKES_COST", &G::adv_web_spikes_cost),
    number_row("web_yank_cost", "WEB_YANK_COST", &G::web_yank_cost),
    integer_row("web_yank_damage", "WEB_YANK_DAMAGE", &G::web_yank_damage),
    number_row("web_tieup_cost", "WEB_TIEUP_COST", &G::web_tieup_cost),
    number_row("web_shot_cost", "WEB_SHOT_COST", &G::web_shot_cost),
    number_row("web_laser_cost", "WEB_LASER_COST", &G::web_laser_cost),
    number_row("web_swing_cost", "WEB_SWING_COST", &G::web_swing_cost_value),
    number_row("web_zip_cost", "WEB_ZIP_COST", &G::web_zip_cost_value),
    number_row("web_charge_level", "WEB_CHARGE_LEVEL", &G::web_charge_level),
    number_row("web_charge_rate", "WEB_CHARGE_RATE", &G::web_charge_rate),
    number_row("web_spike_damage_mod", "WEB_SPIKE_DAMAGE_MOD", &G::web_spike_damage_mod),
    number_row("adv_web_spike_damage_mod", "ADV_WEB_SPIKE_DAMAGE_MOD", &G::adv_web_spike_damage_mod),
    number_row("web_laser_damage", "WEB_LASER_DAMAGE", &G::web_laser_damage),
    number_row("web_dome_damage", "WEB_DOME_DAMAGE", &G::web_dome_damage),
    number_row("adv_web_dome_damage", "ADV_WEB_DOME_DAMAGE", &G::adv_web_dome_damage),
    number_row("web_dome_range", "WEB_DOME_RANGE", &G::web_dome_range),
    number_row("adv_web_dome_range", "ADV_WEB_DOME_RANGE", &G::adv_web_dome_range),
    number_row("web_dome_duration", "WEB_DOME_DURATION", &G::web_dome_duration),
    number_row("adv_web_dome_duration", "ADV_WEB_DOME_DURATION", &G::adv_web_dome_duration),
    number_row("nuke_web_damage_mod", "NUKE_WEB_DAMAGE_MOD", &G::nuke_web_damage_mod),
    number_row("strength_damage_mod", "STRENGTH_DAMAGE_MOD", &G::strength_damage_mod),
    number_row("nuke_web_duration", "NUKE_WEB_DURATION", &G::nuke_web_duration),
    number_row("strength_duration", "STRENGTH_DURATION", &G::strength_duration),
    number_row("web_laser_lockon_dist", "WEB_LASER_LOCKON_DIST", &G::web_laser_lockon_dist),
    number_row(nullptr, "LOCKON_STEEP_OFF_ABOVE_DIST", &G::lockon_steep_off_above_dist),
    number_row(nullptr, "LOCKON_STEEP_OFF_BELOW_DIST", &G::lockon_steep_off_below_dist),
    number_row(nullptr, "LOCKON_STEEP_OFF_PERCENT", &G::lockon_steep_off_percent),
    number_row(nullptr, "LOCKON_REENGAGE_TIME", &G::lockon_reengage_time),
    flag_row(nullptr, "ALLOW_PUTDOWN", &G::allow_putdown),
    flag_row(nullptr, "ALLOW_GRENADE_OVERRIDE", &G::allow_grenade_override),
    number_row("jump_attack_time", "JUMP_ATTACK_TIME", &G::jump_attack_time),
    number_row("combo_damage_mod", "COMBO_DAMAGE_MOD", &G::combo_damage_mod),
    number_row("tie_speed_mod", "TIE_SPEED_MOD", &G::tie_speed_mod),
    number_row("tie_breakout_speed_mod", "TIE_BREAKOUT_SPEED_MOD", &G::tie_breakout_speed_mod),
    number_row("prone_invulnerable_time", "PRONE_INVULNERABLE_TIME", &G::prone_invulnerable_time),
};

// The order is the index into trail_colors and must match the marker pairs of update_limb_trails,
// which takes 2 * i for the limb and 2 * i + 1 for its upper part. Right foot, i = 2, uses entries
// 4 and 5: r_foot and r_leg.
constexpr const char* trail_keys[G::TRAIL_COUNT] = {"r_hand_trail_color", "r_arm_trail_color", "l_hand_trail_color",
                                                     "l_arm_trail_color",  "r_foot_trail_color", "r_leg_trail_color",
                                                     "l_foot_trail_color", "l_leg_trail_color"};

// Angles are stored as cosines of radians, so degrees are converted on the way in and again on the
// way out: 60 degrees is kept as about 0.5 and reads back as about 60.
constexpr float deg_to_rad = 0.017453292f;
constexpr float rad_to_deg = 57.295776f;

// Linear search, first match wins. Null is a normal answer: it sends handle_chunk on to the keys
// that have their own code.
const tuning_row* row_of_key(const pooled_string& key) {
  for (const tuning_row& r : rows) {
    if (r.key != nullptr && key == r.key) return &r;
  }
  return nullptr;
}

// Compares packed names, so the row's text is packed anew at each step of the search. The text is
// not tested for null, so a row added to the table needs a run-time name.
const tuning_row* row_of_name(const packed_name& name) {
  for (const tuning_row& r : rows) {
    if (name == packed_name(r.name)) return &r;
  }
  return nullptr;
}

// Truncation comes before the test, so 0.5 switches off, while 1.0 and -1.0 switch on.
uint8_t as_switch(float v) { return ftol_truncate(v) != 0 ? 1 : 0; }

// A colour channel of the file: clamped to 0..255, then truncated.
uint32_t channel(float v) {
  // The comparison is negated so that NaN, which fails every ordering, enters the branch too. 300
  // becomes 255 here.
  if (!(v <= 255.0f)) v = v != v ? 0.0f : 255.0f;  // NaN reads as 0
  // Must precede the cast: converting a negative float to an unsigned integer is undefined. -5
  // becomes 0.
  if (v < 0.0f) v = 0.0f;
  return static_cast<uint32_t>(v);
}

// The lock-on cone's cosine, kept finite for a value that has none.
float cone_cos(float radians) {
  const float c = std::cos(radians);
  // The cosine of an infinite angle is NaN, and a NaN limit would fail every comparison in
  // update_laser_lock. 1.0 stands for a cone of zero width.
  return std::isfinite(c) ? c : 1.0f;
}

// Writes the one field the row names, converting by kind: 12.9 for IMPACT_WEB_DAMAGE stores 12,
// and 2.0 for a flag stores 1. The value is not checked against any range.
void set_field(G& g, const tuning_row& r, float v) {
  switch (r.k) {
    case kind::ability: g.ability_enabled[r.ability] = as_switch(v); break;
    case kind::flag: g.*r.flag = as_switch(v); break;
    case kind::integer: g.*r.integer = ftol_truncate(v); break;
    case kind::number: g.*r.number = v; break;
  }
}

// Mirror of set_field. Switches come back as exactly 0 or 1, whatever nonzero byte is stored.
float get_field(const G& g, const tuning_row& r) {
  switch (r.k) {
    case kind::ability: return g.ability_enabled[r.ability] != 0 ? 1.0f : 0.0f;
    case kind::flag: return g.*r.flag != 0 ? 1.0f : 0.0f;
    // A float holds whole numbers exactly up to 16777216; larger ones may be rounded. That is why
    // copy_tuning does not send integers through here.
    case kind::integer: return static_cast<float>(g.*r.integer);
    case kind::number: return g.*r.number;
  }
  // Reached only by a kind outside the enumerators, since the four cases above all return.
  return 0.0f;
}

// The HUD's pictures: "interface\tga\" and the name.
void load_icon(bool head, const pooled_string& name) {
  const frontend_services& f = get_frontend_services();
  // Either service may be absent, in which case the name has been read from the file but has no
  // further effect.
  auto set = head ? f.set_head_icon : f.set_stealth_icon;
  if (set != nullptr) set(name.c_str());
}

}  // namespace

// Tries the table first, then the trail colours, then the keys with their own code, and leaves the
// rest to idle_goal. A branch whose key carries a value has to read it in full, even if it goes
// unused, or the next read would start in the middle of this entry.
void zelvan_ai_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (const tuning_row* r = row_of_key(key)) {
    // The kind also fixes how the value is read: number rows read a float, the other kinds an int.
    if (r->k == kind::number) {
      file.read_float(this->*r->number);
    } else {
      int32_t v = 0;
      file.read_int(v);
      if (r->k == kind::integer) {
        // Stored directly and not through set_field, which takes a float and could round a large
        // integer.
        this->*r->integer = v;
      } else {
        // File switches count as on for any nonzero integer; reducing them to 1 or 0 first keeps
        // the trip through float exact.
        set_field(*this, *r, v != 0 ? 1.0f : 0.0f);
      }
    }
    return;
  }
  for (int32_t i = 0; i < TRAIL_COUNT; ++i) {
    if (key == trail_keys[i]) {
      float red = 0.0f, green = 0.0f, blue = 0.0f;
      file.read_float(red);
      file.read_float(green);
      file.read_float(blue);
      // Packs the colour as alpha, red, green, blue from the top byte down, with alpha fixed at
      // 0xFF. Since channel stays within 0..255, the sums cannot carry into the next byte. Red
      // 255, green 128, blue 0 gives 0xFFFF8000.
      trail_colors[i] = 0xFF000000u + channel(red) * 65536u + channel(green) * 256u + channel(blue);
      return;
    }
  }
  if (key == "web_laser_lockon_ang" || key == "web_laser_lockon_ang_deg") {
    float a = 0.0f;
    file.read_float(a);
    // Both keys end in the same field; the plain one takes radians, the _deg one degrees. Keeping
    // the cosine lets the lock test compare a dot product without calling acos.
    web_laser_lockon_cos = cone_cos(key == "web_laser_lockon_ang" ? a : a * deg_to_rad);
  } else if (key == "trail_alpha") {
    int32_t a = 0;
    file.read_int(a);
    // Clamped to a byte's range: -3 becomes 0 and 400 becomes 255.
    trail_alpha = a < 0 ? 0 : a > 255 ? 255 : a;
  } else if (key == "additive_trails") {
    // This key and the paired switches below carry no value. The key itself is the setting, so
    // nothing is read, and if both of a pair appear the later one wins.
    trail_blend = 1;
  } else if (key == "non_additive_trails" || key == "blended_trails") {
    trail_blend = 0;
  } else if (key == "constant_targetting" || key == "normal_targetting") {
    constant_targetting = key == "constant_targetting" ? 1 : 0;
  } else if (key == "allow_grenade_override" || key == "disallow_grenade_override") {
    allow_grenade_override = key == "allow_grenade_override" ? 1 : 0;
  } else if (key == "head_icon" || key == "stealth_icon") {
    pooled_string name;
    file.read_string(name);
    load_icon(key == "head_icon", name);
  } else {
    idle_goal::handle_chunk(file, key);
  }
}

// Run-time counterpart of handle_chunk, by name and with floats throughout. Returns true once a
// name is handled here; unknown names get idle_goal's answer.
bool zelvan_ai_goal::set_num(const packed_name& name, float value) {
  if (const tuning_row* r = row_of_name(name)) {
    set_field(*this, *r, value);
    return true;
  }
  if (name == packed_name("WEBBING")) {
    // Goes through set_webbing and not straight into webbing_value, unlike the table fields, which
    // are written without a setter.
    set_webbing(value);
  } else if (name == packed_name("WEB_LASER_LOCKON_ANG")) {
    web_laser_lockon_cos = cone_cos(value);
  } else if (name == packed_name("WEB_LASER_LOCKON_ANG_DEG")) {
    web_laser_lockon_cos = cone_cos(value * deg_to_rad);
  } else {
    return idle_goal::set_num(name, value);
  }
  return true;
}

// Leaves out untouched for a name it does not know and passes the question to idle_goal.
// STRENGTH_POWERUP and NUKE_WEB can be read here but have no branch in set_num, so setting them
// falls through to idle_goal.
bool zelvan_ai_goal::get_num(const packed_name& name, float& out) {
  if (const tuning_row* r = row_of_name(name)) {
    out = get_field(*this, *r);
    return true;
  }
  if (name == packed_name("WEBBING")) {
    out = webbing_value;
  } else if (name == packed_name("WEB_LASER_LOCKON_ANG")) {
    // The angle is rebuilt from its cosine, so it comes back within 0..pi: a cone set to -30
    // degrees reads as 30, and one set to 270 reads as 90.
    out = std::acos(web_laser_lockon_cos);
  } else if (name == packed_name("WEB_LASER_LOCKON_ANG_DEG")) {
    out = std::acos(web_laser_lockon_cos) * rad_to_deg;
  } else if (name == packed_name("STRENGTH_POWERUP")) {
    // Reported as a switch taken from the remaining time, not as the time itself.
    out = strength_time > 0.0f ? 1.0f : 0.0f;
  } else if (name == packed_name("NUKE_WEB")) {
    out = nuke_web_time > 0.0f ? 1.0f : 0.0f;
  } else {
    return idle_goal::get_num(name, out);
  }
  return true;
}

// Copies the table rows, then the laser cone and trail settings that have no row, and ends with
// copy_settings. A tuning field that is added without a row needs its own line here, or a copy
// keeps its old value.
void zelvan_ai_goal::copy_tuning(const zelvan_ai_goal& from) {
  // Every row but those a clone keeps fresh.
  for (const tuning_row& r : rows) {
    // The prefix test needs the name to begin with LOCKON_, so it leaves out the steep-off and
    // re-engage rows but still copies WEB_LASER_LOCKON_DIST and LOCK_USE_LOS. Renaming or adding a
    // row with that prefix changes what is copied.
    if (r.name != nullptr && (std::strncmp(r.name, "LOCKON_", 7) == 0 || std::strcmp(r.name, "ALLOW_PUTDOWN") == 0 ||
                              std::strcmp(r.name, "JUMP_ATTACK_TIME") == 0)) {
      continue;
    }
    if (r.k == kind::integer) {
      // Copied as an integer to keep all its bits: 16777217 would come back from a float as
      // 16777216.
      this->*r.integer = from.*r.integer;
    } else {
      // Numbers pass through unchanged; flags and abilities arrive normalised to 0 or 1.
      set_field(*this, r, get_field(from, r));
    }
  }
  web_laser_lockon_cos = from.web_laser_lockon_cos;
  trail_blend = from.trail_blend;
  trail_alpha = from.trail_alpha;
  for (int32_t i = 0; i < TRAIL_COUNT; ++i) trail_colors[i] = from.trail_colors[i];
  copy_settings(from);
}

}  // namespace zv
