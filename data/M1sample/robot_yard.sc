; The robot yard's level script, run over the sample level beside its own by the yard's scenario
; test: the hooks the sentry, the turret and the bladewings call, each counting its calls.
; Static words: 0 sentry_deploy, 4 sentry_undeploy, 8 turret_open, 12 turret_fire, 16 turret_close,
; 20 bladewing_attack_start, 24 bladewing_attack_bite, 28 robot_died (the death goals' script); run()
; sets them to 0.
object _robot_yard global
static 32
func _robot_yard()
  RET
func run()
  PSH NUM 0
  POP SDR _robot_yard 0
  PSH NUM 0
  POP SDR _robot_yard 4
  PSH NUM 0
  POP SDR _robot_yard 8
  PSH NUM 0
  POP SDR _robot_yard 12
  PSH NUM 0
  POP SDR _robot_yard 16
  PSH NUM 0
  POP SDR _robot_yard 20
  PSH NUM 0
  POP SDR _robot_yard 24
  PSH NUM 0
  POP SDR _robot_yard 28
  RET
func sentry_deploy(entity)
  PSH SDR _robot_yard 0
  INC
  POP SDR _robot_yard 0
  RET
func sentry_undeploy(entity)
  PSH SDR _robot_yard 4
  INC
  POP SDR _robot_yard 4
  RET
func turret_open(entity)
  PSH SDR _robot_yard 8
  INC
  POP SDR _robot_yard 8
  RET
func turret_fire(entity,entity)
  PSH SDR _robot_yard 12
  INC
  POP SDR _robot_yard 12
  RET
func turret_close(entity)
  PSH SDR _robot_yard 16
  INC
  POP SDR _robot_yard 16
  RET
func bladewing_attack_start(entity)
  PSH SDR _robot_yard 20
  INC
  POP SDR _robot_yard 20
  RET
func bladewing_attack_bite(entity)
  PSH SDR _robot_yard 24
  INC
  POP SDR _robot_yard 24
  RET
func robot_died(entity)
  PSH SDR _robot_yard 28
  INC
  POP SDR _robot_yard 28
  RET
