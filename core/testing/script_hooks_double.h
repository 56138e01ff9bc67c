/*
 * Replaces the script hook table with lambdas that answer from maps and flags the test fills in,
 * and that log spawns and forgotten callbacks for the test to read. The lambdas capture nothing
 * and reach the double through the static current pointer. Each install saves both the old table
 * and the old current, so doubles can nest, but they must be destroyed in the reverse order of
 * their installation.
 */
#pragma once
// A recording stand-in for the script machine, installed through the same hook table for the
// double's lifetime (the previous table comes back when it goes).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/signal/script_hooks.h"
#include "core/signal/signal.h"

namespace zv {

class script_hooks_double {
public:
  struct spawn {
    script_instance_ref instance;
    script_function_ref function;
    signal_callback* callback;  // null for a one-shot spawn
    std::vector<uint8_t> args;
  };

  script_hooks_double() = default;
  script_hooks_double(const script_hooks_double&) = delete;
  // The table installed before install() comes back.
  ~script_hooks_double() {
    // A double that was never installed, or that is not the current one, changes nothing here.
    if (current == this) {
      set_script_hooks(saved_);
      current = previous_;
    }
  }

  void install() {
    // Calling install() again on the current double must not save its own state: previous_ would
    // point to the double itself, and current would dangle after the destructor.
    if (current != this) {
      saved_ = get_script_hooks();
      previous_ = current;
    }
    current = this;
    script_hooks h;
    h.param_block_size = [](script_function_ref f) {
      auto it = current->block_sizes.find(f);
      return it == current->block_sizes.end() ? 0 : it->second;
    };
    h.function_name = [](script_function_ref f) {
      auto it = current->names.find(f);
      return pooled_string(it == current->names.end() ? "" : it->second.c_str());
    };
    h.spawn_thread_args = [](script_instance_ref i, script_function_ref f, const void* a, int n) {
      current->record(i, f, nullptr, a, n);
    };
    h.spawn_callback_thread = [](script_instance_ref i, signal_callback* cb, script_function_ref f, const void* a,
                                 int n) { current->record(i, f, cb, a, n); };
    h.forget_callback = [](script_instance_ref i, signal_callback* cb) { current->forgotten.emplace_back(i, cb); };
    h.world_exists = [] { return current->world; };
    set_script_hooks(h);
  }

  std::map<script_function_ref, int> block_sizes;    // missing: 0 bytes
  std::map<script_function_ref, std::string> names;  // missing: ""
  std::vector<spawn> spawns;
  std::vector<std::pair<uint32_t, signal_callback*>> forgotten;
  bool world = false;

private:
  void record(script_instance_ref i, script_function_ref f, signal_callback* cb, const void* a, int n) {
    const auto* bytes = static_cast<const uint8_t*>(a);
    // The argument bytes are copied, so a test can look at them after the caller's block is gone.
    // With n at 0 or below, the pointer is not read.
    spawns.push_back({i, f, cb, n > 0 ? std::vector<uint8_t>(bytes, bytes + n) : std::vector<uint8_t>()});
  }
  script_hooks saved_;
  script_hooks_double* previous_ = nullptr;
  static inline script_hooks_double* current = nullptr;
};

}  // namespace zv
