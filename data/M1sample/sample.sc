; The sample level's script: its global object, whose numbers_init() marks static word 0 when the
; level set-up runs it and starts five threads:
;   check()         waits delay(0.5), then, with the world's time dilation at 0.5, abs_delay(0.5)
;                   and dilated_delay(0.5), sets the dilation back to 1, computes vectors and texts,
;                   keeps them in a num_list and a str_list and writes what it found into static
;                   words;
;   east_room()     bound to the room EAST, counts the frames it runs in static word 48;
;   hall_cue()      adds a world cue "HELLO" at (0, 1, 2), seen and heard, and kills it a second
;                   later;
;   noise()         half a second in, a noise in the hall at (-2, 0.5, -2), louder than the hall
;                   cue, that asks whoever hears it within 15 to look around there, heard for two
;                   seconds;
;   entity_scene()  after thirteen seconds (the opening frames and WALKER's walk along the hall
;                   stay as they were) spawns three crates, destroys one, caches two and spawns once
;                   more from the cache; swings the west door open about its hinge, slides a crate
;                   across the west room into the hall while crate_watch() waits for it near the
;                   door and then in the hall, swings the door shut and closes its portal; raises
;                   GENERIC_SIGNAL_2 on the post, whose callback counts; hits a crate until it is
;                   destroyed;
;   flow()          only under a game: hangs callbacks on CONTROLLER_1's X_PRESSED, KEYBOARD_1's
;                   KEY_DOWN and the MFG's SIGNAL_3 (which it raises itself), plays a knock at the
;                   east crate and the level's music, then after 300 frames loads the level again,
;                   or in that second run, once the entity scene is done, ends the game. The first
;                   run marks the game's advance-to-next-level flag, which a level load with
;                   mission 0 keeps.
; Static words: 4 the check's stage (1 after delay, 2 after abs_delay, 3 after dilated_delay, 4 at
; the end), 8 length of (3, 0, 4), 12 x of its normal, 16 z of cross((1, 0, 0), (0, 1, 0)), 20 the
; num_list's size, 24 its first element, 28 its last (through rbegin), 32 strcmp of the str_list's
; first element with "5.000", 36 the length of its second, 40 the dilation during dilated_delay,
; 44 the str_list's size, 48 the room thread's count, 52 time_inc(), 56 the str_list's first
; element (its handle), 60 set to 1 by timer_done(), which a level timer calls; the entity scene's:
; 64 its stage (1 crates spawned, 2 door open, 3 crate slid, 4 door shut, 5 done), 68 the destroyed
; crate, 72 the sliding crate, 76 the crate hit, 80 the crate spawned from the cache (handles), 84 1
; once the sliding crate was near the door, 88 1 once it was in the hall, 92 the post's signals
; counted, 96 hits dealt, 100 1 once the hit crate was destroyed; the flow thread's 104 X_PRESSED
; callbacks, 108 KEY_DOWN callbacks, 112 SIGNAL_3 callbacks, 116 is_music_playing() once the music
; is asked for, 120 its frames, 124 the key the last KEY_DOWN callback saw, 128 1 in the second run,
; 132 the frames the second run then waits for the entity scene's end; 136 the hall cue's id, 140 1
; once the cue is killed; 144 the calls of guard_died(entity), the death function a DEATH goal's
; death_script names; the hero's hooks, each counting its calls: 148 zelvan_web_dome_init, 152
; zelvan_web_dome_adv_init, 156 zelvan_web_dome_destroy, 160 zelvan_hit_front, 164 zelvan_hit_back,
; 168 zelvan_hit_left, 172 zelvan_hit_right.
object _sample global
static 300
func _sample()
  RET
