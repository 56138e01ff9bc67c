#pragma once
// The gun and weapon-handling actions: fire a gun for a time or a number of rounds, fire a list of
// guns in volleys, reload, cock, draw and holster a hand-held item, each in time with the
// animation it plays.
//
// Rules of the room:
// - Pooled per class (action_cache.h). The items are reached through items/weapon_queries.h and
//   carried_item; they are held by handle, and an action whose item is gone is done at its next
//   update.
// - The effect happens on the frame the animation in slot 7 raises entity::ANIM_ACTION, or on the
//   frame it ends when it raises none; the actions clear that raised bit at their start and each
//   time they act on it.
// - The animation of RELOAD, COCK, DRAW and HOLSTER (and of the throw and the launch) is the first
//   the entity's table knows of P + item name + arm suffix, P + item name, G + arm suffix, G, played
//   in slot 7; with none, slot 7 is left empty and the action acts at its first update. The arm
//   suffix is "_R" when the item's drawn limb names " R ", else "_L" for " L ", else empty.
// - Main thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "core/base/memory.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;

inline constexpr int weapon_anim_slot = 7;  // ANIM_SECONDARY_D
inline constexpr uint32_t weapon_play_flags = 0xA01;
inline constexpr uint32_t gun_cock_play_flags = 0xA09;

// An animation name put together from pieces in place, without a heap block: names longer than an
// animation table key (40 characters) are only marked too long, since they are never tried.
class anim_name_text {
public:
  static constexpr size_t longest = 40;

  anim_name_text() = default;
  anim_name_text(std::string_view text) { append(text); }              // NOLINT: a name is made from its text
  anim_name_text(const char* text) : anim_name_text(std::string_view(text)) {}  // NOLINT: as is a literal
  anim_name_text& append(std::string_view piece);
  anim_name_text& operator+=(std::string_view piece) { return append(piece); }
  anim_name_text operator+(std::string_view piece) const { return anim_name_text(*this).append(piece); }

  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, size_); }
  bool empty() const { return size_ == 0 && !too_long_; }
  bool too_long() const { return too_long_; }

private:
  char text_[longest + 1] = {};
  size_t size_ = 0;
  bool too_long_ = false;
};

// "_R", "_L" or "" for the item's drawn limb.
const char* arm_suffix(const entity& item);
// The four candidates of the naming rule, in the order they are tried.
void weapon_anim_candidates(const entity& item, const anim_name_text& prefix, const anim_name_text& stem,
                            anim_name_text (&out)[4]);
// Plays the first candidate the AI's table knows in slot 7 with play_flags; with none the slot is
// emptied and the answer is false.
bool play_weapon_anim(ai_component& ai, const entity& item, const anim_name_text& prefix,
                      const anim_name_text& stem, uint32_t play_flags);

class gun_fire_action : public pooled_action<gun_fire_action> {
public:
  static constexpr uint32_t continuous_fire = 0x1000;
  static constexpr uint32_t firing_now = 0x2000;

  explicit gun_fire_action(ai_goal* g = nullptr) : cached(g) {}

  // Fires for seconds (no round limit).
  void init_timed(entity* gun, float seconds, aimer* gun_aimer);
  // Fires count rounds.
  void init_rounds(entity* gun, int32_t count, aimer* gun_aimer);
  // The action ends at its next update.
  void clear();
  // Disables the aimer and plays the cock animation; false (the aimer as it was) without one.
  bool start_cock();

  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool aimer_was_enabled = false;
  aimer* gun_aimer = nullptr;
  entity_handle gun;
  float time_left = 0.0f;
  int32_t rounds = -1;
  bool cocking = false;

private:
  // One trigger pull, then the cock that a cock-after-each-shot gun asks for.
  void pull(entity& g);
  bool finished(entity& g) const;
  bool streaming(const entity& g) const;
};

class fire_multiple_action : public pooled_action<fire_multiple_action> {
public:
  explicit fire_multiple_action(ai_goal* g = nullptr) : cached(g) {}

  // The third value is not read.
  void init(float shot_interval, int32_t volleys, float unused, int32_t capacity);
  void add_gun(entity* gun);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool stop_request = false;
  node_vector<entity_handle> guns;
  entity_handle current;
  size_t next = 0;
  int32_t volleys_left = 0;
  int32_t loaded_in_volley = 0;
  bool sound_played = false;
  float timer = 0.0f;
  float interval = 0.0f;
};

// RELOAD, COCK, DRAW and HOLSTER: one item, one animation by the naming rule, one effect.
class item_handling_action : public ai_action {
public:
  using ai_action::ai_action;

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle item;

protected:
  virtual const char* prefix() const = 0;
  virtual const char* stem() const = 0;
  // What happens at the action point.
  virtual void act(entity& it) = 0;
};

class reload_action : public pooled_action<reload_action, item_handling_action> {
public:
  explicit reload_action(ai_goal* g = nullptr) : cached(g) {}
  void set_gun(entity* g) { item = g; }
  void start() override;

protected:
  const char* prefix() const override { return "RELOAD_"; }
  const char* stem() const override { return "RELOAD_GUN"; }
  void act(entity& gun) override;
};

class cock_action : public pooled_action<cock_action, item_handling_action> {
public:
  explicit cock_action(ai_goal* g = nullptr) : cached(g) {}
  void set_gun(entity* g) { item = g; }

protected:
  const char* prefix() const override { return "COCK_"; }
  const char* stem() const override { return "COCK_GUN"; }
  void act(entity& gun) override;
};

class draw_weapon_action : public pooled_action<draw_weapon_action, item_handling_action> {
public:
  explicit draw_weapon_action(ai_goal* g = nullptr) : cached(g) {}
  void set_item(entity* i) { item = i; }

protected:
  const char* prefix() const override { return "DRAW_"; }
  const char* stem() const override { return "DRAW"; }
  void act(entity& it) override;
};

class holster_weapon_action : public pooled_action<holster_weapon_action, item_handling_action> {
public:
  explicit holster_weapon_action(ai_goal* g = nullptr) : cached(g) {}
  void set_item(entity* i) { item = i; }

protected:
  const char* prefix() const override { return "HOLSTER_"; }
  const char* stem() const override { return "HOLSTER"; }
  void act(entity& it) override;
};

}  // namespace zv
