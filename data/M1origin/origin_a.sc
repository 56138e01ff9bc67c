; The story level's script: its global object, whose numbers_init() runs at the level's set-up.
; It posts the first objective, puts the boss to sleep, puts the hero at CHECKPOINT_START when the
; game info variable CHECKPOINT says the game was saved there (a loaded save) and hangs the level's
; callbacks:
;   checkpoint()     TRIGGER_CHECKPOINT's ENTER: the first time, sets CHECKPOINT to 1, looks at
;                    device 0 and saves the game to its slot 0 ("SavedGames0\"), and says so;
;   door_switch()    DOOR_SWITCH's SWITCH_ON: the first time, opens DOOR_VAULT's portal, takes its
;                    collision away, posts the next objective, plays the vault crate's hop (a scene
;                    animation) and slides the door up into the ceiling;
;   arena()          TRIGGER_ARENA's ENTER: the first time, wakes the boss and posts the fight;
;   level_exit()     TRIGGER_EXIT's ENTER: ends the level;
;   boss_died(entity) the boss's death goal: ends the level.
; The end of the level posts its last line and, once, asks for the menu level "M0menu\menu" with
; its package "bonus\menu". The sentry's hooks count their calls.
; Static words: 0 1 once set up, 4 the saves made, 8 save_game's last answer, 12 1 once the door
; opened, 16 1 once the boss woke, 20 boss_died's calls, 24 1 once the menu was asked for, 28
; sentry_deploy's calls, 32 sentry_undeploy's calls, 36 is_scene_anim_playing() once the hop
; started, 40 TRIGGER_EXIT's ENTERs, 44 the switch (a handle), 48 1 once the hero was put at the
; checkpoint.
object _origin_a global
static 52
func _origin_a()
  RET
func numbers_init()
  PSH NUM 0
  POP SDR _origin_a 4
  PSH NUM 0
  POP SDR _origin_a 8
  PSH NUM 0
  POP SDR _origin_a 12
  PSH NUM 0
  POP SDR _origin_a 16
  PSH NUM 0
  POP SDR _origin_a 20
  PSH NUM 0
  POP SDR _origin_a 24
  PSH NUM 0
  POP SDR _origin_a 28
  PSH NUM 0
  POP SDR _origin_a 32
  PSH NUM 0
  POP SDR _origin_a 36
  PSH NUM 0
  POP SDR _origin_a 40
  PSH NUM 0
  POP SDR _origin_a 48
  ; a game saved at the checkpoint resumes there
  PSH STR "CHECKPOINT"
  BSL LFR _global_slc get_game_info_num(str)
  BF WORD from_start
  PSH CLV entity HERO
  PSH CLV entity CHECKPOINT_START
  BSL LFR entity abs_snap_to(entity)
  PSH NUM 1
  POP SDR _origin_a 48
from_start:
  ; the level's music
  PSH STR "origin_theme"
  BSL LFR _global_slc play_music(str)
  ; the boss sleeps until the hero comes into the arena
  PSH CLV entity BOSS
  BSL LFR entity suspend()
  ; the level's callbacks
  PSH CLV trigger TRIGGER_CHECKPOINT
  PSH PSIG trigger::ENTER
  SCB SFR _origin_a checkpoint()
  PSH CLV trigger TRIGGER_ARENA
  PSH PSIG trigger::ENTER
  SCB SFR _origin_a arena()
  PSH CLV trigger TRIGGER_EXIT
  PSH PSIG trigger::ENTER
  SCB SFR _origin_a level_exit()
  PSH CLV entity DOOR_SWITCH
  BSL LFR _global_slc to_switch(entity)
  POP SDR _origin_a 44
  PSH SDR _origin_a 44
  PSH PSIG switch_obj::SWITCH_ON
  SCB SFR _origin_a door_switch()
  PSH STR "Objective: open the vault door"
  PSH NUM 5
  BSL LFR _global_slc post_message(str,num)
  PSH NUM 1
  POP SDR _origin_a 0
  RET
func checkpoint()
  PSH SDR _origin_a 4
  BF WORD save_now
  RET
save_now:
  PSH STR "CHECKPOINT"
  PSH NUM 1
  BSL LFR _global_slc set_game_info_num(str,num)
  PSH NUM 0
  BSL LFR _global_slc reload_storage_unit(num)
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc save_game(num,num)
  POP SDR _origin_a 8
  PSH SDR _origin_a 4
  INC
  POP SDR _origin_a 4
  PSH STR "Checkpoint: game saved"
  PSH NUM 3
  BSL LFR _global_slc post_message(str,num)
  RET
func door_switch()
  PSH SDR _origin_a 12
  BF WORD open_now
  RET
open_now:
  PSH NUM 1
  POP SDR _origin_a 12
  PSH CLV entity DOOR_VAULT
  BSL LFR entity portal_open()
  PSH CLV entity DOOR_VAULT
  PSH NUM 0
  BSL LFR entity enable_collisions(num)
  PSH STR "Objective: go through the vault into the arena"
  PSH NUM 5
  BSL LFR _global_slc post_message(str,num)
  ; the crate in the vault hops as the door opens
  PSH STR "M1origin\anims\vault_hop"
  BSL LFR _global_slc load_scene_anim(str)
  PSH STR "M1origin\anims\vault_hop"
  BSL LFR _global_slc play_scene_anim(str)
  POP
  BSL LFR _global_slc is_scene_anim_playing()
  POP SDR _origin_a 36
  ; the door slides up into the ceiling, out of sight
  PSH CLV entity DOOR_VAULT
  PSH NUM 0
  PSH NUM 3
  PSH NUM 0
  PSH NUM 0.75
  BSL LFR entity wait_translate(vector3d,num)
  PSH CLV entity DOOR_VAULT
  PSH NUM 0
  BSL LFR entity set_visible(num)
  RET
func arena()
  PSH SDR _origin_a 16
  BF WORD wake_now
  RET
wake_now:
  PSH NUM 1
  POP SDR _origin_a 16
  PSH CLV entity BOSS
  BSL LFR entity unsuspend()
  PSH STR "Objective: defeat the boss"
  PSH NUM 5
  BSL LFR _global_slc post_message(str,num)
  RET
func level_exit()
  PSH SDR _origin_a 40
  INC
  POP SDR _origin_a 40
  BSR SFR _origin_a end_level()
  RET
func boss_died(entity)
  POP
  PSH SDR _origin_a 20
  INC
  POP SDR _origin_a 20
  BSR SFR _origin_a end_level()
  RET
func end_level()
  PSH SDR _origin_a 24
  BF WORD end_now
  RET
end_now:
  PSH NUM 1
  POP SDR _origin_a 24
  ; the next game starts from the entry
  PSH STR "CHECKPOINT"
  PSH NUM 0
  BSL LFR _global_slc set_game_info_num(str,num)
  PSH STR "Level complete"
  PSH NUM 3
  BSL LFR _global_slc post_message(str,num)
  PSH STR "M0menu\menu"
  PSH STR "bonus\menu"
  PSH NUM 0
  BSL LFR _global_slc load_level(str,str,num)
  RET
func sentry_deploy(entity)
  POP
  PSH SDR _origin_a 28
  INC
  POP SDR _origin_a 28
  RET
func sentry_undeploy(entity)
  POP
  PSH SDR _origin_a 32
  INC
  POP SDR _origin_a 32
  RET
