; A level script run over the sample level beside its own by the holders scenario: kill(entity)
; destroys the entity it is given, as any level script may, and counts its calls in static word 0.
object _holders_scene global
static 4
func _holders_scene()
  RET
func kill(entity)
  BSL LFR _global_slc destroy_entity(entity)
  PSH SDR _holders_scene 0
  INC
  POP SDR _holders_scene 0
  RET
