/*
 * Values and functions reach compiled scripts along two routes kept here: class and signature
 * names, searched in the table's maps while loading and linking, and plain numbers, which index
 * one process-wide list while scripts run. Order matters: a class table must exist before a class
 * is constructed, "_global_slc" before a function is registered without a class, and parents are
 * joined by name only after that. Teardown empties the shared strings first, then deletes the
 * classes with their functions.
 */
#include "script/script_library.h"

#include <cstring>

#include "core/base/error_report.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/script_strings.h"

namespace zv {

script_class_table* script_class_table::instance = nullptr;

namespace {

void (*static_string_reset)() = nullptr;
// Not owned: the class table deletes the class, whose destructor sets this back to null.
script_library_class* global_slc = nullptr;

// Lives as long as the process: classes owned by static objects delete their functions late.
node_vector<script_library_function*>& library_functions() {
  static auto* all = new node_vector<script_library_function*>;
  return *all;
}

class num_class : public script_library_class {
public:
  num_class() : script_library_class("num", 4) {}
  void read_value(script_value_source& source, void* destination) override {
    float f = source.read_float();
    std::memcpy(destination, &f, 4);
  }
};

class str_class : public script_library_class {
public:
  str_class() : script_library_class("str", 4) {}
  // Each value is a string object of its own, kept until the level's values are released; a
  // handle to it designates nothing afterwards.
  void read_value(script_value_source& source, void* destination) override {
    // The object is held by pointer, so it stays at its address when the list grows.
    read_strings.push_back(std::make_unique<script_string>(source.read_string()));
    uint32_t h = read_strings.back()->handle();
    std::memcpy(destination, &h, 4);
  }
  void release_values() override { read_strings.clear(); }
  node_vector<std::unique_ptr<script_string>> read_strings;
};

}  // namespace

script_library_class::script_library_class(const char* class_name, int size, const char* parent_class)
    : name(class_name), value_size(size), parent_name(parent_class ? parent_class : "") {
  script_class_table* table = script_class_table::instance;
  if (!table) fatal_errorf("script library class %s registered without a class table", class_name);
  // When the name is taken, emplace changes nothing and registered stays false; the table then
  // does not own this object and its maker must delete it.
  if (table->classes.emplace(name, this).second) registered = true;
}

script_library_class::~script_library_class() {
  for (auto& [sig, fn] : functions) {
    fn->registered = false;  // keeps its destructor from touching the map
    delete fn;
  }
  if (global_slc == this) global_slc = nullptr;
}

uint32_t script_library_class::find_instance(const pooled_string&) { return 0; }
void script_library_class::read_value(script_value_source&, void*) {}
void script_library_class::release_values() {}

script_library_function* script_library_class::find_function(const pooled_string& signature) const {
  auto it = functions.find(signature);
  return it == functions.end() ? nullptr : it->second;
}

script_library_function* script_library_class::find_inherited_function(const pooled_string& signature) const {
  const script_library_class* cls = this;
  const size_t line = script_class_table::instance ? script_class_table::instance->classes.size() : 1;
  // The bound ends a looping line: with two classes that are each other's parent, the walk visits
  // first, second, first and stops. A line without a loop reaches its null parent before the
  // bound.
  for (size_t walked = 0; cls && walked <= line; ++walked, cls = cls->parent) {
    if (script_library_function* fn = cls->find_function(signature)) return fn;
  }
  return nullptr;
}

script_library_function::script_library_function(script_library_class* cls, const char* sig) : signature(sig) {
  auto& all = library_functions();
  // The number is the list's size before the push, so the first function gets 0 and the next 1. A
  // function whose signature is already taken still uses up a number, but the class neither finds
  // nor deletes it.
  number = static_cast<uint32_t>(all.size());
  all.push_back(this);
  if (cls && cls->functions.emplace(signature, this).second) registered = true;
}

script_library_function::script_library_function(const char* sig)
    : script_library_function(global_script_library_class(), sig) {
  if (!global_script_library_class()) fatal_errorf("library function %s registered before _global_slc", sig);
}

script_library_function::~script_library_function() {
  auto& all = library_functions();
  // The slot is emptied, not erased, since erasing would shift the numbers that linked code
  // already holds for later functions.
  if (number < all.size() && all[number] == this) all[number] = nullptr;
}

bool script_library_function::execute(vm_stack&, bool) { return true; }

script_library_function* find_library_function(uint32_t number) {
  auto& all = library_functions();
  return number < all.size() ? all[number] : nullptr;
}

script_class_table::script_class_table() { instance = this; }

script_class_table::~script_class_table() {
  if (static_string_reset) static_string_reset();
  clear_result_strings();
  // The map is moved out first, so a look-up made while the classes are being destroyed finds
  // nothing instead of a deleted class.
  auto all = std::move(classes);
  classes.clear();
  for (auto& [n, cls] : all) delete cls;
  if (instance == this) instance = nullptr;
}

script_library_class* script_class_table::find_class(const pooled_string& class_name) const {
  auto it = classes.find(class_name);
  return it == classes.end() ? nullptr : it->second;
}

void script_class_table::unregister(const pooled_string& class_name) {
  auto it = classes.find(class_name);
  if (it == classes.end()) return;
  script_library_class* cls = it->second;
  classes.erase(it);
  delete cls;
}

void script_class_table::resolve_parents() {
  for (auto& [n, cls] : classes) {
    // A repeated call looks each name up again, and a parent that has left the table becomes null.
    if (!cls->parent_name.empty()) cls->parent = find_class(cls->parent_name);
  }
}

void script_class_table::release_all_values() {
  if (static_string_reset) static_string_reset();
  clear_result_strings();
  for (auto& [n, cls] : classes) cls->release_values();
}

void set_static_string_reset(void (*reset)()) { static_string_reset = reset; }

void register_builtin_script_classes() {
  auto* g = new script_library_class("_global_slc", 0);
  // On a repeated call the new object is the duplicate; deleting it leaves global_slc alone,
  // because the destructor compares the pointer with itself first.
  if (g->registered) global_slc = g; else delete g;
  auto* n = new num_class;
  if (!n->registered) delete n;
  auto* s = new str_class;
  if (!s->registered) delete s;
}

script_library_class* global_script_library_class() { return global_slc; }

script_object_class::script_object_class(script_executable* exe, const char* object_name)
    : script_library_class(object_name, 4), executable(exe), object(exe->find_script_object(object_name)) {
  if (!object) fatal_error(pooled_string::format("script object %s not found\n", object_name));
}

uint32_t script_object_class::find_instance(const pooled_string& instance_name) {
  script_object_instance* inst = object->find_instance(instance_name.c_str());
  if (!inst) fatal_error(pooled_string("script object instance ") + instance_name + " not found");
  return inst->handle;
}

void script_object_class::read_value(script_value_source& source, void* destination) {
  // The source gives an instance's name, and its handle is what gets stored, so the instance must
  // exist before the value is read.
  uint32_t h = find_instance(source.read_string());
  std::memcpy(destination, &h, 4);
}

}  // namespace zv
