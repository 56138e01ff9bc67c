#pragma once
// anim_player: what the entity system asks of the world's animation bank and of the animation
// player, which sit above it (visual/anim fills it): loading and acquiring animations by name, and
// making (or setting up again) the instance that plays one, or a blend of two, on an entity.
//
// Rules of the room:
// - Animations are loaded into the bank once by name and stay there for the level; acquiring one
//   adds a reference that the instance given it gives back when it is cleared.
// - The player makes an instance attached and active, with its time at the start (for a reversed
//   animation: its length minus the start), and adds it to its player: the owner widget when there
//   is one, else the world's animation list. The entity owns the instance from then on.
// - The animation subsystem installs the table with set_anim_player_hooks; a null entry means "not
//   available": nothing loads and nothing can be acquired.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class entity;
class entity_anim;
class entity_widget;

// A loaded animation of the bank; the animation subsystem derives its own from this.
class animation {
public:
  animation() = default;
  animation(const animation&) = delete;
  animation& operator=(const animation&) = delete;
  virtual ~animation() = default;
};

struct anim_player_hooks {
  // Loads the animation file of that name into the bank unless it is there; false when it cannot.
  bool (*load)(const pooled_string& name) = nullptr;
  // The loaded animation with a new reference, or null when it is not loaded.
  animation* (*acquire)(const pooled_string& name) = nullptr;
  // A new single instance named name playing anim on e in slot with the play flags, start time and
  // loop count, added to widget (or, null, to the world).
  entity_anim* (*play)(const pooled_string& name, animation* anim, entity* e, uint32_t flags, float start,
                       int slot, int loops, entity_widget* widget) = nullptr;
  // Sets instance up again in the same way (the instance is not attached) and adds it to its player.
  void (*replay)(entity_anim* instance, const pooled_string& name, animation* anim, entity* e, uint32_t flags,
                 float start, int slot, int loops, entity_widget* widget) = nullptr;
  // The same for a blend of a (weight wa) and b (weight wb).
  entity_anim* (*play_blended)(const pooled_string& name, animation* a, animation* b, float wa, float wb,
                               entity* e, uint32_t flags, float start, int slot, int loops,
                               entity_widget* widget) = nullptr;
  void (*replay_blended)(entity_anim* instance, const pooled_string& name, animation* a, animation* b, float wa,
                         float wb, entity* e, uint32_t flags, float start, int slot, int loops,
                         entity_widget* widget) = nullptr;
};

namespace anim_player_detail {
inline anim_player_hooks installed_hooks;
}
// Replaces the whole table.
inline void set_anim_player_hooks(const anim_player_hooks& hooks) { anim_player_detail::installed_hooks = hooks; }
inline const anim_player_hooks& get_anim_player_hooks() { return anim_player_detail::installed_hooks; }

// The extension of animation list files.
inline const char* get_anim_list_ext() { return ".anml"; }

}  // namespace zv
