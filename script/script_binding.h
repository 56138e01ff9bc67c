#pragma once
// The binding layer: library functions written as typed C++ bodies (the worked example and the
// rules are in script_library.h). bind_global and bind_member register a body under its signature
// text; the function pops and checks its arguments from the signature's types, hands them to the
// body, and pushes what the body returns.
//
// Argument types (the signature's type names they stand for):
//   float, int, bool           num: as is; truncated toward zero (ftol_truncate); true when not 0.
//   const pooled_string&       str: the text of the string object the value designates.
//   script_string&             str: the string object itself (for bodies that change it).
//   vector3d                   vector3d: 12 bytes, x deepest.
//   finite_vector3d            vector3d, for a value that places or aims something (a point, a
//                              direction, a velocity): a component that is NaN or infinite is a
//                              fatal script error naming the function, so it never reaches a
//                              position.
//   finite_num                 num, for a time or a target that a timed change steps toward: NaN
//                              or infinite is the same fatal script error.
//   T& / T*                    a handle kind (script_handle_kind<T>): T& needs a live object, T*
//                              takes 0 as null. signaller is one; the owner of each other kind
//                              (entities, widgets, lists) adds its own specialisation.
// Any stale, never-written or wrong-kind value is a fatal script error with the thread's prefix.
// A body may take script_call& first: it is the way to wait, to keep state words, to read the pass
// step and to report errors.
// Results: void (none); float, int, bool (num; a bool is 1.0 or 0.0); vector3d; script_string& or
// script_string* (its handle; null gives 0); pooled_string (a computed text: it goes into the next
// slot of the result ring, whose handle is pushed); T& / T* of a handle kind. A result that does not
// fit is the fatal "<instance>: stack overflow in <function>".

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/base/ftol.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/signal/signaller.h"
#include "script/script_library.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"

namespace zv {

class script_executable;

// See finite_vector3d and finite_num in the table above: what a body gets is the value itself.
struct finite_vector3d : vector3d {
  finite_vector3d() = default;
  finite_vector3d(const vector3d& v) : vector3d(v) {}
};
struct finite_num {
  float value;
  operator float() const { return value; }
};

// What a bound body may ask of its call besides its arguments.
class script_call {
public:
  script_call(vm_stack& stack, bool resumed, int args_base, int entry_top, const int* param_offsets, int params)
      : stack_(stack),
        resumed_(resumed),
        args_base_(args_base),
        entry_top_(entry_top),
        offsets_(param_offsets),
        params_(params) {}

  // True on every repetition of a call that waited.
  bool resumed() const { return resumed_; }
  vm_thread& thread() const { return *stack_.owner; }
  script_executable* executable() const { return stack_.owner->executable(); }
  // The step of the current script pass, in seconds.
  float frame_dt() const;

  // The body is to be called again on the thread's next run, with the same argument words in
  // place; whatever it returns this time is dropped.
  void wait() { waiting_ = true; }
  bool waiting() const { return waiting_; }

  // State words just above the arguments (word 0 lies at the stack top as it was on entry): nothing
  // else writes them while the thread waits. A word past the end of the stack is the fatal
  // "<instance>: stack overflow in <function>".
  uint32_t state_word(int i) const;
  void set_state_word(int i, uint32_t word);
  float state_num(int i) const { return vm_stack::to_float(state_word(i)); }
  void set_state_num(int i, float value) { set_state_word(i, vm_stack::to_word(value)); }

  // Rewrites parameter k of the signature in its argument word, which is what the repetition of
  // a waiting call pops. A k the signature does not have is a fatal script error.
  void set_arg_num(int k, float value);
  // The same for a vector3d parameter (its three words); a parameter narrower than twelve bytes
  // is a fatal script error too.
  void set_arg_vector3d(int k, const vector3d& value);

