#pragma once
// private_profile: settings files of "[section]" headers and "key=value" lines, read and written
// one key at a time (the player's display settings and key bindings in Game.ini).
//
// Rules of the room:
// - Files are named by engine paths and reached through host_path, so names differ only in case
//   name one file: "Game.ini" finds an existing "GAME.INI" (the start-up options live in the same
//   file, in groups and keys that this module never touches).
// - Section and key names compare without regard to ASCII case; the first matching section and the
//   first matching key in it win. Names and values are trimmed of spaces and tabs; lines whose first
//   character is ";" are comments; lines without "=" are ignored.
// - Reads never fail: a missing file, section or key gives the caller's default. Integers are
//   decimal with an optional sign ("-1" reads as -1); digits end at the first other character; a
//   value with no digits reads as 0, an empty value as the default.
// - A write changes only its own line: the value of an existing key is replaced in place (the key
//   keeps its spelling), a new key goes after the last line of its section, a new section is appended
//   at the end; every other byte of the file stays. New lines take the file's line ending ("\r\n"
//   for a new file). The file is replaced whole and atomically: written to a temporary file in the
//   same folder, flushed to disk and renamed over the old one, so a crash leaves the old or the new
//   file, never a half-written one.
// - Every call reads the file anew (another writer's change is seen at once). Main thread only.

#include <cstdint>

namespace zv {

// Copies the value of key in section (or def when absent) into buffer, cut to size - 1 characters
// and zero-terminated; returns the number of characters copied. A null def counts as "".
int profile_get_string(const char* file, const char* section, const char* key, const char* def, char* buffer,
                       int size);
// The key's value as a decimal integer, def when the key is absent or empty.
int32_t profile_get_int(const char* file, const char* section, const char* key, int32_t def);
// Sets key in section to value (the file and section are made when missing). False when the file
// cannot be written; the old file then stays as it was.
bool profile_write_string(const char* file, const char* section, const char* key, const char* value);
// profile_write_string with the value as "%i".
bool profile_write_int(const char* file, const char* section, const char* key, int32_t value);

}  // namespace zv
