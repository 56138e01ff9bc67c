; A level script of the east room's beam, run over the sample level beside its own: run() makes a
; beam, places it at x = 6, half a unit up, z = -5.5 and aims it across the room toward the north
; wall (z = 6), and reads what it hit; then a crate, made a target that beams stop at and placed at
; (8, 0, -2), slides two units west into it, the beam is aimed again (a static beam collides anew
; only once it is moved) and what it hit is read again.
; Static words: 0 the beam, 4 hit_world() before the crate, 8/12/16 its impact point, 20
; hit_world() with the crate in the way, 24/28/32 that impact point, 36 1 once done, 40 the crate.
object _beam_scene global
static 44
func _beam_scene()
  RET
func run()
  BSL LFR _global_slc create_beam()
  POP SDR _beam_scene 0
  PSH SDR _beam_scene 0
  PSH NUM 255
  PSH NUM 40
  PSH NUM 20
  PSH NUM 200
  BSL LFR beam set_color(num,num,num,num)
  ; placed (and so filed in the room) before it is aimed
  PSH SDR _beam_scene 0
  PSH NUM 6
  PSH NUM 0.5
  PSH NUM -5.5
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _beam_scene 0
  PSH NUM 6
  PSH NUM 0.5
  PSH NUM -5.5
  PSH NUM 6
  PSH NUM 0.5
  PSH NUM 8
  BSL LFR beam set_point_to_point(vector3d,vector3d)
  BSL LFR _global_slc wait_frame()
  PSH SDR _beam_scene 0
  BSL LFR beam hit_world()
  POP SDR _beam_scene 4
  PSH SDR _beam_scene 0
  BSL LFR beam get_impact_point()
  POP SDR _beam_scene 16
  POP SDR _beam_scene 12
  POP SDR _beam_scene 8
  ; a crate, made a target beams stop at before it is placed (an entity is filed as a target when
  ; it enters a room), east of the beam; it slides two units west into it
  PSH STR "crate"
  BSL LFR _global_slc create_entity(str)
  POP SDR _beam_scene 40
  PSH SDR _beam_scene 40
  PSH NUM 1
  BSL LFR entity set_targetting(num)
  PSH SDR _beam_scene 40
  PSH NUM 8
  PSH NUM 0
  PSH NUM -2
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _beam_scene 40
  PSH NUM -2
  PSH NUM 0
  PSH NUM 0
  PSH NUM 1
  BSL LFR entity wait_translate_with_compute_sector(vector3d,num)
  PSH SDR _beam_scene 0
  PSH NUM 6
  PSH NUM 0.5
  PSH NUM -5.5
  PSH NUM 6
  PSH NUM 0.5
  PSH NUM 8
  BSL LFR beam set_point_to_point(vector3d,vector3d)
  BSL LFR _global_slc wait_frame()
  PSH SDR _beam_scene 0
  BSL LFR beam hit_world()
  POP SDR _beam_scene 20
  PSH SDR _beam_scene 0
  BSL LFR beam get_impact_point()
  POP SDR _beam_scene 32
  POP SDR _beam_scene 28
  POP SDR _beam_scene 24
  PSH NUM 1
  POP SDR _beam_scene 36
  RET
