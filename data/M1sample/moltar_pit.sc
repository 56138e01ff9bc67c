; The pit room's level script, run beside the level's own by its scenario test, which makes it the
; script the game's hooks call for the test's life. Each of the moltar's five hooks drops its
; arguments and counts its call in a static word: 0 the berserk's start, 4 its end, 8 the 360
; machete's start, 12 its end, 16 the rifle's break; 20 counts moltar_died, the death goal's script.
object _moltar_pit global
static 24
func _moltar_pit()
  RET
func moltar_begin_berserk(entity)
  POP
  PSH SDR _moltar_pit 0
  INC
  POP SDR _moltar_pit 0
  RET
func moltar_end_berserk(entity)
  POP
  PSH SDR _moltar_pit 4
  INC
  POP SDR _moltar_pit 4
  RET
func moltar_360machette_begin(entity,entity)
  POP
  POP
  PSH SDR _moltar_pit 8
  INC
  POP SDR _moltar_pit 8
  RET
func moltar_360machette_end(entity,entity)
  POP
  POP
  PSH SDR _moltar_pit 12
  INC
  POP SDR _moltar_pit 12
  RET
func moltar_break_rifle(entity,entity)
  POP
  POP
  PSH SDR _moltar_pit 16
  INC
  POP SDR _moltar_pit 16
  RET
func moltar_died(entity)
  POP
  PSH SDR _moltar_pit 20
  INC
  POP SDR _moltar_pit 20
  RET
