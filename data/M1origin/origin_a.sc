; The story level's script: its global object, whose numbers_init() runs at the level's set-up,
; and the level's pause menu.
; The global object's set-up shows the first objective, puts the boss to sleep, puts the hero at
; CHECKPOINT_START when the game info variable CHECKPOINT says the game was saved there (a loaded
; save), labels the style score when it is shown, allows the pause once the level runs and hangs
; the level's callbacks:
;   checkpoint()     TRIGGER_CHECKPOINT's ENTER: the first time, sets CHECKPOINT to 1, looks at
;                    device 0 and saves the game to its slot 0 ("SavedGames0\"), and says whether
;                    the store took the save;
;   door_switch()    DOOR_SWITCH's SWITCH_ON: the first time, opens DOOR_VAULT's portal, takes its
;                    collision away, shows the next objective, plays the vault crate's hop (a scene
;                    animation) and slides the door up into the ceiling;
;   arena()          TRIGGER_ARENA's ENTER: the first time, wakes the boss and shows the fight;
;   level_exit()     TRIGGER_EXIT's ENTER: ends the level;
;   boss_died(entity) the boss's death goal: ends the level.
; The end of the level says so and, once, asks for the menu level "M0menu\menu" with its package
; "bonus\menu". The sentry's hooks count their calls.
; An objective is shown as the player is shown a level's text: on the subtitle line, on a line of
; its own at the top of the screen that stays until the next one, and by the HUD's compass, which
; points at its place.
; Static words: 0 1 once set up, 4 the saves made, 8 save_game's last answer, 12 1 once the door
; opened, 16 1 once the boss woke, 20 boss_died's calls, 24 1 once the menu was asked for, 28
; sentry_deploy's calls, 32 sentry_undeploy's calls, 36 is_scene_anim_playing() once the hop
; started, 40 TRIGGER_EXIT's ENTERs, 44 the switch (a handle), 48 1 once the hero was put at the
; checkpoint, 52 the objective line (a text block), 56 the objective's text, 60 64 68 its place,
; 72 the style score's label (a text block, 0 while the score is not shown), 76 the objectives
; shown.
object _origin_a global
static 80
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
  PSH NUM 0
  POP SDR _origin_a 72
  PSH NUM 0
  POP SDR _origin_a 76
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
  ; the objective line, the first objective and its place, the switch
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _origin_a 52
  PSH SDR _origin_a 52
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR _origin_a 52
  PSH NUM 0.9
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _origin_a 52
  PSH NUM 1
  PSH NUM 0.9
  PSH NUM 0.5
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _origin_a 52
  PSH NUM 320
  PSH NUM 44
  BSL LFR widget move_to(num,num)
  PSH STR "Objective: open the vault door"
  POP SDR _origin_a 56
  PSH NUM 3.3
  POP SDR _origin_a 60
  PSH NUM 0
  POP SDR _origin_a 64
  PSH NUM -3
  POP SDR _origin_a 68
  BSR SFR _origin_a show_objective()
  BSR SFR _origin_a label_style_score()
  BST SFR _origin_a allow_pause()
  PSH NUM 1
  POP SDR _origin_a 0
  RET
; The level load ends with the pause disabled; the level allows it once it runs (its pause menu is
; the pause_menu object below).
func allow_pause()
  BSL LFR _global_slc wait_frame()
  PSH NUM 1
  BSL LFR _global_slc enable_pause(num)
  RET
; The objective of word 56 at the place of words 60 to 68: on the subtitle line, on the objective
; line, and as the compass's destination, the compass shown.
func show_objective()
  PSH SDR _origin_a 56
  PSH NUM 1
  PSH NUM 0.9
  PSH NUM 0.5
  BSL LFR _global_slc subtitle(str,vector3d)
  PSH SDR _origin_a 52
  PSH SDR _origin_a 56
  BSL LFR text_block_widget set_text(str)
  PSH SDR _origin_a 52
  BSL LFR widget show()
  PSH SDR _origin_a 60
  PSH SDR _origin_a 64
  PSH SDR _origin_a 68
  BSL LFR _global_slc zelvan_set_compass_dest(vector3d)
  BSL LFR _global_slc zelvan_show_compass()
  PSH SDR _origin_a 76
  INC
  POP SDR _origin_a 76
  RET
