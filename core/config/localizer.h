#pragma once
// localizer: the table of texts shown to the player, and the language conventions of file names.
//
// Rules of the room:
// - Data and scripts write player texts as keys: a text that begins with "$" names an entry of the
//   table, "$$" stands for a literal "$". Keys are case-sensitive.
// - The table is "locales\english.lng" under the data folder (English is the only language read):
//   entries KEY = "value", normally one a line. The key is the text before "=" with white space
//   trimmed at both ends; the value runs from the first double quote after "=" to the next one that
//   does not follow a backslash (a backslash-quote pair stays in the value as both characters), and
//   may span lines; the rest of its last line is ignored. The first definition of a key wins.
// - A missing table is not reported: every "$" text then resolves to itself. A zero byte in the
//   table is fatal (it would cut a key or value); a UTF-8 byte-order mark at its start is skipped.
// - One instance (localizer::instance), made empty by the program entry and loaded by the game.
//   Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class localizer {
public:
  localizer();  // empty table; becomes the instance
  virtual ~localizer();

  // Empties the table and reads "locales\english.lng"; a missing file leaves it empty. Always true.
  bool load();
  // The same for table text in memory (n bytes, no terminator needed).
  void load_text(const char* text, int32_t n);

  // Not "$...": out = text, true. "$$...": out = text without its first "$", true. Empty table:
  // out = text, true. "$KEY" with KEY in the table: its value, true; otherwise out = text, false.
  bool resolve(const pooled_string& text, pooled_string& out) const;

  const node_map<pooled_string, pooled_string>& table() const { return table_; }

  static localizer* instance;  // null when none exists

private:
  node_map<pooled_string, pooled_string> table_;  // pooled_string order
};

// The language conventions. Index 0 (English) is the current language, always.
constexpr int32_t language_count = 5;
int32_t get_language();
// out = name + "_" + the language's code ("eng", "fre", "ger", "spa", "pig"); false for an index
// outside 0..4.
bool append_language_code(const pooled_string& name, pooled_string& out, int32_t language);
// out = name up to its first "." + the language's text extension (".txt", ".fre", ".ger", ".spa",
// ".pig"); false for an index outside 0..4.
bool language_file_name(const pooled_string& name, pooled_string& out, int32_t language);
// "legalpc.txt", read by the legal screen through the file manager.
pooled_string legal_text_name();
// "tips\english\" ["training\"] + the name's base name (folder dropped, cut at its first ".") + ".txt".
pooled_string tips_file_path(const pooled_string& name, bool training);
// Level script file names are the same in every language.
pooled_string localized_script_name(const pooled_string& name);

}  // namespace zv
