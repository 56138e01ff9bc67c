/*
 * Reads combo files into a table of moves and, for each move, the list of links that lead on from
 * it, then answers which link a button press may follow at a given moment. combo_reader fills the
 * table in one pass; the moves must come first in the file because each link is checked against
 * them as it is read. Unknown move keywords and missing animations only warn, while a broken
 * section structure is fatal. The link queries share the timing tests and move_open, which decides
 * on locks. They go through find_move, which adds a blank move for an unknown name, so even a
 * query can grow the table.
 */
#include "ai/combos/combo_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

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

// What a keyword of a move does: a flag set or cleared, arc bits added, or one of the valued keys.
enum class move_key : uint8_t {
  flag,
  arc,
  anim,
  wounded_anim,
  lock_name,
  script,
  damage,
  sweet_ang,
  sweet_dist,
  code_combo,
  taunt_chance,
  target_arc,
  target_arc_deg,
  target_range_adjust,
  delay,
  duration,
  prone_time,
  prone_time_var,
  style_info,
};

// Opposite keywords share one bit: GROUND_ATTACK clears what AERIAL_ATTACK sets, so the later of
// the two in a move wins. For the valued keys bits stays 0 and is not used.
struct move_keyword {
  std::string_view key;
  move_key kind;
  uint32_t bits = 0;  // the flag bit or the arc bits
  bool set = true;    // a flag keyword sets its bit (else clears it)
};

// Every keyword of a move, in byte order for the look-up.
constexpr move_keyword move_keywords[] = {
    {"AERIAL_ATTACK", move_key::flag, COMBO_AERIAL_ATTACK},
    {"ANIM", move_key::anim},
    {"BIG_HIT", move_key::flag, COMBO_BIG_HIT},
    {"CALC_TARGET", move_key::flag, COMBO_CALC_TARGET},
    {"CODE_COMBO", move_key::code_combo},
    {"COMBO_BREAKER", move_key::flag, COMBO_COMBO_BREAKER},
    {"DAMAGE", move_key::damage},
    {"DELAY", move_key::delay},
    {"DISABLE_COLLISION", move_key::flag, COMBO_DISABLE_COLLISION},
    {"DURATION", move_key::duration},
    {"ENABLE_COLLISION", move_key::flag, COMBO_DISABLE_COLLISION, false},
    {"EXPLOSIVE", move_key::flag, COMBO_EXPLOSIVE},
    {"FORCE_NO_TWEEN", move_key::flag, COMBO_FORCE_NO_TWEEN},
    {"FORCE_TWEEN", move_key::flag, COMBO_FORCE_TWEEN},
    {"GROUND_ATTACK", move_key::flag, COMBO_AERIAL_ATTACK, false},
    {"LARGE_HIT", move_key::flag, COMBO_BIG_HIT},
    {"LOCK_NAME", move_key::lock_name},
    {"L_FOOT", move_key::flag, COMBO_L_FOOT},
    {"L_HAND", move_key::flag, COMBO_L_HAND},
    {"MAINTAIN_ENEMY_FACING", move_key::flag, COMBO_MAINTAIN_ENEMY_FACING},
    {"MEDIUM_HIT", move_key::flag, COMBO_MEDIUM_HIT},
    {"MULTI_HIT", move_key::flag, COMBO_MULTI_HIT},
    {"NON_COMBO_BREAKER", move_key::flag, COMBO_COMBO_BREAKER, false},
    {"NON_REQUIRE_HIT", move_key::flag, COMBO_REQUIRE_HIT, false},
    {"NON_REQUIRE_TARGET", move_key::flag, COMBO_NON_REQUIRE_TARGET},
    {"NON_ROTATE_SELF", move_key::flag, COMBO_NON_ROTATE_SELF},
    {"NON_SIGNAL", move_key::flag, COMBO_NON_SIGNAL},
    {"PRONE_HIT", move_key::flag, COMBO_PRONE_HIT},
    {"PRONE_TIME", move_key::prone_time},
    {"PRONE_TIME_VAR", move_key::prone_time_var},
    {"REQUIRE_HIT", move_key::flag, COMBO_REQUIRE_HIT},
    {"REQUIRE_TARGET", move_key::flag, COMBO_NON_REQUIRE_TARGET, false},
    {"R_FOOT", move_key::flag, COMBO_R_FOOT},
    {"R_HAND", move_key::flag, COMBO_R_HAND},
    {"SCRIPT", move_key::script},
    {"SMALL_HIT", move_key::flag, COMBO_SMALL_HIT},
    {"STYLE_INFO", move_key::style_info},
    {"SWEET_ANG", move_key::sweet_ang},
    {"SWEET_DIST", move_key::sweet_dist},
    {"SYNC_ANG", move_key::flag, COMBO_SYNC_ANG},
    {"SYNC_DIST", move_key::flag, COMBO_SYNC_DIST},
    {"SYNC_WOUNDED", move_key::flag, COMBO_SYNC_WOUNDED},
    {"TARGET_360_ARC", move_key::arc, ARC_ALL},
    {"TARGET_ARC", move_key::target_arc},
    {"TARGET_ARC_DEG", move_key::target_arc_deg},
    {"TARGET_BACK_ARC", move_key::arc, ARC_REAR},
    {"TARGET_FORWARD_ARC", move_key::arc, ARC_FRONT},
    {"TARGET_FRONT_ARC", move_key::arc, ARC_FRONT},
    {"TARGET_IGNORE_ARC", move_key::flag, COMBO_TARGET_IGNORE_ARC},
    {"TARGET_LEFT_ARC", move_key::arc, ARC_LEFT},
    {"TARGET_RANGE_ADJUST", move_key::target_range_adjust},
    {"TARGET_REAR_ARC", move_key::arc, ARC_REAR},
    {"TARGET_RIGHT_ARC", move_key::arc, ARC_RIGHT},
    {"TAUNT", move_key::flag, COMBO_TAUNT},
    {"TAUNT_CHANCE", move_key::taunt_chance},
    {"WOUNDED_ANIM", move_key::wounded_anim},
};

