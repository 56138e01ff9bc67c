// Saved-game and storage functions: thin bridges to the settings store. A device is a saved-games
// folder, so the answers for removable memory units are fixed.
#include "core/files/file_manager.h"
#include "frontend/settings_store.h"
#include "script/script_binding.h"
#include "scriptlib/menus/menu_functions.h"

namespace zv {

namespace {

// The store's answer, or the absent one without a store.
template <class R, class F>
R ask(R absent, F f) {
  // The store is looked up on each call, so a function registered before the store exists begins
  // to use it later. R is deduced from the absent value alone and the store's answer is converted
  // to it, so that argument also fixes the type the script gets.
  settings_store* s = get_settings_store();
  return s != nullptr ? f(*s) : absent;
}

// The counterpart of ask for functions that answer nothing: without a store the call is dropped
// silently.
template <class F>
void tell(F f) {
  if (settings_store* s = get_settings_store()) f(*s);
}

}  // namespace

// Each lambda takes one parameter for each type in its signature text, so the two have to be
// changed together.
void register_saved_game_functions() {
  bind_global("save_game(num,num)", [](int port, int slot) {
    // Capturing port and slot by reference is sound here and below because ask runs the inner
    // lambda before it returns.
    return ask(0, [&](settings_store& s) { return s.save_game(port, slot); });
  });
  bind_global("save_game_to_last()", [] { return ask(-1, [](settings_store& s) { return s.save_game_to_last(); }); });
  bind_global("invalidate_save_record()", [] {
    // Both accessors give references, so the chain writes -1 through the slot and then through the
    // port. The two getters below answer -1 without a store as well, so a script can't tell the
    // two cases apart.
    tell([](settings_store& s) { s.last_save_port() = s.last_save_slot() = -1; });
  });
  bind_global("check_to_save(num,num)", [](int port, int slot) {
    return ask(-1, [&](settings_store& s) { return s.check_to_save(port, slot); });
  });
  bind_global("load_game(num,num)", [](int port, int slot) {
    return ask(false, [&](settings_store& s) { return s.load_game(port, slot); });
  });
  // The store answers -1 for a slot outside 0..7: nothing is read past the eight slots.
  bind_global("get_game_level(num)", [](int slot) {
    // A missing store also answers -1, the same as a slot out of range.
    return ask(-1, [&](settings_store& s) { return s.get_game_level(slot); });
  });
  bind_global("get_last_save_device()", [] { return ask(-1, [](settings_store& s) { return s.last_save_port(); }); });
  bind_global("get_last_save_slot()", [] { return ask(-1, [](settings_store& s) { return s.last_save_slot(); }); });
  bind_global("get_num_storage_devices()", [] { return 1.0f; });
  // The flag is read outside the store, so this answer doesn't depend on a store being present.
  bind_global("is_error_loading_file()", [] { return get_short_read_flag(); });
  bind_global("does_saved_game_exist()", [] {
    return ask(false, [](settings_store& s) { return s.does_saved_game_exist(); });
  });
  bind_global("load_most_recent()", [] { return ask(-1, [](settings_store& s) { return s.load_most_recent(); }); });
  bind_global("check_disk_space()", [] { return ask(-1, [](settings_store& s) { return s.check_disk_space(); }); });
  bind_global("get_storage_info(num)", [](int port) {
    // The absent answer is -2 here and in update_storage_id_selection, while other queries use -1;
    // the values are not interchangeable.
    return ask(-2, [&](settings_store& s) { return s.get_storage_info(port); });
  });
  bind_global("is_storage_mountable(num)", [](int) { return 1.0f; });
  bind_global("do_memory_card_check(num,num)", [](int, int) {});
  bind_global("get_storage_free_blocks(num)", [](int port) {
    return ask(0, [&](settings_store& s) { return s.get_storage_free_blocks(port); });
  });
  bind_global("is_storage_harddrive(num)", [](int) { return 0.0f; });
  // The identifier of a save file is its byte sum; as a number it may lose its low bits.
  bind_global("get_storage_id(num)", [](int port) {
    // A float holds whole numbers exactly only up to 2^24: 16777217 becomes 16777216, so two
    // different sums can look equal to a script.
    return ask(0.0f, [&](settings_store& s) { return static_cast<float>(s.save_file_checksum(port)); });
  });
  bind_global("get_storage_name(num)", [](int) { return pooled_string(); });
  bind_global("reload_storage_unit(num)", [](int port) { tell([&](settings_store& s) { s.reload_storage_unit(port); }); });
  bind_global("start_dashboard_memory(num)", [](int) {});
  bind_global("format_storage_unit(num)", [](int) { return 0.0f; });
  bind_global("does_storage_out_of_space(num)", [](int port) {
    return ask(false, [&](settings_store& s) { return s.does_storage_out_of_space(port); });
  });
  bind_global("update_storage_id_selection(num)", [](int port) {
    return ask(-2, [&](settings_store& s) { return s.update_storage_id_selection(port); });
  });
  bind_global("get_saved_games(num)", [](int port) {
    return ask(0, [&](settings_store& s) { return s.get_saved_games(port); });
  });
  // The saved-game record is one name whatever the device.
  bind_global("get_next_saved_game(num)", [](int port) {
    // The absent value has to be a pooled_string, since it sets the answer type; a plain 0 would
    // make R an int.
    return ask(pooled_string(), [&](settings_store& s) { return s.get_next_saved_game(port); });
  });
  bind_global("set_disk_space_check(num)", [](int on) { tell([&](settings_store& s) { s.disk_space_check() = on; }); });
  // Without a store the setter above drops its value, so this answers 0 even after a script has
  // set 1.
  bind_global("get_disk_space_check()", [] { return ask(0, [](settings_store& s) { return s.disk_space_check(); }); });
  bind_global("save_original_settings()", [] { tell([](settings_store& s) { s.save_original_settings(); }); });
  bind_global("restore_original_settings()", [] { tell([](settings_store& s) { s.restore_original_settings(); }); });
  // The three hero status functions keep their names bound but do nothing, with or without a
  // store.
  bind_global("save_hero_status()", [] {});
  bind_global("restore_hero_status()", [] {});
  bind_global("reset_hero_status()", [] {});
}

}  // namespace zv
