#pragma once
// Scoped installers for tests: a process-wide instance or hook table is put in place for one scope
// and the previous one comes back at its end, so tests neither depend on nor disturb each other's
// globals, and nest freely.
//
// - scoped_instance<T>: a fresh T (made with the given arguments) is T::instance for the scope, then
//   destroyed; whatever was installed before is installed again. For every class that keeps
//   `static T* instance` (context_stack, memory_budget, signal_manager, file_manager, ...).
// - scoped_no_instance<T>: T::instance is null for the scope.
// - scoped_hooks<get, set>: a hook table for the scope, through the table's own get and set
//   functions (scoped_report_hooks, scoped_script_hooks, and the platform layer's tables alike).
// - scoped_interning: the string pool's intern table starts empty for the scope, so a test that
//   watches which buffer a lookup finds sees no strings of earlier tests; the program's table comes
//   back at the end.

#include <memory>
#include <type_traits>
#include <utility>

#include "core/base/error_report.h"
#include "core/base/pooled_string.h"
#include "core/signal/script_hooks.h"

namespace zv::testing_support {

template <class T>
class scoped_instance {
public:
  template <class... Args>
  explicit scoped_instance(Args&&... args) : saved_(T::instance), object_(new T(std::forward<Args>(args)...)) {
    T::instance = object_.get();
  }
  // The previous instance is back before the object goes, so its destructor leaves it alone.
  ~scoped_instance() { T::instance = saved_; }
  scoped_instance(const scoped_instance&) = delete;
  scoped_instance& operator=(const scoped_instance&) = delete;

  T& operator*() const { return *object_; }
  T* operator->() const { return object_.get(); }
  T* get() const { return object_.get(); }

private:
  T* saved_;
  std::unique_ptr<T> object_;
};

template <class T>
class scoped_no_instance {
public:
  scoped_no_instance() : saved_(T::instance) { T::instance = nullptr; }
  ~scoped_no_instance() { T::instance = saved_; }
  scoped_no_instance(const scoped_no_instance&) = delete;
  scoped_no_instance& operator=(const scoped_no_instance&) = delete;

private:
  T* saved_;
};

template <auto get, auto set>
class scoped_hooks {
public:
  using table = std::remove_cvref_t<decltype(get())>;
  explicit scoped_hooks(const table& hooks) : saved_(get()) { set(hooks); }
  ~scoped_hooks() { set(saved_); }
  scoped_hooks(const scoped_hooks&) = delete;
  scoped_hooks& operator=(const scoped_hooks&) = delete;

  const table& saved() const { return saved_; }

private:
  table saved_;
};

class scoped_interning {
public:
  scoped_interning() : saved_(std::make_unique<string_intern_table>()) {
    string_intern_save(*saved_);
    string_intern_clear();
  }
  ~scoped_interning() { string_intern_restore(*saved_); }
  scoped_interning(const scoped_interning&) = delete;
  scoped_interning& operator=(const scoped_interning&) = delete;

private:
  std::unique_ptr<string_intern_table> saved_;
};

using scoped_report_hooks = scoped_hooks<get_report_hooks, set_report_hooks>;
using scoped_script_hooks = scoped_hooks<get_script_hooks, set_script_hooks>;

}  // namespace zv::testing_support
