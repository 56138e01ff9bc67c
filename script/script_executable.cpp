/*
 * Loads a compiled level script from its ".sx" file and the companion code file, links the code
 * and steps the script instances. load first empties the previous level's state, copies the code
 * words, then reads objects and functions into tables that later stages refer to by number or
 * pointer. link_function rewrites link-table operands in code_image into handles, table indexes
 * and function numbers, so it has to come after load and before the code runs. run then gives the
 * instances one pass with the frame's time step. The hook functions let the signal layer start
 * threads through references that are looked up at call time.
 */
#include "script/script_executable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/context_stack.h"
#include "core/files/chunk_file.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/signal/script_hooks.h"
#include "core/text/split_path.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "script/script_calls.h"
#include "script/script_handles.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"

namespace zv {

void (*script_executable::loading_screen_update)() = nullptr;
signaller* script_executable::application_signaller = nullptr;

namespace {

// Bounds on sizes read from a file, far above anything a compiled level uses. The total bounds what
// a file can make the program allocate through its objects, whatever their number.
constexpr int max_block_size = 1 << 20;
// An exact total of 8,388,608 bytes still passes, as the checks use >. The 64-bit sum cannot
// overflow, because a single addition is at most max_block_size and the total is tested after each
// one.
constexpr int64_t max_data_total = 8 << 20;
constexpr int max_param_size = 0xFFFF;

// The ".sx" reads, through the engine's chunk_file (either form). A count of entries is checked
// against the end of the file before each entry, so a huge count in a short file stops at once.
class sx_reader {
public:
  sx_reader(chunk_file& file, const pooled_string& name) : file_(file), name_(name) {}

