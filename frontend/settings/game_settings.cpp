/*
 * Keeps the player's options, bonus flags and progress, and moves them between the running game
 * and a save file of several slots. The working record is current, while image mirrors the whole
 * file and is refilled by read_save_file. Saving captures the live state into current, puts that
 * into one slot of the image and writes the image out. Loading copies a slot into current and then
 * applies its options to sound, display and controller. The port, slot and checksum of the last
 * success let a later save notice a changed file.
 */
#include "frontend/settings/game_settings.h"

#include <algorithm>
#include <string>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "frontend/settings/game_info.h"
#include "frontend/settings/settings_store_adapter.h"
#include "hwl/input/input_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/sound/aud_api.h"
#include "world/game/bonus_table.h"
#include "world/game/game_services.h"
#include "world/game/save_device_table.h"

namespace zv {
namespace {

// The host without a game: plain fields, no hero, a zero clock.
class field_host final : public settings_host {
public:
  bool& advance_to_next_level() override { return advance_; }
  bool& progress_unsaved() override { return unsaved_; }
  int32_t& last_loaded_level() override { return level_; }
  bool& at_final_level() override { return final_; }
  save_file_image::save_time clock() override { return {}; }
  bool hero_present() override { return false; }
  bool hero_hit_points(float&) override { return false; }
  bool hero_webbing(float&) override { return false; }

private:
  bool advance_ = false, unsaved_ = false, final_ = false;
  int32_t level_ = 0;
};

// Borrowed, not owned: nothing here deletes the host, and setting null brings back the fallback.
settings_host* g_host = nullptr;

// Bonus flags 3 to 14 are the costumes; switching one on turns the other eleven off.
constexpr int first_costume = 3;
constexpr int last_costume = 14;
constexpr uint32_t file_size = save_file_image::size;

bool valid_bonus(int i) { return i >= 0 && i < bonus_count; }
// Does no range test itself, so the index must have passed one or come from a loop over the table.
bool is_secret(int i) { return (bonus_kind(i) & bonus_is_secret) != 0; }
bool valid_port(int port) { return port >= 0 && port < game_settings::save_ports; }
bool valid_slot(int slot) { return slot >= 0 && slot < save_file_image::slot_count; }

bool startup_flag_on(int index) { return startup_options::instance != nullptr && startup_options::instance->flags[index]; }

// Volumes outside 0..1 go to the nearer end; a NaN is silence.
float clamp_volume(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

pooled_string localised(const char* key) {
  // Starts as the key, so without a localizer the caller gets the key itself as text.
  pooled_string out(key);
  if (localizer::instance != nullptr) localizer::instance->resolve(pooled_string(key), out);
  return out;
}

}  // namespace

settings_host& get_settings_host() {
  // Static, so what a caller writes through the returned references is still there at the next
  // call.
  static field_host fallback;
  return g_host != nullptr ? *g_host : fallback;
}
void set_settings_host(settings_host* host) { g_host = host; }

game_settings::game_settings() {
  image.make_fresh();
  set_defaults();
  instance = this;
  settings_store_slot() = &game_settings_store();
}

game_settings::~game_settings() {
  // An object replaced by a later one must leave both global pointers alone, as they now serve the
  // other.
  if (instance != this) return;
  instance = nullptr;
  settings_store_slot() = nullptr;
}

// --- Options ---------------------------------------------------------------------------------------

void game_settings::set_defaults() {
  current.set_defaults(current_startup_values());
  last_save_slot = -1;
  last_save_port = -1;
  saved_game_name = pooled_string();
  old_file_flags[0] = 0;
  disk_space_check = 0;
}

int32_t game_settings::get_max_level_unlocked() const {
  // The difficulty stored in current picks the record, so changing that variable changes the level
  // answered here.
  return current.max_level_unlocked(current.i16(save_slot::difficulty_at));
}

void game_settings::set_max_level_unlocked(float level) {
  current.set_max_level_unlocked(current.i16(save_slot::difficulty_at), ftol_truncate(level));
}

// The option numbers are positions in the save slot: capture_progress stores what get_option
// answers and apply_loaded_slot feeds it back here, so both switches must agree. Number 11 has no
// case: writing it does nothing and reading it gives 0.
void game_settings::set_option(int i, float v) {
  switch (i) {
    case 0:
    case 2:
      // Options 0 and 2 both set effects and ambience, so the later call decides the two volumes.
      sound_set_type_volume(AUD_TYPE_SFX, clamp_volume(v));
      sound_set_type_volume(AUD_TYPE_AMBIENT, clamp_volume(v));
      break;
    case 1:
      sound_set_type_volume(AUD_TYPE_MUSIC, clamp_volume(v));
      break;
    case 3:
      sound_set_type_volume(AUD_TYPE_VOICE, clamp_volume(v));
      break;
    case 4:
      sound_set_type_volume(AUD_TYPE_MOVIE, clamp_volume(v));
      break;
    case 5:
      set_widescreen(v != 0.0f);
      break;
    case 6:
      // The values 0, 1 and 2 select modes 1, 0 and 4, and get_option maps them back; another
      // value leaves the mode alone.
      if (v == 0.0f) audSetSpeakerMode(1);
      else if (v == 1.0f) audSetSpeakerMode(0);
      else if (v == 2.0f) audSetSpeakerMode(4);
      break;
    case 7: {
      const int c = ftol_truncate(v);
      // Clearing comes first, so the -1 that get_option gives when no gallery costume is on
      // restores exactly that state.
      for (int j = first_costume; j <= last_costume; ++j) bonus_flags[j] = 0;
      // Only the costumes of the gallery come back; the cheat costumes have no secret bit.
      if (c >= first_costume && c <= last_costume && is_secret(c)) bonus_flags[c] = 1;
      break;
    }
    case 8:
    case 9:
    case 10:
      // Options 8, 9 and 10 are bonuses 0, 1 and 2; set_bonus is used so that its group rule
      // applies.
      set_bonus(i - 8, v != 0.0f ? 1 : 0);
      break;
    case 12:
      set_bonus(bonus_unlimited_webbing, v != 0.0f ? 1 : 0);
      break;
    default:
      break;
  }
}

float game_settings::get_option(int i) const {
  switch (i) {
    case 0:
      return sound_get_type_volume(AUD_TYPE_AMBIENT);
    case 1:
      return sound_get_type_volume(AUD_TYPE_MUSIC);
    case 2:
      return sound_get_type_volume(AUD_TYPE_SFX);
    case 3:
      return sound_get_type_volume(AUD_TYPE_VOICE);
    case 4:
      return sound_get_type_volume(AUD_TYPE_MOVIE);
    case 5:
      return get_widescreen() ? 1.0f : 0.0f;
    case 6: {
      const int32_t mode = audGetSpeakerMode();
      return mode == 1 ? 0.0f : (mode == 0 ? 1.0f : 2.0f);
    }
    case 7:
      for (int c = first_costume; c <= last_costume; ++c)
        if (is_secret(c) && bonus_flags[c] != 0) return static_cast<float>(c);
      return -1.0f;
    case 8:
    case 9:
    case 10:
      return static_cast<float>(bonus_flags[i - 8]);
    case 12:
      return static_cast<float>(bonus_flags[bonus_unlimited_webbing]);
    default:
      return 0.0f;
  }
}

// --- Game info variables -----------------------------------------------------------------------------

bool game_settings::get_num(const packed_name& name, float& out) const {
  const int i = find_game_info(name);
  // An unknown name leaves out untouched, so a value the caller put there beforehand stands.
  if (i < 0) {
    warningf("Game info num '%s' not found (get_num)!", name.c_str());
    return false;
  }
  out = read_game_info(current, game_info_at(i));
  return true;
}

bool game_settings::set_num(const packed_name& name, float v) {
  const int i = find_game_info(name);
  if (i < 0) {
    warningf("Game info num '%s' not found (set_num)!", name.c_str());
    return false;
  }
  // Changes the record in memory; the file follows at the next successful save.
  write_game_info(current, game_info_at(i), v);
  return true;
}

bool game_settings::get_str(const packed_name& name, pooled_string& out) const {
  if (name != packed_name(game_info_hero_name)) {
    warningf("Game info str '%s' not found (get_str)!", name.c_str());
    return false;
  }
  out = current.hero_name();
  return true;
}

bool game_settings::set_str(const packed_name& name, const pooled_string& v) {
  if (name != packed_name(game_info_hero_name)) {
    warningf("Game info str '%s' not found (set_str)!", name.c_str());
    return false;
  }
  current.set_hero_name(v.c_str());
  return true;
}

// --- Bonus flags -------------------------------------------------------------------------------------

uint8_t game_settings::get_bonus(int i) const { return valid_bonus(i) ? bonus_flags[i] : 0; }

// Switching a bonus on may switch others off; switching one off touches no other flag.
void game_settings::set_bonus(int i, uint8_t on) {
  if (!valid_bonus(i)) return;
  bonus_flags[i] = on;
  if (on == 0) return;
  const int group = bonus_at(i).group;
  // In a group above 1 the secrets exclude each other: turning on one of group 3 clears the other
  // secrets of group 3. Groups 0 and 1 have no such rule.
  if (group > 1) {
    for (int j = 0; j < bonus_count; ++j)
      if (j != i && is_secret(j) && bonus_at(j).group == group) bonus_flags[j] = 0;
  }
  if (i >= first_costume && i <= last_costume) {
    for (int j = first_costume; j <= last_costume; ++j)
      if (j != i) bonus_flags[j] = 0;
  }
}

// Unlike set_bonus it ignores groups, and a costume switched on also renames the hero to its bonus
// target.
void game_settings::select_costume(int i, uint8_t on) {
  if (!valid_bonus(i)) return;
  bonus_flags[i] = on;
  if (on == 0 || i < first_costume || i > last_costume) return;
  for (int j = first_costume; j <= last_costume; ++j) {
    if (j != i) bonus_flags[j] = 0;
    else current.set_hero_name(bonus_target(i));
  }
}

void game_settings::clear_bonuses() {
  for (uint8_t& f : bonus_flags) f = 0;
}

int32_t game_settings::bonus_points_needed(int i) const { return valid_bonus(i) ? bonus_at(i).points : 0; }
int32_t game_settings::bonus_group(int i) const { return valid_bonus(i) ? bonus_at(i).group : 0; }
pooled_string game_settings::bonus_name(int i) const { return bonus_at(i).title; }
pooled_string game_settings::bonus_description(int i) const { return bonus_at(i).description; }

int game_settings::bonus_count_secrets() const {
  int n = 0;
  for (int i = 0; i < bonus_count; ++i) n += is_secret(i) ? 1 : 0;
  return n;
}

// Made for stepping through the secrets: start with -1, pass each answer back in, and stop when -1
// returns.
int game_settings::bonus_find_next_secret(int i) const {
  for (int j = i < -1 ? 0 : i + 1; j < bonus_count; ++j)
    if (is_secret(j)) return j;
  return -1;
}

bool game_settings::is_bonus_unlocked(int i) const {
  if (!valid_bonus(i)) return false;
  int first_difficulty = 0;
  // Costumes 3 to 6 are won by reaching the last level on the given difficulty or a harder one:
  // costume 3 also opens through difficulty 2, costume 6 not before 3. Other bonuses compare
  // points.
  if (i == 3 || i == 4) first_difficulty = 1;
  else if (i == 5) first_difficulty = 2;
  else if (i == 6) first_difficulty = 3;
  if (first_difficulty == 0) return current.bonus_total() >= bonus_at(i).points;
  for (int d = first_difficulty; d < save_slot::difficulty_count; ++d)
    if (current.max_level_unlocked(d) == level_count - 1) return true;
  return false;
}

pooled_string game_settings::bonus_unlock_text(int i) const {
  if (!valid_bonus(i)) return pooled_string();
  // The same split of indexes as in is_bonus_unlocked; the two must change together, or the text
  // names the wrong condition.
  if (i == 3 || i == 4) return localised("$Beat On Easy");
  if (i == 5) return localised("$Beat On Normal");
  if (i == 6) return localised("$Beat On Hard");
  const std::string points = std::to_string(bonus_at(i).points) + " ";
  return pooled_string(points.c_str()) + localised("$pts to open next secret");
}

pooled_string game_settings::bonus_query_text(int, int) const { return pooled_string(); }

int game_settings::secret_by_rank(int rank) const {
  int order[bonus_count];
  int n = 0;
  for (int j = 0; j < bonus_count; ++j)
    if (is_secret(j)) order[n++] = j;
  // Stable, so secrets of equal points keep table order: with 100, 50 and 100 points at 4, 7 and 9
  // the ranks give 7, 4, 9.
  std::stable_sort(order, order + n, [](int a, int b) { return bonus_at(a).points < bonus_at(b).points; });
  return rank >= 0 && rank < n ? order[rank] : -1;
}

// --- The save file -----------------------------------------------------------------------------------

bool game_settings::device_present(int port) const {
  return port == 0 && save_device_table::instance != nullptr && save_device_table::instance->has_device();
}

bool game_settings::device_unavailable(int port) const {
  return port == 0 && save_device_table::instance != nullptr && save_device_table::instance->device_unavailable();
}

// Runs a device operation only when check_result finds no held result for the same request. A
// result can therefore be reused until the table is refreshed or invalidated.
int32_t game_settings::cached_operation(int port, int type, uint32_t count) {
  save_device_table* t = save_device_table::instance;
  if (t == nullptr) return 0;
  const bool named = type == save_device_table::read_file || type == save_device_table::file_exists;
  const char* name = named ? save_file_name : "";
  if (!t->check_result(port, type, name, count)) t->run_operation(port, type, name, count);
  return t->result(type).result;
}

bool game_settings::file_exists(int port) {
  return device_present(port) && cached_operation(port, save_device_table::file_exists, 0) == 1;
}

// Answers the byte count, or the operation's negative error, which leaves image and flag as they
// were. A short or wrongly stamped file is marked old and all its slots are freed, because its
// bytes may already have overwritten the image.
int game_settings::read_save_file(int port) {
  if (!valid_port(port)) return 0;
  const int32_t n = device_present(port) ? cached_operation(port, save_device_table::read_file, file_size) : 0;
  if (n < 0) return n;
  // The buffer may report more than one image holds, so no more than file_size bytes are copied.
  const uint32_t count = static_cast<uint32_t>(n) < file_size ? static_cast<uint32_t>(n) : file_size;
  if (count > 0) image.overwrite_start(save_device_table::instance->load_buffer, count);
  if (count == file_size && image.stamp_matches()) {
    old_file_flags[port] = 0;
    for (int k = 0; k < save_file_image::slot_count; ++k) {
      const int32_t level = image.slot_level(k);
      // Only levels 1 to level_count - 1 count as a game; a used slot at level 0 is freed in the
      // image, not in the file.
      if (image.slot_in_use(k) && (level <= 0 || level >= level_count)) image.set_slot_in_use(k, false);
    }
    return n;
  }
  old_file_flags[port] = 1;
  for (int k = 0; k < save_file_image::slot_count; ++k) image.set_slot_in_use(k, false);
  return n;
}

bool game_settings::read_valid(int port) {
  // The order matters: the read sets the flag tested after it, and a port out of range gives 0 and
  // so never reaches the array.
  return read_save_file(port) == static_cast<int>(file_size) && old_file_flags[port] == 0;
}

// Port -1 sums the image as it stands. For a device, 0 means that it could not be read and 1 that
// it holds no file.
uint32_t game_settings::save_file_checksum(int port) {
  if (port == -1) return image.byte_sum();
  if (!device_present(port)) return 0;
  if (!file_exists(port)) {
    save_device_table::instance->refresh(port);
    // Asked again because the refresh may have found the device gone.
    if (!device_present(port)) return 0;
    for (int k = 0; k < save_file_image::slot_count; ++k) image.set_slot_in_use(k, false);
    return 1;
  }
  if (!read_valid(port)) return 0;
  return image.byte_sum();
}

int game_settings::update_storage_id_selection(int port) {
  if (!device_present(port) && !device_unavailable(port)) {
    // Forgetting the sum makes the next readable state count as a change and answer 1.
    selection_checksum = 0;
    return -2;
  }
  const uint32_t sum = save_file_checksum(port);
  if (sum == 0) {
    selection_checksum = 0;
    return -1;
  }
  if (static_cast<int32_t>(sum) == selection_checksum) return 0;
  selection_checksum = static_cast<int32_t>(sum);
  return 1;
}

// Answers 1 when the file is written, otherwise 0.
int game_settings::save_game(int port, int slot) {
  if (!device_present(port) || !valid_slot(slot)) return 0;
  // Reading first brings the other slots into the image, since the whole file is written back and
  // not just this slot.
  if (!read_valid(port)) {
    warningf("Old version save file being replaced.  Data lost.");
    image.make_fresh(current_startup_values());
  }
  settings_host& host = get_settings_host();
  image.set_last_slot(slot);
  image.set_time(host.clock());
  capture_progress();
  if (host.advance_to_next_level()) {
    int32_t next = current.level_index() + 1;
    // Set before the write, so a failed save still counts as unsaved progress.
    host.progress_unsaved() = true;
    // Without the bonus levels, finishing level 15 leads to 18 instead of 16.
    if (!startup_flag_on(startup_flag::BONUS_LEVELS_AVAILABLE) && next == 16) next = 18;
    current.set_level_index(next);
    // The host gets the new level and loses the request to advance, so a retry after a failed
    // write captures this level and does not step on again.
    host.last_loaded_level() = next;
    host.advance_to_next_level() = false;
  }
  image.write_slot(slot, current);
  if (!device_present(port)) return 0;
  save_device_table* t = save_device_table::instance;
  const platform_services& ps = get_platform_services();
  const bool written = ps.save_folder_write_file != nullptr &&
                       ps.save_folder_write_file(*t->port.folder, save_file_name, image.bytes(), file_size);
  // Done even when the write failed, since the held results may no longer describe the file.
  t->invalidate(port);
  if (!written) return 0;
  last_save_port = port;
  last_save_slot = slot;
  // The sum of what was just written; save_game_to_last and check_to_save compare the file with
  // it.
  saved_checksum = image.byte_sum();
  host.progress_unsaved() = false;
  return 1;
}

int game_settings::save_game_to_last() {
  if (last_save_slot == -1 || last_save_port == -1 || saved_checksum == 0) return -1;
  // A file changed since the last save or load is not overwritten: the answer is -2 and the caller
  // can ask the player.
  if (save_file_checksum(last_save_port) != saved_checksum) return -2;
  return save_game(last_save_port, last_save_slot) == 1 ? 0 : -3;
}

int game_settings::check_to_save(int port, int slot) {
  if (!valid_port(port) || !valid_slot(slot)) return -1;
  // Comes before the device tests because it may refresh the table, and they should see the state
  // after that.
  const uint32_t sum = save_file_checksum(port);
  if (device_unavailable(port)) return -2;
  if (!device_present(port)) return -1;
  // Another port or slot than the record's is told first, so without a record the answer is 1.
  if (port != last_save_port || slot != last_save_slot) return 1;
  if (saved_checksum == 0) return 2;
  return saved_checksum == sum ? 0 : 3;
}

// Needs an image that was just read and found valid. The sum is recorded so that the next save to
// the same slot can recognise the file.
void game_settings::apply_loaded_slot(int port, int slot) {
  image.read_slot(slot, current);
  last_save_slot = slot;
  last_save_port = port;
  saved_checksum = image.byte_sum();
  settings_host& host = get_settings_host();
  host.last_loaded_level() = current.level_index();
  host.at_final_level() = current.at_final_level();
  host.advance_to_next_level() = false;
  host.progress_unsaved() = false;
  // Held as whole numbers, so 87.9 becomes 87; capture_progress prefers them to the hero's own
  // values while they are not -1.
  pending_hero_health = ftol_truncate(current.f32(save_slot::hero_health_at));
  pending_hero_webbing = ftol_truncate(current.f32(save_slot::hero_web_at));
  for (int i = 0; i < save_slot::option_count; ++i) set_option(i, current.option_value(i));
  input_manager* input = input_manager::instance;
  // A controller is needed, as vibration is switched on the current one.
  if (input != nullptr && input->device(input->current_controller) != nullptr) {
    float vibration = 0.0f;
    get_num(packed_name("VIBRATION"), vibration);
    if (vibration == 0.0f) input->disable_vibration();
    else input->enable_vibration();
  }
}

bool game_settings::load_game(int port, int slot) {
  if (!valid_port(port) || !valid_slot(slot)) return false;
  if (!file_exists(port)) return false;
  // An old or cut file loads nothing; the reader has freed every slot of the image.
  if (!read_valid(port)) return true;
  apply_loaded_slot(port, slot);
  return true;
}

// Answers the loaded level, or a negative code: -2 and -3 for read results -1 and -3, and -1 when
// there is nothing to load.
int game_settings::load_most_recent() {
  save_device_table* t = save_device_table::instance;
  if (t != nullptr) t->refresh(0);
  bool candidate = false;
  if (file_exists(0)) {
    const int r = read_save_file(0);
    if (r == -1) return -2;
    if (r == -3) return -3;
    candidate = r == static_cast<int>(file_size) && old_file_flags[0] == 0;
  }
  if (!candidate || !read_valid(0)) return -1;
  const int32_t s = image.last_slot();
  // The last slot number comes from the file, so it is checked before it is used as an index.
  if (!valid_slot(s) || !image.slot_in_use(s) || image.slot_level(s) < 0 || image.slot_level(s) > 30) return -1;
  apply_loaded_slot(0, s);
  return current.level_index();
}

// Answers 1 when a game can be added, 2 when the file has no free slot or is not valid, and 0 when
// a new file would not fit.
int game_settings::check_disk_space() {
  if (device_unavailable(0)) return -2;
  if (!device_present(0)) return -1;
  bool exists = false;
  if (file_exists(0)) {
    exists = true;
    if (read_valid(0) && image.used_slot_count() < save_file_image::slot_count) return 1;
  } else if (get_storage_free_blocks(0) >= get_storage_space_needed(0)) {
    return 1;
  }
  return exists ? 2 : 0;
}

bool game_settings::does_saved_game_exist() { return file_exists(0); }

int game_settings::get_saved_games(int port) {
  if (!file_exists(port)) return 0;
  if (!read_valid(port)) return 0;
  return image.used_slot_count();
}

// Reads nothing from the device: the answer describes the image as the last read or save left it.
int game_settings::get_game_level(int slot) const {
  return valid_slot(slot) && image.slot_in_use(slot) ? image.slot_level(slot) : -1;
}

bool game_settings::does_storage_out_of_space(int port) {
  // An existing file is never short of space here, because a save replaces it with one of the same
  // size.
  if (!device_present(port) || file_exists(port)) return false;
  return get_storage_free_blocks(port) < get_storage_space_needed(port);
}

int game_settings::get_storage_info(int port) const {
  // The failure codes are the reverse of check_disk_space: unavailable is -1 here and absent is
  // -2.
  if (device_unavailable(port)) return -1;
  return device_present(port) ? 0 : -2;
}

int game_settings::get_storage_free_blocks(int port) {
  return device_present(port) ? cached_operation(port, save_device_table::free_space, 0) : 0;
}

int game_settings::get_storage_space_needed(int port) {
  return device_present(port) ? cached_operation(port, save_device_table::space_needed, file_size) : 0;
}

int game_settings::is_old_save_file(int port) {
  if (!valid_port(port)) return 0;
  if (!file_exists(port)) {
    old_file_flags[port] = 0;
    return 0;
  }
  // The flag comes from the last read of the port; this call does not read the file's contents
  // itself.
  return old_file_flags[port];
}

void game_settings::reload_storage_unit(int port) {
  if (save_device_table::instance != nullptr) save_device_table::instance->refresh(port);
}

void game_settings::capture_progress() {
  settings_host& host = get_settings_host();
  current.set_level_index(host.last_loaded_level());
  current.set_in_use(true);
  current.set_at_final_level(host.at_final_level());
  for (int i = 0; i < save_slot::option_count; ++i) current.set_option_value(i, get_option(i));
  // Level and options are already stored by now, so saving without a hero keeps the health and
  // webbing that current had.
  if (!host.hero_present()) return;
  float health = 0.0f, webbing = 0.0f;
  // A value pending from a load wins over the live hero; if neither gives one, 0 is stored.
  if (pending_hero_health != -1) health = static_cast<float>(pending_hero_health);
  else if (!host.hero_hit_points(health)) health = 0.0f;
  if (pending_hero_webbing != -1) webbing = static_cast<float>(pending_hero_webbing);
  else if (!host.hero_webbing(webbing)) webbing = 0.0f;
  current.set_f32(save_slot::hero_health_at, health);
  current.set_f32(save_slot::hero_web_at, webbing);
}

}  // namespace zv
