#pragma once
// Test doubles of the AI component (ai/ai_interface.h). ai_state_double keeps the AI state of the
// seam in plain fields a test sets (flags, teams, voice, locomotion, the pending hit) and does
// nothing else. recording_ai adds to it: it counts its disables and its navigation-cell resets (the
// resets also go into the shared call log), answers keyed numbers for the keys it is given, sets
// its owner's flag word 1 bit 27 as the real one does, and keeps the tokens of the "ai:" sections it
// reads and the target priorities it is given. recording_voice says nothing but keeps the events
// asked of it.

#include <string>
#include <utility>
#include <vector>

#include "ai/ai_interface.h"
#include "core/files/chunk_file.h"
#include "core/testing/call_log.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

class ai_state_double : public ai_interface {
public:
  using ai_interface::ai_interface;

  void read_ai_file(chunk_file&) override {}
  void copy_from(const ai_interface&) override {}
  void push_disable() override {}
  void pop_disable() override {}
  void reset_nav_cell() override {}
  void set_target_priority(float, bool) override {}

  uint32_t get_flags() const override { return flags; }
  void set_flags(uint32_t mask, bool on) override { flags = on ? flags | mask : flags & ~mask; }
  uint32_t get_flags2() const override { return flags2; }
  uint32_t get_team() const override { return team; }
  void set_team(uint32_t t) override { team = t; }
  uint32_t get_enemy_teams() const override { return enemy_mask; }
  void set_enemy_teams(uint32_t t) override { enemy_mask = t; }
  ai_voice* get_voice() const override { return voice; }
  bool has_locomotion() const override { return locomotion != nullptr; }
  void receive_hit(const damage_info& hit) override {
    hit_record = hit;
    flags |= HIT_RECEIVED;
  }
  const damage_info& get_last_damage() const override { return hit_record; }
  void forget_member(entity* member) override { forgotten_members.push_back(member); }

  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint32_t team = 0;
  uint32_t enemy_mask = 0;
  ai_voice* voice = nullptr;
  ai_locomotion* locomotion = nullptr;
  damage_info hit_record;
  std::vector<entity*> forgotten_members;
};

class recording_ai : public ai_state_double {
public:
  explicit recording_ai(entity* owner_entity) : ai_state_double(owner_entity) {
    owner_entity->flag_word1 |= F1_MOVABLE;
  }

  // Reads the section's tokens up to its "chunkend" and keeps them.
  void read_ai_file(chunk_file& file) override;
  void copy_from(const ai_interface& prototype) override {
    copied_from = &prototype;
    section = static_cast<const recording_ai&>(prototype).section;
  }
  void push_disable() override { ++disable_count; }
  void pop_disable() override {
    if (disable_count > 0) --disable_count;
  }
  // Counted, and logged in the shared call log as "reset_nav_cell(<owner>)".
  void reset_nav_cell() override {
    ++nav_cell_resets;
    log_call("reset_nav_cell(" + std::string(owner->id.get_name().c_str()) + ")");
  }
  void set_target_priority(float value, bool also_damage) override {
    target_priorities.emplace_back(value, also_damage);
  }
  int get_disable_count() const override { return disable_count; }
  bool get_ifc_num(const packed_name& key, float& out) override {
    for (const auto& [k, v] : numbers) {
      if (k == key) {
        out = v;
        return true;
      }
    }
    return false;
  }

  static ai_interface* make(entity* owner_entity) { return new recording_ai(owner_entity); }

  int disable_count = 0;
  int nav_cell_resets = 0;
  std::vector<std::string> section;
  const ai_interface* copied_from = nullptr;
  std::vector<std::pair<float, bool>> target_priorities;  // (value, also_damage) in call order
  std::vector<std::pair<packed_name, float>> numbers;
};

inline void recording_ai::read_ai_file(chunk_file& file) {
  for (;;) {
    if (file.at_end()) return;
    pooled_string token;
    file.read_string(token);
    if (token.empty() || token == "chunkend") return;
    section.push_back(token.c_str());
  }
}

class recording_voice : public ai_voice {
public:
  bool is_speaking() const override { return speaking; }
  bool say_event(int event, float volume, float pitch, float delay) override {
    said.push_back({event, volume, pitch, delay});
    return true;
  }

  struct line {
    int event;
    float volume, pitch, delay;
  };
  bool speaking = false;
  std::vector<line> said;
};

}  // namespace zv::testing_support