func numbers_init()
  PSH NUM 1.0
  POP SDR _sample 0
  PSH NUM 0
  POP SDR _sample 148
  PSH NUM 0
  POP SDR _sample 152
  PSH NUM 0
  POP SDR _sample 156
  PSH NUM 0
  POP SDR _sample 160
  PSH NUM 0
  POP SDR _sample 164
  PSH NUM 0
  POP SDR _sample 168
  PSH NUM 0
  POP SDR _sample 172
  PSH NUM 0
  POP SDR _sample 4
  PSH NUM 0
  POP SDR _sample 48
  PSH NUM 0
  POP SDR _sample 64
  PSH NUM 0
  POP SDR _sample 84
  PSH NUM 0
  POP SDR _sample 88
  PSH NUM 0
  POP SDR _sample 92
  PSH NUM 0
  POP SDR _sample 96
  PSH NUM 0
  POP SDR _sample 100
  PSH NUM 0
  POP SDR _sample 144
  ; The glider tour's counts.
  PSH NUM 0
  POP SDR _sample 252
  PSH NUM 0
  POP SDR _sample 256
  BST SFR _sample check()
  BST SFR _sample east_room()
  BST SFR _sample entity_scene()
  BST SFR _sample flow()
  BST SFR _sample hall_cue()
  BST SFR _sample noise()
  BST SFR _level_state level_state()
  RET
func check()
  PSH NUM 0.5
  BSL LFR _global_slc delay(num)
  PSH NUM 1
  POP SDR _sample 4
  PSH NUM 0.5
  BSL LFR _global_slc set_global_time_dilation(num)
  PSH NUM 0.5
  BSL LFR _global_slc abs_delay(num)
  PSH NUM 2
  POP SDR _sample 4
  PSH NUM 0.5
  BSL LFR _global_slc dilated_delay(num)
  BSL LFR _global_slc get_global_time_dilation()
  POP SDR _sample 40
  PSH NUM 1
  BSL LFR _global_slc set_global_time_dilation(num)
  PSH NUM 3
  POP SDR _sample 4
  BSL LFR _global_slc time_inc()
  POP SDR _sample 52
  ; v = (3, 0, 4) stays at the bottom of the stack
  PSH NUM 3
  PSH NUM 0
  PSH NUM 4
  BSL LFR vector3d vector3d(num,num,num)
  PSH.12 SPR -12
  BSL LFR vector3d length()
  POP SDR _sample 8
  PSH.12 SPR -12
  BSL LFR _global_slc normal(vector3d)
  BSL LFR vector3d x()
  POP SDR _sample 12
  PSH NUM 1
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0
  BSL LFR _global_slc cross(vector3d,vector3d)
  BSL LFR vector3d z()
  POP SDR _sample 16
  ; the num_list, above v: its length and the normal's x
  BSL LFR _global_slc create_num_list()
  PSH SPR -4
  PSH.12 SPR -20
  BSL LFR vector3d length()
  BSL LFR num_list add(num)
  PSH SPR -4
  PSH SDR _sample 12
  BSL LFR num_list add(num)
  PSH SPR -4
  BSL LFR num_list size()
  POP SDR _sample 20
  PSH SPR -4
  PSH NUM 0
  BSL LFR num_list get_index(num)
  POP SDR _sample 24
  PSH SPR -4
  BSL LFR num_list rbegin()
  BSL LFR num_list_iterator get_num()
  POP SDR _sample 28
  ; the str_list, above the num_list: the length as a text, and "a", two blanks, "b"
  BSL LFR _global_slc create_str_list()
  PSH SPR -4
  PSH SDR _sample 8
  BSL LFR _global_slc to_str(num)
  BSL LFR str_list add(str)
  PSH SPR -4
  PSH STR "a"
  PSH STR "b"
  PSH NUM 2
  BSL LFR _global_slc str_append(str,str,num)
  BSL LFR str_list add(str)
  PSH SPR -4
  PSH NUM 0
  BSL LFR str_list get_index(num)
  PSH STR "5.000"
  BSL LFR _global_slc strcmp(str,str)
  POP SDR _sample 32
  PSH SPR -4
  PSH NUM 1
  BSL LFR str_list get_index(num)
  BSL LFR _global_slc str_length(str)
  POP SDR _sample 36
  PSH SPR -4
  BSL LFR str_list size()
  POP SDR _sample 44
  PSH SPR -4
  PSH NUM 0
  BSL LFR str_list get_index(num)
  POP SDR _sample 56
  PSH NUM 4
  POP SDR _sample 4
  RET
func east_room()
  PSH STR "EAST"
  BSL LFR _global_slc localize_thread_region(str)
count:
  PSH SDR _sample 48
  INC
  POP SDR _sample 48
  BSL LFR _global_slc wait_frame()
  BRA WORD count
