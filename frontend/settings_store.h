#pragma once
// settings_store: the player's saved-game store, game info values and bonus flags as the script
// library's menu functions reach them. The front end's game_settings serves it
// (frontend/settings/game_settings.h, installed by install_settings_store); the answers are its own.
//
// Rules of the room:
// - One store at most, installed while a game_settings exists; get_settings_store() is null
//   without one, and the script functions then do nothing and answer 0 or the empty text.
// - Ports are save devices (0 is the only one with a device), slots 0..7 of the save file, bonus
//   indices 0..22; anything outside answers as game_settings says (absent, 0, empty).
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"

namespace zv {

class settings_store {
public:
  virtual ~settings_store() = default;

  // --- The saved-game store -----------------------------------------------------------------------
  virtual int save_game(int port, int slot) = 0;
  virtual int save_game_to_last() = 0;
  virtual int check_to_save(int port, int slot) = 0;
  virtual bool load_game(int port, int slot) = 0;
  virtual int load_most_recent() = 0;
  virtual int check_disk_space() = 0;
  virtual bool does_saved_game_exist() = 0;
  // -1 for an empty slot and for a slot outside 0..7.
  virtual int get_game_level(int slot) = 0;
  virtual int get_saved_games(int port) = 0;
  virtual int get_storage_info(int port) = 0;
  virtual int get_storage_free_blocks(int port) = 0;
  virtual int get_storage_space_needed(int port) = 0;
  virtual bool does_storage_out_of_space(int port) = 0;
  virtual int update_storage_id_selection(int port) = 0;
  virtual uint32_t save_file_checksum(int port) = 0;
  virtual int is_old_save_file(int port) = 0;
  virtual void reload_storage_unit(int port) = 0;
  virtual pooled_string get_next_saved_game(int port) = 0;
  virtual void save_original_settings() = 0;
  virtual void restore_original_settings() = 0;
  // The last save record: port and slot, -1 when there is none.
  virtual int32_t& last_save_port() = 0;
  virtual int32_t& last_save_slot() = 0;
  virtual int32_t& disk_space_check() = 0;

  // --- Progress ----------------------------------------------------------------------------------
  // The level count the bonus tests and the save file's level check use (the menu's selected level).
  virtual int32_t get_level_count() = 0;
  virtual void set_level_count(int32_t n) = 0;
  virtual int32_t max_level_unlocked(int difficulty) = 0;
  // The current record's at-final-level byte.
  virtual bool at_final_level() = 0;
  // The subtitle display's switch, which lasts across levels.
  virtual void set_subtitles(bool on) = 0;

  // --- Game info values --------------------------------------------------------------------------
  virtual bool get_num(const packed_name& name, float& out) = 0;
  virtual bool set_num(const packed_name& name, float v) = 0;
  virtual bool get_str(const packed_name& name, pooled_string& out) = 0;
  virtual bool set_str(const packed_name& name, const pooled_string& v) = 0;

  // --- Bonus flags -------------------------------------------------------------------------------
  virtual uint8_t get_bonus(int i) = 0;
  virtual void set_bonus(int i, uint8_t on) = 0;
  virtual int32_t bonus_points_needed(int i) = 0;
  virtual int32_t bonus_group(int i) = 0;
  virtual pooled_string bonus_name(int i) = 0;
  virtual pooled_string bonus_description(int i) = 0;
  virtual pooled_string bonus_unlock_text(int i) = 0;
  virtual int bonus_count_secrets() = 0;
  virtual bool is_bonus_unlocked(int i) = 0;
  // The bonus index of the secret of that rank by increasing points (equal points: lower index
  // first); -1 for a rank outside the secrets.
  virtual int secret_by_rank(int rank) = 0;
  virtual int get_bonus_total() = 0;
};

inline settings_store*& settings_store_slot() {
  static settings_store* store = nullptr;
  return store;
}
inline settings_store* get_settings_store() { return settings_store_slot(); }

}  // namespace zv
