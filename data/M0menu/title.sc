; The title menu's script: its global object, whose numbers_init() builds the screen and starts
; the menu's two threads. The screen: a title text block, a panel bitmap behind three entries, a
; fluid bar and the level timer. Each entry is a focus toggle over two text blocks (the bright look
; while focused, the dim one otherwise) in a focus manager, focused from the first entry on.
;   controls()  each frame: the menu's down (control 147) and up (146) move the focus, confirm
;               (150) activates the focused entry;
;   on_char()   the keyboard's CHARACTER signal: the last five letters typed go to process_cheat,
;               and an accepted code fills the bar and says so in the title.
; The entries: START (ACTIVATE_0) starts the sample level; OPTIONS (ACTIVATE_1) does nothing;
; SAVE AND START (ACTIVATE_2) looks at device 0, saves the game to its slot 0, reads the save back with
; load_game(0, 0) and starts the sample level. The timer counts down from 10 seconds: at 5 it
; calls five_seconds() (the panel turns warm), at 0 time_up(), which starts the
; sample level from a menu nobody answered.
; Static words (widget and manager handles unless said): 0 the title, 4 the panel, 8 the bar,
; 12 16 20 the three toggles, 24 the focus manager, 28 the timer, 32 the letters "a".."z" (a
; str_list), 36 1 once five_seconds() ran, 40 process_cheat's last answer, 44 save_game's
; answer, 48 load_game's answer, 52 1 once the sample level was asked for, 56 the letters typed,
; 60 64 68 72 76 the last five character codes (oldest first), 80 the ACTIVATE_2 calls.
object _title global
static 84
func _title()
  RET
func numbers_init()
  PSH NUM 0
  POP SDR _title 36
  PSH NUM 0
  POP SDR _title 40
  PSH NUM 0
  POP SDR _title 44
  PSH NUM 0
  POP SDR _title 48
  PSH NUM 0
  POP SDR _title 52
  PSH NUM 0
  POP SDR _title 56
  PSH NUM 0
  POP SDR _title 60
  PSH NUM 0
  POP SDR _title 64
  PSH NUM 0
  POP SDR _title 68
  PSH NUM 0
  POP SDR _title 72
  PSH NUM 0
  POP SDR _title 76
  PSH NUM 0
  POP SDR _title 80
  BSR SFR _title build_screen()
  BSR SFR _title build_entries()
  BSR SFR _title build_letters()
  BSR SFR _title start_timer()
  PSH CLV script_keyboard KEYBOARD_1
  PSH PSIG script_keyboard::CHARACTER
  SCB SFR _title on_char()
  BST SFR _title controls()
  RET
func build_screen()
  ; the title
  PSH STR "frontendfont"
  PSH STR "ZELVAN"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _title 0
  PSH SDR _title 0
  PSH NUM 2
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _title 0
  PSH NUM 1
  PSH NUM 0.85
  PSH NUM 0.3
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _title 0
  PSH NUM 200
  PSH NUM 60
  BSL LFR widget move_to(num,num)
  PSH SDR _title 0
  BSL LFR widget show()
  ; the panel behind the entries
  PSH STR "tga\panel"
  BSL LFR _global_slc create_bitmap_widget(str)
  POP SDR _title 4
  PSH SDR _title 4
  PSH NUM 320
  PSH NUM 160
  BSL LFR bitmap_widget resize(num,num)
  PSH SDR _title 4
  PSH NUM 160
  PSH NUM 150
  BSL LFR widget move_to(num,num)
  PSH SDR _title 4
  BSL LFR widget show()
  ; the bar, a third full, filling left to right
  PSH NUM 1
  BSL LFR _global_slc create_fluid_bar_widget(num)
  POP SDR _title 8
  PSH SDR _title 8
  PSH NUM 320
  PSH NUM 16
  BSL LFR fluid_bar_widget resize(num,num)
  PSH SDR _title 8
  PSH NUM 0.3
  PSH NUM 1
  PSH NUM 0.4
  BSL LFR fluid_bar_widget set_color(vector3d)
  PSH SDR _title 8
  PSH NUM 100
  BSL LFR fluid_bar_widget set_full_val(num)
  PSH SDR _title 8
  PSH NUM 40
  BSL LFR fluid_bar_widget set_fill_rate(num)
  PSH SDR _title 8
  PSH NUM 30
  BSL LFR fluid_bar_widget set_abs_val(num)
  PSH SDR _title 8
  PSH NUM 160
  PSH NUM 340
  BSL LFR widget move_to(num,num)
  PSH SDR _title 8
  BSL LFR widget show()
  RET
func build_entries()
  BSL LFR _global_slc create_focus_manager()
  POP SDR _title 24
  ; START: the bright look, then the dim one, under a toggle in the manager
  PSH STR "frontendfont"
  PSH STR "START"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 175
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH STR "START"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 175
  BSL LFR widget move_to(num,num)
  BSL LFR _global_slc create_focus_toggle_widget(widget,widget)
  POP SDR _title 12
  PSH SDR _title 24
  PSH SDR _title 12
  BSL LFR focus_manager add_widget(widget)
  ; OPTIONS: the bright look, then the dim one, under a toggle in the manager
  PSH STR "frontendfont"
  PSH STR "OPTIONS"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 215
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH STR "OPTIONS"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 215
  BSL LFR widget move_to(num,num)
  BSL LFR _global_slc create_focus_toggle_widget(widget,widget)
  POP SDR _title 16
  PSH SDR _title 24
  PSH SDR _title 16
  BSL LFR focus_manager add_widget(widget)
  ; SAVE AND START: the bright look, then the dim one, under a toggle in the manager
  PSH STR "frontendfont"
  PSH STR "SAVE AND START"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 255
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH STR "SAVE AND START"
  BSL LFR _global_slc create_text_block_widget(str,str)
  PSH SPR -4
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SPR -4
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SPR -4
  PSH NUM 200
  PSH NUM 255
  BSL LFR widget move_to(num,num)
  BSL LFR _global_slc create_focus_toggle_widget(widget,widget)
  POP SDR _title 20
  PSH SDR _title 24
  PSH SDR _title 20
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _title 24
  PSH PSIG focus_manager::ACTIVATE_0
  SCB SFR _title start_sample()
  PSH SDR _title 24
  PSH PSIG focus_manager::ACTIVATE_2
  SCB SFR _title save_and_start()
  PSH SDR _title 24
  BSL LFR focus_manager show_all()
  PSH SDR _title 24
  BSL LFR focus_manager focus()
  RET
