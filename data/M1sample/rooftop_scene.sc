; The rooftop's level script, run as the level's global script by its scenario test: it counts the
; boss thug's flashbang throws and keeps the thrower, and counts the deaths its death goals report.
; Static words: 0 the throws counted, 4 the last thrower (a handle), 8 bossthug_died's calls, 12
; heli_died's.
object _rooftop_scene global
static 16
func _rooftop_scene()
  RET
func run()
  RET
func bossthug_throw_flashbang(entity)
  POP SDR _rooftop_scene 4
  PSH SDR _rooftop_scene 0
  INC
  POP SDR _rooftop_scene 0
  RET
func bossthug_died(entity)
  POP
  PSH SDR _rooftop_scene 8
  INC
  POP SDR _rooftop_scene 8
  RET
func heli_died(entity)
  POP
  PSH SDR _rooftop_scene 12
  INC
  POP SDR _rooftop_scene 12
  RET
