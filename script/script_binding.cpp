/*
 * Supplies the non-template half of the binding layer: access to a call's argument and state
 * words, the fatal reports, and the checks made at registration. During a call the words lie in
 * the vm_stack buffer, arguments from args_base_ up to entry_top_ and state words from there on,
 * so a waiting call finds them again when it is repeated. At registration check_signature compares
 * the body's types with the signature text before keep_first decides which function stays.
 */
#include "script/script_binding.h"

#include <cmath>

#include "core/base/error_report.h"
#include "script/script_executable.h"
#include "script/script_object.h"

namespace zv {

float script_call::frame_dt() const { return executable()->frame_dt; }

uint32_t script_call::state_word(int i) const {
  // Word 0 starts at entry_top_. A negative index would land in the arguments, and the last usable
  // position is capacity - 4, where the four bytes still fit.
  const int at = entry_top_ + 4 * i;
  if (i < 0 || at > vm_stack::capacity - 4) script_result_overflow(stack_);
  return binding::word_at(stack_, at);
}

void script_call::set_state_word(int i, uint32_t word) {
  const int at = entry_top_ + 4 * i;
  if (i < 0 || at > vm_stack::capacity - 4) script_result_overflow(stack_);
  std::memcpy(stack_.buffer + at, &word, 4);
}

void script_call::set_arg_num(int k, float value) {
  // For a member function offsets_ already starts past the object, so k = 0 is the first parameter
  // in the signature text.
  if (k < 0 || k >= params_) fail(pooled_string::format("set_arg_num: no parameter %d in the signature", k));
  std::memcpy(stack_.buffer + args_base_ + offsets_[k], &value, 4);
}

void script_call::set_arg_vector3d(int k, const vector3d& value) {
  // The offsets end with the block's total, so the next parameter's offset is always there.
  if (k < 0 || k >= params_ || offsets_[k + 1] - offsets_[k] < 12) {
    fail(pooled_string::format("set_arg_vector3d: no vector3d parameter %d in the signature", k));
  }
  const float xyz[3] = {value.x, value.y, value.z};
  std::memcpy(stack_.buffer + args_base_ + offsets_[k], xyz, 12);
}

void script_result_overflow(const vm_stack& stack) {
  const vm_thread* t = stack.owner;
  fatal_error(t->instance->name + ": stack overflow in " + t->function->name);
}

namespace binding {

void bad_handle(const vm_stack& s, const char* class_name) {
  s.owner->fatal_error(pooled_string::format("reference to bad or uninitialized %s value", class_name).c_str());
}

namespace {

// A NaN's sign bit says nothing a script can use: every NaN is written "nan".
pooled_string number_text(float f) {
  return std::isnan(f) ? pooled_string("nan") : pooled_string::format("%g", static_cast<double>(f));
}

}  // namespace

void non_finite_vector3d(const vm_stack& s, const script_library_function& fn, const vector3d& v) {
  s.owner->fatal_error((pooled_string("non-finite vector3d (") + number_text(v.x) + ", " + number_text(v.y) + ", " +
                        number_text(v.z) + ") passed to " + fn.signature)
                           .c_str());
}

void non_finite_num(const vm_stack& s, const script_library_function& fn, float v) {
  s.owner->fatal_error((pooled_string("non-finite num ") + number_text(v) + " passed to " + fn.signature).c_str());
}

// Walks the comma-separated types between the parentheses and compares them, as exact text, with
// the body's types. For a member with signature "f(num,vector3d)" the body's list is class, num,
// vector3d: k starts at 1 after the class check, reaches 3 = count, and passes. An empty list
// skips the loop.
void check_signature(const script_library_function& fn, const script_library_class* member_of,
                     const char* const* type_names, int count) {
  const char* sig = fn.signature.c_str();
  const char* open = std::strchr(sig, '(');
  const char* close = std::strrchr(sig, ')');
  if (!open || !close || close < open || close[1] != 0) fatal_errorf("library function %s: bad signature text", sig);
  int k = 0;
  if (member_of) {
    if (count == 0 || member_of->name != type_names[0]) {
      fatal_errorf("library function %s: its body's first value must be a %s", sig, member_of->name.c_str());
    }
    k = 1;
  }
  const char* p = open + 1;
  int param = 1;
  while (p < close) {
    const char* end = p;
    while (end < close && *end != ',') ++end;
    const pooled_string type(p, static_cast<int>(end - p));
    if (k >= count) fatal_errorf("library function %s: its body takes fewer values than the signature", sig);
    if (type != type_names[k]) {
      fatal_errorf("library function %s: parameter %d is %s, its body takes a %s", sig, param, type.c_str(), type_names[k]);
    }
    ++k;
    ++param;
    p = end < close ? end + 1 : close;
  }
  if (k != count) fatal_errorf("library function %s: its body takes more values than the signature", sig);
}

// An unregistered fn means the class already holds that signature; the caller must go on with the
// returned pointer, as fn is deleted.
script_library_function* keep_first(script_library_function* fn, script_library_class* cls) {
  if (fn->registered) return fn;
  // Copied before the delete, since the text belongs to fn.
  const pooled_string signature = fn->signature;
  delete fn;
  return cls->find_function(signature);
}

script_library_class* global_class_for(const char* signature) {
  script_library_class* g = global_script_library_class();
  if (!g) fatal_errorf("library function %s registered before _global_slc", signature);
  return g;
}

}  // namespace binding

}  // namespace zv