func flow()
  PSH NUM 0
  POP SDR _sample 104
  PSH NUM 0
  POP SDR _sample 108
  PSH NUM 0
  POP SDR _sample 112
  PSH NUM 0
  POP SDR _sample 120
  PSH NUM 0
  POP SDR _sample 124
  PSH NUM 0
  POP SDR _sample 132
  ; Without a game (the level loaded on its own) there is nothing to steer.
  BSL LFR _global_slc get_game_object()
  BF WORD no_game
  BSL LFR _global_slc advance_to_next_level()
  POP SDR _sample 128
  PSH CLV script_controller CONTROLLER_1
  PSH PSIG script_controller::X_PRESSED
  SCB SFR _sample on_x()
  PSH CLV script_keyboard KEYBOARD_1
  PSH PSIG script_keyboard::KEY_DOWN
  SCB SFR _sample on_key()
  PSH CLV script_mfg MFG
  PSH PSIG script_mfg::SIGNAL_3
  SCB SFR _sample on_signal_3()
  ; a knock at the east crate, where it lies, and the music
  PSH STR "crate_knock"
  BSL LFR _global_slc load_sound(str)
  POP
  PSH STR "sounds\crate_knock.wav"
  PSH NUM 8
  PSH NUM 0.5
  PSH NUM -2
  PSH NUM 1
  PSH NUM 1
  PSH NUM -1
  PSH NUM -1
  BSL LFR _global_slc play_3d_sound(str,vector3d,num,num,num,num)
  PSH STR "sample_theme"
  BSL LFR _global_slc load_sound(str)
  POP
  PSH STR "music\sample_theme.wav"
  BSL LFR _global_slc play_music(str)
  BSL LFR _global_slc is_music_playing()
  POP SDR _sample 116
  PSH CLV script_mfg MFG
  PSH NUM 3
  BSL LFR script_mfg raise_signal(num)
frame:
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 120
  INC
  POP SDR _sample 120
  PSH SDR _sample 120
  PSH NUM 300
  LT
  BF WORD done
  BRA WORD frame
done:
  PSH SDR _sample 128
  BF WORD first_run
  ; the second run ends the game once the entity scene is done, or after 3000 more frames
scene:
  PSH SDR _sample 64
  PSH NUM 5
  LT
  BF WORD quit
  PSH SDR _sample 132
  INC
  POP SDR _sample 132
  PSH SDR _sample 132
  PSH NUM 3000
  LT
  BF WORD quit
  BSL LFR _global_slc wait_frame()
  BRA WORD scene
quit:
  BSL LFR _global_slc exit_game()
  RET
first_run:
  PSH NUM 1
  BSL LFR _global_slc set_advance_to_next_level(num)
  PSH STR ""
  PSH STR ""
  PSH NUM 0
  BSL LFR _global_slc load_level(str,str,num)
no_game:
  RET
func on_x()
  PSH SDR _sample 104
  INC
  POP SDR _sample 104
  RET
func on_key()
  PSH SDR _sample 108
  INC
  POP SDR _sample 108
  BSL LFR _global_slc keyboard_next_key_down()
  POP SDR _sample 124
  RET
func on_signal_3()
  PSH SDR _sample 112
  INC
  POP SDR _sample 112
  RET
