; A level script of the hall's two guards, run over the sample level beside its own by its scenario
; test, which places the guards (GUARD_DOOR and GUARD_PATROL, characters with the walker's AI
; file), a crate CRATE_TARGET and the searchlight SEARCHLIGHT_EAST. run() sends the first guard to
; the west door with ai_goto and gives the second the level's patrol path HALL_WALK with
; set_path_graph; radios from the first to the second (type 12, the first as subject); makes a
; health pack and a rifle with create_item, gives the pack to the first guard and the rifle to the
; second, who draws it and fires it once with use_item at the crate after the gun's set_target_info; makes a
; point trigger at the west door and one around POST_HALL, both for any character, each counting
; its ENTERs; colours the searchlight red; waits for the first guard's ENTER at the door, then hits
; him for 20 and makes him use the pack.
; Static words: 0 the door trigger, 4 the post trigger, 8 the pack, 12 the rifle (handles), 16 the
; door trigger's ENTERs, 20 the post trigger's, 24 the pack's item::USE, 28 1 once done.
object _orders_scene global
static 32
func _orders_scene()
  RET
func run()
  PSH NUM 0
  POP SDR _orders_scene 16
  PSH NUM 0
  POP SDR _orders_scene 20
  PSH NUM 0
  POP SDR _orders_scene 24
  PSH NUM 0
  POP SDR _orders_scene 28
  ; the orders: the first guard to the door, the second along the patrol path
  PSH CLV entity GUARD_DOOR
  PSH NUM -4
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0.5
  PSH NUM 0
  BSL LFR entity ai_goto(vector3d,num,num)
  PSH CLV entity GUARD_PATROL
  PSH STR "HALL_WALK"
  BSL LFR entity set_path_graph(str)
  PSH CLV entity GUARD_DOOR
  PSH CLV entity GUARD_PATROL
  PSH NUM 12
  PSH CLV entity GUARD_DOOR
  PSH NUM -4
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  BSL LFR entity ai_send_radio_message(entity,num,entity,vector3d,vector3d)
  ; the items: the pack to the first guard, the rifle to the second, fired at the crate
  PSH STR "items\entities\medkit"
  BSL LFR _global_slc create_item(str)
  POP SDR _orders_scene 8
  PSH SDR _orders_scene 8
  PSH PSIG item::USE
  SCB SFR _orders_scene pack_used()
  PSH CLV entity GUARD_DOOR
  PSH SDR _orders_scene 8
  BSL LFR entity add_item(entity)
  PSH STR "items\entities\rifle"
  BSL LFR _global_slc create_item(str)
  POP SDR _orders_scene 12
  PSH CLV entity GUARD_PATROL
  PSH SDR _orders_scene 12
  BSL LFR entity add_item(entity)
  PSH SDR _orders_scene 12
  BSL LFR item draw()
  BSL LFR _global_slc wait_frame()
  ; the crate rests on the floor at (2.5, 0, -2): aimed at its middle
  PSH SDR _orders_scene 12
  PSH CLV entity CRATE_TARGET
  PSH NUM 2.5
  PSH NUM 0.4
  PSH NUM -2
  PSH NUM 0
  PSH NUM 0
  PSH NUM 1
  BSL LFR gun set_target_info(entity,vector3d,vector3d)
  PSH CLV entity GUARD_PATROL
  PSH STR "rifle"
  BSL LFR entity use_item(str)
  ; the triggers: the west door's doorway and the post, for any character
  PSH NUM -4
  PSH NUM 1
  PSH NUM 0
  PSH NUM 1.5
  BSL LFR _global_slc create_trigger(vector3d,num)
  POP SDR _orders_scene 0
  PSH SDR _orders_scene 0
  PSH NUM 1
  BSL LFR trigger set_use_any_char(num)
  PSH SDR _orders_scene 0
  PSH PSIG trigger::ENTER
  SCB SFR _orders_scene door_entered()
  PSH CLV entity POST_HALL
  PSH NUM 2
  BSL LFR _global_slc create_trigger(entity,num)
  POP SDR _orders_scene 4
  PSH SDR _orders_scene 4
  PSH NUM 1
  BSL LFR trigger set_use_any_char(num)
  PSH SDR _orders_scene 4
  PSH PSIG trigger::ENTER
  SCB SFR _orders_scene post_entered()
  ; the searchlight red
  PSH CLV scanner SEARCHLIGHT_EAST
  PSH NUM 255
  PSH NUM 0
  PSH NUM 0
  PSH NUM 255
  BSL LFR scanner set_color(num,num,num,num)
  ; the first guard at the door, then his hit and the pack
wait_door:
  BSL LFR _global_slc wait_frame()
  PSH SDR _orders_scene 16
  BF WORD wait_door
  PSH CLV entity GUARD_DOOR
  PSH NUM 20
  BSL LFR entity apply_damage(num)
  PSH CLV entity GUARD_DOOR
  PSH STR "medkit"
  BSL LFR entity use_item(str)
  PSH NUM 1
  POP SDR _orders_scene 28
  RET
func door_entered()
  PSH SDR _orders_scene 16
  INC
  POP SDR _orders_scene 16
  RET
func post_entered()
  PSH SDR _orders_scene 20
  INC
  POP SDR _orders_scene 20
  RET
func pack_used()
  PSH SDR _orders_scene 24
  INC
  POP SDR _orders_scene 24
  RET
