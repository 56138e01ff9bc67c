#pragma once
// save_device_table: the cache in front of the saved-game folders. The settings code asks it for
// the free space, the room a file needs, the save file's bytes and whether the file exists; it
// keeps each answer with the arguments it was made for, so that repeated questions in the menus do
// not go to the disk again.
//
// Rules of the room:
// - One port, port 0 (the settings code always asks for it; other ports have no device). Its
//   folder comes from saved_game_store::open_folder when the port is refreshed; a folder that can
//   be neither read nor written makes the port's device unavailable until a refresh finds it
//   usable.
// - The enable byte governs the caches: every cached answer takes it as its valid byte, so with
//   the byte clear nothing counts as cached and the refresh counter stays 0 (every refresh looks
//   the folder up again). A script switches it; a level request clears it.
// - Operation 2 reads into the table's load buffer of 4792 bytes and never past it, whatever count
//   is asked for. Operation 1 answers the byte count asked for.
// - One table, made by the application and destroyed with it. Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class save_device_table {
public:
  static constexpr uint32_t load_buffer_size = 4792;
  enum operation : int { free_space = 0, space_needed = 1, read_file = 2, file_exists = 3, operation_count = 4 };

  // One cached answer and the arguments it was made for.
  struct cached_operation {
    uint8_t valid = 0;
    int32_t result = 0;
    uint32_t byte_count = 0;  // read_file: the bytes read
    pooled_string name;       // first argument of read_file and file_exists
    uint32_t count = 0;       // space_needed's byte count, read_file's most bytes
  };
  struct port_record {
    int32_t refresh_counter = 0;
    pooled_string* folder = nullptr;  // null: no device
    bool unavailable = false;         // the folder can be neither read nor written
    cached_operation operations[operation_count];
  };

  save_device_table();  // becomes the instance
  virtual ~save_device_table();
  save_device_table(const save_device_table&) = delete;
  save_device_table& operator=(const save_device_table&) = delete;

  // -2 first forgets every cached answer and the refresh counter, then acts as -1; -1 is port 0.
  // While the refresh counter is below 1 (it stays 0 with the enable byte clear) the folder is
  // looked up again, a different one replaces the old, and whether it can be used is asked again.
  void refresh(int port);
  // Runs the operation now and caches its answer with the arguments (and the enable byte as its
  // valid byte). Answers: free_space the bytes free (0 without a device), space_needed the count,
  // read_file the bytes read into load_buffer (0 without a device), file_exists 1 or 0.
  int32_t run_operation(int port, int type, const char* name, uint32_t count);
  // The cached answer of that type counts and was made for these arguments.
  bool check_result(int port, int type, const char* name, uint32_t count) const;
  // The cached answer of that type (valid or not).
  const cached_operation& result(int type) const;
  // Refresh counter 0, no cached answer counts; after the save file was written.
  void invalidate(int port);
  // Gives the folder back (when there is one) and forgets the cache; at level unload and when the
  // game goes.
  void release();
  // Cleared by a level request: the enable byte, the refresh counter and the cached answers.
  void reset_port();

  // A device that answers: a folder that can be used. One that cannot is an unavailable device,
  // which no operation reaches.
  bool has_device() const { return port.folder != nullptr && !port.unavailable; }
  bool device_unavailable() const { return port.folder != nullptr && port.unavailable; }

  port_record port;
  uint8_t enable = 0;
  uint8_t load_buffer[load_buffer_size] = {};

  static save_device_table* instance;  // null when none exists

private:
  void forget_results();
};

}  // namespace zv