  [[noreturn]] void fail(const pooled_string& message) const { stack_.owner->fatal_error(message.c_str()); }

private:
  vm_stack& stack_;
  bool resumed_;
  bool waiting_ = false;
  int args_base_;
  int entry_top_;
  const int* offsets_;
  int params_;
};

// The library's fatal report of a result (or a state word) that does not fit the calling stack.
[[noreturn]] void script_result_overflow(const vm_stack& stack);

// An engine object kind that scripts hold by a 4-byte handle. Specialise with
//   static constexpr const char* class_name;   the signature's type name
//   static T* find(uint32_t handle);           the live object, or null
//   static uint32_t handle_of(T& object);      its handle
template <class T>
struct script_handle_kind;

template <>
struct script_handle_kind<signaller> {
  static constexpr const char* class_name = "signaller";
  static signaller* find(uint32_t handle) { return signaller::from_script_handle(handle); }
  static uint32_t handle_of(signaller& s) { return s.script_handle(); }
};

namespace binding {

inline uint32_t word_at(const vm_stack& s, int offset) {
  uint32_t w;
  std::memcpy(&w, s.buffer + offset, 4);
  return w;
}

[[noreturn]] void bad_handle(const vm_stack& s, const char* class_name);
[[noreturn]] void non_finite_vector3d(const vm_stack& s, const script_library_function& fn, const vector3d& v);
[[noreturn]] void non_finite_num(const vm_stack& s, const script_library_function& fn, float v);

// The argument side of each type: its size, the signature type name it stands for, and its read.
template <class T, class = void>
struct arg;

template <>
struct arg<float> {
  static constexpr int size = 4;
  static constexpr const char* type_name = "num";
  static float read(const vm_stack& s, int at) { return vm_stack::to_float(word_at(s, at)); }
};
template <>
struct arg<int> : arg<float> {
  static int read(const vm_stack& s, int at) { return ftol_truncate(arg<float>::read(s, at)); }
};
template <>
struct arg<bool> : arg<float> {
  static bool read(const vm_stack& s, int at) { return arg<float>::read(s, at) != 0.0f; }
};
template <>
struct arg<finite_num> : arg<float> {
  static finite_num read(const vm_stack& s, int at, const script_library_function& fn) {
    const float v = arg<float>::read(s, at);
    if (!std::isfinite(v)) non_finite_num(s, fn, v);
    return finite_num{v};
  }
};
template <>
struct arg<script_string&> {
  static constexpr int size = 4;
  static constexpr const char* type_name = "str";
  static script_string& read(const vm_stack& s, int at) { return s.str_of(word_at(s, at)); }
};
template <>
struct arg<const pooled_string&> : arg<script_string&> {
  static const pooled_string& read(const vm_stack& s, int at) { return s.str_of(word_at(s, at)).text; }
};
template <>
struct arg<vector3d> {
  static constexpr int size = 12;
  static constexpr const char* type_name = "vector3d";
  static vector3d read(const vm_stack& s, int at) {
    vector3d v;
    std::memcpy(&v.x, s.buffer + at, 4);
    std::memcpy(&v.y, s.buffer + at + 4, 4);
    std::memcpy(&v.z, s.buffer + at + 8, 4);
    return v;
  }
};
template <>
struct arg<const vector3d&> : arg<vector3d> {};
template <>
struct arg<finite_vector3d> : arg<vector3d> {
  static finite_vector3d read(const vm_stack& s, int at, const script_library_function& fn) {
    const vector3d v = arg<vector3d>::read(s, at);
    if (!vector3d_finite(v)) non_finite_vector3d(s, fn, v);
    return v;
  }
};

// The read of one value; the checked kinds also take the function, to name it in their report.
template <class V>
decltype(auto) read_arg(const vm_stack& s, int at, const script_library_function& fn) {
  if constexpr (requires { arg<V>::read(s, at, fn); }) {
    return arg<V>::read(s, at, fn);
  } else {
    return arg<V>::read(s, at);
  }
}

// What a call keeps of each value while the body runs: a vector read by value is kept as one, so
// a body taking it by reference never sees a temporary that has gone.
template <class T>
struct held {
  using type = T;
};
template <>
struct held<const vector3d&> {
  using type = vector3d;
};
template <class T>
struct arg<T&, std::void_t<decltype(script_handle_kind<T>::class_name)>> {
  static constexpr int size = 4;
  static constexpr const char* type_name = script_handle_kind<T>::class_name;
  static T& read(const vm_stack& s, int at) {
    T* object = script_handle_kind<T>::find(word_at(s, at));
    if (!object) bad_handle(s, script_handle_kind<T>::class_name);
    return *object;
  }
};
template <class T>
struct arg<T*, std::void_t<decltype(script_handle_kind<T>::class_name)>> : arg<T&> {
  static T* read(const vm_stack& s, int at) {
    const uint32_t h = word_at(s, at);
    return h == 0 ? nullptr : &arg<T&>::read(s, at);
  }
};

// The result side: its size and its push (overflow is the library's fatal report).
inline void push_bytes(vm_stack& s, const void* bytes, int n) {
  if (!s.push(bytes, n)) script_result_overflow(s);
}

template <class R, class = void>
struct result;

template <>
struct result<void> {
  static constexpr int size = 0;
};
template <>
struct result<float> {
  static constexpr int size = 4;
  static void push(vm_stack& s, float v) { push_bytes(s, &v, 4); }
};
template <>
struct result<int> : result<float> {
  static void push(vm_stack& s, int v) { result<float>::push(s, static_cast<float>(v)); }
};
template <>
struct result<bool> : result<float> {
  static void push(vm_stack& s, bool v) { result<float>::push(s, v ? 1.0f : 0.0f); }
};
template <>
struct result<vector3d> {
  static constexpr int size = 12;
  static void push(vm_stack& s, const vector3d& v) {
    const float xyz[3] = {v.x, v.y, v.z};
    push_bytes(s, xyz, 12);
  }
};
template <>
struct result<script_string&> {
  static constexpr int size = 4;
  static void push(vm_stack& s, script_string& v) {
    const uint32_t h = v.handle();
    push_bytes(s, &h, 4);
  }
};
template <>
struct result<script_string*> : result<script_string&> {
  static void push(vm_stack& s, script_string* v) {
    const uint32_t h = v ? v->handle() : 0;
    push_bytes(s, &h, 4);
  }
};
template <>
struct result<pooled_string> : result<script_string&> {
  static void push(vm_stack& s, const pooled_string& text) {
    // The stack has room, or the ring slot would be spent on a result that is never seen.
    if (s.free_bytes() < 4) script_result_overflow(s);
    result<script_string&>::push(s, result_string(text));
  }
};
template <class T>
struct result<T&, std::void_t<decltype(script_handle_kind<T>::class_name)>> {
  static constexpr int size = 4;
  static void push(vm_stack& s, T& v) {
    const uint32_t h = script_handle_kind<T>::handle_of(v);
    push_bytes(s, &h, 4);
  }
};
template <class T>
struct result<T*, std::void_t<decltype(script_handle_kind<T>::class_name)>> : result<T&> {
  static void push(vm_stack& s, T* v) {
    const uint32_t h = v ? script_handle_kind<T>::handle_of(*v) : 0;
    push_bytes(s, &h, 4);
  }
};

// The parameter list and result of a body (lambda, function object or function pointer).
template <class R, class... A>
struct body_signature {
  using result_type = R;
  using params = std::tuple<A...>;
};
template <class F>
struct body_traits : body_traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct body_traits<R (C::*)(A...) const> : body_signature<R, A...> {};
template <class C, class R, class... A>
struct body_traits<R (C::*)(A...)> : body_signature<R, A...> {};
template <class R, class... A>
struct body_traits<R (*)(A...)> : body_signature<R, A...> {};

template <class Tuple>
struct split_call {  // the value parameters, after a leading script_call& if there is one
  using values = Tuple;
  static constexpr bool takes_call = false;
};
template <class... A>
struct split_call<std::tuple<script_call&, A...>> {
  using values = std::tuple<A...>;
  static constexpr bool takes_call = true;
};

// Checks the body's value types against the signature's type names (a member's first value
// against its class, member_of); a disagreement is fatal at registration, naming the function.
void check_signature(const script_library_function& fn, const script_library_class* member_of,
                     const char* const* type_names, int count);

template <class F, class Values, bool TakesCall, class R>
class bound_function;

template <class F, class... V, bool TakesCall, class R>
class bound_function<F, std::tuple<V...>, TakesCall, R> final : public script_library_function {
public:
  static constexpr int total = (0 + ... + arg<V>::size);
  // Offsets of the values from the bottom of the argument block (a member's object is value 0).
  static constexpr std::array<int, sizeof...(V) + 1> offsets = [] {
    std::array<int, sizeof...(V) + 1> o{};
    const int sizes[] = {arg<V>::size..., 0};
    for (size_t i = 1; i <= sizeof...(V); ++i) o[i] = o[i - 1] + sizes[i - 1];
    return o;
  }();

