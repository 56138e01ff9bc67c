/*
 * Runs the pooled actions a goal has started and takes in its settings. start_action lists an
 * action, think updates the list in that order, and an action leaves it when its update reports it
 * done, when it is released early, or when the goal is deactivated or destroyed. Leaving the list
 * goes with a release to the pool, so the goal's pointer to it is finished then. Settings arrive
 * from a file, where read_chunk passes each key to handle_chunk, or by name through set_num.
 */
#include "ai/goals/ai_goal.h"

#include "ai/actions/ai_action.h"
#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

const packed_name& priority_mod_name() {
  static const packed_name name("PRIORITY_MOD");
  return name;
}

}  // namespace

ai_goal::ai_goal(ai_component* owning_ai) : owner(owning_ai) {}

ai_goal::~ai_goal() { give_back_actions(); }

void ai_goal::give_back_actions() {
  // An AI that goes mid-action leaves no action behind that still names this goal.
  while (!actions.empty()) {
    ai_action* a = actions.front();
    // Unlisted before it is stopped, so has_action already answers false while stop runs.
    actions.pop_front();
    if (a->is_running()) a->stop();
    a->set_owner(nullptr);
    a->release();
  }
}

node_list<ai_action*>::iterator ai_goal::drop(node_list<ai_action*>::iterator at) {
  ai_action* a = *at;
  if (a->is_running()) a->stop();
  a->release();
  return actions.erase(at);
}

float ai_goal::think(float dt) {
  for (auto it = actions.begin(); it != actions.end();) {
    ai_action* a = *it;
    if (a->update(dt)) {
      a->stop();
      a->release();
      // erase gives the next element, so the loop steps on by itself only when nothing was
      // removed.
      it = actions.erase(it);
    } else {
      ++it;
    }
  }
  return priority;
}

void ai_goal::release_all_actions() {
  for (auto it = actions.begin(); it != actions.end();) it = drop(it);
}

void ai_goal::release_action_id(int32_t action_id) {
  for (auto it = actions.begin(); it != actions.end(); ++it) {
    if ((*it)->id == action_id) {
      // drop invalidates the iterator, so the search has to end here.
      drop(it);
      return;
    }
  }
}

void ai_goal::release_action(ai_action* action) {
  if (action == nullptr) return;
  for (auto it = actions.begin(); it != actions.end(); ++it) {
    if (*it == action) {
      drop(it);
      return;
    }
  }
}

bool ai_goal::has_action(const ai_action* action) const {
  for (const ai_action* a : actions) {
    if (a == action) return true;
  }
  return false;
}

bool ai_goal::has_action_id(int32_t action_id) const {
  for (const ai_action* a : actions) {
    if (a->id == action_id) return true;
  }
  return false;
}

void ai_goal::deactivate() {
  active = false;
  release_all_actions();
}

int32_t ai_goal::start_action(ai_action* action) {
  if (action == nullptr) return 0;
  action->start();
  actions.push_back(action);
  return action->id;
}

void ai_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "priority_mod") {
    file.read_float(priority_mod);
    return;
  }
  entity* e = get_entity();
  warningf("Unknown chunk '%s' in goal '%s' for entity %s", key.c_str(), type_name.c_str(),
           e != nullptr ? e->id.get_name().c_str() : "");
}

bool ai_goal::set_num(const packed_name& name, float value) {
  if (name != priority_mod_name()) return false;
  priority_mod = value;
  return true;
}

bool ai_goal::get_num(const packed_name& name, float& out) {
  if (name != priority_mod_name()) return false;
  out = priority_mod;
  return true;
}

void ai_goal::read_chunk(chunk_file& file) {
  for (;;) {
    // A new token each round stays empty at the end of the file, and the test below relies on
    // that. An empty string read from the file is fatal in the same way.
    pooled_string token;
    if (!file.at_end()) file.read_string(token);
    if (token.empty()) {
      // Without its "chunkend" the block would read on for ever at the end of the file.
      entity* e = get_entity();
      fatal_errorf("Goal '%s' for entity '%s' in file '%s' ends without 'chunkend'", type_name.c_str(),
                   e != nullptr ? e->id.get_name().c_str() : "", file.get_name().c_str());
    }
    // Compared before to_lower, so an end mark written in capitals would go to handle_chunk as a
    // key.
    if (token == "chunkend") {
      block_read(file);
      return;
    }
    token.to_lower();
    handle_chunk(file, token);
  }
}

entity* ai_goal::get_entity() const { return owner != nullptr ? owner->owner : nullptr; }

}  // namespace zv
