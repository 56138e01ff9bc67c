; The skornel hangar's level script, run beside the level's own by its scenario test, which makes
; it the script the game's hooks call for the test's life. Each of the skornel's four hooks counts
; its calls in a static word; watch() zeroes the counts and (after the entity named SKORNEL
; exists) counts its boss signals by callbacks and, at each AI_BOSS_SIGNAL_2, keeps the
; AI_BOSS_SIGNAL_1 count so far.
; Static words: 0 skornel_begin_dive_bomb, 4 skornel_end_dive_bomb, 8 skornel_begin_shield,
; 12 skornel_end_shield, 16 AI_BOSS_SIGNAL_1, 20 AI_BOSS_SIGNAL_2, 24 AI_BOSS_SIGNAL_1 at the last
; AI_BOSS_SIGNAL_2, 28 skornel_died (the death goal's script).
object _skornel_hangar global
static 32
func _skornel_hangar()
  RET
func watch()
  PSH NUM 0
  POP SDR _skornel_hangar 0
  PSH NUM 0
  POP SDR _skornel_hangar 4
  PSH NUM 0
  POP SDR _skornel_hangar 8
  PSH NUM 0
  POP SDR _skornel_hangar 12
  PSH NUM 0
  POP SDR _skornel_hangar 16
  PSH NUM 0
  POP SDR _skornel_hangar 20
  PSH NUM 0
  POP SDR _skornel_hangar 24
  PSH NUM 0
  POP SDR _skornel_hangar 28
  PSH CLV entity SKORNEL
  PSH PSIG entity::AI_BOSS_SIGNAL_1
  SCB SFR _skornel_hangar on_signal_1()
  PSH CLV entity SKORNEL
  PSH PSIG entity::AI_BOSS_SIGNAL_2
  SCB SFR _skornel_hangar on_signal_2()
  RET
func on_signal_1()
  PSH SDR _skornel_hangar 16
  INC
  POP SDR _skornel_hangar 16
  RET
func on_signal_2()
  PSH SDR _skornel_hangar 20
  INC
  POP SDR _skornel_hangar 20
  PSH SDR _skornel_hangar 16
  POP SDR _skornel_hangar 24
  RET
func skornel_begin_dive_bomb(entity)
  PSH SDR _skornel_hangar 0
  INC
  POP SDR _skornel_hangar 0
  RET
func skornel_end_dive_bomb(entity)
  PSH SDR _skornel_hangar 4
  INC
  POP SDR _skornel_hangar 4
  RET
func skornel_begin_shield(entity)
  PSH SDR _skornel_hangar 8
  INC
  POP SDR _skornel_hangar 8
  RET
func skornel_end_shield(entity)
  PSH SDR _skornel_hangar 12
  INC
  POP SDR _skornel_hangar 12
  RET
func skornel_died(entity)
  PSH SDR _skornel_hangar 28
  INC
  POP SDR _skornel_hangar 28
  RET