  bound_function(script_library_class* cls, const char* signature_text, F body, bool member)
      : script_library_function(cls, signature_text), body_(std::move(body)), first_param_(member ? 1 : 0) {
    argument_bytes = total;
    result_bytes = result<R>::size;
  }

  static void check(const script_library_function& fn, const script_library_class* member_of) {
    const char* names[] = {arg<V>::type_name..., nullptr};
    check_signature(fn, member_of, names, static_cast<int>(sizeof...(V)));
  }

  bool execute(vm_stack& stack, bool resumed) override {
    const int entry = stack.top;
    const int base = entry - total;
    if (base < 0) [[unlikely]] stack.owner->fatal_error("stack underflow");
    stack.top = base;
    if constexpr (TakesCall) {
      script_call call(stack, resumed, base, entry, offsets.data() + first_param_,
                       static_cast<int>(sizeof...(V)) - first_param_);
      return invoke(stack, &call, base, std::index_sequence_for<V...>{});
    } else {
      return invoke(stack, nullptr, base, std::index_sequence_for<V...>{});
    }
  }

private:
  template <size_t... I>
  bool invoke(vm_stack& stack, script_call* call, [[maybe_unused]] int base, std::index_sequence<I...> seq) {
    // Braced initialisation reads the values in order, so the first bad one is the one reported.
    std::tuple<typename held<V>::type...> values{read_arg<V>(stack, base + offsets[I], *this)...};
    if constexpr (std::is_void_v<R>) {
      call_body(call, values, seq);
      if constexpr (TakesCall) return !call->waiting();
      return true;
    } else {
      decltype(auto) r = call_body(call, values, seq);
      if constexpr (TakesCall) {
        if (call->waiting()) return false;
      }
      result<R>::push(stack, r);
      return true;
    }
  }
  template <size_t... I>
  decltype(auto) call_body([[maybe_unused]] script_call* call, std::tuple<typename held<V>::type...>& values,
                           std::index_sequence<I...>) {
    if constexpr (TakesCall) {
      return body_(*call, std::get<I>(values)...);
    } else {
      return body_(std::get<I>(values)...);
    }
  }

