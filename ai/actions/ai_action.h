#pragma once
// ai_action: the base of the short pooled actions that goals start (play an animation, strike,
// call a script, jump, fire ...).
//
// Rules of the room:
// - Every concrete class keeps its own cache of instances (action_cache.h): users never construct
//   or delete one; they acquire it from its class, initialise it, hand it to their goal
//   (ai_goal::start_action), which updates it each frame until it reports done, stops it and
//   releases it back to its class.
// - An action may rely on start before its first update, stop before its release, and no update
//   after its stop. A class that replaces start or stop sets or clears the running bit itself.
// - The id is the action counter's value when the instance was constructed (the first is 1); it
//   names the instance through all its uses and is never reset.
// - Main thread only.

#include <cstdint>

namespace zv {

class ai_component;
class ai_goal;
class entity;

class ai_action {
public:
  enum : uint32_t { RUNNING = 0x1 };
  using owner_type = ai_goal;

  explicit ai_action(ai_goal* owning_goal = nullptr) : owner(owning_goal), id(++action_counter) {}
  ai_action(const ai_action&) = delete;
  ai_action& operator=(const ai_action&) = delete;

  // Back to the instance's own class cache (action_cache.h); fatal when it is not in use.
  virtual void release() = 0;
  virtual void set_owner(ai_goal* owning_goal) { owner = owning_goal; }
  virtual ~ai_action() = default;
  // One frame; true when the action is done.
  virtual bool update(float dt) = 0;
  virtual void stop() { flags &= ~RUNNING; }
  virtual void start() { flags |= RUNNING; }

  bool is_running() const { return (flags & RUNNING) != 0; }
  // The owner goal's AI and entity (null without an owner).
  ai_component* get_ai() const;
  entity* get_entity() const;

  ai_goal* owner;
  uint32_t flags = 0;
  int32_t id;

  // Incremented before each use; never reset.
  static inline int32_t action_counter = 0;
};

}  // namespace zv