// Demands strictly rising keys, so a duplicate fails the build as well as a misplaced entry. The
// underscore sorts after the capital letters, which is why L_FOOT stands after LOCK_NAME; a key
// that is the start of another, such as TARGET_ARC, comes before it.
constexpr bool in_byte_order(const move_keyword* k, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    if (!(k[i - 1].key < k[i].key)) return false;
  }
  return true;
}
static_assert(in_byte_order(move_keywords, std::size(move_keywords)), "the look-up bisects the table");

// The bisection yields the first key not less than the one asked for, which for an unknown key is
// merely a neighbour or the end, hence both tests before it is returned.
const move_keyword* find_move_keyword(std::string_view key) {
  const auto* end = std::end(move_keywords);
  const auto* it = std::lower_bound(std::begin(move_keywords), end, key,
                                    [](const move_keyword& k, std::string_view v) { return k.key < v; });
  return it != end && it->key == key ? it : nullptr;
}

struct button_keyword {
  const char* key;
  int32_t button;
};

// Each button has two accepted names, matched against an upper-cased token, so entries here must
// be in capitals.
constexpr button_keyword button_keywords[] = {
    {"BUTTON_PUNCH", BUTTON_PUNCH}, {"PUNCH", BUTTON_PUNCH}, {"BUTTON_KICK", BUTTON_KICK}, {"KICK", BUTTON_KICK},
    {"BUTTON_JUMP", BUTTON_JUMP},   {"JUMP", BUTTON_JUMP},   {"BUTTON_WEB", BUTTON_WEB},   {"SPECIAL", BUTTON_WEB},
};

// A token upper-cased in place for the keyword tests: every keyword fits, so a longer token is
// marked and matches none.
class upper_key {
public:
  // Up to 31 characters fit beside the terminator. For a longer token the loop stops with text
  // left over, and size_ is set to 32, a length no stored text can have, as the mark.
  explicit upper_key(const pooled_string& token) {
    const char* t = token.c_str();
    size_t n = 0;
    for (; t[n] != '\0' && n < sizeof text_ - 1; ++n) {
      // toupper is undefined for negative values, so a char above 127 has to go through unsigned
      // char first.
      text_[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[n])));
    }
    size_ = t[n] == '\0' ? n : sizeof text_;
    text_[n] = '\0';
  }
  // The upper-cased text; a token too long for the keywords reads as no keyword.
  std::string_view view() const { return size_ < sizeof text_ ? std::string_view(text_, size_) : std::string_view(); }
  // The size test keeps an overlong token from matching by its first 31 characters alone.
  bool operator==(const char* key) const { return size_ < sizeof text_ && std::strcmp(text_, key) == 0; }

