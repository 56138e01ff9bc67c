; The venkar lair's level script, run beside the level's own by its scenario test, which makes it
; the script the game's hooks call for the test's life. Each of the boss's eight hooks counts its
; calls in a static word; the hook's arguments are left on the thread's stack, which ends with it.
; reset() zeroes the counts.
; Static words: 0 venkar_laser_blast_advanced_charge, 4 venkar_kill_laser_blast_advanced_charge,
; 8 venkar_tail_spin, 12 venkar_jump_start, 16 venkar_jump_finish, 20 venkar_tail_attack,
; 24 kill_venkar_tail_attack, 28 venkar_ground_punch, 32 venkar_died (the death goal's script).
object _venkar_lair global
static 36
func _venkar_lair()
  RET
func reset()
  PSH NUM 0
  POP SDR _venkar_lair 0
  PSH NUM 0
  POP SDR _venkar_lair 4
  PSH NUM 0
  POP SDR _venkar_lair 8
  PSH NUM 0
  POP SDR _venkar_lair 12
  PSH NUM 0
  POP SDR _venkar_lair 16
  PSH NUM 0
  POP SDR _venkar_lair 20
  PSH NUM 0
  POP SDR _venkar_lair 24
  PSH NUM 0
  POP SDR _venkar_lair 28
  PSH NUM 0
  POP SDR _venkar_lair 32
  RET
func venkar_laser_blast_advanced_charge(entity,num)
  PSH SDR _venkar_lair 0
  INC
  POP SDR _venkar_lair 0
  RET
func venkar_kill_laser_blast_advanced_charge(entity)
  PSH SDR _venkar_lair 4
  INC
  POP SDR _venkar_lair 4
  RET
func venkar_tail_spin(entity)
  PSH SDR _venkar_lair 8
  INC
  POP SDR _venkar_lair 8
  RET
func venkar_jump_start(entity)
  PSH SDR _venkar_lair 12
  INC
  POP SDR _venkar_lair 12
  RET
func venkar_jump_finish(entity)
  PSH SDR _venkar_lair 16
  INC
  POP SDR _venkar_lair 16
  RET
func venkar_tail_attack(entity,vector3d)
  PSH SDR _venkar_lair 20
  INC
  POP SDR _venkar_lair 20
  RET
func kill_venkar_tail_attack(entity)
  PSH SDR _venkar_lair 24
  INC
  POP SDR _venkar_lair 24
  RET
func venkar_ground_punch(entity,vector3d)
  PSH SDR _venkar_lair 28
  INC
  POP SDR _venkar_lair 28
  RET
func venkar_died(entity)
  PSH SDR _venkar_lair 32
  INC
  POP SDR _venkar_lair 32
  RET