; With the style score shown (SHOW_STYLE_SCORE, from SHOW_STYLE_POINTS), a label above the HUD's
; score, which is a bare number.
func label_style_score()
  PSH STR "SHOW_STYLE_SCORE"
  BSL LFR _global_slc get_game_info_num(str)
  BF WORD no_score
  PSH STR "frontendfont"
  PSH STR "STYLE POINTS"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _origin_a 72
  PSH SDR _origin_a 72
  PSH NUM 0
  PSH NUM 1
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR _origin_a 72
  PSH NUM 0.8
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _origin_a 72
  PSH NUM 0.85
  PSH NUM 0.9
  PSH NUM 1
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _origin_a 72
  PSH NUM 40
  PSH NUM 352
  BSL LFR widget move_to(num,num)
  PSH SDR _origin_a 72
  BSL LFR widget show()
no_score:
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
  ; 1: the store wrote the save; anything else: it did not
  PSH SDR _origin_a 8
  PSH NUM 1
  EQ
  BF WORD not_saved
  PSH STR "Checkpoint: game saved"
  BRA WORD checkpoint_told
not_saved:
  PSH STR "Checkpoint: the game could not be saved"
checkpoint_told:
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  BSL LFR _global_slc subtitle(str,vector3d)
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
  POP SDR _origin_a 56
  PSH NUM 13.5
  POP SDR _origin_a 60
  PSH NUM 0
  POP SDR _origin_a 64
  PSH NUM 0
  POP SDR _origin_a 68
  BSR SFR _origin_a show_objective()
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
  POP SDR _origin_a 56
  PSH NUM 20
  POP SDR _origin_a 60
  PSH NUM 0
  POP SDR _origin_a 64
  PSH NUM 0
  POP SDR _origin_a 68
  BSR SFR _origin_a show_objective()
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
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  BSL LFR _global_slc subtitle(str,vector3d)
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
; The level's pause menu (the game's pause starts activate() on its instance and its end
; deactivate()): over a panel, PAUSED and the entries RESUME, OPTIONS (MUSIC VOLUME and EFFECTS
; VOLUME, which confirm, left and right step by a quarter as the front end's do, and BACK) and QUIT
; TO MENU, each a focus toggle (bright while focused) under a focus manager of its page.
; activate() shows the main page and reads the controls each frame until the menu closes: up and
; down (146, 147 and the pad's 178) move, confirm (150, 168) activates, back (151, 169) or the pause
; control (132, once let go) resumes from the main page and goes back from the options.
; RESUME and back leave the pause (pause_game(0)); QUIT TO MENU asks for the menu level
; and leaves the pause, so that the play step carries the request out. The widgets stay shown while
; the game is paused (the others hide then).
; Static words: 0 panel, 4 title, 8 hint, 12 fm_main, 16 fm_options, 20 music_b, 24 music_d, 28
; sfx_b, 32 sfx_d, 36 page (1 main, 2 options), 40 current, 44 e_text, 48 e_x, 52 e_y, 56 e_toggle,
; 60 e_bright, 64 e_dim, 68 music, 72 sfx, 76 in_down, 80 in_up, 84 in_left, 88 in_right, 92
; in_confirm, 96 in_back, 100 open, 104 text, 108 step or entry, 112 activations, 116 resumes, 120
; quits, 124 1 while the pause control, pressed inside the menu, is held.
object pause_menu standard
static 128
func pause_menu() member
  PSH NUM 0
  POP SDR pause_menu 36
  PSH NUM 0
  POP SDR pause_menu 100
  PSH NUM 0
  POP SDR pause_menu 112
  PSH NUM 0
  POP SDR pause_menu 116
  PSH NUM 0
  POP SDR pause_menu 120
  PSH STR "tga\panel"
  BSL LFR _global_slc create_bitmap_widget(str)
  POP SDR pause_menu 0
  PSH SDR pause_menu 0
  PSH NUM 360
  PSH NUM 250
  BSL LFR bitmap_widget resize(num,num)
  PSH SDR pause_menu 0
  PSH NUM 140
  PSH NUM 110
  BSL LFR widget move_to(num,num)
  PSH SDR pause_menu 0
  PSH NUM 0.15
  PSH NUM 0.15
  PSH NUM 0.25
  BSL LFR bitmap_widget set_color(vector3d)
  PSH SDR pause_menu 0
  PSH NUM 9
  BSL LFR widget set_layer(num)
  PSH SDR pause_menu 0
  PSH NUM 0
  BSL LFR widget set_hidden_during_pause(num)
  PSH STR "frontendfont"
  PSH STR "PAUSED"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR pause_menu 4
  PSH SDR pause_menu 4
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR pause_menu 4
  PSH NUM 1.4
  BSL LFR text_block_widget set_scale(num)
  PSH SDR pause_menu 4
  PSH NUM 1
  PSH NUM 0.85
  PSH NUM 0.3
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR pause_menu 4
  PSH NUM 320
  PSH NUM 126
  BSL LFR widget move_to(num,num)
  PSH SDR pause_menu 4
  PSH NUM 10
  BSL LFR widget set_layer(num)
  PSH SDR pause_menu 4
  PSH NUM 0
  BSL LFR widget set_hidden_during_pause(num)
  PSH STR "frontendfont"
  PSH STR "UP DOWN MOVE   ENTER CONFIRM   ESCAPE RESUME"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR pause_menu 8
  PSH SDR pause_menu 8
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR pause_menu 8
  PSH NUM 0.8
  BSL LFR text_block_widget set_scale(num)
  PSH SDR pause_menu 8
  PSH NUM 0.9
  PSH NUM 0.95
  PSH NUM 1
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR pause_menu 8
  PSH NUM 320
  PSH NUM 330
  BSL LFR widget move_to(num,num)
  PSH SDR pause_menu 8
  PSH NUM 10
  BSL LFR widget set_layer(num)
  PSH SDR pause_menu 8
  PSH NUM 0
  BSL LFR widget set_hidden_during_pause(num)
  ; the main page
  BSL LFR _global_slc create_focus_manager()
  POP SDR pause_menu 12
  PSH STR "RESUME"
  POP SDR pause_menu 44
  PSH NUM 190
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 12
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  PSH STR "OPTIONS"
  POP SDR pause_menu 44
  PSH NUM 230
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 12
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  PSH STR "QUIT TO MENU"
  POP SDR pause_menu 44
  PSH NUM 270
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 12
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  ; the options page
  BSL LFR _global_slc create_focus_manager()
  POP SDR pause_menu 16
  PSH STR "MUSIC VOLUME"
  POP SDR pause_menu 44
  PSH NUM 190
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 16
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  PSH SDR pause_menu 60
  POP SDR pause_menu 20
  PSH SDR pause_menu 64
  POP SDR pause_menu 24
  PSH STR "EFFECTS VOLUME"
  POP SDR pause_menu 44
  PSH NUM 230
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 16
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  PSH SDR pause_menu 60
  POP SDR pause_menu 28
  PSH SDR pause_menu 64
  POP SDR pause_menu 32
  PSH STR "BACK"
  POP SDR pause_menu 44
  PSH NUM 270
  POP SDR pause_menu 52
  BSR SFR pause_menu make_entry()
  PSH SDR pause_menu 16
  PSH SDR pause_menu 56
  BSL LFR focus_manager add_widget(widget)
  RET
; One entry: its bright and dim looks of e_text at (320, e_y), centred, under a focus toggle
; (e_toggle, e_bright, e_dim), all shown while paused.
func make_entry()
  PSH STR "frontendfont"
  PSH SDR pause_menu 44
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR pause_menu 60
  PSH SDR pause_menu 60
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH STR "frontendfont"
  PSH SDR pause_menu 44
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR pause_menu 64
  PSH SDR pause_menu 64
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR pause_menu 60
  POP SDR pause_menu 104
  BSR SFR pause_menu place_look()
  PSH SDR pause_menu 64
  POP SDR pause_menu 104
  BSR SFR pause_menu place_look()
  PSH SDR pause_menu 60
  PSH SDR pause_menu 64
  BSL LFR _global_slc create_focus_toggle_widget(widget,widget)
  POP SDR pause_menu 56
  PSH SDR pause_menu 56
  PSH NUM 0
  BSL LFR widget set_hidden_during_pause(num)
  RET
; The look in word 104: centred at (320, e_y), scale 1.1, over the panel, shown while paused.
func place_look()
  PSH SDR pause_menu 104
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR pause_menu 104
  PSH NUM 1.1
  BSL LFR text_block_widget set_scale(num)
  PSH SDR pause_menu 104
  PSH NUM 320
  PSH SDR pause_menu 52
  BSL LFR widget move_to(num,num)
  PSH SDR pause_menu 104
  PSH NUM 10
  BSL LFR widget set_layer(num)
  PSH SDR pause_menu 104
  PSH NUM 0
  BSL LFR widget set_hidden_during_pause(num)
  RET
; The menu's widgets hidden, both pages unfocused.
func hide_all()
  PSH SDR pause_menu 12
  BSL LFR focus_manager unfocus()
  PSH SDR pause_menu 12
  BSL LFR focus_manager hide_all()
  PSH SDR pause_menu 16
  BSL LFR focus_manager unfocus()
  PSH SDR pause_menu 16
  BSL LFR focus_manager hide_all()
  PSH SDR pause_menu 0
  BSL LFR widget hide()
  PSH SDR pause_menu 4
  BSL LFR widget hide()
  PSH SDR pause_menu 8
  BSL LFR widget hide()
  RET
func show_main()
  BSR SFR pause_menu hide_all()
  PSH NUM 1
  POP SDR pause_menu 36
  PSH SDR pause_menu 12
  POP SDR pause_menu 40
  PSH SDR pause_menu 4
  PSH STR "PAUSED"
  BSL LFR text_block_widget set_text(str)
  PSH SDR pause_menu 0
  BSL LFR widget show()
  PSH SDR pause_menu 4
  BSL LFR widget show()
  PSH SDR pause_menu 8
  BSL LFR widget show()
  PSH SDR pause_menu 12
  BSL LFR focus_manager show_all()
  PSH SDR pause_menu 12
  BSL LFR focus_manager focus()
  RET
func show_options()
  BSR SFR pause_menu hide_all()
  PSH NUM 2
  POP SDR pause_menu 36
  PSH SDR pause_menu 16
  POP SDR pause_menu 40
  BSR SFR pause_menu volume_texts()
  PSH SDR pause_menu 4
  PSH STR "OPTIONS"
  BSL LFR text_block_widget set_text(str)
  PSH SDR pause_menu 0
  BSL LFR widget show()
  PSH SDR pause_menu 4
  BSL LFR widget show()
  PSH SDR pause_menu 8
  BSL LFR widget show()
  PSH SDR pause_menu 16
  BSL LFR focus_manager show_all()
  PSH SDR pause_menu 16
  BSL LFR focus_manager focus()
  RET
; The volume entries say the sound layer's music and effects volumes in percent.
func volume_texts()
  BSL LFR _global_slc get_music_volume()
  POP SDR pause_menu 68
  BSL LFR _global_slc get_sfx_volume()
  POP SDR pause_menu 72
  PSH STR "MUSIC VOLUME"
  PSH SDR pause_menu 68
  PSH NUM 100
  MUL
  PSH NUM 0.5
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR pause_menu 104
  PSH SDR pause_menu 20
  PSH SDR pause_menu 104
  BSL LFR text_block_widget set_text(str)
  PSH SDR pause_menu 24
  PSH SDR pause_menu 104
  BSL LFR text_block_widget set_text(str)
  PSH STR "EFFECTS VOLUME"
  PSH SDR pause_menu 72
  PSH NUM 100
  MUL
  PSH NUM 0.5
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR pause_menu 104
  PSH SDR pause_menu 28
  PSH SDR pause_menu 104
  BSL LFR text_block_widget set_text(str)
  PSH SDR pause_menu 32
  PSH SDR pause_menu 104
  BSL LFR text_block_widget set_text(str)
  RET
; Confirm on a volume: a quarter down, from 0 round to 100.
func music_confirm()
  PSH SDR pause_menu 68
  PSH NUM 0.25
  SUB
  POP SDR pause_menu 68
  PSH SDR pause_menu 68
  PSH NUM -0.01
  LT
  BF WORD music_stepped
  PSH NUM 1
  POP SDR pause_menu 68
music_stepped:
  PSH SDR pause_menu 68
  BSL LFR _global_slc set_music_volume(num)
  BSR SFR pause_menu volume_texts()
  RET
func sfx_confirm()
  PSH SDR pause_menu 72
  PSH NUM 0.25
  SUB
  POP SDR pause_menu 72
  PSH SDR pause_menu 72
  PSH NUM -0.01
  LT
  BF WORD sfx_stepped
  PSH NUM 1
  POP SDR pause_menu 72
sfx_stepped:
  PSH SDR pause_menu 72
  BSL LFR _global_slc set_sfx_volume(num)
  BSR SFR pause_menu volume_texts()
  RET
; Left (step -1) or right (+1) on a focused volume: a quarter down or up (the sound layer keeps it
; within 0..1).
func volume_step()
  PSH SDR pause_menu 16
  BSL LFR focus_manager index()
  PSH NUM 0
  EQ
  BF WORD not_music
  PSH SDR pause_menu 68
  PSH SDR pause_menu 108
  PSH NUM 0.25
  MUL
  ADD
  BSL LFR _global_slc set_music_volume(num)
not_music:
  PSH SDR pause_menu 16
  BSL LFR focus_manager index()
  PSH NUM 1
  EQ
  BF WORD not_sfx
  PSH SDR pause_menu 72
  PSH SDR pause_menu 108
  PSH NUM 0.25
  MUL
  ADD
  BSL LFR _global_slc set_sfx_volume(num)
not_sfx:
  BSR SFR pause_menu volume_texts()
  RET
; Confirm: the focused entry of the page shown acts (the pause's own threads run while the world
; stands still, so the entries are called here rather than from signal callbacks).
func confirm()
  PSH SDR pause_menu 40
  BSL LFR focus_manager index()
  POP SDR pause_menu 108
  PSH SDR pause_menu 36
  PSH NUM 1
  EQ
  BF WORD confirm_options
  PSH SDR pause_menu 108
  PSH NUM 0
  EQ
  BF WORD confirm_not_resume
  BSR SFR pause_menu resume()
  RET
confirm_not_resume:
  PSH SDR pause_menu 108
  PSH NUM 1
  EQ
  BF WORD confirm_not_options
  BSR SFR pause_menu show_options()
  RET
confirm_not_options:
  PSH SDR pause_menu 108
  PSH NUM 2
  EQ
  BF WORD confirm_done
  BSR SFR pause_menu quit_to_menu()
  RET
confirm_options:
  PSH SDR pause_menu 108
  PSH NUM 0
  EQ
  BF WORD confirm_not_music
  BSR SFR pause_menu music_confirm()
  RET
confirm_not_music:
  PSH SDR pause_menu 108
  PSH NUM 1
  EQ
  BF WORD confirm_not_sfx
  BSR SFR pause_menu sfx_confirm()
  RET
confirm_not_sfx:
  PSH SDR pause_menu 108
  PSH NUM 2
  EQ
  BF WORD confirm_done
  BSR SFR pause_menu show_main()
confirm_done:
  RET
; RESUME: out of the pause; deactivate() then hides the menu.
func resume()
  PSH SDR pause_menu 100
  BF WORD not_open
  PSH NUM 0
  POP SDR pause_menu 100
  PSH SDR pause_menu 116
  INC
  POP SDR pause_menu 116
  PSH NUM 0
  BSL LFR _global_slc pause_game(num)
not_open:
  RET
; QUIT TO MENU: the front end asked for, then out of the pause so that the request is carried out.
func quit_to_menu()
  PSH SDR pause_menu 100
  BF WORD not_open_quit
  PSH NUM 0
  POP SDR pause_menu 100
  PSH SDR pause_menu 120
  INC
  POP SDR pause_menu 120
  PSH STR "M0menu\menu"
  PSH STR "bonus\menu"
  PSH NUM 0
  BSL LFR _global_slc load_level(str,str,num)
  PSH NUM 0
  BSL LFR _global_slc pause_game(num)
not_open_quit:
  RET
; The pause: the main page, then the controls each frame while the menu is open and the game paused.
func activate() member
  PSH SDR pause_menu 112
  INC
  POP SDR pause_menu 112
  PSH NUM 1
  POP SDR pause_menu 100
  PSH NUM 0
  POP SDR pause_menu 124
  BSR SFR pause_menu show_main()
menu_frame:
  BSL LFR _global_slc wait_frame()
  PSH SDR pause_menu 100
  BF WORD menu_closed
  BSL LFR _global_slc is_paused()
  BF WORD menu_closed
  PSH NUM 178
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 147
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 76
  PSH NUM 178
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM -0.5
  LT
  PSH NUM 146
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 80
  PSH NUM 179
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM -0.5
  LT
  PSH NUM 148
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 84
  PSH NUM 179
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 149
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 88
  PSH NUM 168
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 150
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 92
  PSH NUM 169
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 151
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR pause_menu 96
  ; the pause control acts as back when it is let go: on its press the game itself would pause
  ; again once this menu had left the pause (a press inside the menu only restarts its cooldown);
  ; the press that opened the menu came before it listened, so its release does nothing
  PSH NUM 132
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  BF WORD pause_not_pressed
  PSH NUM 1
  POP SDR pause_menu 124
pause_not_pressed:
  PSH SDR pause_menu 124
  BF WORD pause_not_let_go
  PSH NUM 132
  BSL LFR _global_slc get_control_state(num)
  PSH NUM 0.5
  LT
  BF WORD pause_not_let_go
  PSH NUM 0
  POP SDR pause_menu 124
  PSH NUM 1
  POP SDR pause_menu 96
pause_not_let_go:
  PSH SDR pause_menu 76
  BF WORD menu_no_down
  PSH SDR pause_menu 40
  BSL LFR focus_manager focus_next()
menu_no_down:
  PSH SDR pause_menu 80
  BF WORD menu_no_up
  PSH SDR pause_menu 40
  BSL LFR focus_manager focus_prev()
menu_no_up:
  PSH SDR pause_menu 36
  PSH NUM 2
  EQ
  BF WORD menu_no_step
  PSH SDR pause_menu 84
  BF WORD menu_no_left
  PSH NUM -1
  POP SDR pause_menu 108
  BSR SFR pause_menu volume_step()
menu_no_left:
  PSH SDR pause_menu 88
  BF WORD menu_no_step
  PSH NUM 1
  POP SDR pause_menu 108
  BSR SFR pause_menu volume_step()
menu_no_step:
  PSH SDR pause_menu 92
  BF WORD menu_no_confirm
  BSR SFR pause_menu confirm()
  BRA WORD menu_frame
menu_no_confirm:
  PSH SDR pause_menu 96
  BF WORD menu_frame
  PSH SDR pause_menu 36
  PSH NUM 2
  EQ
  BF WORD menu_back_resumes
  BSR SFR pause_menu show_main()
  BRA WORD menu_frame
menu_back_resumes:
  BSR SFR pause_menu resume()
  BRA WORD menu_frame
menu_closed:
  BSR SFR pause_menu hide_all()
  RET
; The pause's end: the menu hidden.
func deactivate() member
  PSH NUM 0
  POP SDR pause_menu 100
  BSR SFR pause_menu hide_all()
  RET