private:
  char text_[32];
  size_t size_ = 0;
};

// Reads one file; the table is the caller's, already emptied or kept.
class combo_reader {
public:
  // Table, file and name are held by reference and must outlive the reader; combo_table::read uses
  // it as a temporary within one statement.
  combo_reader(combo_table& table, chunk_file& file, const pooled_string& asked)
      : table_(table), file_(file), asked_(asked) {}

  // The expected layout is the animation base, "moves:" with its MOVE entries up to a chunkend,
  // then "combos:" with its COMBO entries up to a chunkend. Whatever follows is not read.
  void read() {
    // Kept for the whole file, as it is put in front of every animation name that is loaded.
    file_.read_string(base_);
    if (!(upper_key(next()) == "MOVES:"))
      fatal_errorf("Combo file: '%s' does not have 'moves:' section first after animation base!", asked_.c_str());
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      if (!(upper_key(token) == "MOVE")) fatal_errorf("Combo file: '%s' error in 'moves:' section", asked_.c_str());
      read_move();
    }
    if (!(upper_key(next()) == "COMBOS:"))
      fatal_errorf("Combo file: '%s' does not have 'combos:' section first after 'moves:' section!", asked_.c_str());
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      if (!(upper_key(token) == "COMBO")) fatal_errorf("Combo file: '%s' error in 'combos:' section", asked_.c_str());
      read_combo();
    }
  }

