/*
 * Turns entities and entity names into checked handles for script classes that accept one kind of
 * entity. Conversions get the kind test's result from their caller and differ in how they treat a
 * mismatch: one fails the call, the other warns and yields null. Named classes run the test
 * themselves, through the function given at construction, after finding the name in the registry.
 */
#include "scriptlib/entity/entity_classes.h"

#include <cstring>

#include "core/base/error_report.h"
#include "entity/base/entity_id.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/vm_thread.h"

namespace zv {

entity& convert_entity(script_call& call, entity& e, bool matches, const char* prefix, const char* class_text) {
  if (!matches) call.fail(pooled_string(prefix) + e.id.get_name() + class_text);
  return e;
}

entity* entity_or_warning(script_call& call, entity& e, bool matches, const char* prefix, const char* class_text) {
  if (matches) return &e;
  const vm_thread& thread = call.thread();
  // A thread at no_pc has no place to look up; that and a failed look-up both give the
  // unknown-function text.
  const script_object_function* at = thread.pc == vm_thread::no_pc ? nullptr : thread.executable()->find_function_at(thread.pc);
  const pooled_string where = at != nullptr ? thread.instance->name + ": " + at->object->name + "::" + at->signature
                                            : thread.instance->name + ": (UNKNOWN FUNCTION!)";
  warningf("%s:\n%s%s%s", where.c_str(), prefix, e.id.get_name().c_str(), class_text);
  return nullptr;
}

// The texts are kept as bare pointers, not copied, so they must outlive the class object.
named_entity_class::named_entity_class(const char* class_name, const char* parent_class, const char* class_word,
                                       const char* class_text, bool (*is_kind)(const entity& e))
    : script_library_class(class_name, 4, parent_class),
      class_word_(class_word),
      class_text_(class_text),
      is_kind_(is_kind) {}

uint32_t named_entity_class::find_instance(const pooled_string& instance_name) {
  if (instance_name == "NULL") return 0;
  entity* e = entity_registry::instance != nullptr
                  ? entity_registry::instance->find_entity(entity_id(instance_name), entity_flavor::IGNORE_FLAVOR, true)
                  : nullptr;
  if (e == nullptr) fatal_error(pooled_string(class_word_) + instance_name + " not found\n");
  // Tested after the null check because is_kind_ takes a reference.
  if (!is_kind_(*e)) fatal_error(pooled_string("entity ") + instance_name + class_text_ + "\n");
  return e->script_handle();
}

void named_entity_class::read_value(script_value_source& source, void* destination) {
  // The token goes in as read, without the upper-casing entity_script_class does.
  const uint32_t handle = find_instance(source.read_string());
  std::memcpy(destination, &handle, 4);
}

}  // namespace zv