  pooled_string read_id() {
    chunk_id id;
    file_.read_id(id);
    return pooled_string(id.c_str());
  }
  int read_int() {
    int32_t v = 0;
    file_.read_int(v);
    return v;
  }
  pooled_string read_string() {
    pooled_string s;
    file_.read_string(s);
    return s;
  }
  void more() const {
    if (file_.at_end()) fatal_error(name_ + ": unexpected end of file");
  }

private:
  chunk_file& file_;
  const pooled_string& name_;
};

// The signal layer's road back to the machine.
int hook_param_block_size(script_function_ref fref) {
  script_object_function* f = script_function_handles().find(fref);
  return f ? f->param_size : 0;
}

pooled_string hook_function_name(script_function_ref fref) {
  script_object_function* f = script_function_handles().find(fref);
  return f ? f->name : pooled_string();
}

bool hook_targets(script_instance_ref iref, script_function_ref fref, int size, script_object_instance*& inst,
                  script_object_function*& f) {
  inst = script_instance_handles().find(iref);
  f = script_function_handles().find(fref);
  if (!inst || !f) return false;  // the level that made the callback is gone
  if (size < f->param_size) {
    fatal_error(inst->name + ": callback argument block too small for " + f->signature);
  }
  return true;
}

void hook_spawn_thread_args(script_instance_ref iref, script_function_ref fref, const void* args, int size) {
  script_object_instance* inst;
  script_object_function* f;
  if (hook_targets(iref, fref, size, inst, f)) inst->spawn_thread_args(f, args);
}

void hook_spawn_callback_thread(script_instance_ref iref, signal_callback* cb, script_function_ref fref,
                                const void* args, int size) {
  if (vm_thread::callback_busy(cb)) return;  // its last thread still runs
  script_object_instance* inst;
  script_object_function* f;
  if (hook_targets(iref, fref, size, inst, f)) inst->spawn_callback_thread(cb, f, args);
}

void hook_forget_callback(script_instance_ref iref, signal_callback* cb) {
  if (script_object_instance* inst = script_instance_handles().find(iref)) inst->clear_callback(cb);
}

bool hook_world_exists() { return true; }  // references are checked, so a stale one finds nothing

void install_script_hooks() {
  script_hooks hooks;
  hooks.param_block_size = hook_param_block_size;
  hooks.function_name = hook_function_name;
  hooks.spawn_thread_args = hook_spawn_thread_args;
  hooks.spawn_callback_thread = hook_spawn_callback_thread;
  hooks.forget_callback = hook_forget_callback;
  hooks.world_exists = hook_world_exists;
  set_script_hooks(hooks);
}

// A function that states its argument bytes must agree with its signature's classes: a body
// written for another value size would read the wrong words.
void check_argument_bytes(const script_library_class* cls, const script_library_function* lf) {
  // A negative count means the function does not state its argument bytes.
  if (lf->argument_bytes < 0) return;
  const char* sig = lf->signature.c_str();
  const char* open = std::strchr(sig, '(');
  const char* close = std::strrchr(sig, ')');
  if (!open || !close || close < open) return;
  // The block begins with the object's own value, so the sum starts from the class. With 4 bytes
  // for the member's class and for num, and 12 for vector3d, "f(num,vector3d)" gives 4 + 4 + 12 =
  // 20, which is also what bound_function computes from its arg sizes.
  int bytes = cls->value_size;
  for (const char* p = open + 1; p < close;) {
    const char* end = p;
    while (end < close && *end != ',') ++end;
    const script_library_class* param = script_class_table::instance->find_class(pooled_string(p, static_cast<int>(end - p)));
    if (!param) return;  // a type no class stands for: nothing to compare
    bytes += param->value_size;
    p = end < close ? end + 1 : close;
  }
  if (bytes != lf->argument_bytes) {
    fatal_error(pooled_string::format("library function %s::%s takes %d bytes; its signature's classes make %d",
                                      cls->name.c_str(), sig, lf->argument_bytes, bytes));
  }
}

}  // namespace

script_executable::script_executable() {
  install_script_hooks();
  install_level_script_hooks();
  install_thread_localization();
}

script_executable::~script_executable() { clear(); }

// Class table entries are withdrawn while the objects still exist, because the test needs their
// names and addresses. An entry that belongs to another object of the same name stays. After that
// the plain pointer lists are emptied before owned_, and owned_ before link_strings, whose keys
// the functions' links point to.
void script_executable::clear() {
  for (script_object* obj : objects) {
    script_class_table* table = script_class_table::instance;
    if (!table) continue;
    auto it = table->classes.find(obj->name);
    if (it != table->classes.end()) {
      auto* cls = dynamic_cast<script_object_class*>(it->second);
      if (cls && cls->object == obj) table->unregister(obj->name);
    }
  }
  objects.clear();
  objects_by_name.clear();
  owned_.clear();
  link_strings.clear();
  static_refs.clear();
  code_image.clear();
  fast_marks.clear();
  all_functions.clear();
  code_words = 0;
  code_size = 0;
  forget_script_signals();
}

void script_executable::load(const char* sx_name) {
  clear();
  file_name = sx_name;
  const pooled_string& fname = file_name;
  chunk_file file;
  file.open(fname, chunk_file::open_read);  // a missing file is chunk_file's own fatal error
  sx_reader in(file, fname);
  if (in.read_id() != "strngtbl") {
    fatal_error(fname + ": bad SX file; Please recompile this SX with the latest SCC compiler");
  }
  // The code words are copied out of the file manager's image: linking rewrites them.
  code_file_name = fname + "l";
  // For "level.sx" the code file is "level.sxl". The name is kept in a member because
  // link_function uses it later as the context of its reports.
  const pooled_string& code_name = code_file_name;
  file_manager* files = file_manager::instance;
  int32_t size = 0;
  // By name plus hint, as every file is asked for: a name that carries its folder is never found
  // in a package.
  path_parts code_parts;
  if (files) split_path(code_parts, files->strip_root(code_name));
  const uint8_t* code = files ? files->load_parts(code_parts, size) : nullptr;
  if (!code || size < 0) {
    fatal_error(code_name + ": executable code file is missing; this is now required with the sx file");
  }
  code_size = size;
  // An odd last byte is dropped: 7 bytes give 3 words. Both arrays get four extra zero elements
  // behind the code, and fast_marks runs parallel to code_image, one mark per word position.
  code_words = static_cast<uint32_t>(size / 2);
  code_image.assign(code_words + 4, 0);
  fast_marks.assign(code_words + 4, 0);
  for (size_t i = 0; i < code_words; ++i) {
    // Low byte first in the file: bytes 34 12 become 0x1234, whatever the host's byte order.
    code_image[i] = static_cast<uint16_t>(code[2 * i] | (code[2 * i + 1] << 8));
  }
  files->release_data(code);

  int count = in.read_int();
  if (count < 0) fatal_error(fname + ": bad string table size " + pooled_string::from_int(count));
  node_vector<pooled_string> strings;
  for (int i = 0; i < count; ++i) {
    in.more();
    strings.push_back(in.read_string());
  }
  auto string_at = [&](int index) -> const pooled_string& {
    if (index < 0 || index >= static_cast<int>(strings.size())) {
      fatal_error(fname + ": bad string table index " + pooled_string::from_int(index));
    }
    return strings[static_cast<size_t>(index)];
  };
  auto read_count = [&](const char* what) {
    int n = in.read_int();
    if (n < 0) fatal_error(fname + ": bad " + what + " " + pooled_string::from_int(n));
    return n;
  };
  auto read_size = [&](const char* what, int limit) {
    int n = in.read_int();
    if (n < 0 || n > limit) fatal_error(fname + ": bad " + what + " " + pooled_string::from_int(n));
    return n;
  };
  auto read_vars = [&](node_vector<script_variable>& vars) {
    int n = read_count("variable count");
    for (int i = 0; i < n; ++i) {
      in.more();
      script_variable v;
      v.name = in.read_string();
      v.type_name = string_at(in.read_int());
      v.offset = in.read_int();
      vars.push_back(std::move(v));
    }
  };

  // Static data and one instance's data of every object, counted before any of it is allocated.
  int64_t data_total = 0;
  auto data_too_large = [&] {
    fatal_error(fname + pooled_string::format(": the objects' static and instance data come to more than %lld bytes",
                                              static_cast<long long>(max_data_total)));
  };

  if (in.read_id() != "scrobjs") fatal_error(fname + ": bad format; file must be updated");
  for (;;) {
    const pooled_string token = in.read_id();
    if (token == "chunkend") break;
    if (token != "scrobj") fatal_error(fname + ": bad format; file must be updated");

    owned_.push_back(std::make_unique<script_object>(this));
    script_object* obj = owned_.back().get();
    obj->clear();
    obj->name = string_at(in.read_int());
    obj->is_global = in.read_id() == "global";
    pooled_string t = in.read_id();
    // The variable list is optional. If the id just read is "Nstatic", the list follows and one
    // more id leads to the size; otherwise that id was already the size's own. Either way the next
    // integer is the size. Instance data and parameters below follow the same pattern.
    if (t == "Nstatic") {
      read_vars(obj->static_vars);
      in.read_id();
    }
    const int static_size = read_size("static data size", max_block_size);
    data_total += static_size;
    if (data_total > max_data_total) data_too_large();
    obj->static_data.reset(static_size);
    t = in.read_id();
    if (t == "Ndata") {
      read_vars(obj->data_vars);
      in.read_id();
    }
    obj->instance_data_size = read_size("instance data size", max_block_size);
    data_total += obj->instance_data_size;
    if (data_total > max_data_total) data_too_large();
    in.read_id();
    int nfuncs = read_count("function count");
    for (int i = 0; i < nfuncs; ++i) {
      in.more();
      auto fn = std::make_unique<script_object_function>();
      fn->object = obj;
      in.read_id();
      fn->name = string_at(in.read_int());
      fn->signature = fn->name + "(";
      int value_sum = 0;
      t = in.read_id();
      if (t == "Nparms") {
        int np = read_count("parameter count");
        for (int k = 0; k < np; ++k) {
          const pooled_string& type = string_at(in.read_int());
          script_library_class* cls =
              script_class_table::instance ? script_class_table::instance->find_class(type) : nullptr;
          // Parameter types are resolved during the load, so their classes must be in the table by
          // now. The class for this object itself is only added after its functions are read.
          if (!cls) fatal_error(pooled_string("library class ") + type + " not found.");
          fn->param_classes.push_back(cls);
          if (k) fn->signature += ",";
          fn->signature += type;
          value_sum += cls->value_size;
        }
        in.read_id();
      }
      fn->signature += ")";
      fn->param_size = read_size("parameter block size", max_param_size);
      // The function counts as static when its block holds exactly the parameters. For "f(num)"
      // with a 4-byte num, size 4 makes it static, while 8 leaves four bytes beyond the parameters
      // and makes it non-static.
      fn->is_static = fn->param_size == value_sum;
      in.read_id();
      int nlinks = read_count("link count");
      for (int k = 0; k < nlinks; ++k) {
        const pooled_string& name = string_at(in.read_int());
        auto it = link_strings.find(name);
        // Functions that use the same name share one entry and one script_string. links keeps
        // pointers to the map's keys, which therefore have to stay in place while further names
        // are added.
        if (it == link_strings.end()) it = link_strings.emplace(name, std::make_unique<script_string>(name)).first;
        fn->links.push_back(&it->first);
      }
      in.read_id();
      int bytes = in.read_int();
      in.read_id();
      int offset = in.read_int();
      if (bytes < 0 || offset < 0) fatal_error(fname + ": bad code range of " + fn->signature);
      fn->code = static_cast<uint32_t>(offset) / 2;  // bit 0 is ignored
      fn->code_words = bytes / 2;
      // Summed in 64 bits, so a huge offset cannot wrap round and pass. Linking relies on this
      // range lying inside code_image.
      if (static_cast<uint64_t>(fn->code) + static_cast<uint64_t>(fn->code_words) > code_words) {
        fatal_error(fname + ": code of " + fn->signature + " lies outside the code file");
      }
      // Numbers run on across objects: if the first has three functions, they get 0 to 2 and the
      // next object's first gets 3. The number is the index in all_functions, and MODE_SFR
      // operands are rewritten to it.
      fn->number = static_cast<uint32_t>(all_functions.size());
      all_functions.push_back(fn.get());
      obj->functions.push_back(std::move(fn));
    }
    if (obj->is_global) obj->create_auto_instance();

    objects_by_name[obj->name] = obj;
    // run walks objects from the front, so the global object gets its pass before the others,
    // which keep file order.
    if (obj->is_global) {
      objects.insert(objects.begin(), obj);
    } else {
      objects.push_back(obj);
    }
    // The table keeps a registered class, and clear withdraws it again; one that was not
    // registered is deleted here. The script object itself is kept either way.
    auto* cls = new script_object_class(this, obj->name.c_str());
    if (!cls->registered) delete cls;
    else cls->object = obj;
  }
}

script_object* script_executable::find_script_object(const pooled_string& name) const {
  auto it = objects_by_name.find(name);
  return it == objects_by_name.end() ? nullptr : it->second;
}

script_object_function* script_executable::find_function_at(uint32_t word) const {
  for (script_object* obj : objects) {
    for (auto& f : obj->functions) {
      // Testing word >= code first keeps the unsigned subtraction from wrapping. With code 5 and
      // code_words 3, words 5, 6 and 7 match; a function with no words matches nothing.
      if (word >= f->code && word - f->code < static_cast<uint32_t>(f->code_words)) return f.get();
    }
  }
  return nullptr;
}

void script_executable::link_all() {
  for (script_object* obj : objects) obj->link_functions(this);
}

// Links first and whatever it references by MODE_SFR, directly or through others, with a work list
// instead of recursion. A function must be linked just once, because the operands are overwritten
// in place: after that they are handles and numbers, no longer link indexes.
void script_executable::link_function(script_object_function* first) {
  // Every operand comes from the code file: its faults, and the names its indexes pick, name it.
  const context_guard linking(code_file_name);
  node_vector<script_object_function*> pending{first};
  while (!pending.empty()) {
    script_object_function* f = pending.back();
    pending.pop_back();
    if (f->linked) continue;
    // Set before the operands are read, so a function that refers to itself or back to its caller
    // is not queued again.
    f->linked = true;
    auto fail = [&](const pooled_string& what) {
      fatal_error(file_name + ": " + f->object->name + "::" + f->signature + ": " + what);
    };
    auto link = [&](uint32_t index) -> const pooled_string& {
      if (index >= f->links.size()) fail(pooled_string("bad link index ") + pooled_string::from_uint(index));
      return *f->links[index];
    };
    auto object_named = [&](const pooled_string& name) {
      script_object* obj = find_script_object(name);
      if (!obj) fail(pooled_string("script object ") + name + " not found");
      return obj;
    };
    uint16_t* code = code_image.data() + f->code;
    const uint32_t words = static_cast<uint32_t>(f->code_words);
    uint32_t pos = 0;
    while (pos < words) {
      const uint16_t w = code[pos];
      // The low seven bits select the mode, and VM_SIZE_FLAG announces an extra word before the
      // immediates. At pos 10 with the flag and two immediate words, next is 12 and the following
      // instruction starts at 14.
      const int mode = w & 0x7F;
      uint32_t next = pos + 1 + ((w & VM_SIZE_FLAG) ? 1 : 0);
      const uint32_t iw = static_cast<uint32_t>(vm_immediate_words(mode));
      // Tested before the operands are touched, since the words beyond may belong to another
      // function or to the padding.
      if (next + iw > words) fail("instruction runs past the end of the function");
      uint16_t* imm = code + next;
      auto set32 = [imm](uint32_t v) {
        // High word first, unlike the low-byte-first order inside a word of the file: 0x00012345
        // is stored as 0x0001, 0x2345.
        imm[0] = static_cast<uint16_t>(v >> 16);
        imm[1] = static_cast<uint16_t>(v & 0xFFFF);
      };
      switch (mode) {
        case MODE_STR:
          set32(link_strings.find(link(imm[0]))->second->handle());
          break;
        case MODE_SDR: {
          script_object* obj = object_named(link(imm[0]));
          const uint32_t offset = imm[1];
          if (static_cast<int64_t>(offset) > obj->static_data.size) {
            fail(pooled_string("static data offset ") + pooled_string::from_uint(offset) + " outside " + obj->name);
          }
          // The operand's two words become an index into static_refs, where object and offset are
          // kept as a pair instead of a raw address.
          set32(static_cast<uint32_t>(static_refs.size()));
          static_refs.push_back(static_reference{obj, offset});
          break;
        }
        case MODE_SFR: {
          script_object* obj = object_named(link(imm[0]));
          const uint32_t number = imm[1];
          if (number >= obj->functions.size()) {
            fail(pooled_string("script object ") + obj->name + " has no function " + pooled_string::from_uint(number));
          }
          script_object_function* target = obj->functions[number].get();
          set32(target->number);
          if (!target->linked) pending.push_back(target);
          break;
        }
        case MODE_LFR:
        case MODE_CLV: {
          const pooled_string& class_name = link(imm[0]);
          const pooled_string& member = link(imm[1]);
          script_library_class* cls =
              script_class_table::instance ? script_class_table::instance->find_class(class_name) : nullptr;
          if (!cls) fatal_error(pooled_string("library class ") + class_name + " not found");
          if (mode == MODE_LFR) {
            script_library_function* lf = cls->find_inherited_function(member);
            if (!lf) fatal_error(pooled_string("library function ") + class_name + "::" + member + " not found");
            check_argument_bytes(cls, lf);
            set32(lf->number);
          } else {
            set32(cls->find_instance(member));
          }
          break;
        }
        case MODE_SIG:
        case MODE_PSIG: {
          const pooled_string& name = link(imm[0]);
          if (!signal_manager::instance) fatal_error(pooled_string("signal ") + name + " not found");
          // The signal's number takes a single word, so set32 is not used here.
          imm[0] = signal_manager::instance->find_signal(name);
          break;
        }
        default:
          break;
      }
      pos = next + iw;
    }
    // Comes after the loop, so it sees the rewritten operands. The bounds are word positions in
    // code_image, and f->code + words is one past the function's last word.
    vm_predecode(code_image.data(), f->code, f->code + words, fast_marks.data());
  }
}

void script_executable::run(float dt, bool force) {
  const script_pass pass;
  // Set before the instances run, because script_call::frame_dt hands it to library bodies.
  frame_dt = dt;
  // Indexes and a size read anew on each turn keep the walk valid when scripts add objects or
  // instances; one appended during the pass is still reached in it.
  for (size_t i = 0; i < objects.size(); ++i) {
    script_object* obj = objects[i];
    for (size_t k = 0; k < obj->instances.size(); ++k) obj->instances[k]->run_all(force);
    if (loading_screen_update) loading_screen_update();
  }
}

void script_executable::dump_profile() const {
  std::FILE* f = fopen_flags("scriptdump.txt", 1 | 4);  // write, text
  if (!f) return;
  std::fprintf(f, "instance thread time ops\n");
  for (script_object* obj : objects) {
    for (auto& inst : obj->instances) {
      for (auto& t : inst->threads) {
        // Suspended threads are left out; the others get one line with their time and operation
        // count.
        if (t->is_suspended()) continue;
        std::fprintf(f, "%s %s %f %i\n", inst->name.c_str(), t->function->name.c_str(), static_cast<double>(t->ms_used),
                     t->ops_executed);
      }
    }
  }
  stdio_close(f);
}

}  // namespace zv