private:
  pooled_string next() {
    pooled_string s;
    file_.read_string(s);
    return s;
  }
  // The value starts at 0 so that a read that stores nothing still returns something defined.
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

  // Gathers the move in a local that starts from the defaults and stores it only at its chunkend,
  // since some fields depend on all the keywords and these may come in any order.
  void read_move() {
    const pooled_string name = next();
    combo_move m;
    m.name = packed_name::from_string(name);
    bool arc_given = false;
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      const move_keyword* k = find_move_keyword(upper_key(token).view());
      if (k == nullptr) {
        warningf("Error reading '%s', unknown keyword '%s' in combo move '%s'", asked_.c_str(),
                 token.c_str(), name.c_str());
        // Only the keyword itself is skipped. A value behind it is taken as the next keyword, so
        // an unknown key with a number after it gives two warnings.
        continue;
      }
      switch (k->kind) {
        case move_key::flag:
          m.flags = k->set ? m.flags | k->bits : m.flags & ~k->bits;
          break;
        case move_key::arc:
          // The first arc keyword of a move replaces the default front arc; later ones add to it.
          if (!arc_given) m.arc_mask &= static_cast<uint8_t>(~ARC_FRONT);
          arc_given = true;
          // TARGET_LEFT_ARC followed by TARGET_REAR_ARC thus ends with left and rear but no front;
          // to keep the front, the move has to name it too.
          m.arc_mask |= static_cast<uint8_t>(k->bits);
          if (k->bits == ARC_ALL) m.flags |= COMBO_TARGET_IGNORE_ARC;
          break;
        case move_key::anim: {
          // The move stores the list name with its extension but without the base, while the load
          // hook gets the base as well. Loading is asked for during reading, and is left out when
          // no hook is set.
          const pooled_string list = next() + get_anim_list_ext();
          m.anim = packed_name::from_string(list);
          if (auto load = get_anim_player_hooks().load) load(base_ + list);
          break;
        }
        case move_key::wounded_anim: m.wounded_anim = packed_name::from_string(next()); break;
        case move_key::lock_name: m.lock_name = packed_name::from_string(next()); break;
        case move_key::script: m.script = lower_case(next()); break;
        case move_key::damage: m.damage = next_int(); break;
        case move_key::sweet_ang: m.sweet_angle = next_float(); break;
        case move_key::sweet_dist: m.sweet_distance = next_float(); break;
        case move_key::code_combo: m.code_combo = next_int(); break;
        // Clamped to 0..1, so 1.5 in the file counts as 1.
        case move_key::taunt_chance: m.taunt_chance = std::fmax(0.0f, std::fmin(1.0f, next_float())); break;
        case move_key::target_arc: m.target_arc = std::fabs(next_float() * 0.5f); break;
        // The file gives the full width of the arc and the move keeps half of it, in radians: 90
        // degrees become 0.785, and target_arc_cos below becomes 0.707. A negative width counts
        // like a positive one.
        case move_key::target_arc_deg: m.target_arc = std::fabs(next_float() * 0.5f * 0.017453292f); break;
        case move_key::target_range_adjust: m.target_range_adjust = next_float(); break;
        case move_key::delay: m.delay = next_float(); break;
        case move_key::duration: m.duration = next_float(); break;
        case move_key::prone_time: m.prone_time = next_float(); break;
        case move_key::prone_time_var: m.prone_time_var = next_float(); break;
        case move_key::style_info: read_style(m); break;
      }
    }
    // The move is stored all the same. A combo that names it later is warned about too, because
    // check_chained takes a move without an animation for a missing one.
    if (m.anim == packed_name()) {
      warningf("Error reading '%s', combo move '%s' does not have an animation!", asked_.c_str(),
               name.c_str());
    }
    m.arc_mask &= ARC_ALL;
    // Catches a full mask that was put together from several arc keywords, where no single one had
    // set the flag.
    if (m.arc_mask == ARC_ALL) m.flags |= COMBO_TARGET_IGNORE_ARC;
    // Derived from target_arc once the keywords are all read; code that changes target_arc
    // afterwards has to renew it.
    m.target_arc_cos = std::cos(m.target_arc);
    // Replaces a move of the same name as a whole: nothing of the earlier one is merged in. This
    // is how an appended file overrides moves already in the table.
    table_.moves[m.name] = m;
  }

  // The style table has 53 entries: another index is warned about and left out (the move keeps it).
  void read_style(combo_move& m) {
    m.style_index = next_int();
    const pooled_string text_key = next();
    // All three values are read before the index is tested, so that after a bad index the next
    // token is again a keyword.
    const float points = next_float();
    if (m.style_index < 0 || m.style_index >= style_bonus_count) {
      warningf("Error reading '%s', STYLE_INFO %d of combo move '%s' is not one of 0..%d", asked_.c_str(),
               m.style_index, m.name.c_str(), style_bonus_count - 1);
      return;
    }
    // Text key and points go to the style table outside this one; the move keeps only the index,
    // and clear() does not undo the definition.
    style_bonus_define(m.style_index, text_key.c_str(), points);
  }

  void check_chained(const pooled_string& name, const char* side) {
    // One test covers both cases of the warning, since find_move answers an unknown name with a
    // blank move that has no animation. That blank move stays in the table, and the link is still
    // made.
    if (table_.find_move(packed_name::from_string(name)).anim == packed_name()) {
      warningf("Error reading '%s', chaining (%s) combo move '%s' does not exist (or does not have an animation)!",
               asked_.c_str(), side, name.c_str());
    }
  }

  // An entry reads "from TO to", then timing and button keys up to its chunkend. The link stores
  // only where it leads; the move it starts from is the key it is filed under.
  void read_combo() {
    const pooled_string from = next();
    if (!(upper_key(next()) == "TO")) fatal_errorf("Combo file: '%s' error in 'combos:' section", asked_.c_str());
    const pooled_string to = next();
    check_chained(from, "from");
    check_chained(to, "to");
    combo_link link;
    link.to_move = packed_name::from_string(to);
    while (true) {
      const pooled_string token = next();
      if (token == "chunkend") break;
      const upper_key key(token);
      if (key == "BUTTON_BEGIN_TIME" || key == "LISTEN_BEGIN_TIME") {
        link.begin_time = next_float();
      } else if (key == "BUTTON_END_TIME" || key == "LISTEN_END_TIME") {
        link.end_time = next_float();
      } else if (key == "ANIMATION_TIME") {
        link.anim_time = next_float();
      } else if (key == "BUTTON" || key == "MOVE") {
        // The value is a button name whichever of the two keys introduced it: MOVE here is another
        // word for BUTTON, not a move's name.
        const upper_key button(next());
        for (const button_keyword& b : button_keywords) {
          if (button == b.key) link.button = b.button;
        }
      } else {
        // Stricter than in a move, where an unknown keyword is only warned about.
        fatal_errorf("MBO file error '%s' in '%s'", token.c_str(), asked_.c_str());
      }
    }
    // File order matters, because find_combo takes the first link that fits. An appended file adds
    // its links behind those already there and replaces none, unlike its moves.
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
  // find_combo lets the bonus count and count_combos does not, so a move opened only by the bonus
  // can be played but is not counted.
  if (bonus_counts) {
    auto get_bonus = get_frontend_services().get_bonus;
    if (get_bonus != nullptr && get_bonus(all_combos_bonus) != 0) return true;
  }
  settings_store* store = get_settings_store();
  float value = 0.0f;
  // The tests run from left to right, so value is compared only after the store has found the
  // number. A lock therefore holds only where a 0 is stored.
  return store == nullptr || !store->get_num(m.lock_name, value) || value != 0.0f;
}

