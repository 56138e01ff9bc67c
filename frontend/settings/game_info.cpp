/*
 * Builds the table that binds each numeric variable name to a byte offset and a type in a save
 * slot, and moves values between those fields and floats. The table is filled once, group by
 * group, from the lists here; then the names are packed and entered in a hash index. A caller
 * turns a name into an entry number with find_game_info, takes the entry with game_info_at and
 * passes it with a slot to read_game_info or write_game_info. The table does not change after it
 * is built; the values live in the caller's slot.
 */
#include "frontend/settings/game_info.h"

#include <cmath>
#include <string>
#include <deque>

#include "core/base/ftol.h"

namespace zv {
namespace {

// The position in the list is the byte offset from combos_at: "PPK" is at 1, so COMBO_PPK is the
// second byte. Reordering the list would bind saved values to other names.
const char* const combo_names[24] = {"PPP", "PPK", "PPJ", "PPW", "PKK", "PKP", "PKJ", "PKW", "PJJ", "PJP", "PJK", "PJW",
                                     "KKK", "KKP", "KKJ", "KKW", "KPP", "KPK", "KPJ", "KPW", "KJJ", "KJK", "KJP", "KJW"};
const char* const ability_names[14] = {
    "ENABLE_WEB_SHOT",     "ENABLE_WEB_DOME",       "ENABLE_ADV_WEB_DOME",     "ENABLE_WEB_GLOVES",
    "ENABLE_ADV_WEB_GLOVES", "ENABLE_IMPACT_WEB",   "ENABLE_ADV_IMPACT_WEB",   "ENABLE_WEB_COWBOY",
    "ENABLE_WEB_YANK",     "ENABLE_YANK_MANIP",     "ENABLE_ZIP_WEB_ATTACK",   "ENABLE_SWING_CANNONBALL",
    "ENABLE_DIRECTIONAL_ATTACK", "ENABLE_DIRECTIONAL_DODGE"};
const char* const course_names[10] = {"BASIC_AIR", "BASIC_SWING", "INT_SWING", "ADV_SWING", "BASIC_ZIP",
                                      "INT_ZIP",   "ADV_ZIP",     "RINGS",     "PLATFORMS", "OLAN1"};
// The mission bonus counters in their stored order: mission code, then its suffixes.
const char* const mission_bonus_names[104] = {
    "M1A_COMPLETE_BONUS", "M1A_BONUS1", "M1A_BONUS2", "M1A_BONUS3", "M1A_BONUSS", "M1B_COMPLETE_BONUS", "M1B_BONUS1",
    "M1B_BONUS2", "M1B_BONUSS", "M1C_COMPLETE_BONUS", "M1C_BONUS1", "M1C_BONUS2", "M1C_BONUSS", "M9Q_COMPLETE_BONUS",
    "M9Q_BONUS1", "M9Q_BONUS2", "M9Q_BONUSS", "M2A_COMPLETE_BONUS", "M2A_BONUS1", "M2A_BONUS2", "M2A_BONUSS",
    "M2AX_COMPLETE_BONUS", "M2AX_BONUS1", "M2AX_BONUS2", "M2AX_BONUS3", "M2AX_BONUSS", "M2D_COMPLETE_BONUS",
    "M2D_BONUS1", "M2D_BONUS2", "M2D_BONUS3", "M2D_BONUS4", "M3A_COMPLETE_BONUS", "M3A_BONUS1", "M3A_BONUS2",
    "M3A_BONUSS", "M3B_COMPLETE_BONUS", "M3B_BONUS1", "M3B_BONUS2", "M3B_BONUS3", "M3B_BONUSS", "M3C_COMPLETE_BONUS",
    "M3C_BONUS1", "M3C_BONUS2", "M3C_BONUSS", "M4B_COMPLETE_BONUS", "M4C_COMPLETE_BONUS", "M9B_COMPLETE_BONUS",
    "M9B_BONUS1", "M9B_BONUS2", "M9B_BONUSS", "M9D_COMPLETE_BONUS", "M9D_BONUS1", "M9D_BONUS2", "M9D_BONUSS",
    "M9E_COMPLETE_BONUS", "M9E_BONUS1", "M9E_BONUS2", "M9E_BONUSS", "M7B_COMPLETE_BONUS", "M7B_BONUS1", "M7B_BONUSS",
    "M7C_COMPLETE_BONUS", "M7C_BONUS1", "M7C_BONUS2", "M7C_BONUSS", "M9R_COMPLETE_BONUS", "M9R_BONUS1", "M9R_BONUS2",
    "M9R_BONUS3", "M9R_BONUSS", "M6B_COMPLETE_BONUS", "M6B_BONUS1", "M6B_BONUS2", "M6B_BONUS3", "M6B_BONUS4",
    "M6B_BONUSS", "M5E_COMPLETE_BONUS", "M5E_BONUS1", "M5E_BONUS2", "M5E_BONUSS", "M6E_COMPLETE_BONUS", "M6E_BONUS1",
    "M6E_BONUS2", "M6E_BONUSS", "M6BX_COMPLETE_BONUS", "M6BX_BONUS1", "M6BX_BONUS2", "M6BX_BONUSS",
    "M8A_COMPLETE_BONUS", "M8A_BONUS1", "M8A_BONUSS", "M8C_COMPLETE_BONUS", "M8C_BONUS1", "M8C_BONUSS", "M4B_BONUSS",
    "M4C_BONUSS", "M4B_BONUS1", "M4B_BONUS2", "M4B_BONUS3", "M4B_BONUS4", "M4C_BONUS1", "M4C_BONUS2", "M4C_BONUS3",
    "M4C_BONUS4"};

using T = game_info_type;
// Offsets are written out because fields of mixed sizes leave gaps: the byte at 498 is followed by
// an int32 at 500.
const game_info_entry progress_entries[23] = {
    {"PLAYING_THROUGH_START", 498, T::u8}, {"EMULATE_PLAYTHROUGH", 500, T::i32}, {"DIFFICULTY", 504, T::i16},
    {"RUN_SENSITIVITY", 508, T::f32},      {"CHAR_REL_MOVEMENT", 512, T::u8},    {"CRAWL_CHAR_REL_MOVEMENT", 513, T::u8},
    {"COSTUME_ID", 514, T::i16},           {"CHECKPOINT", 516, T::i32},          {"MENU_CHECKPOINT", 520, T::i32},
    {"CAMERA_AUTO_CORRECT", 524, T::u8},   {"CAMERA_INVERT_LOOKAROUND", 525, T::u8}, {"SHOW_STYLE_SCORE", 526, T::u8},
    {"COMBOS_ENABLED", 527, T::u8},        {"HERO_HEALTH", 528, T::f32},         {"HERO_WEB", 532, T::f32},
    {"CLASSIC_CONTROLS", 536, T::u8},      {"CONTROL_CONFIG", 538, T::i16},      {"SWAP_SWING_ZIP", 540, T::u8},
    {"SWAP_L1_L2", 541, T::u8},            {"SWAP_DPAD_ANALOG", 542, T::u8},     {"INVERT_CAMERA_LOOK", 544, T::i32},
    {"VIBRATION", 548, T::i32},            {"INVERT_GLIDER_CONTROLS", 552, T::i32}};

// Open addressing over the packed names' four words: a lookup is one hash and, nearly always, one
// comparison (a linear search of the 199 names costs twenty times as much at the last one).
constexpr uint32_t index_size = 512;  // a power of two, over twice the names

// Each word has its own multiplier, so the same letters in another word generally hash
// differently. The shift folds high bits into the low ones before the last multiplication spreads
// them upwards again.
uint32_t name_hash(const packed_name& n) {
  uint64_t h = n.words[0] * 0x9E3779B97F4A7C15ull ^ n.words[1] * 0xC2B2AE3D27D4EB4Full ^
               n.words[2] * 0x165667B19E3779F9ull ^ n.words[3] * 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  // Tied to index_size: a shift by 55 leaves 0 to 511, so an index of another size needs another
  // shift.
  return static_cast<uint32_t>(h >> (64 - 9));  // the top 9 bits: 512 slots
}

// One entry number serves entries and packed alike. The groups must add up to game_info_count: 24
// + 14 + 3 + 30 + 1 + 104 + 23 = 199.
struct table {
  // The entries keep c_str() pointers into these strings. A short string may hold its letters
  // inside the object itself, so a container that moved its elements could leave those pointers
  // dangling.
  std::deque<std::string> texts;  // the made names; a deque never moves them
  game_info_entry entries[game_info_count];
  packed_name packed[game_info_count];
  // Storing the number plus one keeps 0 free as the empty mark: entry 0 is stored as 1, entry 198
  // as 199.
  int16_t index[index_size];  // entry + 1, 0 empty