func entity_scene()
  PSH NUM 13
  BSL LFR _global_slc delay(num)
  ; three crates, each placed at once: one in the west room, the one to slide, one in the east room
  PSH STR "crate"
  BSL LFR _global_slc create_entity(str)
  POP SDR _sample 68
  PSH STR "crate"
  BSL LFR _global_slc create_entity(str)
  POP SDR _sample 72
  PSH STR "crate"
  BSL LFR _global_slc create_entity(str)
  POP SDR _sample 76
  PSH SDR _sample 68
  PSH NUM -10
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _sample 72
  PSH NUM -9
  PSH NUM 0
  PSH NUM -1.5
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _sample 76
  PSH NUM 10.5
  PSH NUM 0
  PSH NUM 5
  BSL LFR entity set_rel_position(vector3d)
  ; one destroyed (back into the cache), two cached, one more spawned from the cache
  PSH SDR _sample 68
  BSL LFR _global_slc destroy_entity(entity)
  PSH STR "crate"
  PSH NUM 2
  BSL LFR _global_slc cache_entity(str,num)
  PSH STR "crate"
  BSL LFR _global_slc create_entity(str)
  POP SDR _sample 80
  PSH SDR _sample 80
  PSH NUM 10.5
  PSH NUM 0
  PSH NUM -4.5
  BSL LFR entity set_rel_position(vector3d)
  PSH NUM 1
  POP SDR _sample 64
  ; the west door swings open about its hinge
  PSH CLV entity DOOR_WEST
  BSL LFR entity portal_open()
  PSH CLV entity DOOR_WEST
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0
  PSH NUM 1.5707964
  PSH NUM 1
  BSL LFR entity wait_rotate(vector3d,num,num)
  PSH NUM 2
  POP SDR _sample 64
  ; the crate slides through it into the hall, watched
  BST SFR _sample crate_watch()
  PSH SDR _sample 72
  PSH NUM 7
  PSH NUM 0
  PSH NUM 0
  PSH NUM 3
  BSL LFR entity wait_translate_with_compute_sector(vector3d,num)
  PSH NUM 3
  POP SDR _sample 64
  ; the door swings shut and its portal closes
  PSH CLV entity DOOR_WEST
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0
  PSH NUM -1.5707964
  PSH NUM 1
  BSL LFR entity wait_rotate(vector3d,num,num)
  PSH CLV entity DOOR_WEST
  BSL LFR entity portal_close()
  PSH NUM 4
  POP SDR _sample 64
  ; the post's generic signal, twice
  PSH CLV entity POST_HALL
  PSH PSIG entity::GENERIC_SIGNAL_2
  SCB SFR _sample post_signalled()
  PSH CLV entity POST_HALL
  PSH NUM 2
  BSL LFR entity raise_generic_signal(num)
  BSL LFR _global_slc wait_frame()
  PSH CLV entity POST_HALL
  PSH NUM 2.5
  BSL LFR entity raise_generic_signal(num)
  BSL LFR _global_slc wait_frame()
  ; hits of 10 on the crate in the east room until it is destroyed
  PSH SDR _sample 76
  PSH PSIG entity::DESTROYED
  SCB SFR _sample crate_destroyed()
hit:
  PSH SDR _sample 76
  PSH NUM 10
  BSL LFR entity apply_damage(num)
  PSH SDR _sample 96
  INC
  POP SDR _sample 96
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 100
  BF WORD hit
  PSH NUM 5
  POP SDR _sample 64
  RET
func crate_watch()
  PSH SDR _sample 72
  PSH NUM -4
  PSH NUM 0
  PSH NUM -1.5
  PSH NUM 1.5
  BSL LFR entity wait_prox(vector3d,num)
  PSH NUM 1
  POP SDR _sample 84
  PSH SDR _sample 72
  PSH STR "HALL"
  BSL LFR entity wait_for_sector(str)
  PSH NUM 1
  POP SDR _sample 88
  RET
func post_signalled()
  PSH SDR _sample 92
  INC
  POP SDR _sample 92
  RET
func crate_destroyed()
  PSH NUM 1
  POP SDR _sample 100
  RET
func timer_done()
  PSH NUM 1
  POP SDR _sample 60
  RET
func guard_died(entity)
  POP
  PSH SDR _sample 144
  INC
  POP SDR _sample 144
  RET
; The hero's hooks: the web dome's start, upgrade and burst, and the hits he takes by the side they
; come from. Each drops its arguments and counts its call.
func zelvan_web_dome_init(entity,entity,num)
  POP
  POP
  POP
  PSH SDR _sample 148
  INC
  POP SDR _sample 148
  RET
func zelvan_web_dome_adv_init(entity,entity,entity,num)
  POP
  POP
  POP
  POP
  PSH SDR _sample 152
  INC
  POP SDR _sample 152
  RET
func zelvan_web_dome_destroy(entity,entity,entity,num,num)
  POP
  POP
  POP
  POP
  POP
  PSH SDR _sample 156
  INC
  POP SDR _sample 156
  RET
func zelvan_hit_front()
  PSH SDR _sample 160
  INC
  POP SDR _sample 160
  RET
