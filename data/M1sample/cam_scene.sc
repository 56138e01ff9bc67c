; A level script of the scripted camera, the view and the hall's props, run over the sample level
; beside its own: run() sets its thread's camera priority to 5 and claims the scripted camera
; QUILLO_CAM from the camera in use, slides it to a balcony point at the hall's south-east corner
; looking at the post (camera_slide_to called once a frame until it answers 1.0), orbits the post
; for half a second and zooms in over a second (the view narrowed to half) and back; fades the fog
; in to 40 units; makes a light in the hall that lights the rooms too, white, and fades it red in a
; second; plays the west door's opening clip with wait_play_anim; makes a fan above the hall and
; spins it looping, pauses it through its anim handle and plays it on; slides the camera through
; the east doorway to look at the east room's beam; and releases the camera.
; Static words: 0 the stage (1 at the balcony, 2 zoomed in at the orbit's end, 3 the hall red with
; the fan paused, 4 a third of a second later, 5 the fan a third of a second on again, 6 the east
; room in view, 7 released), 4 the balcony slide's answer once it arrived, 8 the slide's calls, 12
; the door wait's answer (its time minus its length), 16 the light, 20 the fan, 24 the fan's anim
; (handles), 28 the orbit's frames, 32 get_fog_distance() after the fade, 36 the east room slide's
; answer.
object _cam_scene global
static 40
func _cam_scene()
  RET
func run()
  PSH NUM 0
  POP SDR _cam_scene 0
  PSH NUM 5
  BSL LFR _global_slc set_camera_priority(num)
  PSH NUM 1
  BSL LFR _global_slc enable_quillo_cam(num)
  ; to the balcony
  PSH NUM 0
  POP SDR _cam_scene 8
balcony:
  PSH CLV entity QUILLO_CAM
  PSH NUM 3.3
  PSH NUM 2.6
  PSH NUM -5.3
  PSH NUM 2
  PSH NUM 0.8
  PSH NUM 3
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity camera_slide_to(vector3d,vector3d,num,num)
  POP SDR _cam_scene 4
  PSH SDR _cam_scene 8
  INC
  POP SDR _cam_scene 8
  PSH SDR _cam_scene 4
  LNT
  BF WORD balcony_done
  BSL LFR _global_slc wait_frame()
  BRA WORD balcony
balcony_done:
  PSH NUM 1
  POP SDR _cam_scene 0
  BSL LFR _global_slc wait_frame()
  ; round the post, kept out of the walls
  PSH CLV entity QUILLO_CAM
  PSH NUM 1
  BSL LFR entity camera_set_collide_with_world(num)
  PSH NUM 0
  POP SDR _cam_scene 28
