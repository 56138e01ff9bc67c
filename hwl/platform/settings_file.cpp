/*
 * Gives the settings helpers one process-wide path and forwards their reads and writes to the
 * private-profile functions. The helpers that name the file get it through path(), which builds it
 * when the buffer is empty; after that it stays in use until it is set or built again. The flag
 * helpers fix the section to "Flags".
 */
#include "hwl/platform/settings_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hwl/platform/private_profile.h"

namespace zv {
namespace {

char path_buffer[512] = {};

const char* path() {
  if (path_buffer[0] == '\0') settings_file_build_path();
  return path_buffer;
}

}  // namespace

void settings_file_build_path() {
  // The working folder is read with at most 512 characters and the name appended, all cut to 511.
  char cwd[512];
  // A folder name that does not fit in 512 bytes fails too; the path is then just "\Game.ini".
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  const size_t n = std::strlen(cwd);
  std::memcpy(path_buffer, cwd, n);
  const char name[] = "\\Game.ini";
  // n is at most 511, so room cannot go below 0. With n = 505 there is room for 6 characters and
  // the name is cut to "\Game.".
  const size_t room = sizeof path_buffer - 1 - n;
  const size_t m = sizeof name - 1 < room ? sizeof name - 1 : room;
  std::memcpy(path_buffer + n, name, m);
  path_buffer[n + m] = '\0';
}

void settings_file_set_path(const char* engine_path) {
  // A longer path is cut to 511 characters.
  std::snprintf(path_buffer, sizeof path_buffer, "%s", engine_path);
}

const char* settings_file_path() { return path(); }

int32_t settings_get_int(const char* section, const char* key, int32_t def) {
  return profile_get_int(path(), section, key, def);
}

void settings_set_int(const char* section, const char* key, int32_t value) {
  profile_write_int(path(), section, key, value);
}

int32_t settings_get_flag(const char* key, int32_t def) { return settings_get_int("Flags", key, def); }

void settings_set_flag(const char* key, int32_t value) { settings_set_int("Flags", key, value); }

int settings_get_flag_text(const char* key, const char* def, char* buffer, int size) {
  return profile_get_string(path(), "Flags", key, def, buffer, size);
}

void settings_set_flag_text(const char* key, const char* text) {
  profile_write_string(path(), "Flags", key, text);
}

void settings_batch_begin() { profile_batch_begin(path()); }

// Write failures are ignored, as every settings write's are.
void settings_batch_end() { profile_batch_end(); }

}  // namespace zv