func build_letters()
  BSL LFR _global_slc create_str_list()
  POP SDR _title 32
  PSH SDR _title 32
  PSH STR "a"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "b"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "c"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "d"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "e"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "f"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "g"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "h"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "i"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "j"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "k"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "l"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "m"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "n"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "o"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "p"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "q"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "r"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "s"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "t"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "u"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "v"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "w"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "x"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "y"
  BSL LFR str_list add(str)
  PSH SDR _title 32
  PSH STR "z"
  BSL LFR str_list add(str)
  RET
func start_timer()
  BSL LFR _global_slc create_timer_widget()
  POP SDR _title 28
  PSH SDR _title 28
  PSH NUM 10
  BSL LFR timer_widget set_time_left(num)
  PSH SDR _title 28
  PSH STR "five_seconds"
  PSH NUM 5
  BSL LFR timer_widget add_function(str,num)
  PSH SDR _title 28
  PSH STR "time_up"
  PSH NUM 0
  BSL LFR timer_widget add_function(str,num)
  PSH SDR _title 28
  PSH NUM 0.25
  BSL LFR widget scale_to(num)
  PSH SDR _title 28
  PSH NUM 520
  PSH NUM 420
  BSL LFR widget move_to(num,num)
  PSH SDR _title 28
  BSL LFR widget show()
  RET
func controls()
frame:
  BSL LFR _global_slc wait_frame()
  PSH SDR _title 52
  BF WORD listen
  RET
listen:
  PSH NUM 147
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  BF WORD not_down
  PSH SDR _title 24
  BSL LFR focus_manager focus_next()
not_down:
  PSH NUM 146
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  BF WORD not_up
  PSH SDR _title 24
  BSL LFR focus_manager focus_prev()
not_up:
  PSH NUM 150
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  BF WORD frame
  PSH SDR _title 24
  BSL LFR focus_manager activate()
  BRA WORD frame
func on_char()
  PSH SDR _title 64
  POP SDR _title 60
  PSH SDR _title 68
  POP SDR _title 64
  PSH SDR _title 72
  POP SDR _title 68
  PSH SDR _title 76
  POP SDR _title 72
  BSL LFR _global_slc keyboard_next_char()
  POP SDR _title 76
  PSH SDR _title 56
  INC
  POP SDR _title 56
  PSH SDR _title 56
  PSH NUM 5
  LT
  BF WORD five
  RET
five:
  ; the last five letters as one text
  PSH SDR _title 32
  PSH SDR _title 60
  PSH NUM 65
  SUB
  BSL LFR str_list get_index(num)
  PSH SDR _title 32
  PSH SDR _title 64
  PSH NUM 65
  SUB
  BSL LFR str_list get_index(num)
  PSH NUM 0
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _title 32
  PSH SDR _title 68
  PSH NUM 65
  SUB
  BSL LFR str_list get_index(num)
  PSH NUM 0
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _title 32
  PSH SDR _title 72
  PSH NUM 65
  SUB
  BSL LFR str_list get_index(num)
  PSH NUM 0
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _title 32
  PSH SDR _title 76
  PSH NUM 65
  SUB
  BSL LFR str_list get_index(num)
  PSH NUM 0
  BSL LFR _global_slc str_append(str,str,num)
  BSL LFR _global_slc process_cheat(str)
  POP SDR _title 40
  PSH SDR _title 40
  BF WORD refused
  PSH SDR _title 8
  PSH NUM 100
  BSL LFR fluid_bar_widget set_val(num)
  PSH SDR _title 0
  PSH STR "CHEAT ACCEPTED"
  BSL LFR text_block_widget set_text(str)
refused:
  RET
func five_seconds()
  PSH NUM 1
  POP SDR _title 36
  PSH SDR _title 4
  PSH NUM 1
  PSH NUM 0.6
  PSH NUM 0.5
  BSL LFR bitmap_widget set_color(vector3d)
  RET
func time_up()
  BSR SFR _title start_sample()
  RET
func start_sample()
  PSH SDR _title 52
  BF WORD ask
  RET
ask:
  PSH NUM 1
  POP SDR _title 52
  PSH STR "M1sample\sample"
  PSH STR ""
  PSH NUM 0
  BSL LFR _global_slc load_level(str,str,num)
  RET
func save_and_start()
  PSH SDR _title 80
  INC
  POP SDR _title 80
  ; the save menu's look at the device first: it finds the saved-games folder
  PSH NUM 0
  BSL LFR _global_slc reload_storage_unit(num)
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc save_game(num,num)
  POP SDR _title 44
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc load_game(num,num)
  POP SDR _title 48
  BSR SFR _title start_sample()
  RET