func zelvan_hit_back()
  PSH SDR _sample 164
  INC
  POP SDR _sample 164
  RET
func zelvan_hit_left()
  PSH SDR _sample 168
  INC
  POP SDR _sample 168
  RET
func zelvan_hit_right()
  PSH SDR _sample 172
  INC
  POP SDR _sample 172
  RET
func hall_cue()
  PSH NUM 0
  PSH NUM 1
  PSH NUM 2
  PSH NUM 0
  PSH NUM 100
  PSH NUM 10
  PSH NUM 0
  PSH NUM -1
  PSH STR "HELLO"
  PSH NUM 48
  BSL LFR _global_slc ai_add_cue(vector3d,entity,num,num,num,num,str,num)
  POP SDR _sample 136
  PSH NUM 1
  BSL LFR _global_slc delay(num)
  PSH SDR _sample 136
  BSL LFR _global_slc ai_kill_cue(num)
  PSH NUM 1
  POP SDR _sample 140
  RET
func noise()
  PSH NUM 0.5
  BSL LFR _global_slc delay(num)
  PSH NUM -2
  PSH NUM 0.5
  PSH NUM -2
  PSH NUM 0
  PSH NUM 150
  PSH NUM 15
  PSH NUM 0
  PSH NUM 2
  PSH STR ""
  PSH NUM 36
  BSL LFR _global_slc ai_add_cue(vector3d,entity,num,num,num,num,str,num)
  POP
  RET


; ---- The glider tour (static words 252-296): the camera track's tour and the glider rider's heat.
; Words: 252 the calls of plr_glider_overheat_start(entity), 256 of plr_glider_overheat_stop(entity),
; 260 the glider the start hook was given (a handle); 264 glider_track_tour()'s stage: 1 with the
; camera tracks off, 2 a second later with them searched again.
func plr_glider_overheat_start(entity)
  POP SDR _sample 260
  PSH SDR _sample 252
  INC
  POP SDR _sample 252
  RET
func plr_glider_overheat_stop(entity)
  POP
  PSH SDR _sample 256
  INC
  POP SDR _sample 256
  RET
func glider_track_tour()
  BSL LFR _global_slc zelvan_camera_track_mode_off()
  PSH NUM 1
  POP SDR _sample 264
  PSH NUM 1
  BSL LFR _global_slc delay(num)
  BSL LFR _global_slc zelvan_camera_track_mode_normal()
  PSH NUM 2
  POP SDR _sample 264
  RET
; ---- The level state: looks, sounds, keyed values, world probes, regions, a polytube, a switch and
; a scene animation. A thread of its own, started by numbers_init(). It probes from the west room
; into the hall through the west door, at the switch (los_check, and col_check of the terrain,
; colliders and sight blockers), while the entity scene holds the door open (its stage 2) and once it has shut it
; (stage 4); the rest waits for the entity scene's end (stage 5), after every
; golden frame of the level is taken:
;   fades CRATE_WEST to alpha 0 over a second and back over another; plays the knock at POST_HALL;
;   adds the group SCRAPE to CRATE_WEST; counts to 3 in the hero's SD_NUM_1 through set_ifc_num;
;   switches the east room off for half a second and on again; builds a polytube of four points
;   across the west room (type 2, 5 subdivisions), scrolls its texture and moves its second point
;   up over a second;
;   hangs a counting callback on SWITCH_HALL's SWITCH_ON, then, once a press has counted, sets
;   its state to 0, which raises nothing; plays the scene animation crate_hop on CRATE_WEST and
;   waits for is_scene_anim_playing() to fall.
; Static words: 0 its stage (1 open-door probes, 2 shut-door probes, 3 faded out, 4 faded back,
; 5 sounds and the counter, 6 the east room off, 7 on again, 8 the polytube animated, 9 waiting for
; a press of the switch, 10 the switch pressed, 11 the scene animation over); 4 the alpha at the
; fade's bottom, 8 after the fade back; 12 the knock's sound id; 16 the hero's SD_NUM_1 read back;
; through the open door: 20 los_check, 24 col_check, 28 get_col_hit_ent() (a handle); through the
; shut door: 32, 36, 40 the same; 44 the east room thread's count as the room goes off, 48 half a
; second later; 52 the polytube (a handle), 56 its curve points, 60 its second point's height a
; second into its animation; 64 the switch (a handle), 68 its SWITCH_ON callbacks, 72 its state
; after set_state(0); 76 the scene animation's id, 80 is_scene_anim_playing() right after the
; play, 84 the frames until it fell.
object _level_state standard
static 88
func level_state()
  PSH NUM 0
  POP SDR _level_state 0
  PSH NUM 0
  POP SDR _level_state 68
