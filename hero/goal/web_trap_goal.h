#pragma once
// web_trap_goal: the goal (type "web_trap", label "web_trap:") of a character being wrapped in the
// hero's web and held until it breaks free. Whoever webs it (the hero's tie, an enemy's web) feeds
// it through add_web every frame; while web arrives, and while the trap holds, it outbids every
// other goal of the victim with 1.95.
//
// Rules of the room:
// - trap_time is always above 0: a file key or TRAP_TIME of 0 or less warns and keeps 2.0, so the
//   trap's share, the damage rate and the tie's target weight never divide by zero.
// - A full trap decays at decay_factor per second (times the webbing hero's tie_breakout_speed_mod)
//   while nobody webs it; a pending hit tears damage x 0.01 x trap_time off at once. Below 0 it
//   breaks, plays its break animation and then lets the victim's goal choice move on.
// - A damaging trap hurts instead of holding and breaks the first frame nobody webs it.
// - The webber is kept as a handle; the web source point is the webber's position at its last feed.
// - hp_based and min_hp_percent are read, set, reported and copied only.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class web_trap_goal : public ai_goal {
public:
  static constexpr float trap_priority = 1.95f;
  static constexpr int32_t channel = 9;
  // The brain's flag bits the trap sets.
  static constexpr uint32_t lying_bits = 0x4000 | 0x8000 | 0x10000;  // first word, cleared at the start
  static constexpr uint32_t webbed_bit = 0x1;                        // second word, each feed
  static constexpr uint32_t webber_bit = 0x4;                        // second word, a feed with a webber
  static constexpr uint32_t thinking_bit = 0x10;                     // second word, each think

  explicit web_trap_goal(ai_component* owning_ai);
  ~web_trap_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // Adds web; true while the trap is still filling. The webber may be null.
  bool add_web(float amount, entity* webber);
  // Where web lines attach: the victim, or its conglomerate member named attach_node (a name no
  // member has is forgotten).
  entity* get_attach_point();
  // The first web_trap goal of an entity's AI, or null.
  static web_trap_goal* of(entity* victim);

  float web_amount = 0.0f;
  float trap_time = 2.0f;
  float decay_factor = 0.25f;
  bool webbed_this_frame = false;
  bool being_webbed = false;
  bool fatal = false;
  bool hp_based = true;
  float min_hp_percent = 0.25f;
  pooled_string attach_node;
  pooled_string web_script;
  pooled_string breakout_script;
  bool engaged = false;
  bool full = false;
  bool broken = false;
  bool does_damage = false;
  float damage_carry = 0.0f;
  entity_handle webber;
  vector3d web_source{0.0f, 0.0f, 0.0f};

private:
  // trap_time from outside data: a value of 0 or less warns and keeps the current one.
  void take_trap_time(float value, const char* where);
  void play(const char* name, uint32_t flags);
  void run_script(const pooled_string& name);
  void break_out();
  float breakout_speed_mod() const;
};

ai_goal* make_web_trap_goal(ai_component* owner);

}  // namespace zv
