; The sample level's script: its global object, whose numbers_init() marks static word 0 when the
; level set-up runs it.
object _sample global
static 4
func _sample()
  RET
func numbers_init()
  PSH NUM 1.0
  POP SDR _sample 0
  RET
