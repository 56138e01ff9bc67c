#pragma once
// settings_file: the player's settings file Game.ini in the working folder (display settings, the
// controller type, the key bindings), read and written through private_profile.
//
// Rules of the room:
// - The file's path is the working folder followed by "\Game.ini", kept in one process-wide buffer
//   of 512 characters. The display settings build it when the renderer starts; any helper below
//   builds it on first use when nobody has yet. Through the case-insensitive resolver an existing
//   "GAME.INI" (the start-up options) is the same file: the display keys land in its "Flags"
//   section, which the start-up options' "[flags]" group shares and whose unknown keys it ignores.
// - Integers are read with private-profile rules (missing or empty: the default; decimal, negatives
//   kept) and written as "%i". A write that changes a value replaces the file atomically and keeps
//   every other line; writes between settings_batch_begin and settings_batch_end replace it once.
// - Main thread only.

#include <cstdint>

namespace zv {

// Builds the path from the working folder (at most 512 characters), as the display settings do.
void settings_file_build_path();
// Uses another file (tests, tools); the path is kept as given (an engine path).
void settings_file_set_path(const char* engine_path);
// The path in use (built from the working folder when none is set yet).
const char* settings_file_path();

// Any section.
int32_t settings_get_int(const char* section, const char* key, int32_t def);
void settings_set_int(const char* section, const char* key, int32_t value);
// The section "Flags".
int32_t settings_get_flag(const char* key, int32_t def);
void settings_set_flag(const char* key, int32_t value);
// Texts of the section "Flags" (the display settings' GAME_RESOLUTION); the reader copies at most
// size - 1 characters and answers how many.
int settings_get_flag_text(const char* key, const char* def, char* buffer, int size);
void settings_set_flag_text(const char* key, const char* text);

// A batch of writes on the file (nesting): the outermost end replaces it once when a value changed.
void settings_batch_begin();
void settings_batch_end();

// Holds a batch open for its scope.
struct settings_batch {
  settings_batch() { settings_batch_begin(); }
  ~settings_batch() { settings_batch_end(); }
  settings_batch(const settings_batch&) = delete;
  settings_batch& operator=(const settings_batch&) = delete;
};

}  // namespace zv
