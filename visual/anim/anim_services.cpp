/*
 * Copies the visual services table, replaces its bank and lip-sync factories, writes it back, then
 * installs the keyframe player's hooks, so later worlds and play calls use them.
 */
#include "visual/anim/anim_services.h"

#include "visual/anim/anim_bank.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/lipsync.h"
#include "visual/anim_player.h"
#include "visual/visual_services.h"

namespace zv {

void install_anim_services() {
  visual_services s = get_visual_services();
  s.make_anim_bank = []() -> anim_bank* { return new level_anim_bank(); };
  s.make_lipsync_players = []() -> lipsync_player_list* { return new lipsync_list(); };
  set_visual_services(s);
  set_anim_player_hooks(keyframe_anim_player());
}

}  // namespace zv
