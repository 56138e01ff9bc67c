; The sample level's script: its global object, whose numbers_init() marks static word 0 when the
; level set-up runs it and starts three threads:
;   check()      waits delay(0.5), then, with the world's time dilation at 0.5, abs_delay(0.5) and
;                dilated_delay(0.5), sets the dilation back to 1, computes vectors and texts, keeps
;                them in a num_list and a str_list and writes what it found into static words;
;   east_room()  bound to the room EAST, counts the frames it runs in static word 48;
;   flow()       only under a game: hangs callbacks on CONTROLLER_1's X_PRESSED, KEYBOARD_1's
;                KEY_DOWN and the MFG's SIGNAL_3 (which it raises itself), plays a knock at the
;                east crate and the level's music, then after 300 frames loads the level again, or
;                in that second run ends the game. The first run marks the game's
;                advance-to-next-level flag, which a level load with mission 0 keeps.
; Static words: 4 the check's stage (1 after delay, 2 after abs_delay, 3 after dilated_delay, 4 at
; the end), 8 length of (3, 0, 4), 12 x of its normal, 16 z of cross((1, 0, 0), (0, 1, 0)), 20 the
; num_list's size, 24 its first element, 28 its last (through rbegin), 32 strcmp of the str_list's
; first element with "5.000", 36 the length of its second, 40 the dilation during dilated_delay,
; 44 the str_list's size, 48 the room thread's count, 52 time_inc(), 56 the str_list's first
; element (its handle), 60 set to 1 by timer_done(), which a level timer calls; the flow thread's
; 64 X_PRESSED callbacks, 68 KEY_DOWN callbacks, 72 SIGNAL_3 callbacks, 76 is_music_playing() once
; the music is asked for, 80 its frames, 84 the key the last KEY_DOWN callback saw, 88 1 in the
; second run.
object _sample global
static 96
func _sample()
  RET
func numbers_init()
  PSH NUM 1.0
  POP SDR _sample 0
  PSH NUM 0
  POP SDR _sample 4
  PSH NUM 0
  POP SDR _sample 48
  BST SFR _sample check()
  BST SFR _sample east_room()
  BST SFR _sample flow()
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
  POP SDR _sample 64
  PSH NUM 0
  POP SDR _sample 68
  PSH NUM 0
  POP SDR _sample 72
  PSH NUM 0
  POP SDR _sample 80
  PSH NUM 0
  POP SDR _sample 84
  ; Without a game (the level loaded on its own) there is nothing to steer.
  BSL LFR _global_slc get_game_object()
  BF WORD no_game
  BSL LFR _global_slc advance_to_next_level()
  POP SDR _sample 88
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
  POP SDR _sample 76
  PSH CLV script_mfg MFG
  PSH NUM 3
  BSL LFR script_mfg raise_signal(num)
frame:
  BSL LFR _global_slc wait_frame()
  PSH SDR _sample 80
  INC
  POP SDR _sample 80
  PSH SDR _sample 80
  PSH NUM 300
  LT
  BF WORD done
  BRA WORD frame
done:
  PSH SDR _sample 88
  BF WORD first_run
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
  PSH SDR _sample 64
  INC
  POP SDR _sample 64
  RET
func on_key()
  PSH SDR _sample 68
  INC
  POP SDR _sample 68
  BSL LFR _global_slc keyboard_next_key_down()
  POP SDR _sample 84
  RET
func on_signal_3()
  PSH SDR _sample 72
  INC
  POP SDR _sample 72
  RET
func timer_done()
  PSH NUM 1
  POP SDR _sample 60
  RET
