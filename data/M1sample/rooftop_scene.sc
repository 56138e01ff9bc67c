; The rooftop's level script, run as the level's global script by its scenario test: it counts the
; boss thug's flashbang throws and keeps the thrower.
; Static words: 0 the throws counted, 4 the last thrower (a handle).
object _rooftop_scene global
static 8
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