  F body_;
  int first_param_;
};

template <class F>
using bound_function_for =
    bound_function<F, typename split_call<typename body_traits<F>::params>::values,
                   split_call<typename body_traits<F>::params>::takes_call, typename body_traits<F>::result_type>;

script_library_function* keep_first(script_library_function* fn, script_library_class* cls);
script_library_class* global_class_for(const char* signature);  // fatal before "_global_slc" exists

}  // namespace binding

// Registers body as the member function of cls with that signature text; the body's first value
// is the object (a handle kind whose class name is cls's). An existing signature keeps its first
// function, which is returned.
template <class F>
script_library_function* bind_member(script_library_class* cls, const char* signature, F body) {
  auto* fn = new binding::bound_function_for<F>(cls, signature, std::move(body), true);
  binding::bound_function_for<F>::check(*fn, cls);
  return binding::keep_first(fn, cls);
}

// The same for a global function (class "_global_slc", which must exist).
template <class F>
script_library_function* bind_global(const char* signature, F body) {
  script_library_class* cls = binding::global_class_for(signature);
  auto* fn = new binding::bound_function_for<F>(cls, signature, std::move(body), false);
  binding::bound_function_for<F>::check(*fn, nullptr);
  return binding::keep_first(fn, cls);
}

}  // namespace zv
