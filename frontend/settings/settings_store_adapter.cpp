// The script library's view of game_settings (frontend/settings_store.h): every call is the
// instance's operation of the same name.
#include "frontend/settings/settings_store_adapter.h"

#include "frontend/settings/game_settings.h"
#include "frontend/subtitles/subtitles.h"

namespace zv {
namespace {

// Holds no data of its own: each call that needs the settings looks up the current instance
// through s() at that moment, so the same object serves whichever game_settings is installed. s()
// dereferences the pointer unchecked, so those calls require a living instance.
class settings_store_adapter final : public settings_store {
public:
  // Port and slot pass through unchanged; refusing a bad one is left to game_settings, so a range
  // check added here would be a second rule to keep in step.
  int save_game(int port, int slot) override { return s().save_game(port, slot); }
  int save_game_to_last() override { return s().save_game_to_last(); }
  int check_to_save(int port, int slot) override { return s().check_to_save(port, slot); }
  bool load_game(int port, int slot) override { return s().load_game(port, slot); }
  int load_most_recent() override { return s().load_most_recent(); }
  int check_disk_space() override { return s().check_disk_space(); }
  bool does_saved_game_exist() override { return s().does_saved_game_exist(); }
  int get_game_level(int slot) override { return s().get_game_level(slot); }
  int get_saved_games(int port) override { return s().get_saved_games(port); }
  int get_storage_info(int port) override { return s().get_storage_info(port); }
  int get_storage_free_blocks(int port) override { return s().get_storage_free_blocks(port); }
  int get_storage_space_needed(int port) override { return s().get_storage_space_needed(port); }
  bool does_storage_out_of_space(int port) override { return s().does_storage_out_of_space(port); }
  int update_storage_id_selection(int port) override { return s().update_storage_id_selection(port); }
  uint32_t save_file_checksum(int port) override { return s().save_file_checksum(port); }
  int is_old_save_file(int port) override { return s().is_old_save_file(port); }
  void reload_storage_unit(int port) override { s().reload_storage_unit(port); }
  // The port makes no difference to the answer: game_settings returns its one saved_game_name for
  // any of them.
  pooled_string get_next_saved_game(int port) override { return s().get_next_saved_game(port); }
  void save_original_settings() override { s().save_original_settings(); }
  void restore_original_settings() override { s().restore_original_settings(); }
  // This and the next two hand out references to the instance's own fields. A write through them
  // changes the settings directly, and a reference must not be kept past the instance's
  // destruction.
  int32_t& last_save_port() override { return s().last_save_port; }
  int32_t& last_save_slot() override { return s().last_save_slot; }
  // The stored field, not to be confused with check_disk_space above, which runs the check.
  int32_t& disk_space_check() override { return s().disk_space_check; }

  // The level count is static, so this pair works without an instance and the value outlasts any
  // one of them.
  int32_t get_level_count() override { return game_settings::level_count; }
  void set_level_count(int32_t n) override { game_settings::set_level_count(n); }
  // Reads the running record for the difficulty the caller names, whereas get_max_level_unlocked
  // of game_settings uses the DIFFICULTY setting.
  int32_t max_level_unlocked(int difficulty) override { return s().current.max_level_unlocked(difficulty); }
  // Answers from the current record, not from the host's live flag of the same name.
  bool at_final_level() override { return s().current.at_final_level(); }
  void set_subtitles(bool on) override {
    // Subtitles are switched in their own module; nothing is recorded in the settings here.
    if (on) {
      subtitles_enable();
    } else {
      subtitles_disable();
    }
  }

  bool get_num(const packed_name& name, float& out) override { return s().get_num(name, out); }
  bool set_num(const packed_name& name, float v) override { return s().set_num(name, v); }
  bool get_str(const packed_name& name, pooled_string& out) override { return s().get_str(name, out); }
  bool set_str(const packed_name& name, const pooled_string& v) override { return s().set_str(name, v); }

  uint8_t get_bonus(int i) override { return s().get_bonus(i); }
  void set_bonus(int i, uint8_t on) override { s().set_bonus(i, on); }
  int32_t bonus_points_needed(int i) override { return s().bonus_points_needed(i); }
  int32_t bonus_group(int i) override { return s().bonus_group(i); }
  pooled_string bonus_name(int i) override { return s().bonus_name(i); }
  pooled_string bonus_description(int i) override { return s().bonus_description(i); }
  pooled_string bonus_unlock_text(int i) override { return s().bonus_unlock_text(i); }
  int bonus_count_secrets() override { return s().bonus_count_secrets(); }
  bool is_bonus_unlocked(int i) override { return s().is_bonus_unlocked(i); }
  int secret_by_rank(int rank) override { return s().secret_by_rank(rank); }
  // Summed afresh from the mission counters at each call, so a changed counter shows at once.
  int get_bonus_total() override { return s().get_bonus_total(); }

private:
  // Installed only while the instance exists.
  static game_settings& s() { return *game_settings::instance; }
};

// Without members there is nothing to reset when one game_settings replaces another.
settings_store_adapter g_adapter;

}  // namespace

// Returns the same object each time, so its address can identify this store. Getting the reference
// needs no instance; most calls through it do.
settings_store& game_settings_store() { return g_adapter; }

}  // namespace zv
