#pragma once
// combo_table: an AI's melee combo table: the moves a fighter knows (animation, damage, reach and
// hit flags) and the links that chain one move into the next when a button comes in time, read
// from melee combo files.
//
// Rules of the room:
// - The AI component owns its table ("combo_file" makes it); a copied AI gets a copy.
// - Moves and link lists are keyed by packed name (case ignored). Asking for a move or list that is
//   not there inserts a default one, which stays in the table.
// - read empties the table (unless appending) only once the new file is open: a file that is not
//   found warns "Combo file '%s' not found" and leaves the table as it was. Bad layout is fatal
//   and names the file; an unknown move keyword, a move without an animation and a link naming
//   such a move warn and reading goes on.
// - A move's ANIM loads base + name + ".anml" into the world's animation bank at once.
// - A locked move (its lock_name names a game info value that is 0) chains only while the start-up
//   flag COMBOS_ENABLED or bonus 16 is set; count_combos does not look at bonus 16.
// - Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"

namespace zv {

// Bits of combo_move::flags. They agree with the entry flags of the animation table.
enum combo_flag : uint32_t {
  COMBO_PRONE_HIT = 0x1,
  COMBO_SYNC_WOUNDED = 0x2,
  COMBO_SYNC_DIST = 0x4,
  COMBO_SYNC_ANG = 0x8,
  COMBO_EXPLOSIVE = 0x10,
  COMBO_R_HAND = 0x20,
  COMBO_L_HAND = 0x40,
  COMBO_R_FOOT = 0x80,
  COMBO_L_FOOT = 0x100,
  COMBO_TAUNT = 0x200,
  COMBO_MULTI_HIT = 0x400,
  COMBO_SMALL_HIT = 0x800,
  COMBO_MEDIUM_HIT = 0x1000,
  COMBO_BIG_HIT = 0x2000,  // LARGE_HIT too
  COMBO_NON_SIGNAL = 0x4000,
  COMBO_MAINTAIN_ENEMY_FACING = 0x8000,
  COMBO_NON_ROTATE_SELF = 0x10000,
  COMBO_TARGET_IGNORE_ARC = 0x20000,
  COMBO_CALC_TARGET = 0x40000,
  COMBO_NON_REQUIRE_TARGET = 0x80000,
  COMBO_REQUIRE_HIT = 0x100000,
  COMBO_AERIAL_ATTACK = 0x400000,
  COMBO_DISABLE_COLLISION = 0x800000,
  COMBO_COMBO_BREAKER = 0x1000000,
  COMBO_FORCE_TWEEN = 0x8000000,
  COMBO_FORCE_NO_TWEEN = 0x10000000,
};

// Bits of combo_move::arc_mask: where the target may stand.
enum combo_arc : uint8_t { ARC_FRONT = 0x1, ARC_REAR = 0x2, ARC_LEFT = 0x4, ARC_RIGHT = 0x8, ARC_ALL = 0xf };

// The buttons a link listens for.
enum combo_button : int32_t { BUTTON_PUNCH = 0, BUTTON_KICK = 1, BUTTON_JUMP = 2, BUTTON_WEB = 3 };

struct combo_move {
  packed_name name;
  packed_name anim;  // the animation list name with ".anml"
  packed_name wounded_anim;
  packed_name lock_name;
  pooled_string script;  // lower case
  int32_t damage = 0;
  uint32_t flags = 0;
  int32_t code_combo = -1;
  float sweet_angle = -1.0f;
  float sweet_distance = -1.0f;
  float target_range_adjust = 0.0f;
  float target_arc = 1.5707964f;  // half the arc, radians
  float target_arc_cos = -4.371139e-08f;  // cos(target_arc) in single precision
  uint8_t arc_mask = ARC_FRONT;
  float delay = -1.0f;
  float duration = 3.4028235e38f;
  float taunt_chance = 0.1f;
  float prone_time = -1.0f;
  float prone_time_var = 0.0f;
  int32_t style_index = 0;
};

struct combo_link {
  float begin_time = 0.0f;
  float end_time = 0.0f;
  float anim_time = -1.0f;
  int32_t button = BUTTON_PUNCH;
  packed_name to_move;
};

class combo_table {
public:
  combo_table() = default;
  combo_table(const combo_table&) = delete;
  combo_table& operator=(const combo_table&) = delete;

  // Reads a melee combo file; append keeps what the table holds and adds to it.
  void read(const pooled_string& file_name, bool append);
  void copy_from(const combo_table& other);
  void clear();

  // The move of that name (a default one inserted when missing).
  combo_move& find_move(const packed_name& name);
  // The link out of from that the button starts at time (-1: the move's animation has finished),
  // or null. timed: only within a link's button window, and only with nothing queued; untimed:
  // with something queued any time, else up to the link's animation time.
  const combo_link* find_combo(const packed_name& from, int32_t button, float time, bool nothing_queued, bool timed);
  // The links out of from open at time, whatever the button.
  int count_combos(const packed_name& from, float time, bool timed);
  // The move with that lock name that comes first in packed-name order; fatal "Nonexistent lock name
  // for combo." when there is none.
  combo_move find_move_by_lock(const packed_name& lock_name) const;

  struct name_hash {
    size_t operator()(const packed_name& n) const {
      uint64_t h = n.words[0];
      for (int i = 1; i < 4; ++i) h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull + n.words[i];
      return static_cast<size_t>(h ^ (h >> 32));
    }
  };

  node_unordered_map<packed_name, combo_move, name_hash> moves;
  node_unordered_map<packed_name, node_vector<combo_link>, name_hash> combos;  // by from-move, in file order
};

}  // namespace zv
