#include "ai/combos/combo_table.h"

#include <cmath>
#include <cstring>

#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "frontend/frontend_services.h"
#include "frontend/settings_store.h"
#include "frontend/style/style_bonus.h"
#include "visual/anim_player.h"

namespace zv {

namespace {

// The bonus that opens every locked move.
constexpr int all_combos_bonus = 16;

struct flag_keyword {
  const char* key;
  uint32_t bit;
  bool set;
};

constexpr flag_keyword flag_keywords[] = {
    {"PRONE_HIT", COMBO_PRONE_HIT, true},
    {"SYNC_WOUNDED", COMBO_SYNC_WOUNDED, true},
    {"SYNC_DIST", COMBO_SYNC_DIST, true},
    {"SYNC_ANG", COMBO_SYNC_ANG, true},
    {"EXPLOSIVE", COMBO_EXPLOSIVE, true},
    {"R_HAND", COMBO_R_HAND, true},
    {"L_HAND", COMBO_L_HAND, true},
    {"R_FOOT", COMBO_R_FOOT, true},
    {"L_FOOT", COMBO_L_FOOT, true},
    {"TAUNT", COMBO_TAUNT, true},
    {"MULTI_HIT", COMBO_MULTI_HIT, true},
    {"SMALL_HIT", COMBO_SMALL_HIT, true},
    {"MEDIUM_HIT", COMBO_MEDIUM_HIT, true},
    {"BIG_HIT", COMBO_BIG_HIT, true},
    {"LARGE_HIT", COMBO_BIG_HIT, true},
    {"NON_SIGNAL", COMBO_NON_SIGNAL, true},
    {"MAINTAIN_ENEMY_FACING", COMBO_MAINTAIN_ENEMY_FACING, true},
    {"NON_ROTATE_SELF", COMBO_NON_ROTATE_SELF, true},
    {"TARGET_IGNORE_ARC", COMBO_TARGET_IGNORE_ARC, true},
    {"CALC_TARGET", COMBO_CALC_TARGET, true},
    {"NON_REQUIRE_TARGET", COMBO_NON_REQUIRE_TARGET, true},
    {"REQUIRE_TARGET", COMBO_NON_REQUIRE_TARGET, false},
    {"REQUIRE_HIT", COMBO_REQUIRE_HIT, true},
    {"NON_REQUIRE_HIT", COMBO_REQUIRE_HIT, false},
    {"AERIAL_ATTACK", COMBO_AERIAL_ATTACK, true},
    {"GROUND_ATTACK", COMBO_AERIAL_ATTACK, false},
    {"DISABLE_COLLISION", COMBO_DISABLE_COLLISION, true},
    {"ENABLE_COLLISION", COMBO_DISABLE_COLLISION, false},
    {"COMBO_BREAKER", COMBO_COMBO_BREAKER, true},
    {"NON_COMBO_BREAKER", COMBO_COMBO_BREAKER, false},
    {"FORCE_TWEEN", COMBO_FORCE_TWEEN, true},
    {"FORCE_NO_TWEEN", COMBO_FORCE_NO_TWEEN, true},
};

struct arc_keyword {
  const char* key;
  uint8_t bits;
};

constexpr arc_keyword arc_keywords[] = {
    {"TARGET_FRONT_ARC", ARC_FRONT}, {"TARGET_FORWARD_ARC", ARC_FRONT}, {"TARGET_REAR_ARC", ARC_REAR},
    {"TARGET_BACK_ARC", ARC_REAR},   {"TARGET_LEFT_ARC", ARC_LEFT},     {"TARGET_RIGHT_ARC", ARC_RIGHT},
    {"TARGET_360_ARC", ARC_ALL},
};

struct button_keyword {
  const char* key;
  int32_t button;
};

constexpr button_keyword button_keywords[] = {
    {"BUTTON_PUNCH", BUTTON_PUNCH}, {"PUNCH", BUTTON_PUNCH}, {"BUTTON_KICK", BUTTON_KICK}, {"KICK", BUTTON_KICK},
    {"BUTTON_JUMP", BUTTON_JUMP},   {"JUMP", BUTTON_JUMP},   {"BUTTON_WEB", BUTTON_WEB},   {"SPECIAL", BUTTON_WEB},
};

bool is(const pooled_string& upper, const char* key) { return std::strcmp(upper.c_str(), key) == 0; }

// Reads one file; the table is the caller's, already emptied or kept.
class combo_reader {
public:
  combo_reader(combo_table& table, chunk_file& file, const pooled_string& asked)
      : table_(table), file_(file), asked_(asked) {}

