#pragma once
// A level's compiled scripts: the ".sx" description (string table, objects, functions) and its code
// file (the ".sx" name with "l" appended: 16-bit little-endian code words of every function).
//
// Rules of the room:
// - Loading builds the objects; linking rewrites every symbolic operand of the code in place into
//   its run-time value, so that the interpreter never looks a name up. The code image stays in
//   place while any object exists.
// - The files are outside data. Every name index, link index, parameter type, function number,
//   static-data offset and code range is checked against its table or block when it is read or
//   linked; anything wrong is a fatal error naming the file (or, for link errors, the object and
//   function). Linking, and a script thread's fault of the code words (the interpreter's checks,
//   the stack's bounds), has the code file on the context stack: such a report names the file the
//   words came from. Linked operands are 32-bit handles, never addresses: STR a string handle, SDR an
//   entry of this executable's static-reference table, SFR a script function handle, LFR a library
//   function number, SIG and PSIG a signal number.
// - Both files come through the file manager (level package first, then the disk); the ".sx" is
//   read with chunk_file, as every chunk file is.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class script_object;
class script_object_function;
class script_object_instance;
class script_string;
class signaller;

// A linked SDR operand: an offset into an object's static block.
struct static_reference {
  script_object* object;
  uint32_t offset;
};

class script_executable {
public:
  script_executable();
  ~script_executable();
  script_executable(const script_executable&) = delete;
  script_executable& operator=(const script_executable&) = delete;

  // Reads file_name (".sx", a chunk file of either form) and its code file through the file
  // manager; creates the objects and the global objects' "__auto" instances.
  void load(const char* file_name);
  void link_all();
  void link_function(script_object_function* function);
  script_object* find_script_object(const pooled_string& name) const;
  script_object_function* find_function_at(uint32_t code_word) const;
  void clear();

  // One pass over every thread (scheduling order: objects, instances, threads).
  void run(float dt, bool force);
  // Writes "scriptdump.txt" through the file layer (relative to the working folder).
  void dump_profile() const;

  // The code image word at index (bounded by the caller).
  const uint16_t* code() const { return code_image.data(); }
  uint32_t code_word_count() const { return code_words; }

  node_vector<script_object*> objects;  // global objects first (the one read last first)
  node_map<pooled_string, script_object*> objects_by_name;
  // Every name a link list holds, with the string object a STR operand of that name designates
  // (a script may empty the object; the name stays for linking).
  node_map<pooled_string, std::unique_ptr<script_string>> link_strings;
  float frame_dt = 0.0f;
  // The code file's words, rewritten in place by linking, followed by zero padding words that
  // let the interpreter decode without a range check per word.
  node_vector<uint16_t> code_image;
  // The interpreter's fast-case mark of each code word (vm_predecode), as long as the image.
  node_vector<uint8_t> fast_marks;
  // Every function of every object, in load order: a linked SFR operand is an index here.
  node_vector<script_object_function*> all_functions;
  uint32_t code_words = 0;
  int code_size = 0;  // bytes of the code file
  node_vector<static_reference> static_refs;
  pooled_string file_name;
  pooled_string code_file_name;  // file_name followed by "l"

  // The game's loading screen, updated after each object of a pass (null: nothing to update).
  static void (*loading_screen_update)();
  // The application's signaller, whose signals SIG operands name.
  static signaller* application_signaller;
  // Whether linking marks fast cases; off, every instruction takes the interpreter's general path
  // (tests compare the two).
  static bool fast_paths;

private:
  node_vector<std::unique_ptr<script_object>> owned_;
};

}  // namespace zv
