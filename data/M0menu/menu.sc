; The front end's level: its script's global object. numbers_init() builds every page of the
; menu once and starts the controls thread; a page is shown by hiding the others. The pages:
;   press start  the title and PRESS START; confirm or start goes on to the main menu;
;   main menu    NEW GAME (the first story level, M1origin\origin_a from levels\origin_a, mission 1),
;                LOAD GAME, OPTIONS, BONUS GALLERY and QUIT (ends the game);
;   options      MUSIC VOLUME and EFFECTS VOLUME over the sound layer's type volumes (left and right
;                step them by a quarter, confirm steps down and wraps from 0 to 100), SAVE OPTIONS
;                (the options are kept with a saved game: they go with the progress into a slot of
;                the save file on device 0, the last save's or load's slot, else the first free one;
;                the save is then read back with load_game, which applies the options it holds, and
;                the values read back are shown; before any game was started or loaded there is no
;                progress a slot could hold, and the page says so) and BACK;
;   load game    the eight slots of "SavedGames0\" with the level each holds (EMPTY when none);
;                confirm on a used slot loads it (load_game) and then its level; BACK;
;   bonus gallery the three cheapest secrets of the bonus table (name, points needed, OPEN or
;                LOCKED), the player's style points and the secrets open of all of them; ENTER A
;                CODE; BACK;
;   enter a code the letters, DEL and END in an entry matrix (the directions move its selection,
;                confirm types the selected entry); END hands the code to process_cheat and says
;                whether the game took it; back returns to the gallery.
; At its start, while no game was started or loaded in this run, the front end loads the most recent
; saved game (load_most_recent), which applies the options kept with it. A new game starts from the
; story level's entry (CHECKPOINT 0), whatever progress was loaded.
; Every page but the press-start page is a focus manager of focus toggles (a bright look while
; focused, a dim one otherwise) whose ACTIVATE_n signals call the entry's function.
; Controls, read each frame by controls(): the front end's pad controls (178 up and down, 179 left
; and right, 168 confirm, 169 back) and the keyboard's menu keys (146 up, 147 down, 148 left,
; 149 right, 150 confirm, 151 back) and the start control 215 on the press-start page.
; Static words: 0 press, 4 title, 8 header, 12 panel, 16 hint, 20 status, 24 page, 28 current, 32
; fm_main, 36 fm_options, 40 fm_load, 44 fm_gallery, 48 opt_music_b, 52 opt_music_d, 56 opt_sfx_b,
; 60 opt_sfx_d, 64 music, 68 sfx, 72 save_slot, 76 saved, 80 loaded, 84 music_back, 88 sfx_back,
; 92 slots_used, 96 slot_looks_b, 100 slot_looks_d, 104 slot_chosen, 108 load_answer, 112
; gallery_rows, 116 gallery_points, 120 e_text, 124 e_x, 128 e_y, 132 e_toggle, 136 e_bright, 140
; e_dim, 144 k, 148 lvl, 152 text, 156 asked, 160 quit, 164 pages_shown, 168 activations, 172
; in_down, 176 in_up, 180 in_confirm, 184 in_back, 188 in_left, 192 in_right, 196 save_asks, 200
; secrets, 204 backdrop, 208 code, 212 code_text, 216 matrix, 220 cheat_answer, 224 code_length,
; 228 codes_tried, 232 idle, 236 secrets_open, 240 start_load, 244 hint_band.
; page: 0 press start, 1 main menu, 2 options, 3 load game, 4 bonus gallery, 5 enter a code. asked: 1 once a new
; game's level was asked for, 2 once a loaded slot's level was. music, sfx: the volumes shown;
; save_slot, saved, loaded: the slot the options went to, save_game's and load_game's answers;
; music_back, sfx_back: the volumes after the read-back; slots_used: get_saved_games(0) when the
; load page was last shown; slot_chosen, load_answer: the slot loaded and load_game's answer;
; activations: calls of the entries that act (not those that show a page); pages_shown: pages
; shown; save_asks: SAVE OPTIONS calls; secrets: the bonus table's secrets; code: the code typed
; (a string of the script's own); code_length, cheat_answer: the last code ended and
; process_cheat's answer; codes_tried: codes ended. idle: the seconds the press-start page has
; been shown without a press; at 20 the attract loop plays its next demo (load_demo), whose end
; comes back to this level. secrets_open: the secrets open (unlocked) when the gallery was last
; shown; start_load: load_most_recent()'s answer at the start, -9 when none was asked for.
object _menu global
static 248
func _menu()
  RET
; Every page built once, the press-start page shown, the menu's music asked for and the controls
; thread started.
func numbers_init()
  PSH NUM 0
  POP SDR _menu 0
  PSH NUM 0
  POP SDR _menu 4
  PSH NUM 0
  POP SDR _menu 8
  PSH NUM 0
  POP SDR _menu 12
  PSH NUM 0
  POP SDR _menu 16
  PSH NUM 0
  POP SDR _menu 20
  PSH NUM 0
  POP SDR _menu 24
  PSH NUM 0
  POP SDR _menu 28
  PSH NUM 0
  POP SDR _menu 32
  PSH NUM 0
  POP SDR _menu 36
  PSH NUM 0
  POP SDR _menu 40
  PSH NUM 0
  POP SDR _menu 44
  PSH NUM 0
  POP SDR _menu 48
  PSH NUM 0
  POP SDR _menu 52
  PSH NUM 0
  POP SDR _menu 56
  PSH NUM 0
  POP SDR _menu 60
  PSH NUM 0
  POP SDR _menu 64
  PSH NUM 0
  POP SDR _menu 68
  PSH NUM 0
  POP SDR _menu 72
  PSH NUM 0
  POP SDR _menu 76
  PSH NUM 0
  POP SDR _menu 80
  PSH NUM 0
  POP SDR _menu 84
  PSH NUM 0
  POP SDR _menu 88
  PSH NUM 0
  POP SDR _menu 92
  PSH NUM 0
  POP SDR _menu 96
  PSH NUM 0
  POP SDR _menu 100
  PSH NUM 0
  POP SDR _menu 104
  PSH NUM 0
  POP SDR _menu 108
  PSH NUM 0
  POP SDR _menu 112
  PSH NUM 0
  POP SDR _menu 116
  PSH NUM 0
  POP SDR _menu 124
  PSH NUM 0
  POP SDR _menu 128
  PSH NUM 0
  POP SDR _menu 132
  PSH NUM 0
  POP SDR _menu 136
  PSH NUM 0
  POP SDR _menu 140
  PSH NUM 0
  POP SDR _menu 144
  PSH NUM 0
  POP SDR _menu 148
  PSH NUM 0
  POP SDR _menu 156
  PSH NUM 0
  POP SDR _menu 160
  PSH NUM 0
  POP SDR _menu 164
  PSH NUM 0
  POP SDR _menu 168
  PSH NUM 0
  POP SDR _menu 172
  PSH NUM 0
  POP SDR _menu 176
  PSH NUM 0
  POP SDR _menu 180
  PSH NUM 0
  POP SDR _menu 184
  PSH NUM 0
  POP SDR _menu 188
  PSH NUM 0
  POP SDR _menu 192
  PSH NUM 0
  POP SDR _menu 196
  PSH NUM 0
  POP SDR _menu 200
  PSH NUM 0
  POP SDR _menu 204
  PSH NUM 0
  POP SDR _menu 208
  PSH NUM 0
  POP SDR _menu 212
  PSH NUM 0
  POP SDR _menu 216
  PSH NUM 0
  POP SDR _menu 220
  PSH NUM 0
  POP SDR _menu 224
  PSH NUM 0
  POP SDR _menu 228
  PSH NUM 0
  POP SDR _menu 236
  PSH NUM -9
  POP SDR _menu 240
  ; the options kept with the player's last saved game, while this run has no game of its own
  BSL LFR _global_slc get_last_loaded_level()
  PSH NUM 1
  LT
  BF WORD game_known
  PSH NUM 0
  BSL LFR _global_slc reload_storage_unit(num)
  BSL LFR _global_slc load_most_recent()
  POP SDR _menu 240
game_known:
  BSR SFR _menu build_frame()
  BSR SFR _menu build_main()
  BSR SFR _menu build_options()
  BSR SFR _menu build_load()
  BSR SFR _menu build_gallery()
  BSR SFR _menu build_code()
  BSR SFR _menu show_press()
  PSH NUM 0
  BSL LFR _global_slc enable_interface(num)
  PSH STR "menu_theme"
  BSL LFR _global_slc play_music(str)
  BST SFR _menu controls()
  RET
; What every page shares: the backdrop, the title, the panel, the page's header, the hint line,
; PRESS START and the status line.
func build_frame()
  PSH STR "tga\panel"
  BSL LFR _global_slc create_bitmap_widget(str)
  POP SDR _menu 204
  PSH SDR _menu 204
  PSH NUM 640
  PSH NUM 480
  BSL LFR bitmap_widget resize(num,num)
  PSH SDR _menu 204
  PSH NUM 0
  PSH NUM 0
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 204
  PSH NUM 0.8
  PSH NUM 0.8
  PSH NUM 0.9
  BSL LFR bitmap_widget set_color(vector3d)
  PSH SDR _menu 204
  BSL LFR widget show()
  PSH STR "frontendfont"
  PSH STR "ZELVAN"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 4
  PSH SDR _menu 4
  PSH NUM 2
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 4
  PSH NUM 1
  PSH NUM 0.85
  PSH NUM 0.3
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 4
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR _menu 4
  PSH NUM 320
  PSH NUM 30
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 4
  BSL LFR widget show()
  PSH STR "tga\panel"
  BSL LFR _global_slc create_bitmap_widget(str)
  POP SDR _menu 12
  PSH SDR _menu 12
  PSH NUM 400
  PSH NUM 310
  BSL LFR bitmap_widget resize(num,num)
  PSH SDR _menu 12
  PSH NUM 120
  PSH NUM 120
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 12
  PSH NUM 0.3
  PSH NUM 0.3
  PSH NUM 0.45
  BSL LFR bitmap_widget set_color(vector3d)
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 8
  PSH SDR _menu 8
  PSH NUM 1.2
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 8
  PSH NUM 1
  PSH NUM 0.85
  PSH NUM 0.3
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 8
  PSH NUM 160
  PSH NUM 134
  BSL LFR widget move_to(num,num)
  ; the hint line: full size, centred, white on a dark band across the foot of the screen
  PSH STR "tga\panel"
  BSL LFR _global_slc create_bitmap_widget(str)
  POP SDR _menu 244
  PSH SDR _menu 244
  PSH NUM 640
  PSH NUM 28
  BSL LFR bitmap_widget resize(num,num)
  PSH SDR _menu 244
  PSH NUM 0
  PSH NUM 442
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 244
  PSH NUM 0.06
  PSH NUM 0.06
  PSH NUM 0.1
  BSL LFR bitmap_widget set_color(vector3d)
  PSH SDR _menu 244
  BSL LFR widget show()
  PSH STR "frontendfont"
  PSH STR "UP DOWN MOVE   ENTER CONFIRM   BACKSPACE BACK"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 16
  PSH SDR _menu 16
  PSH NUM 1
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 16
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 16
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR _menu 16
  PSH NUM 320
  PSH NUM 449
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 16
  BSL LFR widget show()
  PSH STR "frontendfont"
  PSH STR "PRESS START"
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 0
  PSH SDR _menu 0
  PSH NUM 1.4
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 0
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 0
  PSH NUM 2
  PSH NUM 0
  BSL LFR text_block_widget set_align(num,num)
  PSH SDR _menu 0
  PSH NUM 320
  PSH NUM 290
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 20
  PSH SDR _menu 20
  PSH NUM 0.9
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 20
  PSH NUM 0.5
  PSH NUM 1
  PSH NUM 0.6
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 20
  PSH NUM 160
  PSH NUM 380
  BSL LFR widget move_to(num,num)
  RET
; One entry: its bright and dim looks of e_text at (e_x, e_y) under a focus toggle (e_toggle,
; e_bright, e_dim).
func make_entry()
  PSH STR "frontendfont"
  PSH SDR _menu 120
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 136
  PSH SDR _menu 136
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 136
  PSH NUM 1.1
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 136
  PSH SDR _menu 124
  PSH SDR _menu 128
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH SDR _menu 120
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 140
  PSH SDR _menu 140
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 140
  PSH NUM 1.1
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 140
  PSH SDR _menu 124
  PSH SDR _menu 128
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 136
  PSH SDR _menu 140
  BSL LFR _global_slc create_focus_toggle_widget(widget,widget)
  POP SDR _menu 132
  RET
func build_main()
  BSL LFR _global_slc create_focus_manager()
  POP SDR _menu 32
  PSH STR "NEW GAME"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 180
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 32
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "LOAD GAME"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 220
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 32
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "OPTIONS"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 260
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 32
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "BONUS GALLERY"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 300
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 32
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "QUIT"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 340
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 32
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 32
  PSH PSIG focus_manager::ACTIVATE_0
  SCB SFR _menu new_game()
  PSH SDR _menu 32
  PSH PSIG focus_manager::ACTIVATE_1
  SCB SFR _menu show_load()
  PSH SDR _menu 32
  PSH PSIG focus_manager::ACTIVATE_2
  SCB SFR _menu show_options()
  PSH SDR _menu 32
  PSH PSIG focus_manager::ACTIVATE_3
  SCB SFR _menu show_gallery()
  PSH SDR _menu 32
  PSH PSIG focus_manager::ACTIVATE_4
  SCB SFR _menu quit_game()
  RET
func build_options()
  BSL LFR _global_slc create_focus_manager()
  POP SDR _menu 36
  PSH STR "MUSIC VOLUME"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 180
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 36
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 136
  POP SDR _menu 48
  PSH SDR _menu 140
  POP SDR _menu 52
  PSH STR "EFFECTS VOLUME"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 220
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 36
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 136
  POP SDR _menu 56
  PSH SDR _menu 140
  POP SDR _menu 60
  PSH STR "SAVE OPTIONS"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 260
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 36
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "BACK"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 300
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 36
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 36
  PSH PSIG focus_manager::ACTIVATE_0
  SCB SFR _menu music_confirm()
  PSH SDR _menu 36
  PSH PSIG focus_manager::ACTIVATE_1
  SCB SFR _menu sfx_confirm()
  PSH SDR _menu 36
  PSH PSIG focus_manager::ACTIVATE_2
  SCB SFR _menu save_options()
  PSH SDR _menu 36
  PSH PSIG focus_manager::ACTIVATE_3
  SCB SFR _menu show_main()
  RET
; Eight slot entries (their looks kept in two widget lists, their texts set when the page is shown)
; and BACK.
func build_load()
  BSL LFR _global_slc create_focus_manager()
  POP SDR _menu 40
  BSL LFR _global_slc create_widget_list()
  POP SDR _menu 96
  BSL LFR _global_slc create_widget_list()
  POP SDR _menu 100
  PSH NUM 0
  POP SDR _menu 144
slot:
  PSH SDR _menu 144
  PSH NUM 8
  LT
  BF WORD slots_made
  PSH STR "SLOT"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH SDR _menu 144
  PSH NUM 30
  MUL
  PSH NUM 172
  ADD
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 40
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 96
  PSH SDR _menu 136
  BSL LFR widget_list add(widget)
  PSH SDR _menu 100
  PSH SDR _menu 140
  BSL LFR widget_list add(widget)
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD slot
slots_made:
  PSH STR "BACK"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 412
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 40
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_0
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_1
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_2
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_3
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_4
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_5
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_6
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_7
  SCB SFR _menu load_chosen()
  PSH SDR _menu 40
  PSH PSIG focus_manager::ACTIVATE_8
  SCB SFR _menu show_main()
  RET
; Three rows for the cheapest secrets, the points line and BACK.
func build_gallery()
  BSL LFR _global_slc create_focus_manager()
  POP SDR _menu 44
  BSL LFR _global_slc create_widget_list()
  POP SDR _menu 112
  PSH NUM 0
  POP SDR _menu 144
row:
  PSH SDR _menu 144
  PSH NUM 3
  LT
  BF WORD rows_made
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 136
  PSH SDR _menu 136
  PSH NUM 0.9
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 136
  PSH NUM 0.85
  PSH NUM 0.9
  PSH NUM 1
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 136
  PSH NUM 160
  PSH SDR _menu 144
  PSH NUM 36
  MUL
  PSH NUM 180
  ADD
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 112
  PSH SDR _menu 136
  BSL LFR widget_list add(widget)
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD row
rows_made:
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 116
  PSH SDR _menu 116
  PSH NUM 0.9
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 116
  PSH NUM 0.5
  PSH NUM 1
  PSH NUM 0.6
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 116
  PSH NUM 160
  PSH NUM 300
  BSL LFR widget move_to(num,num)
  PSH STR "ENTER A CODE"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 340
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 44
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH STR "BACK"
  POP SDR _menu 120
  PSH NUM 180
  POP SDR _menu 124
  PSH NUM 375
  POP SDR _menu 128
  BSR SFR _menu make_entry()
  PSH SDR _menu 44
  PSH SDR _menu 132
  BSL LFR focus_manager add_widget(widget)
  PSH SDR _menu 44
  PSH PSIG focus_manager::ACTIVATE_0
  SCB SFR _menu show_code()
  PSH SDR _menu 44
  PSH PSIG focus_manager::ACTIVATE_1
  SCB SFR _menu show_main()
  RET
; The code page: the code's own string emptied, the text that shows it and the entry matrix of the
; letters, DEL (type 1) and END (type 2).
func build_code()
  PSH STR "the code being typed"
  POP SDR _menu 208
  PSH SDR _menu 208
  BSL LFR _global_slc clear_string(str)
  PSH STR "frontendfont"
  PSH STR ""
  BSL LFR _global_slc create_text_block_widget(str,str)
  POP SDR _menu 212
  PSH SDR _menu 212
  PSH NUM 1.4
  BSL LFR text_block_widget set_scale(num)
  PSH SDR _menu 212
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  PSH NUM 1
  BSL LFR text_block_widget set_color(vector3d,num)
  PSH SDR _menu 212
  PSH NUM 200
  PSH NUM 190
  BSL LFR widget move_to(num,num)
  PSH STR "frontendfont"
  PSH NUM 1.3
  PSH NUM 1
  PSH NUM 0.7
  PSH NUM 0.75
  PSH NUM 0.85
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0.4
  BSL LFR _global_slc create_entry_matrix_widget(str,num,num,vector3d,vector3d)
  POP SDR _menu 216
  PSH SDR _menu 216
  PSH STR "A"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "B"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "C"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "D"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "E"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "F"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "G"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "H"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "I"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  BSL LFR entry_matrix_widget start_new_row()
  PSH SDR _menu 216
  PSH STR "J"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "K"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "L"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "M"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "N"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "O"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "P"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "Q"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "R"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  BSL LFR entry_matrix_widget start_new_row()
  PSH SDR _menu 216
  PSH STR "S"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "T"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "U"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "V"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "W"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "X"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "Y"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "Z"
  PSH NUM 0
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "DEL"
  PSH NUM 1
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH STR "END"
  PSH NUM 2
  BSL LFR entry_matrix_widget add_item(str,num)
  PSH SDR _menu 216
  PSH NUM 380
  PSH NUM 120
  BSL LFR entry_matrix_widget resize(num,num)
  PSH SDR _menu 216
  PSH NUM 130
  PSH NUM 240
  BSL LFR widget move_to(num,num)
  PSH SDR _menu 216
  BSL LFR entry_matrix_widget done()
  PSH SDR _menu 216
  BSL LFR widget hide()
  RET
; Every page's entries and texts hidden and unfocused.
func hide_pages()
  PSH SDR _menu 32
  BSL LFR focus_manager unfocus()
  PSH SDR _menu 32
  BSL LFR focus_manager hide_all()
  PSH SDR _menu 36
  BSL LFR focus_manager unfocus()
  PSH SDR _menu 36
  BSL LFR focus_manager hide_all()
  PSH SDR _menu 40
  BSL LFR focus_manager unfocus()
  PSH SDR _menu 40
  BSL LFR focus_manager hide_all()
  PSH SDR _menu 44
  BSL LFR focus_manager unfocus()
  PSH SDR _menu 44
  BSL LFR focus_manager hide_all()
  PSH SDR _menu 0
  BSL LFR widget hide()
  PSH SDR _menu 20
  BSL LFR widget hide()
  PSH SDR _menu 116
  BSL LFR widget hide()
  PSH SDR _menu 8
  BSL LFR widget hide()
  PSH SDR _menu 212
  BSL LFR widget hide()
  PSH SDR _menu 216
  BSL LFR widget hide()
  PSH NUM 0
  POP SDR _menu 144
hide_row:
  PSH SDR _menu 144
  PSH NUM 3
  LT
  BF WORD rows_hidden
  PSH SDR _menu 112
  PSH SDR _menu 144
  BSL LFR widget_list get_index(num)
  BSL LFR widget hide()
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD hide_row
rows_hidden:
  PSH SDR _menu 164
  INC
  POP SDR _menu 164
  RET
func show_press()
  BSR SFR _menu hide_pages()
  PSH NUM 0
  POP SDR _menu 24
  PSH NUM 0
  POP SDR _menu 232
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 0
  BSL LFR widget show()
  RET
func show_main()
  BSR SFR _menu hide_pages()
  PSH NUM 1
  POP SDR _menu 24
  PSH SDR _menu 32
  POP SDR _menu 28
  PSH SDR _menu 8
  PSH STR "MAIN MENU"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 8
  BSL LFR widget show()
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 32
  BSL LFR focus_manager show_all()
  PSH SDR _menu 32
  BSL LFR focus_manager focus()
  RET
func show_options()
  BSR SFR _menu hide_pages()
  PSH NUM 2
  POP SDR _menu 24
  PSH SDR _menu 36
  POP SDR _menu 28
  BSR SFR _menu read_volumes()
  BSR SFR _menu volume_texts()
  PSH SDR _menu 8
  PSH STR "OPTIONS"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 8
  BSL LFR widget show()
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 36
  BSL LFR focus_manager show_all()
  PSH SDR _menu 36
  BSL LFR focus_manager focus()
  RET
func show_load()
  BSR SFR _menu hide_pages()
  PSH NUM 3
  POP SDR _menu 24
  PSH SDR _menu 40
  POP SDR _menu 28
  BSR SFR _menu slot_texts()
  PSH SDR _menu 8
  PSH STR "LOAD GAME"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 8
  BSL LFR widget show()
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 40
  BSL LFR focus_manager show_all()
  PSH SDR _menu 40
  BSL LFR focus_manager focus()
  RET
func show_gallery()
  BSR SFR _menu hide_pages()
  PSH NUM 4
  POP SDR _menu 24
  PSH SDR _menu 44
  POP SDR _menu 28
  BSR SFR _menu gallery_texts()
  PSH SDR _menu 8
  PSH STR "BONUS GALLERY"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 8
  BSL LFR widget show()
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 44
  BSL LFR focus_manager show_all()
  PSH SDR _menu 44
  BSL LFR focus_manager focus()
  RET
func show_code()
  BSR SFR _menu hide_pages()
  PSH NUM 5
  POP SDR _menu 24
  PSH SDR _menu 44
  POP SDR _menu 28
  PSH SDR _menu 8
  PSH STR "ENTER A CODE"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 8
  BSL LFR widget show()
  PSH SDR _menu 12
  BSL LFR widget show()
  PSH SDR _menu 216
  PSH SDR _menu 208
  BSL LFR entry_matrix_widget reset(str)
  PSH SDR _menu 212
  PSH SDR _menu 208
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 212
  BSL LFR widget show()
  PSH SDR _menu 216
  BSL LFR widget show()
  RET
; Confirm on the code page: the selected entry acts on the code; after END the code goes to
; process_cheat, the answer is shown and the matrix starts again.
func code_select()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 216
  PSH SDR _menu 208
  BSL LFR entry_matrix_widget select(str)
  PSH SDR _menu 212
  PSH SDR _menu 208
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 216
  BSL LFR entry_matrix_widget finished()
  BF WORD code_going_on
  PSH SDR _menu 208
  BSL LFR _global_slc str_length(str)
  POP SDR _menu 224
  PSH SDR _menu 208
  BSL LFR _global_slc process_cheat(str)
  POP SDR _menu 220
  PSH SDR _menu 228
  INC
  POP SDR _menu 228
  PSH SDR _menu 220
  BF WORD code_refused
  PSH STR "CODE ACCEPTED"
  POP SDR _menu 152
  BRA WORD code_told
code_refused:
  PSH STR "CODE REFUSED"
  POP SDR _menu 152
code_told:
  PSH SDR _menu 20
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 20
  BSL LFR widget show()
  PSH SDR _menu 216
  PSH SDR _menu 208
  BSL LFR entry_matrix_widget reset(str)
  PSH SDR _menu 212
  PSH SDR _menu 208
  BSL LFR text_block_widget set_text(str)
code_going_on:
  RET
; The sound layer's music and effects volumes.
func read_volumes()
  BSL LFR _global_slc get_music_volume()
  POP SDR _menu 64
  BSL LFR _global_slc get_sfx_volume()
  POP SDR _menu 68
  RET
; The volume entries say their volumes in percent.
func volume_texts()
  PSH STR "MUSIC VOLUME"
  PSH SDR _menu 64
  PSH NUM 100
  MUL
  PSH NUM 0.5
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  PSH SDR _menu 48
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 52
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH STR "EFFECTS VOLUME"
  PSH SDR _menu 68
  PSH NUM 100
  MUL
  PSH NUM 0.5
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  PSH SDR _menu 56
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 60
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  RET
func music_confirm()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 64
  PSH NUM 0.25
  SUB
  POP SDR _menu 64
  PSH SDR _menu 64
  PSH NUM -0.01
  LT
  BF WORD music_stepped
  PSH NUM 1
  POP SDR _menu 64
music_stepped:
  PSH SDR _menu 64
  BSL LFR _global_slc set_music_volume(num)
  BSR SFR _menu read_volumes()
  BSR SFR _menu volume_texts()
  RET
func sfx_confirm()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 68
  PSH NUM 0.25
  SUB
  POP SDR _menu 68
  PSH SDR _menu 68
  PSH NUM -0.01
  LT
  BF WORD sfx_stepped
  PSH NUM 1
  POP SDR _menu 68
sfx_stepped:
  PSH SDR _menu 68
  BSL LFR _global_slc set_sfx_volume(num)
  BSR SFR _menu read_volumes()
  BSR SFR _menu volume_texts()
  RET
; Left (e_x -1) or right (+1) on a focused volume entry: a quarter down or up (the sound layer keeps
; it within 0..1).
func volume_step()
  PSH SDR _menu 36
  BSL LFR focus_manager index()
  POP SDR _menu 144
  PSH SDR _menu 144
  PSH NUM 0
  EQ
  BF WORD not_music
  PSH SDR _menu 64
  PSH SDR _menu 124
  PSH NUM 0.25
  MUL
  ADD
  BSL LFR _global_slc set_music_volume(num)
not_music:
  PSH SDR _menu 144
  PSH NUM 1
  EQ
  BF WORD not_sfx
  PSH SDR _menu 68
  PSH SDR _menu 124
  PSH NUM 0.25
  MUL
  ADD
  BSL LFR _global_slc set_sfx_volume(num)
not_sfx:
  BSR SFR _menu read_volumes()
  BSR SFR _menu volume_texts()
  RET
; SAVE OPTIONS: the slot (the last save's, else the first free one), the save, its read-back and the
; status line.
func save_options()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 196
  INC
  POP SDR _menu 196
  ; a save holds a game's progress: before a game was started or loaded there is none (a slot of
  ; level 0 is a free slot)
  BSL LFR _global_slc get_last_loaded_level()
  PSH NUM 1
  LT
  BF WORD game_to_save
  PSH NUM -1
  POP SDR _menu 72
  PSH NUM 0
  POP SDR _menu 76
  PSH SDR _menu 20
  PSH STR "START A GAME TO SAVE OPTIONS"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 20
  BSL LFR widget show()
  RET
game_to_save:
  PSH NUM 0
  BSL LFR _global_slc reload_storage_unit(num)
  BSL LFR _global_slc get_last_save_slot()
  POP SDR _menu 72
  PSH SDR _menu 72
  PSH NUM 0
  LT
  BF WORD slot_found
  PSH NUM 0
  BSL LFR _global_slc get_saved_games(num)
  POP SDR _menu 92
  PSH NUM -1
  POP SDR _menu 72
  PSH NUM 0
  POP SDR _menu 144
free_slot:
  PSH SDR _menu 144
  PSH NUM 8
  LT
  BF WORD slot_found
  PSH SDR _menu 72
  PSH NUM 0
  LT
  BF WORD slot_found
  PSH SDR _menu 144
  BSL LFR _global_slc get_game_level(num)
  PSH NUM 1
  LT
  BF WORD slot_taken
  PSH SDR _menu 144
  POP SDR _menu 72
slot_taken:
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD free_slot
slot_found:
  PSH SDR _menu 72
  PSH NUM 0
  LT
  BF WORD slot_chosen_for_save
  PSH SDR _menu 20
  PSH STR "NO FREE SLOT FOR THE OPTIONS"
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 20
  BSL LFR widget show()
  RET
slot_chosen_for_save:
  PSH NUM 0
  PSH SDR _menu 72
  BSL LFR _global_slc save_game(num,num)
  POP SDR _menu 76
  PSH NUM 0
  PSH SDR _menu 72
  BSL LFR _global_slc load_game(num,num)
  POP SDR _menu 80
  BSL LFR _global_slc get_music_volume()
  POP SDR _menu 84
  BSL LFR _global_slc get_sfx_volume()
  POP SDR _menu 88
  BSR SFR _menu read_volumes()
  BSR SFR _menu volume_texts()
  PSH SDR _menu 76
  PSH NUM 1
  EQ
  BF WORD save_failed
  PSH STR "OPTIONS SAVED IN SLOT"
  PSH SDR _menu 72
  PSH NUM 1
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  BRA WORD save_told
save_failed:
  PSH STR "THE OPTIONS COULD NOT BE SAVED"
  POP SDR _menu 152
save_told:
  PSH SDR _menu 20
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 20
  BSL LFR widget show()
  RET
; The save file of device 0 read again; each slot says its level or EMPTY.
func slot_texts()
  PSH NUM 0
  BSL LFR _global_slc reload_storage_unit(num)
  PSH NUM 0
  BSL LFR _global_slc get_saved_games(num)
  POP SDR _menu 92
  PSH NUM 0
  POP SDR _menu 144
slot_text:
  PSH SDR _menu 144
  PSH NUM 8
  LT
  BF WORD slot_texts_done
  PSH STR "SLOT"
  PSH SDR _menu 144
  PSH NUM 1
  ADD
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  PSH SDR _menu 144
  BSL LFR _global_slc get_game_level(num)
  POP SDR _menu 148
  PSH SDR _menu 148
  PSH NUM 1
  LT
  BF WORD slot_used
  PSH SDR _menu 152
  PSH STR "EMPTY"
  PSH NUM 3
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  BRA WORD slot_text_made
slot_used:
  PSH SDR _menu 152
  PSH STR "LEVEL"
  PSH NUM 3
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _menu 148
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
slot_text_made:
  PSH SDR _menu 96
  PSH SDR _menu 144
  BSL LFR widget_list get_index(num)
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 100
  PSH SDR _menu 144
  BSL LFR widget_list get_index(num)
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD slot_text
slot_texts_done:
  RET
; A used slot: loaded, then its level (the sample game's one story level) under the slot's level as
; mission number.
func load_chosen()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 156
  BF WORD may_load
  RET
may_load:
  PSH SDR _menu 40
  BSL LFR focus_manager index()
  POP SDR _menu 144
  PSH SDR _menu 144
  BSL LFR _global_slc get_game_level(num)
  POP SDR _menu 148
  PSH SDR _menu 148
  PSH NUM 1
  LT
  BF WORD slot_loadable
  RET
slot_loadable:
  PSH SDR _menu 144
  POP SDR _menu 104
  PSH NUM 0
  PSH SDR _menu 144
  BSL LFR _global_slc load_game(num,num)
  POP SDR _menu 108
  PSH NUM 2
  POP SDR _menu 156
  PSH STR "M1origin\origin_a"
  PSH STR "levels\origin_a"
  PSH SDR _menu 148
  BSL LFR _global_slc load_level(str,str,num)
  RET
; The cheapest three secrets with their points needed and OPEN or LOCKED, the style points and the
; secrets' count.
func gallery_texts()
  PSH NUM 8
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc generic_func1(num,num,num,num)
  POP SDR _menu 200
  PSH NUM 0
  POP SDR _menu 144
gallery_row:
  PSH SDR _menu 144
  PSH NUM 3
  LT
  BF WORD gallery_rows_done
  PSH NUM 1
  PSH SDR _menu 144
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc generic_funca(num,num,num,num)
  PSH NUM 3
  PSH SDR _menu 144
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc generic_func1(num,num,num,num)
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 3
  BSL LFR _global_slc str_append(str,str,num)
  PSH STR "PTS"
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  PSH NUM 4
  PSH SDR _menu 144
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc generic_func1(num,num,num,num)
  BF WORD row_locked
  PSH SDR _menu 152
  PSH STR "OPEN"
  PSH NUM 3
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  BRA WORD row_told
row_locked:
  PSH SDR _menu 152
  PSH STR "LOCKED"
  PSH NUM 3
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
row_told:
  PSH SDR _menu 112
  PSH SDR _menu 144
  BSL LFR widget_list get_index(num)
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 112
  PSH SDR _menu 144
  BSL LFR widget_list get_index(num)
  BSL LFR widget show()
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD gallery_row
gallery_rows_done:
  ; the secrets open: each pick, the cheapest first, whose unlocked flag is set
  PSH NUM 0
  POP SDR _menu 236
  PSH NUM 0
  POP SDR _menu 144
open_count:
  PSH SDR _menu 144
  PSH SDR _menu 200
  LT
  BF WORD open_counted
  PSH NUM 4
  PSH SDR _menu 144
  PSH NUM 0
  PSH NUM 0
  BSL LFR _global_slc generic_func1(num,num,num,num)
  BF WORD pick_locked
  PSH SDR _menu 236
  INC
  POP SDR _menu 236
pick_locked:
  PSH SDR _menu 144
  INC
  POP SDR _menu 144
  BRA WORD open_count
open_counted:
  PSH STR "STYLE POINTS"
  BSL LFR _global_slc get_bonus_total()
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  PSH STR "SECRETS"
  PSH NUM 4
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _menu 236
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  PSH STR "OF"
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  PSH SDR _menu 200
  BSL LFR _global_slc to_int_str(num)
  PSH NUM 1
  BSL LFR _global_slc str_append(str,str,num)
  POP SDR _menu 152
  PSH SDR _menu 116
  PSH SDR _menu 152
  BSL LFR text_block_widget set_text(str)
  PSH SDR _menu 116
  BSL LFR widget show()
  RET
func new_game()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH SDR _menu 156
  BF WORD may_start
  RET
may_start:
  PSH NUM 1
  POP SDR _menu 156
  PSH STR "CHECKPOINT"
  PSH NUM 0
  BSL LFR _global_slc set_game_info_num(str,num)
  PSH STR "M1origin\origin_a"
  PSH STR "levels\origin_a"
  PSH NUM 1
  BSL LFR _global_slc load_level(str,str,num)
  RET
func quit_game()
  PSH SDR _menu 168
  INC
  POP SDR _menu 168
  PSH NUM 1
  POP SDR _menu 160
  BSL LFR _global_slc exit_game()
  RET
; Each frame until a level is asked for or the game ends: the presses of this frame, then what they
; do on the page shown.
func controls()
frame:
  BSL LFR _global_slc wait_frame()
  PSH SDR _menu 156
  PSH SDR _menu 160
  LOR
  BF WORD listen
  RET
listen:
  PSH NUM 178
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 147
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 172
  PSH NUM 178
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM -0.5
  LT
  PSH NUM 146
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 176
  PSH NUM 179
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM -0.5
  LT
  PSH NUM 148
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 188
  PSH NUM 179
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 149
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 192
  PSH NUM 168
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 150
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  PSH NUM 215
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 180
  PSH NUM 169
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  PSH NUM 151
  BSL LFR _global_slc get_control_trigger(num)
  PSH NUM 0.5
  GT
  LOR
  POP SDR _menu 184
  PSH SDR _menu 24
  BF WORD on_press_page
  PSH SDR _menu 24
  PSH NUM 5
  EQ
  BF WORD not_code_page
  PSH SDR _menu 172
  BF WORD no_in_down_code
  PSH SDR _menu 216
  PSH NUM 0
  PSH NUM 1
  BSL LFR entry_matrix_widget move_selection(num,num)
no_in_down_code:
  PSH SDR _menu 176
  BF WORD no_in_up_code
  PSH SDR _menu 216
  PSH NUM 0
  PSH NUM -1
  BSL LFR entry_matrix_widget move_selection(num,num)
no_in_up_code:
  PSH SDR _menu 188
  BF WORD no_in_left_code
  PSH SDR _menu 216
  PSH NUM -1
  PSH NUM 0
  BSL LFR entry_matrix_widget move_selection(num,num)
no_in_left_code:
  PSH SDR _menu 192
  BF WORD no_in_right_code
  PSH SDR _menu 216
  PSH NUM 1
  PSH NUM 0
  BSL LFR entry_matrix_widget move_selection(num,num)
no_in_right_code:
  PSH SDR _menu 180
  BF WORD no_code_confirm
  BSR SFR _menu code_select()
no_code_confirm:
  PSH SDR _menu 184
  BF WORD frame
  BSR SFR _menu show_gallery()
  BRA WORD frame
not_code_page:
  PSH SDR _menu 172
  BF WORD no_down
  PSH SDR _menu 28
  BSL LFR focus_manager focus_next()
no_down:
  PSH SDR _menu 176
  BF WORD no_up
  PSH SDR _menu 28
  BSL LFR focus_manager focus_prev()
no_up:
  PSH SDR _menu 24
  PSH NUM 2
  EQ
  BF WORD no_step
  PSH SDR _menu 188
  BF WORD no_left
  PSH NUM -1
  POP SDR _menu 124
  BSR SFR _menu volume_step()
no_left:
  PSH SDR _menu 192
  BF WORD no_step
  PSH NUM 1
  POP SDR _menu 124
  BSR SFR _menu volume_step()
no_step:
  PSH SDR _menu 180
  BF WORD no_confirm
  PSH SDR _menu 28
  BSL LFR focus_manager activate()
  BRA WORD frame
no_confirm:
  PSH SDR _menu 184
  BF WORD frame
  PSH SDR _menu 24
  PSH NUM 1
  EQ
  BF WORD back_to_main
  BSR SFR _menu show_press()
  BRA WORD frame
back_to_main:
  BSR SFR _menu show_main()
  BRA WORD frame
on_press_page:
  PSH SDR _menu 180
  BF WORD press_idle
  BSR SFR _menu show_main()
  BRA WORD frame
; Any other press starts the idle time again.
press_idle:
  PSH SDR _menu 172
  PSH SDR _menu 176
  LOR
  PSH SDR _menu 184
  LOR
  PSH SDR _menu 188
  LOR
  PSH SDR _menu 192
  LOR
  BF WORD idle_counts
  PSH NUM 0
  POP SDR _menu 232
  BRA WORD frame
idle_counts:
  PSH SDR _menu 232
  BSL LFR _global_slc get_time_inc()
  ADD
  POP SDR _menu 232
  PSH SDR _menu 232
  PSH NUM 20
  LT
  BF WORD attract
  BRA WORD frame
; The next demo of the demo table (none when its file is missing, and the idle time starts again).
attract:
  PSH NUM 0
  POP SDR _menu 232
  PSH STR ""
  PSH STR ""
  BSL LFR _global_slc load_demo(str,str)
  BRA WORD frame
