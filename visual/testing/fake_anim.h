#pragma once
// Test doubles of the animation bank and player (visual/anim_player.h) and of animation instances
// (visual/entity_anim.h). While a fake_anim_player lives its table is installed (the previous one
// comes back after).
//
// - The bank knows the files given to `files` (name and length in seconds); load puts one into the
//   bank, acquire answers a loaded one and counts the reference.
// - play and replay set an instance up as the real player does (attached and active, time at the
//   start or, reversed, the length minus the start, end window 0.5) and add it to the widget, or to
//   the world double's animation list when one is installed.
// - Instances note what is asked of them in `events` ("set_time 0.5", "update_root", "attach",
//   "clear", "rebind", "detach"), each prefixed with the instance's name.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/entity_widget.h"
#include "visual/anim_player.h"
#include "visual/entity_anim.h"
#include "world/testing/recording_world_hooks.h"

namespace zv::testing_support {

class fake_animation : public animation {
public:
  explicit fake_animation(float seconds) : length(seconds) {}
  float length;
  int references = 0;
};

class fake_entity_anim : public entity_anim {
public:
  explicit fake_entity_anim(std::vector<std::string>* event_log) : log(event_log) {}

  void detach() override {
    if (flags & ATTACHED) {
      flags &= ~ATTACHED;
      note("detach");
    }
  }
  bool is_root(const entity*) const override { return false; }
  void update_root() override { note("update_root"); }
  void get_root_position(vector3d&) override {}
  bool is_active() const override { return (flags & ACTIVE) != 0; }
  void set_time(float t) override {
    time = t;
    note("set_time " + std::to_string(t).substr(0, 4));
  }
  void attach() override { note("attach"); }
  void clear() override {
    flags &= ~ACTIVE;
    note("clear");
  }
  void rebind(entity*) override { note("rebind"); }
  void frame_advance(float dt, bool) override { time += (flags & REVERSED) ? -dt : dt; }

  int setups = 0;  // plays and replays that set it up
  std::vector<std::string>* log;

private:
  void note(const std::string& what) {
    if (log != nullptr) log->push_back(std::string(name.c_str()) + " " + what);
  }
};

// A scene animation controller.
class fake_anim_ctrl : public anim_ctrl {
public:
  explicit fake_anim_ctrl(int32_t p) { priority = p, flags = ATTACHED; }
  void detach() override {
    flags &= ~ATTACHED;
    ++detaches;
  }
  int detaches = 0;
};

class fake_anim_player {
public:
  fake_anim_player() : saved_(get_anim_player_hooks()), saved_current_(current) {
    current = this;
    anim_player_hooks h;
    h.load = [](const pooled_string& name) { return current->load(name.c_str()); };
    h.acquire = [](const pooled_string& name) -> animation* {
      auto it = current->bank.find(name.c_str());
      if (it == current->bank.end()) return nullptr;
      ++it->second->references;
      return it->second.get();
    };
    h.play = [](const pooled_string& name, animation* a, entity* e, uint32_t flags, float start, int slot, int loops,
                entity_widget* widget) -> entity_anim* {
      auto* instance = new fake_entity_anim(&current->events);
      current->set_up(*instance, name, a, a, e, flags, start, slot, loops, widget);
      return instance;
    };
    h.replay = [](entity_anim* instance, const pooled_string& name, animation* a, entity* e, uint32_t flags,
                  float start, int slot, int loops, entity_widget* widget) {
      current->set_up(*instance, name, a, a, e, flags, start, slot, loops, widget);
    };
    h.play_blended = [](const pooled_string& name, animation* a, animation* b, float, float, entity* e,
                        uint32_t flags, float start, int slot, int loops, entity_widget* widget) -> entity_anim* {
      auto* instance = new fake_entity_anim(&current->events);
      current->set_up(*instance, name, a, b, e, flags, start, slot, loops, widget);
      return instance;
    };
    h.replay_blended = [](entity_anim* instance, const pooled_string& name, animation* a, animation* b, float, float,
                          entity* e, uint32_t flags, float start, int slot, int loops, entity_widget* widget) {
      current->set_up(*instance, name, a, b, e, flags, start, slot, loops, widget);
    };
    set_anim_player_hooks(h);
  }
  ~fake_anim_player() {
    set_anim_player_hooks(saved_);
    current = saved_current_;
  }
  fake_anim_player(const fake_anim_player&) = delete;
  fake_anim_player& operator=(const fake_anim_player&) = delete;

  bool load(const std::string& name) {
    loaded.push_back(name);
    auto file = files.find(name);
    if (file == files.end()) return false;
    if (bank.find(name) == bank.end()) bank[name] = std::make_unique<fake_animation>(file->second);
    return true;
  }

  std::map<std::string, float> files;  // the animation files that exist, with their lengths
  std::map<std::string, std::unique_ptr<fake_animation>> bank;
  std::vector<std::string> loaded;     // every load asked, in order
  std::vector<std::string> events;

  static inline fake_anim_player* current = nullptr;

private:
  void set_up(entity_anim& instance, const pooled_string& name, animation* a, animation* b, entity* e,
              uint32_t flags, float start, int slot, int loops, entity_widget* widget) {
    const float length = std::max(static_cast<fake_animation*>(a)->length, static_cast<fake_animation*>(b)->length);
    instance.name = name;
    instance.owner = e;
    instance.flags = flags | anim_ctrl::ATTACHED | anim_ctrl::ACTIVE;
    instance.end_time = length;
    instance.time = (flags & anim_ctrl::REVERSED) ? length - start : start;
    instance.end_window = 0.5f;
    instance.loop_count = static_cast<uint16_t>(loops);  // -1 is endless_loops
    instance.slot = slot;
    ++static_cast<fake_entity_anim&>(instance).setups;
    if (widget != nullptr) {
      widget->add_anim(&instance);
    } else if (recording_world::current != nullptr) {
      recording_world::current->add_anim(&instance);
    }
  }

  anim_player_hooks saved_;
  fake_anim_player* saved_current_;
};

}  // namespace zv::testing_support