  table() {
    int n = 0;
    auto add = [&](const char* name, uint32_t at, T type) { entries[n++] = {name, at, type}; };
    auto made = [&](std::string s) { return texts.emplace_back(std::move(s)).c_str(); };
    for (uint32_t i = 0; i < 24; ++i) add(made(std::string("COMBO_") + combo_names[i]), save_slot::combos_at + i, T::u8);
    for (uint32_t i = 0; i < 14; ++i) add(ability_names[i], save_slot::abilities_at + i, T::u8);
    add("BASIC_TRAINING_DONE", 162, T::u8);
    add("BASIC_COMBAT_KILLS", 164, T::i16);
    add("TARGET_SWITCHING_HITS", 166, T::i16);
    // Each course has three floats in a row. INT_SWING_TIME2 has c = 2 and k = 1, so it lies 4 * 7
    // = 28 bytes after training_times_at.
    for (uint32_t c = 0; c < 10; ++c)
      for (uint32_t k = 0; k < 3; ++k)
        add(made(std::string(course_names[c]) + "_TIME" + std::to_string(k + 1)),
            save_slot::training_times_at + 4 * (3 * c + k), T::f32);
    add("BOWLING_BEST", 288, T::i16);
    for (uint32_t i = 0; i < 104; ++i) add(mission_bonus_names[i], save_slot::mission_bonuses_at + 2 * i, T::i16);
    for (const game_info_entry& e : progress_entries) add(e.name, e.offset, e.type);
    // Packing must be finished before the indexing loop, which compares each name with the packed
    // names already entered.
    for (int i = 0; i < game_info_count; ++i) packed[i] = packed_name(entries[i].name);
    for (int16_t& slot : index) slot = 0;
    // In table order, so the first of two equal names would win, as a search in order finds it.
    for (int i = 0; i < game_info_count; ++i) {
      // A taken slot sends the search to the next one, and the mask wraps 511 round to 0.
      uint32_t at = name_hash(packed[i]);
      while (index[at] != 0 && packed[index[at] - 1] != packed[i]) at = (at + 1) & (index_size - 1);
      if (index[at] == 0) index[at] = static_cast<int16_t>(i + 1);
    }
  }
};

// Made at the first use, kept to the end of the program.
const table& the_table() {
  // The table is never deleted, so the references and names handed out stay valid even while other
  // static objects are destroyed at exit.
  static const table* t = new table();
  return *t;
}

}  // namespace

// A number out of range gives entry 0, so a caller must test the -1 of find_game_info before
// coming here.
const game_info_entry& game_info_at(int i) { return the_table().entries[i >= 0 && i < game_info_count ? i : 0]; }

const packed_name& game_info_packed(int i) { return the_table().packed[i >= 0 && i < game_info_count ? i : 0]; }

int find_game_info(const packed_name& name) {
  const table& t = the_table();
  // The loop needs no counter: at most 199 of the 512 slots are filled, so it meets the name or an
  // empty slot.
  for (uint32_t at = name_hash(name);; at = (at + 1) & (index_size - 1)) {
    const int slot = t.index[at];
    if (slot == 0) return -1;
    if (t.packed[slot - 1] == name) return slot - 1;
  }
}

int find_game_info_in_order(const packed_name& name) {
  const table& t = the_table();
  for (int i = 0; i < game_info_count; ++i)
    if (t.packed[i] == name) return i;
  return -1;
}

float read_game_info(const save_slot& slot, const game_info_entry& e) {
  switch (e.type) {
    case T::u8:
      return static_cast<float>(slot.u8(e.offset));
    case T::i16:
      return static_cast<float>(slot.i16(e.offset));
    case T::i32:
      // A float holds 24 significant bits, so large integers are rounded: 16777217 reads as
      // 16777216.
      return static_cast<float>(slot.i32(e.offset));
    case T::f32:
      return slot.f32(e.offset);
  }
  return 0.0f;
}

void write_game_info(save_slot& slot, const game_info_entry& e, float v) {
  switch (e.type) {
    case T::u8:
      // Any value but zero switches the byte on, so 0.25 and -3 both store 1.
      slot.set_u8(e.offset, v != 0.0f || std::isnan(v) ? 1 : 0);
      break;
    case T::i16:
      // The unsigned casts drop the bits above the low 16: 70000 is stored as 4464, and 40000
      // reads back as -25536.
      slot.set_i16(e.offset, static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ftol_truncate(v)))));
      break;
    case T::i32:
      slot.set_i32(e.offset, ftol_truncate(v));
      break;
    case T::f32:
      slot.set_f32(e.offset, v);
      break;
  }
}

}  // namespace zv