door_open:
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 64
  PSH NUM 2
  LT
  BF WORD probe_open
  BRA WORD door_open
probe_open:
  PSH NUM -6
  PSH NUM 1
  PSH NUM -1
  PSH NUM -3.3
  PSH NUM 1
  PSH NUM 2
  BSL LFR _global_slc los_check(vector3d,vector3d)
  POP SDR _level_state 20
  PSH NUM -6
  PSH NUM 1
  PSH NUM -1
  PSH NUM -3.3
  PSH NUM 1
  PSH NUM 2
  PSH NUM 35
  BSL LFR _global_slc col_check(vector3d,vector3d,num)
  POP SDR _level_state 24
  BSL LFR _global_slc get_col_hit_ent()
  POP SDR _level_state 28
  PSH NUM 1
  POP SDR _level_state 0
door_shut:
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 64
  PSH NUM 4
  LT
  BF WORD probe_shut
  BRA WORD door_shut
probe_shut:
  PSH NUM -6
  PSH NUM 1
  PSH NUM -1
  PSH NUM -3.3
  PSH NUM 1
  PSH NUM 2
  BSL LFR _global_slc los_check(vector3d,vector3d)
  POP SDR _level_state 32
  PSH NUM -6
  PSH NUM 1
  PSH NUM -1
  PSH NUM -3.3
  PSH NUM 1
  PSH NUM 2
  PSH NUM 35
  BSL LFR _global_slc col_check(vector3d,vector3d,num)
  POP SDR _level_state 36
  BSL LFR _global_slc get_col_hit_ent()
  POP SDR _level_state 40
  PSH NUM 2
  POP SDR _level_state 0
scene_done:
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 64
  PSH NUM 5
  LT
  BF WORD looks
  BRA WORD scene_done
looks:
  ; the fade: white at alpha 0 over a second, then back to alpha 1
  PSH CLV entity CRATE_WEST
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0
  PSH NUM 1
  BSL LFR entity wait_change_render_color(vector3d,num,num)
  PSH CLV entity CRATE_WEST
  BSL LFR entity get_render_alpha()
  POP SDR _level_state 4
  PSH NUM 3
  POP SDR _level_state 0
  PSH CLV entity CRATE_WEST
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  BSL LFR entity wait_change_render_color(vector3d,num,num)
  PSH CLV entity CRATE_WEST
  BSL LFR entity get_render_alpha()
  POP SDR _level_state 8
  PSH NUM 4
  POP SDR _level_state 0
  ; the knock at the post, a group for the crate
  PSH CLV entity POST_HALL
  PSH STR "sounds\crate_knock.wav"
  PSH NUM 1
  PSH NUM 1
  BSL LFR entity play_3d_ent_sound(str,num,num)
  POP SDR _level_state 12
  PSH CLV entity CRATE_WEST
  PSH STR "SCRAPE"
  PSH STR "sounds\crate_knock.wav"
  PSH NUM 1
  PSH NUM 0
  BSL LFR entity add_sound_group(str,str,num,num)
  ; the counter in the hero's script data, one a frame
  PSH CLV entity HERO
  BSL LFR entity create_script_data_interface()
count:
  PSH CLV entity HERO
  PSH STR "SD_NUM_1"
  PSH CLV entity HERO
  PSH STR "SD_NUM_1"
  BSL LFR entity get_ifc_num(str)
  PSH NUM 1
  ADD
  BSL LFR entity set_ifc_num(str,num)
  BSL LFR _global_slc wait_frame()
  PSH CLV entity HERO
  PSH STR "SD_NUM_1"
  BSL LFR entity get_ifc_num(str)
  PSH NUM 3
  LT
  BF WORD counted
  BRA WORD count
