#pragma once
// What the script classes built on entities share: their to_<class> conversions and, for the
// classes whose instances scripts name in text (item, scanner, polytube), the look-up of a name.
//
// Rules of the room:
// - A conversion ("to_item(entity)": 4 bytes in, 4 out) answers the same handle when the entity is
//   of the class's kind; otherwise it is a fatal script error through the thread's reporter: the
//   function's prefix, the entity's name and the class text ("to_item(): CRATE is not a item").
// - A lenient conversion ("to_beam(entity)") reports the same text as a warning with the thread's
//   prefix instead ("<instance>: <object>::<function>:\n" as a fatal script error has it) and
//   answers null, so the script goes on and may test the result.
// - A named class reads one string token for a value and stores the handle find_instance answers.
//   "NULL" is the null handle. A name no entity has ends the program with the class word, the name
//   and " not found\n" ("item CRATE not found\n"); an entity of another kind with "entity ", the
//   name and the class text ("entity CRATE is not a item\n"). Names are looked up in the entity
//   registry with the wildcard flavor.
// - Main thread only.

#include "scriptlib/entity/entity_handle.h"
#include "script/script_library.h"

namespace zv {

// e itself when matches, else the fatal report described above.
entity& convert_entity(script_call& call, entity& e, bool matches, const char* prefix, const char* class_text);
// &e when matches, else the warning described above and null.
entity* entity_or_warning(script_call& call, entity& e, bool matches, const char* prefix, const char* class_text);

class named_entity_class : public script_library_class {
public:
  // class_word "item ", class_text " is not a item"; is_kind tells the class's entities.
  named_entity_class(const char* name, const char* parent, const char* class_word, const char* class_text,
                     bool (*is_kind)(const entity& e));

  uint32_t find_instance(const pooled_string& instance_name) override;
  void read_value(script_value_source& source, void* destination) override;

private:
  const char* class_word_;
  const char* class_text_;
  bool (*is_kind_)(const entity& e);
};

}  // namespace zv