  void read() {
    file_.read_string(base_);
    if (!is(next_upper(), "MOVES:"))
      fatal_errorf("Combo file: '%s' does not have 'moves:' section first after animation base!", asked_.c_str());
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      if (!is(upper_case(token), "MOVE")) fatal_errorf("Combo file: '%s' error in 'moves:' section", asked_.c_str());
      read_move();
    }
    if (!is(next_upper(), "COMBOS:"))
      fatal_errorf("Combo file: '%s' does not have 'combos:' section first after 'moves:' section!", asked_.c_str());
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      if (!is(upper_case(token), "COMBO")) fatal_errorf("Combo file: '%s' error in 'combos:' section", asked_.c_str());
      read_combo();
    }
  }

private:
  pooled_string next() {
    pooled_string s;
    file_.read_string(s);
    return s;
  }
  pooled_string next_upper() { return upper_case(next()); }
  float next_float() {
    float f = 0.0f;
    file_.read_float(f);
    return f;
  }
  int32_t next_int() {
    int32_t i = 0;
    file_.read_int(i);
    return i;
  }

  void read_move() {
    const pooled_string name = next();
    combo_move m;
    m.name = packed_name::from_string(name);
    bool arc_given = false;
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      const pooled_string key = upper_case(token);
      if (move_flag(key, m.flags) || move_arc(key, m, arc_given)) continue;
      if (is(key, "ANIM")) {
        const pooled_string list = next() + get_anim_list_ext();
        m.anim = packed_name::from_string(list);
        if (auto load = get_anim_player_hooks().load) load(base_ + list);
      } else if (is(key, "WOUNDED_ANIM")) {
        m.wounded_anim = packed_name::from_string(next());
      } else if (is(key, "LOCK_NAME")) {
        m.lock_name = packed_name::from_string(next());
      } else if (is(key, "SCRIPT")) {
        m.script = lower_case(next());
      } else if (is(key, "DAMAGE")) {
        m.damage = next_int();
      } else if (is(key, "SWEET_ANG")) {
        m.sweet_angle = next_float();
      } else if (is(key, "SWEET_DIST")) {
        m.sweet_distance = next_float();
      } else if (is(key, "CODE_COMBO")) {
        m.code_combo = next_int();
      } else if (is(key, "TAUNT_CHANCE")) {
        m.taunt_chance = std::fmax(0.0f, std::fmin(1.0f, next_float()));
      } else if (is(key, "TARGET_ARC")) {
        m.target_arc = std::fabs(next_float() * 0.5f);
      } else if (is(key, "TARGET_ARC_DEG")) {
        m.target_arc = std::fabs(next_float() * 0.5f * 0.017453292f);
      } else if (is(key, "TARGET_RANGE_ADJUST")) {
        m.target_range_adjust = next_float();
      } else if (is(key, "DELAY")) {
        m.delay = next_float();
      } else if (is(key, "DURATION")) {
        m.duration = next_float();
      } else if (is(key, "PRONE_TIME")) {
        m.prone_time = next_float();
      } else if (is(key, "PRONE_TIME_VAR")) {
        m.prone_time_var = next_float();
      } else if (is(key, "STYLE_INFO")) {
        read_style(m);
      } else {
        warningf("Error reading '%s', unknown keyword '%s' in combo move '%s'", asked_.c_str(),
                 token.c_str(), name.c_str());
      }
    }
    if (m.anim == packed_name()) {
      warningf("Error reading '%s', combo move '%s' does not have an animation!", asked_.c_str(),
               name.c_str());
    }
    m.arc_mask &= ARC_ALL;
    if (m.arc_mask == ARC_ALL) m.flags |= COMBO_TARGET_IGNORE_ARC;
    m.target_arc_cos = std::cos(m.target_arc);
    table_.moves[m.name] = m;
  }

  static bool move_flag(const pooled_string& key, uint32_t& flags) {
    for (const flag_keyword& f : flag_keywords) {
      if (!is(key, f.key)) continue;
      flags = f.set ? flags | f.bit : flags & ~f.bit;
      return true;
    }
    return false;
  }

  // The first arc keyword of a move replaces the default front arc; later ones add to it.
  static bool move_arc(const pooled_string& key, combo_move& m, bool& arc_given) {
    for (const arc_keyword& a : arc_keywords) {
      if (!is(key, a.key)) continue;
      if (!arc_given) m.arc_mask &= static_cast<uint8_t>(~ARC_FRONT);
      arc_given = true;
      m.arc_mask |= a.bits;
      if (a.bits == ARC_ALL) m.flags |= COMBO_TARGET_IGNORE_ARC;
      return true;
    }
    return false;
  }

  // The style table has 53 entries: another index is warned about and left out (the move keeps it).
  void read_style(combo_move& m) {
    m.style_index = next_int();
    const pooled_string text_key = next();
    const float points = next_float();
    if (m.style_index < 0 || m.style_index >= style_bonus_count) {
      warningf("Error reading '%s', STYLE_INFO %d of combo move '%s' is not one of 0..%d", asked_.c_str(),
               m.style_index, m.name.c_str(), style_bonus_count - 1);
      return;
    }
    style_bonus_define(m.style_index, text_key.c_str(), points);
  }

  void check_chained(const pooled_string& name, const char* side) {
    if (table_.find_move(packed_name::from_string(name)).anim == packed_name()) {
      warningf("Error reading '%s', chaining (%s) combo move '%s' does not exist (or does not have an animation)!",
               asked_.c_str(), side, name.c_str());
    }
  }

  void read_combo() {
    const pooled_string from = next();
    if (!is(next_upper(), "TO")) fatal_errorf("Combo file: '%s' error in 'combos:' section", asked_.c_str());
    const pooled_string to = next();
    check_chained(from, "from");
    check_chained(to, "to");
    combo_link link;
    link.to_move = packed_name::from_string(to);
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      const pooled_string key = upper_case(token);
      if (is(key, "BUTTON_BEGIN_TIME") || is(key, "LISTEN_BEGIN_TIME")) {
        link.begin_time = next_float();
      } else if (is(key, "BUTTON_END_TIME") || is(key, "LISTEN_END_TIME")) {
        link.end_time = next_float();
      } else if (is(key, "ANIMATION_TIME")) {
        link.anim_time = next_float();
      } else if (is(key, "BUTTON") || is(key, "MOVE")) {
        const pooled_string button = next_upper();
        for (const button_keyword& b : button_keywords) {
          if (is(button, b.key)) link.button = b.button;
        }
      } else {
        fatal_errorf("MBO file error '%s' in '%s'", token.c_str(), asked_.c_str());
      }
    }
    table_.combos[packed_name::from_string(from)].push_back(link);
  }

  combo_table& table_;
  chunk_file& file_;
  const pooled_string& asked_;
  pooled_string base_;
};

