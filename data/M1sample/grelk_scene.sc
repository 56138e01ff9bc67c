; The grelk arena's level script, run beside the level's own by its scenario test, which makes it
; the script the game's hooks call for the test's life. Each of the grelk's five hooks counts its
; calls in a static word; the hook's arguments are left on the thread's stack, which ends with it.
; reset() zeroes the counts; send_attack_now() hands the grelk (the entity named GRELK) the forced attack of its argument.
; Static words: 0 glider_smoke_screen, 4 grelk_blur_attack_start, 8 grelk_blur_attack_finish,
; 12 grelk_ground_zero_start, 16 grelk_ground_zero_finish, 20 send_attack_now's calls, 24 grelk_died
; (the death goal's script).
object _grelk_scene global
static 28
func _grelk_scene()
  RET
func reset()
  PSH NUM 0
  POP SDR _grelk_scene 0
  PSH NUM 0
  POP SDR _grelk_scene 4
  PSH NUM 0
  POP SDR _grelk_scene 8
  PSH NUM 0
  POP SDR _grelk_scene 12
  PSH NUM 0
  POP SDR _grelk_scene 16
  PSH NUM 0
  POP SDR _grelk_scene 20
  PSH NUM 0
  POP SDR _grelk_scene 24
  RET
func glider_smoke_screen(entity,num)
  PSH SDR _grelk_scene 0
  INC
  POP SDR _grelk_scene 0
  RET
func grelk_blur_attack_start(entity)
  PSH SDR _grelk_scene 4
  INC
  POP SDR _grelk_scene 4
  RET
func grelk_blur_attack_finish(entity)
  PSH SDR _grelk_scene 8
  INC
  POP SDR _grelk_scene 8
  RET
func grelk_ground_zero_start(entity,vector3d,num,num)
  PSH SDR _grelk_scene 12
  INC
  POP SDR _grelk_scene 12
  RET
func grelk_ground_zero_finish(entity,vector3d)
  PSH SDR _grelk_scene 16
  INC
  POP SDR _grelk_scene 16
  RET
func send_attack_now()
  PSH CLV entity GRELK
  PSH STR "GRELK_SKIRMISH"
  PSH STR "DO_ATTACK_NOW"
  PSH STR "SMOKE_SCREEN"
  BSL LFR entity set_ai_goal_str(str,str,str)
  PSH SDR _grelk_scene 20
  INC
  POP SDR _grelk_scene 20
  RET
func grelk_died(entity)
  PSH SDR _grelk_scene 24
  INC
  POP SDR _grelk_scene 24
  RET