orbit:
  PSH CLV entity QUILLO_CAM
  PSH NUM 2
  PSH NUM 0.8
  PSH NUM 3
  PSH NUM 3.5
  PSH SDR _cam_scene 28
  PSH NUM 0.02
  MUL
  PSH NUM 4.2
  ADD
  PSH NUM 0.35
  BSL LFR entity camera_orbit(vector3d,num,num,num)
  BSL LFR _global_slc wait_frame()
  PSH SDR _cam_scene 28
  INC
  POP SDR _cam_scene 28
  PSH SDR _cam_scene 28
  PSH NUM 30
  LT
  LNT
  BF WORD orbit
  ; in over a second, and back
  PSH NUM 0.5
  PSH NUM 1
  BSL LFR _global_slc wait_set_zoom(num,num)
  PSH NUM 2
  POP SDR _cam_scene 0
  BSL LFR _global_slc wait_frame()
  PSH NUM 1
  PSH NUM 1
  BSL LFR _global_slc wait_set_zoom(num,num)
  ; the fog comes in
  PSH NUM 0.35
  PSH NUM 0.35
  PSH NUM 0.4
  PSH NUM 0.5
  BSL LFR _global_slc wait_animate_fog_color(vector3d,num)
  PSH NUM 40
  PSH NUM 1
  BSL LFR _global_slc wait_animate_fog_distance(num,num)
  BSL LFR _global_slc get_fog_distance()
  POP SDR _cam_scene 32
  ; a light in the hall (room B), lighting the rooms' meshes as well, white, then red
  PSH STR "hall_light"
  PSH NUM 0.5
  PSH NUM 2.2
  PSH NUM 2.5
  BSL LFR _global_slc create_light(str,vector3d)
  POP SDR _cam_scene 16
  PSH SDR _cam_scene 16
  PSH NUM 2
  BSL LFR entity add_light_category(num)
  PSH SDR _cam_scene 16
  PSH NUM 1
  PSH NUM 7
  PSH NUM 0
  BSL LFR entity wait_change_range(num,num,num)
  PSH SDR _cam_scene 16
  PSH NUM 1
  PSH NUM 1
  PSH NUM 1
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  BSL LFR entity wait_change_color(vector3d,vector3d,num)
  PSH SDR _cam_scene 16
  PSH NUM 1
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 0
  PSH NUM 1
  BSL LFR entity wait_change_color(vector3d,vector3d,num)
  ; the west door swings open
  PSH CLV entity DOOR_WEST
  PSH STR "M1sample\anims\door_open"
  BSL LFR entity load_anim(str)
  PSH CLV entity DOOR_WEST
  PSH STR "M1sample\anims\door_open"
  BSL LFR entity wait_play_anim(str)
  POP SDR _cam_scene 12
  ; a fan above the hall, spinning in a loop
  PSH STR "fan"
  BSL LFR _global_slc create_entity(str)
  POP SDR _cam_scene 20
  PSH SDR _cam_scene 20
  PSH NUM 1
  PSH NUM 2
  PSH NUM 1
  BSL LFR entity set_rel_position(vector3d)
  PSH SDR _cam_scene 20
  PSH STR "M1sample\anims\fan_spin"
  BSL LFR entity load_anim(str)
  PSH SDR _cam_scene 20
  PSH STR "M1sample\anims\fan_spin"
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity play_anim(str,num,num)
  POP SDR _cam_scene 24
  ; nearer, under the fan, while it spins
back:
  PSH CLV entity QUILLO_CAM
  PSH NUM 3
  PSH NUM 2.5
  PSH NUM -2
  PSH NUM 0.5
  PSH NUM 1.2
  PSH NUM 2.5
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity camera_slide_to(vector3d,vector3d,num,num)
  LNT
  BF WORD back_done
  BSL LFR _global_slc wait_frame()
  BRA WORD back
back_done:
  PSH NUM 0.4
  BSL LFR _global_slc delay(num)
  PSH SDR _cam_scene 24
  BSL LFR anim pause()
  ; the pose drawn lags the clip's time by a frame
  BSL LFR _global_slc wait_frame()
  PSH NUM 3
  POP SDR _cam_scene 0
  PSH NUM 0.33
  BSL LFR _global_slc delay(num)
  PSH NUM 4
  POP SDR _cam_scene 0
  BSL LFR _global_slc wait_frame()
  PSH SDR _cam_scene 24
  BSL LFR anim play()
  PSH NUM 0.33
  BSL LFR _global_slc delay(num)
  PSH NUM 5
  POP SDR _cam_scene 0
  ; through the east doorway, to look at the beam (the doorway, where the hall's walkers pass, out
  ; of view)
  PSH CLV entity QUILLO_CAM
  PSH NUM 0
  BSL LFR entity camera_set_collide_with_world(num)
doorway:
  PSH CLV entity QUILLO_CAM
  PSH NUM 3.0
  PSH NUM 1.6
  PSH NUM 0.0
  PSH NUM 8
  PSH NUM 1
  PSH NUM 0
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity camera_slide_to(vector3d,vector3d,num,num)
  LNT
  BF WORD doorway_done
  BSL LFR _global_slc wait_frame()
  BRA WORD doorway
doorway_done:
east:
  PSH CLV entity QUILLO_CAM
  PSH NUM 10.8
  PSH NUM 2.2
  PSH NUM 1.0
  PSH NUM 8.5
  PSH NUM 0.5
  PSH NUM -4.5
  PSH NUM 0
  PSH NUM 4
  BSL LFR entity camera_slide_to(vector3d,vector3d,num,num)
  POP SDR _cam_scene 36
  PSH SDR _cam_scene 36
  LNT
  BF WORD east_done
  BSL LFR _global_slc wait_frame()
  BRA WORD east
east_done:
  PSH NUM 6
  POP SDR _cam_scene 0
  BSL LFR _global_slc wait_frame()
  PSH NUM 0
  BSL LFR _global_slc disable_quillo_cam(num)
  PSH NUM 7
  POP SDR _cam_scene 0
  RET