// Whether a link may lead to the move: unlocked, or opened by the start-up flag, the bonus (when it
// counts) or a game info value that is missing or not 0.
bool move_open(const combo_move& m, bool bonus_counts) {
  if (m.lock_name == packed_name()) return true;
  if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::COMBOS_ENABLED])
    return true;
  if (bonus_counts) {
    auto get_bonus = get_frontend_services().get_bonus;
    if (get_bonus != nullptr && get_bonus(all_combos_bonus) != 0) return true;
  }
  settings_store* store = get_settings_store();
  float value = 0.0f;
  return store == nullptr || !store->get_num(m.lock_name, value) || value != 0.0f;
}

bool in_window(const combo_link& l, float time) { return time >= 0.0f && l.begin_time <= time && time <= l.end_time; }
bool before_anim_time(const combo_link& l, float time) {
  return l.anim_time < 0.0f || (time >= 0.0f && time <= l.anim_time);
}

}  // namespace

void combo_table::clear() {
  moves.clear();
  combos.clear();
}

void combo_table::copy_from(const combo_table& other) {
  moves = other.moves;
  combos = other.combos;
}

void combo_table::read(const pooled_string& file_name, bool append) {
  path_parts parts;
  split_path(parts, file_name);
  chunk_file file;
  // The file system's search paths find the file: the folder part is not used.
  file.open(parts.name + parts.extension, chunk_file::open_read | chunk_file::text_only);
  if (file.not_open()) {
    warningf("Combo file '%s' not found", file_name.c_str());
    return;
  }
  if (!append) clear();
  combo_reader(*this, file, file_name).read();
}

combo_move& combo_table::find_move(const packed_name& name) {
  auto it = moves.find(name);
  if (it == moves.end()) {
    combo_move m;
    m.name = name;
    it = moves.emplace(name, m).first;
  }
  return it->second;
}

const combo_link* combo_table::find_combo(const packed_name& from, int32_t button, float time, bool nothing_queued,
                                          bool timed) {
  for (const combo_link& l : combos[from]) {
    if (!move_open(find_move(l.to_move), true) || l.button != button) continue;
    if (timed ? nothing_queued && in_window(l, time) : !nothing_queued || before_anim_time(l, time)) return &l;
  }
  return nullptr;
}

int combo_table::count_combos(const packed_name& from, float time, bool timed) {
  int n = 0;
  for (const combo_link& l : combos[from]) {
    if (!move_open(find_move(l.to_move), false)) continue;
    if (timed ? in_window(l, time) : before_anim_time(l, time)) ++n;
  }
  return n;
}

combo_move combo_table::find_move_by_lock(const packed_name& lock_name) const {
  for (const auto& [name, m] : moves) {
    if (m.lock_name == lock_name) return m;
  }
  fatal_error_cstr("Nonexistent lock name for combo.");
}

}  // namespace zv