counted:
  PSH CLV entity HERO
  PSH STR "SD_NUM_1"
  BSL LFR entity get_ifc_num(str)
  POP SDR _level_state 16
  PSH NUM 5
  POP SDR _level_state 0
  ; the east room off for half a second, its thread's count kept before and after
  PSH STR "EAST"
  PSH NUM 0
  BSL LFR _global_slc set_region_active(str,num)
  PSH SDR _sample 48
  POP SDR _level_state 44
  PSH NUM 6
  POP SDR _level_state 0
  PSH NUM 0.5
  BSL LFR _global_slc delay(num)
  PSH SDR _sample 48
  POP SDR _level_state 48
  PSH STR "EAST"
  PSH NUM 1
  BSL LFR _global_slc set_region_active(str,num)
  PSH NUM 7
  POP SDR _level_state 0
  ; the polytube across the west room, its second point moving up one unit over a second
  BSL LFR _global_slc create_polytube()
  POP SDR _level_state 52
  ; placed in the west room
  PSH SDR _level_state 52
  PSH NUM -8
  PSH NUM 0.5
  PSH NUM -4
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _level_state 52
  PSH NUM -11
  PSH NUM 1
  PSH NUM -4
  BSL LFR polytube add_control_pt(vector3d)
  PSH SDR _level_state 52
  PSH NUM -9
  PSH NUM 1.5
  PSH NUM -4
  BSL LFR polytube add_control_pt(vector3d)
  PSH SDR _level_state 52
  PSH NUM -7
  PSH NUM 1.5
  PSH NUM -4
  BSL LFR polytube add_control_pt(vector3d)
  PSH SDR _level_state 52
  PSH NUM -5
  PSH NUM 1
  PSH NUM -4
  BSL LFR polytube add_control_pt(vector3d)
  PSH SDR _level_state 52
  PSH NUM 5
  PSH NUM 2
  BSL LFR polytube build(num,num)
  PSH SDR _level_state 52
  BSL LFR polytube get_num_curve_pts()
  POP SDR _level_state 56
  PSH SDR _level_state 52
  PSH NUM 0.5
  BSL LFR polytube v_animate(num)
  PSH SDR _level_state 52
  PSH NUM 1
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0
  BSL LFR polytube set_pt_anim(num,vector3d,num,num)
  PSH NUM 1
  BSL LFR _global_slc delay(num)
  PSH SDR _level_state 52
  PSH NUM 1
  BSL LFR polytube get_control_pt(num)
  BSL LFR vector3d y()
  POP SDR _level_state 60
  PSH NUM 8
  POP SDR _level_state 0
  ; the switch in the hall: its presses counted
  PSH CLV entity SWITCH_HALL
  BSL LFR _global_slc to_switch(entity)
  POP SDR _level_state 64
  PSH SDR _level_state 64
  PSH PSIG switch_obj::SWITCH_ON
  SCB SFR _level_state switch_on()
  PSH NUM 9
  POP SDR _level_state 0
pressed:
  BSL LFR _global_slc wait_frame()
  PSH SDR _level_state 68
  BF WORD pressed
  PSH SDR _level_state 64
  PSH NUM 0
  BSL LFR switch_obj set_state(num)
  PSH SDR _level_state 64
  BSL LFR switch_obj get_state()
  POP SDR _level_state 72
  PSH NUM 10
  POP SDR _level_state 0
  ; the scene animation on the west crate
  PSH STR "M1sample\anims\crate_hop"
  BSL LFR _global_slc load_scene_anim(str)
  PSH STR "M1sample\anims\crate_hop"
  BSL LFR _global_slc play_scene_anim(str)
  POP SDR _level_state 76
  BSL LFR _global_slc is_scene_anim_playing()
  POP SDR _level_state 80
  PSH NUM 0
  POP SDR _level_state 84
playing:
  BSL LFR _global_slc wait_frame()
  PSH SDR _level_state 84
  INC
  POP SDR _level_state 84
  BSL LFR _global_slc is_scene_anim_playing()
  BF WORD played
  BRA WORD playing
played:
  PSH NUM 11
  POP SDR _level_state 0
  RET
func switch_on()
  PSH SDR _level_state 68
  INC
  POP SDR _level_state 68
  RET
