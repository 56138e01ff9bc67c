#pragma once
// game_settings: everything of the player's that outlives a level: the options (volumes,
// widescreen, speaker mode, camera and control choices, vibration), the bonus flags and costumes,
// the progress through the levels, the training and mission results, and the image of the save
// file with its eight slots.
//
// Rules of the room:
// - One instance (game_settings::instance), made by the game's constructor through the front end's
//   seam and deleted by its destructor; while it is the instance, the script library reaches it as
//   the settings_store (frontend/settings_store.h). current is the running game's record; the
//   options in it are snapshots taken by a save and applied by a load, the running values live in
//   the sound layer, the game and the bonus flags.
// - The save file is "zelvn.sav" on save port 0, reached through the save-device table's cached
//   operations and the saved-game folders. Any other port has no device, and a slot outside 0..7
//   is refused with the answer of an absent device: nothing is read, written or changed.
// - A save folder that can be neither read nor written is an unavailable device: nothing is read
//   or written, and the queries that tell devices apart say "unavailable" (get_storage_info -1,
//   check_to_save and check_disk_space -2).
// - A file shorter than 4792 bytes or with another stamp is never loaded: every slot of the image
//   reads free and the port's old-file flag is set; load_game answers true with nothing loaded, and
//   the next save warns and writes a fresh file. A longer file counts by its first 4792 bytes.
// - Bonus indices outside 0..22 answer 0 or the empty text and change nothing; option indices
//   outside 0..13 do nothing and read 0.
// - Nothing here ends the program. Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"
#include "frontend/settings/save_image.h"

namespace zv {

// What a save and a load read and write of the game: its progress flags, its clock and the hero.
class settings_host {
public:
  virtual ~settings_host() = default;
  virtual bool& advance_to_next_level() = 0;
  virtual bool& progress_unsaved() = 0;
  virtual int32_t& last_loaded_level() = 0;
  virtual bool& at_final_level() = 0;
  virtual save_file_image::save_time clock() = 0;
  // The world exists and has a hero.
  virtual bool hero_present() = 0;
  // The hero's hit points (false: it has no damage interface) and its webbing (false: no goal).
  virtual bool hero_hit_points(float& out) = 0;
  virtual bool hero_webbing(float& out) = 0;
};

// The host the game installs; without one, a host of plain fields with no hero.
settings_host& get_settings_host();
void set_settings_host(settings_host* host);

class game_settings {
public:
  static constexpr const char* save_file_name = "zelvn.sav";
  static constexpr int save_ports = 2;

  // A fresh image, a fresh current record, then set_defaults. Becomes the instance.
  game_settings();
  ~game_settings();
  game_settings(const game_settings&) = delete;
  game_settings& operator=(const game_settings&) = delete;

  // --- Options ------------------------------------------------------------------------------------
  void set_defaults();
  // current.max_level_unlocked[DIFFICULTY] (a difficulty outside 0..4 reads 0 and keeps nothing).
  int32_t get_max_level_unlocked() const;
  void set_max_level_unlocked(float level);
  void set_option(int i, float v);
  float get_option(int i) const;

  // --- Game info variables --------------------------------------------------------------------------
  bool get_num(const packed_name& name, float& out) const;
  bool set_num(const packed_name& name, float v);
  bool get_str(const packed_name& name, pooled_string& out) const;
  bool set_str(const packed_name& name, const pooled_string& v);

  // --- Bonus flags ----------------------------------------------------------------------------------
  uint8_t get_bonus(int i) const;
  void set_bonus(int i, uint8_t on);
  void select_costume(int i, uint8_t on);
  void clear_bonuses();
  int32_t bonus_points_needed(int i) const;
  int32_t bonus_group(int i) const;
  pooled_string bonus_name(int i) const;
  pooled_string bonus_description(int i) const;
  int bonus_count_secrets() const;
  int bonus_find_next_secret(int i) const;
  bool is_bonus_unlocked(int i) const;
  pooled_string bonus_unlock_text(int i) const;
  // The three text queries of the script library's multi-purpose function (no text in this build).
  pooled_string bonus_query_text(int code, int i) const;
  // The bonus index of the secret of that rank by increasing points (equal points: lower index
  // first); -1 for a rank outside the secrets.
  int secret_by_rank(int rank) const;
  int get_bonus_total() const { return current.bonus_total(); }

  // --- The save file --------------------------------------------------------------------------------
  int read_save_file(int port);
  uint32_t save_file_checksum(int port);
  int update_storage_id_selection(int port);
  int save_game(int port, int slot);
  int save_game_to_last();
  int check_to_save(int port, int slot);
  bool load_game(int port, int slot);
  int load_most_recent();
  int check_disk_space();
  bool does_saved_game_exist();
  int get_saved_games(int port);
  int get_game_level(int slot) const;
  bool does_storage_out_of_space(int port);
  int get_storage_info(int port) const;
  int get_storage_free_blocks(int port);
  int get_storage_space_needed(int port);
  int is_old_save_file(int port);
  void reload_storage_unit(int port);
  int get_num_storage_devices() const { return 1; }
  bool format_storage_unit(int) const { return false; }
  bool is_storage_mountable(int) const { return true; }
  bool is_storage_harddrive(int) const { return false; }
  pooled_string get_storage_name(int) const { return pooled_string(); }
  pooled_string get_next_saved_game(int) const { return saved_game_name; }
  void save_original_settings() {}
  void restore_original_settings() {}
  void invalidate_save_record() { last_save_slot = last_save_port = -1; }
  // The running game into current: level, in-use, options and the hero's health and webbing.
  void capture_progress();

  // --- State ----------------------------------------------------------------------------------------
  save_file_image image;
  save_slot current;
  int32_t old_file_flags[save_ports] = {};
  int32_t last_save_slot = -1;
  int32_t last_save_port = -1;
  uint32_t saved_checksum = 0;
  pooled_string saved_game_name;
  int32_t selection_checksum = 0;
  uint8_t bonus_flags[23] = {};
  int32_t disk_space_check = 0;

  static inline int32_t level_count = 24;
  static void set_level_count(int32_t n) { level_count = n; }
  // The HERO_HEALTH and HERO_WEB of the last load (-1: none); a save stores them instead of the
  // hero's live values.
  static inline int32_t pending_hero_health = -1;
  static inline int32_t pending_hero_webbing = -1;

  static inline game_settings* instance = nullptr;

private:
  bool device_present(int port) const;
  bool device_unavailable(int port) const;
  bool file_exists(int port);
  int32_t cached_operation(int port, int type, uint32_t count);
  bool read_valid(int port);
  void apply_loaded_slot(int port, int slot);
};

}  // namespace zv
