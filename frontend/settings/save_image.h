#pragma once
// save_image: the save file "zelvn.sav" byte for byte: a version stamp, eight save slots of 592
// bytes, the slot written last and the local time of the last save (4792 bytes in all), and the
// save slot, the player's progress, options and results, as its 592 bytes.
//
// Rules of the room:
// - Both records are their bytes on disk: every value is read and written at its fixed offset,
//   little-endian, floats as IEEE-754 singles, whatever the host. Nothing is ever read or written
//   outside the record.
// - A slot copy (copy_from) carries every named field and the reserved words at 28..67, never the
//   other reserved bytes; a fresh slot holds the defaults of a new game with in_use 0.
// - A file is valid when it has 4792 bytes and its stamp, read up to its first zero byte within 26
//   bytes, is "09:18:13"; writers zero the rest of the stamp and the reserved bytes.
// - Main thread only.

#include <cstdint>
#include <cstring>

#include "core/base/pooled_string.h"

namespace zv {

// Little-endian values at a byte offset.
inline uint32_t load_le32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void store_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void store_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The start-up values a new game begins with (from "GAME.INI").
struct slot_startup_values {
  int32_t emulate_playthrough = 0;
  int32_t difficulty = 2;
  bool camera_auto_correct = true;
  bool camera_invert_lookaround = false;
  bool show_style_points = false;
  bool combos_enabled = false;
  bool classic_controls = true;
  bool swap_swing_zip = false;
  bool swap_l1_l2 = false;
  bool swap_dpad_analog = false;
  bool invert_glider_controls = false;
  pooled_string hero_name;
};
// The values of the start-up options now (the built-in ones without options).
slot_startup_values current_startup_values();

class save_slot {
public:
  static constexpr uint32_t size = 592;
  // Field offsets the code reads by name (the game info names hold the rest).
  enum offset : uint32_t {
    level_index_at = 0,
    in_use_at = 4,
    at_final_level_at = 5,
    max_level_unlocked_at = 8,
    option_values_at = 68,
    combos_at = 124,
    abilities_at = 148,
    training_times_at = 168,
    mission_bonuses_at = 290,
    difficulty_at = 504,
    hero_health_at = 528,
    hero_web_at = 532,
    vibration_at = 548,
    hero_name_at = 560,
  };
  static constexpr int mission_bonus_count = 104;
  static constexpr int option_count = 14;
  static constexpr int difficulty_count = 5;
  static constexpr uint32_t hero_name_size = 32;

  // A fresh slot: the defaults of a new game with the start-up values given, in_use 0.
  save_slot();
  explicit save_slot(const slot_startup_values& startup) { set_defaults(startup); }

  // Every byte zero, then the defaults of a new game.
  void set_defaults(const slot_startup_values& startup);
  // Every named field and the reserved words at 28..67 of other; the other reserved bytes stay.
  void copy_from(const save_slot& other);
  void copy_from_bytes(const uint8_t* bytes);  // as copy_from, from a slot's 592 bytes
  void copy_to_bytes(uint8_t* bytes) const;    // as copy_from, into a slot's 592 bytes

  // Typed access at a byte offset (offset + width <= 592, checked).
  uint8_t u8(uint32_t at) const;
  void set_u8(uint32_t at, uint8_t v);
  int16_t i16(uint32_t at) const;
  void set_i16(uint32_t at, int16_t v);
  int32_t i32(uint32_t at) const;
  void set_i32(uint32_t at, int32_t v);
  float f32(uint32_t at) const;
  void set_f32(uint32_t at, float v);

  int32_t level_index() const { return i32(level_index_at); }
  void set_level_index(int32_t v) { set_i32(level_index_at, v); }
  bool in_use() const { return u8(in_use_at) != 0; }
  void set_in_use(bool v) { set_u8(in_use_at, v ? 1 : 0); }
  bool at_final_level() const { return u8(at_final_level_at) != 0; }
  void set_at_final_level(bool v) { set_u8(at_final_level_at, v ? 1 : 0); }
  // Difficulty 0..4 (others read 0 and write nothing).
  int32_t max_level_unlocked(int difficulty) const;
  void set_max_level_unlocked(int difficulty, int32_t level);
  // Option 0..13 (others read 0 and write nothing).
  float option_value(int i) const;
  void set_option_value(int i, float v);
  // The text up to its first zero byte; set_hero_name keeps 31 characters, zero-padded.
  pooled_string hero_name() const;
  void set_hero_name(const char* text);
  // The sum of the 104 mission bonus counters, signed 16-bit each, in 32 bits.
  int32_t bonus_total() const;

  const uint8_t* bytes() const { return bytes_; }

private:
  uint8_t bytes_[size] = {};
};

class save_file_image {
public:
  static constexpr uint32_t size = 4792;
  static constexpr int slot_count = 8;
  static constexpr uint32_t stamp_size = 26;
  static constexpr uint32_t slots_at = 32;
  static constexpr uint32_t last_slot_at = 4768;
  static constexpr uint32_t save_time_at = 4772;
  static constexpr const char* stamp_text = "09:18:13";

  // Year, month, weekday (Sunday 1), day, hour, minute, second.
  struct save_time {
    int16_t part[7] = {};
  };

  save_file_image() { make_fresh(); }
  // The stamp, eight fresh slots of the start-up values, last_slot -1, a zero time.
  void make_fresh(const slot_startup_values& startup = current_startup_values());

  // Copies n bytes (at most 4792) over the start of the image.
  void overwrite_start(const uint8_t* data, uint32_t n);
  bool stamp_matches() const;

  // Slot k of 0..7 (others: reads give a fresh slot's answers, writes nothing).
  void read_slot(int k, save_slot& out) const;
  void write_slot(int k, const save_slot& slot);
  bool slot_in_use(int k) const;
  void set_slot_in_use(int k, bool v);
  int32_t slot_level(int k) const;
  int used_slot_count() const;

  int32_t last_slot() const { return static_cast<int32_t>(load_le32(bytes_ + last_slot_at)); }
  void set_last_slot(int32_t k) { store_le32(bytes_ + last_slot_at, static_cast<uint32_t>(k)); }
  save_time time() const;
  void set_time(const save_time& t);

  // The sum of the 4792 bytes as unsigned bytes, in 32 bits.
  uint32_t byte_sum() const;

  const uint8_t* bytes() const { return bytes_; }

private:
  static bool valid_slot(int k) { return k >= 0 && k < slot_count; }
  uint8_t bytes_[size] = {};
};

}  // namespace zv
