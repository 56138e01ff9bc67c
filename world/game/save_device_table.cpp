/*
 * Answers questions about the save folder through the platform services and remembers the last
 * answer of each kind. A refresh has to come first, since it fetches the folder that the
 * operations work on. run_operation then does the work and fills the slot of its type,
 * check_result tells whether that slot still fits a question, and result reads it. The table owns
 * the folder object it holds and gives it back when another replaces it or on release.
 */
#include "world/game/save_device_table.h"

#include <climits>

#include "core/files/os_file.h"
#include "hwl/platform/platform_api.h"

namespace zv {

save_device_table* save_device_table::instance = nullptr;

namespace {

bool port_zero(int port) { return port == 0 || port == -1; }

bool valid_type(int type) { return type >= 0 && type < save_device_table::operation_count; }

const platform_services& saves() { return get_platform_services(); }

pooled_string* open_folder() { return saves().open_save_folder != nullptr ? saves().open_save_folder(0) : nullptr; }
// Without a platform check, a folder that exists counts as usable.
bool folder_usable(const pooled_string* folder) {
  return folder != nullptr && (saves().save_folder_usable == nullptr || saves().save_folder_usable(*folder));
}
void free_folder(pooled_string* folder) {
  if (folder != nullptr && saves().free_save_folder != nullptr) saves().free_save_folder(folder);
}
int free_clusters(const pooled_string& folder) {
  return saves().save_folder_free_clusters != nullptr ? saves().save_folder_free_clusters(folder) : -1;
}
int cluster_size(const pooled_string& folder) {
  return saves().save_folder_cluster_size != nullptr ? saves().save_folder_cluster_size(folder) : 512;
}

// Bytes free where the folder is (or, before the first save made it, where it will be made).
int32_t free_bytes(const pooled_string& folder) {
  pooled_string measured = folder;
  int clusters = free_clusters(measured);
  // A negative count means the folder could not be measured, so the root folder is measured
  // instead.
  if (clusters < 0) {
    measured = pooled_string(get_root_folder());
    clusters = free_clusters(measured);
  }
  if (clusters < 0) return 0;
  // Multiplied in 64 bits because the product can pass the 32-bit range: 1000000 clusters of 4096
  // bytes make 4096000000, which is answered as 2147483647.
  const int64_t bytes = static_cast<int64_t>(clusters) * cluster_size(measured);
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

save_device_table::save_device_table() { instance = this; }

save_device_table::~save_device_table() {
  release();
  if (instance == this) instance = nullptr;
}

void save_device_table::forget_results() {
  // Only the valid bytes are cleared; the old values stay readable through result.
  for (cached_operation& op : port.operations) op.valid = 0;
}

void save_device_table::refresh(int p) {
  if (p == -2) {
    forget_results();
    port.refresh_counter = 0;
    p = -1;
  }
  if (!port_zero(p)) return;
  if (port.refresh_counter >= 1) return;
  // With the enable byte set the counter becomes 1, and later calls return above until something
  // sets it back to 0.
  if (enable != 0) ++port.refresh_counter;
  pooled_string* folder = open_folder();
  // Compares the folders' values, not their pointers, since each lookup may hand out a new object.
  // When they match, the new one is given back and the held one stays.
  const bool same = folder != nullptr && port.folder != nullptr && *folder == *port.folder;
  if (same || (folder == nullptr && port.folder == nullptr)) {
    free_folder(folder);
  } else {
    free_folder(port.folder);
    port.folder = folder;
  }
  // Asked again on each lookup, even for the same folder, because its state may have changed.
  port.unavailable = port.folder != nullptr && !folder_usable(port.folder);
}

int32_t save_device_table::run_operation(int p, int type, const char* name, uint32_t count) {
  if (!port_zero(p) || !valid_type(type)) return 0;
  cached_operation& op = port.operations[type];
  op.name = name;
  op.count = count;
  op.valid = enable;
  op.byte_count = 0;
  switch (type) {
    case free_space:
      op.result = has_device() ? free_bytes(*port.folder) : 0;
      break;
    case space_needed:
      op.result = count > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
      break;
    case read_file:
      // Never past the buffer, whatever the count.
      op.byte_count = has_device() && name != nullptr && saves().save_folder_read_file != nullptr
                          ? saves().save_folder_read_file(*port.folder, name, load_buffer,
                                                          count < load_buffer_size ? count : load_buffer_size)
                          : 0;
      op.result = static_cast<int32_t>(op.byte_count);
      break;
    case file_exists:
      op.result = has_device() && name != nullptr && saves().save_folder_file_exists != nullptr &&
                          saves().save_folder_file_exists(*port.folder, name)
                      ? 1
                      : 0;
      break;
  }
  return op.result;
}

bool save_device_table::check_result(int p, int type, const char* name, uint32_t count) const {
  if (!port_zero(p) || !valid_type(type)) return false;
  const cached_operation& op = port.operations[type];
  // The count must equal the one asked for, not the one cut to the buffer size. A null name
  // matches an empty one.
  return op.valid != 0 && op.count == count && op.name == (name != nullptr ? name : "");
}

const save_device_table::cached_operation& save_device_table::result(int type) const {
  // A type out of range reads slot 0, free_space, so the reference is always valid.
  return port.operations[valid_type(type) ? type : 0];
}

// Keeps the folder; with the counter at 0 the next refresh looks it up again.
void save_device_table::invalidate(int p) {
  if (!port_zero(p)) return;
  port.refresh_counter = 0;
  forget_results();
}

void save_device_table::release() {
  if (port.folder == nullptr) return;
  free_folder(port.folder);
  port.folder = nullptr;
  port.unavailable = false;
  port.refresh_counter = 0;
  forget_results();
}

// The folder stays held here; only release or a refresh gives it back.
void save_device_table::reset_port() {
  enable = 0;
  port.refresh_counter = 0;
  forget_results();
}

}  // namespace zv
