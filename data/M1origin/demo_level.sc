; An attract demo level's script: the level's global object and nothing more. The demo drives the
; hero, the level's people keep to their AI files, and nothing saves, scores or ends the level:
; the demo's end does that.
object _demo_level global
static 4
func _demo_level()
  RET
func numbers_init()
  RET
