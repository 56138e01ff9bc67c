#pragma once
// The library's own result strings beside the ring of 64: a few functions answer a text that is
// always the same string object (every call changes that object's text), and one holds "none".
//
// Rules of the room:
// - Each is a script string of its own that lives for the whole run, so its handle never goes
//   stale; a script holding one sees every later change of its text.
// - slf_clear_static_strings empties the ring's slots and every static here, then writes "none"
//   back into the one that holds it, so that after a level's unload no result string holds a text
//   of that level. The master registration makes it the class table's static reset, which runs it
//   at every level unload and at shutdown.
// - Main thread only.

#include "script/script_strings.h"

namespace zv {

enum class static_result : int {
  game_info,       // get_game_info_str(str): one object for every call
  kept_text,       // the text generic_funcb keeps
  entity_result,   // the entity class's shared result
  entity_none,     // the entity class's "none"
  interface_text,  // get_ifc_str's result
  count
};

script_string& static_result_string(static_result which);
void slf_clear_static_strings();

}  // namespace zv
