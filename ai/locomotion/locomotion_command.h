#pragma once
// locomotion_command: one pooled step of a movement plan (go to a point, go along the planned
// route, face, zip), which the crawl kind queues. Commands keep per-class caches as actions do
// (actions/action_cache.h), registered with the command registry.
//
// Rules of the room:
// - A command is acquired from its class (bound to its locomotion), set up, started, updated until
//   done, stopped and released; releasing one that is not in use is fatal, and the caches are
//   released when the last AI goes.
// - The commands' behaviour belongs to a later item; until then each class is a shell that keeps
//   its own cache and is done at its first update.
// - Main thread only.

#include "ai/actions/action_cache.h"

namespace zv {

class locomotion;

class locomotion_command {
public:
  using owner_type = locomotion;

  explicit locomotion_command(locomotion* owning = nullptr) : loco(owning) {}
  locomotion_command(const locomotion_command&) = delete;
  locomotion_command& operator=(const locomotion_command&) = delete;

  virtual void release() = 0;
  virtual void set_locomotion(locomotion* owning) { loco = owning; }
  virtual ~locomotion_command() = default;
  virtual bool update(float dt) = 0;
  virtual void start() {}
  virtual void stop(locomotion_command* next) {}

  // The cache's binding of a command taken for a locomotion.
  void set_owner(locomotion* owning) { set_locomotion(owning); }

  locomotion* loco;
};

template <class C, class Base = locomotion_command>
using pooled_command = cached<C, Base, locomotion_command>;

#define ZV_SHELL_COMMAND(name)                                  \
  class name : public pooled_command<name> {                    \
  public:                                                       \
    explicit name(locomotion* l = nullptr) : cached(l) {}       \
    bool update(float) override { return true; }                \
  };
ZV_SHELL_COMMAND(goto_command)
ZV_SHELL_COMMAND(path_goto_command)
ZV_SHELL_COMMAND(face_command)
#undef ZV_SHELL_COMMAND

// Deletes every cached command and empties the caches; fatal while an AI is left.
void release_command_caches();

}  // namespace zv
