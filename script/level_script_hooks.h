#pragma once
// level_script_hooks: how engine code below the script machine (entities) starts functions of the
// level's script by name.
//
// Rules of the room:
// - Signatures are full and lower case, as the script knows them: a name followed by its argument
//   classes, "door_opened(entity)".
// - The script machine installs the table with set_level_script_hooks when it starts; with no level
//   script, or a null entry, every function counts as missing.
// - A started thread runs in the world frame's next script pass unless the entry says otherwise.
// - Main thread only.

namespace zv {

class signaller;
class vm_thread;

struct level_script_hooks {
  // The index of the level script object's function with that signature; -1 when it has none (or
  // there is no level script).
  int (*find_function)(const char* signature) = nullptr;
  // Starts a thread of that function on the level's script instance with the signaller (an entity)
  // as its one argument, and answers the thread; it runs in the next script pass.
  vm_thread* (*spawn_with_argument)(int function, signaller* argument) = nullptr;
  // Starts a thread of that function, which takes no argument, and runs it at once up to its first
  // wait or its end.
  void (*run_now)(int function) = nullptr;
};

namespace level_script_detail {
inline level_script_hooks installed_hooks;
}
// Replaces the whole table.
inline void set_level_script_hooks(const level_script_hooks& hooks) { level_script_detail::installed_hooks = hooks; }
inline const level_script_hooks& get_level_script_hooks() { return level_script_detail::installed_hooks; }

}  // namespace zv
