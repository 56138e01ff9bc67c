/*
 * Makes a retired signature end the program with its stored text, and gives the shared warning for
 * those that still run.
 */
#include "scriptlib/conventions/retired_functions.h"

#include "core/base/error_report.h"

namespace zv {

namespace {

class fatal_retired : public script_library_function {
public:
  fatal_retired(script_library_class* cls, const char* signature_text, const char* text)
      : script_library_function(cls, signature_text), text_(text) {}
  bool execute(vm_stack&, bool) override { fatal_error_cstr(text_); }

private:
  const char* text_;
};

}  // namespace

script_library_function* bind_fatal_retired(script_library_class* cls, const char* signature_text, const char* text) {
  if (!cls) fatal_errorf("library function %s registered without its class", signature_text);
  auto* fn = new fatal_retired(cls, signature_text, text);
  if (fn->registered) return fn;
  // Copied out first, because the delete takes fn->signature with it and the lookup for the
  // function already in cls still needs it.
  const pooled_string kept = fn->signature;
  delete fn;
  return cls->find_function(kept);
}

void warn_dead_function(const char* shown_name) { warningf("This function is DEAD [%s]", shown_name); }

}  // namespace zv
