; The thrummer arena's level script, run over the sample level in place of its own by the arena
; scenario's test: each of the boss's eighteen hooks drops its arguments and counts its call in a
; static word, in this order from word 0: the strong ring's charge, start and end; the weak ring's
; charge and blast; the spinner's start, launch, end and landing; the dizzy spell's start and end;
; the blast jump's charge, blast and landing; the gauntlet shot; the shock punch; the super blast's
; start and end; then, at word 72, the calls of thrummer_died (the death goal's script).
object _arena_scene global
static 76
func _arena_scene()
  RET
func thrummer_ring_charge(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 0
  INC
  POP SDR _arena_scene 0
  RET
func thrummer_ring_blast_start(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 4
  INC
  POP SDR _arena_scene 4
  RET
func thrummer_ring_blast_end(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 8
  INC
  POP SDR _arena_scene 8
  RET
func thrummer_weak_ring_charge(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 12
  INC
  POP SDR _arena_scene 12
  RET
func thrummer_weak_ring_blast(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 16
  INC
  POP SDR _arena_scene 16
  RET
func thrummer_spinner_start(entity)
  POP
  PSH SDR _arena_scene 20
  INC
  POP SDR _arena_scene 20
  RET
func thrummer_spinner_launch(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 24
  INC
  POP SDR _arena_scene 24
  RET
func thrummer_spinner_end(entity)
  POP
  PSH SDR _arena_scene 28
  INC
  POP SDR _arena_scene 28
  RET
func thrummer_spinner_land(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 32
  INC
  POP SDR _arena_scene 32
  RET
func thrummer_dizzy_start(entity)
  POP
  PSH SDR _arena_scene 36
  INC
  POP SDR _arena_scene 36
  RET
func thrummer_dizzy_end(entity)
  POP
  PSH SDR _arena_scene 40
  INC
  POP SDR _arena_scene 40
  RET
func thrummer_jump_charge(entity)
  POP
  PSH SDR _arena_scene 44
  INC
  POP SDR _arena_scene 44
  RET
func thrummer_jump_blast(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 48
  INC
  POP SDR _arena_scene 48
  RET
func thrummer_jump_land(entity,vector3d)
  POP.12
  POP
  PSH SDR _arena_scene 52
  INC
  POP SDR _arena_scene 52
  RET
func thrummer_gauntlet(entity,num)
  POP
  POP
  PSH SDR _arena_scene 56
  INC
  POP SDR _arena_scene 56
  RET
func thrummer_shock_punch(entity)
  POP
  PSH SDR _arena_scene 60
  INC
  POP SDR _arena_scene 60
  RET
func thrummer_super_blast_start(entity)
  POP
  PSH SDR _arena_scene 64
  INC
  POP SDR _arena_scene 64
  RET
func thrummer_super_blast_end(entity)
  POP
  PSH SDR _arena_scene 68
  INC
  POP SDR _arena_scene 68
  RET
func thrummer_died(entity)
  POP
  PSH SDR _arena_scene 72
  INC
  POP SDR _arena_scene 72
  RET