// Both ends belong to the window: with 0.2 to 0.5, a time of exactly 0.5 still counts. A negative
// time lies in no window, even if begin_time is negative.
bool in_window(const combo_link& l, float time) { return time >= 0.0f && l.begin_time <= time && time <= l.end_time; }
// A negative anim_time on the link means no limit, and then even a negative time passes.
bool before_anim_time(const combo_link& l, float time) {
  return l.anim_time < 0.0f || (time >= 0.0f && time <= l.anim_time);
}

}  // namespace

void combo_table::clear() {
  moves.clear();
  combos.clear();
}

// Links name their target moves instead of pointing at them, so the copied links work on the
// copied moves without any fixing up.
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
  // Emptied only once the file is open, so a missing file leaves the old table as it was.
  if (!append) clear();
  combo_reader(*this, file, file_name).read();
}

// Never fails: an unknown name gets a blank move that is stored under it, so callers need no null
// test but must look at anim to tell whether the move was really read.
combo_move& combo_table::find_move(const packed_name& name) {
  auto it = moves.find(name);
  if (it == moves.end()) {
    combo_move m;
    m.name = name;
    it = moves.emplace(name, m).first;
  }
  return it->second;
}

// Returns the first usable link in file order, or null. The pointer leads into the table's own
// list, so reading another file or clearing the table may leave it dangling.
const combo_link* combo_table::find_combo(const packed_name& from, int32_t button, float time, bool nothing_queued,
                                          bool timed) {
  // The cheap tests first: the lock is looked up only for a link that would be taken.
  for (const combo_link& l : combos[from]) {
    if (l.button != button) continue;
    // A timed press needs an empty queue and a time inside the window. An untimed one passes at
    // any time while something is queued, and otherwise only up to anim_time: with 0.4 and an
    // empty queue, 0.3 passes and 0.5 does not.
    if (!(timed ? nothing_queued && in_window(l, time) : !nothing_queued || before_anim_time(l, time))) continue;
    if (move_open(find_move(l.to_move), true)) return &l;
  }
  return nullptr;
}

// Counts the links open at that time whatever their button, so two buttons leading to the same
// move count as two.
int combo_table::count_combos(const packed_name& from, float time, bool timed) {
  int n = 0;
  for (const combo_link& l : combos[from]) {
    if ((timed ? in_window(l, time) : before_anim_time(l, time)) && move_open(find_move(l.to_move), false)) ++n;
  }
  return n;
}

combo_move combo_table::find_move_by_lock(const packed_name& lock_name) const {
  const combo_move* first = nullptr;
  for (const auto& [name, m] : moves) {
    // Several moves may share a lock. Taking the lowest name makes the answer independent of the
    // order in which the map is walked.
    if (m.lock_name == lock_name && (first == nullptr || name < first->name)) first = &m;
  }
  // The dereference below relies on the fatal error not returning.
  if (first == nullptr) fatal_error_cstr("Nonexistent lock name for combo.");
  return *first;
}

}  // namespace zv
