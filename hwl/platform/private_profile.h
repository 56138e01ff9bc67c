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
// - Lines end in LF or CR LF; a lone CR at the very end of the file ends the last line as well.
// - Reads never fail: a missing file, section or key gives the caller's default. A value in
//   enclosing double quotes is read without them ("32" reads 32). Integers are decimal with an
//   optional sign ("-1" reads as -1); digits end at the first other character; a value with no
//   digits reads as 0, an empty value as the default.
// - A write changes only its own line: the value of an existing key is replaced in place (the key
//   keeps its spelling), a new key goes after the last line of its section, a new section is appended
//   at the end; every other byte of the file stays. New lines take the file's line ending ("\r\n"
//   for a new file). A key that already holds the value written is left alone: the file is written
//   only when a value changes. The file is replaced whole and atomically: written to a temporary
//   file in the same folder, flushed to disk and renamed over the old one, so a crash leaves the old
//   or the new file, never a half-written one. A file that cannot be written (read-only) is left as
//   it was and the write fails.
// - Every call reads the file anew (another writer's change is seen at once), except inside a batch:
//   between profile_batch_begin and profile_batch_end the file is read once, reads and writes of it
//   work on that copy, and the end replaces the file once when anything changed. Main thread only.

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
// Opens a batch on file; batches nest (the outermost end writes). A batch open on another file is
// ended first. Inside a batch writes answer true; the end tells whether the file could be replaced
// (true when nothing changed).
void profile_batch_begin(const char* file);
bool profile_batch_end();

}  // namespace zv
