/*
 * Keeps named numbers in a map and puts itself into the global settings slot while it lives, so
 * code that asks the store for a number gets what the test set. Reads and writes of numbers share
 * that one map, whichever side makes them. The remaining overrides return fixed neutral answers or
 * do nothing, apart from three that hand out references to plain members. Objects that overlap
 * must be destroyed in the reverse order of their creation, since each restores the store it
 * found.
 */
#pragma once
// A settings store that answers the game info values a test sets (every other question answers
// nothing), installed for the scope of the object.

#include <map>
#include <string>

#include "frontend/settings_store.h"

namespace zv::testing_support {

class settings_double : public settings_store {
public:
  // The old pointer is read in the initialiser, before the body overwrites the slot.
  settings_double() : saved_(settings_store_slot()) { settings_store_slot() = this; }
  ~settings_double() override { settings_store_slot() = saved_; }
  // A copy's destructor would write the saved pointer back into the slot while the original was
  // still meant to be installed.
  settings_double(const settings_double&) = delete;
  settings_double& operator=(const settings_double&) = delete;

  // The name goes through packed_name so that it is stored under the same text that get_num looks
  // up.
  void set(const char* name, float v) { values[packed_name(name).c_str()] = v; }

  // An unset name returns false and leaves out untouched, so a caller can tell it from a value set
  // to 0.
  bool get_num(const packed_name& name, float& out) override {
    auto it = values.find(name.c_str());
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  // Numbers written by the code under test land in the same map, where a later get_num or the test
  // itself finds them.
  bool set_num(const packed_name& name, float v) override {
    values[name.c_str()] = v;
    return true;
  }

  int save_game(int, int) override { return 0; }
  int save_game_to_last() override { return 0; }
  int check_to_save(int, int) override { return 0; }
  bool load_game(int, int) override { return false; }
  int load_most_recent() override { return 0; }
  int check_disk_space() override { return 0; }
  bool does_saved_game_exist() override { return false; }
  int get_game_level(int) override { return -1; }
  int get_saved_games(int) override { return 0; }
  int get_storage_info(int) override { return 0; }
  int get_storage_free_blocks(int) override { return 0; }
  int get_storage_space_needed(int) override { return 0; }
  bool does_storage_out_of_space(int) override { return false; }
  int update_storage_id_selection(int) override { return 0; }
  uint32_t save_file_checksum(int) override { return 0; }
  int is_old_save_file(int) override { return 0; }
  void reload_storage_unit(int) override {}
  pooled_string get_next_saved_game(int) override { return {}; }
  void save_original_settings() override {}
  void restore_original_settings() override {}
  // This and the next two return references, so a value assigned through them stays for the life
  // of the object.
  int32_t& last_save_port() override { return port_; }
  int32_t& last_save_slot() override { return slot_; }
  int32_t& disk_space_check() override { return disk_; }
  int32_t get_level_count() override { return 0; }
  void set_level_count(int32_t) override {}
  int32_t max_level_unlocked(int) override { return 0; }
  bool at_final_level() override { return false; }
  void set_subtitles(bool) override {}
  // Strings are not kept: reading and writing one both report failure.
  bool get_str(const packed_name&, pooled_string&) override { return false; }
  bool set_str(const packed_name&, const pooled_string&) override { return false; }
  uint8_t get_bonus(int) override { return 0; }
  void set_bonus(int, uint8_t) override {}
  int32_t bonus_points_needed(int) override { return 0; }
  int32_t bonus_group(int) override { return 0; }
  pooled_string bonus_name(int) override { return {}; }
  pooled_string bonus_description(int) override { return {}; }
  pooled_string bonus_unlock_text(int) override { return {}; }
  int bonus_count_secrets() override { return 0; }
  bool is_bonus_unlocked(int) override { return false; }
  int secret_by_rank(int) override { return -1; }
  int get_bonus_total() override { return 0; }

  std::map<std::string, float> values;

private:
  // Not owned; it must outlive this object, because the destructor installs it again.
  settings_store* saved_;
  int32_t port_ = -1, slot_ = -1, disk_ = 0;
};

}  // namespace zv::testing_support
