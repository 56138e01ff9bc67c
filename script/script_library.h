#pragma once
// The script library registry: the classes of script values and the engine functions that compiled
// scripts call by signature text ("name(type,...)", types are class names, no blanks).
//
// Rules of the room:
// - Every class lives in the one script_class_table, which owns it; a class owns its functions.
//   Registration is first-wins for class names and for signatures within a class; parents are
//   resolved by name once everything is registered (an unknown parent leaves none). A call linked
//   against a class finds its signature in that class or, failing that, in its parents, nearest
//   first: every function of entity applies to a beam.
// - Look-ups by name happen only while loading and linking; the interpreter holds the linked
//   function's 32-bit number (its index in the table of all library functions).
// - A library function gets the calling thread's data stack (its owner is the thread) and a resumed
//   flag. It pops its arguments (last first), pushes its result and answers true when done; false
//   asks to be called again on the thread's next run with the same argument words in place.
// - Main thread only.
//
// Writing a library function. Bodies are plain C++ functions registered with their signature text
// through script_binding.h; the binding pops and checks each value the signature names (a value
// that designates nothing, or is never written, is a fatal script error with the thread's prefix),
// converts it to the body's parameter type, and pushes the body's result ("<instance>: stack
// overflow in <function>" when it does not fit). A body that must wait takes script_call& first and
// calls wait(); it is then called again on the thread's next run with the same arguments, and may
// keep state in the words above them. Registration checks the body's types against the signature
// text, linking checks their sizes against the classes, and a debug build checks every call's net
// stack change. A worked example, two functions of the text family and one of the time family:
//
//   #include "script/script_binding.h"
//
//   void register_text_functions() {
//     // str_append(str,str,num): the first text, trunc(n) blanks, then the second. A computed text
//     // is returned as a pooled_string: it goes into the next slot of the result ring.
//     bind_global("str_append(str,str,num)", [](const pooled_string& a, const pooled_string& b, int n) {
//       pooled_string out = a;
//       for (int i = 0; i < n; ++i) out += " ";
//       return out + b;
//     });
//     // clear_string(str): empties the caller's own string object, in place.
//     bind_global("clear_string(str)", [](script_string& s) { s.text = pooled_string(); });
//     // delay(num): waits until the passes' steps since the first call add up to the argument; the
//     // sum lives in the state word just above the argument.
//     bind_global("delay(num)", [](script_call& call, float seconds) {
//       const float sum = call.resumed() ? call.state_num(0) + call.frame_dt() : 0.0f;
//       call.set_state_num(0, sum);
//       if (!call.resumed() || sum < seconds) call.wait();
//     });
//   }
//
// A member function takes its object first: bind_member(signaller_class, "disable_signals()",
// [](signaller& s) { s.disable_signals(); }). Objects scripts hold by handle are handle kinds
// (script_handle_kind in script_binding.h); the subsystem that owns a kind (entities, widgets,
// lists) specialises it once, and its bodies then take T& (a live object) or T* (null allowed).
// Functions whose stack use no type describes (a constructor that leaves its arguments as the
// value) derive from script_library_function and override execute.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class vm_stack;
class script_executable;
class script_object;

// Where constructor arguments of scene instances come from (the scene reader adapts its chunk
// file to this).
class script_value_source {
public:
  virtual ~script_value_source() = default;
  virtual float read_float() = 0;
  virtual pooled_string read_string() = 0;
  // The reader's file and position, for the front of error messages.
  virtual pooled_string position_text() const = 0;
};

class script_library_function;

class script_library_class {
public:
  // Registers the class in the global table (the table keeps a class registered earlier under the
  // same name; then this one stays unregistered and is deleted with the table's unregister rule by
  // whoever made it). parent may be null.
  script_library_class(const char* name, int value_size, const char* parent = nullptr);
  virtual ~script_library_class();
  script_library_class(const script_library_class&) = delete;
  script_library_class& operator=(const script_library_class&) = delete;

  // The 4-byte value that name designates; the base answers 0 (CLV operands).
  virtual uint32_t find_instance(const pooled_string& name);
  // Reads one value into value_size bytes at destination; the base reads nothing.
  virtual void read_value(script_value_source& source, void* destination);
  // Frees what read_value made; the base does nothing.
  virtual void release_values();

  script_library_function* find_function(const pooled_string& signature) const;
  // The function a call on this class links to: its own with that signature, else the nearest
  // parent's (a member of entity serves a beam). Null when no class of the line has it; a line of
  // parents that loops is walked once round.
  script_library_function* find_inherited_function(const pooled_string& signature) const;

  pooled_string name;
  int value_size;
  pooled_string parent_name;  // empty: none
  script_library_class* parent = nullptr;
  node_map<pooled_string, script_library_function*> functions;  // owned
  bool registered = false;  // false when an earlier class had the name
};

class script_library_function {
public:
  // Member form: enters the function in cls (an existing signature keeps its first function).
  script_library_function(script_library_class* cls, const char* signature);
  // Global form: the same with the "_global_slc" class (fatal when it does not exist yet).
  explicit script_library_function(const char* signature);
  virtual ~script_library_function();
  script_library_function(const script_library_function&) = delete;
  script_library_function& operator=(const script_library_function&) = delete;

  virtual bool execute(vm_stack& stack, bool resumed);

  pooled_string signature;
  uint32_t number = 0;  // index in the table of all library functions, as linked code holds it
  bool registered = false;
  // Bytes a finished call takes off the stack (with a member's object) and leaves on it; -1 when
  // the function does not say. Bound functions always say: linking checks the first against the
  // signature's class sizes, and a debug build checks every finished call against both.
  int argument_bytes = -1;
  int result_bytes = -1;
};

// All library functions by number (linked LFR operands). Null for a number that is not live.
script_library_function* find_library_function(uint32_t number);

class script_class_table {
public:
  script_class_table();   // becomes the instance
  virtual ~script_class_table();  // resets the static strings and the ring, then deletes every class
  script_class_table(const script_class_table&) = delete;
  script_class_table& operator=(const script_class_table&) = delete;

  script_library_class* find_class(const pooled_string& name) const;
  void unregister(const pooled_string& name);
  void resolve_parents();
  // Resets the library's static strings and the result ring, then release_values on every class in
  // name order.
  void release_all_values();

  node_map<pooled_string, script_library_class*> classes;  // owned

  static script_class_table* instance;
};

// The script library's reset of its own static strings (its master registration installs it); the
// table empties the result ring itself.
void set_static_string_reset(void (*reset)());

// The built-in classes, in this order: "_global_slc" (value size 0), "num" and "str" (4 each).
// The script library's master registration calls this first.
void register_builtin_script_classes();
script_library_class* global_script_library_class();  // "_global_slc" or null

// The class each loaded script object gets: value size 4, values are its instances' handles.
class script_object_class : public script_library_class {
public:
  // Fatal "script object <name> not found\n" when the executable has no such object.
  script_object_class(script_executable* executable, const char* name);
  uint32_t find_instance(const pooled_string& name) override;  // fatal when there is none
  void read_value(script_value_source& source, void* destination) override;

  script_executable* executable;
  script_object* object;
};

}  // namespace zv
